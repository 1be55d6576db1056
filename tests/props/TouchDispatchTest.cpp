// Pointer events delivered through Runtime::DispatchEvent: the hit traversal's order, the
// handled rule, focus chains, per-touch focus, hit-test switches and masks.
#include "PropsFixture.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Events/Rtt_PointerEvent.h"

using namespace Rtt;
using namespace DisplayTest;
using namespace PropsTest;

namespace
{

// Sends touch, tap, drag and mouse events into a runtime and checks who is offered them, and in
// what order, through a log that Lua listeners write. A test builds its shapes, attaches listeners
// with Listen, calls Walk, dispatches an event and compares the text from Log. Listeners answer
// from the Lua table handled, so a test can decide where an event stops. This pointer is set by
// the removal test alone, so that a C function called from Lua can look into the holding group in
// the middle of a dispatch.
GroupObject* sHeld = nullptr;

// heldCount(): the number of objects in the holding group.
int
HeldCount( lua_State* L )
{
	// With no group set the answer is -1, which cannot be mistaken for an empty group's 0.
	lua_pushinteger( L, sHeld ? sHeld->NumChildren() : -1 );
	return 1;
}

class TouchDispatchTest : public PropsFixture
{
	protected:
		// Listeners that log "name:phase" and answer the value of handled[name].
		void Listen( const char* names )
		{
			// The names are pasted into a Lua list, so they must come with their own quotes, and
			// 'stage' needs ExposeStage first. The listeners look up log and handled as globals
			// when they are called, which lets a test replace either table later. A name missing
			// from handled answers nil, meaning not handled. Touches are logged by phase, as in
			// "a:began", and events without a phase by name, as in "a:tap".
			Run( std::string( "log = log or {}; handled = handled or {}\n"
				"for _, name in ipairs( { " ) + names + " } ) do\n"
				"  local o = ( name == 'runtime' ) and Runtime or ( name == 'stage' and stage ) or _G[name]\n"
				"  for _, kind in ipairs( { 'touch', 'tap', 'drag', 'mouse' } ) do\n"
				"    o:addEventListener( kind, function( e )\n"
				"      log[#log + 1] = name .. ':' .. ( e.phase or e.name )\n"
				"      return handled[name]\n"
				"    end )\n"
				"  end\n"
				"end" );
		}

		// Reading the log also empties it, so each comparison covers just the events since the
		// previous one.
		std::string Log()
		{
			std::string s = Eval( "table.concat( log, ' ' )" );
			Run( "log = {}" );
			return s;
		}

		// The start point is set equal to the current point, and without an id the touch carries
		// null.
		void Touch( int phase, float x, float y, void* id = nullptr )
		{
			TouchEvent e( phase, x, y, x, y );
			e.SetId( id );
			fRuntime->DispatchEvent( e );
		}
};

TEST_F( TouchDispatchTest, OverlappingObjectsAreOfferedTopMostFirstThenTheGroupStageAndRuntime )
{
	ExposeStage();
	TestGroup* g = Group( "g" );
	// Positions are centres: lower covers 80 to 120 and upper 90 to 130 on both axes. The point
	// 115 therefore lies in both, and 85 in lower alone.
	Shape( "lower", 100, 100, 40, 40, g );
	Shape( "upper", 110, 110, 40, 40, g );
	Shape( "elsewhere", 300, 300, 10, 10 );
	Listen( "'lower', 'upper', 'elsewhere', 'g', 'stage', 'runtime'" );
	Walk();

	// The handler is the one name that answers true; the expected log ends with it, since a
	// handled event goes no further. Null means nobody handles the event.
	struct Case { const char* handler; const char* expected; };
	const Case kCases[] =
	{
		{ nullptr, "upper:began lower:began g:began stage:began runtime:began" },
		{ "upper", "upper:began" },
		{ "lower", "upper:began lower:began" },
		{ "g", "upper:began lower:began g:began" },
		{ "stage", "upper:began lower:began g:began stage:began" },
	};
	for ( const Case& c : kCases )
	{
		SCOPED_TRACE( c.handler ? c.handler : "none" );
		Run( "handled = {}" );
		if ( c.handler ) { Run( std::string( "handled['" ) + c.handler + "'] = true" ); }
		Touch( TouchEvent::kBegan, 115.0f, 115.0f );
		EXPECT_EQ( c.expected, Log() );
	}

	// Only the lower one is under this point.
	Run( "handled = {}" );
	Touch( TouchEvent::kBegan, 85.0f, 85.0f );
	EXPECT_EQ( "lower:began g:began stage:began runtime:began", Log() );
	// Nothing but the stage: the group has no hit children and is not offered it.
	Touch( TouchEvent::kBegan, 200.0f, 10.0f );
	EXPECT_EQ( "stage:began runtime:began", Log() );
}

TEST_F( TouchDispatchTest, FocusSendsEveryPhaseToTheObjectAndItsAncestors )
{
	ExposeStage();
	TestGroup* g = Group( "g" );
	Shape( "a", 100, 100, 40, 40, g );
	Shape( "b", 300, 300, 40, 40 );
	Listen( "'a', 'b', 'g', 'stage', 'runtime'" );
	Walk();

	// From here a gets the touches although none lies on it: 300, 300 is over b, and 5, 5 is over
	// neither shape.
	Run( "stage:setFocus( a )" );
	Touch( TouchEvent::kBegan, 300.0f, 300.0f );
	Touch( TouchEvent::kMoved, 5.0f, 5.0f );
	Touch( TouchEvent::kEnded, 300.0f, 300.0f );
	EXPECT_EQ( "a:began g:began stage:began runtime:began a:moved g:moved stage:moved runtime:moved "
		"a:ended g:ended stage:ended runtime:ended", Log() );

	Run( "handled.g = true" );
	// The earlier ended phase did not release this focus, so a is still offered the touch. As g
	// now handles it, stage and runtime are left out.
	Touch( TouchEvent::kMoved, 300.0f, 300.0f );
	EXPECT_EQ( "a:moved g:moved", Log() );

	// A non-object clears the focus; so does setFocus( nil ).
	Run( "handled = {}; stage:setFocus( {} )" );
	Touch( TouchEvent::kBegan, 300.0f, 300.0f );
	EXPECT_EQ( "b:began stage:began runtime:began", Log() );
	// The focus is set again first, so that setFocus( nil ) has something to clear.
	Run( "stage:setFocus( a ); stage:setFocus( nil )" );
	Touch( TouchEvent::kBegan, 300.0f, 300.0f );
	EXPECT_EQ( "b:began stage:began runtime:began", Log() );
}

TEST_F( TouchDispatchTest, PerTouchFocusGoesThroughMultitouchAndEndsWithTheTouch )
{
	ExposeStage();
	HitShape* a = Shape( "a", 100, 100, 40, 40 );
	Shape( "b", 100, 100, 40, 40 );
	Listen( "'a', 'b', 'runtime'" );
	Walk();

	// Only the addresses matter: they serve as two distinct touch ids that are not null.
	int finger1 = 0, finger2 = 0;
	Stage().SetFocus( a, (uintptr_t)&finger1 );

	TouchEvent touches[2] = {
		TouchEvent( TouchEvent::kMoved, 400.0f, 400.0f, 400.0f, 400.0f ),
		TouchEvent( TouchEvent::kMoved, 100.0f, 100.0f, 100.0f, 100.0f ) };
	touches[0].SetId( &finger1 );
	touches[1].SetId( &finger2 );
	// Both touches travel in one message. The first, at 400, 400, lies outside both shapes and
	// reaches a through its focus alone.
	fRuntime->DispatchEvent( MultitouchEvent( touches, 2 ) );
	// The focused touch goes to a (and not on to the runtime); the other is hit-tested, and
	// a, holding a touch, is left out of hit tests.
	EXPECT_EQ( "a:moved b:moved runtime:moved", Log() );

	TouchEvent ended[1] = { TouchEvent( TouchEvent::kEnded, 400.0f, 400.0f, 400.0f, 400.0f ) };
	ended[0].SetId( &finger1 );
	fRuntime->DispatchEvent( MultitouchEvent( ended, 1 ) );
	EXPECT_EQ( "a:ended", Log() );
	// The end of the touch released the focus without any call to clear it, unlike the stage-wide
	// focus in the test above.
	EXPECT_EQ( nullptr, Stage().GetFocus( (uintptr_t)&finger1 ) );
	EXPECT_EQ( 0u, a->GetFocusId() );

	// Released: a is hit again.
	Touch( TouchEvent::kBegan, 100.0f, 100.0f );
	EXPECT_EQ( "b:began a:began runtime:began", Log() );
}

TEST_F( TouchDispatchTest, WhatIsHitFollowsVisibilityAlphaAndTheHitTestSwitches )
{
	struct Case { const char* setup; bool hit; };
	// The touch is at 100, 100 and the shape is 40 wide. With x at 120 its bounds begin at exactly
	// 100, and a point on the edge counts as a hit; with 120.01 they begin just past it. An alpha
	// of 0.01 is still enough to be hit, while 0 needs isHitTestable.
	const Case kCases[] =
	{
		{ "", true },
		{ "o.isVisible = false", false },
		{ "o.isVisible = false; o.isHitTestable = true", true },
		{ "o.alpha = 0", false },
		{ "o.alpha = 0; o.isHitTestable = true", true },
		{ "o.alpha = 0.01", true },
		{ "o.x = 200", false },
		{ "o.x = 120", true }, // the point lies on the right edge of the bounds
		{ "o.x = 120.01", false },
	};
	for ( const Case& c : kCases )
	{
		SCOPED_TRACE( c.setup );
		HitShape* o = Shape( "o", 100, 100, 40, 40 );
		Listen( "'o', 'runtime'" );
		Run( c.setup );
		Walk();
		Touch( TouchEvent::kBegan, 100.0f, 100.0f );
		EXPECT_EQ( c.hit ? "o:began runtime:began" : "runtime:began", Log() );
		// Without this the shape would stay on the stage and be under the next row's touch as
		// well.
		Stage().DeleteChildAt( Stage().Find( o ) );
		// The Runtime outlives the row, so listeners left on it would log "runtime:began" once
		// more with each further row.
		Run( "Runtime:removeEventListener( 'touch' ); Runtime._functionListeners = nil" );
	}
}

TEST_F( TouchDispatchTest, ObjectsThatRefuseHitTestsOrSkipThemAreNotOffered )
{
	HitShape* refuses = Shape( "refuses", 100, 100, 40, 40 );
	HitShape* skips = Shape( "skips", 100, 100, 40, 40 );
	// Added last, this shape lies on top and is offered the touch first. It does not handle it, so
	// the other two would follow in the log if they were offered it.
	Shape( "bottom", 100, 100, 40, 40 );
	refuses->fHits = false;
	skips->SetProperty( DisplayObject::kSkipsHitTesting, true );
	Listen( "'refuses', 'skips', 'bottom'" );
	Walk();
	Touch( TouchEvent::kBegan, 100.0f, 100.0f );
	EXPECT_EQ( "bottom:began", Log() );
}

TEST_F( TouchDispatchTest, TapsDragsAndMouseEventsUseTheirOwnListenerBits )
{
	ExposeStage();
	TestGroup* g = Group( "g" );
	Shape( "a", 100, 100, 40, 40, g );
	Listen( "'a', 'g', 'stage', 'runtime'" );
	// A second tap listener on the same object; it writes to its own table, so "a:tap" still
	// appears once in the log.
	Run( "taps = {}; a:addEventListener( 'tap', function( e ) taps[#taps + 1] = e.numTaps .. '@' .. e.x .. ',' .. e.y end )" );
	Walk();

	fRuntime->DispatchEvent( TapEvent( 100.0f, 101.0f, 2 ) );
	EXPECT_EQ( "a:tap g:tap stage:tap runtime:tap", Log() );
	EXPECT_EQ( "2@100,101", Eval( "table.concat( taps, ' ' )" ) );

	// A drag is never offered to leaf objects.
	fRuntime->DispatchEvent( DragEvent( 90.0f, 90.0f, 100.0f, 100.0f ) );
	EXPECT_EQ( "g:drag stage:drag runtime:drag", Log() );

	MouseEvent::Buttons buttons = { true, false, false };
	MouseEvent::Modifiers modifiers = { false, false, false, false };
	fRuntime->DispatchEvent( MouseEvent( MouseEvent::kDown, 100.0f, 100.0f, 0.0f, 0.0f, 1, buttons, modifiers ) );
	EXPECT_EQ( "a:mouse g:mouse stage:mouse runtime:mouse", Log() );
}

TEST_F( TouchDispatchTest, ScreenPointsBecomeContentCoordinates )
{
	// A second runtime whose content is half the surface: content = screen / 2.
	fRuntime.reset();
	MakeRuntime();
	ASSERT_TRUE( InitializeWith( "{ width = 160, height = 240, scale = 'letterbox' }" ) );
	// The shape covers 45 to 55 by 55 to 65 in content units. The screen point 100, 120 hits it
	// only after being halved to 50, 60.
	Shape( "a", 50, 60, 10, 10 );
	Run( "seen = ''; a:addEventListener( 'touch', function( e ) seen = e.x .. ',' .. e.y .. ',' .. e.xStart .. ',' .. e.yStart end )" );
	Walk();
	fRuntime->DispatchEvent( TouchEvent( TouchEvent::kMoved, 100.0f, 120.0f, 90.0f, 110.0f ) );
	// The start point is converted as well: 90, 110 becomes 45, 55.
	EXPECT_EQ( "50,60,45,55", Eval( "seen" ) );
}

TEST_F( TouchDispatchTest, ObjectsRemovedDuringTheDispatchWaitUntilItEnds )
{
	Shape( "lower", 100, 100, 40, 40 );
	Shape( "upper", 100, 100, 40, 40 );
	Listen( "'lower'" );
	sHeld = &GetDisplay().GetStageAux();
	lua_register( L(), "heldCount", &HeldCount );
	// The handler removes its own object while the touch is being delivered, then logs how many
	// objects the holding group has. It returns nothing, so the touch goes on to lower.
	Run( "finalized = false\n"
		"upper:addEventListener( 'finalize', function() finalized = true end )\n"
		"upper:addEventListener( 'touch', function( e )\n"
		"  upper:removeSelf()\n"
		"  log[#log + 1] = 'upper:removed:' .. heldCount()\n"
		"end )" );
	Walk();
	Touch( TouchEvent::kBegan, 100.0f, 100.0f );
	// The 1 is upper itself, still held while its handler runs, and lower is offered the touch
	// despite the removal.
	EXPECT_EQ( "upper:removed:1 lower:began", Log() );
	// Parked in the holding group during the dispatch, then collected after it.
	EXPECT_EQ( 0, GetDisplay().GetStageAux().NumChildren() );
	EXPECT_EQ( "true", Eval( "finalized" ) );
	// The group belongs to this test's display, so the pointer must not be kept for later tests.
	sHeld = nullptr;
}

TEST_F( TouchDispatchTest, MaskedObjectsAreHitOnlyWhereTheMaskShows )
{
	HitShape* o = Shape( "o", 100, 100, 40, 40 );
	Listen( "'o'" );

	// A 4 x 4 grey mask centred on the object: the left half opaque, the right half clear.
	BufferBitmap* bitmap = new BufferBitmap( nullptr, 4, 4, BitmapSource::kMask, 0 );
	U8* pixels = bitmap->WriteAccess();
	for ( int y = 0; y < 4; y++ )
	{
		// One byte per pixel and four to a row: columns 0 and 1 get 255, columns 2 and 3 get 0.
		for ( int x = 0; x < 4; x++ ) { pixels[y * 4 + x] = ( x < 2 ) ? 255 : 0; }
	}
	BitmapPaint* paint = BitmapPaint::NewForBitmap( GetDisplay().GetTextureRegistry(), bitmap, false );
	ASSERT_NE( nullptr, paint );
	o->SetMask( fRuntime->Allocator(), new PaintMask( paint ) );

	struct Case { const char* setup; float x; bool hit; };
	// Unscaled, the mask spans 98 to 102 and is opaque up to 100, so 99 hits and 101 does not.
	// Scaled by 10 it spans 80 to 120, opaque from 80 to 100. Moving it by 20 shifts the opaque
	// half to 100 to 120, which brings in 110. With isHitTestMasked off, the shape's own bounds
	// decide.
	const Case kCases[] =
	{
		{ "", 99.0f, true },
		{ "", 101.0f, false }, // a clear pixel
		{ "", 110.0f, false }, // outside the mask
		{ "o.maskScaleX = 10", 90.0f, true },
		{ "o.maskScaleX = 10", 110.0f, false },
		{ "o.maskScaleX = 10; o.maskX = 20", 110.0f, true },
		{ "o.isHitTestMasked = false", 110.0f, true },
	};
	for ( const Case& c : kCases )
	{
		SCOPED_TRACE( std::string( c.setup ) + " at " + std::to_string( c.x ) );
		// All rows share one object, so the mask settings of the row before have to be undone
		// first.
		Run( "o.maskScaleX = 1; o.maskX = 0; o.isHitTestMasked = true" );
		Run( c.setup );
		Walk();
		Touch( TouchEvent::kBegan, c.x, 100.0f );
		EXPECT_EQ( c.hit ? "o:began" : "", Log() );
	}

	// A mask without a bitmap never lets a touch through.
	o->SetMask( fRuntime->Allocator(), new BitmapMask( 40.0f, 40.0f ) );
	// The last row switched masking off; left that way, the touch would hit whatever the mask
	// says.
	Run( "o.isHitTestMasked = true" );
	Walk();
	Touch( TouchEvent::kBegan, 100.0f, 100.0f );
	EXPECT_EQ( "", Log() );
}

} // namespace
