// Precompiled Lua chunks in the engine's portable format.
//
// The engine accepts Lua 5.1 bytecode whose header is exactly
//   1B 4C 75 61 51 00 01 04 04 04 08 00
// (little-endian, 4-byte int, 4-byte size_t, 4-byte instruction, 8-byte double).
// The host Lua uses 8-byte size_t, so chunks are converted between the two widths:
// size fields are widened on load and narrowed on compile. The converter checks every
// count and length against its input and never reads past it.
#ifndef _Rtt_LuaChunk_H__
#define _Rtt_LuaChunk_H__

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace Rtt
{

namespace LuaChunk
{

// The 12 header bytes of the portable format.
extern const unsigned char kPortableHeader[12];
constexpr size_t kHeaderSize = 12;

// Deepest nesting of function prototypes a chunk may hold.
constexpr int kMaxNesting = 200;

struct Result
{
	bool ok = false;
	std::string message; // set when !ok
};

// True when data begins with the portable header.
bool HasPortableHeader( const void* data, size_t size );

// True when data begins with a Lua signature (ESC "Lua"), whatever the rest of the header.
bool LooksLikeBytecode( const void* data, size_t size );

// Converts a portable chunk into the host Lua's native bytecode.
Result ToNative( const void* data, size_t size, std::vector<unsigned char>& out );

// Converts native bytecode into the portable format; strip drops debug information
// (source name, line info, local and upvalue names).
Result ToPortable( const void* data, size_t size, bool strip, std::vector<unsigned char>& out );

// Loads a portable chunk as a Lua function onto the stack. Answers a Lua status:
// 0 on success; LUA_ERRSYNTAX (3) with a message on the stack for a bad header or a
// corrupt chunk; LUA_ERRMEM for memory exhaustion.
int Load( lua_State* L, const void* data, size_t size, const char* chunkName );

// Compiles Lua source into a portable chunk. A first line starting with '#' is skipped, as
// luac does (the lines after it keep their numbers). On failure answers the Lua message,
// always starting with the chunk name and the line.
Result Compile( const char* source, size_t size, const char* chunkName, bool strip,
	std::vector<unsigned char>& out );

} // namespace LuaChunk

} // namespace Rtt

#endif // _Rtt_LuaChunk_H__
