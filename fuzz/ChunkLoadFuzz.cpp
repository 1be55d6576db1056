// Feeds arbitrary bytes to the chunk loader: it must refuse bad input without reading
// outside it. Inputs that do not start with the chunk signature get a valid header in front
// when their first byte is odd, so the converter behind the header check is reached.
#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
	std::vector<unsigned char> input( data, data + size );
	if ( size > 0 && data[0] != 0x1B && ( data[0] & 1 ) )
	{
		input.assign( Rtt::LuaChunk::kPortableHeader, Rtt::LuaChunk::kPortableHeader + 12 );
		input.insert( input.end(), data + 1, data + size );
	}
	lua_State* L = luaL_newstate();
	if ( ! L ) { return 0; }
	Rtt::LuaChunk::Load( L, input.data(), input.size(), "=fuzz" );
	lua_close( L );
	return 0;
}
