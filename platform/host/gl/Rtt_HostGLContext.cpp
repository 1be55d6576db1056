/*
 * Brings up an EGL display, an OpenGL ES 2 context and a pbuffer, and makes them current on the
 * calling thread. Create first tears down what the object held, then stores each piece in its
 * field as soon as it has it, so that a failing step can go through Fail to Destroy, which
 * releases just what was reached. Objects share the initialized display through the count
 * sDisplayUsers. Resize exchanges the pbuffer alone and keeps the context.
 */
#include "platform/host/gl/Rtt_HostGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <cstring>

namespace Rtt
{

namespace
{

bool HasClientExtension( const char* name )
{
	const char* extensions = eglQueryString( EGL_NO_DISPLAY, EGL_EXTENSIONS );
	if ( ! extensions )
	{
		return false;
	}
	const size_t length = strlen( name );
	for ( const char* p = strstr( extensions, name ); p; p = strstr( p + 1, name ) )
	{
		// A match counts only as a whole word of the space-separated list; a name that merely
		// begins a longer extension name is passed over and the search goes on one character
		// later.
		if ( ( p == extensions || ' ' == p[-1] ) && ( '\0' == p[length] || ' ' == p[length] ) )
		{
			return true;
		}
	}
	return false;
}

// Mesa's surfaceless platform needs no display server; other EGLs fall back to the default.
EGLDisplay OpenDisplay()
{
	if ( HasClientExtension( "EGL_MESA_platform_surfaceless" ) )
	{
		// This entry point belongs to an extension, so it is looked up at run time; without it the
		// default display is used.
		PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
			reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
		if ( getPlatformDisplay )
		{
			EGLDisplay display = getPlatformDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
			if ( EGL_NO_DISPLAY != display )
			{
				return display;
			}
		}
	}
	return eglGetDisplay( EGL_DEFAULT_DISPLAY );
}

// EGL hands every caller the same display: terminate it only when the last context is gone.
int sDisplayUsers = 0;

} // anonymous namespace

HostGLContext::HostGLContext()
:	fDisplay( nullptr ),
	fSurface( nullptr ),
	fContext( nullptr ),
	fConfig( nullptr ),
	fWidth( 0 ),
	fHeight( 0 )
{
}

HostGLContext::~HostGLContext()
{
	Destroy();
}

bool HostGLContext::Fail( const char* what )
{
	char message[128];
	// The error is read before Destroy, whose own EGL calls would replace it. Destroy leaves
	// fError alone, so the message outlives the cleanup.
	snprintf( message, sizeof( message ), "%s failed (EGL error 0x%04x)", what, unsigned( eglGetError() ) );
	fError = message;
	Destroy();
	return false;
}

// Otherwise the last eglTerminate (or SDL's window teardown) unloads the driver and the next
// context loads it all again (in-process runs make many), and what the driver kept
// allocated can no longer be traced to it.
void
HostGLContext::KeepDriverLoaded()
{
	dl_iterate_phdr( []( dl_phdr_info* info, size_t, void* ) -> int
	{
		const char* name = info->dlpi_name;
		if ( name && ( strstr( name, "_dri.so" ) || strstr( name, "libgallium" ) ) )
		{
			// RTLD_NOLOAD brings in nothing new: it only finds the library already in the process,
			// which RTLD_NODELETE then marks to stay through later closes.
			dlopen( name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE );
		}
		return 0;
	}, nullptr );
}

bool HostGLContext::Create( int width, int height )
{
	Destroy();
	fError.clear();
	if ( width <= 0 || height <= 0 )
	{
		fError = "the surface size must be positive";
		return false;
	}

	EGLDisplay display = OpenDisplay();
	if ( EGL_NO_DISPLAY == display )
	{
		return Fail( "eglGetDisplay" );
	}
	fDisplay = display;
	EGLint major = 0, minor = 0;
	if ( ! eglInitialize( display, &major, &minor ) )
	{
		// Destroy takes a set fDisplay to mean that this object is counted in sDisplayUsers. It is
		// not counted yet, so the field is cleared to keep Destroy from lowering the count.
		fDisplay = nullptr;
		return Fail( "eglInitialize" );
	}
	++sDisplayUsers;
	KeepDriverLoaded();
	if ( ! eglBindAPI( EGL_OPENGL_ES_API ) )
	{
		return Fail( "eglBindAPI" );
	}

	const EGLint configAttributes[] =
	{
		EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
		EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
		EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
		EGL_NONE
	};
	EGLConfig config = nullptr;
	EGLint count = 0;
	if ( ! eglChooseConfig( display, configAttributes, &config, 1, &count ) || count < 1 )
	{
		return Fail( "eglChooseConfig" );
	}

	const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
	EGLContext context = eglCreateContext( display, config, EGL_NO_CONTEXT, contextAttributes );
	if ( EGL_NO_CONTEXT == context )
	{
		return Fail( "eglCreateContext" );
	}
	fContext = context;
	fConfig = config;

	const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
	EGLSurface surface = eglCreatePbufferSurface( display, config, surfaceAttributes );
	if ( EGL_NO_SURFACE == surface )
	{
		return Fail( "eglCreatePbufferSurface" );
	}
	fSurface = surface;
	fWidth = width;
	fHeight = height;

	if ( ! MakeCurrent() )
	{
		return Fail( "eglMakeCurrent" );
	}
	return true;
}

bool HostGLContext::Resize( int width, int height )
{
	if ( ! fContext || width <= 0 || height <= 0 )
	{
		return false;
	}
	if ( width == fWidth && height == fHeight )
	{
		return MakeCurrent();
	}
	const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
	// The new pbuffer is made and current before the old one is destroyed, so a failure at either
	// step leaves the old surface and size in place.
	EGLSurface surface = eglCreatePbufferSurface( fDisplay, fConfig, surfaceAttributes );
	if ( EGL_NO_SURFACE == surface )
	{
		return false;
	}
	if ( ! eglMakeCurrent( fDisplay, surface, surface, fContext ) )
	{
		eglDestroySurface( fDisplay, surface );
		return false;
	}
	eglDestroySurface( fDisplay, fSurface );
	fSurface = surface;
	fWidth = width;
	fHeight = height;
	return true;
}

bool HostGLContext::MakeCurrent()
{
	return fContext && eglMakeCurrent( fDisplay, fSurface, fSurface, fContext );
}

void HostGLContext::ReleaseCurrent()
{
	if ( fDisplay )
	{
		eglMakeCurrent( fDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT );
	}
}

void HostGLContext::Destroy()
{
	if ( ! fDisplay )
	{
		return;
	}
	// EGL puts off destroying a surface or context that is still current, so both are released
	// from the thread first.
	ReleaseCurrent();
	if ( fSurface )
	{
		eglDestroySurface( fDisplay, fSurface );
		fSurface = nullptr;
	}
	if ( fContext )
	{
		eglDestroyContext( fDisplay, fContext );
		fContext = nullptr;
	}
	fConfig = nullptr;
	// With two live contexts the first Destroy takes the count from 2 to 1 and leaves the display
	// running for the other; the second reaches 0 and terminates it.
	if ( --sDisplayUsers == 0 )
	{
		eglTerminate( fDisplay );
		eglReleaseThread();
	}
	fDisplay = nullptr;
	fWidth = 0;
	fHeight = 0;
}

} // namespace Rtt
