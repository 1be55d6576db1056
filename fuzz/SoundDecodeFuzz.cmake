# The sound decoders and their libraries (included from fuzz/CMakeLists.txt with ${name} set).
target_link_libraries(${name} PRIVATE rtt_audio)
