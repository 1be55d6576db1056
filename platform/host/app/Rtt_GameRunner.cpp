#include "Rtt_GameRunner.h"

#include "script/Rtt_ScriptEvents.h"

#include "Archive/Rtt_Archive.h"
#include "Core/Rtt_Teardown.h"
#include "Core/Rtt_Time.h"
#include "Display/Rtt_Display.h"
#include "File/Rtt_FileSystem.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_Lua.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Rtt_AppDelegate.h"
#include "Rtt_AppProperties.h"
#include "Rtt_BundleBuilder.h"
#include "Rtt_EndingWatch.h"
#include "Rtt_HostClock.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostThreadStarter.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "platform/host/process/Rtt_HostLauncher.h"
#include "Rtt_HostMicrophone.h"
#include "platform/host/process/Rtt_HostProcessNamespace.h"
#include "Rtt_HostPlatform.h"
#include "platform/host/process/Rtt_HostSandbox.h"
#include "platform/host/process/Rtt_HostURLOpener.h"
#include "Rtt_HostSensorSettings.h"
#include "Rtt_HostSensors.h"
#include "Rtt_HostScreen.h"
#include "Rtt_LumoraView.h"
#include "Rtt_SplashOverlay.h"
#include "audio/Rtt_HostAudio.h"
#include "input/Rtt_HostGameControllers.h"
#include "input/Rtt_HostInputDevices.h"
#include "input/Rtt_HostMainQueue.h"
#include "services/Rtt_HostServiceLua.h"
#include "services/Rtt_HostNotifications.h"
#include "services/Rtt_HostServices.h"
#include "native/Rtt_HostAlerts.h"
#include "native/Rtt_HostKeyboard.h"
#include "native/Rtt_HostMediaPicker.h"
#include "native/Rtt_HostWebView.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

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

// The folder of the GL driver's shader cache for the game: $XDG_CACHE_HOME/lumora/shaders/
// APPID (else ~/.cache/...), outside its sandbox; "" when it cannot be made.
std::string
DriverCacheFolder( const std::string& appId )
{
	std::string base;
	const char* cache = getenv( "XDG_CACHE_HOME" );
	const char* home = getenv( "HOME" );
	if ( cache && '/' == cache[0] ) { base = cache; }
	else if ( home && '/' == home[0] ) { base = std::string( home ) + "/.cache"; }
	if ( base.empty() || appId.empty() ) { return std::string(); }
	std::string folder = base + "/lumora/shaders/" + appId;
	return 0 == HostSandbox::MakeDirectories( folder ) ? folder : std::string();
}

// Where the game's root holds the driver's shader cache at a path of its own, the game reads
// it there, and that path is the one the driver's variables name.
void
FollowDriverCacheIntoRoot( HostConfinement& confinement )
{
	const std::string inRoot = HostProcessNamespace::DriverCacheInRoot();
	if ( inRoot.empty() ) { return; }
	confinement.Allow( inRoot, HostConfinement::kRead );
	for ( const char* variable : { "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR" } ) { HostEnvironment::Set( variable, inRoot ); }
}

// Makes the sandbox's Documents folder the working directory (the command line's paths are
// absolute by now), points TMPDIR at the sandbox's tmp, and confines the process to the
// bundle (read), the sandbox (read and write) and the system files the libraries read.
// Answers false after reporting when the confinement failed; a kernel without Landlock
// gets a warning and the run goes on.
bool
EnterSandbox( const std::string& bundle, const std::string& sandboxDir, const std::string& driverCache )
{
	HostSandbox sandbox( sandboxDir.c_str() );
	if ( sandbox.IsSet() ) { HostSandbox::MakeDirectories( sandbox.GetRoot() ); }
	// Made before the confinement as on a device, whether or not the game asks for them.
	sandbox.CachesDirectory();
	// The variable is in the environment's list since start-up (GameRunner::Run): its value
	// is replaced in place.
	std::string tmp = sandbox.TemporaryDirectory();
	if ( ! tmp.empty() ) { HostEnvironment::Set( "TMPDIR", tmp ); }

	// The driver's shader cache was made with the screen; one it would make later could
	// open nothing once confined.
	HostConfinement::EndNewDriverCaches();
	HostProcessNamespace::HideUserKeys();
	HostProcessNamespace::HideMachineIdentity();
	if ( HostProcessNamespace::HasOwnMounts() ) { HostInputDevices::CoverWithControllers(); }
	HostInputDevices::CloseInGame();
	HostConfinement::CloseDescriptorsOnExec();
	HostConfinement confinement;
	confinement.AllowSystem();
	// Without a root of its own the game sees the machine's sockets (the sound server's, the
	// session's): it makes no local socket.
	if ( ! HostProcessNamespace::HasOwnMounts() ) { confinement.RefuseLocalSockets(); }
	// A bundle run where it lies may hold links its author made (to /proc, say), which the web
	// engine's processes would follow with the process's wider rules: none is followed.
	confinement.Allow( bundle, HostConfinement::kReadNoLinks );
	if ( sandbox.IsSet() ) { confinement.Allow( sandbox.GetRoot(), HostConfinement::kReadWrite ); }
	// The file holding the sandbox where its folder takes no lock: read-only in the game's
	// root, bound over itself, so that the game can neither remove nor replace it.
	if ( ! HostSandbox::LockFile().empty() ) { confinement.Allow( HostSandbox::LockFile(), HostConfinement::kReadNoLinks ); }
	// The driver's shader cache may be read; no thread may open anything there for writing
	// (the driver writes through the files it opened when it made the cache). A cache in
	// the sandbox is the sandbox's.
	if ( ! driverCache.empty() && ( ! sandbox.IsSet() || 0 != driverCache.compare( 0, sandbox.GetRoot().size() + 1, sandbox.GetRoot() + "/" ) ) )
	{
		confinement.Allow( driverCache, HostConfinement::kRead );
	}
	std::string error;
	HostURLOpener::DesktopProgramIsOnPath( "xdg-open" );
	if ( ! HostProcessNamespace::BuildRoot( confinement.GetRules(), error ) )
	{
		fprintf( stderr, "lumora: %s\n", error.c_str() );
		return false;
	}
	FollowDriverCacheIntoRoot( confinement );
	// Entered through its descriptor, beneath the sandbox (in the game's root): never a link
	// left in its place.
	std::string documents = sandbox.DocumentsDirectory();
	int documentsFd = sandbox.IsSet() ? sandbox.OpenDocuments() : -1;
	bool entered = documentsFd >= 0 && 0 == fchdir( documentsFd );
	if ( documentsFd >= 0 ) { close( documentsFd ); }
	if ( sandbox.IsSet() && ( documents.empty() || ! entered ) )
	{
		fprintf( stderr, "lumora: cannot enter the sandbox's Documents folder '%s'\n", documents.c_str() );
	}
	// A process that a thread started while the confinement was under way, before that
	// thread was confined, is not confined.
	std::vector< pid_t > processes = HostProcessNamespace::OtherProcesses();
	switch ( confinement.Apply( error ) )
	{
		case HostConfinement::kConfined:
			for ( pid_t process : HostProcessNamespace::OtherProcesses() )
			{
				if ( std::binary_search( processes.begin(), processes.end(), process ) ) { continue; }
				fprintf( stderr, "lumora: cannot confine every thread of the process: process %ld was started while it was confined\n",
					(long)process );
				return false;
			}
			// This thread runs the game's code: it reads nothing in /proc of a thread or
			// process started from now on (each shows the machine's network again). The
			// starter's thread, which starts what must read more there, starts before.
			HostThreadStarter::Prepare();
			if ( HostConfinement::kConfined != confinement.ForGameThread().ApplyToThisThread( error ) ) { break; }
			return true;
		case HostConfinement::kUnavailable:
			fprintf( stderr, "lumora: warning: this kernel has no Landlock; the game runs unconfined\n" );
			return true;
		case HostConfinement::kFailed:
			break;
	}
	fprintf( stderr, "lumora: %s\n", error.c_str() );
	return false;
}

// os.exit( [status] ): the run ends where the game's code is, through the run's ending
// (Teardown), never through exit(): the libraries' exit handlers would run over the engine's
// threads.
int
EndTheRun( lua_State* L )
{
	Teardown::End( (int)luaL_optinteger( L, 1, EXIT_SUCCESS ) );
}

// The status of a run whose window closed: kLuaError when a Lua error went unhandled.
int
ClosedStatus( const LumoraView& view )
{
	// The view counts the runtime's errors while it lives, and keeps the count once it went.
	return view.GetUnhandledErrorCount() > 0 ? GameRunner::kLuaError : GameRunner::kOk;
}

// Whether the main chunk failed to load (an error while it ran does not stop the run).
bool
MainDidNotLoad( int status )
{
	return status > 0 && LUA_ERRRUN != status;
}

// Saves the captures asked for the frame just finished; answers false when one could not be
// written.
bool
SaveCaptures( HostScreen& screen, const GameRunner::Options& options, long frame )
{
	bool ok = true;
	std::vector< U8 > rgba;
	for ( size_t i = 0; i < options.captures.size(); i++ )
	{
		const auto& capture = options.captures[i];
		if ( capture.first != frame ) { continue; }
		// The capture files are the host's, outside the confined game's reach: the launcher
		// writes them.
		std::string error;
		int width = 0, height = 0;
		bool saved = false;
		if ( ! HostLauncher::IsRunning() )
		{
			saved = screen.WriteFrame( capture.second.c_str() );
			error = screen.GetErrorMessage();
		}
		else if ( const std::vector< U8 >* pixels = screen.PeekFrame( rgba, width, height ) )
		{
			saved = HostLauncher::SaveFrame( i, width, height, *pixels, error );
		}
		else
		{
			error = "no frame can be read";
		}
		if ( ! saved )
		{
			fprintf( stderr, "lumora: cannot save frame %ld to '%s': %s\n", frame, capture.second.c_str(), error.c_str() );
			ok = false;
		}
	}
	return ok;
}

// The application's life cycle as the window and the input script drive it: focus lost and
// gained are the application resigning and becoming active, minimising and restoring are
// it entering the background and the foreground (after resigning, before becoming active),
// closing is its termination.
class LifeCycle : public ScriptEvents::Host
{
	public:
		LifeCycle( AppDelegate& app, HostScreen& screen )
		:	fApp( app ), fScreen( screen ), fActive( true ), fBackground( false ), fTurned( false ) {}

		void Resign()
		{
			if ( ! fActive ) { return; }
			fActive = false;
			fApp.ApplicationWillResignActive();
		}

		void Active()
		{
			if ( fActive || fBackground ) { return; }
			fActive = true;
			fApp.ApplicationDidBecomeActive();
		}

		void Background()
		{
			Resign();
			if ( fBackground ) { return; }
			fBackground = true;
			fApp.ApplicationDidEnterBackground();
			// A suspended game may never run again: what it changed is written now.
			HostServices::Shared().Flush();
		}

		void Foreground()
		{
			if ( ! fBackground ) { return; }
			fBackground = false;
			fApp.ApplicationWillEnterForeground();
			Active();
		}

		void TakeWindowChanges()
		{
			for ( int change : fScreen.TakeWindowChanges() )
			{
				switch ( change )
				{
					case HostScreen::kFocusLost: Resign(); break;
					case HostScreen::kFocusGained: Active(); break;
					case HostScreen::kMinimized: Background(); break;
					case HostScreen::kRestored: Foreground(); break;
					case HostScreen::kExposed: Uncovered(); break;
					default: break;
				}
			}
		}

		// The window's pixels were lost: the scene is drawn again, suspended or not.
		void Uncovered()
		{
			Runtime* runtime = fApp.GetView().GetRuntime();
			if ( runtime && runtime->GetDisplay() ) { runtime->GetDisplay()->Invalidate(); }
		}

		bool System( const ScriptEvents::Event& e ) override
		{
			if ( "suspend" == e.name )
			{
				fApp.GetView().Suspend();
				HostServices::Shared().Flush();
			}
			else if ( "resume" == e.name ) { fApp.GetView().Resume(); }
			else if ( "resign" == e.name ) { Resign(); }
			else if ( "active" == e.name ) { Active(); }
			else if ( "background" == e.name ) { Background(); }
			else if ( "foreground" == e.name ) { Foreground(); }
			else if ( "memoryWarning" == e.name ) { fApp.ApplicationDidReceiveMemoryWarning(); }
			else if ( "open" == e.name ) { fApp.OpenURL( e.text ); }
			else { return false; }
			return true;
		}

		void Window( const ScriptEvents::Event& e ) override
		{
			if ( "resize" == e.name )
			{
				if ( ! fScreen.Resize( e.width, e.height ) && ( e.width != fScreen.GetWidth() || e.height != fScreen.GetHeight() ) )
				{
					fprintf( stderr, "lumora: cannot make a surface of %dx%d pixels\n", e.width, e.height );
				}
			}
			else if ( "close" == e.name )
			{
				fScreen.RequestClose();
			}
		}

		// The device turns: the view reports it (the "orientation" event), then the interface
		// turns with it when the application supports that orientation; turning between
		// upright and sideways exchanges the view's sides, which the next frame lays out.
		void Orientation( const ScriptEvents::Event& e ) override
		{
			// The device and interface orientation numbers (1 portrait, 2 upside down, 3 landscape
			// right of the interface, which is the device's landscape left, 4 the other) of each
			// engine orientation.
			static const int kNumber[] = { 0, 1, 3, 2, 4 };
			AppViewController& controller = fApp.GetViewController();
			LumoraView& view = fApp.GetView();
			if ( ! fTurned )
			{
				// The device's first report is where it starts: the interface's orientation.
				fTurned = true;
				view.DidOrientationChange( controller.InterfaceOrientation() );
			}
			view.DidOrientationChange( kNumber[e.code] );
			int interface = kNumber[e.code];
			int before = controller.InterfaceOrientation();
			if ( interface == before || ! ( controller.SupportedInterfaceOrientations() & ( 1 << interface ) ) ) { return; }
			controller.WillRotateToInterfaceOrientation( interface );
			if ( ( before <= 2 ) != ( interface <= 2 ) ) { fScreen.Resize( fScreen.GetHeight(), fScreen.GetWidth() ); }
		}

	private:
		AppDelegate& fApp;
		HostScreen& fScreen;
		bool fActive;
		bool fBackground;
		bool fTurned;
};

} // namespace

int
GameRunner::Run( const std::string& bundle, const std::string& appId, const Options& options )
{
	if ( ! CheckBundle( bundle ) ) { return kLoadFailure; }

	Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
	Rtt_LogSetSystemLogSink( &PrintToStandardOutput );
	EmbeddedChunks::RegisterModules();

	// The GL driver trusts the compiled shaders it reads back from its disk cache: a confined
	// game keeps it in a folder of its own outside the sandbox, which the game may read but
	// not write; the driver writes through the files it opened before the confinement
	// (EnterSandbox). Without confinement (a kernel without Landlock) the cache is in the
	// game's caches. Set before the screen loads the driver.
	std::string sandboxDir = options.sandbox.empty() ? HostSandbox::DefaultRoot( appId ) : options.sandbox;
	HostSandbox sandbox( sandboxDir.c_str() );
	std::string driverCache = HostConfinement::KernelVersion() > 0 ? DriverCacheFolder( appId )
		: ( sandbox.IsSet() ? sandbox.CachesDirectory() : std::string() );
	HostConfinement::PointDriverCachesInto( driverCache );
	if ( HostConfinement::KernelVersion() > 0 ) { HostProcessNamespace::StageDriverCache( driverCache ); }

	// Without a display server, or when no window opens, the run is headless.
	bool headless = options.headless || ! HostScreen::HasDisplay();
	// Every variable the run sets is in the environment's list before the screen starts the
	// driver's threads (HostEnvironment). The temporary folder becomes the sandbox's when
	// the game enters it; until then, the folder its readers take when it is missing.
	HostEnvironment::Reserve( "TMPDIR", "/tmp" );
	HostAudio::PrepareEnvironment();
	HostWebView::PrepareEnvironment();

	// The screen comes first: the display's renderer needs a current context when the
	// application loads.
	bool sizeGiven = options.width > 0 && options.height > 0;
	int width = sizeGiven ? options.width : 320;
	int height = sizeGiven ? options.height : 480;
	HostScreen screen;
	// Closing the screen lets the GL driver write the shaders it compiled into its disk cache
	// (its cache thread's queue is finished when the driver closes): ended before, the next
	// start compiles them again. It also ends the driver's threads, which the leak check of a
	// sanitizer build cannot stop once they are confined.
	Teardown::Scoped closeScreen( Teardown::kScreen, [&screen]( int& ) { screen.Close(); } );
	if ( ! headless && ! screen.Open( HostScreen::kWindow, width, height, appId.c_str() ) )
	{
		fprintf( stderr, "lumora: %s; running headless\n", screen.GetErrorMessage().c_str() );
		headless = true;
	}
	// A run that did not get its window opens nothing on the desktop.
	if ( headless && HostLauncher::IsRunning() ) { HostLauncher::OpenNothing(); }
	if ( headless && ! screen.Open( HostScreen::kHeadless, width, height ) )
	{
		fprintf( stderr, "lumora: cannot make an off-screen surface: %s\n", screen.GetErrorMessage().c_str() );
		return kLoadFailure;
	}
	screen.SetKeepsFrames( ! options.captures.empty() );
	HostAlerts::Shared().SetWindowed( ! headless );
	HostMediaPicker::Shared().SetWindowed( ! headless );
	HostWebView::SetLoadsInBackground( ! headless );
	// Game controllers: a window has the machine's; a headless run, like its sound and
	// microphone, only the script's (virtual ones), and loads SDL only once the script
	// attaches one. They go before the screen, which may end SDL altogether.
	HostGameControllers::Session controllers( ! headless );

	// The input script is read before the application starts: a line that does not parse
	// stops the run before its first frame. Its taps are timed at the game's frame rate,
	// known once the configuration ran.
	ScriptEvents script;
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

	LumoraView::PlatformSettings settings;
	settings.resourceDir = bundle;
	settings.sandboxDir = sandboxDir;
	settings.appId = appId;
	settings.manualClock = headless;
	HostSensorSettings::Load( HostSensors::Shared(), bundle, settings.sandboxDir );
	HostServices& services = HostServices::Shared();
	services.Configure( bundle, settings.sandboxDir );
	// What the game changed is written however the run ends (reported when it cannot be).
	// The status stays (os.exit's is the game's, a signal's is 128 + its number) but for a
	// run whose frames ended it, which would have ended with kOk: kUnwritten when changes
	// were lost.
	bool framesEnded = false;
	Teardown::Scoped writeServices( Teardown::kFiles, [&services, &framesEnded]( int& status )
	{
		services.FinishWrites();
		if ( framesEnded && kOk == status && services.LostChanges() ) { status = kUnwritten; }
	} );
	services.SetWaitsForBackground( headless );
	HostMainQueue::Main().SetWaitsForWork( headless );
	// A headless run is reproducible: the device identifier it generates (when its sandbox
	// keeps none) is a function of the game and its sandbox.
	if ( headless )
	{
		char real[PATH_MAX];
		const char* root = realpath( sandboxDir.c_str(), real ) ? real : sandboxDir.c_str();
		HostPlatformDevice::SetIdentifierSeed( "lumora device\n" + appId + "\n" + root );
	}
	if ( options.serviceControl ) { HostServiceLua::RegisterControlModule(); }

	// Sound: mixed on the run's clock headless or into a file; in a window, for the sound
	// relay, which plays it on the desktop. It is made before the runtime, which finds the
	// audio player through it, and finished after.
	HostAudio audio( headless, options.audioOut );
	// A window records from the desktop's microphone (through the sound relay); a headless
	// run only hears the script.
	HostMicrophone::Shared().SetUsesDevice( ! headless );
	std::string audioError;
	if ( ! audio.Open( audioError ) )
	{
		fprintf( stderr, "lumora: cannot write '%s': %s\n", options.audioOut.c_str(), audioError.c_str() );
		return kUsage;
	}

	// From here on the game runs: confined to its bundle and sandbox, its relative names
	// in its Documents folder and its temporary files in its own tmp.
	if ( ! EnterSandbox( bundle, settings.sandboxDir, driverCache ) ) { return kLoadFailure; }
	// A window's sound thread starts confined as the game's thread is.
	audio.Play();
	// Before any worker loads a module (the video module, on its decoder's thread).
	HostThreadStarter::Prepare();

	Runtime::SetDisplayFactory( &Display::New );
	Runtime::SetPhysicsFactory( &PhysicsWorld::New );
	{
		// The splash image is read when the launch decides to show it: one that cannot be
		// read shows no splash (and the view is never suspended for it).
		SplashOverlay splash;
		AppDelegate app( screen, settings, ReadAppProperties( bundle ) );
		app.SetSplashImageLoader( [&splash]( const std::string& path ) { return splash.Load( path ); } );
		LumoraView& view = app.GetView();
		view.SetSizeFixed( sizeGiven );
		LifeCycle lifeCycle( app, screen );
		// A game's code that keeps the frame loop from taking an ending (a signal, the window
		// closed) is stopped by the watch. A closed window ends the run with the status the
		// run would have had.
		EndingWatch watch( headless ? nullptr : &screen, [&view]() { return ClosedStatus( view ); } );
		// The run's ending stops the watch first (its hook would end the ending again), and an
		// ending signal from then on ends the process at once.
		Teardown::Scoped stopWatching( Teardown::kGameCode, [&watch, &framesEnded]( int& )
		{
			watch.Stop();
			if ( ! framesEnded ) { HostServices::SetDefersSignals( false ); }
		} );
		// The services' engine time counts from its first reading, which the launch makes.
		services.SetEngineClock( [&view, first = U64( 0 ), started = false]() mutable
		{
			Runtime* runtime = view.GetRuntime();
			if ( ! runtime ) { return 0.0; }
			U64 now = static_cast< HostPlatform& >( runtime->Platform() ).GetClock().Now();
			if ( ! started ) { first = now; started = true; }
			return Rtt_AbsoluteToMicroseconds( now - first ) / 1000.0;
		} );

		// A window writing its sound to a file mixes on the engine clock, the time the game
		// reads: its frames are paced by the wall clock and come late or are dropped, so a
		// count of frames would lose time. What the game starts or changes mid-frame is mixed
		// from the time it did so (HostAudio::FollowClock). A headless run's frames are its
		// clock; a window that plays is mixed as its output asks.
		auto runMs = [&view]() -> double
		{
			Runtime* runtime = view.GetRuntime();
			return runtime ? runtime->GetElapsedMS() : -1.0;
		};
		if ( ! headless ) { audio.FollowClock( runMs ); }

		// The script's events of a frame are delivered at its start; those of the first
		// frame once the main chunk ran, so that the game's listeners see them.
		// Window input is delivered at the start of a frame too, before the script's.
		HostInput windowInput;
		// A frame's window input, taken out of the screen before it is delivered: input that
		// comes while a listener runs (the ending watch pumps the window's events meanwhile)
		// waits for the next frame, and the records delivered stay where they are.
		std::vector< HostInput::Record > frameInput;
		frameInput.reserve( 64 );
		double interval = 1000.0 / 30.0; // the frame period, known once the configuration ran
		auto beforeFrame = [&]( long frame )
		{
			// A headless run gives the writer up to a frame's time to put what the last frame
			// changed on disk (a small state's write is done by then); a window never waits:
			// its frames are paced, and the writer works between them.
			if ( headless ) { services.WaitForWrites( interval ); }
			// Operations queued in the last frame run first (with the simulated services'
			// delayed operations that are due and their finished background work); then the
			// controllers report.
			services.Pump();
			HostNotifications::Shared().PumpDesktop();
			HostMainQueue::Main().RunTurn();
			HostWebView::PumpAll( headless ); // web pages; headless runs wait for their loads
			if ( Runtime* r = view.GetRuntime() )
			{
				HostKeyboard::Shared().Step( (double)Rtt_AbsoluteToMicroseconds( r->Platform().GetAbsoluteTime() ) / 1000.0 );
			}
			HostGameControllers::Shared().Pump();
			screen.TakeInput( frameInput );
			if ( view.GetRuntime() ) { windowInput.Deliver( view, frameInput ); }
			HostSensors::Shared().DeliverPendingCallbacks();
			if ( hasScript ) { script.Deliver( view, (int)frame, &lifeCycle ); }
		};
		// The configuration's syntax error, where the configuration would have run: reported
		// as the runtime reports one (an unhandled error), and the defaults stand.
		app.SetDidInitLuaLibrariesHook( [&options, &watch]( lua_State* L )
		{
			if ( ! L ) { return; }
			watch.Watch( L );
			lua_getglobal( L, "os" );
			if ( lua_istable( L, -1 ) )
			{
				lua_pushcfunction( L, &EndTheRun );
				lua_setfield( L, -2, "exit" );
			}
			lua_pop( L, 1 );
			if ( options.configError.empty() ) { return; }
			const int top = lua_gettop( L );
			lua_pushlstring( L, options.configError.data(), options.configError.size() );
			LuaTracebackHandler( L, "Syntax error", false );
			lua_settop( L, top );
		} );
		app.SetDidLoadMainHook( [&]()
		{
			if ( view.GetRuntime() )
			{
				interval = 1000.0 / view.GetRuntime()->GetFPS();
				script.SetFrameInterval( interval );
			}
			services.EngineMs(); // the launch's time is the services' time 0
			beforeFrame( 1 );
		} );

		// An ending signal from here on (the game's configuration and main chunk run in the
		// launch) ends the run at a frame's edge through the run's ending, which writes the
		// state the game changed; after the last frame, once the run's end (its exit
		// listeners) is written too. Each call is a turn of the frame loop for the watch.
		auto endOnSignal = [&]()
		{
			watch.Beat();
			if ( int signal = HostServices::TakeDeferredSignal() ) { Teardown::End( 128 + signal ); }
		};
		HostServices::SetDefersSignals( true );

		NativeValue launchOptions = NativeValue::NewDictionary();
		if ( ! options.url.empty() ) { launchOptions.Set( "url", NativeValue::String( options.url ) ); }
		// A window shows notifications on the desktop; a headless run never opens anything.
		if ( ! headless ) { HostNotifications::Shared().ShowOnDesktop( appId ); }
		HostNotifications::Shared().AddLaunchOptions( launchOptions );
		bool handlesUrl = app.WillFinishLaunching( launchOptions );
		handlesUrl = app.DidFinishLaunching( launchOptions ) && handlesUrl; // runs the first frame
		Runtime* runtime = view.GetRuntime();
		if ( app.DidFailToStart() || ! runtime )
		{
			fprintf( stderr, "lumora: the application did not load\n" );
			HostServices::SetDefersSignals( false );
			endOnSignal();
			audio.FollowClock( nullptr ); // the runtime goes
			app.Terminate();
			HostWebView::EndEngine();
			Runtime::SetDisplayFactory( nullptr );
			Runtime::SetPhysicsFactory( nullptr );
			return kLoadFailure;
		}
		// The launch URL is opened once launching finished, when the application takes it.
		if ( handlesUrl ) { app.OpenURL( options.url ); }
		app.ApplicationDidBecomeActive(); // the first activation only marks the start

		auto drawSplash = [&]()
		{
			if ( ! app.IsSplashShown() ) { return; }
			splash.Draw( screen.GetWidth(), screen.GetHeight(), app.GetSplashImageAlpha() );
			screen.Present();
		};

		bool capturesOk = true;
		long lastCapture = 0;
		for ( const auto& capture : options.captures ) { lastCapture = std::max( lastCapture, capture.first ); }
		long reached = 0; // host frames
		auto afterFrame = [&]( long frame )
		{
			reached = frame;
			services.SaveChanges();
			capturesOk = SaveCaptures( screen, options, frame ) && capturesOk;
			// No copies once the last capture is saved.
			if ( frame >= lastCapture ) { screen.SetKeepsFrames( false ); }
		};

		// The host counts frames at the frame rate whatever the run state: script lines,
		// captures and --frames name host frames. While the runtime is suspended the view
		// skips the engine's frames (and the engine clock leaves that time out). A headless
		// run sets its virtual clock to each frame's time (1000 / fps apart, computed from
		// the start, so no rounding accumulates); a window waits for the refresh rate its
		// view controller was asked for, skipping the frames it fell behind on.
		HostPlatform& platform = static_cast< HostPlatform& >( runtime->Platform() );
		HostClock& clock = platform.GetClock();
		U64 start = clock.Now();
		interval = 1000.0 / runtime->GetFPS();

		if ( ! headless )
		{
			int fps = view.GetController().GetPreferredFramesPerSecond();
			interval = 1000.0 / std::max( 1, fps );
		}
		bool closed = false;
		drawSplash();
		audio.AdvanceTo( headless ? interval : runMs() );
		afterFrame( 1 );
		for ( long frame = 2; options.frames < 0 || frame <= options.frames; ++frame )
		{
			endOnSignal();
			if ( MainDidNotLoad( runtime->GetMainChunkStatus() ) || ( hasScript && script.WantsExit() ) ) { break; }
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
					endOnSignal();
				}
			}
			closed = closed || ! screen.PumpEvents();
			if ( closed ) { break; }
			lifeCycle.TakeWindowChanges();
			if ( screen.TakeResized() ) { view.SetFrame( screen.GetWidth(), screen.GetHeight() ); }
			beforeFrame( frame );
			if ( hasScript && script.WantsExit() ) { break; }
			// A window closed by the script closes as the user closing it does.
			if ( ! screen.PumpEvents() ) { break; }
			lifeCycle.TakeWindowChanges();
			if ( screen.TakeResized() ) { view.SetFrame( screen.GetWidth(), screen.GetHeight() ); }
			app.UpdateSplash();
			view.DrawRect();
			// Suspended, no frame runs, but what covers the scene (an alert) and a resized or
			// uncovered window are drawn: the scene again only when it was invalidated.
			if ( runtime->IsSuspended() && ! app.IsSplashShown() ) { runtime->Render(); }
			drawSplash();
			audio.AdvanceTo( headless ? frame * interval : runMs() ); // the sound up to the end of this frame
			afterFrame( frame );
		}
		endOnSignal(); // one that came during the last frame
		if ( screen.IsConnectionLost() )
		{
			fprintf( stderr, "lumora: the display's connection was lost; the run ends as when its window closes\n" );
		}
		else if ( screen.IsWindowGone() )
		{
			fprintf( stderr, "lumora: another program destroyed the window; the run ends as when it closes\n" );
		}

		for ( const auto& capture : options.captures )
		{
			if ( capture.first > reached )
			{
				fprintf( stderr, "lumora: frame %ld was not reached; '%s' not saved\n", capture.first, capture.second.c_str() );
				capturesOk = false;
			}
		}

		// The game hears of the end first ("applicationExit", also when the script asked to
		// exit: the script only asks), while the watch still stops code that holds the main
		// thread and an ending signal waits; one that came meanwhile ends the run as signals do.
		app.ApplicationWillTerminate();
		endOnSignal();
		bool mainFailed = MainDidNotLoad( view.GetMainChunkStatus() );
		bool luaFailed = view.GetUnhandledErrorCount() > 0;
		int status = mainFailed ? kLoadFailure : ( ( luaFailed || ! capturesOk ) ? kLuaError : kOk );

		// Then the run's ending, as every ending: the recordings still going are kept, and only
		// then the runtime goes (the Lua state closes, the recorders with it) while the rest of
		// the engine still works. An ending signal waits until the game's files are written;
		// its status is the run's.
		framesEnded = true;
		Teardown::Scoped endApplication( Teardown::kApplication, [&]( int& )
		{
			audio.FollowClock( nullptr ); // the sound stops following the runtime's clock before it goes
			app.Terminate();
			HostMainQueue::Main().Clear(); // what the run left queued goes with it
			HostMainQueue::Main().SetWaitsForWork( false );
		} );
		Teardown::Scoped takeSignal( Teardown::kFiles, []( int& ending )
		{
			HostServices::SetDefersSignals( false );
			if ( int signal = HostServices::TakeDeferredSignal() ) { ending = 128 + signal; }
		} );
		Teardown::End( status );
	}
}

} // namespace Rtt
