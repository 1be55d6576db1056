#include "Rtt_HostPlatform.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_String.h"
#include "Core/Rtt_Time.h"
#include "Log/Rtt_Log.h"
#include "Rtt_HostScreen.h"
#include "Rtt_HostScreenSurface.h"
#include "Rtt_HostTimer.h"
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "renderer/Rtt_Renderer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace Rtt
{

namespace
{

// Creates path and its missing parents; answers whether it exists as a directory.
bool
MakeDirectories( const std::string& path )
{
	if ( path.empty() ) { return false; }
	struct stat st;
	if ( 0 == stat( path.c_str(), &st ) ) { return S_ISDIR( st.st_mode ); }

	size_t slash = path.find_last_of( '/' );
	if ( slash != std::string::npos && slash > 0 )
	{
		MakeDirectories( path.substr( 0, slash ) );
	}
	return 0 == mkdir( path.c_str(), 0755 ) || EEXIST == errno;
}

bool
FileExists( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st );
}

// File names come from games and data: they must stay inside their directory.
bool
IsSafeRelativeName( const char* name )
{
	if ( '/' == name[0] ) { return false; }
	const char* p = name;
	while ( *p )
	{
		const char* end = p;
		while ( *end && '/' != *end ) { ++end; }
		if ( 2 == end - p && '.' == p[0] && '.' == p[1] ) { return false; }
		p = *end ? end + 1 : end;
	}
	return true;
}

std::string
TrimTrailingSlashes( const char* path )
{
	std::string s = path ? path : "";
	while ( s.size() > 1 && '/' == s.back() ) { s.pop_back(); }
	return s;
}

} // namespace

// ----------------------------------------------------------------------------

HostPlatform::HostPlatform( const char* resourceDir, const char* sandboxDir, HostClock::Mode clockMode )
:	fAllocator( Rtt_AllocatorCreate() ),
	fClock( clockMode ),
	fCameras( fClock ),
	fDevice(),
	fScreen( nullptr ),
	fResourceDir( TrimTrailingSlashes( resourceDir ) ),
	fSystemResourceDir(),
	fPluginsDir(),
	fSandboxDir( TrimTrailingSlashes( sandboxDir ) ),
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
	CameraFeed::SetCurrent( &fCameras );
}

PlatformSurface*
HostPlatform::CreateScreenSurface() const
{
	return fScreen ? new HostScreenSurface( *fScreen ) : nullptr;
}

BitmapSource*
HostPlatform::CreateBitmap( const char* path, bool isMask ) const
{
	HostFileBitmap::Limits limits;
	if ( fScreen && fScreen->IsOpen() )
	{
		limits.screenWidth = (U32)fScreen->GetWidth();
		limits.screenHeight = (U32)fScreen->GetHeight();
		limits.maxTextureSize = Renderer::GetMaxTextureSize();
	}
	return HostFileBitmap::New( path, isMask, limits );
}

HostPlatform::~HostPlatform()
{
	if ( CameraFeed::GetCurrent() == &fCameras ) { CameraFeed::SetCurrent( nullptr ); }
	Rtt_AllocatorDestroy( fAllocator );
}

PlatformTimer*
HostPlatform::CreateTimer( MCallback& callback )
{
	return new HostTimer( callback, *this );
}

void
HostPlatform::SetResourceDirectory( const char* path )
{
	fResourceDir = TrimTrailingSlashes( path );
}

void
HostPlatform::SetSystemResourceDirectory( const char* path )
{
	fSystemResourceDir = TrimTrailingSlashes( path );
}

void
HostPlatform::SetPluginsDirectory( const char* path )
{
	fPluginsDir = TrimTrailingSlashes( path );
}

void
HostPlatform::SetSandboxDirectory( const char* path )
{
	fSandboxDir = TrimTrailingSlashes( path );
}

std::string
HostPlatform::DirectoryPath( Directory dir ) const
{
	const char* sandboxFolder = nullptr;
	switch ( dir )
	{
		case kResourceDir:
			return fResourceDir;
		case kSystemResourceDir:
			return fSystemResourceDir.empty() ? fResourceDir : fSystemResourceDir;
		case kPluginsDir:
			return fPluginsDir;
		case kDocumentsDir:
			sandboxFolder = "Documents";
			break;
		case kTmpDir:
			sandboxFolder = "tmp";
			break;
		case kCachesDir:
			sandboxFolder = "Caches";
			break;
		case kSystemCachesDir:
			sandboxFolder = ".system";
			break;
		case kApplicationSupportDir:
			sandboxFolder = "Application Support";
			break;
		default:
			return std::string(); // virtual textures and unused numbers: no directory
	}

	if ( fSandboxDir.empty() ) { return std::string(); }
	std::string path = fSandboxDir + "/" + sandboxFolder;
	if ( ! MakeDirectories( path ) ) { return std::string(); }
	return path;
}

void
HostPlatform::PathForFile( const char* filename, Directory dir, U32 flags, String& result ) const
{
	result.Set( nullptr );

	std::string base = DirectoryPath( dir );
	if ( base.empty() ) { return; }

	if ( ! filename )
	{
		result.Set( base.c_str() );
		return;
	}

	if ( ! IsSafeRelativeName( filename ) )
	{
		Rtt_Log( "WARNING: The file name '%s' leaves its base directory and is refused.", filename );
		return;
	}

	std::string path = base + "/" + filename;
	if ( flags & kTestFileExists )
	{
		if ( ! FileExists( path ) )
		{
			// Resources may also come from the plug-ins directory.
			if ( kResourceDir == dir && ! fPluginsDir.empty() && FileExists( fPluginsDir + "/" + filename ) )
			{
				path = fPluginsDir + "/" + filename;
			}
			else
			{
				return;
			}
		}
	}
	result.Set( path.c_str() );
}

void
HostPlatform::RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace )
{
	RuntimeErrorAlert alert;
	alert.errorType = errorType ? errorType : "";
	alert.message = message ? message : "";
	alert.stackTrace = stackTrace ? stackTrace : "";
	fAlerts.push_back( alert );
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
	for ( ;; )
	{
		HostTimer* timer = NextTimer( done );
		if ( ! timer || timer->GetNextFireTime() > target ) { break; }
		if ( timer->GetNextFireTime() > fClock.Now() ) { fClock.SetTicks( timer->GetNextFireTime() ); }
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
	if ( fClock.IsManual() ) { return AdvanceClock( milliseconds ); }

	U64 end = fClock.Now() + HostClock::MillisecondsToTicks( milliseconds );
	int fired = 0;
	for ( ;; )
	{
		U64 now = fClock.Now();
		if ( now >= end ) { break; }

		HostTimer* timer = NextTimer( std::vector< HostTimer* >() );
		U64 wake = timer ? std::min( timer->GetNextFireTime(), end ) : end;
		if ( wake > now )
		{
			std::this_thread::sleep_for( std::chrono::microseconds( Rtt_AbsoluteToMicroseconds( wake - now ) + 1 ) );
		}

		int n = FireDueTimers();
		fired += n;
		if ( n > 0 && stop && stop() ) { break; }
	}
	return fired;
}

} // namespace Rtt
