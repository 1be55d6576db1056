// The yardstick of the sprite benchmark: what this machine does with plain EGL/GLES2 and no
// engine. It draws the same N quads of the same 26x37 texture as game/main.lua, moved on the
// CPU with the same arithmetic, into a 640x480 off-screen surface: one texture, one buffer
// upload and one draw call per frame, premultiplied alpha blending.
//
//   yardstick SPRITE.png N WARMUP TIMED [--still]
//
// Runs WARMUP frames, then prints the wall-clock time of the next TIMED frames as
// "ms/frame X" and the processor time of the process (all its threads) as "cpu ms/frame X",
// as the game does. With --still nothing moves after the first frame, and, as
// in the engine, an unchanged frame is not drawn again.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

const int kWidth = 640;
const int kHeight = 480;
const double kGravity = 0.5;
const double kBounce = 0.85;
const double kKick = -12.0;

struct Sprite
{
	double x, y, vx, vy;
};

struct Vertex
{
	float x, y, u, v;
};

int
Fail( const char* what )
{
	fprintf( stderr, "yardstick: %s\n", what );
	return 1;
}

// Reads an RGBA PNG and premultiplies it, as the engine does with images.
bool
LoadPremultiplied( const char* path, std::vector< unsigned char >& rgba, int& width, int& height )
{
	png_image image;
	memset( &image, 0, sizeof( image ) );
	image.version = PNG_IMAGE_VERSION;
	if ( ! png_image_begin_read_from_file( &image, path ) ) { return false; }
	image.format = PNG_FORMAT_RGBA;
	rgba.resize( PNG_IMAGE_SIZE( image ) );
	if ( ! png_image_finish_read( &image, nullptr, rgba.data(), 0, nullptr ) ) { return false; }
	width = (int)image.width;
	height = (int)image.height;
	for ( size_t i = 0; i < rgba.size(); i += 4 )
	{
		unsigned a = rgba[i + 3];
		for ( int c = 0; c < 3; ++c ) { rgba[i + c] = (unsigned char)( ( rgba[i + c] * a + 127 ) / 255 ); }
	}
	return true;
}

GLuint
Compile( GLenum kind, const char* source )
{
	GLuint shader = glCreateShader( kind );
	glShaderSource( shader, 1, &source, nullptr );
	glCompileShader( shader );
	GLint ok = 0;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &ok );
	return ok ? shader : 0;
}

const char kVertexSource[] =
	"attribute vec2 a_Position;\n"
	"attribute vec2 a_TexCoord;\n"
	"varying vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	v_TexCoord = a_TexCoord;\n"
	"	gl_Position = vec4( a_Position.x * ( 2.0 / 640.0 ) - 1.0, 1.0 - a_Position.y * ( 2.0 / 480.0 ), 0.0, 1.0 );\n"
	"}\n";

const char kFragmentSource[] =
	"precision mediump float;\n"
	"uniform sampler2D u_Sampler;\n"
	"varying vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	gl_FragColor = texture2D( u_Sampler, v_TexCoord );\n"
	"}\n";

// The arithmetic of game/main.lua's enterFrame listener.
void
Move( std::vector< Sprite >& sprites )
{
	for ( Sprite& s : sprites )
	{
		double x = s.x + s.vx, y = s.y;
		double vy = s.vy + kGravity;
		y = y + vy;
		if ( x < 0 )
		{
			x = -x;
			s.vx = -s.vx;
		}
		else if ( x > kWidth )
		{
			x = 2 * kWidth - x;
			s.vx = -s.vx;
		}
		if ( y > kHeight )
		{
			y = kHeight;
			vy = -vy * kBounce;
			if ( vy > -2 ) { vy = kKick; }
		}
		s.x = x;
		s.y = y;
		s.vy = vy;
	}
}

// Two triangles per sprite, centred on its position (the engine's default anchor).
void
Fill( const std::vector< Sprite >& sprites, float halfWidth, float halfHeight, std::vector< Vertex >& out )
{
	Vertex* v = out.data();
	for ( const Sprite& s : sprites )
	{
		float x = (float)s.x, y = (float)s.y;
		float l = x - halfWidth, r = x + halfWidth, t = y - halfHeight, b = y + halfHeight;
		v[0] = { l, t, 0.f, 0.f };
		v[1] = { l, b, 0.f, 1.f };
		v[2] = { r, t, 1.f, 0.f };
		v[3] = { r, t, 1.f, 0.f };
		v[4] = { l, b, 0.f, 1.f };
		v[5] = { r, b, 1.f, 1.f };
		v += 6;
	}
}

EGLDisplay
OpenDisplay()
{
	auto getPlatformDisplay =
		reinterpret_cast< PFNEGLGETPLATFORMDISPLAYEXTPROC >( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
	const char* extensions = eglQueryString( EGL_NO_DISPLAY, EGL_EXTENSIONS );
	if ( getPlatformDisplay && extensions && strstr( extensions, "EGL_MESA_platform_surfaceless" ) )
	{
		EGLDisplay display = getPlatformDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
		if ( EGL_NO_DISPLAY != display ) { return display; }
	}
	return eglGetDisplay( EGL_DEFAULT_DISPLAY );
}

} // namespace

int
main( int argc, char** argv )
{
	if ( argc < 5 ) { return Fail( "usage: yardstick SPRITE.png N WARMUP TIMED [--still]" ); }
	const long count = strtol( argv[2], nullptr, 10 );
	const long warmup = strtol( argv[3], nullptr, 10 );
	const long timed = strtol( argv[4], nullptr, 10 );
	const bool still = argc > 5 && 0 == strcmp( argv[5], "--still" );
	if ( count < 1 || warmup < 0 || timed < 1 ) { return Fail( "N and TIMED must be positive" ); }

	EGLDisplay display = OpenDisplay();
	if ( EGL_NO_DISPLAY == display || ! eglInitialize( display, nullptr, nullptr ) ) { return Fail( "no EGL display" ); }
	eglBindAPI( EGL_OPENGL_ES_API );
	const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
		EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE };
	EGLConfig config = nullptr;
	EGLint configs = 0;
	if ( ! eglChooseConfig( display, configAttributes, &config, 1, &configs ) || configs < 1 ) { return Fail( "no EGL config" ); }
	const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
	EGLContext context = eglCreateContext( display, config, EGL_NO_CONTEXT, contextAttributes );
	const EGLint surfaceAttributes[] = { EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE };
	EGLSurface surface = eglCreatePbufferSurface( display, config, surfaceAttributes );
	if ( EGL_NO_CONTEXT == context || EGL_NO_SURFACE == surface || ! eglMakeCurrent( display, surface, surface, context ) )
	{
		return Fail( "no GL context" );
	}

	std::vector< unsigned char > pixels;
	int width = 0, height = 0;
	if ( ! LoadPremultiplied( argv[1], pixels, width, height ) ) { return Fail( "cannot read the sprite image" ); }
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );

	GLuint vertexShader = Compile( GL_VERTEX_SHADER, kVertexSource );
	GLuint fragmentShader = Compile( GL_FRAGMENT_SHADER, kFragmentSource );
	if ( ! vertexShader || ! fragmentShader ) { return Fail( "shader compile failed" ); }
	GLuint program = glCreateProgram();
	glAttachShader( program, vertexShader );
	glAttachShader( program, fragmentShader );
	glBindAttribLocation( program, 0, "a_Position" );
	glBindAttribLocation( program, 1, "a_TexCoord" );
	glLinkProgram( program );
	GLint linked = 0;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	if ( ! linked ) { return Fail( "program link failed" ); }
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
	glViewport( 0, 0, kWidth, kHeight );
	glClearColor( 0.f, 0.f, 0.f, 1.f );

	std::vector< Sprite > sprites( (size_t)count );
	for ( long i = 1; i <= count; ++i )
	{
		Sprite& s = sprites[(size_t)i - 1];
		s.x = (double)( ( i * 37 ) % kWidth );
		s.y = (double)( ( i * 91 ) % ( kHeight / 2 ) );
		s.vx = (double)( ( i * 13 ) % 11 - 5 ) * 0.5;
		s.vy = (double)( ( i * 7 ) % 9 ) * 0.25;
	}
	std::vector< Vertex > vertices( sprites.size() * 6 );
	const GLsizei vertexCount = (GLsizei)vertices.size();

	timespec started = {}, startedCPU = {};
	auto since = []( clockid_t clock, const timespec& start )
	{
		timespec now = {};
		clock_gettime( clock, &now );
		return ( now.tv_sec - start.tv_sec ) * 1e3 + ( now.tv_nsec - start.tv_nsec ) / 1e6;
	};
	for ( long frame = 1; frame <= warmup + timed + 1; ++frame )
	{
		if ( frame == warmup + 1 )
		{
			clock_gettime( CLOCK_MONOTONIC, &started );
			clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &startedCPU );
		}
		if ( frame == warmup + timed + 1 )
		{
			printf( "ms/frame %.3f\n", since( CLOCK_MONOTONIC, started ) / (double)timed );
			printf( "cpu ms/frame %.3f\n", since( CLOCK_PROCESS_CPUTIME_ID, startedCPU ) / (double)timed );
		}
		// The engine runs the listener from the first frame on and draws what it moved.
		if ( still && frame > 1 ) { continue; }
		if ( ! still ) { Move( sprites ); }
		Fill( sprites, width * 0.5f, height * 0.5f, vertices );
		glClear( GL_COLOR_BUFFER_BIT );
		glBufferData( GL_ARRAY_BUFFER, (GLsizeiptr)( vertices.size() * sizeof( Vertex ) ), vertices.data(), GL_STREAM_DRAW );
		glDrawArrays( GL_TRIANGLES, 0, vertexCount );
		// Nothing more: the engine's headless frame ends with its draw calls too.
	}
	glFinish();

	if ( GL_NO_ERROR != glGetError() ) { return Fail( "GL error" ); }
	eglMakeCurrent( display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT );
	eglDestroySurface( display, surface );
	eglDestroyContext( display, context );
	eglTerminate( display );
	return 0;
}
