#include "Rtt_HostTextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Rtt
{

namespace
{

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
const int kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING;

// The length of the valid UTF-8 sequence at text[0] (1..4), or 0 when there is none
// within the n bytes left.
size_t
SequenceLength( const unsigned char* s, size_t n )
{
	const unsigned char c = s[0];
	if ( c < 0x80 ) { return 1; }
	size_t len;
	uint32_t min;
	uint32_t cp;
	if ( 0xC0 == ( c & 0xE0 ) ) { len = 2; min = 0x80; cp = c & 0x1F; }
	else if ( 0xE0 == ( c & 0xF0 ) ) { len = 3; min = 0x800; cp = c & 0x0F; }
	else if ( 0xF0 == ( c & 0xF8 ) ) { len = 4; min = 0x10000; cp = c & 0x07; }
	else { return 0; }
	if ( len > n ) { return 0; }
	for ( size_t i = 1; i < len; i++ )
	{
		if ( 0x80 != ( s[i] & 0xC0 ) ) { return 0; }
		cp = ( cp << 6 ) | ( s[i] & 0x3F );
	}
	// Overlong forms, surrogates and values past Unicode are not characters.
	if ( cp < min || cp > 0x10FFFF || ( cp >= 0xD800 && cp <= 0xDFFF ) ) { return 0; }
	return len;
}

struct Shaped
{
	uint32_t id;
	uint32_t cluster;
	float advance;
	float dx, dy;
};

// The glyphs of one run of valid UTF-8 in visual order, positions in pixels.
void
Shape( const HostFont& font, const std::string& text, std::vector< Shaped >& out )
{
	out.clear();
	if ( text.empty() || ! font.Apply() ) { return; }
	hb_font_t* hbFont = hb_ft_font_create_referenced( font.GetTypeface()->GetFace() );
	hb_ft_font_set_load_flags( hbFont, kLoadFlags );
	hb_buffer_t* buffer = hb_buffer_create();
	hb_buffer_add_utf8( buffer, text.data(), (int)text.size(), 0, (int)text.size() );
	hb_buffer_guess_segment_properties( buffer );
	hb_shape( hbFont, buffer, nullptr, 0 );

	unsigned int count = 0;
	const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos( buffer, &count );
	const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions( buffer, nullptr );
	out.reserve( count );
	for ( unsigned int i = 0; i < count; i++ )
	{
		out.push_back( Shaped{ infos[i].codepoint, infos[i].cluster, positions[i].x_advance / 64.0f,
			positions[i].x_offset / 64.0f, positions[i].y_offset / 64.0f } );
	}
	hb_buffer_destroy( buffer );
	hb_font_destroy( hbFont );
}

// Adds a glyph bitmap's coverage at (left, top), clipped to the mask.
void
Blit( const FT_Bitmap& bitmap, int left, int top, uint8_t* pixels, int width, int height )
{
	const int pitch = bitmap.pitch;
	const unsigned char* rows = bitmap.buffer;
	if ( ! rows ) { return; }
	if ( pitch < 0 ) { rows += (ptrdiff_t)( -pitch ) * ( bitmap.rows - 1 ); }
	for ( int y = 0; y < (int)bitmap.rows; y++ )
	{
		const int py = top + y;
		if ( py < 0 || py >= height ) { continue; }
		const unsigned char* src = rows + (ptrdiff_t)pitch * y;
		uint8_t* dst = pixels + (size_t)py * width;
		for ( int x = 0; x < (int)bitmap.width; x++ )
		{
			const int px = left + x;
			if ( px < 0 || px >= width ) { continue; }
			unsigned char v;
			if ( FT_PIXEL_MODE_MONO == bitmap.pixel_mode ) { v = ( src[x >> 3] & ( 0x80 >> ( x & 7 ) ) ) ? 255 : 0; }
			else { v = src[x]; }
			if ( v > dst[px] ) { dst[px] = v; }
		}
	}
}

// The text with at most kMaxNonStarters combining marks (non-starters) in a row: shaping
// one base with its marks costs the square of their count, so an unbounded run would let
// one string stall the layout. The marks past the limit are left out, with a warning.
// The text is valid UTF-8.
const size_t kMaxNonStarters = 30;

std::string
LimitCombiningMarks( const std::string& text )
{
	hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
	const unsigned char* s = reinterpret_cast< const unsigned char* >( text.data() );
	std::string out;
	size_t run = 0, copied = 0;
	bool dropped = false;
	for ( size_t i = 0; i < text.size(); )
	{
		const size_t n = std::max< size_t >( 1, SequenceLength( s + i, text.size() - i ) );
		hb_codepoint_t c = n > 1 ? s[i] & ( 0x7F >> n ) : s[i];
		for ( size_t k = 1; k < n; k++ ) { c = ( c << 6 ) | ( s[i + k] & 0x3F ); }
		run = ( 0 == hb_unicode_combining_class( unicode, c ) ) ? 0 : run + 1;
		if ( run > kMaxNonStarters )
		{
			out.append( text, copied, i - copied );
			copied = i + n;
			dropped = true;
		}
		i += n;
	}
	if ( ! dropped ) { return text; }
	out.append( text, copied, std::string::npos );
	fprintf( stderr, "lumora: warning: a text has more than %d combining marks in a row; the rest are not drawn\n",
		(int)kMaxNonStarters );
	return out;
}

} // namespace

std::string
HostTextLayout::MakeValidUtf8( const char* text, size_t length )
{
	std::string out;
	if ( ! text ) { return out; }
	out.reserve( length );
	const unsigned char* s = reinterpret_cast< const unsigned char* >( text );
	size_t i = 0;
	while ( i < length )
	{
		size_t n = SequenceLength( s + i, length - i );
		if ( n > 0 )
		{
			out.append( text + i, n );
			i += n;
		}
		else
		{
			// One mark for the longest start of a sequence that was cut short.
			out.append( kReplacement );
			const unsigned char c = s[i];
			size_t expected = ( c >= 0xC2 && c <= 0xDF ) ? 2 : ( c >= 0xE0 && c <= 0xEF ) ? 3 : ( c >= 0xF0 && c <= 0xF4 ) ? 4 : 1;
			// The second byte's range is narrower after some leads (no overlong forms, no
			// surrogates, nothing past U+10FFFF).
			unsigned char lo = 0x80, hi = 0xBF;
			if ( 0xE0 == c ) { lo = 0xA0; }
			else if ( 0xED == c ) { hi = 0x9F; }
			else if ( 0xF0 == c ) { lo = 0x90; }
			else if ( 0xF4 == c ) { hi = 0x8F; }
			i++;
			for ( size_t k = 1; k < expected && i < length; k++ )
			{
				const unsigned char next = s[i];
				if ( 1 == k ? ( next < lo || next > hi ) : 0x80 != ( next & 0xC0 ) ) { break; }
				i++;
			}
		}
	}
	return out;
}

HostTextLayout::HostTextLayout( const HostFont& font, const char* text, float wrapWidth )
:	fFont( font ),
	fMetrics( font.GetMetrics() ),
	fLines(),
	fWidth( 0.0f )
{
	const std::string valid = LimitCombiningMarks( MakeValidUtf8( text, text ? strlen( text ) : 0 ) );
	size_t start = 0;
	for ( ;; )
	{
		const size_t end = valid.find( '\n', start );
		AddParagraph( valid.substr( start, std::string::npos == end ? std::string::npos : end - start ), wrapWidth );
		if ( std::string::npos == end ) { break; }
		start = end + 1;
	}
	for ( const Line& line : fLines ) { fWidth = std::max( fWidth, line.width ); }
}

float
HostTextLayout::GetHeight() const
{
	return fMetrics.lineHeight * (float)fLines.size();
}

void
HostTextLayout::AddParagraph( const std::string& text, float wrapWidth )
{
	if ( ! ( wrapWidth > 0.0f ) || text.empty() )
	{
		AddLine( text );
		return;
	}

	// The advance of each character, from the paragraph shaped whole (a cluster's advance
	// goes to its first byte).
	std::vector< Shaped > glyphs;
	Shape( fFont, text, glyphs );
	std::vector< float > advance( text.size() + 1, 0.0f );
	for ( const Shaped& g : glyphs )
	{
		if ( g.cluster < advance.size() ) { advance[g.cluster] += g.advance; }
	}

	const unsigned char* s = reinterpret_cast< const unsigned char* >( text.data() );
	const size_t n = text.size();
	size_t start = 0;
	while ( start < n )
	{
		float w = 0.0f;
		size_t i = start;
		size_t lastBreak = 0; // just after the last space run of this line; 0: none
		size_t end = n;
		while ( i < n )
		{
			const size_t len = std::max< size_t >( 1, SequenceLength( s + i, n - i ) );
			float cw = 0.0f;
			for ( size_t k = i; k < i + len && k < n; k++ ) { cw += advance[k]; }
			const bool space = ' ' == s[i];
			if ( ! space && i > start && w + cw > wrapWidth )
			{
				end = lastBreak > start ? lastBreak : i;
				break;
			}
			w += cw;
			i += len;
			if ( space ) { lastBreak = i; }
		}
		AddLine( text.substr( start, end - start ) );
		start = end;
	}
}

void
HostTextLayout::AddLine( const std::string& text )
{
	// Trailing spaces take no room at the end of a line.
	size_t used = text.size();
	while ( used > 0 && ' ' == text[used - 1] ) { used--; }

	std::vector< Shaped > shaped;
	Shape( fFont, text.substr( 0, used ), shaped );
	Line line;
	line.glyphs.reserve( shaped.size() );
	float x = 0.0f;
	for ( const Shaped& g : shaped )
	{
		line.glyphs.push_back( Glyph{ g.id, x, g.dx, g.dy } );
		x += g.advance;
	}
	line.width = x;
	fLines.push_back( std::move( line ) );
}

void
HostTextLayout::Draw( uint8_t* pixels, int width, int height, int alignment ) const
{
	if ( ! pixels || width <= 0 || height <= 0 || ! fFont.Apply() ) { return; }
	FT_Face face = fFont.GetTypeface()->GetFace();
	for ( size_t k = 0; k < fLines.size(); k++ )
	{
		const Line& line = fLines[k];
		const float baseline = fMetrics.ascent + fMetrics.lineHeight * (float)k;
		if ( baseline - fMetrics.ascent > (float)height ) { break; }
		float left = 0.0f;
		if ( kCenter == alignment ) { left = 0.5f * ( (float)width - line.width ); }
		else if ( kRight == alignment ) { left = (float)width - line.width; }

		for ( const Glyph& g : line.glyphs )
		{
			const float gx = left + g.x + g.dx;
			const float gy = baseline - g.dy;
			// Glyphs that cannot reach the mask are skipped (this also keeps the pixel
			// positions well inside int).
			const float reach = 2.0f * HostFont::kMaxSize;
			if ( ! ( gx > -reach && gx < (float)width + reach && gy > -reach && gy < (float)height + reach ) ) { continue; }
			const float fx = std::floor( gx ), fy = std::floor( gy );
			// The fraction of a pixel goes to FreeType, so glyphs sit where shaping put them.
			FT_Vector delta;
			delta.x = (FT_Pos)std::lround( ( gx - fx ) * 64.0f );
			delta.y = -(FT_Pos)std::lround( ( gy - fy ) * 64.0f );
			FT_Set_Transform( face, nullptr, &delta );
			if ( 0 == FT_Load_Glyph( face, g.id, kLoadFlags | FT_LOAD_RENDER ) )
			{
				const FT_GlyphSlot slot = face->glyph;
				if ( FT_PIXEL_MODE_GRAY == slot->bitmap.pixel_mode || FT_PIXEL_MODE_MONO == slot->bitmap.pixel_mode )
				{
					Blit( slot->bitmap, (int)fx + slot->bitmap_left, (int)fy - slot->bitmap_top, pixels, width, height );
				}
			}
		}
	}
	FT_Set_Transform( face, nullptr, nullptr );
}

} // namespace Rtt
