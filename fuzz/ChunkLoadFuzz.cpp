// Feeds arbitrary bytes to the chunk loader: it must refuse bad input without reading
// outside it. A valid header is forced on half of the inputs so the converter is reached.
#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
	std::vector<unsigned char> input( data, data + size );
	if ( size > 0 && ( data[0] & 1 ) )
	{
		input.insert( input.begin(), Rtt::LuaChunk::kPortableHeader, Rtt::LuaChunk::kPortableHeader + 12 );
	}
	lua_State* L = luaL_newstate();
	if ( ! L ) { return 0; }
	Rtt::LuaChunk::Load( L, input.data(), input.size(), "=fuzz" );
	lua_close( L );
	return 0;
}
