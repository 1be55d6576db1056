// The window module: SDL's functions in the table the screen and the controllers call through.
#include "platform/host/modules/Rtt_HostSdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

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
	};
	return &sSdl;
}
