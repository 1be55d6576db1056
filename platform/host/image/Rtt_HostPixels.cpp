#include "platform/host/image/Rtt_HostPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace HostPixels
{

namespace
{

inline U8
RoundedByte( float v )
{
	if ( v <= 0.0f ) { return 0; }
	if ( v >= 255.0f ) { return 255; }
	return (U8)( v + 0.5f );
}

// The source pixels that one destination pixel covers along one axis, with the share of
// each in the destination pixel (the shares add up to 1).
struct Span
{
	U32 first;
	U32 count;
	size_t weightIndex;
};

void
ComputeSpans( U32 srcLength, U32 dstLength, std::vector< Span >& spans, std::vector< float >& weights )
{
	spans.resize( dstLength );
	weights.clear();
	const double ratio = (double)srcLength / (double)dstLength;
	for ( U32 i = 0; i < dstLength; i++ )
	{
		double start = i * ratio;
		double end = std::min( (double)srcLength, ( i + 1 ) * ratio );
		U32 first = std::min( (U32)start, srcLength - 1 );
		U32 last = std::max( first, std::min( (U32)std::ceil( end ), srcLength ) - 1 );
		Span& s = spans[i];
		s.first = first;
		s.count = last - first + 1;
		s.weightIndex = weights.size();
		double total = 0.0;
		for ( U32 j = first; j <= last; j++ )
		{
			double overlap = std::min( (double)j + 1.0, end ) - std::max( (double)j, start );
			overlap = std::max( overlap, 0.0 );
			weights.push_back( (float)overlap );
			total += overlap;
		}
		if ( total <= 0.0 )
		{
			// Rounding left no overlap: take the nearest pixel whole.
			weights[s.weightIndex] = 1.0f;
			total = 1.0;
		}
		for ( U32 k = 0; k < s.count; k++ )
		{
			weights[s.weightIndex + k] = (float)( weights[s.weightIndex + k] / total );
		}
	}
}

} // namespace

void
Premultiply( U8* p, size_t pixelCount )
{
	for ( size_t i = 0; i < pixelCount; i++, p += 4 )
	{
		unsigned a = p[3];
		if ( 255 == a ) { continue; }
		p[0] = (U8)( ( p[0] * a + 127 ) / 255 );
		p[1] = (U8)( ( p[1] * a + 127 ) / 255 );
		p[2] = (U8)( ( p[2] * a + 127 ) / 255 );
	}
}

void
Unpremultiply( U8* p, size_t pixelCount )
{
	for ( size_t i = 0; i < pixelCount; i++, p += 4 )
	{
		unsigned a = p[3];
		if ( 0 == a || 255 == a ) { continue; }
		for ( int c = 0; c < 3; c++ )
		{
			unsigned v = ( p[c] * 255u + a / 2 ) / a;
			p[c] = (U8)std::min( v, 255u );
		}
	}
}

void
ToPremultipliedRGBA( const U8* src, U32 channels, size_t pixelCount, U8* dst )
{
	switch ( channels )
	{
		case 1:
			for ( size_t i = 0; i < pixelCount; i++, dst += 4 )
			{
				dst[0] = dst[1] = dst[2] = src[i];
				dst[3] = 255;
			}
			break;
		case 3:
			for ( size_t i = 0; i < pixelCount; i++, src += 3, dst += 4 )
			{
				dst[0] = src[0];
				dst[1] = src[1];
				dst[2] = src[2];
				dst[3] = 255;
			}
			break;
		case 4:
			memcpy( dst, src, pixelCount * 4 );
			Premultiply( dst, pixelCount );
			break;
		default:
			memset( dst, 0, pixelCount * 4 );
			break;
	}
}

void
ToGrey( const U8* src, U32 channels, size_t pixelCount, U8* dst )
{
	switch ( channels )
	{
		case 1:
			memcpy( dst, src, pixelCount );
			break;
		case 3:
		case 4:
			for ( size_t i = 0; i < pixelCount; i++, src += channels )
			{
				// 0.299, 0.587 and 0.114 in units of 1/65536 (they add up to 65536).
				unsigned y = ( 19595u * src[0] + 38470u * src[1] + 7471u * src[2] + 32768u ) >> 16;
				if ( 4 == channels ) { y = ( y * src[3] + 127u ) / 255u; }
				dst[i] = (U8)y;
			}
			break;
		default:
			memset( dst, 0, pixelCount );
			break;
	}
}

void
Resample( const U8* src, U32 srcWidth, U32 srcHeight, U32 channels, U8* dst, U32 dstWidth, U32 dstHeight )
{
	if ( srcWidth == dstWidth && srcHeight == dstHeight )
	{
		memcpy( dst, src, (size_t)srcWidth * srcHeight * channels );
		return;
	}

	std::vector< Span > xSpans, ySpans;
	std::vector< float > xWeights, yWeights;
	ComputeSpans( srcWidth, dstWidth, xSpans, xWeights );
	ComputeSpans( srcHeight, dstHeight, ySpans, yWeights );

	// One destination row at a time: each source row it covers is first narrowed to the
	// destination width, then added with its vertical share.
	std::vector< float > narrow( (size_t)dstWidth * channels );
	std::vector< float > sum( (size_t)dstWidth * channels );
	const size_t srcStride = (size_t)srcWidth * channels;
	for ( U32 y = 0; y < dstHeight; y++ )
	{
		std::fill( sum.begin(), sum.end(), 0.0f );
		const Span& ys = ySpans[y];
		for ( U32 k = 0; k < ys.count; k++ )
		{
			const U8* row = src + ( ys.first + k ) * srcStride;
			float rowWeight = yWeights[ys.weightIndex + k];
			for ( U32 x = 0; x < dstWidth; x++ )
			{
				const Span& xs = xSpans[x];
				for ( U32 c = 0; c < channels; c++ )
				{
					float v = 0.0f;
					const U8* p = row + (size_t)xs.first * channels + c;
					for ( U32 j = 0; j < xs.count; j++, p += channels )
					{
						v += xWeights[xs.weightIndex + j] * (float)*p;
					}
					narrow[(size_t)x * channels + c] = v;
				}
			}
			for ( size_t i = 0; i < sum.size(); i++ ) { sum[i] += rowWeight * narrow[i]; }
		}
		U8* out = dst + (size_t)y * dstWidth * channels;
		for ( size_t i = 0; i < sum.size(); i++ ) { out[i] = RoundedByte( sum[i] ); }
	}
}

bool
OrientSwapsSides( int code )
{
	return code >= 5 && code <= 8;
}

void
Orient( const U8* src, U32 width, U32 height, U32 channels, int code, U8* dst )
{
	if ( code < 1 || code > 8 ) { code = 1; }

	// Where destination pixel (0, 0) comes from, and how far the source position moves
	// (in source pixels) for one step right and one step down in the destination.
	const ptrdiff_t w = width, h = height;
	ptrdiff_t startX = 0, startY = 0, rightX = 1, rightY = 0, downX = 0, downY = 1;
	switch ( code )
	{
		case 2: startX = w - 1; rightX = -1; break;
		case 3: startX = w - 1; startY = h - 1; rightX = -1; downY = -1; break;
		case 4: startY = h - 1; downY = -1; break;
		case 5: rightX = 0; rightY = 1; downX = 1; downY = 0; break;
		case 6: startY = h - 1; rightX = 0; rightY = -1; downX = 1; downY = 0; break;
		case 7: startX = w - 1; startY = h - 1; rightX = 0; rightY = -1; downX = -1; downY = 0; break;
		case 8: startX = w - 1; rightX = 0; rightY = 1; downX = -1; downY = 0; break;
		default: break;
	}

	const U32 dstWidth = OrientSwapsSides( code ) ? height : width;
	const U32 dstHeight = OrientSwapsSides( code ) ? width : height;
	const ptrdiff_t ch = channels;
	const ptrdiff_t right = ( rightY * w + rightX ) * ch;
	const ptrdiff_t down = ( downY * w + downX ) * ch;
	// Offsets rather than pointers: the step after the last row or column may point
	// outside the image, which is only harmless while it is not dereferenced.
	ptrdiff_t rowStart = ( startY * w + startX ) * ch;
	for ( U32 y = 0; y < dstHeight; y++, rowStart += down )
	{
		ptrdiff_t s = rowStart;
		for ( U32 x = 0; x < dstWidth; x++, s += right, dst += ch )
		{
			memcpy( dst, src + s, (size_t)ch );
		}
	}
}

} // namespace HostPixels

} // namespace Rtt
