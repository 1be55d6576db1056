#include "Rtt_HostTextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>
#include <raqm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Rtt
{

namespace
{

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
// Tab stops lie this many spaces apart.
const float kSpacesPerTab = 4.0f;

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
	HostTypeface* face;
};

// A tab or a space: what lines break at and what a line's end leaves out.
bool
IsBlank( char c )
{
	return ' ' == c || '\t' == c;
}

// Characters that take the face of the character before them: marks, joiners and variation
// selectors belong to their base.
bool
JoinsPrevious( hb_unicode_funcs_t* unicode, uint32_t c )
{
	if ( 0x200C == c || 0x200D == c || ( c >= 0xFE00 && c <= 0xFE0F ) || ( c >= 0xE0100 && c <= 0xE01EF ) ) { return true; }
	switch ( hb_unicode_general_category( unicode, c ) )
	{
		case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
			return true;
		default:
			return false;
	}
}

// Turns valid UTF-8 into glyphs. Main thread only: its buffers are kept from one text to
// the next, so that shaping a text allocates nothing once they have grown.
class Shaper
{
	public:
		static Shaper& Shared()
		{
			static Shaper sShaper;
			return sShaper;
		}

		Shaper() : fBuffer( hb_buffer_create() ) {}
		~Shaper() { hb_buffer_destroy( fBuffer ); }

		Shaper( const Shaper& ) = delete;
		Shaper& operator=( const Shaper& ) = delete;

	public:
		// The direction of a paragraph from its first strong character: 1 left to right
		// (also when it has none), 2 right to left.
		int ParagraphDirection( const char* text, size_t length )
		{
			Decode( text, length );
			for ( uint32_t c : fChars )
			{
				const FriBidiCharType type = fribidi_get_bidi_type( c );
				if ( FRIBIDI_IS_LETTER( type ) && FRIBIDI_IS_STRONG( type ) ) { return FRIBIDI_IS_RTL( type ) ? 2 : 1; }
			}
			return 1;
		}

		// The glyphs of the text in visual order, positions in pixels; tabs shaped as spaces.
		void Shape( const HostFont& font, const char* text, size_t length, int direction, std::vector< Shaped >& out )
		{
			out.clear();
			HostTypeface* primary = font.GetTypeface().get();
			if ( 0 == length || ! primary || ! font.Apply() ) { return; }
			fText.assign( text, length );
			std::replace( fText.begin(), fText.end(), '\t', ' ' );
			Decode( fText.data(), length );

			// Each character's face, and whether the line needs more than one run.
			hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
			HostFontCatalog& catalog = HostFontCatalog::Shared();
			bool bidi = false, oneFace = true;
			hb_script_t script = HB_SCRIPT_INVALID;
			bool oneScript = true;
			fFaces.resize( fChars.size() );
			for ( size_t i = 0; i < fChars.size(); i++ )
			{
				const uint32_t c = fChars[i];
				HostTypeface* face = primary;
				if ( ! primary->HasGlyph( c ) )
				{
					if ( i > 0 && JoinsPrevious( unicode, c ) ) { face = fFaces[i - 1]; }
					else if ( HostTypeface* fallback = catalog.FallbackFor( c ) ) { face = fallback; }
				}
				fFaces[i] = face;
				oneFace = oneFace && face == fFaces[0];

				const FriBidiCharType type = fribidi_get_bidi_type( c );
				bidi = bidi || FRIBIDI_IS_RTL( type ) || FRIBIDI_IS_ARABIC( type ) || FRIBIDI_IS_EXPLICIT( type ) || FRIBIDI_IS_ISOLATE( type );
				const hb_script_t s = hb_unicode_script( unicode, c );
				if ( HB_SCRIPT_COMMON != s && HB_SCRIPT_INHERITED != s && HB_SCRIPT_UNKNOWN != s )
				{
					if ( HB_SCRIPT_INVALID != script && s != script ) { oneScript = false; }
					script = s;
				}
			}

			if ( oneFace && oneScript && ! bidi && 2 != direction )
			{
				ShapeOneRun( *fFaces[0], font.GetSize64(), out );
			}
			else
			{
				ShapeRuns( font, direction, out );
			}
		}

	private:
		// One face, one script, left to right: HarfBuzz alone, with the face's own font.
		void ShapeOneRun( HostTypeface& face, long size, std::vector< Shaped >& out )
		{
			HostSizedFace* sized = face.AtSize( size );
			hb_font_t* hbFont = sized ? sized->GetShapingFont() : nullptr;
			if ( ! hbFont ) { return; }
			hb_buffer_clear_contents( fBuffer );
			hb_buffer_add_utf8( fBuffer, fText.data(), (int)fText.size(), 0, (int)fText.size() );
			hb_buffer_guess_segment_properties( fBuffer );
			hb_shape( hbFont, fBuffer, nullptr, 0 );

			unsigned int count = 0;
			const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos( fBuffer, &count );
			const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions( fBuffer, nullptr );
			out.reserve( count );
			for ( unsigned int i = 0; i < count; i++ )
			{
				out.push_back( Shaped{ infos[i].codepoint, infos[i].cluster, positions[i].x_advance / 64.0f,
					positions[i].x_offset / 64.0f, positions[i].y_offset / 64.0f, &face } );
			}
		}

		// Runs of one direction, script and face, through libraqm.
		void ShapeRuns( const HostFont& font, int direction, std::vector< Shaped >& out )
		{
			raqm_t* rq = raqm_create();
			if ( ! rq ) { return; }
			bool ok = raqm_set_text_utf8( rq, fText.data(), fText.size() )
				&& raqm_set_par_direction( rq, 1 == direction ? RAQM_DIRECTION_LTR : 2 == direction ? RAQM_DIRECTION_RTL : RAQM_DIRECTION_DEFAULT )
				&& raqm_set_freetype_load_flags( rq, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING );

			// libraqm's HarfBuzz fonts read each face's current size.
			fUsed.clear();
			size_t runStart = 0;
			for ( size_t i = 0; ok && i <= fChars.size(); i++ )
			{
				if ( i < fChars.size() && fFaces[i] == fFaces[runStart] ) { continue; }
				HostTypeface* face = fFaces[runStart];
				if ( fUsed.end() == std::find( fUsed.begin(), fUsed.end(), face ) )
				{
					HostSizedFace* sized = face->AtSize( font.GetSize64() );
					ok = sized && sized->Activate();
					fUsed.push_back( face );
				}
				const size_t from = fOffsets[runStart], to = i < fChars.size() ? fOffsets[i] : fText.size();
				ok = ok && raqm_set_freetype_face_range( rq, face->GetFace(), from, to - from );
				runStart = i;
			}
			ok = ok && raqm_layout( rq );

			size_t count = 0;
			const raqm_glyph_t* glyphs = ok ? raqm_get_glyphs( rq, &count ) : nullptr;
			out.reserve( count );
			for ( size_t i = 0; glyphs && i < count; i++ )
			{
				HostTypeface* face = fUsed[0];
				for ( HostTypeface* f : fUsed )
				{
					if ( f->GetFace() == glyphs[i].ftface ) { face = f; }
				}
				out.push_back( Shaped{ glyphs[i].index, glyphs[i].cluster, glyphs[i].x_advance / 64.0f,
					glyphs[i].x_offset / 64.0f, glyphs[i].y_offset / 64.0f, face } );
			}
			raqm_destroy( rq );
		}

		// The characters of valid UTF-8 and the offset of each.
		void Decode( const char* text, size_t length )
		{
			fChars.clear();
			fOffsets.clear();
			const unsigned char* s = reinterpret_cast< const unsigned char* >( text );
			size_t i = 0;
			while ( i < length )
			{
				const size_t n = std::max< size_t >( 1, SequenceLength( s + i, length - i ) );
				uint32_t c = 1 == n ? s[i] : s[i] & ( 0x7F >> n );
				for ( size_t k = 1; k < n; k++ ) { c = ( c << 6 ) | ( s[i + k] & 0x3F ); }
				fChars.push_back( c );
				fOffsets.push_back( (uint32_t)i );
				i += n;
			}
		}

	private:
		hb_buffer_t* fBuffer;
		std::string fText;
		std::vector< uint32_t > fChars;
		std::vector< uint32_t > fOffsets;
		std::vector< HostTypeface* > fFaces;
		std::vector< HostTypeface* > fUsed;
};

// Adds a glyph image's coverage at (left, top), clipped to the mask.
void
Blit( const HostSizedFace::GlyphImage& image, int left, int top, uint8_t* pixels, int width, int height )
{
	const int x0 = std::max( 0, -left ), x1 = std::min( image.width, width - left );
	if ( x0 >= x1 ) { return; }
	for ( int y = std::max( 0, -top ); y < image.height && top + y < height; y++ )
	{
		const uint8_t* src = image.pixels + (size_t)y * image.width;
		uint8_t* dst = pixels + (size_t)( top + y ) * width + left;
		for ( int x = x0; x < x1; x++ )
		{
			if ( src[x] > dst[x] ) { dst[x] = src[x]; }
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
	// A warning of the engine's log, which goes to standard output (the module has no access
	// to the engine's logger).
	fprintf( stdout, "lumora: WARNING: a text has more than %d combining marks in a row; the rest are not drawn\n",
		(int)kMaxNonStarters );
	fflush( stdout );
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
	fTabStop( 0.0f ),
	fLines(),
	fWidth( 0.0f )
{
	if ( HostSizedFace* sized = font.Apply() ) { fTabStop = kSpacesPerTab * sized->GetSpaceAdvance(); }
	const std::string valid = LimitCombiningMarks( MakeValidUtf8( text, text ? strlen( text ) : 0 ) );
	// Paragraphs end at "\n", "\r\n" and "\r".
	size_t start = 0;
	for ( ;; )
	{
		const size_t end = valid.find_first_of( "\r\n", start );
		const size_t stop = std::string::npos == end ? valid.size() : end;
		AddParagraph( valid.data() + start, stop - start, wrapWidth );
		if ( std::string::npos == end ) { break; }
		start = end + ( '\r' == valid[end] && end + 1 < valid.size() && '\n' == valid[end + 1] ? 2 : 1 );
	}
	for ( const Line& line : fLines ) { fWidth = std::max( fWidth, line.width ); }
}

void
HostTextLayout::CaretOffsets( const HostFont& font, const char* text, size_t n, std::vector< float >& offsets )
{
	offsets.assign( 1, 0.0f );
	if ( ! text ) { return; }
	// Kept from one call to the next (main thread only).
	static std::vector< Shaped > glyphs;
	static std::vector< float > advance;
	Shaper::Shared().Shape( font, text, n, 1, glyphs );
	advance.assign( n + 1, 0.0f );
	for ( const Shaped& g : glyphs )
	{
		if ( g.cluster < advance.size() ) { advance[g.cluster] += g.advance; }
	}
	HostSizedFace* sized = font.Apply();
	const float tabStop = sized ? kSpacesPerTab * sized->GetSpaceAdvance() : 0.0f;
	const unsigned char* s = reinterpret_cast< const unsigned char* >( text );
	float x = 0.0f;
	for ( size_t i = 0; i < n; )
	{
		const size_t len = std::max< size_t >( 1, SequenceLength( s + i, n - i ) );
		float w = 0.0f;
		for ( size_t k = i; k < i + len && k < n; k++ ) { w += advance[k]; }
		if ( '\t' == s[i] && tabStop > 0.0f ) { w = ( std::floor( x / tabStop + 1e-4f ) + 1.0f ) * tabStop - x; }
		x += w;
		offsets.push_back( x );
		i += len;
	}
}

float
HostTextLayout::GetHeight() const
{
	return fMetrics.lineHeight * (float)fLines.size();
}

float
HostTextLayout::NextTabStop( float x ) const
{
	if ( ! ( fTabStop > 0.0f ) ) { return x; }
	return ( std::floor( x / fTabStop + 1e-4f ) + 1.0f ) * fTabStop;
}

void
HostTextLayout::AddParagraph( const char* text, size_t n, float wrapWidth )
{
	if ( ! ( wrapWidth > 0.0f ) || 0 == n )
	{
		AddLine( text, n, 0 );
		return;
	}

	// The advance of each character, from the paragraph shaped whole (a cluster's advance
	// goes to its first byte). Every line keeps the paragraph's direction.
	Shaper& shaper = Shaper::Shared();
	const int direction = shaper.ParagraphDirection( text, n );
	std::vector< Shaped > glyphs;
	shaper.Shape( fFont, text, n, direction, glyphs );
	std::vector< float > advance( n + 1, 0.0f );
	for ( const Shaped& g : glyphs )
	{
		if ( g.cluster < advance.size() ) { advance[g.cluster] += g.advance; }
	}

	const unsigned char* s = reinterpret_cast< const unsigned char* >( text );
	size_t start = 0;
	while ( start < n )
	{
		float w = 0.0f;
		size_t i = start;
		size_t lastBreak = 0; // just after the last run of blanks of this line; 0: none
		size_t end = n;
		while ( i < n )
		{
			const size_t len = std::max< size_t >( 1, SequenceLength( s + i, n - i ) );
			float cw = 0.0f;
			for ( size_t k = i; k < i + len && k < n; k++ ) { cw += advance[k]; }
			if ( '\t' == s[i] ) { cw = NextTabStop( w ) - w; }
			const bool blank = IsBlank( (char)s[i] );
			if ( ! blank && i > start && w + cw > wrapWidth )
			{
				end = lastBreak > start ? lastBreak : i;
				break;
			}
			w += cw;
			i += len;
			if ( blank ) { lastBreak = i; }
		}
		AddLine( text + start, end - start, direction );
		start = end;
	}
}

void
HostTextLayout::AddLine( const char* text, size_t length, int direction )
{
	// Trailing blanks take no room at the end of a line.
	while ( length > 0 && IsBlank( text[length - 1] ) ) { length--; }

	// Kept from one line to the next (main thread only).
	static std::vector< Shaped > shaped;
	Shaper::Shared().Shape( fFont, text, length, direction, shaped );
	Line line;
	line.glyphs.reserve( shaped.size() );
	float x = 0.0f;
	for ( const Shaped& g : shaped )
	{
		line.glyphs.push_back( Glyph{ g.id, x, g.dx, g.dy, g.face } );
		const bool tab = g.cluster < length && '\t' == text[g.cluster];
		x += tab ? NextTabStop( x ) - x : g.advance;
	}
	line.width = x;
	fLines.push_back( std::move( line ) );
}

void
HostTextLayout::Draw( uint8_t* pixels, int width, int height, int alignment ) const
{
	if ( ! pixels || width <= 0 || height <= 0 || ! fFont.Apply() ) { return; }
	const long size = fFont.GetSize64();
	HostTypeface* lastFace = nullptr;
	HostSizedFace* sized = nullptr;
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
			if ( g.face != lastFace )
			{
				lastFace = g.face;
				sized = g.face ? g.face->AtSize( size ) : nullptr;
			}
			if ( ! sized ) { continue; }
			const float fx = std::floor( gx ), fy = std::floor( gy );
			// The fraction of a pixel goes to FreeType, so glyphs sit where shaping put them.
			HostSizedFace::GlyphImage image;
			if ( sized->Render( g.id, (int)std::lround( ( gx - fx ) * 64.0f ), (int)std::lround( ( gy - fy ) * 64.0f ), image ) )
			{
				Blit( image, (int)fx + image.left, (int)fy - image.top, pixels, width, height );
			}
		}
	}
}

} // namespace Rtt
