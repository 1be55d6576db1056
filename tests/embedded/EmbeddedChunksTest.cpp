// The Lua modules carried in the executable: every one loads through the chunk loader, and
// the dependency modules work when required.
#include "Lua/Rtt_EmbeddedChunks.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

// Checks the Lua chunks listed in kEmbeddedChunkTable in three steps: each entry loads, a few
// dependency modules give known answers, and a set of Lua test scripts runs against the embedded
// modules. LuaState builds an interpreter whose package.preload maps each table name to
// PreloadEmbedded, so require reaches EmbeddedChunks::Load without searching for files. The two C
// openers declared here are registered the same way.
extern "C" int luaopen_lpeg( lua_State* L );
extern "C" int luaopen_socket_core( lua_State* L );

using namespace Rtt;

namespace
{

// require passes the module name as argument 1. Load leaves either the chunk or an error message
// on top, so a failure can be raised directly with lua_error.
int PreloadEmbedded( lua_State* L )
{
	const char* name = luaL_checkstring( L, 1 );
	if ( 0 != EmbeddedChunks::Load( L, name ) ) { return lua_error( L ); }
	// The chunk receives its module name as its one argument, and its single result becomes the
	// value require returns.
	lua_pushvalue( L, 1 );
	lua_call( L, 1, 1 );
	return 1;
}

struct LuaState
{
	lua_State* L = luaL_newstate();
	LuaState()
	{
		luaL_openlibs( L );
		lua_getglobal( L, "package" );
		lua_getfield( L, -1, "preload" );
		for ( const EmbeddedChunkEntry* e = kEmbeddedChunkTable; e->name; ++e )
		{
			lua_pushcfunction( L, PreloadEmbedded );
			lua_setfield( L, -2, e->name );
		}
		lua_pushcfunction( L, luaopen_lpeg );
		lua_setfield( L, -2, "lpeg" );
		lua_pushcfunction( L, luaopen_socket_core );
		lua_setfield( L, -2, "socket.core" );
		// Drops preload but keeps package on top, because the cpath assignment below still needs
		// it at index -2.
		lua_pop( L, 1 );
		// Only statically linked C modules: never a shared module of another Lua build.
		lua_pushstring( L, "" );
		lua_setfield( L, -2, "cpath" );
		lua_pop( L, 1 );
	}
	~LuaState() { lua_close( L ); }

	std::string Run( const char* code )
	{
		// Load and run errors come back as text starting with "error: ", so a failing script shows
		// its message in the comparison.
		if ( luaL_loadstring( L, code ) || lua_pcall( L, 0, 1, 0 ) )
		{
			return std::string( "error: " ) + lua_tostring( L, -1 );
		}
		const char* s = lua_tostring( L, -1 );
		std::string r = s ? s : "(nil)";
		lua_pop( L, 1 );
		return r;
	}
};

} // namespace

TEST( EmbeddedChunks, EveryChunkLoads )
{
	LuaState s;
	int count = 0;
	for ( const EmbeddedChunkEntry* e = kEmbeddedChunkTable; e->name; ++e, ++count )
	{
		EXPECT_EQ( 0, EmbeddedChunks::Load( s.L, e->name ) ) << e->name << ": " << lua_tostring( s.L, -1 );
		// One value is popped whether the load gave a chunk or a message, keeping the stack level
		// across the loop.
		lua_pop( s.L, 1 );
	}
	EXPECT_NE( nullptr, EmbeddedChunks::Find( "dkjson" ) );
	EXPECT_EQ( nullptr, EmbeddedChunks::Find( "no.such.module" ) );
	EXPECT_EQ( LUA_ERRSYNTAX, EmbeddedChunks::Load( s.L, "no.such.module" ) );
}

TEST( EmbeddedChunks, DependencyModulesWork )
{
	LuaState s;
	EXPECT_EQ( "{\"a\":[1,2]}", s.Run( "return require('dkjson').encode({a={1,2}})" ) );
	EXPECT_EQ( "hello", s.Run( "return require('re').match('hello world', '{%a+}')" ) );
	EXPECT_EQ( "http", s.Run( "return require('socket.url').parse('http://127.0.0.1/x').scheme" ) );
}

TEST( EmbeddedChunks, EngineModulesBehave )
{
	// Each script answers an empty string, or one line per failed check.
	for ( const char* script : { "easing_test.lua", "json_test.lua", "library_test.lua", "timer_test.lua", "transition_test.lua", "init_test.lua" } )
	{
		// A fresh state for each script keeps globals and loaded modules from leaking into the
		// next one.
		LuaState s;
		std::string path = std::string( LUMORA_TEST_DATA ) + "/" + script;
		ASSERT_EQ( 0, luaL_loadfile( s.L, path.c_str() ) ) << lua_tostring( s.L, -1 );
		ASSERT_EQ( 0, lua_pcall( s.L, 0, 1, 0 ) ) << lua_tostring( s.L, -1 );
		EXPECT_STREQ( "", lua_tostring( s.L, -1 ) ) << script;
	}
}
