// The engine's Lua state: creation and lookups, search paths, the libraries and preloads,
// the parser switch-off and the weak state handle.
#include "Core/Rtt_WarmBlock.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Core/Rtt_String.h"
#include "LogCapture.h"

using namespace Rtt;

namespace
{

// Tests the Lua state that LuaContext builds, mostly from the inside: the fixture makes a scratch
// directory tree and a platform over it, NewState or a Runtime builds the state, and Eval runs Lua
// expressions there and hands back text. Registered preloads, libraries and hooks are global, so a
// test registers first and creates its state afterwards, and the fixture resets them around it.
// Log entries are captured in the list shared with LogCapture.h. A few tests call the C++ helpers
// directly, among them the allocator and the push of large strings.
std::vector< std::string >& sLog = LuaTest::Entries();

// A test works with fContext, which the fixture deletes, or with fRuntime, which has a context of
// its own that must not be put into fContext.
class LuaContextTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			LuaContext::ResetRegistrations();
			LuaTest::BeginCapture();

			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-lua-XXXXXX";
			// mkdtemp writes the chosen name over the X's, so the pattern must be a writable array
			// and not a pointer to a literal.
			fRoot = mkdtemp( pattern );
			fResources = fRoot + "/res";
			fSystem = fRoot + "/sys";
			fPlugins = fRoot + "/plugins";
			for ( const std::string& d : { fResources, fSystem, fPlugins } ) { mkdir( d.c_str(), 0755 ); }
			fPlatform.reset( new HostPlatform( fResources.c_str(), nullptr, HostClock::kManualClock ) );
			// Set before a state is made, because its search paths come from the platform's
			// directories.
			fPlatform->SetSystemResourceDirectory( fSystem.c_str() );
		}

		void TearDown() override
		{
			// The state goes before the platform, whose allocator it was made with.
			if ( fContext ) { LuaContext::Delete( fContext ); }
			fRuntime.reset();
			fPlatform.reset();
			LuaTest::EndCapture();
			LuaContext::ResetRegistrations();
			std::string command = "rm -rf '" + fRoot + "'";
			// The empty branch only uses up the result; a directory that can't be removed doesn't
			// fail the test.
			if ( 0 != system( command.c_str() ) ) {}
		}

		// A plain engine state (no runtime), initialised.
		lua_State* NewState()
		{
			// Overwrites fContext, so a test that wants a second state must delete the first one
			// itself.
			fContext = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
			fContext->Initialize( *fPlatform, nullptr );
			return fContext->L();
		}

		// Wraps the expression in tostring, so nil comes back as "nil" and 42 as "42". A load or
		// run error takes the same path: its message is the one value on the stack, is reported as
		// a test failure and is returned. Either way a single pop restores the stack.
		std::string Eval( lua_State* L, const char* expression )
		{
			std::string source = std::string( "return tostring( " ) + expression + " )";
			int status = luaL_loadstring( L, source.c_str() );
			if ( 0 == status ) { status = lua_pcall( L, 0, 1, 0 ); }
			// Copied before the pop, since Lua guarantees the pointer only while the value is on
			// the stack.
			std::string result = lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "";
			lua_pop( L, 1 );
			if ( 0 != status ) { ADD_FAILURE() << result; }
			return result;
		}

		std::string fRoot, fResources, fSystem, fPlugins;
		std::unique_ptr< HostPlatform > fPlatform;
		std::unique_ptr< Runtime > fRuntime;
		LuaContext* fContext = nullptr;
};

TEST_F( LuaContextTest, LookupsFindTheRecordOfTheState )
{
	fRuntime.reset( new Runtime( *fPlatform ) );
	lua_State* L = fRuntime->VMState();
	EXPECT_EQ( fRuntime.get(), LuaContext::GetRuntime( L ) );
	EXPECT_EQ( fPlatform.get(), LuaContext::GetPlatform( L ) );
	EXPECT_EQ( fPlatform->GetAllocator(), LuaContext::GetAllocator( L ) );
	EXPECT_EQ( fRuntime->VMContext(), LuaContext::GetContext( L ) );
	EXPECT_EQ( L, Lua::GetLumoraThread( L ) );

	// A coroutine of the state finds the same record and main thread.
	lua_State* thread = lua_newthread( L );
	// The coroutine is still on the main stack here, which keeps it from being collected until the
	// pop below.
	EXPECT_EQ( fRuntime.get(), LuaContext::GetRuntime( thread ) );
	EXPECT_EQ( L, Lua::GetLumoraThread( thread ) );
	lua_pop( L, 1 );

	// A state made outside the engine has no record.
	lua_State* other = luaL_newstate();
	EXPECT_EQ( nullptr, LuaContext::GetRuntime( other ) );
	EXPECT_EQ( nullptr, LuaContext::GetContext( other ) );
	lua_close( other );
}

TEST_F( LuaContextTest, SearchPathsComeFromThePlatformDirectories )
{
	struct Case { bool plugins; std::string path; std::string cpath; };
	// Lua tries the templates from left to right, so a plugin's module hides one of the same name
	// in the resource or system directory. The resource directory is missing from the native path
	// in both rows.
	const Case cases[] =
	{
		{ false, fResources + "/?.lua;" + fSystem + "/?.lua;", fSystem + "/?.so;" },
		{ true, fPlugins + "/?.lua;" + fResources + "/?.lua;" + fSystem + "/?.lua;", fPlugins + "/?.so;" + fSystem + "/?.so;" },
	};
	for ( const Case& c : cases )
	{
		fPlatform->SetPluginsDirectory( c.plugins ? fPlugins.c_str() : nullptr );
		lua_State* L = NewState();
		EXPECT_EQ( c.path, Eval( L, "package.path" ) );
		EXPECT_EQ( c.cpath, Eval( L, "package.cpath" ) );
		EXPECT_EQ( std::string::npos, Eval( L, "package.cpath" ).find( "./?.so" ) );
		LuaContext::Delete( fContext );
		// Cleared so that TearDown doesn't delete the same context again.
		fContext = nullptr;
	}
}

TEST_F( LuaContextTest, ModulesAreFoundInTheResourceDirectory )
{
	FILE* f = fopen( ( fResources + "/mymodule.lua" ).c_str(), "w" );
	ASSERT_NE( nullptr, f );
	fputs( "return { answer = 42 }", f );
	fclose( f );
	lua_State* L = NewState();
	EXPECT_EQ( "42", Eval( L, "require( 'mymodule' ).answer" ) );
}

TEST_F( LuaContextTest, SharedObjectsAreNeverLoadedFromLuaSearchPaths )
{
	// A shared object on the native search path: Lua's C searcher would try to load it.
	FILE* f = fopen( ( fSystem + "/native.so" ).c_str(), "w" );
	ASSERT_NE( nullptr, f );
	// Were a C searcher to pick this file, require would fail with the dynamic loader's message
	// and not with "not found".
	fputs( "not a shared object", f );
	fclose( f );
	lua_State* L = NewState();
	// Plain Lua 5.1 has four searchers; the two left are those for preloads and for Lua files,
	// which other tests here use.
	EXPECT_EQ( "nil 2", Eval( L, "tostring( package.loadlib ) .. ' ' .. #package.loaders" ) );
	// select( 2, ... ) picks the error message out of pcall's results. "false" means that the text
	// "not found" does occur in it.
	EXPECT_EQ( "false", Eval( L, "string.find( select( 2, pcall( require, 'native' ) ), 'not found', 1, true ) == nil" ) )
		<< "the module is not found, rather than found and failing to load";
}

TEST_F( LuaContextTest, StateWithoutRuntimeHasBaseLibrariesAndPreloadsOnly )
{
	lua_State* L = NewState();
	EXPECT_EQ( "function", Eval( L, "type( lumorabaselib.print )" ) );
	EXPECT_EQ( "function", Eval( L, "type( string.format )" ) );
	EXPECT_EQ( "nil", Eval( L, "os.execute" ) );
	EXPECT_EQ( "function", Eval( L, "type( os.time )" ) );
	EXPECT_EQ( "function", Eval( L, "type( package.preload.lpeg )" ) );
	// A match without captures gives the position after it: four characters matched from position
	// 1 give 5.
	EXPECT_EQ( "5", Eval( L, "require( 'lpeg' ).match( require( 'lpeg' ).P( 'abcd' ), 'abcdef' )" ) );
	EXPECT_EQ( "nil", Eval( L, "system" ) ) << "no engine libraries without a runtime";
	EXPECT_EQ( "nil", Eval( L, "Runtime" ) );
}

// require calls a preload function with the module name as argument 1; the name is handed back in
// the table so that the test can read it.
int
OpenGreeting( lua_State* L )
{
	lua_newtable( L );
	lua_pushstring( L, lua_tostring( L, 1 ) );
	lua_setfield( L, -2, "requiredAs" );
	return 1;
}

// Keeps to the rule of Lua's own load functions: status 0 with the compiled function on the stack,
// or an error status with a message there.
int
LoadChunkByName( lua_State* L, const char* chunkName )
{
	if ( 0 == strcmp( chunkName, "transition_v1" ) )
	{
		// Compiles without error but fails when run, as nil can't be added to. The error then
		// carries the chunk name given to luaL_loadbuffer.
		static const char kSource[] = "return { bad = nil + 1 }";
		return luaL_loadbuffer( L, kSource, strlen( kSource ), "transition_v1" );
	}
	if ( 0 == strcmp( chunkName, "good" ) )
	{
		// The dots stand for the chunk's arguments, so the table shows what require passed in.
		return luaL_loadstring( L, "return { name = ... }" );
	}
	lua_pushfstring( L, "no chunk %s", chunkName );
	return LUA_ERRSYNTAX;
}

TEST_F( LuaContextTest, RegisteredPreloadsAreInstalled )
{
	LuaContext::RegisterPreload( "greeting", &OpenGreeting );
	LuaContext::RegisterChunkPreload( "good-module", &LoadChunkByName, "good" );
	// Module and chunk differ by a dash and an underscore, which lets the test tell which of the
	// two names an error carries.
	LuaContext::RegisterChunkPreload( "transition-v1", &LoadChunkByName, "transition_v1" );
	LuaContext::RegisterChunkPreload( "missing", &LoadChunkByName, "absent" );
	lua_State* L = NewState();

	EXPECT_EQ( "greeting", Eval( L, "require( 'greeting' ).requiredAs" ) );
	EXPECT_EQ( "good-module", Eval( L, "require( 'good-module' ).name" ) ) << "the chunk gets require's argument";

	// Errors name the chunk (not the module) and a chunk that cannot load fails require
	// with its own message.
	luaL_loadstring( L, "return require( 'transition-v1' )" );
	ASSERT_NE( 0, lua_pcall( L, 0, 1, 0 ) );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, -1 ), "transition_v1" ) ) << lua_tostring( L, -1 );
	lua_pop( L, 1 );
	luaL_loadstring( L, "return require( 'missing' )" );
	ASSERT_NE( 0, lua_pcall( L, 0, 1, 0 ) );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, -1 ), "no chunk absent" ) ) << lua_tostring( L, -1 );
	lua_pop( L, 1 );
}

TEST_F( LuaContextTest, LaterRegistrationReplacesTheEarlierOne )
{
	LuaContext::RegisterChunkPreload( "lpeg", &LoadChunkByName, "good" );
	lua_State* L = NewState();
	// The built-in lpeg has to give way. The replacement chunk returns require's argument, hence
	// "lpeg" as its name.
	EXPECT_EQ( "lpeg", Eval( L, "require( 'lpeg' ).name" ) );
}

// The openers below append their library's number here, so the contents show the order in which
// they ran.
std::vector< int > sOpened;

void OpenDisplay( lua_State* L, Runtime& ) { sOpened.push_back( LuaContext::kDisplayLibrary ); }
void OpenProxy( lua_State* L, Runtime& ) { sOpened.push_back( LuaContext::kProxyLibrary ); }
void OpenGraphics( lua_State* L, Runtime& ) { sOpened.push_back( LuaContext::kGraphicsLibrary ); }

// The table has no getTimer, so a nil getTimer later shows that the minimal library was replaced
// and not merged with this one.
void
OpenSystem( lua_State* L, Runtime& )
{
	sOpened.push_back( LuaContext::kSystemLibrary );
	lua_newtable( L );
	lua_pushstring( L, "full" );
	lua_setfield( L, -2, "kind" );
	lua_setglobal( L, "system" );
}

int sHookRuns = 0;

// Runs inside the setup of a state and leaves the stack as it found it.
void
BaseHook( lua_State* L )
{
	++sHookRuns;
	lua_getglobal( L, "lumorabaselib" );
	EXPECT_TRUE( lua_istable( L, -1 ) ) << "hooks run after the base library";
	lua_pop( L, 1 );
}

TEST_F( LuaContextTest, EngineLibrariesOpenInTheirFixedOrderWithARuntime )
{
	sOpened.clear();
	sHookRuns = 0;
	// Registered as graphics, display, proxy but expected as proxy, display, graphics, so the
	// order of registration has no influence.
	LuaContext::RegisterEngineLibrary( LuaContext::kGraphicsLibrary, &OpenGraphics );
	LuaContext::RegisterEngineLibrary( LuaContext::kDisplayLibrary, &OpenDisplay );
	LuaContext::RegisterEngineLibrary( LuaContext::kProxyLibrary, &OpenProxy );
	LuaContext::RegisterBaseLibraryHook( &BaseHook );

	fRuntime.reset( new Runtime( *fPlatform ) );
	// Passes the runtime where NewState passes null; without one the engine libraries stay closed.
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
	EXPECT_EQ( ( std::vector< int >{ LuaContext::kProxyLibrary, LuaContext::kDisplayLibrary, LuaContext::kGraphicsLibrary } ), sOpened );
	EXPECT_EQ( 1, sHookRuns );
	EXPECT_EQ( "function", Eval( fRuntime->VMState(), "type( system.getTimer )" ) ) << "the minimal system library";

	// The system library replaces the minimal one.
	sOpened.clear();
	LuaContext::RegisterEngineLibrary( LuaContext::kSystemLibrary, &OpenSystem );
	// The new runtime is built before reset destroys the old one, so for a moment both exist.
	fRuntime.reset( new Runtime( *fPlatform ) );
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
	EXPECT_EQ( "full", Eval( fRuntime->VMState(), "system.kind" ) );
	EXPECT_EQ( "nil", Eval( fRuntime->VMState(), "system.getTimer" ) );
}

TEST_F( LuaContextTest, DisabledParserReportsAndLoadstringStillWorks )
{
	lua_State* L = NewState();
	LuaContext::DisableParser( L );
	for ( const char* name : { "load", "dofile", "loadfile" } )
	{
		sLog.clear();
		// select( '#', ... ) counts the results, which tells a call that returns nothing (0) from
		// one that returns nil (1).
		std::string call = std::string( "select( '#', " ) + name + "( 'x' ) )";
		EXPECT_EQ( "0", Eval( L, call.c_str() ) ) << name << " returns nothing";
		ASSERT_EQ( 1u, sLog.size() );
		EXPECT_EQ( std::string( "Error: " ) + name + "() is not available because the parser is not loaded", sLog[0] );
	}
	EXPECT_EQ( "3", Eval( L, "loadstring( 'return 1 + 2' )()" ) );
}

TEST_F( LuaContextTest, HandleBecomesInvalidWhenTheStateCloses )
{
	fContext = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	// The copy is taken while the state lives and isn't touched again, yet it must notice the
	// deletion.
	LuaStateHandle copy = fContext->GetHandle();
	EXPECT_TRUE( copy.IsValid() );
	EXPECT_EQ( fContext->L(), copy.Dereference() );
	LuaContext::Delete( fContext );
	fContext = nullptr;
	EXPECT_FALSE( copy.IsValid() );
	EXPECT_EQ( nullptr, copy.Dereference() );
}

TEST_F( LuaContextTest, AllocatorNeverShrinksAndFreesOnZero )
{
	// Arguments follow lua_Alloc: user data, block, old size, new size.
	void* p = Lua::Alloc( nullptr, nullptr, 0, 64 );
	ASSERT_NE( nullptr, p );
	memset( p, 0xAB, 64 );
	// A request for 16 bytes leaves the 64-byte block where it is.
	EXPECT_EQ( p, Lua::Alloc( nullptr, p, 64, 16 ) );
	void* q = Lua::Alloc( nullptr, p, 64, 4096 );
	ASSERT_NE( nullptr, q );
	// Byte 63 is the last of the old block, so growing kept its full contents.
	EXPECT_EQ( 0xAB, static_cast< unsigned char* >( q )[63] );
	EXPECT_EQ( nullptr, Lua::Alloc( nullptr, q, 4096, 0 ) );
}

// RUSAGE_THREAD counts the calling thread alone, so pages touched by another thread while a block
// is made ready don't show.
long
ThreadPageFaults()
{
	struct rusage usage = {};
	getrusage( RUSAGE_THREAD, &usage );
	return usage.ru_minflt;
}

// A large string pushed into a block made ready off the thread takes no page faults here:
// only its bytes are copied. Pushed without one, each fresh page faults in. A block that
// does not fit, or a string that exists already, leaves the block unused (and freed).
TEST_F( LuaContextTest, ALargeStringGoesIntoItsReadyBlockWithoutPageFaults )
{
	fContext = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	lua_State* L = fContext->L();
	// 64 MiB is 16384 pages of 4 KiB, or 32 of 2 MiB. Even with the large pages a fresh block
	// costs more faults than the 16 that the warm push may take.
	const size_t n = 64 << 20;
	std::string text( n, 'x' );
	text[n / 2] = 'y';

	// Pushes the text with a new tail and reports the faults of that push alone. A blockSize of 0
	// means no block.
	auto push = [&]( size_t blockSize, const char* tail, long& faults )
	{
		std::unique_ptr< WarmBlock > block;
		// Waits until the block is ready before the count starts; otherwise the push could run
		// into pages not yet touched.
		if ( blockSize ) { block.reset( new WarmBlock( blockSize ) ); block->Wait(); }
		// Lua keeps one copy of equal strings, so a changed tail makes this a string it has to
		// build anew.
		memcpy( &text[n - 4], tail, 4 );
		long before = ThreadPageFaults();
		Lua::PushLargeString( L, text.data(), n, block.get() );
		faults = ThreadPageFaults() - before;
		size_t length = 0;
		const char* s = lua_tolstring( L, -1, &length );
		EXPECT_EQ( n, length );
		EXPECT_TRUE( s && 0 == memcmp( s, text.data(), n ) ) << tail;
		lua_pop( L, 1 );
		// Frees the string, so that the next push with the same tail doesn't find it unless
		// something else holds it.
		lua_gc( L, LUA_GCCOLLECT, 0 );
	};
	long warm = 0, plain = 0, unused = 0;
	push( Lua::LargeStringBlockSize( n ), "warm", warm );
	push( 0, "none", plain );
	EXPECT_LE( warm, 16 );
	// With 2 warm faults the plain push needs more than 4 * ( 2 + 4 ) = 24; the added 4 keeps the
	// bound meaningful when warm is 0.
	EXPECT_GT( plain, 4 * ( warm + 4 ) );

	// Not used: too small, or the string is there already (kept alive while pushed again).
	push( n / 2, "smal", unused );
	// The text still ends in "smal", so this makes the very string that the next push asks for,
	// and its place on the stack protects it from collection.
	lua_pushlstring( L, text.data(), n );
	push( Lua::LargeStringBlockSize( n ), "smal", unused );
	lua_pop( L, 1 );
}

} // namespace
