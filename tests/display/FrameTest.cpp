// The display's frame: the update's steps and their order, the render pass and when it is
// skipped, deferred releases, and the services the Lua library and plug-ins use (the
// constructor table, the one-shot object factory, the stage for Lua).
#include "DisplayTestSupport.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "renderer/Rtt_Texture.h"
#include "Display/Rtt_MUpdatable.h"
#include "Lua/Rtt_LuaContext.h"
#include "Profiling/Rtt_Profile.h"
#include "Profiling/Rtt_Profiling.h"
#include "Runtime/Rtt_MPhysicsStepCallback.h"
#include "renderer/Rtt_Uniform.h"

using namespace Rtt;
using namespace DisplayTest;

namespace
{

// The step and the updatable write to the same CallLog as the Lua "log" function, so one list
// shows the order of C++ callbacks and Lua listeners together.
class RecordingStep : public MPhysicsStepCallback
{
	public:
		void StepPhysicsWorld() override { CallLog().push_back( "physics" ); }
};

// The scene is given the address of an instance on the test's stack, so a test calls
// RemoveUpdatable before the instance goes out of scope.
class RecordingUpdatable : public MUpdatable
{
	public:
		void QueueUpdate() override { CallLog().push_back( "updatable" ); }
};

// A resource whose deletion is noted.
class CountedResource : public Uniform
{
	public:
		explicit CountedResource( int& deletions ) : Uniform( kScalar ), fDeletions( deletions ) {}
		~CountedResource() override { ++fDeletions; }

		// The counter belongs to the test and is held by reference, so it can still be read once
		// the resource is gone.
		int& fDeletions;
};

// Returns no values to Lua. luaL_checkstring raises a Lua error when the argument is neither a
// string nor a number, so a bad call fails in the script instead of logging nothing.
int
LogFromLua( lua_State* L )
{
	CallLog().push_back( luaL_checkstring( L, 1 ) );
	return 0;
}

// SetUp makes a runtime but does not initialise the display; a test that needs a content size
// calls InitializeWith itself, and one that needs another surface replaces the runtime first.
class FrameTest : public DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
			// The function is registered in the Lua state of the runtime just made, so a fixture
			// that replaces the runtime has to register it again, as CaptureTest does.
			lua_register( L(), "log", &LogFromLua );
		}

		// The cast is unchecked: it holds as long as the fixture's display is built with a
		// TestRenderer.
		TestRenderer& GetRenderer() { return *static_cast< TestRenderer* >( GetDisplay().GetRenderer() ); }

		// Works on the previous entries, so call it after the update or render of interest has
		// finished.
		std::vector< std::string > Labels( const Profile& profile )
		{
			std::vector< std::string > labels;
			const Array< ProfilingEntry >& entries = profile.GetPreviousEntries();
			for ( S32 i = 0; i < entries.Length(); i++ )
			{
				// Entries can have a null label, and a std::string must not be built from a null
				// pointer, so these are passed over.
				if ( entries[i].GetLabel() ) { labels.push_back( entries[i].GetLabel() ); }
			}
			return labels;
		}
};

TEST_F( FrameTest, UpdateRunsUpdatablesThenPhysicsThenTheFrameEvents )
{
	RecordingStep step;
	RecordingUpdatable updatable;
	GetDisplay().SetPhysicsStepCallback( &step );
	GetDisplay().GetScene().AddUpdatable( &updatable );
	Run( "Runtime:addEventListener( 'enterFrame', function( e ) log( 'enterFrame' ) end )\n"
		"Runtime:addEventListener( 'lateUpdate', function( e ) log( 'lateUpdate' ) end )" );

	GetDisplay().Update();
	// The whole log is compared, so a step that runs twice or logs something extra fails the test
	// as surely as a wrong order.
	EXPECT_EQ( ( std::vector< std::string >{ "updatable", "physics", "enterFrame", "lateUpdate" } ), CallLog() );

	const Profiling& profiling = GetDisplay().GetProfiling();
	// The listeners' own profiles, opened inside the update profile, leave their end markers.
	EXPECT_EQ( ( std::vector< std::string >{ "Display::Update Begin", "Run sprite player", "Queue updatables",
		"Prepare for frame event", "enterFrame (event)", "FrameEvent", "lateUpdate (event)", "LateUpdate",
		"Display::Update End" } ),
		Labels( *profiling.GetProfile( profiling.GetUpdateIndex() ) ) );
	GetDisplay().GetScene().RemoveUpdatable( &updatable );
}

TEST_F( FrameTest, RenderDrawsOnlyAfterAnInvalidationUnlessForced )
{
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480 }" ) );
	TestShape* shape = AddShape( "s" );
	// Puts the shape well inside the 320 x 480 content, so that culling has no part in the draw
	// counts below.
	shape->Translate( 100.0f, 100.0f );

	GetDisplay().Render();
	EXPECT_EQ( 1, shape->fDraws );
	EXPECT_EQ( 1, GetRenderer().swaps );
	GetDisplay().Render();
	EXPECT_EQ( 1, shape->fDraws ) << "nothing changed: skipped";

	shape->Translate( 1.0f, 0.0f );
	GetDisplay().Render();
	EXPECT_EQ( 2, shape->fDraws );
	// Translate adds to the position, 100 + 1 = 101. Finding the sum in the stage matrix shows
	// that the render brought the transforms up to date as well as drawing.
	EXPECT_FLOAT_EQ( 101.0f, shape->GetStageMatrix().Tx() );

	// Nothing changes between the next two renders, so the count goes from 2 to 4 through the draw
	// mode alone.
	GetDisplay().SetDrawMode( Display::kForceRender );
	GetDisplay().Render();
	GetDisplay().Render();
	EXPECT_EQ( 4, shape->fDraws ) << "every frame";
	// Back to normal drawing, or the forced mode would account for the two draws expected of the
	// updatable below.
	GetDisplay().SetDrawMode( Display::kNormalDraw );

	RecordingUpdatable updatable;
	GetDisplay().GetScene().AddUpdatable( &updatable );
	GetDisplay().Render();
	// The second render matters here: the first could be due to the scene having just been changed
	// by AddUpdatable, while this one shows that redrawing goes on, 4 + 2 = 6.
	GetDisplay().Render();
	EXPECT_EQ( 6, shape->fDraws ) << "an updated object redraws every frame";
	GetDisplay().GetScene().RemoveUpdatable( &updatable );

	const Profiling& profiling = GetDisplay().GetProfiling();
	std::vector< std::string > labels = Labels( *profiling.GetProfile( profiling.GetRenderIndex() ) );
	// front() and back() are undefined on an empty vector, so the test has to stop here if there
	// are no labels.
	ASSERT_FALSE( labels.empty() );
	EXPECT_EQ( "Display::Render Begin", labels.front() );
	EXPECT_EQ( "Display::Render End", labels.back() );
}

TEST_F( FrameTest, TheRenderPassCoversTheSurfaceAndClearsWithTheBackground )
{
	// FrameTest::SetUp has already made a runtime with the default surface. It is dropped and the
	// size set before MakeRuntime, so that the new display starts with the new surface.
	fRuntime.reset();
	fPlatform->surfaceWidth = 640;
	fPlatform->surfaceHeight = 1136;
	MakeRuntime();
	// Letterbox takes the smaller of 640 / 320 = 2 and 1136 / 480 = 2.37, so the content fills 640
	// x 960 pixels. The viewport expected below is still the full 640 x 1136, bars included.
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
	GetDisplay().GetDefaults().SetClearColor( 0x80FF0000 ); // blue 255, alpha 128
	GetDisplay().Render();

	const std::vector< RenderTest::RecordedCall >& calls = GetRenderer().lastFrame;
	// The loop checks just the calls it finds, so a frame without a clear or a viewport would pass
	// it; the counts catch that, and duplicates too.
	int clears = 0, viewports = 0;
	for ( const RenderTest::RecordedCall& call : calls )
	{
		if ( RenderTest::RecordedCall::kClear == call.op )
		{
			++clears;
			EXPECT_FLOAT_EQ( 0.0f, call.f[0] );
			EXPECT_FLOAT_EQ( 0.0f, call.f[1] );
			// Blue is expected at full strength beside an alpha of 128 / 255, so the clear colour
			// is passed on without being multiplied by its alpha.
			EXPECT_FLOAT_EQ( 1.0f, call.f[2] );
			EXPECT_NEAR( 128.0f / 255, call.f[3], 1e-6 );
		}
		if ( RenderTest::RecordedCall::kSetViewport == call.op )
		{
			++viewports;
			EXPECT_EQ( 0, call.a );
			EXPECT_EQ( 0, call.b );
			EXPECT_EQ( 640, call.c );
			EXPECT_EQ( 1136, call.d );
		}
	}
	EXPECT_EQ( 1, clears );
	EXPECT_EQ( 1, viewports );
}

// The surface is twice the content's size, two pixels to a content unit, so the pixel sizes the
// tests expect are double the sizes in content units.
class CaptureTest : public FrameTest
{
	protected:
		void SetUp() override
		{
			FrameTest::SetUp();
			fRuntime.reset();
			fPlatform->surfaceWidth = 640;
			fPlatform->surfaceHeight = 1136;
			MakeRuntime();
			lua_register( L(), "log", &LogFromLua );
			// A fatal failure in SetUp makes GoogleTest skip the test body, so no capture test
			// runs on a display that failed to initialise.
			ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
		}

		// Neither the paint nor its texture is checked for null here, so a test asserts that the
		// capture succeeded before asking for its size.
		U32 TextureWidth( BitmapPaint* paint ) { return paint->GetTexture()->GetWidth(); }
		U32 TextureHeight( BitmapPaint* paint ) { return paint->GetTexture()->GetHeight(); }
};

TEST_F( CaptureTest, TheScreenIsCapturedAtItsPixelSize )
{
	// The caller owns the returned paint, hence the unique_ptr. With neither an object nor bounds
	// given, the region is the whole screen.
	std::unique_ptr< BitmapPaint > paint( GetDisplay().Capture( nullptr, nullptr, false, false, false, nullptr, nullptr ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( 640u, TextureWidth( paint.get() ) ); // the screen: 320 x 568 content units
	EXPECT_EQ( 1136u, TextureHeight( paint.get() ) );
	EXPECT_EQ( nullptr, paint->GetBitmap() ) << "no pixels kept unless asked";

	// Left, top, right and bottom in content units: 110 - 10 = 100 wide and 70 - 20 = 50 high,
	// which at two pixels a unit gives 200 x 100.
	const Rect bounds( 10.0f, 20.0f, 110.0f, 70.0f );
	paint.reset( GetDisplay().Capture( nullptr, &bounds, false, false, false, nullptr, nullptr ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( 200u, TextureWidth( paint.get() ) );
	EXPECT_EQ( 100u, TextureHeight( paint.get() ) );
	EXPECT_FALSE( GetDisplay().GetScene().IsValid() ) << "the next frame redraws the screen";
}

TEST_F( CaptureTest, EmptyRegionsGiveNothing )
{
	// The first rectangle has equal left and right edges, the second a bottom (20) above its top
	// (50), and the third starts at 1000, beyond the 320 x 568 units of the screen.
	struct { Rect bounds; const char* why; } kCases[] =
	{
		{ Rect( 10.0f, 10.0f, 10.0f, 50.0f ), "no width" },
		{ Rect( 10.0f, 50.0f, 60.0f, 20.0f ), "upside down" },
		{ Rect( 1000.0f, 1000.0f, 1100.0f, 1100.0f ), "off screen" },
	};
	for ( const auto& c : kCases )
	{
		EXPECT_EQ( nullptr, GetDisplay().Capture( nullptr, &c.bounds, true, false, false, nullptr, nullptr ) ) << c.why;
	}
}

TEST_F( CaptureTest, PixelsAreReadAndUnpremultipliedOnRequest )
{
	// Four by two content units, which the read below sees as 8 x 4 pixels.
	TestShape* shape = AddShape( "s", nullptr, 4.0f, 2.0f );
	shape->Translate( 50.0f, 50.0f );
	std::unique_ptr< BitmapPaint > paint( GetDisplay().Capture( shape, nullptr, true, true, false, nullptr, nullptr ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( 8, GetRenderer().readWidth );
	EXPECT_EQ( 4, GetRenderer().readHeight );
	ASSERT_NE( nullptr, paint->GetBitmap() );
	const U8* pixels = static_cast< const U8* >( paint->GetBitmap()->GetBits( nullptr ) );
	// 64 x 255 / 128 is 127.5, so the expected 127 also fixes that the result is cut off, not
	// rounded. Alpha itself stays at 128.
	EXPECT_EQ( 127, pixels[0] ) << "64 x 255 / 128";
	EXPECT_EQ( 63, pixels[1] );
	EXPECT_EQ( 0, pixels[2] );
	EXPECT_EQ( 128, pixels[3] );
	EXPECT_EQ( 0xFF000000u, GetDisplay().GetDefaults().GetClearColor() ) << "the background is restored";

	U8 sample[4] = { 0, 0, 0, 0 };
	ASSERT_TRUE( GetDisplay().ColorSample( 50.0f, 50.0f, sample ) );
	EXPECT_EQ( 64, sample[0] ) << "a sample is not unpremultiplied";
	EXPECT_EQ( 128, sample[3] );
}

TEST_F( CaptureTest, AnObjectCapturedWholeIsDrawnEvenWhereItIsOffScreen )
{
	TestGroup* group = AddGroup( "g" );
	TestShape* inside = AddShape( "in", group );
	TestShape* outside = AddShape( "out", group );
	inside->Translate( 100.0f, 100.0f );
	outside->Translate( 2000.0f, 100.0f );
	// Culling is decided during a render, so one must run before IsOffScreen can be relied on; at
	// x = 2000 the shape is far outside the 320 units of width.
	GetDisplay().Render();
	ASSERT_TRUE( outside->IsOffScreen() );
	int drawsBefore = outside->fDraws;
	// Drops what the setup and the first render logged, so that the comparison below sees the
	// capture's notifications alone.
	CallLog().clear();

	std::unique_ptr< BitmapPaint > paint( GetDisplay().Capture( group, nullptr, false, false, false, nullptr, nullptr ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( drawsBefore + 1, outside->fDraws );
	EXPECT_EQ( std::vector< std::string >{ "out:WillReturnToStage" }, CallLog() );
	EXPECT_EQ( nullptr, Stage().GetCullingRect() ) << "culling is back on afterwards";

	// Cropped to the screen, the off-screen child stays out.
	GetDisplay().Render();
	// The whole capture treated this shape as on stage, so another render had to cull it again
	// before the cropped case can start from the same state.
	ASSERT_TRUE( outside->IsOffScreen() );
	drawsBefore = outside->fDraws;
	paint.reset( GetDisplay().Capture( group, nullptr, false, false, true, nullptr, nullptr ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( drawsBefore, outside->fDraws );
	EXPECT_EQ( 10u, TextureHeight( paint.get() ) / 2 ) << "the region is the on-screen part";
}

TEST_F( CaptureTest, NothingIsCapturedBeforeInitialisation )
{
	// The fixture initialised the display in SetUp; a fresh runtime without InitializeWith gives
	// the uninitialised one needed here.
	fRuntime.reset();
	MakeRuntime();
	EXPECT_EQ( nullptr, GetDisplay().Capture( nullptr, nullptr, false, false, false, nullptr, nullptr ) );
	U8 sample[4] = { 1, 2, 3, 4 };
	EXPECT_FALSE( GetDisplay().ColorSample( 0.0f, 0.0f, sample ) );
}

TEST_F( FrameTest, CulledAndHiddenObjectsAreNotDrawnAndDebugModeDrawsOnlyTheOverlay )
{
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480 }" ) );
	TestShape* visible = AddShape( "v" );
	TestShape* culled = AddShape( "c" );
	TestShape* hidden = AddShape( "h" );
	TestShape* overlay = AddShape( "o", GetDisplay().GetOverlay() );
	visible->Translate( 10.0f, 10.0f );
	culled->Translate( -500.0f, 10.0f );
	hidden->Translate( 10.0f, 10.0f );
	hidden->SetVisible( false );

	GetDisplay().Render();
	EXPECT_EQ( 1, visible->fDraws );
	EXPECT_EQ( 0, culled->fDraws );
	EXPECT_EQ( 1, overlay->fDraws );
	EXPECT_EQ( 1, hidden->fDraws ) << "a group draws every child that is not culled; the child decides";

	GetDisplay().SetDrawMode( Display::kDebugDraw );
	// The move dirties the stage transform. The last check then finds the flag cleared although
	// the draw count stayed at 1, which separates updating from drawing.
	visible->Translate( 1.0f, 0.0f );
	GetDisplay().Render();
	EXPECT_EQ( 1, visible->fDraws ) << "the stage is not drawn";
	EXPECT_EQ( 2, overlay->fDraws );
	EXPECT_FALSE( visible->IsDirty( DisplayObject::kStageTransformFlag ) ) << "but still updated";
}

TEST_F( FrameTest, DeltaTimeIsTheTimeBetweenRenders )
{
	GetDisplay().Render();
	// The first render sets the time to measure from; the clock is then moved on by hand, so the
	// result does not depend on how fast the test runs.
	fPlatform->GetClock().SetTicks( fPlatform->GetClock().Now() + HostClock::MillisecondsToTicks( 33.0 ) );
	GetDisplay().Render();
	EXPECT_NEAR( 0.033f, GetDisplay().GetDeltaTimeInSeconds(), 1e-4 );
}

TEST_F( FrameTest, QueuedResourcesAreDeletedFourToEightCollectionsLater )
{
	Scene& scene = GetDisplay().GetScene();
	// The setup may already have run collections, so the count is first brought to a multiple of
	// 4; the steps below depend on where the swaps fall.
	while ( 0 != scene.GetCollectCount() % 4 ) { scene.Collect( nullptr ); }

	int early = 0, late = 0;
	scene.Collect( nullptr ); // count % 4 == 1
	scene.Collect( nullptr );
	scene.Collect( nullptr ); // count % 4 == 3
	scene.QueueRelease( new CountedResource( early ) );
	scene.Collect( nullptr ); // a swap: early moves to the older queue
	scene.QueueRelease( new CountedResource( late ) );

	int collections = 0;
	// The swap at the next multiple of 4 deletes the older queue. Early waits five collections in
	// all, the swap above and these four; late moves to the older queue when early is deleted and
	// goes four collections later.
	while ( 0 == early ) { scene.Collect( nullptr ); ++collections; }
	EXPECT_EQ( 4, collections ) << "queued just before a swap";
	collections = 0;
	while ( 0 == late ) { scene.Collect( nullptr ); ++collections; }
	EXPECT_EQ( 4, collections ) << "queued just after a swap: 8 in all";
	EXPECT_EQ( 1, early );
	EXPECT_EQ( 1, late );
	scene.QueueRelease( nullptr );
	// A null resource is not queued, and zero also shows that both queues have been emptied.
	EXPECT_EQ( 0, scene.NumQueuedReleases() );
}

TEST_F( FrameTest, MaskUniformsOfDeletedObjectsWaitForTheRenderer )
{
	TestShape* shape = AddShape( "s" );
	shape->SetMask( nullptr, new BitmapMask( 2.0f, 2.0f ) );
	// Deleting the shape also gives up its mask, whose uniform may still be in use by the
	// renderer; the count of 1 is that uniform, put off instead of deleted at once.
	Stage().DeleteChildAt( Stage().Find( shape ) );
	EXPECT_EQ( 1, GetDisplay().GetScene().NumQueuedReleases() );

	// An object that was never in a stage has nothing drawing with it.
	TestShape loose( "loose" );
	loose.SetMask( nullptr, new BitmapMask( 2.0f, 2.0f ) );
	loose.SetMask( nullptr, nullptr );
	// Replacing the mask with none gave up the loose shape's uniform without queueing it, so the 1
	// is still the first shape's.
	EXPECT_EQ( 1, GetDisplay().GetScene().NumQueuedReleases() );
}

TEST_F( FrameTest, TheSceneCollectsOrphansEveryThirtySecondPass )
{
	TestShape* shape = AddShape( "s" );
	shape->fLogDestruction = true;
	Stage().RemoveChild( L(), GetDisplay(), shape );
	Scene& scene = GetDisplay().GetScene();
	// Stops one pass short of a multiple of 32: the removed shape must still be in the orphanage
	// here, and the next pass must empty it.
	while ( 31 != scene.GetCollectCount() % 32 ) { scene.Collect( L() ); }
	EXPECT_EQ( 1, GetDisplay().GetOrphanage().NumChildren() );
	scene.Collect( L() );
	EXPECT_EQ( 0, GetDisplay().GetOrphanage().NumChildren() );
}

TEST_F( FrameTest, TheStageIsRuntimeStageAndItsProxyIsAStageObject )
{
	EXPECT_EQ( "true", Eval( "type( Runtime._stage ) == 'table' and Runtime._stage._proxy ~= nil" ) );
	EXPECT_STREQ( "StageObject", Stage().GetTypeName() );
	EXPECT_TRUE( GetDisplay().GetStageOffscreen().IsRenderTargetRoot() );
	EXPECT_FALSE( Stage().IsRenderTargetRoot() );
}

// The display library made the table when it was opened: its "new" functions only, the
// engine's own even after the game replaced one in its display table, and made once.
TEST_F( FrameTest, TheConstructorTableHoldsTheLibrarysNewFunctions )
{
	lua_State* state = L();
	const int top = lua_gettop( state );
	ASSERT_TRUE( GetDisplay().PushConstructorTable( state ) );
	// Pops the table that PushConstructorTable left on the stack and makes it reachable from the
	// scripts below.
	lua_setglobal( state, "constructors" );
	// pairs visits keys in no fixed order, so the script sorts the names before joining them.
	EXPECT_EQ( "newCircle,newContainer,newEmbossedText,newEmitter,newGroup,newImage,newImageRect,newLine,newMesh,"
		"newPolygon,newRect,newRoundedRect,newSnapshot,newSprite,newText",
		Eval( "(function() local t = {} for k in pairs( constructors ) do t[#t + 1] = k end "
		"table.sort( t ) return table.concat( t, ',' ) end)()" ) );
	// The game's replacement returns a string, so getting a table of width 3 proves that the
	// constructor table kept the engine's function.
	EXPECT_EQ( "true", Eval( "(function() display.newRect = function() return 'game' end "
		"local r = constructors.newRect( 1, 2, 3, 4 ) return type( r ) == 'table' and r.width == 3 end)()" ) );

	// lua_gettop merely has the right signature for an entry; it is never called, since the second
	// table must not be made.
	static const luaL_Reg kOther[] = { { "newThing", &lua_gettop }, { nullptr, nullptr } };
	GetDisplay().MakeConstructorTable( state, kOther );
	ASSERT_TRUE( GetDisplay().PushConstructorTable( state ) );
	lua_getfield( state, -1, "newThing" );
	EXPECT_TRUE( lua_isnil( state, -1 ) ) << "the table is made once";
	// Drops the table and the nil pushed above, returning the stack to its height at the start.
	lua_settop( state, top );
}

TEST_F( FrameTest, ThePendingObjectFactoryIsTakenOnce )
{
	// Left empty because the test compares its address and calls nothing in it.
	static const Display::ObjectFactory kFactory = {};
	Display& display = GetDisplay();
	EXPECT_EQ( nullptr, display.TakePendingObjectFactory() );
	display.SetPendingObjectFactory( &kFactory );
	EXPECT_TRUE( display.HasPendingObjectFactory() );
	EXPECT_EQ( &kFactory, display.TakePendingObjectFactory() );
	EXPECT_EQ( nullptr, display.TakePendingObjectFactory() );
}

TEST_F( FrameTest, RestartAndResizeRecomputeTheMapping )
{
	fRuntime.reset();
	fPlatform->surfaceWidth = 640;
	fPlatform->surfaceHeight = 960;
	MakeRuntime();
	ASSERT_TRUE( InitializeWith( "{}" ) );
	Display& display = GetDisplay();
	EXPECT_FALSE( display.HasWindowSizeChanged() );

	display.Restart( 320, 480 );
	EXPECT_EQ( 320, display.ContentWidth() );
	EXPECT_EQ( 480, display.ContentHeight() );

	TestSurface* surface = static_cast< TestSurface* >( display.GetScreenSurface() );
	// Changes the surface behind the display's back: HasWindowSizeChanged notices the difference,
	// but the mapping is recomputed by WindowSizeChanged. Content then becomes 800 wide on an 800
	// pixel surface, a scale of 1.
	surface->fWidth = 800;
	EXPECT_TRUE( display.HasWindowSizeChanged() );
	display.WindowSizeChanged();
	EXPECT_EQ( 800, display.ContentWidth() ) << "scale mode 0 follows the surface";
	EXPECT_FLOAT_EQ( 1.0f, display.ContentScaleX() );
}

} // namespace
