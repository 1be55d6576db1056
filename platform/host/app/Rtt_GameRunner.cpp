#include "Rtt_GameRunner.h"

#include "Archive/Rtt_Archive.h"
#include "Events/Rtt_SystemEvent.h"
#include "File/Rtt_FileSystem.h"
#include "Log/Rtt_Log.h"
#include "LumoraIOSLoader.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Rtt_BundleBuilder.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Rtt
{

namespace
{

// The game's print: one line on standard output, unadorned.
void
PrintToStandardOutput( const char* text )
{
	fputs( text, stdout );
	fputc( '\n', stdout );
	fflush( stdout );
}

// The host's start-up hooks: the plug-in loader and the socket modules join the Lua state
// once the engine libraries are open.
class HostDelegate : public MRuntimeDelegate
{
	public:
		void DidInitLuaLibraries( const Runtime& sender ) const override
		{
			lua_State* L = sender.VMState();
			Lumora::IOSLoader::Register( L, nullptr );
			EmbeddedChunks::OpenSocketModules( L );
		}
};

std::string
DefaultSandbox( const std::string& appId )
{
	std::string base;
	if ( const char* data = getenv( "XDG_DATA_HOME" ) )
	{
		if ( '/' == data[0] ) { base = data; }
	}
	if ( base.empty() )
	{
		const char* home = getenv( "HOME" );
		if ( ! home || '/' != home[0] ) { return std::string(); }
		base = std::string( home ) + "/.local/share";
	}
	return base + "/lumora/" + appId;
}

// Checks the bundle before anything runs; answers false after reporting.
bool
CheckBundle( const std::string& bundle )
{
	std::string path = bundle + "/" + BundleBuilder::kArchiveName;
	if ( ! Rtt_FileExists( path.c_str() ) )
	{
		fprintf( stderr, "lumora: '%s' holds neither main.lua nor %s\n", bundle.c_str(), BundleBuilder::kArchiveName );
		return false;
	}
	Archive archive( path.c_str() );
	const char* problem = nullptr;
	if ( ! archive.IsMapped() )
	{
		problem = "cannot be read";
	}
	else if ( archive.IsCorrupted() )
	{
		problem = "is corrupted";
	}
	else
	{
		problem = "has no main.lu";
		for ( size_t i = 0; i < archive.GetEntryCount(); i++ )
		{
			if ( 0 == strcmp( archive.GetEntryName( i ), "main.lu" ) ) { problem = nullptr; }
		}
	}
	if ( problem )
	{
		fprintf( stderr, "lumora: '%s' %s\n", path.c_str(), problem );
		return false;
	}
	return true;
}

// Whether the run must stop: a Lua error went unhandled, or the main chunk did not load.
bool
MustStop( const Runtime& runtime )
{
	int status = runtime.GetMainChunkStatus();
	return runtime.GetUnhandledErrorCount() > 0 || ( status > 0 && LUA_ERRRUN != status );
}

} // namespace

int
GameRunner::Run( const std::string& bundle, const std::string& appId, const Options& options )
{
	if ( ! CheckBundle( bundle ) ) { return kLoadFailure; }

	Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
	Rtt_LogSetSystemLogSink( &PrintToStandardOutput );
	EmbeddedChunks::RegisterModules();

	std::string sandbox = options.sandbox.empty() ? DefaultSandbox( appId ) : options.sandbox;
	HostPlatform platform( bundle.c_str(), sandbox.empty() ? nullptr : sandbox.c_str(),
		options.headless ? HostClock::kManualClock : HostClock::kRealClock );
	std::string plugins = bundle + "/plugins";
	if ( Rtt_IsDirectory( plugins.c_str() ) ) { platform.SetPluginsDirectory( plugins.c_str() ); }

	HostDelegate delegate;
	std::unique_ptr< Runtime > runtime( new Runtime( platform ) );
	if ( ! runtime->VMContext() || ! runtime->GetTimer() )
	{
		fprintf( stderr, "lumora: cannot create the runtime\n" );
		return kLoadFailure;
	}
	runtime->SetDelegate( &delegate );

	// A plain launch: an empty launch-arguments table.
	lua_State* L = runtime->VMState();
	runtime->PushLaunchArgs( true );
	lua_pop( L, 1 );

	Runtime::LoadParameters parameters;
	int loaded = runtime->LoadApplication( parameters );
	if ( 0 != loaded )
	{
		fprintf( stderr, "lumora: the application did not load (status %d)\n", loaded );
		return kLoadFailure;
	}

	runtime->BeginRunLoop(); // runs the first frame at once
	if ( options.headless )
	{
		HostClock& clock = platform.GetClock();
		U64 start = clock.Now();
		double interval = 1000.0 / runtime->GetFPS();
		for ( long frame = 1; ( options.frames < 0 || frame < options.frames ) && ! MustStop( *runtime ); ++frame )
		{
			// Each frame's time is computed from the start, so no rounding accumulates.
			clock.SetTicks( start + HostClock::MillisecondsToTicks( frame * interval ) );
			runtime->ProcessFrame();
		}
	}
	else
	{
		auto done = [&]()
		{
			return ( options.frames >= 0 && (long)runtime->GetFrameCount() >= options.frames ) || MustStop( *runtime );
		};
		while ( ! done() )
		{
			platform.RunFor( 100.0, done );
		}
	}

	// The exit event is sent here rather than by the destructor, so that an error in its
	// listeners still counts.
	runtime->DispatchSystemEvent( SystemEvent::kOnAppExit );
	runtime->SetFlags( Runtime::kIsApplicationLoaded, false );

	int status = runtime->GetMainChunkStatus();
	bool mainFailed = status > 0 && LUA_ERRRUN != status;
	bool luaFailed = runtime->GetUnhandledErrorCount() > 0;
	runtime.reset();
	if ( mainFailed ) { return kLoadFailure; }
	return luaFailed ? kLuaError : kOk;
}

} // namespace Rtt
