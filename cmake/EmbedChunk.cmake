# Writes a C++ source holding one precompiled chunk as a byte array.
#   cmake -DINPUT=chunk.lu -DOUTPUT=chunk.cpp -DSYMBOL=name -P EmbedChunk.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n\t" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
extern const unsigned char kLumoraChunk_${SYMBOL}[] = {\n\t${bytes}\n};
extern const size_t kLumoraChunkSize_${SYMBOL} = ${size};
")
