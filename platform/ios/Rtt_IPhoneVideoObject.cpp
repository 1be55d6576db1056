/*
 * Plays video for Lua in two forms: a view within the display tree, and a panel that covers the
 * whole view until it ends or is dismissed. In both, a HostVideoPlayback draws into a
 * HostNativePanel and is driven by a step on the main queue that queues itself again at each run.
 * Results come back as video events for the inline view and as a completion for the covering
 * player. Queued steps and the player's handlers hold a shared pointer to the object's address,
 * which the destructor nulls, so work that outlives the object finds null and stops.
 */
#include "Rtt_IPhoneVideoObject.h"

#include "Core/Rtt_String.h"
#include "Core/Rtt_Time.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibMedia.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/native/Rtt_HostAlerts.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Indexed by fFillMode, which is also cast to HostVideoPlayback::FillMode, so the order here must
// match that enum and the numbers chosen in SetValueForKey.
const char* const kFillModes[] = { "letterbox", "zoomEven", "zoomStretch" };
// The keyboard usage code of Escape.
const int kEscapeKey = 41;

// The engine time of the runtime behind the handle, in milliseconds.
double
EngineMs( const LuaStateHandle* handle )
{
	lua_State* L = handle ? handle->Dereference() : nullptr;
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	// With the Lua state gone there is no runtime to ask, and the global clock answers instead.
	U64 ticks = runtime ? runtime->Platform().GetAbsoluteTime() : Rtt_GetAbsoluteTime();
	// Dividing as a double keeps the fraction: 16667 microseconds give 16.667 ms, not 16.
	return (double)Rtt_AbsoluteToMicroseconds( ticks ) / 1000.0;
}

// A headless run waits for each due frame; a window never blocks its frames on decoding.
bool
WaitsForFrames()
{
	return ! HostAlerts::Shared().IsWindowed();
}

} // namespace

// --- the inline video ---------------------------------------------------------------

IPhoneVideoObject::IPhoneVideoObject( const Rect& bounds )
:	IPhoneDisplayObject( bounds ),
	fSelf( std::make_shared< IPhoneVideoObject* >( this ) ),
	fIsReadyToPlay( false ),
	fTouchTogglesPlay( false ),
	fFillMode( 0 )
{
	fPanel.SetBackground( 0.0f, 0.0f, 0.0f, 1.0f );
}

// The self pointer is nulled first, so a step still in the queue returns before it reaches the
// playback. The panel is a member and outlives this body, hence its draw callback is cleared
// before the playback goes.
IPhoneVideoObject::~IPhoneVideoObject()
{
	*fSelf = nullptr;
	fPanel.SetWillDraw( nullptr );
	fPlayback.reset();
}

// Must run before Lua keys or steps reach the object: the playback is created here, and they use
// it without a null check.
bool
IPhoneVideoObject::Initialize()
{
	const LuaStateHandle* handle = GetHandle();
	// The clock callback keeps its own copy of the handle and so does not depend on the pointer
	// returned by GetHandle.
	LuaStateHandle copy = handle ? *handle : LuaStateHandle();
	fPlayback.reset( new HostVideoPlayback( *this, fPanel,
		[copy]() { return EngineMs( &copy ); }, WaitsForFrames() ) );
	fPanel.SetTouchHandler( [this]( int phase, float, float )
	{
		// Only the end of a touch counts, so one tap toggles once, and not before something is
		// loaded.
		if ( HostNativePanel::kEnded == phase && fTouchTogglesPlay && fPlayback->HasMedia() )
		{
			if ( fPlayback->IsPaused() ) { fPlayback->Play(); }
			else { fPlayback->Pause(); }
		}
		return true;
	} );
	AttachView( &fPanel );
	Schedule();
	return true;
}

void
IPhoneVideoObject::Schedule()
{
	// Once a frame, at the start of the frame, for the object's life.
	struct Step
	{
		std::shared_ptr< IPhoneVideoObject* > self;
		void operator()() const
		{
			IPhoneVideoObject* object = *self;
			if ( ! object ) { return; }
			// The next step is queued before Update, and the object is not touched after Update
			// returns.
			HostMainQueue::Main().Add( Step{ self } );
			object->fPlayback->Update();
		}
	};
	HostMainQueue::Main().Add( Step{ fSelf } );
}

const LuaProxyVTable&
IPhoneVideoObject::ProxyVTable() const
{
	return GetProxyVTable( kVideo );
}

// Gives null when the first argument is no table or stands for another kind of object; the Lua
// methods below then do nothing.
IPhoneVideoObject*
IPhoneVideoObject::Self( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) ) { return nullptr; }
	return dynamic_cast< IPhoneVideoObject* >( LuaProxy::ToObject( L, 1 ) );
}

int
IPhoneVideoObject::Load( lua_State* L )
{
	IPhoneVideoObject* self = Self( L );
	if ( ! self || ! lua_isstring( L, 2 ) ) { return 0; }
	String path;
	bool remote = false;
	LuaLibMedia::ToMediaPath( L, 2, path, remote );
	self->fPlayback->Load( path.GetString() ? path.GetString() : "", remote );
	// The mute flag is set again to its own value, so that SetMuted also runs with the new media
	// in place.
	self->fPlayback->SetMuted( self->fPlayback->IsMuted() );
	return 0;
}

int
IPhoneVideoObject::Play( lua_State* L )
{
	if ( IPhoneVideoObject* self = Self( L ) ) { self->fPlayback->Play(); }
	return 0;
}

int
IPhoneVideoObject::Pause( lua_State* L )
{
	if ( IPhoneVideoObject* self = Self( L ) ) { self->fPlayback->Pause(); }
	return 0;
}

int
IPhoneVideoObject::Seek( lua_State* L )
{
	if ( IPhoneVideoObject* self = Self( L ) )
	{
		// Numeric strings count as numbers in Lua, so "12.5" seeks to 12.5; a missing or other
		// argument seeks to 0.
		self->fPlayback->Seek( lua_isnumber( L, 2 ) ? lua_tonumber( L, 2 ) : 0.0 );
	}
	return 0;
}

int
IPhoneVideoObject::ValueForKey( lua_State* L, const char* key ) const
{
	if ( ! key ) { return 0; }
	// The functions carry no upvalue: they find their video from the first argument, as in
	// video:play().
	if ( 0 == strcmp( key, "load" ) ) { lua_pushcfunction( L, &Load ); }
	else if ( 0 == strcmp( key, "play" ) ) { lua_pushcfunction( L, &Play ); }
	else if ( 0 == strcmp( key, "pause" ) ) { lua_pushcfunction( L, &Pause ); }
	else if ( 0 == strcmp( key, "seek" ) ) { lua_pushcfunction( L, &Seek ); }
	else if ( 0 == strcmp( key, "currentTime" ) ) { lua_pushnumber( L, fPlayback->GetCurrentTime() ); }
	else if ( 0 == strcmp( key, "totalTime" ) ) { lua_pushnumber( L, fPlayback->GetTotalTime() ); }
	else if ( 0 == strcmp( key, "isPaused" ) ) { lua_pushboolean( L, fPlayback->IsPaused() ); }
	else if ( 0 == strcmp( key, "isMuted" ) ) { lua_pushboolean( L, fPlayback->IsMuted() ); }
	else if ( 0 == strcmp( key, "fillMode" ) ) { lua_pushstring( L, kFillModes[fFillMode] ); }
	else if ( 0 == strcmp( key, "isToggleEnabled" ) ) { lua_pushboolean( L, fTouchTogglesPlay ); }
	else { return IPhoneDisplayObject::ValueForKey( L, key ); }
	return 1;
}

bool
IPhoneVideoObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	if ( 0 == strcmp( key, "isMuted" ) ) { fPlayback->SetMuted( lua_toboolean( L, valueIndex ) ); }
	else if ( 0 == strcmp( key, "fillMode" ) )
	{
		// The strict type test keeps lua_tostring from converting a number in place. Anything but
		// a string becomes "", which falls to 0, letterbox, as does an unknown name.
		const char* mode = lua_type( L, valueIndex ) == LUA_TSTRING ? lua_tostring( L, valueIndex ) : "";
		fFillMode = 0 == strcmp( mode, "zoomEven" ) ? 1 : ( 0 == strcmp( mode, "zoomStretch" ) ? 2 : 0 );
		fPlayback->SetFillMode( (HostVideoPlayback::FillMode)fFillMode );
	}
	else if ( 0 == strcmp( key, "isToggleEnabled" ) ) { fTouchTogglesPlay = lua_toboolean( L, valueIndex ); }
	else if ( 0 == strcmp( key, "load" ) || 0 == strcmp( key, "play" ) || 0 == strcmp( key, "pause" )
		|| 0 == strcmp( key, "isPaused" ) || 0 == strcmp( key, "seek" ) )
	{
		// Accepted, and nothing changes.
	}
	else { return IPhoneDisplayObject::SetValueForKey( L, key, valueIndex ); }
	return true;
}

void
IPhoneVideoObject::VideoReady()
{
	// Once in the view's life, whatever is loaded later.
	if ( fIsReadyToPlay ) { return; }
	// Set before the dispatch, so a listener that causes another ready report does not get a
	// second event.
	fIsReadyToPlay = true;
	DispatchEventWithTarget( VideoEvent( VideoEvent::kReady ) );
}

void
IPhoneVideoObject::VideoFailed()
{
	DispatchEventWithTarget( VideoEvent( VideoEvent::kFailed ) );
}

void
IPhoneVideoObject::VideoEnded()
{
	DispatchEventWithTarget( VideoEvent( VideoEvent::kEnded ) );
}

// --- the full-screen player ---------------------------------------------------------

IPhoneVideoPlayer::IPhoneVideoPlayer( const LuaStateHandle& handle, MPlatform& platform )
:	PlatformVideoPlayer( handle ),
	fPlatform( platform ),
	fSelf( std::make_shared< IPhoneVideoPlayer* >( this ) ),
	fPlayed( false )
{
}

// Nulling the self pointer first turns the panel's handlers and the dismiss hook into no-ops
// during the teardown.
IPhoneVideoPlayer::~IPhoneVideoPlayer()
{
	*fSelf = nullptr;
	Teardown( false );
}

bool
IPhoneVideoPlayer::Load( const char* path, bool isRemote )
{
	// A video still showing is dropped here without a completion; only End dispatches one.
	Teardown( false );
	fPanel.reset( new HostNativePanel );
	fPanel->SetBackground( 0.0f, 0.0f, 0.0f, 1.0f );
	fPanel->SetHidden( true );
	fPanel->CoverView();
	std::shared_ptr< IPhoneVideoPlayer* > self = fSelf;
	fPanel->SetTouchHandler( [self]( int phase, float, float )
	{
		if ( HostNativePanel::kEnded == phase && *self ) { ( *self )->Dismiss(); }
		return true;
	} );
	// While it plays, the game gets no input; Escape closes it.
	fPanel->SetModal( true );
	fPanel->SetKeyHandler( [self]( int code )
	{
		if ( *self ) { ( *self )->KeyDown( code, nullptr ); }
	} );
	LuaStateHandle copy = GetHandle();
	fPlayback.reset( new HostVideoPlayback( *this, *fPanel, [copy]() { return EngineMs( &copy ); }, WaitsForFrames() ) );
	fPlayback->Load( path ? path : "", isRemote );
	// This hook is static, shared by all players: it answers false while this one is gone or not
	// shown, and Teardown clears it.
	HostVideoPlayback::SetFullScreenDismiss( [self]()
	{
		if ( ! *self || ! ( *self )->IsShown() ) { return false; }
		( *self )->Dismiss();
		return true;
	} );
	// A file that cannot be opened ends at the next turn, with its completion.
	return fPlayback->HasMedia();
}

void
IPhoneVideoPlayer::SetProperty( int mask, bool on )
{
	PlatformVideoPlayer::SetProperty( mask, on );
}

void
IPhoneVideoPlayer::Play()
{
	// Without a Load, or after the video has closed, there is no panel and Play does nothing.
	if ( ! fPanel ) { return; }
	fPanel->SetHidden( false );
	fPanel->BringToFront();
	HostNativeLayer::Shared().PushModalTextTarget( this );
	// End returns early until this is set, so it comes before the playback starts.
	fPlayed = true;
	fPlayback->Play();
	Schedule();
}

void
IPhoneVideoPlayer::Schedule()
{
	struct Step
	{
		std::shared_ptr< IPhoneVideoPlayer* > self;
		HostVideoPlayback* playback;
		void operator()() const
		{
			// The raw playback pointer is only compared until it matches the one the player owns.
			// After a teardown the match fails and the chain of steps stops.
			IPhoneVideoPlayer* player = *self;
			// A later Load made a new playback: this step belongs to the old one.
			if ( ! player || player->fPlayback.get() != playback ) { return; }
			HostMainQueue::Main().Add( Step{ self, playback } );
			playback->Update();
		}
	};
	HostMainQueue::Main().Add( Step{ fSelf, fPlayback.get() } );
}

void
IPhoneVideoPlayer::KeyDown( int code, const char* )
{
	// Escape can arrive through the panel's key handler or the text target; a repeat is harmless,
	// since End finds no panel the second time.
	if ( kEscapeKey == code ) { Dismiss(); }
}

void
IPhoneVideoPlayer::Dismiss()
{
	End();
}

// Completes at most once for each Load: Teardown releases the panel and resets fPlayed, so further
// calls return at the first test.
void
IPhoneVideoPlayer::End()
{
	if ( ! fPanel || ! fPlayed ) { return; }
	// Closed before the listener runs, so that a listener may play another video; the
	// session's keep-running bit goes only when the listener did not start one.
	Teardown( true );
	DispatchCompletion( nullptr, nullptr );
	// Teardown released the old panel, so one found here comes from a Load made by the listener,
	// whose session bit must stay.
	if ( ! fPanel ) { PlatformVideoPlayer::SetProperty( kDoesNotSuspendRuntime, false ); }
}

// Does nothing when no panel exists, leaving the session bit alone. With keepSession true the
// caller takes over clearing that bit.
void
IPhoneVideoPlayer::Teardown( bool keepSession )
{
	if ( ! fPanel ) { return; }
	HostNativeLayer::Shared().RemoveTextTarget( this );
	// The playback was built on a reference to the panel, so it must be destroyed first.
	fPlayback.reset();
	fPanel.reset();
	fPlayed = false;
	HostVideoPlayback::SetFullScreenDismiss( nullptr );
	if ( ! keepSession ) { PlatformVideoPlayer::SetProperty( kDoesNotSuspendRuntime, false ); }
}

} // namespace Rtt
