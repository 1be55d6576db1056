// A GL ES 2 context on an off-screen pbuffer through EGL (Mesa's surfaceless
// platform when it has one), for the benchmarks' plain yardstick programs, and
// what they draw textured 640x480 quads with.
#ifndef _Lumora_Bench_HeadlessGl_H__
#define _Lumora_Bench_HeadlessGl_H__

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace HeadlessGl
{

struct Context
{
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLContext context = EGL_NO_CONTEXT;
	EGLSurface surface = EGL_NO_SURFACE;

	// Null when it worked, else what failed.
	const char* Open( int width, int height )
	{
		auto getPlatformDisplay =
			reinterpret_cast< PFNEGLGETPLATFORMDISPLAYEXTPROC >( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
		const char* extensions = eglQueryString( EGL_NO_DISPLAY, EGL_EXTENSIONS );
		if ( getPlatformDisplay && extensions && strstr( extensions, "EGL_MESA_platform_surfaceless" ) )
		{
			display = getPlatformDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
		}
		if ( EGL_NO_DISPLAY == display ) { display = eglGetDisplay( EGL_DEFAULT_DISPLAY ); }
		if ( EGL_NO_DISPLAY == display || ! eglInitialize( display, nullptr, nullptr ) ) { return "no EGL display"; }
		eglBindAPI( EGL_OPENGL_ES_API );
		const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
			EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE };
		EGLConfig config = nullptr;
		EGLint configs = 0;
		if ( ! eglChooseConfig( display, configAttributes, &config, 1, &configs ) || configs < 1 ) { return "no EGL config"; }
		const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
		context = eglCreateContext( display, config, EGL_NO_CONTEXT, contextAttributes );
		const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
		surface = eglCreatePbufferSurface( display, config, surfaceAttributes );
		if ( EGL_NO_CONTEXT == context || EGL_NO_SURFACE == surface || ! eglMakeCurrent( display, surface, surface, context ) )
		{
			return "no GL context";
		}
		return nullptr;
	}

	~Context()
	{
		if ( EGL_NO_DISPLAY == display ) { return; }
		eglMakeCurrent( display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT );
		if ( EGL_NO_SURFACE != surface ) { eglDestroySurface( display, surface ); }
		if ( EGL_NO_CONTEXT != context ) { eglDestroyContext( display, context ); }
		eglTerminate( display );
	}
};

// A textured quad's corner: position in 640x480 surface pixels (y down) and texture
// coordinates.
struct Vertex
{
	float x, y, u, v;
};

const char kQuadVertexSource[] =
	"attribute vec2 a_Position;\n"
	"attribute vec2 a_TexCoord;\n"
	"varying vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	v_TexCoord = a_TexCoord;\n"
	"	gl_Position = vec4( a_Position.x * ( 2.0 / 640.0 ) - 1.0, 1.0 - a_Position.y * ( 2.0 / 480.0 ), 0.0, 1.0 );\n"
	"}\n";

// A program of the two shaders with a_Position at 0 and a_TexCoord at 1; 0 when either
// does not compile or they do not link.
inline GLuint
LinkProgram( const char* vertexSource, const char* fragmentSource )
{
	GLuint shaders[2] = { glCreateShader( GL_VERTEX_SHADER ), glCreateShader( GL_FRAGMENT_SHADER ) };
	const char* sources[2] = { vertexSource, fragmentSource };
	GLuint program = glCreateProgram();
	for ( int i = 0; i < 2; i++ )
	{
		glShaderSource( shaders[i], 1, &sources[i], nullptr );
		glCompileShader( shaders[i] );
		GLint ok = 0;
		glGetShaderiv( shaders[i], GL_COMPILE_STATUS, &ok );
		if ( ! ok ) { return 0; }
		glAttachShader( program, shaders[i] );
	}
	glBindAttribLocation( program, 0, "a_Position" );
	glBindAttribLocation( program, 1, "a_TexCoord" );
	glLinkProgram( program );
	GLint linked = 0;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	return linked ? program : 0;
}

// Ready to draw textured quads of Vertex from one array buffer with the fragment shader
// (sampler u_Sampler on unit 0), premultiplied alpha blending, onto a black 640x480
// surface. False when the program does not build.
inline bool
SetUpQuads( const char* fragmentSource )
{
	GLuint program = LinkProgram( kQuadVertexSource, fragmentSource );
	if ( ! program ) { return false; }
	glUseProgram( program );
	glUniform1i( glGetUniformLocation( program, "u_Sampler" ), 0 );
	GLuint buffer = 0;
	glGenBuffers( 1, &buffer );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glEnableVertexAttribArray( 0 );
	glEnableVertexAttribArray( 1 );
	glVertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, sizeof( Vertex ), (const void*)offsetof( Vertex, x ) );
	glVertexAttribPointer( 1, 2, GL_FLOAT, GL_FALSE, sizeof( Vertex ), (const void*)offsetof( Vertex, u ) );
	glEnable( GL_BLEND );
	glBlendFunc( GL_ONE, GL_ONE_MINUS_SRC_ALPHA );
	glViewport( 0, 0, 640, 480 );
	glClearColor( 0.f, 0.f, 0.f, 1.f );
	return true;
}

// Linear filtering and clamped edges for the bound texture.
inline void
SetLinearClamped()
{
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
}

// The yardsticks' command line: "PROGRAM FILE N WARMUP TIMED [FLAG]".
struct Arguments
{
	const char* file = nullptr;
	long count = 0, warmup = 0, timed = 0;
	bool flag = false;

	// False, after saying why and how to call the program, when the arguments do not hold.
	bool Parse( int argc, char** argv, const char* flagName, const char* usage )
	{
		const char* wrong = nullptr;
		if ( argc < 5 ) { wrong = "too few arguments"; }
		else
		{
			file = argv[1];
			count = strtol( argv[2], nullptr, 10 );
			warmup = strtol( argv[3], nullptr, 10 );
			timed = strtol( argv[4], nullptr, 10 );
			flag = argc > 5 && 0 == strcmp( argv[5], flagName );
			if ( count < 1 || warmup < 0 || timed < 1 ) { wrong = "N and TIMED must be positive"; }
		}
		if ( wrong ) { fprintf( stderr, "%s: %s\nusage: %s %s\n", argv[0], wrong, argv[0], usage ); }
		return ! wrong;
	}
};

// Times frames as the benchmark games do: Start at the first timed frame, Print after the
// last, as "ms/frame X" (wall clock) and "cpu ms/frame X" (processor time of the process).
struct FrameTimer
{
	timespec wall = {}, cpu = {};

	void Start()
	{
		clock_gettime( CLOCK_MONOTONIC, &wall );
		clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &cpu );
	}

	static double Since( clockid_t clock, const timespec& start )
	{
		timespec now = {};
		clock_gettime( clock, &now );
		return ( now.tv_sec - start.tv_sec ) * 1e3 + ( now.tv_nsec - start.tv_nsec ) / 1e6;
	}

	void Print( long frames ) const
	{
		printf( "ms/frame %.3f\n", Since( CLOCK_MONOTONIC, wall ) / (double)frames );
		printf( "cpu ms/frame %.3f\n", Since( CLOCK_PROCESS_CPUTIME_ID, cpu ) / (double)frames );
	}
};

} // namespace HeadlessGl

#endif // _Lumora_Bench_HeadlessGl_H__
