/*
 * Provides the engine's platform on this machine: a clock with the timers it drives, images,
 * directories, and records of alerts and runtime events. Timers register in fTimers, and NextTimer
 * picks the earliest running one. RunFor hands a manual clock to AdvanceClock, which jumps from
 * deadline to deadline; with a real clock it sleeps until the next deadline and then calls
 * FireDueTimers. Ticks may add or delete timers, so these loops look at the list again after each
 * one.
 */
#include "Rtt_HostPlatform.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_String.h"
#include "Core/Rtt_Time.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/process/Rtt_HostSandbox.h"
#include "Rtt_HostScreen.h"
#include "Rtt_HostScreenSurface.h"
#include "Rtt_HostTimer.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "platform/host/image/Rtt_HostBitmapWriter.h"
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "renderer/Rtt_Renderer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace Rtt
{


// ----------------------------------------------------------------------------

HostPlatform::HostPlatform( const char* resourceDir, const char* sandboxDir, HostClock::Mode clockMode )
:	IPhonePlatformBase( resourceDir, sandboxDir ),
	fClock( clockMode ),
	fCameras( fClock ),
	fDeviceServices(),
	fDevice( GetAllocator(), fDeviceServices, *this ),
	fScreen( nullptr ),
	fSystemResourceDir(),
	fHasPluginsDir( false ),
	fPluginsDir(),
	fTimers(),
	fAlerts(),
	fAlertHandler(),
	fCreationFailures( 0 ),
	fBeginCount( 0 ),
	fEndCount( 0 ),
	fDepth( 0 ),
	fSuspendCount( 0 ),
	fResumeCount( 0 )
{
	// The current feed is shared by the whole process, so the platform constructed last supplies
	// it.
	CameraFeed::SetCurrent( &fCameras );
	// The window's shape gives the interface orientation: landscape when wider than tall.
	fDeviceServices.SetInterfaceOrientationSource( [this]()
	{
		// Evaluated at each query, so a resized window or a later SetScreen is taken into account.
		// A square window, or none, counts as portrait.
		bool landscape = fScreen && fScreen->GetWidth() > fScreen->GetHeight();
		return landscape ? 3 : 1;
	} );
}

PlatformSurface*
HostPlatform::CreateScreenSurface() const
{
	return fScreen ? new HostScreenSurface( *fScreen ) : nullptr;
}

BitmapSource*
HostPlatform::CreateBitmap( lua_State* L, const char* path, bool isMask ) const
{
	HostFileBitmap::Limits limits;
	if ( fScreen && fScreen->IsOpen() )
	{
		limits.screenWidth = (U32)fScreen->GetWidth();
		limits.screenHeight = (U32)fScreen->GetHeight();
		limits.maxTextureSize = Renderer::GetMaxTextureSize();
	}
	// A file of the game's resource directory is named as the game names it: a game folder
	// runs from a private copy whose path means nothing to its author.
	const std::string& resources = GetBundle().GetResourcePath();
	const char* shown = nullptr;
	// The slash test rejects sibling folders: with resources at /a/game, /a/game/img/x.png is
	// shown as img/x.png, but /a/game2/x.png has '2' at that position and keeps shown null. Equal
	// prefixes mean the path is at least that long, so the index stays within its terminator.
	if ( path && ! resources.empty() && 0 == strncmp( path, resources.c_str(), resources.size() ) && '/' == path[resources.size()] )
	{
		shown = path + resources.size() + 1;
	}
	// The warning for a file that is not an image names the game's line that asked for it.
	std::string warning;
	BitmapSource* bitmap = HostFileBitmap::New( path, isMask, limits, shown, &warning );
	if ( ! warning.empty() )
	{
		// Passing the text as an argument keeps a percent sign in a file name from being read as a
		// format.
		LumoraLuaWarning( L, "%s", warning.c_str() );
	}
	return bitmap;
}

bool
HostPlatform::SaveBitmap( BitmapSource* bitmap, const char* path, float quality ) const
{
	if ( ! bitmap ) { return false; }
	HostImage::WriteResult result = HostImage::WriteBitmap( *bitmap, GetAllocator(), path, quality );
	if ( ! result.ok )
	{
		Rtt_Log( "WARNING: could not save the image '%s': %s", path ? path : "", result.message.c_str() );
	}
	return result.ok;
}

HostPlatform::~HostPlatform()
{
	// Clears only its own registration; a feed set by another platform stays current.
	if ( CameraFeed::GetCurrent() == &fCameras ) { CameraFeed::SetCurrent( nullptr ); }
}

PlatformTimer*
HostPlatform::CreateTimer( MCallback& callback )
{
	return new HostTimer( callback, *this );
}

void
HostPlatform::SetSystemResourceDirectory( const char* path )
{
	fSystemResourceDir = HostSandbox::TrimTrailingSlashes( path );
}

void
HostPlatform::SetPluginsDirectory( const char* path )
{
	// The flag tells an override that is empty, meaning no plug-ins folder, from no override at
	// all.
	fHasPluginsDir = true;
	fPluginsDir = HostSandbox::TrimTrailingSlashes( path );
}

std::string
HostPlatform::PluginsDirectory( const char* filename ) const
{
	if ( ! fHasPluginsDir ) { return IPhonePlatformBase::PluginsDirectory( filename ); }
	if ( fPluginsDir.empty() ) { return std::string(); }
	return filename ? fPluginsDir + "/" + filename : fPluginsDir;
}

std::string
HostPlatform::SystemResourcePath( const char* filename ) const
{
	if ( fSystemResourceDir.empty() ) { return IPhonePlatformBase::SystemResourcePath( filename ); }
	if ( ! filename ) { return fSystemResourceDir; }
	std::string path = fSystemResourceDir + "/" + filename;
	struct stat st;
	// With a directory of its own set, a file that does not exist there gives an empty path; there
	// is no fallback to the bundle.
	return 0 == stat( path.c_str(), &st ) ? path : std::string();
}

void
HostPlatform::RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace )
{
	RuntimeErrorAlert alert;
	alert.errorType = errorType ? errorType : "";
	alert.message = message ? message : "";
	alert.stackTrace = stackTrace ? stackTrace : "";
	fAlerts.push_back( alert );
	// The handler gets a reference into fAlerts, which another alert or ClearRuntimeErrorAlerts
	// can invalidate, so it must copy what it wants to keep.
	if ( fAlertHandler ) { fAlertHandler( fAlerts.back() ); }
}

void
HostPlatform::ReportRuntimeCreationFailure( const char* title, const char* message )
{
	++fCreationFailures;
}

void
HostPlatform::BeginRuntime( const Runtime& runtime )
{
	++fBeginCount;
	++fDepth;
}

void
HostPlatform::EndRuntime( const Runtime& runtime )
{
	++fEndCount;
	--fDepth;
}

void
HostPlatform::Suspend()
{
	++fSuspendCount;
}

void
HostPlatform::Resume()
{
	++fResumeCount;
}

MPlatformDevice&
HostPlatform::GetDevice() const
{
	return fDevice;
}

// ----------------------------------------------------------------------------
// Timers
// ----------------------------------------------------------------------------

void
HostPlatform::AddTimer( HostTimer* timer )
{
	// The list does not own its timers; each must be removed before it is destroyed, or the loops
	// would follow a dangling pointer.
	fTimers.push_back( timer );
}

void
HostPlatform::RemoveTimer( HostTimer* timer )
{
	fTimers.erase( std::remove( fTimers.begin(), fTimers.end(), timer ), fTimers.end() );
}

HostTimer*
HostPlatform::NextTimer( const std::vector< HostTimer* >& exclude ) const
{
	HostTimer* next = nullptr;
	for ( HostTimer* t : fTimers )
	{
		if ( ! t->IsRunning() ) { continue; }
		if ( std::find( exclude.begin(), exclude.end(), t ) != exclude.end() ) { continue; }
		// The strict comparison gives equal deadlines to the timer registered first.
		if ( ! next || t->GetNextFireTime() < next->GetNextFireTime() ) { next = t; }
	}
	return next;
}

int
HostPlatform::AdvanceClock( double milliseconds )
{
	if ( ! fClock.IsManual() ) { return 0; }

	U64 target = fClock.Now() + HostClock::MillisecondsToTicks( milliseconds );
	int fired = 0;

	// A timer with a 0 interval would be due again at once: it ticks once per advance.
	std::vector< HostTimer* > done;
	// For deadlines at 30, 60 and 90 ms, an advance of 100 ms from 0 stops the clock at each,
	// delivers three ticks and then sets it to 100. The next timer is searched for anew every
	// time, since a tick may start, stop or delete timers.
	for ( ;; )
	{
		HostTimer* timer = NextTimer( done );
		if ( ! timer || timer->GetNextFireTime() > target ) { break; }
		// An overdue timer fires at the present time; the clock is not turned back to its
		// deadline.
		if ( timer->GetNextFireTime() > fClock.Now() ) { fClock.SetTicks( timer->GetNextFireTime() ); }
		// The interval is read before firing because the tick may delete the timer.
		if ( 0 == timer->GetInterval() ) { done.push_back( timer ); }
		if ( timer->FireIfDue() ) { ++fired; }
	}
	fClock.SetTicks( target );
	return fired;
}

int
HostPlatform::FireDueTimers()
{
	int fired = 0;
	// Iterates over a copy, since a tick may change fTimers. Timers added meanwhile wait for the
	// next call.
	std::vector< HostTimer* > timers = fTimers;
	for ( HostTimer* t : timers )
	{
		// A tick may delete other timers: fire only those still registered.
		if ( std::find( fTimers.begin(), fTimers.end(), t ) == fTimers.end() ) { continue; }
		if ( t->FireIfDue() ) { ++fired; }
	}
	return fired;
}

int
HostPlatform::RunFor( double milliseconds, const std::function< bool() >& stop )
{
	// On this path the stop predicate is not consulted.
	if ( fClock.IsManual() ) { return AdvanceClock( milliseconds ); }

	U64 end = fClock.Now() + HostClock::MillisecondsToTicks( milliseconds );
	int fired = 0;
	for ( ;; )
	{
		U64 now = fClock.Now();
		if ( now >= end ) { break; }

		HostTimer* timer = NextTimer( std::vector< HostTimer* >() );
		// Without a running timer this sleeps straight through to the end. A deadline exactly at
		// the end still gets its tick, because firing comes before the next time check.
		U64 wake = timer ? std::min( timer->GetNextFireTime(), end ) : end;
		if ( wake > now )
		{
			// The extra microsecond makes up for a fraction lost in the conversion, which could
			// otherwise end the sleep just before the deadline.
			std::this_thread::sleep_for( std::chrono::microseconds( Rtt_AbsoluteToMicroseconds( wake - now ) + 1 ) );
		}

		int n = FireDueTimers();
		fired += n;
		// The predicate is asked only after a pass that delivered a tick, so it cannot cut a sleep
		// short.
		if ( n > 0 && stop && stop() ) { break; }
	}
	return fired;
}

} // namespace Rtt
