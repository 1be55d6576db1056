// Services for library code: constant handles, file arguments, cached C functions, the
// userdata wrapper cache, the stack guard, media results and view listeners.
#include "Core/Rtt_String.h"
#include "LogCapture.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Rtt_HostPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <lua.hpp>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Rtt;
using ::testing::HasSubstr;

namespace
{

// Tests the C++ helpers that library code calls on a Lua state, mostly by looking at what they
// leave on the stack and how deep it is. Each test gets its own initialised state with an empty
// stack, over a scratch directory whose game folder holds an empty level.json, and the log is
// captured. Teardown deletes the context before the platform whose allocator it uses, so a test
// that deletes fContext must put a live one in its place.
class LuaServicesTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			LuaTest::BeginCapture();
			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-services-XXXXXX";
			fSandbox = mkdtemp( pattern );
			// The bundle lies in the sandbox here; resources resolve only when they exist.
			fGame = fSandbox + "/game";
			mkdir( fGame.c_str(), 0755 );
			FILE* level = fopen( ( fGame + "/level.json" ).c_str(), "w" );
			if ( level ) { fclose( level ); }
			fPlatform.reset( new HostPlatform( fGame.c_str(), fSandbox.c_str(), HostClock::kManualClock ) );
			fContext = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
			fContext->Initialize( *fPlatform, nullptr );
			L = fContext->L();
		}
		void TearDown() override
		{
			LuaContext::Delete( fContext );
			fPlatform.reset();
			LuaTest::EndCapture();
			std::string command = "rm -rf '" + fSandbox + "'";
			if ( 0 != system( command.c_str() ) ) {}
		}

		std::string fSandbox;
		std::string fGame;
		std::unique_ptr< HostPlatform > fPlatform;
		LuaContext* fContext = nullptr;
		lua_State* L = nullptr;
};

// Only the addresses count: the handle for index i is the address of byte i, so 12 bytes give 12
// distinct handles.
const char kDirectoryBase[12] = {};

TEST_F( LuaServicesTest, ConstantHandlesMapBackToTheirIndex )
{
	struct Case { int offset; bool isHandle; int index; };
	// 0 and 11 are the ends of the range; 12, one past it, and -1, just before it, are refused and
	// give the fallback index -1.
	const Case cases[] = { { 0, true, 0 }, { 11, true, 11 }, { 12, false, -1 }, { -1, false, -1 } };
	for ( const Case& c : cases )
	{
		const void* p = static_cast< const char* >( Lua::ConstantHandle( kDirectoryBase, 0 ) ) + c.offset;
		EXPECT_EQ( c.isHandle, Lua::IsConstantHandle( kDirectoryBase, p, 12 ) ) << c.offset;
		EXPECT_EQ( c.index, Lua::ConstantHandleToIndex( kDirectoryBase, p, 12, -1 ) ) << c.offset;
	}
	EXPECT_EQ( Lua::ConstantHandle( kDirectoryBase, 3 ), static_cast< const void* >( kDirectoryBase + 3 ) );
}

TEST_F( LuaServicesTest, FileArgumentsWithAnOptionalDirectoryConstant )
{
	struct Case { bool withDirectory; int offset; std::string expected; int next; };
	// next is the first argument not used up: 2 after the name alone, 3 after name and directory,
	// even when offset 40 lies beyond the 12 constants. The Documents path comes back although the
	// fixture puts no level.json there.
	const Case cases[] =
	{
		{ false, 0, fGame + "/level.json", 2 },
		{ true, MPlatform::kDocumentsDir, fSandbox + "/Documents/level.json", 3 },
		{ true, 40, fGame + "/level.json", 3 }, // not a directory constant: the resource directory
	};
	for ( const Case& c : cases )
	{
		// The name is read at absolute position 1, so leftovers of the previous case would be
		// taken for arguments.
		lua_settop( L, 0 );
		lua_pushstring( L, "level.json" );
		if ( c.withDirectory ) { lua_pushlightuserdata( L, Lua::ConstantHandle( kDirectoryBase, c.offset ) ); }
		String path;
		EXPECT_EQ( c.next, Lua::PathForFileFromLuaArguments( L, *fPlatform, kDirectoryBase, 1, path ) );
		EXPECT_STREQ( c.expected.c_str(), path.GetString() );
	}
	lua_settop( L, 0 );
}

int
Identity( lua_State* L )
{
	return lua_gettop( L );
}

TEST_F( LuaServicesTest, CachedCFunctionIsTheSameClosureEachTime )
{
	Lua::PushCachedCFunction( L, &Identity );
	Lua::PushCachedCFunction( L, &Identity );
	// Two plain lua_pushcfunction calls would give two closures in Lua 5.1, which are not raw
	// equal.
	EXPECT_TRUE( lua_rawequal( L, -1, -2 ) );
	EXPECT_EQ( &Identity, lua_tocfunction( L, -1 ) );
	lua_pop( L, 2 );
}

TEST_F( LuaServicesTest, UserdataWrapperIsCachedWhileTheObjectLives )
{
	int object = 0;
	Lua::InitializeGCMetatable( L, "test.Wrapped", nullptr );
	// The constructor also leaves the new userdata on the stack of the state it is given, so the
	// caller has to pop it.
	std::unique_ptr< UserdataWrapper > wrapper( new UserdataWrapper( L, fContext->GetHandle(), &object, "test.Wrapped" ) );
	ASSERT_EQ( 1, lua_gettop( L ) ) << "made on the caller's stack";
	EXPECT_EQ( static_cast< void* >( wrapper.get() ), Lua::ToUserdata( L, -1 ) );
	ASSERT_TRUE( wrapper->Push( L ) );
	EXPECT_TRUE( lua_rawequal( L, -1, -2 ) ) << "the same userdata";
	// Drops both references, leaving only the weak cache entry.
	lua_pop( L, 2 );

	// Nothing holds the userdata: the weak cache lets it go.
	lua_gc( L, LUA_GCCOLLECT, 0 );
	// True although nil is pushed: the result tells that the state is alive, not that the userdata
	// still exists. With a dead state Push answers false and pushes nothing.
	ASSERT_TRUE( wrapper->Push( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );
	wrapper.reset();
	EXPECT_EQ( 0, lua_gettop( L ) );
}

TEST_F( LuaServicesTest, UserdataWrapperOutlivingTheStateDoesNothing )
{
	int object = 0;
	UserdataWrapper* wrapper = new UserdataWrapper( L, fContext->GetHandle(), &object, nullptr );
	lua_pop( L, 1 );
	LuaContext::Delete( fContext );
	// Gives Push a live state that isn't the wrapper's own, and TearDown a context to delete.
	fContext = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	L = fContext->L();
	EXPECT_FALSE( wrapper->Push( L ) );
	EXPECT_EQ( 0, lua_gettop( L ) );
	// The destructor, too, runs after the wrapper's state has gone.
	delete wrapper;
}

// Made and pushed for a coroutine, the userdata goes onto the coroutine's stack; the main
// stack is left as it was.
TEST_F( LuaServicesTest, UserdataWrapperGoesOntoTheCallingThread )
{
	int object = 0;
	Lua::InitializeGCMetatable( L, "test.Wrapped", nullptr );
	lua_State* co = lua_newthread( L );
	// The coroutine itself stays on the main stack, which keeps it alive, so this is 1 and must
	// not change.
	const int mainTop = lua_gettop( L );
	std::unique_ptr< UserdataWrapper > wrapper( new UserdataWrapper( co, fContext->GetHandle(), &object, "test.Wrapped" ) );
	ASSERT_TRUE( wrapper->Push( co ) );
	EXPECT_EQ( mainTop, lua_gettop( L ) );
	// One userdata from the constructor and one from Push.
	ASSERT_EQ( 2, lua_gettop( co ) );
	EXPECT_EQ( static_cast< void* >( wrapper.get() ), Lua::ToUserdata( co, -1 ) );
	EXPECT_TRUE( lua_rawequal( co, -1, -2 ) ) << "the same userdata";
	lua_pop( co, 2 );

	// The main thread finds the coroutine's userdata in the shared cache.
	ASSERT_TRUE( wrapper->Push( L ) );
	EXPECT_EQ( static_cast< void* >( wrapper.get() ), Lua::ToUserdata( L, -1 ) );
	lua_settop( L, 0 );
}

TEST_F( LuaServicesTest, StackGuardReportsAnUnbalancedStack )
{
	LuaStackGuard guard( L, "test" );
	EXPECT_TRUE( guard.Check() );
	lua_pushnil( L );
	EXPECT_FALSE( guard.Check() );
	EXPECT_THAT( LuaTest::AllEntries(), HasSubstr( "ERROR: test Unbalanced Lua stack: expectedTop(0) != newTop(1)" ) );
	// Starts at a top of 1 and allows for one more value, so a single push to 2 counts as
	// balanced.
	LuaStackGuard offset( L, "offset", 1 );
	lua_pushnil( L );
	EXPECT_TRUE( offset.Check() );
	lua_settop( L, 0 );
}

TEST_F( LuaServicesTest, MediaResultAddsItsFields )
{
	struct Case { Lua::MediaResult result; const char* fields; };
	// A zero duration or size is left out. completed depends on the url alone: without one it is
	// false, yet duration and size are still added.
	const Case cases[] =
	{
		{ { "file:///a.mov", 12, 3000 }, "completed=true duration=12 fileSize=3000 url=file:///a.mov" },
		{ { "file:///b.mov", 0, 0 }, "completed=true url=file:///b.mov" },
		{ { nullptr, 5, 1 }, "completed=false duration=5 fileSize=1" },
	};
	// Turns a table into sorted key=value words, because pairs has no fixed order that a test
	// could compare with.
	luaL_dostring( L, "function fields( t ) local k = {} for key, v in pairs( t ) do k[#k + 1] = key .. '=' .. tostring( v ) end table.sort( k ) return table.concat( k, ' ' ) end" );
	for ( const Case& c : cases )
	{
		lua_getglobal( L, "fields" );
		lua_newtable( L );
		// Fills the table on top of the stack and leaves it there, where lua_call takes it as the
		// argument.
		Lua::PushMediaResult( L, c.result );
		lua_call( L, 1, 1 );
		EXPECT_STREQ( c.fields, lua_tostring( L, -1 ) );
		lua_pop( L, 1 );
	}
}

// Finds the pointer given to AddViewEventListener in its first upvalue, so what it points to must
// outlive the listener.
int
ViewListener( lua_State* L )
{
	int* calls = static_cast< int* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	++*calls;
	return 0;
}

TEST_F( LuaServicesTest, ViewEventListenerIsAddedToTheRuntimeObject )
{
	// A state without a runtime has no Runtime object, so a small one in Lua keeps each listener
	// under its event name for the test to call.
	luaL_dostring( L, R"(
		Runtime = { listeners = {} }
		function Runtime:addEventListener( name, f ) self.listeners[name] = f end
	)" );
	int calls = 0;
	Lua::AddViewEventListener( L, &ViewListener, &calls );
	ASSERT_EQ( 0, luaL_dostring( L, "Runtime.listeners.lumoraView( {} )" ) );
	EXPECT_EQ( 1, calls );
	EXPECT_EQ( 0, lua_gettop( L ) );
}

TEST_F( LuaServicesTest, RawSetNumberFieldBypassesMetamethods )
{
	// x isn't in the table, so a normal assignment would call __newindex and raise the error.
	luaL_dostring( L, "t = setmetatable( {}, { __newindex = function() error( 'no' ) end } )" );
	lua_getglobal( L, "t" );
	Lua::RawSetNumberField( L, "x", 2.5f );
	lua_getfield( L, -1, "x" );
	// 2.5 is exact as a float and as a double, so the two compare equal after conversion.
	EXPECT_DOUBLE_EQ( 2.5, lua_tonumber( L, -1 ) );
	lua_settop( L, 0 );
}

} // namespace
