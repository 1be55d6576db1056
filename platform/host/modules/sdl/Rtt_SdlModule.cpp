// The window module: SDL's functions in the table the screen and the controllers call through.
#include "platform/host/modules/Rtt_HostSdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <atomic>
#include <cstdio>
#include <poll.h>

namespace
{

void
SetWindowProcess( SDL_Window* window, long pid )
{
	SDL_SysWMinfo wm;
	SDL_VERSION( &wm.version );
	if ( ! SDL_GetWindowWMInfo( window, &wm ) || SDL_SYSWM_X11 != wm.subsystem ) { return; }
	Atom property = XInternAtom( wm.info.x11.display, "_NET_WM_PID", False );
	XChangeProperty( wm.info.x11.display, wm.info.x11.window, property, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast< unsigned char* >( &pid ), 1 );
	XFlush( wm.info.x11.display );
}

// The window manager's request to close a window: WM_PROTOCOLS naming WM_DELETE_WINDOW.
struct CloseRequest
{
	Window window;
	Atom protocols;
	Atom deleteWindow;
};

Bool
IsCloseRequest( Display*, XEvent* event, XPointer argument )
{
	const CloseRequest* request = reinterpret_cast< const CloseRequest* >( argument );
	return ClientMessage == event->type && event->xclient.window == request->window
		&& event->xclient.message_type == request->protocols && 32 == event->xclient.format
		&& (Atom)event->xclient.data.l[0] == request->deleteWindow;
}

// Xlib (1.8) makes each call thread-safe from its start: this runs on another thread than
// the one that pumps SDL's events, while that one is held elsewhere.
bool
TakeCloseRequest( SDL_Window* window )
{
	SDL_SysWMinfo wm;
	SDL_VERSION( &wm.version );
	if ( ! SDL_GetWindowWMInfo( window, &wm ) || SDL_SYSWM_X11 != wm.subsystem ) { return false; }
	CloseRequest request = { wm.info.x11.window, XInternAtom( wm.info.x11.display, "WM_PROTOCOLS", True ),
		XInternAtom( wm.info.x11.display, "WM_DELETE_WINDOW", True ) };
	if ( None == request.protocols || None == request.deleteWindow ) { return false; }
	XEvent event;
	return XCheckIfEvent( wm.info.x11.display, &event, &IsCloseRequest, reinterpret_cast< XPointer >( &request ) );
}

// The display whose errors the module takes (WatchDisplay) and the windows it watches there:
// written once, before the handlers go in, then only read.
struct WatchedDisplay
{
	Display* display = nullptr;
	Window windows[4] = {};
	int count = 0;
	std::atomic< bool > gone{ false };
	std::atomic< bool > lost{ false };
	std::atomic< bool > reported[256] = {}; // by error code: each kind is reported once
};

WatchedDisplay sWatched;

bool
IsWatchedWindow( XID id )
{
	for ( int i = 0; i < sWatched.count; i++ )
	{
		if ( sWatched.windows[i] == id ) { return true; }
	}
	return false;
}

// An error the display answered to a request made earlier. About a watched window, the window
// is gone (another client destroyed it); else it is reported and the run goes on. Xlib's own
// handler would end the process through exit().
int
OnDisplayError( Display* display, XErrorEvent* error )
{
	if ( display == sWatched.display && IsWatchedWindow( error->resourceid ) )
	{
		sWatched.gone.store( true );
		return 0;
	}
	if ( ! sWatched.reported[error->error_code].exchange( true ) )
	{
		// The error database is read locally: no request goes to the display.
		char text[128] = {};
		XGetErrorText( display, error->error_code, text, sizeof( text ) );
		fprintf( stderr, "lumora: the display answered an error: %s (request %u.%u); the run goes on\n", text,
			(unsigned)error->request_code, (unsigned)error->minor_code );
	}
	return 0;
}

// The connection broke (the server went away, or another client killed the connection),
// found inside a call on some thread. Xlib calls the first handler, then the second, which by
// default ends the process through exit(); both return here, and the call that found it
// returns with nothing done, as every later call on the display does: the frame loop sees
// the display lost and ends the run.
int
OnConnectionBroken( Display* display )
{
	if ( display == sWatched.display ) { sWatched.lost.store( true ); }
	return 0;
}

void
OnConnectionBrokenExit( Display* display, void* )
{
	OnConnectionBroken( display );
}

void
WatchDisplay( SDL_Window* const* windows, int count )
{
	if ( sWatched.display || count < 1 ) { return; }
	SDL_SysWMinfo wm;
	SDL_VERSION( &wm.version );
	if ( ! SDL_GetWindowWMInfo( windows[0], &wm ) || SDL_SYSWM_X11 != wm.subsystem ) { return; }
	sWatched.display = wm.info.x11.display;
	for ( int i = 0; i < count && sWatched.count < 4; i++ )
	{
		SDL_VERSION( &wm.version );
		if ( windows[i] && SDL_GetWindowWMInfo( windows[i], &wm ) ) { sWatched.windows[sWatched.count++] = wm.info.x11.window; }
	}
	// The window's destruction reaches SDL as DestroyNotify, which SDL passes on only as a
	// window-system event: these are queued (and dropped by the screen's pump), and the watch
	// sees each as it is queued.
	SDL_EventState( SDL_SYSWMEVENT, SDL_ENABLE );
	SDL_AddEventWatch( []( void*, SDL_Event* event ) -> int
	{
		if ( SDL_SYSWMEVENT == event->type && event->syswm.msg && SDL_SYSWM_X11 == event->syswm.msg->subsystem )
		{
			const XEvent& x = event->syswm.msg->msg.x11.event;
			if ( DestroyNotify == x.type && IsWatchedWindow( x.xdestroywindow.window ) ) { sWatched.gone.store( true ); }
		}
		return 1;
	}, nullptr );
	XSetErrorHandler( &OnDisplayError );
	XSetIOErrorHandler( &OnConnectionBroken );
	XSetIOErrorExitHandler( sWatched.display, &OnConnectionBrokenExit, nullptr );
}

bool
WindowGone()
{
	return sWatched.gone.load();
}

bool
ConnectionLost()
{
	if ( ! sWatched.display ) { return false; }
	if ( sWatched.lost.load() ) { return true; }
	pollfd fd = { ConnectionNumber( sWatched.display ), POLLIN | POLLRDHUP, 0 };
	if ( poll( &fd, 1, 0 ) > 0 && 0 != ( fd.revents & ( POLLHUP | POLLRDHUP | POLLERR | POLLNVAL ) ) ) { sWatched.lost.store( true ); }
	return sWatched.lost.load();
}

void
SyncDisplay()
{
	if ( sWatched.display ) { XSync( sWatched.display, False ); }
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::HostSdl*
LumoraModule_sdl( int version )
{
	if ( Rtt::HostSdl::kVersion != version ) { return nullptr; }
	static const Rtt::HostSdl sSdl = {
		&SDL_InitSubSystem,
		&SDL_QuitSubSystem,
		&SDL_Quit,
		&SDL_WasInit,
		&SDL_GetError,
		&SDL_GL_SetAttribute,
		&SDL_CreateWindow,
		&SDL_GL_CreateContext,
		&SDL_GL_SetSwapInterval,
		&SDL_GL_GetDrawableSize,
		&SDL_GL_DeleteContext,
		&SDL_DestroyWindow,
		&SDL_SetWindowSize,
		&SDL_GL_MakeCurrent,
		&SDL_TLSCleanup,
		&SDL_GL_SwapWindow,
		&SDL_PollEvent,
		&SDL_GetWindowSize,
		&SDL_GetMouseState,
		&SDL_PushEvent,
		&SDL_SetClipboardText,
		&SDL_GetClipboardText,
		&SDL_free,
		&SDL_PumpEvents,
		&SDL_PeepEvents,
		&SDL_FlushEvents,
		&SDL_NumJoysticks,
		&SDL_JoystickGetDeviceInstanceID,
		&SDL_JoystickOpen,
		&SDL_JoystickClose,
		&SDL_JoystickInstanceID,
		&SDL_JoystickAttachVirtualEx,
		&SDL_JoystickDetachVirtual,
		&SDL_JoystickSetVirtualAxis,
		&SDL_JoystickSetVirtualButton,
		&SDL_GameControllerOpen,
		&SDL_GameControllerClose,
		&SDL_GameControllerName,
		&SDL_GameControllerHasAxis,
		&SDL_GameControllerHasButton,
		&SDL_GameControllerHasSensor,
		&SDL_GameControllerSetSensorEnabled,
		&SDL_GameControllerSetPlayerIndex,
		&SetWindowProcess,
		&TakeCloseRequest,
		&WatchDisplay,
		&WindowGone,
		&ConnectionLost,
		&SyncDisplay,
	};
	return &sSdl;
}
