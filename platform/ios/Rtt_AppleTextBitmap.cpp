/*
 * Lays out a text once, in the constructor, and draws it into a one-byte-per-pixel mask when the
 * bits are asked for. The constructor decides whether the text wraps, measures it, rounds the size
 * and cuts it to the texture limit, then derives the baseline offset from the final height. Width,
 * Height and GetBits read those settled values, so the buffer and the reported size agree.
 */
#include "Rtt_AppleTextBitmap.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Rtt_Display.h"
#include "Log/Rtt_Log.h"
#include "Platform/Rtt_PlatformFont.h"
#include "platform/host/modules/Rtt_HostTextModule.h"

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Truncated to a whole pixel count (saturating), then up to the next multiple of 4; at
// least 4, so that even an empty text has a texture.
double
StoredSize( double size )
{
	// For example 13.7 is cut to 13 and stored as 16, while 16.9 is cut to 16 and stays 16.
	U32 n = Rtt_ToUInt32( size );
	if ( n < 4 ) { return 4.0; }
	// Near the top of the range n + 3 would wrap round to a tiny number, so such values go to the
	// largest multiple of 4 instead.
	if ( 0 != ( n & 3 ) ) { n = ( n > 0xFFFFFFFCu ) ? 0xFFFFFFFCu : ( n + 3 ) & ~3u; }
	return (double)n;
}

} // namespace

int
AppleTextBitmap::TextAlignmentFromName( const char* name )
{
	if ( name && 0 == strcmp( name, "center" ) ) { return kAlignmentCenter; }
	if ( name && 0 == strcmp( name, "right" ) ) { return kAlignmentRight; }
	return kAlignmentLeft;
}

const char*
AppleTextBitmap::TextAlignmentName( int alignment )
{
	switch ( alignment )
	{
		case kAlignmentCenter: return "center";
		case kAlignmentRight: return "right";
		default: return "left";
	}
}

AppleTextBitmap::AppleTextBitmap( const char* text, const PlatformFont& font, float width, float height,
	const char* alignment, float& baselineOffset )
:	fText( text ? text : "" ),
	fFont(),
	fLayout(),
	fWidth( 0.0 ),
	fHeight( 0.0 ),
	fWrap( width > 0.0f ),
	fAlignment( TextAlignmentFromName( alignment ) )
{
	// Line breaks need the wrapping layout even without a width. The given height is dropped, so
	// both dimensions come from the measure.
	if ( ! fWrap && std::string::npos != fText.find_first_of( "\r\n" ) )
	{
		fWrap = true;
		height = 0.0f;
	}

	// The font object is shared, so the text keeps its size whatever happens to the font.
	const MHostText::Font* object = static_cast< const MHostText::Font* >( font.NativeObject() );
	fFont = object ? object->shared_from_this() : nullptr;
	// A font object comes from the module, so the module is there.
	MHostText* module = fFont ? HostTextModule::Get() : nullptr;
	// Without a font object or module the size stays 0 by 0 and there is no layout, which GetBits
	// checks before drawing.
	if ( ! module ) { baselineOffset = 0.0f; return; }

	const double m = (double)Display::GetMaxTextureSize();
	if ( fWrap )
	{
		// With no width given, lines may run up to the largest texture size before they wrap.
		fLayout = module->NewLayout( *fFont, fText.c_str(), width > 0.0f ? width : (float)m );
		fWidth = width;
		fHeight = height;
		if ( ! ( height > 0.0f ) )
		{
			// Rounded up because StoredSize truncates: a measure of 20.3 must become 21, and so
			// 24, not 20.
			fWidth = std::ceil( fLayout->GetWidth() );
			fHeight = std::ceil( fLayout->GetHeight() );
		}
	}
	else
	{
		fLayout = module->NewLayout( *fFont, fText.c_str(), 0.0f );
		fWidth = fLayout->GetWidth();
		fHeight = fLayout->GetHeight();
	}
	// A requested width wins over the measured one, which the branch for a free height has just
	// written.
	if ( width > 0.0f ) { fWidth = width; }

	fWidth = StoredSize( fWidth );
	fHeight = StoredSize( fHeight );

	if ( fWidth > m )
	{
		Rtt_Log( "WARNING: The text object containing the following text will not render correctly because the width (%g) exceeds max texture dimensions (%ld): %s\n",
			fWidth, (long)m, fText.c_str() );
		fWidth = m;
	}
	if ( fHeight > m )
	{
		Rtt_Log( "WARNING: The text object containing the following text will not render correctly because the height (%g) exceeds max texture dimensions (%ld): %s\n",
			fHeight, (long)m, fText.c_str() );
		fHeight = m;
	}

	// Taken after rounding and cutting, so it fits the real bitmap: height 24 and ascent 15 give
	// 12 - 15 = -3.
	baselineOffset = (float)( fHeight * 0.5 - fFont->GetMetrics().ascent );
}

AppleTextBitmap::~AppleTextBitmap()
{
}

void*
AppleTextBitmap::GetBits( Rtt_Allocator* )
{
	// Bits that are still kept are handed back as they are; the layout is drawn only when there
	// are none.
	if ( U8* kept = GetKeptBits() ) { return kept; }
	const U32 w = Width(), h = Height();
	U8* pixels = AllocateBits( (size_t)w * h );
	if ( pixels && fLayout )
	{
		// Alignment applies to wrapping text only; a single line is drawn from the left.
		fLayout->Draw( pixels, (int)w, (int)h, fWrap ? fAlignment : (int)kAlignmentLeft );
	}
	return pixels;
}

U32
AppleTextBitmap::Width() const
{
	return Rtt_ToUInt32( fWidth );
}

U32
AppleTextBitmap::Height() const
{
	return Rtt_ToUInt32( fHeight );
}

} // namespace Rtt
