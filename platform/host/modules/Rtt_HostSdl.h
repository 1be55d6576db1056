// The interface of the window module (liblumora_sdl.so): the SDL functions the screen, the
// game controllers and the clipboard call, so that a headless game that attaches no
// controller never loads SDL and the libraries behind it (the window systems, the sound
// servers, Xlib). Only SDL's headers are shared: their types and constants, no code.
#ifndef _Rtt_HostSdl_H__
#define _Rtt_HostSdl_H__

#include <SDL.h>

namespace Rtt
{

struct HostSdl
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 3;

	decltype( &SDL_InitSubSystem ) InitSubSystem;
	decltype( &SDL_QuitSubSystem ) QuitSubSystem;
	decltype( &SDL_Quit ) Quit;
	decltype( &SDL_WasInit ) WasInit;
	decltype( &SDL_GetError ) GetError;
	decltype( &SDL_GL_SetAttribute ) GL_SetAttribute;
	decltype( &SDL_CreateWindow ) CreateWindow;
	decltype( &SDL_GL_CreateContext ) GL_CreateContext;
	decltype( &SDL_GL_SetSwapInterval ) GL_SetSwapInterval;
	decltype( &SDL_GL_GetDrawableSize ) GL_GetDrawableSize;
	decltype( &SDL_GL_DeleteContext ) GL_DeleteContext;
	decltype( &SDL_DestroyWindow ) DestroyWindow;
	decltype( &SDL_SetWindowSize ) SetWindowSize;
	decltype( &SDL_GL_MakeCurrent ) GL_MakeCurrent;
	decltype( &SDL_TLSCleanup ) TLSCleanup;
	decltype( &SDL_GL_SwapWindow ) GL_SwapWindow;
	decltype( &SDL_PollEvent ) PollEvent;
	decltype( &SDL_GetWindowSize ) GetWindowSize;
	decltype( &SDL_GetMouseState ) GetMouseState;
	decltype( &SDL_PushEvent ) PushEvent;
	decltype( &SDL_SetClipboardText ) SetClipboardText;
	decltype( &SDL_GetClipboardText ) GetClipboardText;
	decltype( &SDL_free ) free;
	decltype( &SDL_PumpEvents ) PumpEvents;
	decltype( &SDL_PeepEvents ) PeepEvents;
	decltype( &SDL_FlushEvents ) FlushEvents;
	decltype( &SDL_NumJoysticks ) NumJoysticks;
	decltype( &SDL_JoystickGetDeviceInstanceID ) JoystickGetDeviceInstanceID;
	decltype( &SDL_JoystickOpen ) JoystickOpen;
	decltype( &SDL_JoystickClose ) JoystickClose;
	decltype( &SDL_JoystickInstanceID ) JoystickInstanceID;
	decltype( &SDL_JoystickAttachVirtualEx ) JoystickAttachVirtualEx;
	decltype( &SDL_JoystickDetachVirtual ) JoystickDetachVirtual;
	decltype( &SDL_JoystickSetVirtualAxis ) JoystickSetVirtualAxis;
	decltype( &SDL_JoystickSetVirtualButton ) JoystickSetVirtualButton;
	decltype( &SDL_GameControllerOpen ) GameControllerOpen;
	decltype( &SDL_GameControllerClose ) GameControllerClose;
	decltype( &SDL_GameControllerName ) GameControllerName;
	decltype( &SDL_GameControllerHasAxis ) GameControllerHasAxis;
	decltype( &SDL_GameControllerHasButton ) GameControllerHasButton;
	decltype( &SDL_GameControllerHasSensor ) GameControllerHasSensor;
	decltype( &SDL_GameControllerSetSensorEnabled ) GameControllerSetSensorEnabled;
	decltype( &SDL_GameControllerSetPlayerIndex ) GameControllerSetPlayerIndex;

	// Names the process pid as the window's program (_NET_WM_PID) on an X11 display, for the
	// desktop's tools that find or end a window's program; elsewhere it does nothing.
	void ( *SetWindowProcess )( SDL_Window* window, long pid );
	// Takes the window manager's request to close the window out of the window system's
	// queue before SDL reads it, from any thread; answers whether there was one. On an X11
	// display only (elsewhere false).
	bool ( *TakeCloseRequest )( SDL_Window* window );
	// On an X11 display, takes its errors and a broken connection away from Xlib's own
	// handlers, which end the process through exit(). From then on the destruction of one of
	// the windows by another client, and an error about one of them, make WindowGone answer
	// true; another error is reported on standard error once per kind, and the run goes on. A
	// broken connection (the server gone, or the connection killed), found by Xlib inside any
	// call on any thread, makes ConnectionLost answer true, and every later call on the
	// display does nothing. count is at most 4.
	void ( *WatchDisplay )( SDL_Window* const* windows, int count );
	// Whether a watched window was destroyed by another client, or its display answered an
	// error about it.
	bool ( *WindowGone )();
	// Whether the display's connection broke: found by Xlib, or closed by the server (read
	// without waiting, before Xlib next reads it).
	bool ( *ConnectionLost )();
	// Waits until the display answered every request made so far, so that its errors come to
	// the module's handler (SDL puts Xlib's own back as it quits).
	void ( *SyncDisplay )();
};

// The module's entry "LumoraModule_sdl": the table, or null when version is not the table's.
typedef const HostSdl* ( *HostSdlEntry )( int version );

} // namespace Rtt

#endif // _Rtt_HostSdl_H__
