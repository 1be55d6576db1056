// The drawable of the host: an off-screen OpenGL ES 2 context through EGL (headless), or an
// SDL2 window with an OpenGL ES 2 context. It presents what the scene drew, counts the
// presented frames, and can keep a copy of the last presented frame for captures: a
// window's back buffer is undefined once swapped, so the pixels are read before the swap.
#ifndef _Rtt_HostScreen_H__
#define _Rtt_HostScreen_H__

#include "Core/Rtt_Types.h"
#include "platform/host/script/Rtt_HostInput.h"

#include <string>
#include <vector>

struct SDL_Window;

namespace Rtt
{

class HostGLContext;

class HostScreen
{
	public:
		enum Mode
		{
			kHeadless = 0,
			kWindow
		};

	public:
		HostScreen();
		~HostScreen();

		HostScreen( const HostScreen& ) = delete;
		HostScreen& operator=( const HostScreen& ) = delete;

		// Whether a window can be opened: a display server or an SDL video driver is named
		// in the environment.
		static bool HasDisplay();

		// Opens a width x height surface and makes its context current. False (with
		// GetErrorMessage) for a non-positive size or when no context can be had.
		bool Open( Mode mode, int width, int height, const char* title = "Lumora" );
		void Close();

		bool IsOpen() const;
		Mode GetMode() const { return fMode; }
		int GetWidth() const { return fWidth; }
		int GetHeight() const { return fHeight; }
		const std::string& GetErrorMessage() const { return fError; }

		// A new size in pixels. A zero or negative size (a minimised window) is ignored: the
		// last valid size stays, so content scaling never divides by zero. Answers whether
		// the size changed.
		bool Resize( int width, int height );

		bool MakeCurrent();

		// The scene drew a frame: keeps its pixels when asked to, then shows it.
		void Present();
		U32 GetPresentCount() const { return fPresentCount; }

		// While on, every presented frame is read back before it is shown.
		void SetKeepsFrames( bool keep ) { fKeepsFrames = keep; }

		// The pixels of the last kept frame (rows bottom to top, RGBA); when no frame was
		// kept, the current frame buffer is read. Answers false without a context.
		bool ReadFrame( std::vector< U8 >& rgba, int& width, int& height );

		// The pixels of the last kept frame where they lie (no copy: a large surface's frame
		// is big), or else the current frame buffer read into scratch; null without a context.
		const std::vector< U8 >* PeekFrame( std::vector< U8 >& scratch, int& width, int& height );

		// Writes the last frame as a PNG file; false with a message in GetErrorMessage.
		bool WriteFrame( const char* path );

		// Window mode: handles pending window events. Answers false once the window was
		// closed. A resize updates the size (see Resize) and sets the resized flag.
		bool PumpEvents();
		// Answers whether the size changed since the last call, and clears the flag.
		bool TakeResized();

		// Changes of the window's state that PumpEvents saw, in order.
		enum WindowChange
		{
			kFocusLost = 0,
			kFocusGained,
			kMinimized,
			kRestored,
			kExposed // uncovered: what it shows must be drawn again
		};
		// Answers the changes seen since the last call, and forgets them.
		std::vector< int > TakeWindowChanges();
		// Window mode: the pointer, key and text input PumpEvents saw since the last
		// ClearInput, in order, with positions in surface pixels.
		const std::vector< HostInput::Record >& GetInput() const { return fInput; }
		void ClearInput() { fInput.clear(); }
		// Hands that input over in into (whose records go) and starts gathering anew: the
		// two vectors trade their storage, so that a caller that keeps into across frames
		// allocates nothing once both have grown to the input a frame brings.
		void TakeInput( std::vector< HostInput::Record >& into )
		{
			into.clear();
			into.swap( fInput );
		}

		// Asks for the window to close: the next PumpEvents answers false (headless too).
		void RequestClose();

		// Window mode, from any thread (one that watches the thread that pumps, while that one
		// is held elsewhere): takes the window manager's request to close the window out of
		// the window system's queue and hands it on as a quit event, which the next PumpEvents
		// sees. Answers whether there was one.
		bool TakeCloseRequest();
		// A lost display is taken as the window closed (PumpEvents answers false): another
		// client destroyed the window, or the display's connection broke (the server went
		// away, or the connection was killed). Once it broke, every call that would speak to
		// the display does nothing, so the run ends as any other.
		bool IsConnectionLost() const;
		// Whether another client destroyed the window (or the display answered an error about it).
		bool IsWindowGone() const;

	private:
		bool ReadFramebuffer( std::vector< U8 >& rgba );
		// Records an SDL input event; false when it is not input.
		bool RecordInput( const void* sdlEvent );
		// Window coordinates to surface pixels (the drawable can be larger than the window).
		void ToSurface( int x, int y, float& sx, float& sy ) const;
		// Window mode: has the native layer prepare its drawing in a context of its own.
		void PrepareNativeLayer();

	private:
		Mode fMode;
		HostGLContext* fContext;
		SDL_Window* fWindow;
		void* fWindowContext;
		void* fPreparingContext; // shares the window context's objects; the native layer prepares in it
		SDL_Window* fPreparingWindow; // hidden: the drawable of fPreparingContext
		int fWidth;
		int fHeight;
		U32 fPresentCount;
		bool fKeepsFrames;
		bool fResized;
		bool fCloseRequested;
		std::vector< int > fWindowChanges;
		std::vector< HostInput::Record > fInput;
		U32 fMouseState; // SDL button mask
		std::vector< U8 > fFrame;
		int fFrameWidth;
		int fFrameHeight;
		std::string fError;
};

} // namespace Rtt

#endif // _Rtt_HostScreen_H__
