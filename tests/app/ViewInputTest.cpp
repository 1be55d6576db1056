// Touch, tap, key and press input through the engine view in process: the view turns host
// touch messages into touch, multi-touch, drag and tap events (taps optionally delayed so that
// a second tap replaces the first), drops touches while inhibited, names keys and remote
// presses, answers whether the game consumed a key, and the input script and the host input
// layer hand their input to it as a touch screen and a keyboard would.
#include "InProcessView.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Rtt_AppleKeyServices.h"
#include "Rtt_HostPlatform.h"
#include "Rtt_HostScreen.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "Runtime/Rtt_Runtime.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/host/script/Rtt_HostInput.h"
#include "platform/host/script/Rtt_ScriptEvents.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;
using ProgramRunner::WriteText;

namespace
{

// Logs every input event the Runtime gets, one word each: touches with their phase, the
// touch's number (touches numbered in the order first seen), position, start and pressure;
// taps; drags with their distance from the start; mouse; keys with name, code and modifiers;
// characters. A "key" listener answers true for the key named by the global consume.
const char kLogger[] = R"(
	log = {}
	local ids, count = {}, 0
	local function touchId( e )
		if not e.id then return "-" end
		if not ids[e.id] then count = count + 1; ids[e.id] = count end
		return ids[e.id]
	end
	local function note( e )
		local s = e.name
		if e.name == "touch" then
			s = s .. ":" .. e.phase .. "#" .. touchId( e ) .. "@" .. e.x .. "," .. e.y .. "<" .. e.xStart .. "," .. e.yStart
			if e.pressure then s = s .. "~" .. e.pressure end
		elseif e.name == "tap" then s = s .. ":" .. e.numTaps .. "@" .. e.x .. "," .. e.y
		elseif e.name == "drag" then s = s .. "@" .. e.x .. "," .. e.y .. "+" .. e.xDelta .. "," .. e.yDelta
		elseif e.name == "mouse" then s = s .. ":" .. e.type .. "@" .. e.x .. "," .. e.y
		elseif e.name == "key" then
			s = s .. ":" .. e.phase .. ":" .. e.keyName .. "#" .. e.nativeKeyCode
			for _, m in ipairs{ "Shift", "Alt", "Ctrl", "Command" } do
				if e["is" .. m .. "Down"] then s = s .. "+" .. m end
			end
		elseif e.name == "character" then s = s .. ":" .. e.character end
		log[#log + 1] = s
		return e.name == "key" and e.keyName == consume
	end
	for _, name in ipairs{ "touch", "tap", "drag", "mouse", "key", "character" } do
		Runtime:addEventListener( name, note )
	end
)";

class ViewInput : public InProcessView
{
	protected:
		ViewInput() : InProcessView( 320, 480 ) {}

		void TearDown() override
		{
			fView.reset();
			InProcessView::TearDown();
		}

		// A new view running the logging game (content = surface pixels), then extra Lua.
		void Start( const std::string& extra = "" )
		{
			fView.reset();
			std::string dir = MakeDir( "game" );
			WriteText( dir + "/main.lua", std::string( kLogger ) + extra );
			fView.reset( new LumoraView( fScreen, fController, Settings( dir, "viewinput" ) ) );
			fView->SetBeginRunLoopManually( true );
			ASSERT_EQ( 0, fView->RunWithPath( dir.c_str(), nullptr, 1 ) );
			fView->GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
			ASSERT_EQ( 0, fView->BeginRunLoop() );
		}

		void Lua( const char* code )
		{
			lua_State* L = fView->GetRuntime()->VMState();
			ASSERT_EQ( 0, luaL_dostring( L, code ) ) << lua_tostring( L, -1 );
		}

		// The events logged since the last call.
		std::string Log()
		{
			lua_State* L = fView->GetRuntime()->VMState();
			EXPECT_EQ( 0, luaL_dostring( L, "local s = table.concat( log, ' ' ) log = {} return s" ) );
			std::string s = lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "?";
			lua_pop( L, 1 );
			return s;
		}

		HostClock& Clock() { return static_cast< HostPlatform* >( fView->GetPlatform() )->GetClock(); }

		// Delivers frames 1..last of the script text; answers the log.
		std::string Play( const std::string& text, ScriptEvents& script )
		{
			std::string error;
			EXPECT_TRUE( script.Parse( text, error ) ) << error;
			for ( int frame = 1; frame <= script.LastFrame(); frame++ ) { script.Deliver( *fView, frame ); }
			return Log();
		}

		static LumoraView::HostTouch Touch( int identity, int phase, float x, float y, int tapCount = 0 )
		{
			LumoraView::HostTouch t;
			t.identity = reinterpret_cast< const void* >( (uintptr_t)identity );
			t.phase = phase;
			t.x = x;
			t.y = y;
			t.tapCount = tapCount;
			return t;
		}

		LumoraViewController fController;
		std::unique_ptr< LumoraView > fView;
};

std::string
TouchLine( int frame, const char* phase, int x, int y, int id = 1 )
{
	return "{\"frame\":" + std::to_string( frame ) + ",\"type\":\"touch\",\"phase\":\"" + phase + "\",\"x\":" +
		std::to_string( x ) + ",\"y\":" + std::to_string( y ) + ",\"id\":" + std::to_string( id ) + "}\n";
}

std::string
KeyLine( int frame, const std::string& name )
{
	return "{\"frame\":" + std::to_string( frame ) + ",\"type\":\"key\",\"phase\":\"down\",\"name\":\"" + name + "\"}\n";
}

// ----------------------------------------------------------------------------
// The input script through the view

TEST_F( ViewInput, QuickPressesMakeTapsThatCountUp )
{
	Start();
	ScriptEvents script( 1000.0 / 30.0 );
	// Two quick presses at one place, then a slow one, then one that strays and comes back:
	// each touch has an identity of its own.
	std::string text = TouchLine( 1, "began", 100, 100 ) + TouchLine( 2, "ended", 102, 101 )
		+ TouchLine( 4, "began", 101, 100 ) + TouchLine( 5, "ended", 101, 100 )
		+ TouchLine( 40, "began", 100, 100 ) + TouchLine( 60, "ended", 100, 100 )
		+ TouchLine( 100, "began", 100, 100 ) + TouchLine( 101, "moved", 150, 100 ) + TouchLine( 102, "ended", 100, 100 );
	EXPECT_EQ( "touch:began#1@100,100<100,100 touch:ended#1@102,101<100,100 tap:1@102,101 "
		"touch:began#2@101,100<101,100 touch:ended#2@101,100<101,100 tap:2@101,100 "
		"touch:began#3@100,100<100,100 touch:ended#3@100,100<100,100 "
		"touch:began#4@100,100<100,100 touch:moved#4@150,100<100,100 drag@150,100+50,0 touch:ended#4@100,100<100,100",
		Play( text, script ) );
}

TEST_F( ViewInput, EveryVerbReachesTheGameInFileOrder )
{
	Start();
	ScriptEvents script;
	std::string text =
		"{\"frame\":2,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\"}\n"
		"{\"frame\":1,\"type\":\"tap\",\"x\":5,\"y\":6,\"count\":3}\n"
		"{\"frame\":2,\"type\":\"text\",\"text\":\"h\xC3\xA9\"}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":1,\"y\":2}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":1,\"y\":2,\"buttons\":1}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":3,\"y\":2,\"buttons\":1}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":3,\"y\":2,\"buttons\":0}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"up\",\"name\":\"a\",\"characters\":\"a\"}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"down\",\"name\":\"leftShift\",\"shift\":true}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"down\",\"code\":300}\n"
		"{\"frame\":5,\"type\":\"press\",\"phase\":\"down\",\"press\":\"buttonA\"}\n"
		"{\"frame\":5,\"type\":\"press\",\"phase\":\"up\",\"press\":\"buttonA\"}\n";
	// Keys carry the keyboard code a window's key of that name has; a release types nothing.
	EXPECT_EQ( "tap:3@5,6 key:down:a#4 character:h\xC3\xA9 mouse:move@1,2 mouse:down@1,2 mouse:drag@3,2 mouse:up@3,2 "
		"key:up:a#4 key:down:leftShift#225+Shift key:down:#300 key:down:buttonA#0 key:up:buttonA#0",
		Play( text, script ) );
	EXPECT_EQ( 0, script.Deliver( *fView, 6 ) );
	EXPECT_FALSE( script.WantsExit() );
}

TEST_F( ViewInput, SystemEventsSuspendResumeAndAskToExit )
{
	Start();
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( "{\"frame\":1,\"type\":\"system\",\"event\":\"suspend\"}\n"
		"{\"frame\":2,\"type\":\"system\",\"event\":\"resume\"}\n"
		"{\"frame\":3,\"type\":\"system\",\"event\":\"exit\"}\n", error ) ) << error;
	script.Deliver( *fView, 1 );
	EXPECT_TRUE( fView->GetRuntime()->IsSuspended() );
	script.Deliver( *fView, 2 );
	EXPECT_FALSE( fView->GetRuntime()->IsSuspended() );
	EXPECT_FALSE( script.WantsExit() );
	script.Deliver( *fView, 3 );
	EXPECT_TRUE( script.WantsExit() );
}

// Each frame's events are found without looking at the events of other frames, and events
// listed out of frame order still come at their frames in file order.
TEST_F( ViewInput, ScriptEventsOutOfFrameOrderComeAtTheirFramesInFileOrder )
{
	Start();
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( KeyLine( 3, "x" ) + KeyLine( 1, "a" ) + KeyLine( 3, "y" ) + KeyLine( 2, "b" )
		+ KeyLine( 3, "z" ), error ) ) << error;
	EXPECT_EQ( 3, script.LastFrame() );
	std::string seen;
	for ( int frame = 1; frame <= 4; frame++ )
	{
		int n = script.Deliver( *fView, frame );
		seen += std::to_string( frame ) + ":" + std::to_string( n ) + "=" + Log() + " ";
	}
	EXPECT_EQ( "1:1=key:down:a#4 2:1=key:down:b#5 3:3=key:down:x#27 key:down:y#28 key:down:z#29 4:0= ", seen );
}

TEST_F( ViewInput, ManyScriptEventsOverManyFramesCostTimeInProportion )
{
	Start();
	// 200 000 frames, then 20 000 events in the frame after them. Looking at every event on
	// every frame would take 4 * 10^9 steps (seconds); a cursor takes 2.2 * 10^5.
	const int kFrames = 200000;
	const int kEvents = 20000;
	std::string text;
	for ( int i = 0; i < kEvents; i++ ) { text += KeyLine( kFrames + 1, "k" ); }
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( text, error ) ) << error;

	auto start = std::chrono::steady_clock::now();
	int delivered = 0;
	for ( int frame = 1; frame <= kFrames; frame++ ) { delivered += script.Deliver( *fView, frame ); }
	double seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count();
	EXPECT_EQ( 0, delivered );
	EXPECT_LT( seconds, 1.0 );
	EXPECT_EQ( kEvents, script.Deliver( *fView, kFrames + 1 ) );
	Lua( "count = #log" );
	lua_State* L = fView->GetRuntime()->VMState();
	lua_getglobal( L, "count" );
	EXPECT_EQ( kEvents, (int)lua_tointeger( L, -1 ) );
	lua_pop( L, 1 );
}

// ----------------------------------------------------------------------------
// Touches and taps

// Without multi-touch the view reports the first finger of each message against the single
// touch's start; with it, each message of several fingers is one multi-touch event of one
// record per finger, each with its own start and identity, and a moving message is followed
// by one drag from the first finger's start. A finger that strays too far makes no tap.
TEST_F( ViewInput, FingersOfOneMessageAreOneMultitouchEventWhenActivated )
{
	const std::string kText =
		"{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"touches\":[{\"id\":1,\"x\":10,\"y\":10},{\"id\":2,\"x\":50,\"y\":50,\"pressure\":0.5}]}\n"
		"{\"frame\":2,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[{\"id\":1,\"x\":12,\"y\":10},{\"id\":2,\"x\":61,\"y\":50,\"pressure\":0.5}]}\n"
		"{\"frame\":3,\"type\":\"touch\",\"phase\":\"ended\",\"touches\":[{\"id\":2,\"x\":61,\"y\":50}]}\n"
		"{\"frame\":4,\"type\":\"touch\",\"phase\":\"ended\",\"x\":12,\"y\":10,\"id\":1}\n";
	struct Case
	{
		const char* lua;
		const char* expected;
	}
	cases[] =
	{
		{ "", "touch:began#1@10,10<10,10 touch:moved#1@12,10<10,10 drag@12,10+2,0 "
			"touch:ended#2@61,50<10,10 touch:ended#1@12,10<10,10 tap:1@12,10" },
		{ "system.activate( 'multitouch' )",
			"touch:began#1@10,10<10,10 touch:began#2@50,50<50,50~0.5 "
			"touch:moved#1@12,10<10,10 touch:moved#2@61,50<50,50~0.5 drag@12,10+2,0 "
			"touch:ended#2@61,50<50,50 touch:ended#1@12,10<10,10 tap:1@12,10" },
		{ "system.activate( 'multitouch' ) system.deactivate( 'multitouch' )",
			"touch:began#1@10,10<10,10 touch:moved#1@12,10<10,10 drag@12,10+2,0 "
			"touch:ended#2@61,50<10,10 touch:ended#1@12,10<10,10 tap:1@12,10" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.lua );
		Start( c.lua );
		ScriptEvents script;
		EXPECT_EQ( c.expected, Play( kText, script ) );
	}
}

TEST_F( ViewInput, MultitouchStartsAreKeptPerTouchUntilItLifts )
{
	Start( "system.activate( 'multitouch' )" );
	ASSERT_TRUE( fView->IsMultipleTouchEnabled() );
	LumoraView::HostTouch began[] = { Touch( 7, TouchEvent::kBegan, 10, 10 ), Touch( 8, TouchEvent::kBegan, 30, 40 ) };
	fView->TouchesBegan( began, 2 );
	LumoraView::HostTouch moved[] = { Touch( 8, TouchEvent::kMoved, 35, 40 ) };
	fView->TouchesMoved( moved, 1 );
	// A cancelled message makes no drag and no tap; the touch's start goes with it.
	LumoraView::HostTouch cancelled[] = { Touch( 8, TouchEvent::kCancelled, 35, 44, 1 ) };
	fView->TouchesCancelled( cancelled, 1 );
	LumoraView::HostTouch again[] = { Touch( 8, TouchEvent::kMoved, 36, 44 ) };
	fView->TouchesMoved( again, 1 );
	// A touch that ends without a recorded start reports where it is as its start; a phase the
	// engine does not know is taken as began.
	LumoraView::HostTouch stranger[] = { Touch( 9, TouchEvent::kEnded, 5, 6 ) };
	fView->TouchesEnded( stranger, 1 );
	LumoraView::HostTouch odd[] = { Touch( 10, 9, 70, 80 ) };
	fView->DispatchTouches( odd, 1 );
	EXPECT_EQ( "touch:began#1@10,10<10,10 touch:began#2@30,40<30,40 "
		"touch:moved#2@35,40<30,40 drag@35,40+25,30 "
		"touch:cancelled#2@35,44<30,40 "
		"touch:moved#2@36,44<36,44 drag@36,44+26,34 "
		"touch:ended#3@5,6<5,6 "
		"touch:began#4@70,80<70,80", Log() );
	fView->DispatchTouches( nullptr, 0 ); // an empty set is nothing
	EXPECT_EQ( "", Log() );
}

TEST_F( ViewInput, PressureIsMinusOneWhenNotMeasured )
{
	struct Case
	{
		bool hasForce;
		float force;
		int type;
		float expected;
	}
	cases[] =
	{
		{ false, 0.7f, LumoraView::HostTouch::kDirect, -1.0f },
		{ false, 0.0f, LumoraView::HostTouch::kStylus, -1.0f },
		{ true, 0.0f, LumoraView::HostTouch::kDirect, -1.0f }, // a finger at rest
		{ true, 0.0f, LumoraView::HostTouch::kIndirect, -1.0f },
		{ true, 0.0f, LumoraView::HostTouch::kStylus, 0.0f }, // a pen reports its 0
		{ true, 0.25f, LumoraView::HostTouch::kDirect, 0.25f },
		{ true, 1.5f, LumoraView::HostTouch::kStylus, 1.5f },
	};
	for ( const Case& c : cases )
	{
		LumoraView::HostTouch t;
		t.hasForce = c.hasForce;
		t.force = c.force;
		t.type = c.type;
		EXPECT_EQ( c.expected, LumoraView::GetTouchForce( t ) ) << c.force << " " << c.type;
	}
	// The game sees a measured pressure and none otherwise (three fingers down together).
	Start( "system.activate( 'multitouch' )" );
	ScriptEvents script;
	EXPECT_EQ( "touch:began#1@1,2<1,2~0.25 touch:began#2@3,4<3,4 touch:began#3@5,6<5,6~0",
		Play( "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":1,\"y\":2,\"id\":1,\"pressure\":0.25}\n"
			"{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":3,\"y\":4,\"id\":2,\"pressure\":0}\n"
			"{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":5,\"y\":6,\"id\":3,\"pressure\":0,\"stylus\":true}\n",
			script ) );
}

// With a tap delay the tap waits on the platform's clock; a touch beginning with a tap count of
// 2 or more cancels the waiting one, so a double tap delivers one tap of count 2. Without a
// delay each tap comes at once; a touch ending with no tap count makes no tap.
TEST_F( ViewInput, ATapDelayLetsASecondTapReplaceTheFirst )
{
	Start();
	auto tap = [&]( int identity, int count )
	{
		LumoraView::HostTouch began = Touch( identity, TouchEvent::kBegan, 10, 20, count );
		LumoraView::HostTouch ended = Touch( identity, TouchEvent::kEnded, 10, 20, count );
		fView->TouchesBegan( &began, 1 );
		fView->TouchesEnded( &ended, 1 );
	};
	const char* kTouches1 = "touch:began#1@10,20<10,20 touch:ended#1@10,20<10,20";

	fView->SetTapDelay( 0.3 );
	tap( 1, 1 );
	EXPECT_EQ( kTouches1, Log() );
	EXPECT_EQ( 1, fView->GetPendingRequestCount() );
	Clock().AdvanceMilliseconds( 299.0 );
	fView->RunPendingRequests();
	EXPECT_EQ( "", Log() );
	Clock().AdvanceMilliseconds( 1.0 );
	fView->DrawRect(); // a refresh runs what is due
	EXPECT_EQ( "tap:1@10,20", Log() );
	EXPECT_EQ( 0, fView->GetPendingRequestCount() );

	tap( 2, 1 );
	Clock().AdvanceMilliseconds( 100.0 );
	fView->RunPendingRequests();
	tap( 3, 2 );
	EXPECT_EQ( 1, fView->GetPendingRequestCount() );
	Clock().AdvanceMilliseconds( 300.0 );
	fView->RunPendingRequests();
	EXPECT_EQ( "touch:began#2@10,20<10,20 touch:ended#2@10,20<10,20 touch:began#3@10,20<10,20 touch:ended#3@10,20<10,20 "
		"tap:2@10,20", Log() );

	// A second single tap does not cancel the first: both come, in order.
	tap( 4, 1 );
	Clock().AdvanceMilliseconds( 100.0 );
	tap( 5, 1 );
	Clock().AdvanceMilliseconds( 250.0 );
	fView->RunPendingRequests();
	Clock().AdvanceMilliseconds( 100.0 );
	fView->RunPendingRequests();
	EXPECT_EQ( "touch:began#4@10,20<10,20 touch:ended#4@10,20<10,20 touch:began#5@10,20<10,20 touch:ended#5@10,20<10,20 "
		"tap:1@10,20 tap:1@10,20", Log() );

	fView->SetTapDelay( 0.0 );
	tap( 6, 1 );
	tap( 7, 2 );
	tap( 8, 0 );
	EXPECT_EQ( "touch:began#6@10,20<10,20 touch:ended#6@10,20<10,20 tap:1@10,20 "
		"touch:began#7@10,20<10,20 touch:ended#7@10,20<10,20 tap:2@10,20 "
		"touch:began#8@10,20<10,20 touch:ended#8@10,20<10,20", Log() );

	// A tap still waiting when the view ends goes with it.
	fView->SetTapDelay( 0.3 );
	tap( 9, 1 );
	EXPECT_EQ( 1, fView->GetPendingRequestCount() );
	fView->Terminate();
	EXPECT_EQ( 0, fView->GetPendingRequestCount() );
}

TEST_F( ViewInput, ATapDelayTooLongForTheClockWaitsRatherThanFiringAtOnce )
{
	Start();
	LumoraView::HostTouch began = Touch( 1, TouchEvent::kBegan, 10, 20, 1 );
	LumoraView::HostTouch ended = Touch( 1, TouchEvent::kEnded, 10, 20, 1 );
	for ( double delay : { 1.0e300, (double)INFINITY } )
	{
		SCOPED_TRACE( delay );
		fView->SetTapDelay( delay );
		fView->TouchesBegan( &began, 1 );
		fView->TouchesEnded( &ended, 1 );
		Clock().AdvanceMilliseconds( 1000.0 );
		fView->RunPendingRequests();
		EXPECT_EQ( "touch:began#1@10,20<10,20 touch:ended#1@10,20<10,20", Log() );
		EXPECT_EQ( 1, fView->GetPendingRequestCount() );
		fView->Terminate();
		Start();
	}
}

TEST_F( ViewInput, TouchesWhileInhibitedAreDropped )
{
	Start();
	fView->SetTapDelay( 0.3 );
	fView->SetInhibitCount( 1 );
	LumoraView::HostTouch t[] = { Touch( 1, TouchEvent::kBegan, 10, 20, 1 ) };
	fView->TouchesBegan( t, 1 );
	t[0].phase = TouchEvent::kMoved;
	fView->TouchesMoved( t, 1 );
	t[0].phase = TouchEvent::kEnded;
	fView->TouchesEnded( t, 1 );
	t[0].phase = TouchEvent::kCancelled;
	fView->TouchesCancelled( t, 1 );
	EXPECT_EQ( "", Log() );
	EXPECT_EQ( 0, fView->GetPendingRequestCount() ); // no tap queued either

	// Scripted: the view's inhibit count drops the touches between.
	fView->SetTapDelay( 0.0 );
	fView->SetInhibitCount( 0 );
	ScriptEvents script;
	EXPECT_EQ( "touch:began#1@1,1<1,1 touch:ended#1@1,1<1,1 tap:1@1,1 touch:began#2@3,3<3,3",
		Play( "{\"frame\":1,\"type\":\"view\",\"inhibit\":2}\n" + TouchLine( 1, "began", 9, 9 ) + TouchLine( 2, "ended", 9, 9 )
			+ "{\"frame\":3,\"type\":\"view\",\"inhibit\":0}\n" + TouchLine( 30, "began", 1, 1 ) + TouchLine( 31, "ended", 1, 1 )
			+ TouchLine( 40, "began", 3, 3 ), script ) );
}

// ----------------------------------------------------------------------------
// Keys and presses

TEST_F( ViewInput, KeysAreNamedByCodeWithModifiersAndTypeOnlyPrintableTextGoingDown )
{
	typedef LumoraView::HostPress P;
	struct Case
	{
		int phase;
		U16 code;
		U64 flags;
		const char* characters;
		const char* expected;
	}
	cases[] =
	{
		{ KeyEvent::kDown, 4, P::kShift, "A", "key:down:a#4+Shift character:A" },
		{ KeyEvent::kDown, 4, P::kCapsLock, "A", "key:down:a#4+Shift character:A" },
		{ KeyEvent::kDown, 4, P::kAlternate | P::kControl | P::kCommand, "a", "key:down:a#4+Alt+Ctrl+Command character:a" },
		{ KeyEvent::kDown, 40, 0, "\r", "key:down:enter#40" },
		{ KeyEvent::kDown, 88, 0, "\r", "key:down:numPadEnter#88" },
		{ KeyEvent::kDown, 158, 0, nullptr, "key:down:back#158" },
		{ KeyEvent::kDown, 300, 0, nullptr, "key:down:#300" },
		{ KeyEvent::kDown, 82, 0, nullptr, "key:down:up#82" },
		{ KeyEvent::kDown, 81, 0, nullptr, "key:down:down#81" },
		{ KeyEvent::kDown, 80, 0, nullptr, "key:down:left#80" },
		{ KeyEvent::kDown, 79, 0, nullptr, "key:down:right#79" },
		{ KeyEvent::kDown, 225, P::kShift, nullptr, "key:down:leftShift#225+Shift" },
		{ KeyEvent::kDown, 41, 0, "\x1b", "key:down:escape#41" },
		{ KeyEvent::kDown, 4, 0, "", "key:down:a#4" },
		{ KeyEvent::kDown, 8, 0, "\xC3\xA9", "key:down:e#8 character:\xC3\xA9" },
		{ KeyEvent::kDown, 44, 0, " ", "key:down:space#44 character: " },
		{ KeyEvent::kUp, 4, P::kShift, "A", "key:up:a#4+Shift" },
		{ KeyEvent::kUp, 40, 0, "\r", "key:up:enter#40" },
	};
	Start();
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.expected );
		P press;
		press.hasKey = true;
		press.keyCode = c.code;
		press.modifierFlags = c.flags;
		press.characters = c.characters;
		bool consumed = KeyEvent::kDown == c.phase ? fView->PressesBegan( &press, 1 ) : fView->PressesEnded( &press, 1 );
		EXPECT_FALSE( consumed );
		EXPECT_EQ( c.expected, Log() );
	}
}

TEST_F( ViewInput, PressesWithoutAKeyAreNamedAfterTheirType )
{
	Start();
	ASSERT_FALSE( LumoraView::IsGameControllerConnected() );
	const char* kNames[] = { "up", "down", "left", "right", "buttonA", "menu", "buttonX", "", "" };
	const int kTypes[] = { 0, 1, 2, 3, 4, 5, 6, 7, -1 };
	for ( size_t i = 0; i < sizeof( kTypes ) / sizeof( kTypes[0] ); ++i )
	{
		LumoraView::HostPress press;
		press.type = kTypes[i];
		press.characters = "x"; // a press without a key types nothing
		fView->PressesBegan( &press, 1 );
		fView->PressesEnded( &press, 1 );
		EXPECT_EQ( std::string( "key:down:" ) + kNames[i] + "#0 key:up:" + kNames[i] + "#0", Log() ) << kTypes[i];
		EXPECT_STREQ( kNames[i], LumoraView::NameForPressType( kTypes[i] ) );
	}
}

// A key listener answering true consumes the key: the view answers so, for a set when any of
// its keys was consumed; every press of the set still reaches the game.
TEST_F( ViewInput, TheViewAnswersWhetherTheGameConsumedAKey )
{
	Start();
	HostInput input;
	struct Case
	{
		const char* consume; // the key the game consumes
		bool expected;
	}
	cases[] = { { "nil", false }, { "'x'", true }, { "'y'", false }, { "'buttonA'", false } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.consume );
		Lua( ( std::string( "consume = " ) + c.consume ).c_str() );
		EXPECT_EQ( c.expected, input.Key( *fView, KeyEvent::kDown, 27, 0, "x" ) );
		EXPECT_EQ( c.expected, input.Key( *fView, KeyEvent::kUp, 27, 0, nullptr ) );
		EXPECT_EQ( "key:down:x#27 character:x key:up:x#27", Log() );
	}
	Lua( "consume = 'buttonA'" );
	EXPECT_TRUE( input.Press( *fView, KeyEvent::kDown, LumoraView::HostPress::kSelect ) );
	EXPECT_FALSE( input.Press( *fView, KeyEvent::kDown, LumoraView::HostPress::kMenu ) );
	LumoraView::HostPress set[2];
	set[0].hasKey = true;
	set[0].keyCode = 4;
	set[1].type = LumoraView::HostPress::kSelect;
	EXPECT_TRUE( fView->PressesBegan( set, 2 ) );
	EXPECT_EQ( "key:down:buttonA#0 key:down:menu#0 key:down:a#4 key:down:buttonA#0", Log() );
	// A listener that fails consumes nothing.
	Lua( "Runtime:addEventListener( 'key', function() error( 'boom' ) end ) consume = nil" );
	EXPECT_FALSE( input.Key( *fView, KeyEvent::kDown, 4, 0, nullptr ) );
}

// A text target that writes down what it hears: keys with their modifiers and the text
// they type, and typed text.
struct RecordingTarget : HostTextInputTarget
{
	explicit RecordingTarget( std::vector< std::string >& h ) : heard( h ) {}
	std::vector< std::string >& heard;
	void InsertText( const char* text ) override { heard.push_back( std::string( "text " ) + text ); }
	void KeyDown( int code, const char* ) override { heard.push_back( "down " + std::to_string( code ) ); }
	void KeyPress( int code, const char* characters, bool shift, bool control ) override
	{
		heard.push_back( "press " + std::to_string( code ) + ( shift ? "+shift" : "" ) + ( control ? "+ctrl" : "" )
			+ ( characters ? std::string( " " ) + characters : "" ) );
	}
};

// The platform's own views before the game: a modal panel hears the keys first, else the
// focused text target with its modifiers; a web page under the pointer takes the wheel but
// not below a modal panel; the key-up of a key a view took never reaches the game, even when
// the view is gone before it.
TEST_F( ViewInput, ModalPanelsThenTheFocusedTargetTakeKeysAndWheelBeforeTheGame )
{
	Start();
	HostInput input;
	std::vector< std::string > heard;
	RecordingTarget target( heard );
	HostNativePanel page, modal;
	page.SetFrame( 0, 0, 100, 100 );
	page.SetTouchHandler( []( int, float, float ) { return true; } );
	page.SetScrollHandler( [&]( float, float, float, float dy ) { heard.push_back( "wheel " + std::to_string( (int)dy ) ); return true; } );
	modal.SetModal( true );
	modal.SetHidden( true );
	modal.SetKeyHandler( [&]( int code ) { heard.push_back( "modal " + std::to_string( code ) ); } );
	HostNativeLayer& layer = HostNativeLayer::Shared();
	layer.SetTextTarget( &target );

	const U64 shiftCtrl = HostInput::ModifierFlags( true, false, true, false, false );
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kDown, 4, shiftCtrl, "A" ) );
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kUp, 4, shiftCtrl, nullptr ) );
	input.Scroll( *fView, 50, 50, 0, 3 );
	modal.SetHidden( false );
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kDown, 41, 0, nullptr ) );
	input.Scroll( *fView, 50, 50, 0, 4 ); // nobody's
	modal.SetHidden( true ); // closed by its key: the key-up is still not the game's
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kUp, 41, 0, nullptr ) );
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kDown, 5, 0, "b" ) );
	const std::vector< std::string > expected = { "press 4+shift+ctrl A", "wheel 3", "modal 41", "press 5 b" };
	EXPECT_EQ( expected, heard );
	EXPECT_EQ( "", Log() );

	// Without them the game has it all.
	layer.SetTextTarget( nullptr );
	EXPECT_TRUE( input.Key( *fView, KeyEvent::kUp, 5, 0, nullptr ) );
	EXPECT_FALSE( input.Key( *fView, KeyEvent::kDown, 6, 0, nullptr ) );
	input.Scroll( *fView, 150, 150, 0, 2 );
	EXPECT_EQ( "key:down:c#6 mouse:scroll@150,150", Log() );
}

// Window input: the text a key going down types is that key's; text alone is delivered too;
// fingers that changed at one time in one phase are one message.
TEST_F( ViewInput, WindowRecordsBecomePressesAndTouchMessages )
{
	Start( "system.activate( 'multitouch' )" );
	HostInput input;
	std::vector< HostInput::Record > records;
	auto key = [&]( int code, bool down, bool shift, bool capsLock )
	{
		HostInput::Record r;
		r.kind = HostInput::Record::kKey;
		r.code = code;
		r.down = down;
		r.shift = shift;
		r.capsLock = capsLock;
		records.push_back( r );
	};
	auto text = [&]( const char* t )
	{
		HostInput::Record r;
		r.kind = HostInput::Record::kText;
		snprintf( r.text, sizeof( r.text ), "%s", t );
		records.push_back( r );
	};
	auto finger = [&]( long long id, int phase, float x, float y, double ms )
	{
		HostInput::Record r;
		r.kind = HostInput::Record::kFinger;
		r.finger = id;
		r.phase = phase;
		r.x = x;
		r.y = y;
		r.ms = ms;
		records.push_back( r );
	};
	key( 5, true, false, true );
	text( "B" );
	key( 5, false, false, true );
	text( "\xE2\x82\xAC" );
	finger( 40, TouchEvent::kBegan, 10, 10, 100 );
	finger( 41, TouchEvent::kBegan, 20, 20, 100 );
	finger( 40, TouchEvent::kMoved, 11, 10, 110 );
	finger( 41, TouchEvent::kMoved, 21, 20, 110 );
	finger( 40, TouchEvent::kMoved, 12, 10, 110 ); // a finger twice at one time: a second message
	finger( 41, TouchEvent::kEnded, 21, 20, 120 );
	input.Deliver( *fView, records );
	EXPECT_EQ( "key:down:b#5+Shift character:B key:up:b#5+Shift character:\xE2\x82\xAC "
		"touch:began#1@10,10<10,10 touch:began#2@20,20<20,20 "
		"touch:moved#1@11,10<10,10 touch:moved#2@21,20<20,20 drag@11,10+1,0 "
		"touch:moved#1@12,10<10,10 drag@12,10+2,0 "
		"touch:ended#2@21,20<20,20 tap:1@21,20", Log() );
}

// A window's key record, followed by the text it types when typed is given.
std::vector< HostInput::Record >
KeyRecords( int code, bool down, bool repeat, const char* typed )
{
	std::vector< HostInput::Record > records;
	HostInput::Record key;
	key.kind = HostInput::Record::kKey;
	key.code = code;
	key.down = down;
	key.repeat = repeat;
	records.push_back( key );
	if ( typed )
	{
		HostInput::Record text;
		text.kind = HostInput::Record::kText;
		snprintf( text.text, sizeof( text.text ), "%s", typed );
		records.push_back( text );
	}
	return records;
}

// A held key in a window: its auto-repeats go to the focused text target that took its
// press, each with the text it types; the game hears such a key go down once (and up once),
// and the repeats' text as characters. A modal panel shown since the press hears no repeat.
TEST_F( ViewInput, HeldKeysRepeatOnlyForTheTargetThatTookThePress )
{
	Start();
	HostInput input;
	auto held = []( int code, const char* typed )
	{
		std::vector< HostInput::Record > records;
		for ( int i = 0; i < 4; ++i )
		{
			std::vector< HostInput::Record > one = KeyRecords( code, i < 3, i == 1 || i == 2, i < 3 ? typed : nullptr );
			records.insert( records.end(), one.begin(), one.end() );
		}
		return records;
	};
	std::vector< std::string > heard;
	RecordingTarget target( heard );
	HostNativeLayer& layer = HostNativeLayer::Shared();
	layer.SetTextTarget( &target );
	input.Deliver( *fView, held( 42, nullptr ) ); // Backspace
	input.Deliver( *fView, held( 4, "a" ) );
	EXPECT_EQ( ( std::vector< std::string >{ "press 42", "press 42", "press 42", "press 4 a", "press 4 a", "press 4 a" } ), heard );
	EXPECT_EQ( "", Log() );

	HostNativePanel modal;
	modal.SetModal( true );
	modal.SetHidden( true );
	heard.clear();
	std::vector< HostInput::Record > records = held( 42, nullptr );
	input.Deliver( *fView, std::vector< HostInput::Record >( records.begin(), records.begin() + 1 ) );
	modal.SetHidden( false );
	input.Deliver( *fView, std::vector< HostInput::Record >( records.begin() + 1, records.end() ) );
	EXPECT_EQ( std::vector< std::string >{ "press 42" }, heard );
	modal.SetHidden( true );

	layer.SetTextTarget( nullptr );
	input.Deliver( *fView, held( 4, "a" ) );
	EXPECT_EQ( "key:down:a#4 character:a character:a character:a key:up:a#4", Log() );
}

// A key the game heard go down comes up to the game, even when an alert's modal panel or a
// focused text target took the keyboard while it was held; its repeats type for the game
// alone (never into the target focused since), and for nobody under a modal panel.
TEST_F( ViewInput, TheGameHearsTheKeyGoUpOfEveryKeyItHeardGoDown )
{
	Start();
	HostInput input;
	std::vector< std::string > heard;
	RecordingTarget target( heard );
	HostNativeLayer& layer = HostNativeLayer::Shared();
	HostNativePanel modal;
	modal.SetModal( true );
	modal.SetKeyHandler( [&]( int code ) { heard.push_back( "modal " + std::to_string( code ) ); } );

	// Held across a modal panel: a key pressed under it is the panel's, down and up.
	modal.SetHidden( true );
	input.Deliver( *fView, KeyRecords( 4, true, false, "a" ) );
	modal.SetHidden( false );
	input.Deliver( *fView, KeyRecords( 4, true, true, "a" ) );
	input.Deliver( *fView, KeyRecords( 5, true, false, "b" ) );
	input.Deliver( *fView, KeyRecords( 4, false, false, nullptr ) );
	input.Deliver( *fView, KeyRecords( 5, false, false, nullptr ) );
	modal.SetHidden( true );
	EXPECT_EQ( "key:down:a#4 character:a key:up:a#4", Log() );
	EXPECT_EQ( std::vector< std::string >{ "modal 5" }, heard );

	// Held across a text target's focus: its repeats and its release stay the game's.
	heard.clear();
	input.Deliver( *fView, KeyRecords( 7, true, false, "d" ) );
	layer.SetTextTarget( &target );
	input.Deliver( *fView, KeyRecords( 7, true, true, "d" ) );
	input.Deliver( *fView, KeyRecords( 7, false, false, nullptr ) );
	input.Deliver( *fView, KeyRecords( 8, true, false, "e" ) );
	input.Deliver( *fView, KeyRecords( 8, false, false, nullptr ) );
	layer.SetTextTarget( nullptr );
	EXPECT_EQ( "key:down:d#7 character:d character:d key:up:d#7", Log() );
	EXPECT_EQ( std::vector< std::string >{ "press 8 e" }, heard );
}

// A touch screen's fingers in a window: each finger event is recorded in surface pixels with
// its finger and pressure, and the mouse events SDL makes up from the first finger are not
// taken as the pointer too (the finger would touch twice). The window is SDL's off-screen
// one, so the events are pushed in.
TEST( WindowFingers, AreRecordedOnceInSurfacePixels )
{
	const char* driver = getenv( "SDL_VIDEODRIVER" );
	std::string saved = driver ? driver : "";
	setenv( "SDL_VIDEODRIVER", "offscreen", 1 );
	{
		HostScreen screen;
		ASSERT_TRUE( screen.Open( HostScreen::kWindow, 200, 100, "fingers" ) ) << screen.GetErrorMessage();
		screen.PumpEvents();
		screen.ClearInput();
		const Uint32 kPhases[] = { SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP };
		for ( size_t i = 0; i < 3; ++i )
		{
			SDL_Event finger = {};
			finger.type = kPhases[i];
			finger.tfinger.fingerId = 7;
			finger.tfinger.x = 0.5f;
			finger.tfinger.y = 0.25f + 0.25f * (float)i;
			finger.tfinger.pressure = 0.5f;
			ASSERT_EQ( 1, SDL_PushEvent( &finger ) );
			SDL_Event mouse = {};
			mouse.type = 0 == i ? SDL_MOUSEBUTTONDOWN : ( 1 == i ? SDL_MOUSEMOTION : SDL_MOUSEBUTTONUP );
			if ( 1 == i ) { mouse.motion.which = SDL_TOUCH_MOUSEID; }
			else
			{
				mouse.button.which = SDL_TOUCH_MOUSEID;
				mouse.button.button = SDL_BUTTON_LEFT;
			}
			ASSERT_EQ( 1, SDL_PushEvent( &mouse ) );
		}
		EXPECT_TRUE( screen.PumpEvents() );
		std::string seen;
		for ( const HostInput::Record& r : screen.GetInput() )
		{
			seen += std::to_string( r.kind ) + ":" + std::to_string( r.phase ) + ":" + std::to_string( r.finger ) + "@"
				+ std::to_string( (int)r.x ) + "," + std::to_string( (int)r.y ) + "~" + std::to_string( r.pressure ).substr( 0, 3 ) + " ";
		}
		const int kFinger = HostInput::Record::kFinger;
		EXPECT_EQ( std::to_string( kFinger ) + ":0:7@100,25~0.5 " + std::to_string( kFinger ) + ":1:7@100,50~0.5 "
			+ std::to_string( kFinger ) + ":3:7@100,75~0.5 ", seen );
	}
	if ( driver ) { setenv( "SDL_VIDEODRIVER", saved.c_str(), 1 ); }
	else { unsetenv( "SDL_VIDEODRIVER" ); }
}

// Keys are named from their keyboard usage codes: every run of the table at its ends, and
// codes between runs or out of range have the empty name; names lead back to their codes.
TEST( AppleKeyServices, NamesFollowTheKeyboardCodes )
{
	struct Case
	{
		int code;
		const char* name;
	}
	cases[] =
	{
		{ 4, "a" }, { 29, "z" }, { 30, "1" }, { 38, "9" }, { 39, "0" },
		{ 40, "enter" }, { 41, "escape" }, { 42, "deleteBack" }, { 43, "tab" }, { 44, "space" }, { 49, "\\" },
		{ 51, ";" }, { 53, "`" }, { 57, "capsLock" }, { 58, "f1" }, { 69, "f12" },
		{ 73, "insert" }, { 79, "right" }, { 80, "left" }, { 81, "down" }, { 82, "up" },
		{ 83, "numLock" }, { 88, "numPadEnter" }, { 89, "numPad1" }, { 98, "numPad0" }, { 99, "numPad." },
		{ 103, "numPad=" }, { 104, "f13" }, { 111, "f20" }, { 118, "menu" }, { 127, "volumeMute" }, { 129, "volumeDown" },
		{ 133, "numPad," }, { 158, "back" }, { 224, "leftControl" }, { 225, "leftShift" }, { 226, "leftAlt" },
		{ 227, "leftCommand" }, { 231, "rightCommand" }, { 669, "function" },
		// no name
		{ 0, "" }, { 3, "" }, { 50, "" }, { 70, "" }, { 100, "" }, { 112, "" }, { 130, "" }, { 157, "" },
		{ 223, "" }, { 232, "" }, { 668, "" }, { 670, "" }, { 65535, "" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_STREQ( c.name, AppleKeyServices::GetNameForKey( (U16)c.code ) ) << c.code;
		EXPECT_STREQ( c.name, HostInput::KeyName( c.code ) ) << c.code;
		// and back, for the named ones (a scripted key gets the code a real one has)
		if ( *c.name ) { EXPECT_EQ( c.code, AppleKeyServices::GetKeyForName( c.name ) ) << c.name; }
	}
	EXPECT_STREQ( "", HostInput::KeyName( -1 ) );
	EXPECT_STREQ( "", HostInput::KeyName( 100000 ) );
	EXPECT_EQ( 0, AppleKeyServices::GetKeyForName( nullptr ) );
	EXPECT_EQ( 0, AppleKeyServices::GetKeyForName( "" ) );
	EXPECT_EQ( 0, AppleKeyServices::GetKeyForName( "A" ) ); // names are lower case

	// The table names 116 codes, each once, and no key stands for a modifier mask.
	int named = 0;
	for ( int code = 0; code <= 0xFFFF; ++code )
	{
		const char* name = AppleKeyServices::GetNameForKey( (U16)code );
		if ( ! *name ) { continue; }
		++named;
		EXPECT_EQ( code, AppleKeyServices::GetKeyForName( name ) ) << name;
		EXPECT_EQ( 0u, AppleKeyServices::GetModifierMaskForKey( (U16)code ) );
	}
	EXPECT_EQ( 116, named );
}

} // namespace
