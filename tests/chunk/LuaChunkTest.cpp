// Precompiled chunks: the compiler's output format, the loader's header check, and the
// loader's behaviour on truncated and corrupt input.
#include "Lua/Rtt_LuaChunk.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Compiles Lua source into chunks with LuaChunk::Compile, then gives them whole, altered or cut
// short to LuaChunk::Load. Most tests go through two helpers: one compiles, the other loads and
// runs the bytes in a fresh state and hands back either the program's result or an error text.
// Refusals are judged by the load status, so a chunk that loads but fails while running is not
// mistaken for a refused one. The later tests check how Lua errors pass through C++ frames and run
// the lumorac tool as a separate process.
struct LuaState
{
	lua_State* L = luaL_newstate();
	LuaState() { luaL_openlibs( L ); }
	~LuaState() { lua_close( L ); }
};

// A failed compile is recorded as a test failure but does not end the test, so the caller carries
// on with whatever bytes were produced.
std::vector<unsigned char> CompileOrDie( const char* src, bool strip = true )
{
	std::vector<unsigned char> out;
	LuaChunk::Result r = LuaChunk::Compile( src, strlen( src ), "=test", strip, out );
	EXPECT_TRUE( r.ok ) << r.message;
	return out;
}

// Dumps with the linked Lua library's own lua_dump instead of LuaChunk, giving the loader bytecode
// in the host's native layout.
std::vector<unsigned char> NativeDump( const char* src )
{
	LuaState s;
	EXPECT_EQ( 0, luaL_loadstring( s.L, src ) );
	std::vector<unsigned char> out;
	// lua_dump delivers the chunk in several pieces, so the writer appends each one. Returning 0
	// tells Lua to continue. The lambda captures nothing, which lets it convert to a C function
	// pointer, so the vector travels through ud.
	lua_dump( s.L, []( lua_State*, const void* p, size_t sz, void* ud ) {
		auto* v = static_cast<std::vector<unsigned char>*>( ud );
		v->insert( v->end(), (const unsigned char*)p, (const unsigned char*)p + sz );
		return 0;
	}, &out );
	return out;
}

const char kProgram[] =
	"local t = { 'a', 'bc', 3.5, true, false, nil }\n"
	"local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
	"local s = ''\n"
	"for i, v in ipairs(t) do s = s .. tostring(v) end\n"
	"return s .. ':' .. fib(15) .. ':' .. (function(...) return select('#', ...) end)(1, 2, 3)\n";

// The optional status receives the load result alone; an error raised while running shows up only
// in the returned text, behind "run error: ".
std::string RunChunk( const std::vector<unsigned char>& chunk, int* status = nullptr )
{
	LuaState s;
	int st = LuaChunk::Load( s.L, chunk.data(), chunk.size(), "=chunk" );
	if ( status ) { *status = st; }
	if ( st != 0 ) { return std::string( "load error: " ) + lua_tostring( s.L, -1 ); }
	if ( lua_pcall( s.L, 0, 1, 0 ) != 0 ) { return std::string( "run error: " ) + lua_tostring( s.L, -1 ); }
	const char* v = lua_tostring( s.L, -1 );
	// The string belongs to the Lua state, so it is copied into the returned std::string before
	// the state closes.
	return v ? v : "(nil)";
}

} // namespace

TEST( LuaChunk, CompiledChunkHasPortableHeaderAndRuns )
{
	std::vector<unsigned char> chunk = CompileOrDie( kProgram );
	ASSERT_GE( chunk.size(), 12u );
	const unsigned char expected[12] = { 0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04, 0x04, 0x04, 0x08, 0x00 };
	EXPECT_EQ( 0, memcmp( chunk.data(), expected, 12 ) );
	// ipairs stops at the nil, so the loop joins a, bc, 3.5, true and false. Then fib(15) gives
	// 610 and select counts 3 arguments.
	EXPECT_EQ( "abc3.5truefalse:610:3", RunChunk( chunk ) );
}

TEST( LuaChunk, KeepingDebugInfoGivesLineNumbersInErrors )
{
	const char* src = "local x = 1\nerror('boom')\n";
	std::vector<unsigned char> withDebug = CompileOrDie( src, false );
	std::vector<unsigned char> stripped = CompileOrDie( src, true );
	EXPECT_GT( withDebug.size(), stripped.size() );
	// Lua drops the leading "=" of the chunk name "=test" in messages, and error adds the line of
	// its call, which is 2. The stripped chunk has no line table, so only the message text is
	// looked for there.
	EXPECT_NE( std::string::npos, RunChunk( withDebug ).find( "test:2: boom" ) );
	EXPECT_NE( std::string::npos, RunChunk( stripped ).find( "boom" ) );
}

TEST( LuaChunk, NativeBytecodeIsRefusedWithSyntaxStatus )
{
	std::vector<unsigned char> native = NativeDump( kProgram );
	int status = -1;
	std::string msg = RunChunk( native, &status );
	EXPECT_EQ( LUA_ERRSYNTAX, status );
	EXPECT_NE( std::string::npos, msg.find( "bad header" ) ) << msg;

	// Debian's own compiler writes the same 8-byte-size format.
	if ( 0 == system( "command -v luac5.1 >/dev/null 2>&1" ) )
	{
		// mkstemp writes the chosen name over the X characters, so this has to be a writable array
		// and not a pointer to a literal.
		char src[] = LUMORA_SCRATCH_DIR "/lumora_chunk_testXXXXXX";
		int fd = mkstemp( src );
		ASSERT_GE( fd, 0 );
		FILE* f = fdopen( fd, "w" );
		fputs( "return 42\n", f );
		// fclose flushes the text and closes fd as well; luac5.1 would otherwise read an empty
		// file.
		fclose( f );
		std::string out = std::string( src ) + ".luac";
		ASSERT_EQ( 0, system( ( "luac5.1 -o " + out + " " + src ).c_str() ) );
		std::ifstream in( out, std::ios::binary );
		std::vector<unsigned char> bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		RunChunk( bytes, &status );
		EXPECT_EQ( LUA_ERRSYNTAX, status );
		remove( src );
		remove( out.c_str() );
	}
}

TEST( LuaChunk, HeaderVariantsAreRefused )
{
	std::vector<unsigned char> chunk = CompileOrDie( "return 1" );
	// Flip each header byte in turn: every variant is refused with status 3.
	for ( size_t i = 0; i < 12; i++ )
	{
		std::vector<unsigned char> bad = chunk;
		// Toggling the lowest bit always yields a different value, for example 0x04 becomes 0x05
		// and 0x00 becomes 0x01.
		bad[i] ^= 0x01;
		int status = -1;
		RunChunk( bad, &status );
		EXPECT_EQ( LUA_ERRSYNTAX, status ) << "header byte " << i;
	}
	int status = -1;
	RunChunk( std::vector<unsigned char>(), &status );
	EXPECT_EQ( LUA_ERRSYNTAX, status );
}

TEST( LuaChunk, EveryTruncationIsRefused )
{
	// Debug information is kept here so that the cuts also fall inside the line and name tables,
	// not just in code and constants.
	std::vector<unsigned char> chunk = CompileOrDie( kProgram, false );
	for ( size_t len = 0; len < chunk.size(); len++ )
	{
		std::vector<unsigned char> cut( chunk.begin(), chunk.begin() + len );
		int status = -1;
		RunChunk( cut, &status );
		EXPECT_NE( 0, status ) << "length " << len;
	}
}

TEST( LuaChunk, CorruptCountsAndTrailingDataAreRefused )
{
	std::vector<unsigned char> chunk = CompileOrDie( "return 1" );
	// The fixed offsets hold because stripping leaves no source name: the size field at 12 is
	// followed directly by the next fields, and 12 + 4 + 12 = 28.
	struct Case { const char* what; size_t offset; uint32_t value; };
	// Offsets in a stripped main function: header 12, source size 4, 3 ints 12, code count at 28.
	const Case cases[] = {
		{ "source length past the end", 12, 0x7FFFFFF0u },
		{ "negative code count", 28, 0xFFFFFFFFu },
		{ "huge code count", 28, 0x40000000u },
	};
	for ( const Case& c : cases )
	{
		std::vector<unsigned char> bad = chunk;
		// The value is copied in host byte order. 0xFFFFFFFF reads as -1 when the count is a
		// signed int, and 0x40000000 instructions of 4 bytes make 2^32 bytes, a size that wraps to
		// 0 in 32 bits.
		memcpy( &bad[c.offset], &c.value, 4 );
		int status = -1;
		RunChunk( bad, &status );
		EXPECT_EQ( LUA_ERRSYNTAX, status ) << c.what;
	}
	std::vector<unsigned char> trailing = chunk;
	// One byte after a complete function is enough: the loader has to use up exactly the size it
	// was given.
	trailing.push_back( 0 );
	int status = -1;
	RunChunk( trailing, &status );
	EXPECT_EQ( LUA_ERRSYNTAX, status );
}

TEST( LuaChunk, DeepNestingIsRefusedNotOverflowed )
{
	// Nested function prototypes beyond the limit are refused by the converter.
	std::string src;
	// Every opened function gets its "end" below, so the source is well formed and depth is the
	// one reason to refuse it.
	for ( int i = 0; i < LuaChunk::kMaxNesting + 5; i++ ) { src += "return function() "; }
	src += "return 1 ";
	for ( int i = 0; i < LuaChunk::kMaxNesting + 5; i++ ) { src += "end "; }
	std::vector<unsigned char> out;
	LuaChunk::Result r = LuaChunk::Compile( src.c_str(), src.size(), "=deep", true, out );
	if ( r.ok )
	{
		ADD_FAILURE() << "deep nesting accepted";
	}
	else
	{
		// Either Lua's parser or the converter refuses it; neither crashes.
		EXPECT_FALSE( r.message.empty() );
	}
}

TEST( LuaChunk, CompileReportsSyntaxErrorsWithLine )
{
	std::vector<unsigned char> out;
	const char* src = "local a = 1\nlocal = 2\n";
	LuaChunk::Result r = LuaChunk::Compile( src, strlen( src ), "@main.lua", true, out );
	EXPECT_FALSE( r.ok );
	EXPECT_NE( std::string::npos, r.message.find( "main.lua:2:" ) ) << r.message;
	// A failed compile must leave the output empty, so no partial chunk can be taken for a result.
	EXPECT_TRUE( out.empty() );
}

namespace
{
int gDestroyed = 0;
struct Guard { ~Guard() { ++gDestroyed; } };

// luaL_error does not return, so the counter rises only if raising the error unwinds this C++
// frame. A Lua library that leaves by a plain longjmp would skip the destructor and leave the
// count at 0.
int RaiseWithGuard( lua_State* L )
{
	Guard g;
	return luaL_error( L, "raised with a guard on the frame" );
}
} // namespace

TEST( LuaChunk, LuaErrorsUnwindCppDestructors )
{
	LuaState s;
	gDestroyed = 0;
	lua_pushcfunction( s.L, RaiseWithGuard );
	lua_setglobal( s.L, "raise" );
	// The pcall inside the script catches the error, so the outer call succeeds. As raise is
	// called directly by pcall, a C function without line information, the message carries no
	// position prefix.
	ASSERT_EQ( 0, luaL_loadstring( s.L, "local ok, msg = pcall(raise) return tostring(ok) .. ':' .. msg" ) );
	ASSERT_EQ( 0, lua_pcall( s.L, 0, 1, 0 ) );
	EXPECT_STREQ( "false:raised with a guard on the frame", lua_tostring( s.L, -1 ) );
	EXPECT_EQ( 1, gDestroyed );
}

TEST( LuaChunk, LumoracToolWritesRunnableChunk )
{
	const char* bin = getenv( "LUMORA_BIN" );
	std::string dir = bin ? bin : LUMORA_BINARY_DIR "/bin";
	std::string src = std::string( LUMORA_BINARY_DIR ) + "/lumorac_test_hello.lua";
	std::string out = std::string( LUMORA_BINARY_DIR ) + "/lumorac_test_hello.lu";
	{
		// The inner block closes the stream, which puts the source on disk before the tool reads
		// it.
		std::ofstream f( src );
		f << "return 'hello ' .. (6 * 7)\n";
	}
	// Removing an earlier output makes sure that the chunk read below was written by this run.
	remove( out.c_str() );
	ASSERT_EQ( 0, system( ( dir + "/lumorac " + src + " -o " + out ).c_str() ) );
	std::ifstream in( out, std::ios::binary );
	std::vector<unsigned char> bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	EXPECT_EQ( "hello 42", RunChunk( bytes ) );

	// A syntax error fails with a non-zero status and a message naming the file and line.
	{
		std::ofstream f( src );
		f << "x = = 1\n";
	}
	// popen captures standard output only, so standard error is merged into it to catch the
	// message.
	std::string cmd = dir + "/lumorac " + src + " -o " + out + " 2>&1";
	FILE* p = popen( cmd.c_str(), "r" );
	ASSERT_NE( nullptr, p );
	char buf[512] = { 0 };
	size_t n = fread( buf, 1, sizeof( buf ) - 1, p );
	buf[n] = 0;
	int rc = pclose( p );
	EXPECT_NE( 0, rc );
	EXPECT_NE( nullptr, strstr( buf, "lumorac_test_hello.lua:1:" ) ) << buf;
}
