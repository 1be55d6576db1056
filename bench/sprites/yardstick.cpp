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
#include "../HeadlessGl.h"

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
Fill( const std::vector< Sprite >& sprites, float halfWidth, float halfHeight, std::vector< HeadlessGl::Vertex >& out )
{
	HeadlessGl::Vertex* v = out.data();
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

} // namespace

int
main( int argc, char** argv )
{
	HeadlessGl::Arguments arguments;
	if ( ! arguments.Parse( argc, argv, "--still", "SPRITE.png N WARMUP TIMED [--still]" ) ) { return 2; }
	const long count = arguments.count, warmup = arguments.warmup, timed = arguments.timed;
	const bool still = arguments.flag;

	HeadlessGl::Context gl;
	if ( const char* failure = gl.Open( kWidth, kHeight ) ) { return Fail( failure ); }

	std::vector< unsigned char > pixels;
	int width = 0, height = 0;
	if ( ! LoadPremultiplied( arguments.file, pixels, width, height ) ) { return Fail( "cannot read the sprite image" ); }
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
	HeadlessGl::SetLinearClamped();

	if ( ! HeadlessGl::SetUpQuads( kFragmentSource ) ) { return Fail( "shader program failed" ); }

	std::vector< Sprite > sprites( (size_t)count );
	for ( long i = 1; i <= count; ++i )
	{
		Sprite& s = sprites[(size_t)i - 1];
		s.x = (double)( ( i * 37 ) % kWidth );
		s.y = (double)( ( i * 91 ) % ( kHeight / 2 ) );
		s.vx = (double)( ( i * 13 ) % 11 - 5 ) * 0.5;
		s.vy = (double)( ( i * 7 ) % 9 ) * 0.25;
	}
	std::vector< HeadlessGl::Vertex > vertices( sprites.size() * 6 );
	const GLsizei vertexCount = (GLsizei)vertices.size();

	HeadlessGl::FrameTimer timer;
	for ( long frame = 1; frame <= warmup + timed + 1; ++frame )
	{
		if ( frame == warmup + 1 ) { timer.Start(); }
		if ( frame == warmup + timed + 1 ) { timer.Print( timed ); }
		// The engine runs the listener from the first frame on and draws what it moved.
		if ( still && frame > 1 ) { continue; }
		if ( ! still ) { Move( sprites ); }
		Fill( sprites, width * 0.5f, height * 0.5f, vertices );
		glClear( GL_COLOR_BUFFER_BIT );
		glBufferData( GL_ARRAY_BUFFER, (GLsizeiptr)( vertices.size() * sizeof( HeadlessGl::Vertex ) ), vertices.data(), GL_STREAM_DRAW );
		glDrawArrays( GL_TRIANGLES, 0, vertexCount );
		// Nothing more: the engine's headless frame ends with its draw calls too.
	}
	glFinish();

	if ( GL_NO_ERROR != glGetError() ) { return Fail( "GL error" ); }
	return 0;
}
