#include "Rtt_HostScreen.h"

#include "Events/Rtt_PointerEvent.h"
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"
#include "platform/host/input/Rtt_HostGameControllers.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/host/process/Rtt_HostProcessNamespace.h"
#include "platform/host/modules/Rtt_HostSdlModule.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

namespace Rtt
{

HostScreen::HostScreen()
:	fMode( kHeadless ),
	fContext( nullptr ),
	fWindow( nullptr ),
	fWindowContext( nullptr ),
	fPreparingContext( nullptr ),
	fPreparingWindow( nullptr ),
	fWidth( 0 ),
	fHeight( 0 ),
	fPresentCount( 0 ),
	fKeepsFrames( false ),
	fResized( false ),
	fCloseRequested( false ),
	fWindowChanges(),
	fInput(),
	fMouseState( 0 ),
	fFrame(),
	fFrameWidth( 0 ),
	fFrameHeight( 0 ),
	fError()
{
	fInput.reserve( 64 );
}

HostScreen::~HostScreen()
{
	Close();
}

bool
HostScreen::HasDisplay()
{
	const char* names[] = { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" };
	for ( const char* name : names )
	{
		const char* value = getenv( name );
		if ( value && *value ) { return true; }
	}
	return false;
}

bool
HostScreen::Open( Mode mode, int width, int height, const char* title )
{
	Close();
	fError.clear();
	if ( width <= 0 || height <= 0 )
	{
		fError = "the surface size must be positive";
		return false;
	}

	fMode = mode;
	if ( kHeadless == mode )
	{
		fContext = new HostGLContext;
		if ( ! fContext->Create( width, height ) )
		{
			fError = fContext->GetErrorMessage();
			Close();
			return false;
		}
	}
	else
	{
		std::string problem;
		if ( ! HostSdlModule::Open( problem ) )
		{
			fError = "cannot open a window: " + problem;
			return false;
		}
		if ( 0 != Sdl().InitSubSystem( SDL_INIT_VIDEO ) )
		{
			fError = std::string( "cannot open the video subsystem: " ) + Sdl().GetError();
			return false;
		}
		Sdl().GL_SetAttribute( SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES );
		Sdl().GL_SetAttribute( SDL_GL_CONTEXT_MAJOR_VERSION, 2 );
		Sdl().GL_SetAttribute( SDL_GL_CONTEXT_MINOR_VERSION, 0 );
		Sdl().GL_SetAttribute( SDL_GL_RED_SIZE, 8 );
		Sdl().GL_SetAttribute( SDL_GL_GREEN_SIZE, 8 );
		Sdl().GL_SetAttribute( SDL_GL_BLUE_SIZE, 8 );
		Sdl().GL_SetAttribute( SDL_GL_ALPHA_SIZE, 8 );
		Sdl().GL_SetAttribute( SDL_GL_DOUBLEBUFFER, 1 );
		fWindow = Sdl().CreateWindow( title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
			SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI );
		if ( fWindow ) { fWindowContext = Sdl().GL_CreateContext( fWindow ); }
		if ( ! fWindow || ! fWindowContext )
		{
			fError = std::string( "cannot open a window: " ) + Sdl().GetError();
			Close();
			return false;
		}
		HostGLContext::KeepDriverLoaded();
		// The window names lumora's process as its program (the game's own id is its
		// namespace's), for the desktop's tools that find or end a window's program.
		Sdl().SetWindowProcess( fWindow, (long)HostProcessNamespace::LumoraProcessId() );
		// The frame step sets its own pace; presenting must not wait for the monitor.
		Sdl().GL_SetSwapInterval( 0 );
		Sdl().GL_GetDrawableSize( fWindow, &width, &height );
		if ( width <= 0 || height <= 0 )
		{
			fError = "the window has no size";
			Close();
			return false;
		}
		PrepareNativeLayer();
		SDL_Window* watched[] = { fWindow, fPreparingWindow };
		Sdl().WatchDisplay( watched, fPreparingWindow ? 2 : 1 );
	}
	fWidth = width;
	fHeight = height;
	return MakeCurrent();
}

// Compiling the native layer's program and its drawing takes a while (tenths of a second on
// a software renderer): a context that shares objects with the window's lets a thread of the
// layer do it while the game starts, so the frame that first shows a native view does not
// wait for it. The thread's context is bound to a hidden window of its own, so that no
// drawable is current in two threads; once the thread is done, the layer draws in that
// context bound to the window (the driver keeps compiled drawing per context). Without them
// the layer makes its program at its first draw.
void
HostScreen::PrepareNativeLayer()
{
	fPreparingWindow = Sdl().CreateWindow( "", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN );
	if ( ! fPreparingWindow ) { return; }
	Sdl().GL_SetAttribute( SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1 );
	fPreparingContext = Sdl().GL_CreateContext( fPreparingWindow ); // current here now
	Sdl().GL_SetAttribute( SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0 );
	Sdl().GL_MakeCurrent( fWindow, (SDL_GLContext)fWindowContext );
	if ( ! fPreparingContext ) { return; }
	SDL_Window* window = fPreparingWindow;
	SDL_GLContext context = (SDL_GLContext)fPreparingContext;
	HostNativeLayer::Shared().Prepare(
		[window, context]() { return 0 == Sdl().GL_MakeCurrent( window, context ); },
		[]()
		{
			Sdl().GL_MakeCurrent( nullptr, nullptr );
			Sdl().TLSCleanup(); // what SDL keeps for a thread it did not start
		},
		[this, context]() { return 0 == Sdl().GL_MakeCurrent( fWindow, context ); },
		[this]() { MakeCurrent(); } );
}

void
HostScreen::Close()
{
	if ( IsConnectionLost() )
	{
		// Calls on a display whose connection broke do nothing, but SDL's ending of a window
		// waits for the display's answer, which never comes: the window and its contexts are
		// forgotten, for the process's end to take (the GL driver's threads with them).
		HostNativeLayer::Shared().FinishPreparing();
		fPreparingContext = nullptr;
		fPreparingWindow = nullptr;
		fWindowContext = nullptr;
		fWindow = nullptr;
	}
	// The native layer's GL objects belong to this context (and the one it prepares them in).
	const bool current = IsOpen() && MakeCurrent();
	HostNativeLayer::Shared().FinishPreparing();
	if ( current ) { HostNativeLayer::Shared().ReleaseGL(); }
	if ( fPreparingContext )
	{
		Sdl().GL_DeleteContext( (SDL_GLContext)fPreparingContext );
		fPreparingContext = nullptr;
	}
	if ( fPreparingWindow )
	{
		Sdl().DestroyWindow( fPreparingWindow );
		fPreparingWindow = nullptr;
	}
	delete fContext;
	fContext = nullptr;
	if ( fWindowContext )
	{
		Sdl().GL_DeleteContext( (SDL_GLContext)fWindowContext );
		fWindowContext = nullptr;
	}
	if ( fWindow )
	{
		Sdl().DestroyWindow( fWindow );
		fWindow = nullptr;
		// A window another client destroyed answers errors to its ending: they come while the
		// screen's handler takes them, before SDL puts Xlib's own back.
		Sdl().SyncDisplay();
		Sdl().Quit(); // also ends the session-bus connection SDL opened
	}
	fWidth = 0;
	fHeight = 0;
	fFrame.clear();
	fFrameWidth = 0;
	fFrameHeight = 0;
}

bool
HostScreen::IsOpen() const
{
	return ( fContext && fContext->IsValid() ) || fWindowContext;
}

bool
HostScreen::Resize( int width, int height )
{
	if ( width <= 0 || height <= 0 || ! IsOpen() ) { return false; }
	if ( width == fWidth && height == fHeight ) { return false; }
	if ( fContext && ! fContext->Resize( width, height ) ) { return false; }
	if ( fWindow )
	{
		int w = 0, h = 0;
		Sdl().GL_GetDrawableSize( fWindow, &w, &h );
		if ( w != width || h != height )
		{
			Sdl().SetWindowSize( fWindow, width, height );
			Sdl().GL_GetDrawableSize( fWindow, &width, &height );
			if ( width <= 0 || height <= 0 ) { return false; }
		}
	}
	fWidth = width;
	fHeight = height;
	fResized = true;
	return true;
}

bool
HostScreen::MakeCurrent()
{
	if ( fContext ) { return fContext->MakeCurrent(); }
	if ( fWindowContext ) { return 0 == Sdl().GL_MakeCurrent( fWindow, (SDL_GLContext)fWindowContext ); }
	return false;
}

void
HostScreen::Present()
{
	++fPresentCount;
	// The platform's own views lie above the scene, in captures too.
	HostNativeLayer::Shared().Draw( fWidth, fHeight );
	if ( fKeepsFrames )
	{
		if ( ReadFramebuffer( fFrame ) )
		{
			fFrameWidth = fWidth;
			fFrameHeight = fHeight;
		}
		else
		{
			// Pixels that could not be read are no frame: a capture reads the screen again.
			fFrame.clear();
		}
	}
	if ( fWindow ) { Sdl().GL_SwapWindow( fWindow ); }
}

bool
HostScreen::ReadFramebuffer( std::vector< U8 >& rgba )
{
	if ( ! IsOpen() ) { return false; }
	// An error an earlier call left behind (a kernel's uniform of another type than its
	// parameter, say) belongs to that call, not to this read: clear it first, so that only a
	// failing read loses the frame. GL keeps at most one flag per error kind.
	for ( int i = 0; i < 16 && GL_NO_ERROR != glGetError(); i++ ) {}
	rgba.assign( (size_t)fWidth * (size_t)fHeight * 4, 0 );
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glReadPixels( 0, 0, fWidth, fHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data() );
	return GL_NO_ERROR == glGetError();
}

bool
HostScreen::ReadFrame( std::vector< U8 >& rgba, int& width, int& height )
{
	if ( ! fFrame.empty() )
	{
		rgba = fFrame;
		width = fFrameWidth;
		height = fFrameHeight;
		return true;
	}
	if ( ! ReadFramebuffer( rgba ) ) { return false; }
	width = fWidth;
	height = fHeight;
	return true;
}

const std::vector< U8 >*
HostScreen::PeekFrame( std::vector< U8 >& scratch, int& width, int& height )
{
	if ( ! fFrame.empty() )
	{
		width = fFrameWidth;
		height = fFrameHeight;
		return &fFrame;
	}
	if ( ! ReadFramebuffer( scratch ) ) { return nullptr; }
	width = fWidth;
	height = fHeight;
	return &scratch;
}

bool
HostScreen::WriteFrame( const char* path )
{
	std::vector< U8 > read;
	int width = 0, height = 0;
	const std::vector< U8 >* rgba = PeekFrame( read, width, height );
	if ( ! rgba )
	{
		fError = "no frame can be read";
		return false;
	}
	HostImage::WriteResult result = HostImage::WritePNG( path, (U32)width, (U32)height, rgba->data(), 0, true );
	if ( ! result.ok )
	{
		fError = result.message;
		return false;
	}
	return true;
}

bool
HostScreen::PumpEvents()
{
	if ( ! fWindow ) { return ! fCloseRequested; }
	// A lost display closes the window.
	if ( Sdl().ConnectionLost() || Sdl().WindowGone() ) { return false; }
	HostNativeLayer::Shared().PollPreparing();
	bool open = true;
	SDL_Event event;
	while ( Sdl().PollEvent( &event ) )
	{
		if ( SDL_QUIT == event.type || ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_CLOSE == event.window.event ) )
		{
			open = false;
		}
		else if ( RecordInput( &event ) ) {}
		else if ( HostGameControllers::Shared().TakeEvent( event ) ) {} // handled by the controllers' pump
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_FOCUS_LOST == event.window.event )
		{
			fWindowChanges.push_back( kFocusLost );
		}
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_FOCUS_GAINED == event.window.event )
		{
			fWindowChanges.push_back( kFocusGained );
		}
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_MINIMIZED == event.window.event )
		{
			fWindowChanges.push_back( kMinimized );
		}
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_RESTORED == event.window.event )
		{
			fWindowChanges.push_back( kRestored );
		}
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_EXPOSED == event.window.event )
		{
			fWindowChanges.push_back( kExposed );
		}
		else if ( SDL_WINDOWEVENT == event.type && SDL_WINDOWEVENT_SIZE_CHANGED == event.window.event )
		{
			int w = 0, h = 0;
			Sdl().GL_GetDrawableSize( fWindow, &w, &h );
			if ( w > 0 && h > 0 && ( w != fWidth || h != fHeight ) )
			{
				fWidth = w;
				fHeight = h;
				fResized = true;
			}
		}
	}
	return open && ! Sdl().WindowGone();
}

void
HostScreen::ToSurface( int x, int y, float& sx, float& sy ) const
{
	int w = 0, h = 0;
	Sdl().GetWindowSize( fWindow, &w, &h );
	sx = ( w > 0 ) ? (float)x * (float)fWidth / (float)w : (float)x;
	sy = ( h > 0 ) ? (float)y * (float)fHeight / (float)h : (float)y;
}

bool
HostScreen::RecordInput( const void* sdlEvent )
{
	const SDL_Event& event = *static_cast< const SDL_Event* >( sdlEvent );
	HostInput::Record record;
	record.ms = (double)event.common.timestamp;
	switch ( event.type )
	{
		case SDL_MOUSEMOTION:
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
		{
			// A touch screen's first finger arrives here too, as SDL's synthesised mouse: it
			// is taken as a finger below.
			if ( ( SDL_MOUSEMOTION == event.type ? event.motion.which : event.button.which ) == SDL_TOUCH_MOUSEID ) { return true; }
			int x = SDL_MOUSEMOTION == event.type ? event.motion.x : event.button.x;
			int y = SDL_MOUSEMOTION == event.type ? event.motion.y : event.button.y;
			// The buttons as of this event (SDL's current state may be later already).
			if ( SDL_MOUSEMOTION == event.type ) { fMouseState = event.motion.state; }
			else if ( SDL_MOUSEBUTTONDOWN == event.type ) { fMouseState |= SDL_BUTTON( event.button.button ); }
			else { fMouseState &= ~SDL_BUTTON( event.button.button ); }
			U32 state = fMouseState;
			record.kind = HostInput::Record::kPointer;
			ToSurface( x, y, record.x, record.y );
			record.buttons = ( ( state & SDL_BUTTON_LMASK ) ? HostInput::kPrimary : 0 )
				| ( ( state & SDL_BUTTON_RMASK ) ? HostInput::kSecondary : 0 )
				| ( ( state & SDL_BUTTON_MMASK ) ? HostInput::kMiddle : 0 );
			break;
		}
		case SDL_MOUSEWHEEL:
		{
			int x = 0, y = 0;
			Sdl().GetMouseState( &x, &y );
			record.kind = HostInput::Record::kWheel;
			ToSurface( x, y, record.x, record.y );
			int direction = ( SDL_MOUSEWHEEL_FLIPPED == event.wheel.direction ) ? -1 : 1;
			record.scrollX = (float)( event.wheel.x * direction );
			record.scrollY = (float)( -event.wheel.y * direction ); // down the screen is positive
			break;
		}
		case SDL_KEYDOWN:
		case SDL_KEYUP:
		{
			U16 mod = event.key.keysym.mod;
			record.kind = HostInput::Record::kKey;
			record.code = (int)event.key.keysym.scancode;
			record.down = SDL_KEYDOWN == event.type;
			record.repeat = 0 != event.key.repeat;
			record.shift = 0 != ( mod & KMOD_SHIFT );
			record.capsLock = 0 != ( mod & KMOD_CAPS );
			record.alt = 0 != ( mod & KMOD_ALT );
			record.ctrl = 0 != ( mod & KMOD_CTRL );
			record.command = 0 != ( mod & KMOD_GUI );
			break;
		}
		case SDL_TEXTINPUT:
			record.kind = HostInput::Record::kText;
			static_assert( sizeof( record.text ) >= sizeof( event.text.text ), "text fits" );
			std::memcpy( record.text, event.text.text, sizeof( event.text.text ) );
			record.text[sizeof( record.text ) - 1] = 0;
			break;
		case SDL_FINGERDOWN:
		case SDL_FINGERMOTION:
		case SDL_FINGERUP:
		{
			// Positions come normalised to the window.
			record.kind = HostInput::Record::kFinger;
			record.finger = (long long)event.tfinger.fingerId;
			record.phase = SDL_FINGERDOWN == event.type ? TouchEvent::kBegan
				: ( SDL_FINGERMOTION == event.type ? TouchEvent::kMoved : TouchEvent::kEnded );
			record.x = event.tfinger.x * (float)fWidth;
			record.y = event.tfinger.y * (float)fHeight;
			record.pressure = event.tfinger.pressure;
			break;
		}
		default:
			return false;
	}
	fInput.push_back( record );
	return true;
}

std::vector< int >
HostScreen::TakeWindowChanges()
{
	std::vector< int > changes;
	changes.swap( fWindowChanges );
	return changes;
}

void
HostScreen::RequestClose()
{
	fCloseRequested = true;
	if ( fWindow )
	{
		SDL_Event quit = {};
		quit.type = SDL_QUIT;
		Sdl().PushEvent( &quit );
	}
}

bool
HostScreen::TakeCloseRequest()
{
	if ( ! fWindow || ! Sdl().TakeCloseRequest( fWindow ) ) { return false; }
	SDL_Event quit = {};
	quit.type = SDL_QUIT;
	Sdl().PushEvent( &quit );
	return true;
}

bool
HostScreen::IsWindowGone() const
{
	return fWindow && Sdl().WindowGone();
}

bool
HostScreen::IsConnectionLost() const
{
	return fWindow && Sdl().ConnectionLost();
}

bool
HostScreen::TakeResized()
{
	bool resized = fResized;
	fResized = false;
	return resized;
}

} // namespace Rtt
