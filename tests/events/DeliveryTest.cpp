// Where events go: the Runtime's listeners, key results, collisions and particles offered to
// their objects first, network answers and LuaResource listeners, pointer coordinates, and
// the device-orientation helpers behind the orientation event.
#include "EventsTestSupport.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_CollisionEvents.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_LumoraEvent.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Events/Rtt_ResultEvents.h"
#include "Lua/Rtt_LuaResource.h"

using namespace Rtt;
using namespace EventsTest;

namespace
{

// Exercises event delivery end to end: a test registers Lua listeners that write to globals,
// dispatches a C++ event, then reads those globals back with Eval to see who was called and in
// what order. Most cases dispatch through the fixture's Runtime, while LuaResource cases call one
// stored listener directly. The fixture's Lua state, Runtime and captured log are shared by the
// steps within a test, so scripts reset their globals between cases. The last tests need no
// Runtime and check the orientation conversions and exported event names by table.
class DeliveryTest : public EventsFixture
{
	protected:
		// Leaves a registry-free copy of the global named name on the stack top.
		void PushGlobal( const char* name ) { lua_getglobal( L(), name ); }
};

TEST_F( DeliveryTest, KeyAndCharacterEventsKeepTheListenersAnswer )
{
	// The listener reads the global answer each time it runs, so the same registration can first
	// decline a key and later consume one.
	Run( "answer = false; Runtime:addEventListener( 'key', function( e ) seen = e.keyName; return answer end )" );
	KeyEvent unhandled( nullptr, KeyEvent::kDown, "a", 65, false, false, false, false );
	fRuntime->DispatchEvent( unhandled );
	EXPECT_FALSE( unhandled.GetResult() );
	// Shows the listener really ran, so the false result above is its answer and not a missed
	// delivery.
	EXPECT_EQ( "a", Eval( "seen" ) );

	Run( "answer = true" );
	KeyEvent handled( nullptr, KeyEvent::kUp, "b", 66, false, false, false, false );
	fRuntime->DispatchEvent( handled );
	EXPECT_TRUE( handled.GetResult() );

	Run( "Runtime:addEventListener( 'character', function( e ) error( 'boom' ) end )" );
	CharacterEvent failing( nullptr, "x" );
	fRuntime->DispatchEvent( failing );
	EXPECT_FALSE( failing.GetResult() ) << "a failed listener does not consume the key";
	EXPECT_TRUE( fLog->Contains( "boom" ) ) << "reported by the traceback handler";
	// The stack must be level even after a listener raised an error, or each failed event would
	// leave values behind.
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

TEST_F( DeliveryTest, CollisionDeliveryStopsAtTheFirstHandler )
{
	TestObject a( "a" ), b( "b" );
	// Publishing both objects as globals lets the script below attach listeners to them and lets
	// the event refer to the same Lua objects.
	a.Push( L() );
	lua_setglobal( L(), "a" );
	b.Push( L() );
	lua_setglobal( L(), "b" );
	Run( R"(
		log = {}
		handles = {}
		a:addEventListener( 'collision', function( e ) log[#log + 1] = 'a'; return handles.a end )
		b:addEventListener( 'collision', function( e ) log[#log + 1] = 'b'; return handles.b end )
		Runtime:addEventListener( 'collision', function( e )
			log[#log + 1] = 'runtime:' .. e.object1.kind .. e.object2.kind .. ':' .. tostring( e.other )
		end )
	)" );

	// Each row sets which object returns true and the call order that must follow. With only b
	// handling, a is asked first and returns nil, b returns true, and the Runtime is not reached,
	// giving "a,b". With nobody handling, the Runtime runs last and sees both objects but no other
	// field.
	struct { const char* handles; const char* log; } kCases[] =
	{
		{ "handles = { a = true }", "a" },
		{ "handles = { b = true }", "a,b" },
		{ "handles = {}", "a,b,runtime:ab:nil" },
	};
	for ( const auto& c : kCases )
	{
		// The listeners look up handles and log by global name when called, so replacing the
		// tables changes their behaviour without registering them again. Registering inside the
		// loop would add duplicate log entries.
		Run( std::string( c.handles ) + "; log = {}" );
		CollisionEvent event( a, b, 0, 0, 1, 2, "began" );
		fRuntime->DispatchEvent( event );
		EXPECT_EQ( c.log, Eval( "table.concat( log, ',' )" ) ) << c.handles;
	}
}

TEST_F( DeliveryTest, ParticleCollisionGoesToTheBodyThenTheSystemThenTheRuntime )
{
	TestObject body( "body" ), system( "system" );
	body.Push( L() );
	lua_setglobal( L(), "body" );
	system.Push( L() );
	lua_setglobal( L(), "psys" );
	Run( R"(
		log = {}
		handles = {}
		body:addEventListener( 'particleCollision', function() log[#log + 1] = 'body'; return handles.body end )
		psys:addEventListener( 'particleCollision', function() log[#log + 1] = 'system'; return handles.system end )
		Runtime:addEventListener( 'particleCollision', function() log[#log + 1] = 'runtime' end )
	)" );
	ParticleCollisionEvent::Particle particle{ 0, 0, 0, 0, 0, 0 };

	// The order is body, system, Runtime, ending at the first true answer. The last row has no
	// body, so delivery starts at the system and the log is "system,runtime".
	struct { const char* handles; bool withBody; const char* log; } kCases[] =
	{
		{ "handles = { body = true }", true, "body" },
		{ "handles = { system = true }", true, "body,system" },
		{ "handles = {}", true, "body,system,runtime" },
		{ "handles = {}", false, "system,runtime" },
	};
	for ( const auto& c : kCases )
	{
		Run( std::string( c.handles ) + "; log = {}" );
		// The body is passed by pointer because it may be null, and the event must then skip that
		// step.
		ParticleCollisionEndedEvent event( c.withBody ? &body : nullptr, 0, &system, particle, 1.0f );
		fRuntime->DispatchEvent( event );
		EXPECT_EQ( c.log, Eval( "table.concat( log, ',' )" ) ) << c.handles << " body " << c.withBody;
	}
}

TEST_F( DeliveryTest, SpriteAndFinalizeEventsGoToTheirObjectOnly )
{
	TestObject sprite( "sprite" );
	sprite.Push( L() );
	lua_setglobal( L(), "sprite" );
	Run( R"(
		log = {}
		sprite:addEventListener( 'sprite', function( e ) log[#log + 1] = e.phase .. ':' .. e.target.kind end )
		sprite:addEventListener( 'finalize', function( e ) log[#log + 1] = 'finalize' end )
		Runtime:addEventListener( 'sprite', function() log[#log + 1] = 'runtime' end )
		Runtime:addEventListener( 'finalize', function() log[#log + 1] = 'runtime' end )
	)" );
	// The Runtime listeners are registered as a trap: a "runtime" entry in the log would mean one
	// of these events went past its object.
	fRuntime->DispatchEvent( SpriteEvent( sprite, SpriteEvent::kEnded ) );
	fRuntime->DispatchEvent( FinalizeEvent( &sprite ) );
	// A finalize event without an object has nobody to deliver to, so it must add nothing to the
	// log.
	fRuntime->DispatchEvent( FinalizeEvent() );
	EXPECT_EQ( "ended:sprite,finalize", Eval( "table.concat( log, ',' )" ) );
}

TEST_F( DeliveryTest, PointerEventsReachTheRuntimeInContentCoordinates )
{
	// A display that maps screen points with scale (0.5, 0.25) and origin (10, 20).
	fRuntime.reset();
	// The factory has to be in place before MakeRuntime, since the new Runtime takes its display
	// from it. The earlier Runtime is released first.
	Runtime::SetDisplayFactory( []( Runtime& ) -> MRuntimeDisplay* { return new FakeDisplay; } );
	MakeRuntime();
	Run( R"(
		seen = {}
		for _, name in ipairs{ 'touch', 'tap', 'relativeTouch' } do
			Runtime:addEventListener( name, function( e )
				seen[#seen + 1] = string.format( '%s %g,%g %s,%s', e.name, e.x, e.y, tostring( e.xStart ), tostring( e.yStart ) )
			end )
		end
	)" );
	// Touch points are scaled and then have the origin subtracted: x is 100 * 0.5 - 10 = 40 and y
	// is 200 * 0.25 - 20 = 30. The start point converts the same way, from 40,80 to 10,0.
	fRuntime->DispatchEvent( TouchEvent( TouchEvent::kBegan, 100, 200, 40, 80 ) );
	fRuntime->DispatchEvent( TapEvent( 100, 200, 1 ) );
	// Relative touches keep their raw values, so the expected text still holds 100,200 and 40,80.
	// A tap carries no start point, which is why its last two fields print nil.
	fRuntime->DispatchEvent( RelativeTouchEvent( TouchEvent::kMoved, 100, 200, 40, 80, 1 ) );
	EXPECT_EQ( "touch 40,30 10,0|tap 40,30 nil,nil|relativeTouch 100,200 40,80", Eval( "table.concat( seen, '|' )" ) );
}

TEST_F( DeliveryTest, MultitouchDeliversEachTouchByItself )
{
	Run( "phases = {}; Runtime:addEventListener( 'touch', function( e ) phases[#phases + 1] = e.phase .. e.x end )" );
	// The x values differ so that the log proves both touches arrived, in array order, as separate
	// touch events rather than one combined event.
	TouchEvent touches[] =
	{
		TouchEvent( TouchEvent::kBegan, 1, 1, 1, 1 ),
		TouchEvent( TouchEvent::kBegan, 2, 2, 2, 2 ),
	};
	fRuntime->DispatchEvent( MultitouchEvent( touches, 2 ) );
	EXPECT_EQ( "began1,began2", Eval( "table.concat( phases, ',' )" ) );
}

TEST_F( DeliveryTest, ListenerBitsPickTheDisplayObjectsOffered )
{
	// The events are held through base pointers so one loop can query different classes. A
	// relative touch shares the touch bit, while a drag has no listener bit of its own.
	struct { std::unique_ptr< PointerEvent > event; U32 bit; } kCases[] =
	{
		{ std::unique_ptr< PointerEvent >( new TouchEvent( 0, 0, 0, 0, 0 ) ), PointerEvent::kTouchListenerBit },
		{ std::unique_ptr< PointerEvent >( new TapEvent( 0, 0, 1 ) ), PointerEvent::kTapListenerBit },
		{ std::unique_ptr< PointerEvent >( new DragEvent( 0, 0, 0, 0 ) ), PointerEvent::kNoListenerBit },
		{ std::unique_ptr< PointerEvent >( new MouseEvent( 0, 0, 0, 0, 0, 0, {}, {} ) ), PointerEvent::kMouseListenerBit },
		{ std::unique_ptr< PointerEvent >( new RelativeTouchEvent( 0, 0, 0, 0, 0, 0 ) ), PointerEvent::kTouchListenerBit },
	};
	for ( const auto& c : kCases )
	{
		EXPECT_EQ( c.bit, c.event->ListenerBit() ) << c.event->Name();
	}
}

TEST_F( DeliveryTest, NetworkRequestGoesToItsListenerBracketedByTheRuntimeHooks )
{
	Run( "got = nil; listener = function( e ) got = tostring( e.status ) .. ':' .. tostring( e.isError ) end" );
	PushGlobal( "listener" );
	// The resource keeps its own reference to the function at the given stack index and leaves the
	// stack as it was, so the caller still pops its copy.
	LuaResource listener( fRuntime->VMContext()->GetHandle(), -1 );
	lua_pop( L(), 1 );

	fRuntime->DispatchEvent( NetworkRequestEvent( "http://127.0.0.1/", "x", 0 ) );
	EXPECT_EQ( "nil", Eval( "got" ) ) << "a network answer never reaches the Runtime's listeners by itself";

	NetworkRequestEvent( "http://127.0.0.1/", "x", 0 ).DispatchEvent( listener );
	// Status 0 stands for a request without an answer: e.status stays nil and e.isError is true.
	// With 204 the listener sees the number and isError is false.
	EXPECT_EQ( "nil:true", Eval( "got" ) );
	NetworkRequestEvent( "http://127.0.0.1/", "x", 204 ).DispatchEvent( listener );
	EXPECT_EQ( "204:false", Eval( "got" ) );
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

TEST_F( DeliveryTest, LuaResourceCallsFunctionsAndTableMethods )
{
	Run( R"(
		calls = {}
		fn = function( e ) calls[#calls + 1] = 'fn:' .. e.name; return 'r1' end
		tbl = { completion = function( self, e ) calls[#calls + 1] = 'tbl:' .. tostring( self == tbl ) .. ':' .. e.name; return 'r2' end }
		broken = {}
	)" );
	// The pushed count is the number of call arguments, not counting the function itself. A plain
	// function gets the event alone, so 1. A table gets itself and the event, so 2, and its method
	// is looked up by the event's name, here completion.
	struct { const char* global; int pushed; const char* call; } kCases[] =
	{
		{ "fn", 1, "fn:completion" },
		{ "tbl", 2, "tbl:true:completion" },
	};
	for ( const auto& c : kCases )
	{
		PushGlobal( c.global );
		LuaResource resource( fRuntime->VMContext()->GetHandle(), -1 );
		lua_pop( L(), 1 );

		EXPECT_EQ( c.pushed, resource.PushListenerAndEvent( CompletionEvent() ) ) << c.global;
		// PushListenerAndEvent only prepares the call, so the function and its arguments are
		// cleared here before the real dispatch.
		lua_settop( L(), 0 );

		Run( "calls = {}" );
		// Asking for one result leaves the listener's return value on the stack after a successful
		// call, and the caller must remove it.
		EXPECT_EQ( 0, resource.DispatchEventWithResults( CompletionEvent(), 1 ) );
		ASSERT_EQ( 1, lua_gettop( L() ) );
		EXPECT_STREQ( c.pushed == 1 ? "r1" : "r2", lua_tostring( L(), -1 ) );
		lua_settop( L(), 0 );
		EXPECT_EQ( c.call, Eval( "calls[1]" ) );
	}

	// A table without the method: called as nil, reported, and the result slot is nil.
	PushGlobal( "broken" );
	LuaResource broken( fRuntime->VMContext()->GetHandle(), -1 );
	lua_pop( L(), 1 );
	// The result slot is filled even on failure, so a caller that asked for one value can pop one
	// value whatever the status.
	EXPECT_NE( 0, broken.DispatchEventWithResults( CompletionEvent(), 1 ) );
	ASSERT_EQ( 1, lua_gettop( L() ) );
	EXPECT_TRUE( lua_isnil( L(), -1 ) );
	lua_settop( L(), 0 );
	EXPECT_TRUE( fLog->Contains( "attempt to call" ) );

	// No value to call: nothing pushed, nothing called.
	LuaResource none( fRuntime->VMContext()->GetHandle(), LUA_NOREF );
	EXPECT_EQ( 0, none.PushListenerAndEvent( CompletionEvent() ) );
	EXPECT_EQ( 0, none.DispatchEvent( CompletionEvent() ) );
	// A false return means nothing was pushed, so the caller must not pop. The level stack below
	// confirms it.
	EXPECT_FALSE( none.PushRef( L() ) );
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

TEST_F( DeliveryTest, LuaResourceOutlivingItsStateTouchesNothing )
{
	Run( "fn = function() end" );
	PushGlobal( "fn" );
	// Held by pointer so the test can choose the moment of destruction, after the Runtime has
	// gone.
	std::unique_ptr< LuaResource > resource( new LuaResource( fRuntime->VMContext()->GetHandle(), -1 ) );
	lua_pop( L(), 1 );
	EXPECT_NE( nullptr, resource->GetLuaState() );

	fRuntime.reset(); // closes the state
	// The handle reports that the state is closed by giving null, and the calls below then return
	// 0 without pushing or calling.
	EXPECT_EQ( nullptr, resource->GetLuaState() );
	EXPECT_EQ( 0, resource->PushListenerAndEvent( CompletionEvent() ) );
	EXPECT_EQ( 0, resource->DispatchEvent( CompletionEvent() ) );
	resource.reset(); // releases without a state: ASan reports any use of the closed state
}

TEST( DeviceOrientation, RotationsAnglesAndNames )
{
	typedef DeviceOrientation D;
	// Rotations are signed and take the short way round: from kSidewaysLeft at 270 to kUpright at
	// 0 the answer is 90, not -270. A half turn keeps its sign, 180 one way and -180 back. Face
	// up, face down and unknown have no angle on the screen plane, so a change involving them
	// gives 0 and type kUpright.
	struct { int from, to, rotation; D::Type type; } kRotations[] =
	{
		{ D::kUpright, D::kSidewaysRight, 90, D::kSidewaysRight },
		{ D::kUpright, D::kUpsideDown, 180, D::kUpsideDown },
		{ D::kUpright, D::kSidewaysLeft, -90, D::kSidewaysLeft },
		{ D::kSidewaysLeft, D::kUpright, 90, D::kSidewaysRight },
		{ D::kSidewaysRight, D::kUpright, -90, D::kSidewaysLeft },
		{ D::kUpsideDown, D::kUpright, -180, D::kUpsideDown },
		{ D::kSidewaysLeft, D::kSidewaysLeft, 0, D::kUpright },
		{ D::kUpright, D::kFaceUp, 0, D::kUpright },
		{ D::kFaceDown, D::kSidewaysLeft, 0, D::kUpright },
		{ D::kUnknown, D::kUpright, 0, D::kUpright },
	};
	for ( const auto& c : kRotations )
	{
		EXPECT_EQ( c.rotation, D::CalculateRotation( c.from, c.to ) ) << c.from << "->" << c.to;
		EXPECT_EQ( c.type, D::TypeForRotation( c.from, c.to ) ) << c.from << "->" << c.to;
	}

	// Equivalent angles map to the same type, so -270 matches 90. Anything that is not a quarter
	// or half turn, such as 45, falls back to kUpright.
	struct { int angle; D::Type type; } kAngles[] =
	{
		{ 90, D::kSidewaysRight }, { -270, D::kSidewaysRight }, { 270, D::kSidewaysLeft }, { -90, D::kSidewaysLeft },
		{ 180, D::kUpsideDown }, { -180, D::kUpsideDown }, { 0, D::kUpright }, { 45, D::kUpright }, { 360, D::kUpright },
	};
	for ( const auto& c : kAngles ) { EXPECT_EQ( c.type, D::TypeForAngle( c.angle ) ) << c.angle; }

	// The functions take a plain int, so values outside the enum must work too: 7 and -1 give
	// angle 0 and "unknown". Angles here run from 0 to 270, unlike the signed rotations above.
	struct { int type; int angle; const char* name; } kTypes[] =
	{
		{ D::kUnknown, 0, "unknown" }, { D::kUpright, 0, "portrait" }, { D::kSidewaysRight, 90, "landscapeRight" },
		{ D::kUpsideDown, 180, "portraitUpsideDown" }, { D::kSidewaysLeft, 270, "landscapeLeft" },
		{ D::kFaceUp, 0, "faceUp" }, { D::kFaceDown, 0, "faceDown" }, { 7, 0, "unknown" }, { -1, 0, "unknown" },
	};
	for ( const auto& c : kTypes )
	{
		EXPECT_EQ( c.angle, D::AngleForType( c.type ) ) << c.type;
		EXPECT_STREQ( c.name, D::StringForType( c.type ) ) << c.type;
	}

	// Names match without regard to case, and "landscape" alone is accepted as landscapeRight.
	// Unmatched, empty and null names all give kUnknown.
	struct { const char* name; D::Type type; } kNames[] =
	{
		{ "portrait", D::kUpright }, { "LANDSCAPELEFT", D::kSidewaysLeft }, { "portraitUpsideDown", D::kUpsideDown },
		{ "landscape", D::kSidewaysRight }, { "landscapeRight", D::kSidewaysRight }, { "faceup", D::kFaceUp },
		{ "faceDown", D::kFaceDown }, { "sideways", D::kUnknown }, { "", D::kUnknown }, { nullptr, D::kUnknown },
	};
	for ( const auto& c : kNames ) { EXPECT_EQ( c.type, D::TypeForString( c.name ) ) << ( c.name ? c.name : "null" ); }

	// Full turns in either direction count as upright, and 180 counts as upside down with either
	// sign. A quarter turn is neither, so the two tests are not opposites.
	struct { int degrees; bool upsideDown, upright; } kTests[] =
	{
		{ 180, true, false }, { -180, true, false }, { 0, false, true }, { 360, false, true }, { -360, false, true },
		{ 90, false, false },
	};
	for ( const auto& c : kTests )
	{
		EXPECT_EQ( c.upsideDown, D::IsUpsideDown( c.degrees ) ) << c.degrees;
		EXPECT_EQ( c.upright, D::IsUpright( c.degrees ) ) << c.degrees;
	}
}

TEST( EventKeys, ExportedNames )
{
	// The names are reached through C functions, so the table stores function pointers and
	// compares the returned text rather than its address. Lua scripts read these strings as event
	// fields and event names, so changing one would break their listeners.
	struct { const char* ( *f )( void ); const char* name; } kKeys[] =
	{
		{ &LumoraEventNameKey, "name" }, { &LumoraEventProviderKey, "provider" }, { &LumoraEventPhaseKey, "phase" },
		{ &LumoraEventTypeKey, "type" }, { &LumoraEventResponseKey, "response" }, { &LumoraEventIsErrorKey, "isError" },
		{ &LumoraEventErrorCodeKey, "errorCode" }, { &LumoraEventDataKey, "data" },
		{ &LumoraEventAdsRequestName, "adsRequest" }, { &LumoraEventGameNetworkName, "gameNetwork" },
		{ &LumoraEventPopupName, "popup" },
	};
	for ( const auto& k : kKeys ) { EXPECT_STREQ( k.name, k.f() ); }
}

} // namespace
