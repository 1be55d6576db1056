/*
 * Builds the engine instance, drives its frames, suspends and resumes it, and takes it apart in a
 * set order. A frame runs the scheduler, then updates through the display or, without one, steps
 * physics and sends the frame events itself, and then renders. The run state ties these parts
 * together: BeginRunLoop, Suspend and Resume change it, and the engine clock reads it so that it
 * stands still while suspended. The display, physics world and sound player may be null, so the
 * code tests them before use.
 */
#include "Runtime/Rtt_Runtime.h"

#include "Core/Rtt_Time.h"
#include "Events/Rtt_FrameEvent.h"
#include "Events/Rtt_MEvent.h"
#include "Events/Rtt_SystemEvent.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_CachedResource.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeAudioPlayer.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_PlatformTimer.h"
#include "Runtime/Rtt_RuntimeGuard.h"
#include "Runtime/Rtt_Scheduler.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The constructor calls this in the middle of its initialiser list, before the Lua context, timer,
// scheduler and physics world are set, so a factory must not reach for those through the Runtime.
RuntimeDisplayFactory sDisplayFactory = nullptr;
RuntimePhysicsFactory sPhysicsFactory = nullptr;
// The constructor does not call this one: fAudioPlayer starts null and is filled in through
// SetAudioPlayer.
RuntimeAudioPlayerFactory sAudioPlayerFactory = nullptr;

} // namespace

void
Runtime::SetDisplayFactory( RuntimeDisplayFactory factory )
{
	sDisplayFactory = factory;
}

void
Runtime::SetPhysicsFactory( RuntimePhysicsFactory factory )
{
	sPhysicsFactory = factory;
}

void
Runtime::SetAudioPlayerFactory( RuntimeAudioPlayerFactory factory )
{
	sAudioPlayerFactory = factory;
}

RuntimeAudioPlayerFactory
Runtime::GetAudioPlayerFactory()
{
	return sAudioPlayerFactory;
}

// ----------------------------------------------------------------------------
// Resource library: a table in the Lua registry under the Runtime's address maps keys
// to resources; the resources form a use-ordered list closed by the Runtime's sentinel.
// ----------------------------------------------------------------------------

namespace
{

// Pushes the resource table; with create, makes it when missing. Answers false (pushing
// nothing) when there is no table.
bool
PushResourceTable( lua_State* L, const Runtime* owner, bool create )
{
	// A light userdata key cannot collide with string keys or with the integer slots that luaL_ref
	// hands out in the same registry.
	lua_pushlightuserdata( L, const_cast< Runtime* >( owner ) );
	lua_rawget( L, LUA_REGISTRYINDEX );
	if ( lua_istable( L, -1 ) ) { return true; }
	lua_pop( L, 1 );
	if ( ! create ) { return false; }

	lua_newtable( L );
	lua_pushlightuserdata( L, const_cast< Runtime* >( owner ) );
	// lua_rawset pops the key and this copy, which leaves the original table on the stack for the
	// caller.
	lua_pushvalue( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );
	return true;
}

} // namespace

CachedResource*
Runtime::Library::GetResource( const char* key ) const
{
	lua_State* L = fOwner.VMState();
	if ( ! L || ! key ) { return nullptr; }
	if ( ! PushResourceTable( L, &fOwner, false ) ) { return nullptr; }
	lua_getfield( L, -1, key );
	void* found = lua_islightuserdata( L, -1 ) ? lua_touserdata( L, -1 ) : nullptr;
	lua_pop( L, 2 );
	// The table is in the registry, which a game may edit: the answer is a resource only
	// when the library's own list holds it under that key.
	for ( CachedResource* r = fOwner.fResourceList->GetNext(); found && r != fOwner.fResourceList; r = r->GetNext() )
	{
		// The stored pointer is compared but not dereferenced until a list member has the same
		// address. A listed resource whose own key differs from the one asked for gives null.
		if ( r == found ) { return r->GetKey() && 0 == strcmp( r->GetKey(), key ) ? r : nullptr; }
	}
	return nullptr;
}

void
Runtime::Library::SetResource( CachedResource* resource, const char* key )
{
	if ( ! key ) { return; }
	lua_State* L = fOwner.VMState();
	if ( resource )
	{
		if ( L && PushResourceTable( L, &fOwner, true ) )
		{
			lua_pushlightuserdata( L, resource );
			lua_setfield( L, -2, key );
			lua_pop( L, 1 );
		}
		// Puts the resource in the library's list. Without this GetResource would refuse it, even
		// with its table entry in place.
		MarkUsed( *resource );
	}
	else
	{
		// The lookup has to come before the entry is set to nil, because GetResource finds the
		// resource through that entry.
		CachedResource* existing = GetResource( key );
		if ( existing ) { existing->Unlink(); }
		if ( L && PushResourceTable( L, &fOwner, false ) )
		{
			lua_pushnil( L );
			lua_setfield( L, -2, key );
			lua_pop( L, 1 );
		}
	}
}

Rtt_Allocator*
Runtime::Library::Allocator() const
{
	return fOwner.Allocator();
}

void
Runtime::Library::MarkUsed( CachedResource& resource )
{
	// The list is a ring, so the place before the sentinel is its tail: the latest used resource
	// sits there and the least recently used one follows the sentinel. GetResource does not move a
	// resource; callers mark the use themselves.
	resource.InsertBefore( *fOwner.fResourceList );
}

// ----------------------------------------------------------------------------

Runtime::Runtime( MPlatform& platform, MCallback* callback )
:	fLaunchReport( platform.GetAllocator() ),
	fAllocator( platform.GetAllocator() ),
	fPlatform( platform ),
	fStartTime( platform.GetAbsoluteTime() ),
	fSuspendedTotal( 0 ),
	fSuspendTime( 0 ),
	fFPS( 30 ),
	fRunState( kNotStarted ),
	fFlags( 0 ),
	fResourceLibrary( *this ),
	fResourceList( new CachedResource( fResourceLibrary, nullptr ) ),
	fDisplay( sDisplayFactory ? sDisplayFactory( *this ) : nullptr ),
	fVMContext( LuaContext::New( fAllocator, platform, this ) ),
	fTimer( platform.CreateTimer( callback ? *callback : static_cast< MCallback& >( *this ) ) ),
	fScheduler( new Scheduler( *this ) ),
	fArchive( nullptr ),
	fArchiveDestructor( nullptr ),
	fPhysicsWorld( sPhysicsFactory ? sPhysicsFactory( fAllocator ) : nullptr ),
	fBackendName( "glBackend" ),
	fBackendParameter( nullptr ),
	fAudioPlayer( nullptr ),
	fBackgroundModes( 0 ),
	fFrameCount( 0 ),
	fLaunchArgsRef( LUA_NOREF ),
	fSettingsOwner( platform.GetAllocator() ),
	fPluginSettingsRef( LUA_NOREF ),
	fPluginCount( 0 ),
	fDelegate( nullptr ),
	fHostFlag( false ),
	fInErrorHandler( false ),
	fContentSettings(),
	fUnhandledErrorCount( 0 ),
	fMainChunkStatus( -1 ),
	fGuardDepth( 0 ),
	fObjectHolds( 0 )
{
	// The Runtime's own reference to the sentinel, given back by Release at the end of the
	// destructor.
	fResourceList->Retain();

	if ( ! fVMContext || ! fTimer )
	{
		platform.ReportRuntimeCreationFailure( nullptr, nullptr );
	}
}

Runtime::~Runtime()
{
	if ( fDelegate ) { fDelegate->WillDestroy( *this ); }

	// Has to go out before the Lua state closes. Nothing is sent if the application was never
	// loaded.
	DispatchSystemEvent( SystemEvent::kOnAppExit );

	// No frame runs from here on.
	if ( fTimer ) { fTimer->Stop(); }

	// Canvases let go of their objects before the close collects the objects' Lua side.
	if ( fDisplay ) { fDisplay->Teardown(); }

	// The Lua state closes while everything it can reach lives: the finalizers that run at
	// the close, and what they ask for (a module from the archive or a plug-in, a display
	// object or a texture, a sound, a timer, a body), find the runtime whole. What they leave
	// queued is dropped with the scheduler.
	LuaContext::Delete( fVMContext );
	// From here VMState answers null, so later teardown steps that ask for the Lua state find
	// none.
	fVMContext = nullptr;
	// The registry slots went with the state, so the references are just forgotten rather than
	// released with luaL_unref.
	fLaunchArgsRef = LUA_NOREF;
	fPluginSettingsRef = LUA_NOREF;
	SetFlags( kIsApplicationExecuting, false );

	// Canvases the finalizers made go as the others went.
	if ( fDisplay ) { fDisplay->Teardown(); }

	if ( fAudioPlayer )
	{
		fAudioPlayer->Shutdown();
		fAudioPlayer = nullptr;
	}

	if ( fArchive && fArchiveDestructor ) { fArchiveDestructor( fArchive ); }
	fArchive = nullptr;
	delete fScheduler;
	fScheduler = nullptr;

	delete fTimer;
	fTimer = nullptr;

	// The world goes in two steps: it lets go of display resources while the display lives, and is
	// destroyed after it, so GetPhysicsWorld still answers a world while the display is being
	// deleted.
	if ( fPhysicsWorld ) { fPhysicsWorld->DetachListener(); }
	delete fDisplay;
	fDisplay = nullptr;
	if ( fPhysicsWorld )
	{
		fPhysicsWorld->StopWorld();
		delete fPhysicsWorld;
		fPhysicsWorld = nullptr;
	}

	// Resources that outlive the Runtime must not point at the sentinel.
	while ( fResourceList->GetNext() != fResourceList )
	{
		// Takes the first entry each time instead of walking on, since unlinking changes the links
		// a walk would follow.
		fResourceList->GetNext()->Unlink();
	}
	fResourceList->Release();
	fResourceList = nullptr;
}

lua_State*
Runtime::VMState() const
{
	return fVMContext ? fVMContext->L() : nullptr;
}

void
Runtime::SetArchive( Archive* archive, ArchiveDestructor destroy )
{
	// The old archive is destroyed with its own destructor, before the new one is stored. Setting
	// the same archive again keeps it and replaces just the destructor.
	if ( fArchive && fArchive != archive && fArchiveDestructor )
	{
		fArchiveDestructor( fArchive );
	}
	fArchive = archive;
	fArchiveDestructor = destroy;
}

void
Runtime::SetFlags( U16 mask, bool on )
{
	// For example, flags 0x000C with mask 0x0008 turned off become 0x0004; the other bits stay.
	fFlags = on ? ( fFlags | mask ) : ( fFlags & ~mask );
}

void
Runtime::SetBackgroundModes( U32 mask, bool on )
{
	fBackgroundModes = on ? ( fBackgroundModes | mask ) : ( fBackgroundModes & ~mask );
}

// ----------------------------------------------------------------------------
// Frames
// ----------------------------------------------------------------------------

void
Runtime::operator()()
{
	ProcessFrame();
}

void
Runtime::Begin() const
{
	fPlatform.BeginRuntime( *this );
}

void
Runtime::End() const
{
	fPlatform.EndRuntime( *this );
}

void
Runtime::ProcessFrame()
{
	// Held until the frame ends, so guards opened by events dispatched inside it are nested, and
	// removed display objects are not collected before rendering is over.
	RuntimeGuard guard( *this );

	// Read before the scheduler runs, because a task may call Suspend. A change from 0 to 1 skips
	// the update, while a frame requested when already suspended (1 before and after) still
	// updates.
	S8 prior = fRunState;
	// The task queued by LoadApplication runs here, so the main chunk comes before the first
	// enterFrame.
	fScheduler->Run();

	// A task that suspended the runtime skips this frame's update.
	if ( ! ( kSuspended != prior && kSuspended == fRunState ) )
	{
		if ( fDisplay )
		{
			fDisplay->Update();
		}
		else
		{
			UpdateWithoutDisplay();
		}
		++fFrameCount;
	}

	// Rendering does not depend on the update: a frame whose update was skipped is still drawn.
	if ( fDisplay && ! IsProperty( kRenderDisabled ) ) { fDisplay->Render(); }
}

void
Runtime::OnOrientationChanged( DeviceOrientation::Type orientation )
{
	if ( fDisplay ) { fDisplay->SetContentOrientation( orientation ); }
}

void
Runtime::WindowDidRotate( DeviceOrientation::Type orientation, bool isNewSize )
{
	if ( fDisplay ) { fDisplay->WindowDidRotate( orientation, isNewSize ); }
}

void
Runtime::WindowSizeChanged()
{
	if ( fDisplay ) { fDisplay->WindowSizeChanged(); }
}

void
Runtime::Restart()
{
	if ( fDisplay ) { fDisplay->Restart(); }
}

void
Runtime::Restart( DeviceOrientation::Type orientation )
{
	if ( fDisplay ) { fDisplay->Restart( orientation ); }
}

void
Runtime::Blit()
{
	if ( fDisplay ) { fDisplay->Blit(); }
}

void
Runtime::GetImageSuffix( String& outSuffix ) const
{
	// Without a display outSuffix keeps the value the caller gave it.
	if ( fDisplay ) { fDisplay->GetImageSuffix( outSuffix ); }
}

bool
Runtime::GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& outFilename ) const
{
	return fDisplay && fDisplay->GetImageFilename( filename, baseDirectory, outFilename );
}

S32
Runtime::ViewableContentWidth() const
{
	return fDisplay ? fDisplay->ViewableContentWidth() : 0;
}

S32
Runtime::ViewableContentHeight() const
{
	return fDisplay ? fDisplay->ViewableContentHeight() : 0;
}

S32
Runtime::WindowWidth() const
{
	return fDisplay ? fDisplay->WindowWidth() : 0;
}

S32
Runtime::WindowHeight() const
{
	return fDisplay ? fDisplay->WindowHeight() : 0;
}

void
Runtime::Render()
{
	RuntimeGuard guard( *this );
	if ( fDisplay ) { fDisplay->Render(); }
}

void
Runtime::UpdateWithoutDisplay()
{
	// Physics goes first, so enterFrame listeners see the bodies where this frame's step put them.
	StepPhysicsWorld();
	lua_State* L = VMState();
	if ( L )
	{
		FrameEvent::Constant().Dispatch( L, *this );
		LateUpdateEvent::Constant().Dispatch( L, *this );
	}
}

void
Runtime::BeginRunLoop()
{
	// Whole milliseconds, rounded down: 30 fps gives 33 and 60 fps gives 16. Physics gets the
	// unrounded fraction in seconds. A rate of 0 gives 0 for both instead of dividing by zero.
	U32 interval = fFPS ? 1000U / fFPS : 0;
	if ( fPhysicsWorld ) { fPhysicsWorld->SetFrameInterval( fFPS ? 1.0f / fFPS : 0.0f ); }

	if ( fDisplay )
	{
		fDisplay->SetPhysicsStepCallback( this );
		fDisplay->Start();
	}

	if ( fTimer ) { fTimer->SetInterval( interval ); }
	// A later call refreshes the interval but does not start the timer again.
	if ( kNotStarted == fRunState )
	{
		if ( fTimer ) { fTimer->Start(); }
		// Set before the first frame, so that a task which suspends the Runtime in that frame is
		// seen as leaving the running state and stops the timer.
		fRunState = kRunning;
	}

	if ( ! IsProperty( kDeferUpdate ) )
	{
		ProcessFrame();
	}
}

void
Runtime::DispatchEvent( const MEvent& event )
{
	RuntimeGuard guard( *this );
	lua_State* L = VMState();
	if ( L ) { event.Dispatch( L, *this ); }
}

void
Runtime::DispatchSystemEvent( int type )
{
	if ( IsProperty( kIsApplicationLoaded ) )
	{
		DispatchEvent( SystemEvent( type ) );
	}
}

void
Runtime::DispatchInternalSystemEvent( int type )
{
	DispatchEvent( InternalSystemEvent( type ) );
}

void
Runtime::StepPhysicsWorld()
{
	if ( fPhysicsWorld )
	{
		// Converts to seconds, so 2500 ms becomes 2.5. The engine clock leaves out suspended time,
		// so the world does not see a jump after a resume.
		fPhysicsWorld->Step( *this, (float)( GetElapsedMS() / 1000.0 ) );
	}
}

void
Runtime::CollectGarbage()
{
	if ( fVMContext ) { fVMContext->CollectGarbage(); }
	lua_State* L = VMState();
	if ( fDisplay && L ) { fDisplay->ReleaseOrphans( L ); }
}

// ----------------------------------------------------------------------------
// Suspend and resume
// ----------------------------------------------------------------------------

void
Runtime::Suspend( bool sendApplicationEvents )
{
	// Kept because the state changes below: the delegate hears of a suspend just when the Runtime
	// was running at the start of the call.
	S8 prior = fRunState;
	if ( kRunning == prior && fDelegate ) { fDelegate->WillSuspend( *this ); }

	if ( sendApplicationEvents && kRunning == fRunState )
	{
		// Sent while still running, before the timer stops. Resume uses the opposite order,
		// internal event first.
		DispatchSystemEvent( SystemEvent::kOnAppSuspend );
		DispatchInternalSystemEvent( SystemEvent::kOnAppSuspend );
	}

	if ( 0 == fBackgroundModes )
	{
		CoreSuspend();
	}
	else
	{
		// Background modes: the platform's suspend hook is not called.
		if ( fAudioPlayer && ! ( fBackgroundModes & kBackgroundAudio ) )
		{
			fAudioPlayer->RuntimeWillSuspend();
		}
		if ( kRunning == fRunState && fTimer ) { fTimer->Stop(); }
		// Also true for kNotStarted (-1), so a Runtime can be suspended before its run loop
		// begins. A second Suspend fails the test and keeps the first suspend time.
		if ( fRunState <= kRunning )
		{
			fRunState = kSuspended;
			fSuspendTime = Now();
		}
	}

	if ( kRunning == prior && fDelegate && fRunState > kRunning )
	{
		fDelegate->DidSuspend( *this );
	}
}

void
Runtime::CoreSuspend()
{
	if ( kRunning == fRunState && fTimer ) { fTimer->Stop(); }
	if ( fRunState <= kRunning )
	{
		fRunState = kSuspended;
		fSuspendTime = Now();
	}
	// Outside the state test, so the player and the platform are told even when the Runtime was
	// already suspended.
	if ( fAudioPlayer ) { fAudioPlayer->RuntimeWillSuspend(); }
	fPlatform.Suspend();
}

void
Runtime::Resume( bool sendApplicationEvents )
{
	CoreResume();
	// The modes last for one suspend; the host has to set them again before the next.
	fBackgroundModes = 0;
	if ( sendApplicationEvents && kRunning == fRunState )
	{
		DispatchInternalSystemEvent( SystemEvent::kOnAppResume );
		DispatchSystemEvent( SystemEvent::kOnAppResume );
	}
}

void
Runtime::CoreResume()
{
	S8 prior = fRunState;
	if ( prior > kRunning )
	{
		if ( fDelegate ) { fDelegate->WillResume( *this ); }
		// Tested again because the delegate's WillResume may itself have changed the state.
		if ( kSuspended == fRunState )
		{
			U64 now = Now();
			U64 d = now - fSuspendTime;
			// Suspended at 5000 and resumed at 8000 adds 3000. If the clock went backwards, the
			// unsigned difference would wrap to a huge value, so it is dropped.
			if ( now >= fSuspendTime && 0 != d )
			{
				fSuspendedTotal += d;
			}
			fSuspendTime = 0;
			if ( fTimer ) { fTimer->Start(); }
			fRunState = kRunning;
		}
	}

	if ( fAudioPlayer )
	{
		// A player marked suspended is resumed as a whole; otherwise an interruption that began on
		// its own is ended. This runs even if the Runtime was not suspended.
		if ( fAudioPlayer->IsRuntimeSuspended() )
		{
			fAudioPlayer->RuntimeWillResume();
		}
		else if ( fAudioPlayer->IsInterrupted() )
		{
			fAudioPlayer->EndInterruption();
		}
	}

	fPlatform.Resume();

	if ( prior > kRunning && fDelegate && kRunning == fRunState )
	{
		fDelegate->DidResume( *this );
	}
}

// ----------------------------------------------------------------------------
// Clock and launch arguments
// ----------------------------------------------------------------------------

U64
Runtime::Now() const
{
	return fPlatform.GetAbsoluteTime();
}

U64
Runtime::GetElapsedTime() const
{
	// With a start at 1000 and a suspend at 5000, the clock stays at 4000. After a resume at 8000
	// the total is 3000, so at 9000 it reads 5000.
	U64 end = ( kSuspended == fRunState ) ? fSuspendTime : Now();
	U64 span = ( end > fStartTime ) ? end - fStartTime : 0;
	// Suspended for the whole span (from the very start): no time has passed.
	return ( fSuspendedTotal < span ) ? span - fSuspendedTotal : 0;
}

double
Runtime::GetElapsedMS() const
{
	// Goes through microseconds so that fractions survive: 1500 microseconds give 1.5 ms.
	return (double)Rtt_AbsoluteToMicroseconds( GetElapsedTime() ) / 1000.0;
}

int
Runtime::PushLaunchArgs( bool create )
{
	lua_State* L = VMState();
	// The answer is the number of values pushed, so 0 tells the caller that the stack is
	// unchanged.
	if ( ! L ) { return 0; }
	if ( LUA_NOREF != fLaunchArgsRef )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, fLaunchArgsRef );
	}
	else if ( create )
	{
		lua_newtable( L );
		// luaL_ref pops the value it stores, so a copy is made and the table itself stays on top
		// for the caller.
		lua_pushvalue( L, -1 );
		fLaunchArgsRef = luaL_ref( L, LUA_REGISTRYINDEX );
	}
	else
	{
		lua_pushnil( L );
	}
	return 1;
}

void
Runtime::ReleaseLaunchArgs()
{
	lua_State* L = VMState();
	if ( L && LUA_NOREF != fLaunchArgsRef )
	{
		// Frees the registry slot, after which Lua may collect the table once nothing else refers
		// to it. A later PushLaunchArgs with create then makes a new, empty one.
		luaL_unref( L, LUA_REGISTRYINDEX, fLaunchArgsRef );
	}
	fLaunchArgsRef = LUA_NOREF;
}

} // namespace Rtt
