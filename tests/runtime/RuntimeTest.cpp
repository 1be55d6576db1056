// The Runtime on the host platform: frames from the timer, the engine clock across
// suspensions, application events, the platform and delegate hooks, and the seams to the
// display, physics and sound player.
#include "RuntimeTestSupport.h"

#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Rtt_HostTimer.h"
#include "Runtime/Rtt_CachedResource.h"
#include "Runtime/Rtt_MRuntimeAudioPlayer.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_RuntimeGuard.h"
#include "Runtime/Rtt_Scheduler.h"

#include <gmock/gmock.h>

#include <functional>

using namespace Rtt;
using RuntimeTest::RuntimeFixture;
using ::testing::ElementsAre;

namespace
{

// Drives a Runtime by moving the host clock with Advance, which answers the number of frames run,
// and checks counters, Lua globals and recorded calls. Lua listeners are registered before Start,
// because Start normally runs the first frame at once. A second fixture installs fake display and
// physics factories before the runtime is built, and the fakes write into one global list so that
// the order of calls across objects can be compared. Delegates and audio players are locals that
// the runtime holds by pointer, so tests detach them or destroy the runtime before they go out of
// scope.
class RuntimeFrames : public RuntimeFixture
{
};

// ----------------------------------------------------------------------------
// Frames
// ----------------------------------------------------------------------------

TEST_F( RuntimeFrames, FrameRateSetsTimerIntervalAndFramesFollowTheClock )
{
	// The interval is 1000 divided by the rate, cut to whole milliseconds: 30 gives 33 and 60
	// gives 16. So 330 ms at 30 fps holds 10 frames, and 32 ms falls just short of one.
	struct Case { U8 fps; U32 interval; double advance; int framesAfter; };
	const Case cases[] =
	{
		{ 30, 33, 330.0, 10 },
		{ 60, 16, 160.0, 10 },
		{ 30, 33, 32.0, 0 },
	};
	for ( const Case& c : cases )
	{
		// Each case gets a new runtime. The framework's own SetUp and TearDown enclose the loop,
		// so the pairs stay balanced.
		TearDown();
		SetUp();
		fRuntime->SetFPS( c.fps );
		Start();
		// The cast is unchecked; it relies on the host platform making its timers as HostTimer.
		HostTimer* timer = static_cast< HostTimer* >( fRuntime->GetTimer() );
		ASSERT_NE( nullptr, timer );
		EXPECT_EQ( c.interval, timer->GetInterval() ) << "fps " << (int)c.fps;
		EXPECT_TRUE( timer->IsRunning() );
		EXPECT_EQ( 1u, fRuntime->GetFrameCount() ) << "the first frame runs at once";
		EXPECT_EQ( c.framesAfter, Advance( c.advance ) );
		// The frame run by Start is counted here but not by Advance: 1 + 10 is 11 in the first two
		// cases, 1 + 0 in the third.
		EXPECT_EQ( 1u + c.framesAfter, fRuntime->GetFrameCount() );
	}
}

TEST_F( RuntimeFrames, DeferredUpdateDoesNotRunTheFirstFrameAtOnce )
{
	fRuntime->SetFlags( Runtime::kDeferUpdate, true );
	Start();
	EXPECT_EQ( 0u, fRuntime->GetFrameCount() );
	// One timer interval at the default rate, so the frame held back by the flag comes with the
	// first tick.
	Advance( 33 );
	EXPECT_EQ( 1u, fRuntime->GetFrameCount() );
}

TEST_F( RuntimeFrames, EnterFrameAndLateUpdateRunOncePerFrameInOrder )
{
	Run( R"(
		calls = {}
		frames = {}
		Runtime:addEventListener( "enterFrame", function( e )
			calls[#calls + 1] = "enter"
			frames[#frames + 1] = e.frame
			lastTime = e.time
		end )
		Runtime:addEventListener( "lateUpdate", function( e ) calls[#calls + 1] = "late" end )
	)" );
	Start();
	// Three intervals of 33 ms, which with the frame at Start makes four.
	Advance( 99 );

	EXPECT_EQ( 4u, fRuntime->GetFrameCount() );
	EXPECT_EQ( "enter late enter late enter late enter late", Eval( "table.concat( calls, ' ' )" ) );
	// The event carries the count from before its own frame is added, so it starts at 0 while
	// GetFrameCount ends at 4.
	EXPECT_EQ( "0 1 2 3", Eval( "table.concat( frames, ' ' )" ) );
	// The advance ends exactly on the third tick, so the time seen by the last listener is still
	// the current engine time.
	EXPECT_DOUBLE_EQ( fRuntime->GetElapsedMS(), EvalNumber( "lastTime" ) );
}

TEST_F( RuntimeFrames, SuspensionLeavesEngineTimeUnchangedAndSendsApplicationEvents )
{
	Run( R"(
		events = {}
		Runtime:addEventListener( "system", function( e ) events[#events + 1] = e.type end )
		Runtime:addEventListener( "_internalSystem", function( e ) events[#events + 1] = "internal:" .. e.type end )
	)" );
	Start();
	Advance( 100 );
	double before = EvalNumber( "system.getTimer()" );
	U32 frames = fRuntime->GetFrameCount();

	fRuntime->Suspend();
	EXPECT_TRUE( fRuntime->IsSuspended() );
	// The host clock does move by five seconds here; the runtime has to leave that span out of its
	// own time.
	EXPECT_EQ( 0, Advance( 5000 ) ) << "no frames while suspended";
	EXPECT_DOUBLE_EQ( before, EvalNumber( "system.getTimer()" ) );
	fRuntime->Resume();
	EXPECT_DOUBLE_EQ( before, EvalNumber( "system.getTimer()" ) ) << "no jump on resume";

	EXPECT_EQ( frames, fRuntime->GetFrameCount() );
	// 40 ms is enough for one 33 ms interval but not for two, so exactly one frame follows.
	Advance( 40 );
	EXPECT_DOUBLE_EQ( before + 40.0, EvalNumber( "system.getTimer()" ) );
	EXPECT_EQ( frames + 1, fRuntime->GetFrameCount() );

	// The order is mirrored: the public event goes out first on suspending and last on resuming,
	// with the internal ones between them.
	EXPECT_EQ( "applicationSuspend internal:applicationSuspend internal:applicationResume applicationResume",
		Eval( "table.concat( events, ' ' )" ) );
	EXPECT_EQ( 1, fPlatform->GetSuspendCount() );
	EXPECT_EQ( 1, fPlatform->GetResumeCount() );
}

TEST_F( RuntimeFrames, SuspendingTwiceChangesNothingMore )
{
	Run( "n = 0; Runtime:addEventListener( 'system', function() n = n + 1 end )" );
	Start();
	Advance( 50 );
	fRuntime->Suspend();
	Advance( 1000 );
	// Taken a second into the suspension. If the second Suspend marked a new starting point, the
	// time before it could leak into the engine clock on resume.
	double t = fRuntime->GetElapsedMS();
	fRuntime->Suspend();
	Advance( 1000 );
	fRuntime->Resume();
	EXPECT_DOUBLE_EQ( t, fRuntime->GetElapsedMS() );
	EXPECT_EQ( "2", Eval( "n" ) ) << "one suspend and one resume event";
}

TEST_F( RuntimeFrames, BeforeTheApplicationLoadedOnlyInternalEventsAreSent )
{
	Run( R"(
		events = {}
		Runtime:addEventListener( "system", function( e ) events[#events + 1] = e.type end )
		Runtime:addEventListener( "_internalSystem", function( e ) events[#events + 1] = "internal:" .. e.type end )
	)" );
	// The false starts the runtime without marking the application as loaded, which is what holds
	// back the public "system" events.
	Start( false );
	// The argument asks for events, yet only the internal listener hears of it.
	fRuntime->Suspend( true );
	fRuntime->Resume( true );
	EXPECT_EQ( "internal:applicationSuspend internal:applicationResume", Eval( "table.concat( events, ' ' )" ) );
}

TEST_F( RuntimeFrames, SuspendWithoutEventsSendsNothing )
{
	Run( "n = 0; Runtime:addEventListener( 'system', function() n = n + 1 end )" );
	Start();
	fRuntime->Suspend( false );
	fRuntime->Resume( false );
	EXPECT_EQ( "0", Eval( "n" ) );
	EXPECT_FALSE( fRuntime->IsSuspended() );
}

TEST_F( RuntimeFrames, TaskThatSuspendsSkipsThatFramesUpdate )
{
	struct SuspendTask : SchedulerTask
	{
		// Passing false keeps application events out, so the test sees only the effect on the
		// frame.
		void operator()( Scheduler& s ) override { s.GetOwner().Suspend( false ); }
	};
	Run( "n = 0; Runtime:addEventListener( 'enterFrame', function() n = n + 1 end )" );
	Start();
	ASSERT_EQ( "1", Eval( "n" ) );
	// The test keeps no pointer to the task and does not delete it after handing it over.
	fRuntime->GetScheduler().Append( new SuspendTask );
	// Calls the frame directly, without the timer. The task runs ahead of the update, so once it
	// has suspended the runtime, neither the enterFrame event nor the frame count moves on.
	fRuntime->ProcessFrame();
	EXPECT_EQ( "1", Eval( "n" ) );
	EXPECT_EQ( 1u, fRuntime->GetFrameCount() );
	EXPECT_TRUE( fRuntime->IsSuspended() );
}

TEST_F( RuntimeFrames, TaskAppendedByATaskRunsInTheFollowingFrame )
{
	struct Record : SchedulerTask
	{
		explicit Record( std::vector< U32 >* log, bool spawn ) : fLog( log ), fSpawn( spawn ) {}
		void operator()( Scheduler& s ) override
		{
			// The count has not yet been raised when tasks run, so the second frame logs 1 and the
			// third logs 2.
			fLog->push_back( s.GetOwner().GetFrameCount() );
			if ( fSpawn ) { s.Append( new Record( fLog, false ) ); }
		}
		std::vector< U32 >* fLog;
		bool fSpawn;
	};
	std::vector< U32 > ran;
	Start();
	fRuntime->GetScheduler().Append( new Record( &ran, true ) );
	Advance( 33 );
	// If the appended task ran in the same pass, the log would already hold 1 twice.
	EXPECT_THAT( ran, ElementsAre( 1u ) );
	Advance( 33 );
	EXPECT_THAT( ran, ElementsAre( 1u, 2u ) );
}

TEST_F( RuntimeFrames, DispatchEventRunsBetweenThePlatformHooks )
{
	struct ProbeEvent : MEvent
	{
		ProbeEvent( HostPlatform& p, int* depth ) : fPlatform( p ), fDepth( depth ) {}
		const char* Name() const override { return "probe"; }
		// Reads the nesting depth while the event is being delivered, which is the only moment it
		// can show that the platform's begin hook has run and its end hook has not.
		void Dispatch( lua_State*, Runtime& ) const override { *fDepth = fPlatform.GetRuntimeDepth(); }
		HostPlatform& fPlatform;
		int* fDepth;
	};
	// Starts at a value no depth can have, so an event that is never dispatched fails the check.
	int depth = -1;
	// Taken as a baseline because building the runtime may already have entered Lua.
	int begins = fPlatform->GetBeginRuntimeCount();
	fRuntime->DispatchEvent( ProbeEvent( *fPlatform, &depth ) );
	EXPECT_EQ( 1, depth );
	EXPECT_EQ( begins + 1, fPlatform->GetBeginRuntimeCount() );
	EXPECT_EQ( 0, fPlatform->GetRuntimeDepth() );
}

TEST_F( RuntimeFrames, DispatchedEventsReachRuntimeListenersWithTheirFields )
{
	// The call to tostring lets a missing type become the text "nil"; joining nil itself would
	// raise a Lua error.
	Run( "seen = nil; Runtime:addEventListener( 'system', function( e ) seen = e.name .. ':' .. tostring( e.type ) end )" );
	// Without this flag the public system events are held back and the listener would not run.
	fRuntime->SetFlags( Runtime::kIsApplicationLoaded, true );
	fRuntime->DispatchSystemEvent( 1 );
	EXPECT_EQ( "system:applicationStart", Eval( "seen" ) );
	fRuntime->DispatchSystemEvent( 99 );
	EXPECT_EQ( "system:nil", Eval( "seen" ) ) << "an unknown type leaves the field out";
}

TEST_F( RuntimeFrames, CriticalSectionInTheRegistryCallsThePlatformHooks )
{
	lua_getfield( L(), LUA_REGISTRYINDEX, Lua::kCriticalSectionKey );
	// A light pointer carries no type, so it has to be read back as the very base class it is
	// compared with. In a class with several bases, the address of one base can differ from that
	// of the whole object.
	const MCriticalSection* section = static_cast< const MCriticalSection* >( lua_touserdata( L(), -1 ) );
	lua_pop( L(), 1 );
	ASSERT_EQ( static_cast< const MCriticalSection* >( fRuntime.get() ), section );
	section->Begin();
	EXPECT_EQ( 1, fPlatform->GetRuntimeDepth() );
	section->End();
	EXPECT_EQ( 0, fPlatform->GetRuntimeDepth() );
	{
		// The guard makes the same pair of calls through its scope, so leaving the block has to
		// bring the depth back to 0.
		RuntimeGuard guard( *fRuntime );
		EXPECT_EQ( 1, fPlatform->GetRuntimeDepth() );
	}
	EXPECT_EQ( 0, fPlatform->GetRuntimeDepth() );
}

// The argument decides whether a missing table is made; without it a missing table is pushed as
// nil. Each call leaves one value on the Lua stack, so each is matched by a pop.
TEST_F( RuntimeFrames, LaunchArgumentsAreMadeOnceAndReleased )
{
	fRuntime->PushLaunchArgs( false );
	EXPECT_TRUE( lua_isnil( L(), -1 ) );
	lua_pop( L(), 1 );

	fRuntime->PushLaunchArgs( true );
	ASSERT_TRUE( lua_istable( L(), -1 ) );
	lua_pushstring( L(), "x" );
	lua_setfield( L(), -2, "url" );
	lua_pop( L(), 1 );

	// Finding "url" again shows that this is the table made above and not a new one.
	fRuntime->PushLaunchArgs( false );
	lua_getfield( L(), -1, "url" );
	EXPECT_STREQ( "x", lua_tostring( L(), -1 ) );
	// Removes the string and the table under it.
	lua_pop( L(), 2 );

	fRuntime->ReleaseLaunchArgs();
	fRuntime->PushLaunchArgs( false );
	EXPECT_TRUE( lua_isnil( L(), -1 ) );
	lua_pop( L(), 1 );
}

// ----------------------------------------------------------------------------
// Delegate and creation
// ----------------------------------------------------------------------------

struct RecordingDelegate : MRuntimeDelegate
{
	// Mutable because the hooks are const but still have to record their calls.
	mutable std::vector< std::string > calls;
	void DidInitLuaLibraries( const Runtime& ) const override { calls.push_back( "DidInitLuaLibraries" ); }
	void WillSuspend( const Runtime& ) const override { calls.push_back( "WillSuspend" ); }
	void DidSuspend( const Runtime& ) const override { calls.push_back( "DidSuspend" ); }
	void WillResume( const Runtime& ) const override { calls.push_back( "WillResume" ); }
	void DidResume( const Runtime& ) const override { calls.push_back( "DidResume" ); }
	void WillDestroy( const Runtime& ) const override { calls.push_back( "WillDestroy" ); }
};

TEST_F( RuntimeFrames, DelegateHooksFollowTheRunState )
{
	RecordingDelegate d;
	fRuntime->SetDelegate( &d );
	Start();
	fRuntime->Suspend();
	fRuntime->Suspend(); // already suspended: no delegate calls
	fRuntime->Resume();
	fRuntime->Resume(); // already running: no delegate calls
	// Destroyed inside the test, while the delegate still exists, because destruction calls
	// WillDestroy on it.
	fRuntime.reset();
	EXPECT_THAT( d.calls, ElementsAre( "WillSuspend", "DidSuspend", "WillResume", "DidResume", "WillDestroy" ) );
}

TEST_F( RuntimeFrames, DelegateRegistersItsLibrariesDuringInitialize )
{
	// The fixture's runtime has already been initialized, so its library hook can no longer be
	// observed; a new one is built step by step.
	fRuntime.reset();
	RecordingDelegate d;
	fRuntime.reset( new Runtime( *fPlatform ) );
	// Has to come before Initialize, which is where the library hook is called.
	fRuntime->SetDelegate( &d );
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
	EXPECT_THAT( d.calls, ElementsAre( "DidInitLuaLibraries" ) );
	// The delegate is a local and goes away before the fixture destroys the runtime, which would
	// otherwise call WillDestroy through a dangling pointer.
	fRuntime->SetDelegate( nullptr );
}

// Kept outside Lua because the Lua state is gone by the time the count is checked.
int sExitEvents = 0;

int
CountExitEvent( lua_State* )
{
	++sExitEvents;
	return 0;
}

TEST_F( RuntimeFrames, DestructionSendsApplicationExitWhenLoaded )
{
	for ( bool loaded : { true, false } )
	{
		TearDown();
		SetUp();
		sExitEvents = 0;
		lua_register( L(), "countExit", &CountExitEvent );
		Run( "Runtime:addEventListener( 'system', function( e ) if e.type == 'applicationExit' then countExit() end end )" );
		fRuntime->SetFlags( Runtime::kIsApplicationLoaded, loaded );
		// The exit event has to go out while the Lua state is still open, or the listener could
		// not reach countExit.
		fRuntime.reset();
		EXPECT_EQ( loaded ? 1 : 0, sExitEvents );
	}
}

// Stands for a platform that cannot make a timer: CreateTimer answers null, and the runtime has to
// count the failure and carry on.
class NoTimerPlatform : public HostPlatform
{
	public:
		NoTimerPlatform( const char* dir ) : HostPlatform( dir, nullptr, HostClock::kManualClock ) {}
		PlatformTimer* CreateTimer( MCallback& ) override { return nullptr; }
};

TEST_F( RuntimeFrames, MissingTimerIsReportedAndTheRuntimeStillWorks )
{
	// Declared before the runtime, which keeps using it and is therefore destroyed first.
	NoTimerPlatform platform( fDir->Path().c_str() );
	Runtime runtime( platform );
	EXPECT_EQ( 1, platform.GetCreationFailureCount() );
	EXPECT_EQ( nullptr, runtime.GetTimer() );
	EXPECT_NE( nullptr, runtime.VMState() );
	// The failure is counted on the platform it happened on and leaves the fixture's own platform
	// untouched.
	EXPECT_EQ( 0, fPlatform->GetCreationFailureCount() );
}

// ----------------------------------------------------------------------------
// Resource library
// ----------------------------------------------------------------------------

TEST_F( RuntimeFrames, CachedResourcesRegisterUnderTheirKeyAndKeepUseOrder )
{
	Runtime::ResourceLibrary& library = fRuntime->GetResourceLibrary();
	// The constructor enters the resource in the library under its key. A new resource holds no
	// reference yet, so one Retain and one Release bring it to its end and take the entry out.
	CachedResource* a = new CachedResource( library, "a" );
	a->Retain();
	CachedResource* b = new CachedResource( library, "b" );
	b->Retain();
	EXPECT_EQ( a, library.GetResource( "a" ) );
	EXPECT_EQ( b, library.GetResource( "b" ) );
	EXPECT_EQ( nullptr, library.GetResource( "c" ) );
	EXPECT_EQ( nullptr, library.GetResource( nullptr ) );

	// Least recently used first: a, b; after using a: b, a.
	EXPECT_EQ( b, a->GetNext() );
	// Moves the resource to the most recently used end of the list, so it now follows b.
	library.MarkUsed( *a );
	EXPECT_EQ( a, b->GetNext() );

	b->Release();
	EXPECT_EQ( nullptr, library.GetResource( "b" ) );
	EXPECT_EQ( a, library.GetResource( "a" ) );
	a->Release();
	EXPECT_EQ( nullptr, library.GetResource( "a" ) );
}

TEST_F( RuntimeFrames, ReplacedResourceIsNotClearedByItsPredecessor )
{
	Runtime::ResourceLibrary& library = fRuntime->GetResourceLibrary();
	CachedResource* first = new CachedResource( library, "k" );
	first->Retain();
	CachedResource* second = new CachedResource( library, "k" );
	second->Retain();
	// The key already belongs to the second resource. Clearing the entry by key alone, without
	// checking whose it is, would lose a resource still in use.
	first->Release();
	EXPECT_EQ( second, library.GetResource( "k" ) );
	second->Release();
	EXPECT_EQ( nullptr, library.GetResource( "k" ) );
}

// ----------------------------------------------------------------------------
// Seams: display, physics, sound player
// ----------------------------------------------------------------------------

std::vector< std::string > sSeamCalls;

// Records the calls that the runtime makes on its display and passes the physics step back to it,
// as a display does from within its update.
class FakeDisplay : public MRuntimeDisplay
{
	public:
		explicit FakeDisplay( Runtime& runtime ) : fRuntime( runtime ) {}
		~FakeDisplay() override { sSeamCalls.push_back( "display deleted" ); }
		void SetPhysicsStepCallback( MPhysicsStepCallback* callback ) override { fStep = callback; }
		void Start() override { sSeamCalls.push_back( "Start" ); }
		void Update() override
		{
			sSeamCalls.push_back( "Update" );
			// The step callback is run inside Update, which puts the physics step after the update
			// and before the render. It stays null until the runtime sets it.
			if ( fStep ) { fStep->StepPhysicsWorld(); }
		}
		void Render() override { sSeamCalls.push_back( "Render" ); }
		void Collect( lua_State* ) override { sSeamCalls.push_back( "Collect" ); }
		void ReleaseOrphans( lua_State* ) override { sSeamCalls.push_back( "ReleaseOrphans" ); }
		// Leaves one table on the Lua stack; the runtime publishes it as Runtime._stage, where the
		// test finds its "kind" field.
		bool PushStage( lua_State* L ) override
		{
			lua_newtable( L );
			lua_pushstring( L, "stage" );
			lua_setfield( L, -2, "kind" );
			return true;
		}
		void Teardown() override { sSeamCalls.push_back( "Teardown" ); }

		static MRuntimeDisplay* Make( Runtime& runtime ) { return new FakeDisplay( runtime ); }

	private:
		Runtime& fRuntime;
		MPhysicsStepCallback* fStep = nullptr;
};

// Records the physics calls as text. Times are turned into whole numbers so that the entries
// compare exactly.
class FakePhysics : public MRuntimePhysics
{
	public:
		~FakePhysics() override { sSeamCalls.push_back( "physics deleted" ); }
		// An interval of 1/60 second becomes "interval 60"; adding a half before the cut keeps a
		// float result just under 60 from turning into 59.
		void SetFrameInterval( float seconds ) override { sSeamCalls.push_back( "interval " + std::to_string( (int)( 1.0f / seconds + 0.5f ) ) ); }
		// Seconds become rounded milliseconds: 0.016 is logged as "Step 16".
		void Step( Runtime&, float now ) override { sSeamCalls.push_back( "Step " + std::to_string( (int)( now * 1000.0f + 0.5f ) ) ); }
		void DetachListener() override { sSeamCalls.push_back( "DetachListener" ); }
		void StopWorld() override { sSeamCalls.push_back( "StopWorld" ); }

		static MRuntimePhysics* Make( Rtt_Allocator* ) { return new FakePhysics; }
};

class RuntimeSeams : public RuntimeFixture
{
	protected:
		void SetUp() override
		{
			sSeamCalls.clear();
			// The factories are static and are consulted when a runtime is built, so they have to
			// be in place before the base SetUp builds one.
			Runtime::SetDisplayFactory( &FakeDisplay::Make );
			Runtime::SetPhysicsFactory( &FakePhysics::Make );
			RuntimeFixture::SetUp();
		}
		void TearDown() override
		{
			RuntimeFixture::TearDown();
			// Cleared so that later tests with the plain fixture do not get the fakes.
			Runtime::SetDisplayFactory( nullptr );
			Runtime::SetPhysicsFactory( nullptr );
		}
};

TEST_F( RuntimeSeams, FrameDrivesTheDisplayAndPhysicsStep )
{
	// The stage is already there before Start, since it is pushed while the runtime is being set
	// up.
	EXPECT_EQ( "stage", Eval( "Runtime._stage.kind" ) );
	sSeamCalls.clear();
	fRuntime->SetFPS( 60 );
	Start();
	EXPECT_THAT( sSeamCalls, ElementsAre( "interval 60", "Start", "Update", "Step 0", "Render", "Collect" ) );

	sSeamCalls.clear();
	// Turns off the render call alone; the update, the physics step and the collecting go on.
	fRuntime->SetFlags( Runtime::kRenderDisabled, true );
	Advance( 16 );
	EXPECT_THAT( sSeamCalls, ElementsAre( "Update", "Step 16", "Collect" ) );

	// The render-only step neither updates nor counts a frame.
	sSeamCalls.clear();
	U32 frames = fRuntime->GetFrameCount();
	fRuntime->Render();
	EXPECT_THAT( sSeamCalls, ElementsAre( "Render", "Collect" ) );
	EXPECT_EQ( frames, fRuntime->GetFrameCount() );
}

// Work that enters Lua nests (a listener calls something that runs another listener at once,
// an event is dispatched from inside a frame): only the outermost scope collects the
// display's removed objects, so that no nested call frees what the work around it still
// points to.
TEST_F( RuntimeSeams, OnlyTheOutermostScopeCollects )
{
	Start();
	sSeamCalls.clear();
	{
		RuntimeGuard outer( *fRuntime );
		{
			RuntimeGuard inner( *fRuntime );
		}
		// Dispatching opens a scope of its own, which is nested here and so must not collect.
		fRuntime->DispatchInternalSystemEvent( 0 );
		EXPECT_THAT( sSeamCalls, ElementsAre() );
	}
	EXPECT_THAT( sSeamCalls, ElementsAre( "Collect" ) );

	sSeamCalls.clear();
	// The same call, now with no guard around it, is the outermost scope and collects once.
	fRuntime->DispatchInternalSystemEvent( 0 );
	EXPECT_THAT( sSeamCalls, ElementsAre( "Collect" ) );
}

TEST_F( RuntimeSeams, TaskThatSuspendsStillRendersAndCollects )
{
	struct SuspendTask : SchedulerTask
	{
		void operator()( Scheduler& s ) override { s.GetOwner().Suspend( false ); }
	};
	Start();
	sSeamCalls.clear();
	fRuntime->GetScheduler().Append( new SuspendTask );
	fRuntime->ProcessFrame();
	// The update and its physics step are skipped, but the frame still draws and frees what was
	// removed.
	EXPECT_THAT( sSeamCalls, ElementsAre( "Render", "Collect" ) );
}

TEST_F( RuntimeSeams, CollectGarbageReleasesOrphansAndDestructionTearsDownInOrder )
{
	sSeamCalls.clear();
	// Reaches ReleaseOrphans and not Collect, which belongs to the end of a scope.
	fRuntime->CollectGarbage();
	EXPECT_THAT( sSeamCalls, ElementsAre( "ReleaseOrphans" ) );

	// The display is torn down before the Lua state closes and again after it (for what the
	// finalizers made at the close), and deleted after both.
	sSeamCalls.clear();
	fRuntime.reset();
	// Physics lets go of its listener before the display is deleted, and its world is stopped only
	// after that.
	EXPECT_THAT( sSeamCalls, ElementsAre( "Teardown", "Teardown", "DetachListener", "display deleted", "StopWorld", "physics deleted" ) );
}

// Keeps its own call list and two state flags. The flags answer the runtime's queries, so each
// call it makes changes what it is told next.
class FakeAudioPlayer : public MRuntimeAudioPlayer
{
	public:
		void RuntimeWillSuspend() override { calls.push_back( "suspend" ); fSuspended = true; }
		void RuntimeWillResume() override { calls.push_back( "resume" ); fSuspended = false; }
		bool IsRuntimeSuspended() const override { return fSuspended; }
		void BeginInterruption() override { calls.push_back( "begin" ); fInterrupted = true; }
		void EndInterruption() override { calls.push_back( "end" ); fInterrupted = false; }
		bool IsInterrupted() const override { return fInterrupted; }
		void Shutdown() override { calls.push_back( "shutdown" ); }

		std::vector< std::string > calls;
		bool fSuspended = false;
		bool fInterrupted = false;
};

TEST_F( RuntimeFrames, BackgroundModesDecideWhatSuspensionStops )
{
	struct Case { U32 modes; bool soundSuspended; };
	// Without modes both the sound and the platform are suspended. Background audio keeps the
	// sound going; 0x2 does not, but like any nonzero mode here it keeps the platform's suspend
	// hook from being called.
	const Case cases[] = { { 0, true }, { Runtime::kBackgroundAudio, false }, { 0x2, true } };
	for ( const Case& c : cases )
	{
		TearDown();
		SetUp();
		FakeAudioPlayer player;
		fRuntime->SetAudioPlayer( &player );
		Start();
		fRuntime->SetBackgroundModes( c.modes, true );
		fRuntime->Suspend();
		EXPECT_TRUE( fRuntime->IsSuspended() );
		EXPECT_EQ( c.soundSuspended, player.fSuspended ) << "modes " << c.modes;
		EXPECT_EQ( 0 == c.modes ? 1 : 0, fPlatform->GetSuspendCount() ) << "the platform hook only without background modes";
		EXPECT_EQ( 0, Advance( 100 ) );

		fRuntime->Resume();
		// Resume clears the modes, so they apply to one suspension and have to be set again before
		// the next.
		EXPECT_EQ( 0u, fRuntime->GetBackgroundModes() );
		EXPECT_FALSE( player.fSuspended );
		EXPECT_EQ( 1, Advance( 33 ) );
		// The player ends with this pass of the loop, while the runtime lives until the next
		// TearDown and would call Shutdown on it.
		fRuntime->SetAudioPlayer( nullptr );
	}
}

TEST_F( RuntimeFrames, ResumeEndsAnAudioInterruptionAndDestructionShutsThePlayerDown )
{
	FakeAudioPlayer player;
	fRuntime->SetAudioPlayer( &player );
	Start();
	player.BeginInterruption();
	// The runtime was never suspended, so this resume changes no run state; it still ends the
	// interruption, and the list below holds no "resume".
	fRuntime->Resume();
	EXPECT_FALSE( player.fInterrupted );
	// Done while the player still exists, because destruction calls its Shutdown.
	fRuntime.reset();
	EXPECT_THAT( player.calls, ElementsAre( "begin", "end", "shutdown" ) );
}

} // namespace
