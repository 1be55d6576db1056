/*
 * Paints panel content in memory: an RGBA image, top row first, that starts fully transparent and
 * is built up by opaque overwrites and blended text. Reset or ResetBox has to come first, because
 * it sizes the image that the fills and text are clipped to. Later drawing covers earlier drawing,
 * so backgrounds go before labels. The remaining helpers choose a scale, shorten labels and tell
 * when the surface size has changed.
 */
#include "Rtt_HostPanelCanvas.h"

#include "Rtt_HostNativeLayer.h"

#include <algorithm>
#include <cmath>

namespace Rtt
{

void
HostPanelCanvas::Reset( int width, int height )
{
	fWidth = std::max( 0, std::min( 8192, width ) );
	fHeight = std::max( 0, std::min( 8192, height ) );
	fImage.assign( (size_t)fWidth * fHeight * 4, 0 );
}

float
HostPanelCanvas::Scale( int width, int height )
{
	// The shorter side counts: 640 x 960 gives 2, while 200 x 400 gives 0.625, raised to 0.75.
	return std::min( 4.0f, std::max( 0.75f, std::min( width, height ) / 320.0f ) );
}

std::unique_ptr< MHostText::Layout >
HostPanelCanvas::FitLabel( MHostText& text, const MHostText::Font& font, const std::string& label, float width )
{
	std::unique_ptr< MHostText::Layout > whole = text.NewLayout( font, label.c_str(), 0.0f );
	if ( ! whole || whole->GetWidth() <= width ) { return whole; }
	// The characters' starts (the label is valid UTF-8), then the most characters kept, the
	// start's half rounded up, with which the line fits.
	std::vector< size_t > starts;
	for ( size_t i = 0; i < label.size(); i++ )
	{
		// UTF-8 continuation bytes (10xxxxxx) start no character, so a cut never splits one.
		if ( 0x80 != ( (unsigned char)label[i] & 0xC0 ) ) { starts.push_back( i ); }
	}
	starts.push_back( label.size() );
	const size_t count = starts.size() - 1;
	if ( 0 == count ) { return whole; }
	auto shortened = [&]( size_t kept )
	{
		// Keeping 5 characters leaves 3 before the ellipsis and 2 after it.
		const size_t head = ( kept + 1 ) / 2, tail = kept / 2;
		return label.substr( 0, starts[head] ) + "\xE2\x80\xA6" + label.substr( starts[count - tail] );
	};
	size_t low = 0, high = count - 1; // low always fits (or nothing does)
	while ( low < high )
	{
		// Rounded up so that the search ends: with low 0 and high 1, rounding down would try 0
		// forever.
		const size_t kept = ( low + high + 1 ) / 2;
		const std::unique_ptr< MHostText::Layout > trial = text.NewLayout( font, shortened( kept ).c_str(), 0.0f );
		if ( trial && trial->GetWidth() <= width ) { low = kept; }
		else { high = kept - 1; }
	}
	// When not even one character fits, this is the ellipsis alone, which may still be wider than
	// asked.
	return text.NewLayout( font, shortened( low ).c_str(), 0.0f );
}

bool
HostPanelCanvas::TakeSurfaceChange( int& width, int& height )
{
	HostNativeLayer& layer = HostNativeLayer::Shared();
	width = layer.GetSurfaceWidth();
	height = layer.GetSurfaceHeight();
	// The size is handed out even when the answer is false.
	if ( width <= 0 || height <= 0 || ( width == fSurfaceWidth && height == fSurfaceHeight ) ) { return false; }
	fSurfaceWidth = width;
	fSurfaceHeight = height;
	return true;
}

void
HostPanelCanvas::ResetBox( int width, int height )
{
	Reset( width, height );
	Fill( Rect{ 0.0f, 0.0f, (float)width, (float)height }, kLineColor );
	// Covers all but a one-pixel edge of the line colour, so it must come second.
	Fill( Rect{ 1.0f, 1.0f, width - 2.0f, height - 2.0f }, kBoxColor );
}

void
HostPanelCanvas::Fill( const Rect& r, const float color[4] )
{
	// Both edges are rounded, not the width, so rectangles sharing an edge meet without a gap.
	const int x0 = std::max( 0, (int)std::lround( r.x ) ), x1 = std::min( fWidth, (int)std::lround( r.x + r.width ) );
	const int y0 = std::max( 0, (int)std::lround( r.y ) ), y1 = std::min( fHeight, (int)std::lround( r.y + r.height ) );
	U8 value[4];
	for ( int c = 0; c < 4; c++ ) { value[c] = (U8)std::lround( std::max( 0.0f, std::min( 1.0f, color[c] ) ) * 255.0f ); }
	for ( int y = y0; y < y1; y++ )
	{
		for ( int x = x0; x < x1; x++ )
		{
			// Replaces alpha too; nothing is blended.
			std::copy( value, value + 4, &fImage[( (size_t)y * fWidth + x ) * 4] );
		}
	}
}

void
HostPanelCanvas::DrawText( const MHostText::Layout* layout, const Rect& rect, int alignment, const float color[4] )
{
	const int w = (int)rect.width, h = (int)rect.height;
	const int left = (int)rect.x, top = (int)rect.y;
	if ( ! layout || w <= 0 || h <= 0 ) { return; }
	fMask.assign( (size_t)w * h, 0 );
	layout->Draw( fMask.data(), w, h, alignment );
	for ( int y = 0; y < h && top + y < fHeight; y++ )
	{
		for ( int x = 0; x < w && left + x < fWidth; x++ )
		{
			const float coverage = fMask[(size_t)y * w + x] / 255.0f;
			if ( coverage <= 0.0f || left + x < 0 || top + y < 0 ) { continue; }
			U8* p = &fImage[( (size_t)( top + y ) * fWidth + left + x ) * 4];
			for ( int c = 0; c < 3; c++ )
			{
				// Alpha stays as it was, so text needs an already filled background to show.
				p[c] = (U8)std::lround( ( color[c] * coverage + p[c] / 255.0f * ( 1.0f - coverage ) ) * 255.0f );
			}
		}
	}
}

} // namespace Rtt
