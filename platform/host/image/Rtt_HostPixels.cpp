/*
 * Converts 8-bit pixel buffers between alpha forms, channel layouts, sizes and EXIF orientations.
 * Scaling averages areas in two stages: the AreaResampler constructor works out, per axis, which
 * destination pixels a source pixel adds to and by how much; Add then spreads rows into running
 * float sums, and Finish rounds these to bytes. Because Add only accumulates, rows may come in
 * pieces and in any order, but each source pixel must be added exactly once before Finish. Callers
 * provide buffers of the right size, as no lengths are checked here.
 */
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

// Clamps before the cast, because converting a float outside the range of U8 is undefined. Adding
// 0.5 turns truncation into rounding: 99.6 gives 100.
inline U8
RoundedByte( float v )
{
	if ( v <= 0.0f ) { return 0; }
	if ( v >= 255.0f ) { return 255; }
	return (U8)( v + 0.5f );
}

} // namespace

void
Premultiply( U8* p, size_t pixelCount )
{
	for ( size_t i = 0; i < pixelCount; i++, p += 4 )
	{
		unsigned a = p[3];
		if ( 255 == a ) { continue; }
		// Adding 127 rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255, which gives 100.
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
		// Alpha 0 would divide by zero, and its colour cannot be recovered anyway.
		if ( 0 == a || 255 == a ) { continue; }
		for ( int c = 0; c < 3; c++ )
		{
			unsigned v = ( p[c] * 255u + a / 2 ) / a;
			// A colour above its alpha is not validly premultiplied and would overflow the byte:
			// 200 at alpha 100 gives 510, stored as 255.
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
			// An unknown layout still fills dst, with transparent black.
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
				// Scaling by alpha is the same as laying the picture over black: grey 200 at alpha
				// 128 gives 100.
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
	AreaResampler resampler( srcWidth, srcHeight, channels, dstWidth, dstHeight );
	const size_t srcStride = (size_t)srcWidth * channels;
	for ( U32 y = 0; y < srcHeight; y++ )
	{
		resampler.Add( y, 0, 1, srcWidth, src + y * srcStride );
	}
	resampler.Finish( dst );
}

// ----------------------------------------------------------------------------

AreaResampler::AreaResampler( U32 srcWidth, U32 srcHeight, U32 channels, U32 dstWidth, U32 dstHeight )
:	fSrcWidth( srcWidth ),
	fSrcHeight( srcHeight ),
	fChannels( channels ),
	fNarrow( (size_t)dstWidth * channels ),
	fSum( (size_t)dstWidth * dstHeight * channels )
{
	ComputeShares( srcWidth, dstWidth, fX );
	ComputeShares( srcHeight, dstHeight, fY );
}

// Both lengths must be at least 1. Scaling 5 pixels to 2 gives a ratio of 2.5: destination 0
// covers 0 to 2.5, so it takes pixels 0, 1 and 2 with shares 0.4, 0.4 and 0.2, and destination 1
// takes pixels 2, 3 and 4 with 0.2, 0.4 and 0.4.
void
AreaResampler::ComputeShares( U32 srcLength, U32 dstLength, Shares& shares )
{
	// First, per destination pixel: the source pixels its area covers and the share of each
	// in it (the shares add up to 1).
	struct Span { U32 first; U32 count; size_t weightIndex; };
	std::vector< Span > spans( dstLength );
	std::vector< float > spanWeights;
	const double ratio = (double)srcLength / (double)dstLength;
	for ( U32 i = 0; i < dstLength; i++ )
	{
		double start = i * ratio;
		double end = std::min( (double)srcLength, ( i + 1 ) * ratio );
		U32 first = std::min( (U32)start, srcLength - 1 );
		// The last pixel touched: an end of 2.5 gives 2, and an end of exactly 5 gives 4, not 5.
		U32 last = std::max( first, std::min( (U32)std::ceil( end ), srcLength ) - 1 );
		Span& s = spans[i];
		s.first = first;
		s.count = last - first + 1;
		s.weightIndex = spanWeights.size();
		double total = 0.0;
		for ( U32 j = first; j <= last; j++ )
		{
			double overlap = std::min( (double)j + 1.0, end ) - std::max( (double)j, start );
			overlap = std::max( overlap, 0.0 );
			spanWeights.push_back( (float)overlap );
			total += overlap;
		}
		if ( total <= 0.0 )
		{
			// Rounding left no overlap: take the nearest pixel whole.
			spanWeights[s.weightIndex] = 1.0f;
			total = 1.0;
		}
		for ( U32 k = 0; k < s.count; k++ )
		{
			// Dividing by the total keeps a flat colour unchanged by scaling.
			spanWeights[s.weightIndex + k] = (float)( spanWeights[s.weightIndex + k] / total );
		}
	}

	// Then turned around: per source pixel, the destination pixels it adds to, in order.
	shares.offsets.assign( (size_t)srcLength + 1, 0 );
	for ( const Span& s : spans )
	{
		// Counts go one place up, so that the running sum below leaves the slots of source pixel j
		// between offsets[j] and offsets[j + 1]. For 5 to 2 the counts 1, 1, 2, 1, 1 become
		// offsets 0, 1, 2, 4, 5, 6.
		for ( U32 k = 0; k < s.count; k++ ) { ++shares.offsets[s.first + k + 1]; }
	}
	for ( U32 j = 0; j < srcLength; j++ ) { shares.offsets[j + 1] += shares.offsets[j]; }
	shares.targets.resize( spanWeights.size() );
	shares.weights.resize( spanWeights.size() );
	// A separate write position per source pixel, since Add still needs the offsets unchanged.
	std::vector< U32 > next( shares.offsets.begin(), shares.offsets.end() - 1 );
	for ( U32 i = 0; i < dstLength; i++ )
	{
		const Span& s = spans[i];
		for ( U32 k = 0; k < s.count; k++ )
		{
			U32 slot = next[s.first + k]++;
			shares.targets[slot] = i;
			shares.weights[slot] = spanWeights[s.weightIndex + k];
		}
	}
}

void
AreaResampler::Add( U32 y, U32 x0, U32 step, U32 count, const U8* pixels )
{
	if ( y >= fSrcHeight ) { return; }
	const U32 channels = fChannels;
	// The buffer is reused between calls, so what the previous row left must go.
	std::fill( fNarrow.begin(), fNarrow.end(), 0.0f );
	// Columns left out of a partial row add nothing now; a later call for the same y supplies
	// them.
	for ( U32 k = 0, x = x0; k < count && x < fSrcWidth; k++, x += step, pixels += channels )
	{
		for ( U32 s = fX.offsets[x]; s < fX.offsets[x + 1]; s++ )
		{
			float* n = &fNarrow[(size_t)fX.targets[s] * channels];
			const float w = fX.weights[s];
			for ( U32 c = 0; c < channels; c++ ) { n[c] += w * (float)pixels[c]; }
		}
	}
	const size_t rowLength = fNarrow.size();
	// The row is narrowed once, then added to each destination row it overlaps. A pixel with a
	// column share of 0.4 and a row share of 0.5 thus counts for 0.2.
	for ( U32 s = fY.offsets[y]; s < fY.offsets[y + 1]; s++ )
	{
		float* row = &fSum[(size_t)fY.targets[s] * rowLength];
		const float w = fY.weights[s];
		for ( size_t i = 0; i < rowLength; i++ ) { row[i] += w * fNarrow[i]; }
	}
}

void
AreaResampler::Finish( U8* dst ) const
{
	// No division is needed, as the shares already make each sum an average. The sums are not
	// cleared, so a resampler serves one image.
	for ( size_t i = 0; i < fSum.size(); i++ ) { dst[i] = RoundedByte( fSum[i] ); }
}

bool
OrientSwapsSides( int code )
{
	return code >= 5 && code <= 8;
}

void
Orient( const U8* src, U32 width, U32 height, U32 channels, int code, U8* dst )
{
	// Unknown codes copy the image upright.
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
	// One step as a byte offset. For a one-channel image 3 wide and 2 high with code 6, rowStart
	// is 3, right is -3 and down is 1, so the rows read offsets 3 0, 4 1 and 5 2: a clockwise
	// turn.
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
			// The source is read out of order while dst is filled straight through, so the two
			// buffers must not overlap.
			memcpy( dst, src + s, (size_t)ch );
		}
	}
}

} // namespace HostPixels

} // namespace Rtt
