// The engine view in process: the frame timer asks its controller for the rate the game's
// fps maps to, events cross between the host and Lua as native values, and "lumoraView"
// events dispatched by the game reach the host's view delegate.
#include "InProcessView.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LumoraLuaObjC.h"
#include "Rtt_HostScreen.h"
#include "Rtt_IPhoneViewControllerTimer.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "Runtime/Rtt_MCallback.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

using namespace Rtt;
using ProgramRunner::WriteText;

namespace
{

struct NoCallback : public MCallback
{
	void operator()() override {}
};

// Interval in ms -> the frames per second asked of the controller; an interval set again
// changes nothing, so a rate the controller took meanwhile stays.
TEST( ViewControllerTimer, AsksTheControllerForWholeFramesPerSecond )
{
	struct Step
	{
		U32 interval;
		int controllerBefore; // the controller's rate just before (0: leave it)
		int expected;
	}
	steps[] =
	{
		{ 16, 0, 62 },
		{ 16, 5, 5 },
		{ 33, 0, 30 },
		{ 1000, 0, 1 },
		{ 33, 0, 30 },
	};
	NoCallback callback;
	LumoraViewController controller;
	IPhoneViewControllerTimer timer( callback, controller );
	EXPECT_TRUE( timer.IsRunning() );
	for ( const Step& s : steps )
	{
		SCOPED_TRACE( s.interval );
		if ( s.controllerBefore ) { controller.SetPreferredFramesPerSecond( s.controllerBefore ); }
		timer.SetInterval( s.interval );
		EXPECT_EQ( s.expected, controller.GetPreferredFramesPerSecond() );
		EXPECT_EQ( s.interval, timer.GetInterval() );
	}
	// Stopping leaves the controller running; a paused controller is not running, and
	// starting sets its rate without unpausing it.
	timer.Stop();
	EXPECT_TRUE( timer.IsRunning() );
	controller.SetPaused( true );
	controller.SetPreferredFramesPerSecond( 7 );
	timer.Start();
	EXPECT_EQ( 30, controller.GetPreferredFramesPerSecond() );
	EXPECT_FALSE( timer.IsRunning() );
}

class EngineView : public InProcessView
{
	protected:
		struct Delegate : public LumoraViewDelegate
		{
			bool ReceiveEvent( LumoraView&, const NativeValue& event, NativeValue& result ) override
			{
				received = event;
				result = NativeValue::NewDictionary();
				result.Set( "reply", NativeValue::String( "from the host" ) );
				return true;
			}
			void WillSuspend( LumoraView& ) override { log += "willSuspend "; }
			void DidSuspend( LumoraView& ) override { log += "didSuspend "; }
			void WillResume( LumoraView& ) override { log += "willResume "; }
			void DidResume( LumoraView& ) override { log += "didResume "; }
			NativeValue received;
			std::string log;
		};

		// Starts a view on a folder of plain files; answers the status of BeginRunLoop.
		S64 Start( LumoraView& view, const std::string& dir )
		{
			view.SetBeginRunLoopManually( true );
			S64 status = view.RunWithPath( dir.c_str(), nullptr, 1 );
			if ( 0 != status ) { return status; }
			view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
			return view.BeginRunLoop();
		}

		LumoraView::PlatformSettings Settings( const std::string& dir ) const
		{
			return InProcessView::Settings( dir, "viewtest" );
		}
};

TEST_F( EngineView, TheGamesFrameRateSetsTheControllersRate )
{
	struct Case
	{
		const char* fps;
		int expected;
	}
	cases[] = { { "30", 30 }, { "60", 62 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.fps );
		std::string dir = MakeDir( std::string( "fps" ) + c.fps );
		WriteText( dir + "/config.lua", std::string( "application = { content = { fps = " ) + c.fps + " } }\n" );
		WriteText( dir + "/main.lua", "frames = 0\nRuntime:addEventListener( 'enterFrame', function() frames = frames + 1 end )\n" );
		LumoraViewController controller;
		LumoraView view( fScreen, controller, Settings( dir ) );
		ASSERT_EQ( 0, Start( view, dir ) );
		EXPECT_EQ( c.expected, controller.GetPreferredFramesPerSecond() );
		// A second start changes nothing.
		EXPECT_EQ( 1, view.BeginRunLoop() );
		EXPECT_EQ( 1, view.RunWithPath( dir.c_str(), nullptr, 1 ) );
		view.Terminate();
		EXPECT_EQ( nullptr, view.GetRuntime() );
	}
}

TEST_F( EngineView, EventsCrossBetweenTheHostAndLua )
{
	std::string dir = MakeDir( "events" );
	WriteText( dir + "/main.lua", R"(
		Runtime:addEventListener( "ask", function( event )
			if event.answer == "false" then return false end
			if event.answer == "nil" then return nil end
			return { echo = event.value, list = { 1, 2 } }
		end )
		hostAnswer = Runtime:dispatchEvent( { name = "lumoraView", question = "hi", n = 3 } )
	)" );
	LumoraViewController controller;
	LumoraView view( fScreen, controller, Settings( dir ) );
	Delegate delegate;
	view.SetLumoraViewDelegate( &delegate );
	ASSERT_EQ( 0, Start( view, dir ) );

	// The game's "lumoraView" event reached the delegate, and its answer reached the game.
	ASSERT_NE( nullptr, delegate.received.Find( "question" ) );
	EXPECT_EQ( "hi", delegate.received.Find( "question" )->GetString() );
	EXPECT_EQ( 3.0, delegate.received.Find( "n" )->GetNumber() );
	lua_State* L = view.GetRuntime()->VMState();
	lua_getglobal( L, "hostAnswer" );
	ASSERT_TRUE( lua_istable( L, -1 ) );
	lua_getfield( L, -1, "reply" );
	EXPECT_STREQ( "from the host", lua_tostring( L, -1 ) );
	lua_pop( L, 2 );

	struct Case
	{
		const char* answer; // the listener's answer
		bool hasName;
		NativeValue::Type expected;
	}
	cases[] =
	{
		{ "table", true, NativeValue::kDictionary },
		{ "false", true, NativeValue::kNull },
		{ "nil", true, NativeValue::kNull },
		{ "table", false, NativeValue::kNull }, // no name: Lua is not asked
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.answer );
		NativeValue event = NativeValue::NewDictionary();
		if ( c.hasName ) { event.Set( "name", NativeValue::String( "ask" ) ); }
		event.Set( "answer", NativeValue::String( c.answer ) );
		event.Set( "value", NativeValue::Number( 42 ) );
		int top = lua_gettop( L );
		NativeValue answer = view.SendEvent( event );
		EXPECT_EQ( top, lua_gettop( L ) );
		EXPECT_EQ( c.expected, answer.GetType() );
		if ( NativeValue::kDictionary == c.expected )
		{
			EXPECT_EQ( 42.0, answer.Find( "echo" )->GetNumber() );
			// A Lua list arrives as a dictionary with number keys.
			const NativeValue* list = answer.Find( "list" );
			ASSERT_NE( nullptr, list );
			EXPECT_EQ( NativeValue::kDictionary, list->GetType() );
			EXPECT_EQ( 2.0, list->Find( NativeValue::Number( 2 ) )->GetNumber() );
		}
	}

	// Nested suspends: the delegate hears only the outer transitions.
	view.Suspend();
	view.Suspend();
	view.Resume();
	EXPECT_TRUE( view.GetRuntime()->IsSuspended() );
	view.Resume();
	view.Resume(); // one too many: ignored
	EXPECT_FALSE( view.GetRuntime()->IsSuspended() );
	EXPECT_EQ( "willSuspend didSuspend willResume didResume ", delegate.log );
	view.Terminate();
}

// Native arrays push with a hole where an element cannot be pushed, and answer so.
TEST( NativeValueBridge, ArraysKeepTheirOrderAndReportHoles )
{
	lua_State* L = luaL_newstate();
	NativeValue array = NativeValue::NewArray();
	array.Append( NativeValue::String( "a" ) );
	array.Append( NativeValue::Data( "bytes" ) );
	array.Append( NativeValue::Boolean( true ) );
	EXPECT_FALSE( LumoraLuaObjC::PushArray( L, array ) );
	ASSERT_TRUE( lua_istable( L, -1 ) );
	lua_rawgeti( L, -1, 1 );
	lua_rawgeti( L, -2, 2 );
	lua_rawgeti( L, -3, 3 );
	EXPECT_STREQ( "a", lua_tostring( L, -3 ) );
	EXPECT_TRUE( lua_isnil( L, -2 ) );
	EXPECT_TRUE( lua_toboolean( L, -1 ) );
	lua_settop( L, 0 );

	// true stays a boolean and 1 a number on the way there and back.
	lua_pushboolean( L, 1 );
	lua_pushnumber( L, 1 );
	NativeValue yes = LumoraLuaObjC::ToValue( L, -2 ), one = LumoraLuaObjC::ToValue( L, -1 );
	EXPECT_EQ( NativeValue::kBoolean, yes.GetType() );
	EXPECT_EQ( NativeValue::kNumber, one.GetType() );
	ASSERT_TRUE( LumoraLuaObjC::PushLuaValue( L, yes ) );
	ASSERT_TRUE( LumoraLuaObjC::PushLuaValue( L, one ) );
	EXPECT_EQ( LUA_TBOOLEAN, lua_type( L, -2 ) );
	EXPECT_EQ( LUA_TNUMBER, lua_type( L, -1 ) );
	// Null pushes nothing.
	int top = lua_gettop( L );
	EXPECT_FALSE( LumoraLuaObjC::PushLuaValue( L, NativeValue() ) );
	EXPECT_EQ( top, lua_gettop( L ) );
	// A dictionary from a value that is no table is null.
	EXPECT_TRUE( LumoraLuaObjC::ToDictionary( L, -1 ).IsNull() );
	lua_close( L );
}

} // namespace
