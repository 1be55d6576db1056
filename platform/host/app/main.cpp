// lumora: runs a game. For now it compiles GAME/main.lua into a precompiled chunk, loads it
// through the engine's chunk loader and runs it with the standard libraries.
#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static int Usage()
{
	fprintf( stderr, "usage: lumora [run] GAME\n" );
	return 2;
}

int main( int argc, char* argv[] )
{
	int i = 1;
	if ( i < argc && 0 == strcmp( argv[i], "run" ) ) { i++; }
	if ( i + 1 != argc ) { return Usage(); }

	std::string game = argv[i];
	std::string path = game + "/main.lua";
	std::ifstream in( path, std::ios::binary );
	if ( ! in )
	{
		fprintf( stderr, "lumora: cannot open %s\n", path.c_str() );
		return 3;
	}
	std::string source( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );

	std::vector<unsigned char> chunk;
	Rtt::LuaChunk::Result r = Rtt::LuaChunk::Compile( source.data(), source.size(), "@main.lua", false, chunk );
	if ( ! r.ok )
	{
		fprintf( stderr, "lumora: %s\n", r.message.c_str() );
		return 1;
	}

	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	int status = Rtt::LuaChunk::Load( L, chunk.data(), chunk.size(), "main.lu" );
	if ( 0 == status ) { status = lua_pcall( L, 0, 0, 0 ); }
	if ( 0 != status )
	{
		fprintf( stderr, "ERROR: %s\n", lua_tostring( L, -1 ) );
	}
	lua_close( L );
	return 0 == status ? 0 : 1;
}
