#include "Rtt_GameRunner.h"

#include "script/Rtt_ScriptEvents.h"

#include "Archive/Rtt_Archive.h"
#include "Core/Rtt_Time.h"
#include "Display/Rtt_Display.h"
#include "Events/Rtt_SystemEvent.h"
#include "File/Rtt_FileSystem.h"
#include "Log/Rtt_Log.h"
#include "LumoraIOSLoader.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Rtt_BundleBuilder.h"
#include "Rtt_HostPlatform.h"
#include "Rtt_HostSandbox.h"
#include "Rtt_HostScreen.h"
#include "audio/Rtt_HostAudio.h"
#include "Runtime/Rtt_ContentSettings.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

// A colour channel from Lua (0..1) as a byte.
U32
ColorByte( lua_State* L, int index )
{
	double v = luaL_checknumber( L, index );
	v = ( v != v ) ? 0.0 : std::min( 1.0, std::max( 0.0, v ) );
	return (U32)( v * 255.0 + 0.5 );
}

// display.setDefault while the display library does not provide it: the "background"
// colour (grey, grey and alpha, RGB or RGBA, channels 0..1); other keys are ignored.
int
SetDefaultBackground( lua_State* L )
{
	Display* display = static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	const char* key = luaL_checkstring( L, 1 );
	if ( 0 != strcmp( key, "background" ) || ! display ) { return 0; }

	int count = lua_gettop( L ) - 1;
	U32 r = ColorByte( L, 2 );
	U32 g = r, b = r, a = 255;
	if ( 2 == count ) { a = ColorByte( L, 3 ); }
	if ( count >= 3 )
	{
		g = ColorByte( L, 3 );
		b = ColorByte( L, 4 );
	}
	if ( count >= 4 ) { a = ColorByte( L, 5 ); }
	display->GetDefaults().SetClearColor( r | ( g << 8 ) | ( b << 16 ) | ( a << 24 ) );
	display->Invalidate();
	return 0;
}

// The host's start-up hooks: the plug-in loader and the socket modules join the Lua state
// once the engine libraries are open; the screen takes the content size of the
// configuration unless the command line gave one.
class HostDelegate : public MRuntimeDelegate
{
	public:
		HostDelegate( HostScreen& screen, bool sizeGiven ) : fScreen( screen ), fSizeGiven( sizeGiven ) {}

		// What runs once the main chunk ran, still in the first frame.
		void SetAfterMain( const std::function< void() >& afterMain ) { fAfterMain = afterMain; }

		void DidLoadMain( const Runtime& ) const override
		{
			if ( fAfterMain ) { fAfterMain(); }
		}

		void DidInitLuaLibraries( const Runtime& sender ) const override
		{
			lua_State* L = sender.VMState();
			Lumora::IOSLoader::Register( L, nullptr );
			EmbeddedChunks::OpenSocketModules( L );
			InstallSetDefault( sender, L );
		}

		void DidLoadConfig( const Runtime&, lua_State* L ) const override
		{
			if ( fSizeGiven || ! lua_istable( L, -1 ) ) { return; }
			ContentSettings settings;
			settings.ReadDisplayKeys( L, lua_gettop( L ) );
			if ( settings.width > 0 && settings.height > 0 && ! fScreen.Resize( settings.width, settings.height )
				&& ( settings.width != fScreen.GetWidth() || settings.height != fScreen.GetHeight() ) )
			{
				fprintf( stderr, "lumora: cannot make a surface of %dx%d pixels; keeping %dx%d\n", (int)settings.width,
					(int)settings.height, fScreen.GetWidth(), fScreen.GetHeight() );
			}
			fScreen.TakeResized();
		}

	private:
		static void InstallSetDefault( const Runtime& sender, lua_State* L )
		{
			if ( ! sender.GetDisplay() ) { return; }
			lua_getglobal( L, "display" );
			if ( lua_isnil( L, -1 ) )
			{
				lua_pop( L, 1 );
				lua_newtable( L );
				lua_pushvalue( L, -1 );
				lua_setglobal( L, "display" );
			}
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "setDefault" );
				bool missing = lua_isnil( L, -1 );
				lua_pop( L, 1 );
				if ( missing )
				{
					lua_pushlightuserdata( L, static_cast< Display* >( sender.GetDisplay() ) );
					lua_pushcclosure( L, &SetDefaultBackground, 1 );
					lua_setfield( L, -2, "setDefault" );
				}
			}
			lua_pop( L, 1 );
		}

	private:
		HostScreen& fScreen;
		bool fSizeGiven;
		std::function< void() > fAfterMain;
};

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

// Whether the main chunk failed to load (an error while it ran does not stop the run).
bool
MainDidNotLoad( const Runtime& runtime )
{
	int status = runtime.GetMainChunkStatus();
	return status > 0 && LUA_ERRRUN != status;
}

// Saves the captures asked for the frame just finished; answers false when one could not be
// written.
bool
SaveCaptures( HostScreen& screen, const GameRunner::Options& options, long frame )
{
	bool ok = true;
	for ( const auto& capture : options.captures )
	{
		if ( capture.first != frame ) { continue; }
		if ( ! screen.WriteFrame( capture.second.c_str() ) )
		{
			fprintf( stderr, "lumora: cannot save frame %ld to '%s': %s\n", frame, capture.second.c_str(),
				screen.GetErrorMessage().c_str() );
			ok = false;
		}
	}
	return ok;
}

} // namespace

int
GameRunner::Run( const std::string& bundle, const std::string& appId, const Options& options )
{
	if ( ! CheckBundle( bundle ) ) { return kLoadFailure; }

	Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
	Rtt_LogSetSystemLogSink( &PrintToStandardOutput );
	EmbeddedChunks::RegisterModules();

	// The screen comes first: the display's renderer needs a current context when the
	// application loads. Without a display server, or when no window opens, the run is
	// headless.
	bool sizeGiven = options.width > 0 && options.height > 0;
	int width = sizeGiven ? options.width : 320;
	int height = sizeGiven ? options.height : 480;
	HostScreen screen;
	bool headless = options.headless || ! HostScreen::HasDisplay();
	if ( ! headless && ! screen.Open( HostScreen::kWindow, width, height, appId.c_str() ) )
	{
		fprintf( stderr, "lumora: %s; running headless\n", screen.GetErrorMessage().c_str() );
		headless = true;
	}
	if ( headless && ! screen.Open( HostScreen::kHeadless, width, height ) )
	{
		fprintf( stderr, "lumora: cannot make an off-screen surface: %s\n", screen.GetErrorMessage().c_str() );
		return kLoadFailure;
	}
	screen.SetKeepsFrames( ! options.captures.empty() );

	std::string sandbox = options.sandbox.empty() ? HostSandbox::DefaultRoot( appId ) : options.sandbox;
	HostPlatform platform( bundle.c_str(), sandbox.empty() ? nullptr : sandbox.c_str(),
		headless ? HostClock::kManualClock : HostClock::kRealClock );
	platform.GetBundle().SetIdentifier( appId );
	platform.GetBundle().SetDisplayName( appId );
	// Headless runs open no URLs.
	platform.GetURLOpener().SetEnabled( ! headless );
	platform.SetScreen( &screen );

	// Sound: the default device in a window, else the loopback on the run's clock.
	HostAudio audio( headless, options.audioOut );
	std::string audioError;
	if ( ! audio.Open( audioError ) )
	{
		fprintf( stderr, "lumora: cannot write '%s': %s\n", options.audioOut.c_str(), audioError.c_str() );
		return kUsage;
	}

	HostDelegate delegate( screen, sizeGiven );
	Runtime::SetDisplayFactory( &Display::New );
	Runtime::SetPhysicsFactory( &PhysicsWorld::New );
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

	// The input script is read once the frame rate is known; a line that does not parse
	// stops the run before its first frame.
	ScriptEvents script( 1000.0 / runtime->GetFPS() );
	bool hasScript = ! options.script.empty();
	if ( hasScript )
	{
		std::string error;
		if ( ! script.Load( options.script.c_str(), error ) )
		{
			fprintf( stderr, "lumora: %s: %s\n", options.script.c_str(), error.c_str() );
			return kUsage;
		}
	}
	// The script's events of a frame are delivered at its start; those of the first frame
	// once the main chunk ran, so that the game's listeners see them.
	auto beforeFrame = [&]( long frame )
	{
		if ( hasScript ) { script.Deliver( *runtime, (int)frame ); }
	};
	delegate.SetAfterMain( [&]() { beforeFrame( 1 ); } );

	Display* display = static_cast< Display* >( runtime->GetDisplay() );
	bool capturesOk = true;
	long lastCapture = 0;
	for ( const auto& capture : options.captures ) { lastCapture = std::max( lastCapture, capture.first ); }
	long reached = 0; // host frames
	auto afterFrame = [&]( long frame )
	{
		reached = frame;
		capturesOk = SaveCaptures( screen, options, frame ) && capturesOk;
		// No copies once the last capture is saved.
		if ( frame >= lastCapture ) { screen.SetKeepsFrames( false ); }
	};

	// The host counts frames at the frame rate whatever the run state: script lines,
	// captures and --frames name host frames. While the runtime is suspended its frame
	// timer is stopped, so the host does not run the engine's frames (and the engine clock
	// leaves that time out). A headless run sets its virtual clock to each frame's time
	// (computed from the start, so no rounding accumulates); a window run waits for it,
	// skipping the frames it fell behind on.
	HostClock& clock = platform.GetClock();
	U64 start = clock.Now();
	const double interval = 1000.0 / runtime->GetFPS();
	bool closed = false;
	runtime->BeginRunLoop(); // runs the first frame at once
	audio.AdvanceTo( interval );
	afterFrame( 1 );
	for ( long frame = 2; options.frames < 0 || frame <= options.frames; ++frame )
	{
		if ( MainDidNotLoad( *runtime ) || ( hasScript && script.WantsExit() ) ) { break; }
		U64 due = start + HostClock::MillisecondsToTicks( ( frame - 1 ) * interval );
		if ( headless )
		{
			clock.SetTicks( due );
		}
		else
		{
			U64 now = clock.Now();
			U64 late = now > due ? now - due : 0;
			if ( late > HostClock::MillisecondsToTicks( interval ) )
			{
				start += late;
				due = now;
			}
			while ( ( now = clock.Now() ) < due && ! closed )
			{
				U64 wait = std::min( due - now, HostClock::MillisecondsToTicks( 10.0 ) );
				std::this_thread::sleep_for( std::chrono::microseconds( Rtt_AbsoluteToMicroseconds( wait ) + 1 ) );
				closed = ! screen.PumpEvents();
			}
			closed = closed || ! screen.PumpEvents();
			if ( closed ) { break; }
			if ( screen.TakeResized() && display )
			{
				display->WindowSizeChanged();
				display->Invalidate();
			}
		}
		beforeFrame( frame );
		if ( hasScript && script.WantsExit() ) { break; }
		if ( ! runtime->IsSuspended() ) { runtime->ProcessFrame(); }
		audio.AdvanceTo( frame * interval ); // the sound up to the end of this frame
		afterFrame( frame );
	}

	for ( const auto& capture : options.captures )
	{
		if ( capture.first > reached )
		{
			fprintf( stderr, "lumora: frame %ld was not reached; '%s' not saved\n", capture.first, capture.second.c_str() );
			capturesOk = false;
		}
	}

	// The exit event is sent here rather than by the destructor, so that an error in its
	// listeners still counts; also when the script asked to exit (once: the script only
	// asks).
	runtime->DispatchSystemEvent( SystemEvent::kOnAppExit );
	runtime->SetFlags( Runtime::kIsApplicationLoaded, false );

	bool mainFailed = MainDidNotLoad( *runtime );
	bool luaFailed = runtime->GetUnhandledErrorCount() > 0;
	screen.MakeCurrent(); // GPU objects go with the runtime
	runtime.reset();
	audio.Finish();
	Runtime::SetDisplayFactory( nullptr );
	Runtime::SetPhysicsFactory( nullptr );
	if ( mainFailed ) { return kLoadFailure; }
	return ( luaFailed || ! capturesOk ) ? kLuaError : kOk;
}

} // namespace Rtt
