// The exported Lua C interface as a plug-in uses it: found with dlsym in the running
// executable, events and listeners, references, metatables and userdata, module loaders,
// protected calls, calls by signature, copies between states and JSON members.
#include "LogCapture.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Rtt;
using ::testing::HasSubstr;

namespace
{

// A reference to the capture's own list, not a copy. New messages appear in it at once, and
// clear() empties the list that AllLog reads from too.
std::vector< std::string >& sLog = LuaTest::Entries();

// Gives each test a new Lua state and a new capture. The capture opens before the state is created
// and closes after it is deleted, so messages from both ends of the state's life are caught.
// Values and globals a test leaves behind go away with the state.
class LumoraLuaTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			LuaTest::BeginCapture();
			L = LumoraLuaNew( 1 );
			ASSERT_NE( nullptr, L );
		}

		void TearDown() override
		{
			LumoraLuaDelete( L );
			LuaTest::EndCapture();
		}

		void Run( const char* source )
		{
			// A failing chunk leaves its message on the stack. It is popped after being reported
			// so that later stack-height checks in the same test still hold.
			if ( luaL_dostring( L, source ) )
			{
				ADD_FAILURE() << lua_tostring( L, -1 );
				lua_pop( L, 1 );
			}
		}

		// Converts through Lua's own tostring, so nil and booleans read as "nil" and "true".
		// lua_tostring alone returns null for those, which a std::string must not be built from.
		// The function is moved below the value, as lua_call expects, and the text is copied
		// before the pop.
		std::string Global( const char* name )
		{
			lua_getglobal( L, name );
			lua_getglobal( L, "tostring" );
			lua_insert( L, -2 );
			lua_call( L, 1, 1 );
			std::string s = lua_tostring( L, -1 );
			lua_pop( L, 1 );
			return s;
		}

		std::string AllLog() const { return LuaTest::AllEntries(); }

		lua_State* L = nullptr;
};

// ----------------------------------------------------------------------------

TEST_F( LumoraLuaTest, ExportsAreFoundWithDlsymAndWork )
{
	// A null path gives a handle to the running program itself. dlsym then finds a function only
	// if the executable exports it under its plain C name, so a function that is merely linked in
	// would not do.
	void* self = dlopen( nullptr, RTLD_NOW );
	ASSERT_NE( nullptr, self );

	typedef int ( *NormalizeFn )( lua_State*, int );
	typedef void ( *NewEventFn )( lua_State*, const char* );
	typedef int ( *IsListenerFn )( lua_State*, int, const char* );
	typedef void ( *LogFn )( const char*, ... );
	// dlsym returns an untyped address, and the compiler cannot check these casts. The typedefs
	// above have to be kept in step with the exported signatures by hand.
	NormalizeFn normalize = reinterpret_cast< NormalizeFn >( dlsym( self, "LumoraLuaNormalize" ) );
	NewEventFn newEvent = reinterpret_cast< NewEventFn >( dlsym( self, "LumoraLuaNewEvent" ) );
	IsListenerFn isListener = reinterpret_cast< IsListenerFn >( dlsym( self, "LumoraLuaIsListener" ) );
	LogFn log = reinterpret_cast< LogFn >( dlsym( self, "LumoraLog" ) );
	ASSERT_NE( nullptr, normalize );
	ASSERT_NE( nullptr, newEvent );
	ASSERT_NE( nullptr, isListener );
	ASSERT_NE( nullptr, log );
	EXPECT_NE( nullptr, dlsym( self, "LumoraLuaDoCall" ) );
	EXPECT_NE( nullptr, dlsym( self, "LumoraLuaPropertyToJSON" ) );

	newEvent( L, "tap" );
	lua_getfield( L, -1, "name" );
	EXPECT_STREQ( "tap", lua_tostring( L, -1 ) );
	lua_pop( L, 1 );
	EXPECT_EQ( 1, normalize( L, -1 ) );
	lua_pushcfunction( L, []( lua_State* ) { return 0; } );
	// The function on top is a listener by itself. The event table below it, at -2, is not,
	// because it has no "tap" function.
	EXPECT_EQ( 1, isListener( L, -1, "tap" ) );
	EXPECT_EQ( 0, isListener( L, -2, "tap" ) );
	log( "plug-in says %d", 7 );
	EXPECT_EQ( "plug-in says 7", sLog.back() );
	dlclose( self );
}

TEST_F( LumoraLuaTest, NormalizeMakesNegativeIndicesAbsolute )
{
	lua_settop( L, 0 );
	for ( int i = 0; i < 3; i++ ) { lua_pushinteger( L, i ); }
	struct Case { int in; int out; };
	// With three values on the stack, -1 becomes 3 + 1 - 1 = 3 and -3 becomes 1. The registry and
	// globals indices are negative as well, but they are pseudo-indices that do not count from the
	// top, so they must come back unchanged.
	const Case cases[] = { { -1, 3 }, { -3, 1 }, { 2, 2 }, { LUA_REGISTRYINDEX, LUA_REGISTRYINDEX }, { LUA_GLOBALSINDEX, LUA_GLOBALSINDEX } };
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.out, LumoraLuaNormalize( L, c.in ) ) << c.in;
	}
}

TEST_F( LumoraLuaTest, NewEventWithoutANameLogsAndKeepsTheStackBalanced )
{
	int top = lua_gettop( L );
	LumoraLuaNewEvent( L, nullptr );
	ASSERT_EQ( top + 1, lua_gettop( L ) );
	// The caller's field set and pop run on a harmless table.
	lua_pushinteger( L, 5 );
	lua_setfield( L, -2, "x" );
	lua_pop( L, 1 );
	EXPECT_EQ( top, lua_gettop( L ) );
	ASSERT_FALSE( sLog.empty() );
	EXPECT_THAT( sLog.back(), HasSubstr( "ERROR: Lua::NewEvent: missing parameter" ) );
	EXPECT_THAT( sLog.back(), HasSubstr( "eventName: (null)" ) );

	LumoraLuaNewEvent( nullptr, "x" ); // no state: logged, nothing else
	EXPECT_EQ( 2u, sLog.size() );
}

TEST_F( LumoraLuaTest, ReferencesCompareAndRelease )
{
	lua_newtable( L );
	LumoraLuaRef ref = LumoraLuaNewRef( L, -1 );
	ASSERT_NE( nullptr, ref );
	EXPECT_TRUE( LumoraLuaEqualRef( L, ref, -1 ) );
	// A second empty table looks the same but is another object, so the reference must not match
	// it. Equality here is identity, not content.
	lua_newtable( L );
	EXPECT_FALSE( LumoraLuaEqualRef( L, ref, -1 ) );
	EXPECT_FALSE( LumoraLuaEqualRef( L, nullptr, -1 ) );
	lua_pop( L, 2 );
	LumoraLuaDeleteRef( L, ref );
	LumoraLuaDeleteRef( L, nullptr );
}

TEST_F( LumoraLuaTest, DispatchEventCallsFunctionAndTableListeners )
{
	Run( R"(
		received = {}
		fn = function( e ) received[#received + 1] = "fn:" .. e.name; return true end
		tbl = { tap = function( self, e ) received[#received + 1] = "tbl:" .. tostring( self == tbl ) end }
	)" );
	// Both listeners are driven alike: the reference names the listener, and the event is taken
	// from the top of the stack. A function receives the event alone, while a table has its method
	// of the event's name called with the table itself as first argument, hence "tbl:true".
	for ( const char* name : { "fn", "tbl" } )
	{
		lua_getglobal( L, name );
		LumoraLuaRef ref = LumoraLuaNewRef( L, -1 );
		lua_pop( L, 1 );
		// Measured before the event is pushed. Equal heights after the dispatch therefore mean
		// that the event was consumed.
		int top = lua_gettop( L );
		LumoraLuaNewEvent( L, "tap" );
		LumoraLuaDispatchEvent( L, ref, 0 );
		EXPECT_EQ( top, lua_gettop( L ) ) << name;
		LumoraLuaDeleteRef( L, ref );
	}
	Run( "summary = table.concat( received, ' ' )" );
	EXPECT_EQ( "fn:tap tbl:true", Global( "summary" ) );

	// With a result asked for, the result is left and the event removed.
	lua_getglobal( L, "fn" );
	LumoraLuaRef ref = LumoraLuaNewRef( L, -1 );
	lua_pop( L, 1 );
	int top = lua_gettop( L );
	LumoraLuaNewEvent( L, "tap" );
	// The last argument is the number of results to leave. With 1, the listener's return value
	// takes the place of the event, one above the old top.
	LumoraLuaDispatchEvent( L, ref, 1 );
	ASSERT_EQ( top + 1, lua_gettop( L ) );
	EXPECT_TRUE( lua_toboolean( L, -1 ) );
	lua_pop( L, 1 );
	LumoraLuaDeleteRef( L, ref );

	// A failing listener still leaves the asked-for results (nils).
	Run( "failing = function() error( 'listener failed' ) end" );
	lua_getglobal( L, "failing" );
	ref = LumoraLuaNewRef( L, -1 );
	lua_pop( L, 1 );
	LumoraLuaNewEvent( L, "tap" );
	LumoraLuaDispatchEvent( L, ref, 2 );
	ASSERT_EQ( top + 2, lua_gettop( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) && lua_isnil( L, -2 ) );
	lua_settop( L, top );
	LumoraLuaDeleteRef( L, ref );
}

// One faulty pair of listener and event. Both are Lua source, pasted as the two arguments of a
// call to dispatch, and expectedError is a part of the message that must be logged.
struct DispatchCase
{
	const char* listener; // Lua expression
	const char* eventSource; // Lua expression building the event
	const char* expectedError;
};

// Lets a script dispatch directly: argument 1 is the listener and argument 2 the event, which is
// copied to the top where the dispatch expects it. The holder releases the reference on the way
// out, when the result is already on the stack, so the release must leave the stack as it finds
// it.
int
DispatchFromLua( lua_State* L )
{
	struct Holder
	{
		lua_State* L;
		LumoraLuaRef ref;
		~Holder() { LumoraLuaDeleteRef( L, ref ); }
	} holder{ L, LumoraLuaNewRef( L, 1 ) };
	lua_pushvalue( L, 2 );
	LumoraLuaDispatchEvent( L, holder.ref, 1 );
	return 1;
}

// Faults of the event or the listener are reported as a listener's runtime error, never
// raised into the engine code that dispatches (which may run outside any protected call);
// the asked-for result is nil.
TEST_F( LumoraLuaTest, DispatchEventReportsMalformedEventsAndListeners )
{
	const DispatchCase cases[] =
	{
		{ "function() end", "{}", "Attempt to dispatch malformed event" },
		{ "function() end", "'tap'", "Attempt to dispatch malformed event" },
		{ "{}", "{ name = 'tap' }", "Table listener's property 'tap' is not a function" },
		{ "setmetatable( {}, { __index = function() error( 'index raised' ) end } )", "{ name = 'tap' }", "index raised" },
		{ "42", "{ name = 'tap' }", "Listener must be a function or a table, not a 'number'" },
	};
	lua_register( L, "dispatch", &DispatchFromLua );
	for ( const DispatchCase& c : cases )
	{
		sLog.clear();
		std::string source = std::string( "return dispatch( " ) + c.listener + ", " + c.eventSource + " )";
		luaL_loadstring( L, source.c_str() );
		// A status of 0 is the point here. Had the fault been raised instead of logged, it would
		// have come through dispatch and made this call fail.
		ASSERT_EQ( 0, lua_pcall( L, 0, 1, 0 ) ) << source << ": " << lua_tostring( L, -1 );
		EXPECT_TRUE( lua_isnil( L, -1 ) ) << source;
		lua_pop( L, 1 );
		EXPECT_THAT( AllLog(), HasSubstr( c.expectedError ) ) << source;
		EXPECT_THAT( AllLog(), HasSubstr( "Runtime error" ) ) << source;
	}
	// The table itself has no "tap" field, only its metatable's __index does. The lookup must
	// therefore honour metatables, which is also how the error from __index in the cases above
	// comes about.
	Run( "t = setmetatable( {}, { __index = { tap = function( self, e ) return e.name .. '!' end } } )" );
	luaL_loadstring( L, "return dispatch( t, { name = 'tap' } )" );
	ASSERT_EQ( 0, lua_pcall( L, 0, 1, 0 ) );
	EXPECT_STREQ( "tap!", lua_tostring( L, -1 ) ) << "an inherited method is called";
	lua_pop( L, 1 );
}

TEST_F( LumoraLuaTest, DispatchRuntimeEventAlwaysLeavesTheAskedResults )
{
	// No Runtime table: exactly nresults nils.
	int top = lua_gettop( L );
	LumoraLuaNewEvent( L, "custom" );
	LumoraLuaDispatchRuntimeEvent( L, 1 );
	ASSERT_EQ( top + 1, lua_gettop( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );
	EXPECT_THAT( AllLog(), HasSubstr( "'Runtime' is not valid" ) );

	// The global is looked up at each dispatch, so a Runtime defined or replaced between two calls
	// takes effect at once. Its dispatchEvent is called as a method, with the table before the
	// event.
	Run( "Runtime = { dispatchEvent = function( self, e ) return e.name .. '!' end }" );
	LumoraLuaNewEvent( L, "custom" );
	LumoraLuaDispatchRuntimeEvent( L, 1 );
	ASSERT_EQ( top + 1, lua_gettop( L ) );
	EXPECT_STREQ( "custom!", lua_tostring( L, -1 ) );
	lua_pop( L, 1 );

	// A failing dispatch also leaves nils.
	Run( "Runtime = { dispatchEvent = function() error( 'listener failed' ) end }" );
	LumoraLuaNewEvent( L, "custom" );
	LumoraLuaDispatchRuntimeEvent( L, 2 );
	ASSERT_EQ( top + 2, lua_gettop( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) && lua_isnil( L, -2 ) );
	lua_settop( L, top );
}

TEST_F( LumoraLuaTest, IsListenerAcceptsFunctionsAndTablesWithTheMethod )
{
	Run( "t1 = { tap = function() end }; t2 = { tap = 1 }; f = print; s = 'x'" );
	struct Case { const char* global; bool listener; };
	// A table counts only if the field named after the event is a function, so t2 with its number
	// fails. The name "undefined" was never set and reads as nil.
	const Case cases[] = { { "f", true }, { "t1", true }, { "t2", false }, { "s", false }, { "undefined", false } };
	for ( const Case& c : cases )
	{
		lua_getglobal( L, c.global );
		EXPECT_EQ( c.listener, 0 != LumoraLuaIsListener( L, -1, "tap" ) ) << c.global;
		lua_pop( L, 1 );
	}
}

int sGcCount = 0;

int
CountGc( lua_State* L )
{
	++sGcCount;
	return 0;
}

int
Answer( lua_State* L )
{
	lua_pushinteger( L, 42 );
	return 1;
}

TEST_F( LumoraLuaTest, MetatablesAndUserdataHoldPointers )
{
	sGcCount = 0;
	LumoraLuaInitializeGCMetatable( L, "test.Object", &CountGc );
	// The pair of null pointers ends the list, as usual for luaL_Reg arrays. Without it the
	// registration would read on past the array.
	static const luaL_Reg kMethods[] = { { "answer", &Answer }, { nullptr, nullptr } };
	LumoraLuaInitializeMetatable( L, "test.Methods", kMethods );
	int top = lua_gettop( L );

	int object = 0;
	LumoraLuaPushUserdata( L, &object, "test.Object" );
	EXPECT_EQ( &object, LumoraLuaToUserdata( L, -1 ) );
	EXPECT_EQ( &object, LumoraLuaCheckUserdata( L, -1, "test.Object" ) );
	lua_pop( L, 1 );
	// The pop removed the last reference to the userdata, so a full collection has to run its
	// finalizer. The count of 1 shows that it ran exactly once.
	lua_gc( L, LUA_GCCOLLECT, 0 );
	EXPECT_EQ( 1, sGcCount );

	// Unknown metatable: no metatable at all; other values are not userdata.
	LumoraLuaPushUserdata( L, &object, "no.such.metatable" );
	EXPECT_FALSE( lua_getmetatable( L, -1 ) );
	lua_pushinteger( L, 3 );
	EXPECT_EQ( nullptr, LumoraLuaToUserdata( L, -1 ) );
	// A light userdata carrying the very same address is still turned down, because the pointer is
	// expected inside a full userdata's block.
	lua_pushlightuserdata( L, &object );
	EXPECT_EQ( nullptr, LumoraLuaToUserdata( L, -1 ) );
	lua_settop( L, top );

	luaL_getmetatable( L, "test.Methods" );
	lua_getfield( L, -1, "answer" );
	ASSERT_EQ( 0, lua_pcall( L, 0, 1, 0 ) );
	EXPECT_EQ( 42, lua_tointeger( L, -1 ) );
	lua_settop( L, top );
}

TEST_F( LumoraLuaTest, GlobalContextIsStoredAsLightOrFullUserdata )
{
	EXPECT_EQ( nullptr, LumoraLuaGetContext( L ) );
	int a = 0, b = 0;
	// Without a metatable name the context is kept as a light userdata, with one as a full
	// userdata. The second call replaces the first, so the getter must cope with both forms and
	// return &b at the end.
	LumoraLuaInitializeContext( L, &a, nullptr );
	EXPECT_EQ( &a, LumoraLuaGetContext( L ) );
	LumoraLuaInitializeGCMetatable( L, "test.Context", nullptr );
	LumoraLuaInitializeContext( L, &b, "test.Context" );
	EXPECT_EQ( &b, LumoraLuaGetContext( L ) );
}

// Joins the module name, which require passes as the first argument, with the two upvalues bound
// at registration. For "mod.a" registered with u1 and u2 the module's value is "mod.a-u1-u2".
int
ModuleWithUpvalues( lua_State* L )
{
	lua_pushfstring( L, "%s-%s-%s", lua_tostring( L, 1 ), lua_tostring( L, lua_upvalueindex( 1 ) ), lua_tostring( L, lua_upvalueindex( 2 ) ) );
	return 1;
}

// Leaves a compiled chunk on the stack without running it. OpenChunkModule has LumoraLuaOpenModule
// call it with the arguments require gave, so the chunk sees the module name in its "..." and
// returns "opened:mod.c".
int
PushChunk( lua_State* L )
{
	luaL_loadstring( L, "return 'opened:' .. table.concat( { ... }, ',' )" );
	return 1;
}

int
OpenChunkModule( lua_State* L )
{
	return LumoraLuaOpenModule( L, &PushChunk );
}

// Follows the package.loaders protocol: a loader returns a function, which require then calls to
// get the module's value. This one answers for any name, so it is inserted only after the other
// modules have been loaded.
int
ExtraLoader( lua_State* L )
{
	lua_pushcfunction( L, []( lua_State* L ) { lua_pushstring( L, "from extra loader" ); return 1; } );
	return 1;
}

TEST_F( LumoraLuaTest, ModuleLoadersAndPackageLoaders )
{
	int top = lua_gettop( L );
	lua_pushstring( L, "u1" );
	lua_pushstring( L, "u2" );
	LumoraLuaRegisterModuleLoader( L, "mod.a", &ModuleWithUpvalues, 2 );
	EXPECT_EQ( top, lua_gettop( L ) ) << "the upvalues are popped";

	static const luaL_Reg kLoaders[] = { { "mod.b", &ModuleWithUpvalues }, { "mod.c", &OpenChunkModule }, { nullptr, nullptr } };
	lua_pushstring( L, "shared" );
	lua_pushstring( L, "second" );
	LumoraLuaRegisterModuleLoaders( L, kLoaders, 2 );
	EXPECT_EQ( top, lua_gettop( L ) );

	Run( "a = require( 'mod.a' ); b = require( 'mod.b' ); c = require( 'mod.c' )" );
	EXPECT_EQ( "mod.a-u1-u2", Global( "a" ) );
	EXPECT_EQ( "mod.b-shared-second", Global( "b" ) );
	EXPECT_EQ( "opened:mod.c", Global( "c" ) );

	EXPECT_TRUE( LumoraLuaPushModule( L, "mod.a" ) );
	EXPECT_STREQ( "mod.a-u1-u2", lua_tostring( L, -1 ) );
	lua_pop( L, 1 );
	// A failed push must leave nothing behind, neither nil nor a message. The height check after
	// the two failures covers that.
	EXPECT_FALSE( LumoraLuaPushModule( L, nullptr ) );
	EXPECT_FALSE( LumoraLuaPushModule( L, "no.such.module" ) );
	EXPECT_EQ( top, lua_gettop( L ) );

	LumoraLuaInsertPackageLoader( L, &ExtraLoader, 1 );
	LumoraLuaInsertPackageLoader( L, &ExtraLoader, 0 );
	Run( "first = package.loaders[1] ~= nil; n = #package.loaders; x = require( 'anything' )" );
	EXPECT_EQ( "6", Global( "n" ) ) << "4 standard loaders, one inserted first and one appended";
	EXPECT_EQ( "from extra loader", Global( "x" ) );
}

// ----------------------------------------------------------------------------
// Protected calls
// ----------------------------------------------------------------------------

TEST_F( LumoraLuaTest, DoCallReportsFailuresAndLeavesNothingBehind )
{
	struct Case { const char* source; int status; const char* logged; };
	const Case cases[] =
	{
		{ "return 1, 2", 0, nullptr },
		{ "error( 'plain runtime error' )", LUA_ERRRUN, "plain runtime error" },
		{ "local t = setmetatable( {}, { __index = function() error( 'deep' ) end } ); return t.x", LUA_ERRRUN, "deep" },
	};
	for ( const Case& c : cases )
	{
		sLog.clear();
		int top = lua_gettop( L );
		luaL_loadstring( L, c.source );
		EXPECT_EQ( c.status, LumoraLuaDoCall( L, 0, 0 ) ) << c.source;
		EXPECT_EQ( top, lua_gettop( L ) ) << c.source;
		if ( c.logged )
		{
			EXPECT_THAT( AllLog(), HasSubstr( c.logged ) );
			// Counts the lines that begin with the seven characters "ERROR: ". An error that both
			// the message handler and the caller logged would give 2.
			const auto reports = std::count_if( sLog.begin(), sLog.end(),
				[]( const std::string& line ) { return 0 == line.compare( 0, 7, "ERROR: " ); } );
			EXPECT_EQ( 1, reports ) << "reported once: " << AllLog();
		}
		else
		{
			EXPECT_TRUE( sLog.empty() );
		}
	}

	// A call without a function is refused, not made below the stack.
	lua_settop( L, 0 );
	lua_pushinteger( L, 1 );
	// One argument is announced and the stack holds just one value, so the function would have to
	// sit at position 1 - 1 = 0, which does not exist. The call is refused and the argument is
	// still removed.
	EXPECT_EQ( LUA_ERRRUN, LumoraLuaDoCall( L, 1, 0 ) );
	EXPECT_EQ( 0, lua_gettop( L ) );
}

int
LoadSyntaxError( lua_State* L )
{
	return luaL_loadstring( L, "return +" );
}

// A loader for LumoraLuaDoBuffer leaves the compiled chunk on the stack and returns the load
// status, 0 for success. LoadSyntaxError returns a nonzero status and leaves the message instead.
int
LoadAdder( lua_State* L )
{
	return luaL_loadstring( L, "local a, b = ...; result = a + b" );
}

// Returns how many values it pushed, and that number becomes the chunk's argument count. With 2
// and 3 the chunk of LoadAdder sets result to 5.
int
PushAddends( lua_State* L )
{
	lua_pushinteger( L, 2 );
	lua_pushinteger( L, 3 );
	return 2;
}

TEST_F( LumoraLuaTest, DoBufferAndDoFile )
{
	EXPECT_EQ( 0, LumoraLuaDoBuffer( L, &LoadAdder, &PushAddends ) );
	EXPECT_EQ( "5", Global( "result" ) );
	int top = lua_gettop( L );
	EXPECT_EQ( LUA_ERRSYNTAX, LumoraLuaDoBuffer( L, &LoadSyntaxError, &PushAddends ) );
	EXPECT_EQ( top + 1, lua_gettop( L ) ) << "the load message is left";
	lua_settop( L, top );

	// mkstemp writes the chosen name over the X characters, so the path has to be a writable
	// array, not a pointer to a literal.
	char path[] = LUMORA_SCRATCH_DIR "/lumora-dofile-XXXXXX";
	int fd = mkstemp( path );
	ASSERT_GE( fd, 0 );
	const char kSource[] = "local x = ...; return x + 1, 'two'";
	ASSERT_EQ( (ssize_t)strlen( kSource ), write( fd, kSource, strlen( kSource ) ) );
	close( fd );

	lua_pushinteger( L, 41 );
	// The last argument says whether results are cleared. With 0 both stay, 41 + 1 = 42 at -2 and
	// 'two' on top; with 1 in the second call the stack returns to its old height.
	EXPECT_EQ( 0, LumoraLuaDoFile( L, path, 1, 0 ) );
	ASSERT_EQ( top + 2, lua_gettop( L ) );
	EXPECT_EQ( 42, lua_tointeger( L, -2 ) );
	lua_settop( L, top );
	lua_pushinteger( L, 1 );
	EXPECT_EQ( 0, LumoraLuaDoFile( L, path, 1, 1 ) );
	EXPECT_EQ( top, lua_gettop( L ) );
	unlink( path );

	sLog.clear();
	// The file was just deleted, so the same path now stands for one that cannot be opened. The
	// failure is logged and leaves nothing on the stack.
	EXPECT_NE( 0, LumoraLuaDoFile( L, path, 0, 1 ) );
	EXPECT_THAT( AllLog(), HasSubstr( "ERROR: Generic error" ) );
	EXPECT_EQ( top, lua_gettop( L ) );
}

struct sigaction sObservedAction;

int
ObserveSigint( lua_State* L )
{
	// With a null new action, sigaction only reports the current one. Called from a script, it
	// records the handler that is in place while the protected call is running.
	sigaction( SIGINT, nullptr, &sObservedAction );
	return 0;
}

int
RaiseSigint( lua_State* L )
{
	// raise returns only after the handler has run. The interrupt is therefore already noted when
	// the script goes on into its loop.
	raise( SIGINT );
	return 0;
}

int sTestHandlerCalls = 0;

void
TestHandler( int )
{
	++sTestHandlerCalls;
}

TEST_F( LumoraLuaTest, InterruptHandlerIsInstalledDuringCallsAndThePreviousActionRestored )
{
	struct sigaction mine, saved;
	memset( &mine, 0, sizeof( mine ) );
	mine.sa_handler = &TestHandler;
	sigemptyset( &mine.sa_mask );
	// Signal actions belong to the whole process, so the previous one is saved here and put back
	// at the end of the test. TestHandler stands for a handler that a host program installed
	// before calling into Lua.
	ASSERT_EQ( 0, sigaction( SIGINT, &mine, &saved ) );

	lua_register( L, "observe", &ObserveSigint );
	lua_register( L, "interrupt", &RaiseSigint );

	luaL_loadstring( L, "observe()" );
	EXPECT_EQ( 0, LumoraLuaDoCall( L, 0, 0 ) );
	EXPECT_NE( &TestHandler, sObservedAction.sa_handler ) << "the engine's handler runs during the call";
	struct sigaction now;
	sigaction( SIGINT, nullptr, &now );
	EXPECT_EQ( &TestHandler, now.sa_handler ) << "restored after the call";

	// An interrupt stops the running script with "interrupted!", and the previous action
	// is back afterwards.
	sLog.clear();
	// The loop has no end of its own, so the call comes back only if the interrupt really stops
	// the script.
	luaL_loadstring( L, "interrupt(); local n = 0; while true do n = n + 1 end" );
	EXPECT_EQ( LUA_ERRRUN, LumoraLuaDoCall( L, 0, 0 ) );
	EXPECT_THAT( AllLog(), HasSubstr( "interrupted!" ) );
	sigaction( SIGINT, nullptr, &now );
	EXPECT_EQ( &TestHandler, now.sa_handler );
	// The signal was raised while the engine's handler was installed, so the test's own handler
	// must not have seen it.
	EXPECT_EQ( 0, sTestHandlerCalls );

	sigaction( SIGINT, &saved, nullptr );
}

// ----------------------------------------------------------------------------
// Calls by signature, copies, JSON, logging
// ----------------------------------------------------------------------------

int
CallBySignature( lua_State* L, const char* signature, const char* method, ... )
{
	va_list args;
	va_start( args, method );
	// VCall takes a va_list, which this wrapper makes from its variable arguments. The result is
	// held in n so that va_end can run before returning.
	int n = Lua::VCall( L, signature, args, method );
	va_end( args );
	return n;
}

TEST_F( LumoraLuaTest, VCallPushesArgumentsBySignature )
{
	Run( "function describe( ... ) local t = {} for i = 1, select( '#', ... ) do t[i] = type( ( select( i, ... ) ) ) .. '=' .. tostring( ( select( i, ... ) ) ) end return table.concat( t, ' ' ) end" );
	lua_getglobal( L, "describe" );
	// Letters before ">" describe the arguments: s a string, d an int, b an int used as a boolean.
	// The C types must match the letters, since variable arguments are not checked. The result
	// stays on the stack as the function returned it, here a string despite the "b".
	EXPECT_EQ( 1, CallBySignature( L, "sdb>b", nullptr, "hi", 7, 1 ) );
	EXPECT_STREQ( "string=hi number=7 boolean=true", lua_tostring( L, -1 ) );
	lua_pop( L, 1 );

	Run( "obj = { value = 10, add = function( self, x ) return self.value + x end }" );
	lua_getglobal( L, "obj" );
	// With a method name, the table on top supplies the function and is passed as self. The letter
	// f reads a double, so 10 + 2.5 gives 12.5.
	EXPECT_EQ( 1, CallBySignature( L, "f>d", "add", 2.5 ) );
	EXPECT_DOUBLE_EQ( 12.5, lua_tonumber( L, -1 ) );
	lua_settop( L, 0 );

	// Errors are logged and nothing is called.
	lua_pushinteger( L, 1 );
	EXPECT_EQ( 0, CallBySignature( L, "", "add" ) );
	lua_getglobal( L, "obj" );
	EXPECT_EQ( 0, CallBySignature( L, "", "missing" ) );
	lua_pushinteger( L, 2 );
	EXPECT_EQ( 0, CallBySignature( L, "", nullptr ) );
	EXPECT_THAT( AllLog(), HasSubstr( "Table expected at top of stack" ) );
	EXPECT_THAT( AllLog(), HasSubstr( "No method with that name exists" ) );
	EXPECT_THAT( AllLog(), HasSubstr( "Function expected at top of stack" ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraLuaTest, CopyTableCopiesPlainDataAndCutsCycles )
{
	// Apart from plain values the source holds a nested table, a function, and a reference to
	// itself. Following that reference without a stop would never end.
	Run( "src = { a = 1, b = 'two', c = { d = true, [3] = 4.5 }, f = print }; src.self = src" );
	lua_State* to = LumoraLuaNew( 1 );
	lua_getglobal( L, "src" );
	// Leaves the copy on top of the target state's stack, where lua_setglobal picks it up. The
	// source table stays on its own stack and is popped separately.
	Lua::CopyTable( to, L, -1 );
	lua_pop( L, 1 );
	lua_setglobal( to, "copy" );
	// The target's stack is empty by now, so the six returned values land at indices 1 to 6.
	ASSERT_EQ( 0, luaL_dostring( to, "return copy.a, copy.b, copy.c.d, copy.c[3], copy.f, type( copy.self )" ) );
	EXPECT_EQ( 1, lua_tointeger( to, 1 ) );
	EXPECT_STREQ( "two", lua_tostring( to, 2 ) );
	EXPECT_TRUE( lua_toboolean( to, 3 ) );
	EXPECT_DOUBLE_EQ( 4.5, lua_tonumber( to, 4 ) );
	EXPECT_TRUE( lua_isnil( to, 5 ) ) << "functions are not copied";
	EXPECT_STREQ( "table", lua_tostring( to, 6 ) );
	LumoraLuaDelete( to );
}

// Writes the value on top of the stack as a JSON member and returns the text from the offset on.
// The buffer is 8 bytes longer than the size passed in and filled with '#', so a write just past
// the end shows up. The returned length must not include the closing zero byte, which the strlen
// comparison checks.
std::string
ToJSON( lua_State* L, const char* key, size_t size = 256, int offset = 0 )
{
	std::vector< char > buffer( size + 8, '#' );
	int n = LumoraLuaPropertyToJSON( L, -1, key, buffer.data(), size, offset );
	EXPECT_EQ( '#', buffer[size] ) << "nothing written past the buffer";
	EXPECT_EQ( (size_t)n, strlen( buffer.data() + offset ) );
	return std::string( buffer.data() + offset, (size_t)n );
}

TEST_F( LumoraLuaTest, PropertyToJSONWritesOneMember )
{
	struct Case { const char* value; const char* json; };
	const Case cases[] =
	{
		{ "1.5", "\"k\": 1.5" },
		{ "'42'", "\"k\": 42" },
		{ "true", "\"k\": \"true\"" },
		{ "'say \"hi\" \\\\ bye'", "\"k\": \"say \\\"hi\\\" \\\\ bye\"" },
		{ "nil", "\"k\": \"nil\"" },
		{ "print", "" },
		{ "{ x = 1 }", "\"k\": { \"x\": 1 }" },
		{ "{ f = print, n = { 1 } }", "" },
		{ "{}", "" },
	};
	// Some results depend on content as well as type: the string '42' is written as a bare number,
	// while true and nil become quoted words. A function, an empty table, or a table holding just
	// a function and a nested table writes nothing, not even the key.
	for ( const Case& c : cases )
	{
		std::string source = std::string( "return " ) + c.value;
		ASSERT_EQ( 0, luaL_dostring( L, source.c_str() ) );
		EXPECT_EQ( c.json, ToJSON( L, "k" ) ) << c.value;
		lua_pop( L, 1 );
	}

	// Tables write their members only at offset 0.
	luaL_dostring( L, "return { x = 1 }" );
	EXPECT_EQ( "", ToJSON( L, "k", 256, 4 ) );
	lua_pop( L, 1 );
}

TEST_F( LumoraLuaTest, PropertyToJSONNeverWritesPastItsBuffer )
{
	luaL_dostring( L, "return string.rep( 'a', 20000 )" );
	std::string s = ToJSON( L, "long", 64 );
	// A size of 64 leaves room for 63 characters and the closing zero byte, so the text is cut in
	// the middle of the string.
	EXPECT_EQ( 63u, s.size() );
	EXPECT_EQ( "\"long\": \"aaa", s.substr( 0, 12 ) );
	std::string full = ToJSON( L, "long", 20000 );
	// The opening "long": with its space and quote takes 9 characters, then come 10239 of the
	// string and the closing quote, 10249 in all. That is well below 20000, so here the limit on
	// the string does the cutting, not the buffer.
	EXPECT_EQ( 9u + 10239u + 1u, full.size() ) << "at most 10239 characters of the string";
	lua_pop( L, 1 );

	luaL_dostring( L, "return { alpha = 'x', beta = 'y', gamma = 'z' }" );
	EXPECT_EQ( 15u, ToJSON( L, "tbl", 16 ).size() );
	lua_pop( L, 1 );

	char small[4] = { 'x', 'x', 'x', 'x' };
	lua_pushinteger( L, 5 );
	// An offset of 4 in a buffer of 4 leaves no room even for the zero byte. Neither this call nor
	// the one with size 0 may touch the buffer, as the check of its first byte shows.
	EXPECT_EQ( 0, LumoraLuaPropertyToJSON( L, -1, "k", small, sizeof( small ), 4 ) );
	EXPECT_EQ( 0, LumoraLuaPropertyToJSON( L, -1, "k", small, 0, 0 ) );
	EXPECT_EQ( 'x', small[0] );
	lua_pop( L, 1 );
}

TEST_F( LumoraLuaTest, LogFunctionsAddPrefixAndSourcePosition )
{
	lua_register( L, "warn", []( lua_State* L ) { LumoraLuaWarning( L, "careful %s", "now" ); return 0; } );
	lua_register( L, "fail", []( lua_State* L ) { LumoraLuaError( L, "%d%% wrong", 100 ); return 0; } );
	luaL_loadbuffer( L, "\n\nwarn()\nfail()", 15, "@game.lua" );
	ASSERT_EQ( 0, lua_pcall( L, 0, 0, 0 ) );
	ASSERT_EQ( 2u, sLog.size() );
	EXPECT_EQ( "WARNING: game.lua:3: careful now", sLog[0] );
	EXPECT_EQ( "ERROR: game.lua:4: 100% wrong", sLog[1] );

	// A "%" in the source name is not read as a format.
	sLog.clear();
	luaL_loadbuffer( L, "warn()", 6, "@100%s.lua" );
	ASSERT_EQ( 0, lua_pcall( L, 0, 0, 0 ) );
	EXPECT_EQ( "WARNING: 100%s.lua:1: careful now", sLog[0] );

	sLog.clear();
	// Without a state there is no source position to add, so the message is logged as it is.
	LumoraLuaLog( nullptr, "no state %d", 1 );
	EXPECT_EQ( "no state 1", sLog[0] );
}

// A module function that throws a C++ exception (with an upvalue, as library functions
// take their library) and one that raises a Lua error.
int
ThrowingFunction( lua_State* L )
{
	if ( lua_toboolean( L, 1 ) ) { return luaL_error( L, "a Lua error of %s", lua_tostring( L, lua_upvalueindex( 1 ) ) ); }
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	// Callers must pass the nil explicitly. After f( false ) alone, index 2 would be the upvalue
	// pushed just above, a string, and nothing would be thrown.
	if ( lua_isnil( L, 2 ) ) { throw std::runtime_error( "json type_error" ); }
	return 1;
}

int
AlwaysThrows( lua_State* )
{
	throw std::runtime_error( "json type_error" );
}

// Builds a module table with a function that has an upvalue and a plain number. The wrapping must
// keep the upvalue reachable for f and leave n as it is.
int
OpenThrowingModule( lua_State* L )
{
	lua_newtable( L );
	lua_pushliteral( L, "upvalue" );
	lua_pushcclosure( L, &ThrowingFunction, 1 );
	lua_setfield( L, -2, "f" );
	lua_pushinteger( L, 7 );
	lua_setfield( L, -2, "n" );
	return 1;
}

// No C++ exception unwinds through the interpreter from a wrapped module: it becomes a Lua
// error naming the function; Lua errors and results pass through unchanged.
TEST_F( LumoraLuaTest, CatchingModulesTurnExceptionsIntoLuaErrors )
{
	// Pushes an opener in place of the module's own, which is then called with the module name as
	// require would do. The table it returns has its functions wrapped, and "throwing" becomes the
	// prefix in their error messages.
	Lua::PushCatchingOpener( L, &OpenThrowingModule, "throwing" );
	lua_pushliteral( L, "throwing" );
	ASSERT_EQ( 0, lua_pcall( L, 1, 1, 0 ) );
	lua_setglobal( L, "m" );
	Run( "ok1, r1 = pcall( m.f, false, 1 ) ok2, r2 = pcall( m.f, false, nil ) ok3, r3 = pcall( m.f, true )" );
	EXPECT_EQ( "true upvalue", Global( "ok1" ) + " " + Global( "r1" ) );
	EXPECT_EQ( "false throwing.f: json type_error", Global( "ok2" ) + " " + Global( "r2" ) );
	EXPECT_EQ( "false a Lua error of upvalue", Global( "ok3" ) + " " + Global( "r3" ) );
	Run( "n = m.n" );
	EXPECT_EQ( "7", Global( "n" ) );

	// A finalizer or a method of a metatable made by the exported helpers catches too (the
	// finalizer still runs once per userdata).
	LumoraLuaInitializeGCMetatable( L, "test.ThrowingGc", &AlwaysThrows );
	static const luaL_Reg kMethods[] = { { "__call", &AlwaysThrows }, { nullptr, nullptr } };
	LumoraLuaInitializeMetatable( L, "test.ThrowingCall", kMethods );
	int object = 0;
	LumoraLuaPushUserdata( L, &object, "test.ThrowingGc" );
	lua_setglobal( L, "u" );
	LumoraLuaPushUserdata( L, &object, "test.ThrowingCall" );
	lua_setglobal( L, "c" );
	// The finalizer is called twice by hand on the same userdata. The first call turns the
	// exception into a Lua error; the second returns normally, since the finalizer has had its one
	// run. pcall( c ) reaches the throwing function through __call.
	Run( "local gc = getmetatable( u ).__gc ok4, r4 = pcall( gc, u ) ok5 = pcall( gc, u ) ok6, r6 = pcall( c )" );
	EXPECT_EQ( "false test.ThrowingGc.__gc: json type_error", Global( "ok4" ) + " " + Global( "r4" ) );
	EXPECT_EQ( "true", Global( "ok5" ) );
	EXPECT_EQ( "false test.ThrowingCall.__call: json type_error", Global( "ok6" ) + " " + Global( "r6" ) );

	// Wrapping twice wraps once.
	lua_getglobal( L, "m" );
	// A second layer with the name "again" would show in the error text. The message still starts
	// with "throwing.f", so the functions kept their first wrapper and name.
	Lua::CatchExceptions( L, -1, "again" );
	lua_pop( L, 1 );
	Run( "ok2, r2 = pcall( m.f, false, nil )" );
	EXPECT_EQ( "throwing.f: json type_error", Global( "r2" ) );
}

} // namespace
