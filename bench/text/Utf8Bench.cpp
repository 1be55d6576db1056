// Words of a UTF-8 text through plugin.utf8 beside Lua's own string functions on the same
// text, at three lengths: each call should cost time in proportion to the text, not to its
// square, and stay within a small factor of the byte-based string library.
#include "Rtt_LuaLibUTF8.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace
{

// A text of about bytes bytes: words of Latin, accented and CJK letters between spaces.
std::string
MakeText( size_t bytes )
{
	const char* const words[] = { "héllo", "wörld", "日本語", "text", "naïve", "ünïcode" };
	std::string text;
	for ( size_t i = 0; text.size() < bytes; i++ )
	{
		text += words[i % 6];
		text += ' ';
	}
	return text;
}

// Runs the chunk (which sees the text as `text` and the module as `utf8`) once per iteration.
void
RunChunk( benchmark::State& state, const char* chunk )
{
	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	Rtt::LuaLibUTF8::Open( L );
	lua_setglobal( L, "utf8" );
	std::string text = MakeText( static_cast< size_t >( state.range( 0 ) ) );
	lua_pushlstring( L, text.data(), text.size() );
	lua_setglobal( L, "text" );
	if ( 0 != luaL_loadstring( L, chunk ) ) { state.SkipWithError( lua_tostring( L, -1 ) ); lua_close( L ); return; }
	int function = luaL_ref( L, LUA_REGISTRYINDEX );
	for ( auto _ : state )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, function );
		if ( 0 != lua_pcall( L, 0, 1, 0 ) ) { state.SkipWithError( lua_tostring( L, -1 ) ); break; }
		benchmark::DoNotOptimize( lua_tointeger( L, -1 ) );
		lua_pop( L, 1 );
	}
	state.SetBytesProcessed( static_cast< int64_t >( state.iterations() ) * state.range( 0 ) );
	lua_close( L );
}

void
Utf8Gmatch( benchmark::State& state )
{
	RunChunk( state, "local n = 0 for w in utf8.gmatch( text, '%S+' ) do n = n + 1 end return n" );
}

void
StringGmatch( benchmark::State& state )
{
	RunChunk( state, "local n = 0 for w in string.gmatch( text, '%S+' ) do n = n + 1 end return n" );
}

void
Utf8FindLoop( benchmark::State& state )
{
	RunChunk( state, "local n, pos = 0, 1 while true do local a, b = utf8.find( text, ' ', pos, true ) "
		"if not a then break end n = n + 1 pos = b + 1 end return n" );
}

void
Utf8SubLoop( benchmark::State& state )
{
	RunChunk( state, "local n = 0 for i = 1, utf8.len( text ), 7 do n = n + #utf8.sub( text, i, i + 3 ) end return n" );
}

} // namespace

BENCHMARK( Utf8Gmatch )->Arg( 8 << 10 )->Arg( 34 << 10 )->Arg( 136 << 10 )->Unit( benchmark::kMillisecond );
BENCHMARK( StringGmatch )->Arg( 8 << 10 )->Arg( 34 << 10 )->Arg( 136 << 10 )->Unit( benchmark::kMillisecond );
BENCHMARK( Utf8FindLoop )->Arg( 8 << 10 )->Arg( 34 << 10 )->Arg( 136 << 10 )->Unit( benchmark::kMillisecond );
BENCHMARK( Utf8SubLoop )->Arg( 8 << 10 )->Arg( 34 << 10 )->Arg( 136 << 10 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
