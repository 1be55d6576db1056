// The yardstick of the text benchmark: what this machine does with HarfBuzz, FreeType and
// plain EGL/GLES2, and no engine. It keeps one HarfBuzz font and one shaping buffer, and
// in every frame, for each of N texts, shapes the same string as game/main.lua, draws its
// glyphs with FreeType into a one-byte mask sized to the text (lines broken at spaces 200
// pixels wide in the paragraph scene), uploads that mask into the text's own texture and
// draws it as one quad centred where the game puts it, into a 640x480 off-screen surface.
//
//   text_yardstick FONT.ttf N WARMUP TIMED [--paragraph]
//
// Runs WARMUP frames, then prints the wall-clock time of the next TIMED frames as
// "ms/frame X" and the processor time of the process (all its threads) as
// "cpu ms/frame X", as the game does.
#include "../HeadlessGl.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{

const int kWidth = 640;
const int kHeight = 480;
const float kSize = 14.0f;
const float kWrap = 200.0f;
const char kParagraph[] = "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly; "
	"pack my box with five dozen liquor jugs, and how vexingly quick daft zebras jump.";

int
Fail( const char* what )
{
	fprintf( stderr, "text_yardstick: %s\n", what );
	return 1;
}

const char kFragmentSource[] =
	"precision mediump float;\n"
	"uniform sampler2D u_Sampler;\n"
	"varying vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	gl_FragColor = vec4( texture2D( u_Sampler, v_TexCoord ).a );\n"
	"}\n";

struct Glyph
{
	unsigned id;
	float x; // pen position from the line's start
	float dx, dy;
	int line;
};

// Shapes the string and breaks it into lines at spaces no wider than wrap (0: one line).
// Answers the widest line's width and the line count.
void
Lay( hb_font_t* font, hb_buffer_t* buffer, const char* text, float wrap, std::vector< Glyph >& glyphs, float& width, int& lines )
{
	hb_buffer_clear_contents( buffer );
	hb_buffer_add_utf8( buffer, text, -1, 0, -1 );
	hb_buffer_guess_segment_properties( buffer );
	hb_shape( font, buffer, nullptr, 0 );
	unsigned count = 0;
	const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos( buffer, &count );
	const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions( buffer, nullptr );
	glyphs.resize( count );
	float x = 0.0f;
	int line = 0;
	size_t lineStart = 0;
	width = 0.0f;
	for ( unsigned i = 0; i < count; i++ )
	{
		const float advance = positions[i].x_advance / 64.0f;
		if ( wrap > 0.0f && x + advance > wrap && ' ' != text[infos[i].cluster] )
		{
			// Back to just after the last space of the line, when it has one.
			size_t back = i;
			while ( back > lineStart && ' ' != text[infos[back - 1].cluster] ) { back--; }
			if ( back > lineStart ) { i = (unsigned)back; }
			width = std::max( width, x );
			line++;
			x = 0.0f;
			lineStart = i;
		}
		glyphs[i] = Glyph{ infos[i].codepoint, x, positions[i].x_offset / 64.0f, positions[i].y_offset / 64.0f, line };
		x += positions[i].x_advance / 64.0f;
	}
	width = std::max( width, x );
	lines = line + 1;
}

void
Draw( FT_Face face, const std::vector< Glyph >& glyphs, float ascent, float lineHeight, std::vector< unsigned char >& mask, int w, int h )
{
	mask.assign( (size_t)w * h, 0 );
	for ( const Glyph& g : glyphs )
	{
		const float gx = g.x + g.dx, gy = ascent + lineHeight * g.line - g.dy;
		const float fx = std::floor( gx ), fy = std::floor( gy );
		FT_Vector delta;
		delta.x = (FT_Pos)std::lround( ( gx - fx ) * 64.0f );
		delta.y = -(FT_Pos)std::lround( ( gy - fy ) * 64.0f );
		FT_Set_Transform( face, nullptr, &delta );
		if ( 0 != FT_Load_Glyph( face, g.id, FT_LOAD_NO_HINTING | FT_LOAD_RENDER ) ) { continue; }
		const FT_Bitmap& b = face->glyph->bitmap;
		const int left = (int)fx + face->glyph->bitmap_left, top = (int)fy - face->glyph->bitmap_top;
		for ( int y = 0; y < (int)b.rows; y++ )
		{
			if ( top + y < 0 || top + y >= h ) { continue; }
			for ( int x = 0; x < (int)b.width; x++ )
			{
				if ( left + x < 0 || left + x >= w ) { continue; }
				unsigned char& d = mask[(size_t)( top + y ) * w + left + x];
				d = std::max( d, b.buffer[y * b.pitch + x] );
			}
		}
	}
	FT_Set_Transform( face, nullptr, nullptr );
}

} // namespace

int
main( int argc, char** argv )
{
	HeadlessGl::Arguments arguments;
	if ( ! arguments.Parse( argc, argv, "--paragraph", "FONT.ttf N WARMUP TIMED [--paragraph]" ) ) { return 2; }
	const long count = arguments.count, warmup = arguments.warmup, timed = arguments.timed;
	const bool paragraph = arguments.flag;

	HeadlessGl::Context gl;
	if ( const char* failure = gl.Open( kWidth, kHeight ) ) { return Fail( failure ); }

	FT_Library library;
	FT_Face face;
	if ( FT_Init_FreeType( &library ) || FT_New_Face( library, arguments.file, 0, &face ) ) { return Fail( "cannot read the font" ); }
	FT_Set_Char_Size( face, 0, (FT_F26Dot6)( kSize * 64 ), 72, 72 );
	hb_font_t* font = hb_ft_font_create_referenced( face );
	hb_ft_font_set_load_flags( font, FT_LOAD_NO_HINTING );
	hb_buffer_t* buffer = hb_buffer_create();
	const float scale = kSize / face->units_per_EM;
	const float ascent = face->ascender * scale, lineHeight = face->height * scale;

	if ( ! HeadlessGl::SetUpQuads( kFragmentSource ) ) { return Fail( "shader program failed" ); }
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );

	std::vector< GLuint > textures( (size_t)count );
	glGenTextures( (GLsizei)count, textures.data() );
	for ( GLuint t : textures )
	{
		glBindTexture( GL_TEXTURE_2D, t );
		HeadlessGl::SetLinearClamped();
	}

	std::vector< Glyph > glyphs;
	std::vector< unsigned char > mask;
	std::vector< HeadlessGl::Vertex > quad( 6 );
	char text[512];
	HeadlessGl::FrameTimer timer;
	for ( long frame = 1; frame <= warmup + timed + 1; ++frame )
	{
		if ( frame == warmup + 1 ) { timer.Start(); }
		if ( frame == warmup + timed + 1 ) { timer.Print( timed ); }
		glClear( GL_COLOR_BUFFER_BIT );
		for ( long i = 1; i <= count; i++ )
		{
			if ( paragraph ) { snprintf( text, sizeof( text ), "%ld %s", frame * 7 + i, kParagraph ); }
			else { snprintf( text, sizeof( text ), "Score %ld", frame * 7 + i ); }
			float width = 0.0f;
			int lines = 1;
			Lay( font, buffer, text, paragraph ? kWrap : 0.0f, glyphs, width, lines );
			const int w = std::max( 1, (int)std::ceil( paragraph ? kWrap : width ) );
			const int h = std::max( 1, (int)std::ceil( lineHeight * lines ) );
			Draw( face, glyphs, ascent, lineHeight, mask, w, h );
			glBindTexture( GL_TEXTURE_2D, textures[(size_t)i - 1] );
			glTexImage2D( GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask.data() );

			const float cx = (float)( ( i * 53 ) % 600 + 20 ), cy = (float)( ( i * 29 ) % 460 + 10 );
			const float l = cx - w * 0.5f, r = cx + w * 0.5f, t = cy - h * 0.5f, b = cy + h * 0.5f;
			quad[0] = { l, t, 0.f, 0.f };
			quad[1] = { l, b, 0.f, 1.f };
			quad[2] = { r, t, 1.f, 0.f };
			quad[3] = { r, t, 1.f, 0.f };
			quad[4] = { l, b, 0.f, 1.f };
			quad[5] = { r, b, 1.f, 1.f };
			glBufferData( GL_ARRAY_BUFFER, (GLsizeiptr)( quad.size() * sizeof( HeadlessGl::Vertex ) ), quad.data(), GL_STREAM_DRAW );
			glDrawArrays( GL_TRIANGLES, 0, 6 );
		}
	}
	glFinish();
	if ( GL_NO_ERROR != glGetError() ) { return Fail( "GL error" ); }

	hb_buffer_destroy( buffer );
	hb_font_destroy( font );
	FT_Done_Face( face );
	FT_Done_FreeType( library );
	return 0;
}
