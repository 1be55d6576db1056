// Pixel operations of the host image code: alpha premultiplication, grey conversion,
// area-averaging resampling and the eight EXIF rearrangements (turns and mirrors).
//
// Pixels are 8-bit channels, packed rows (width x channels bytes per row). A channel
// count of 1 is grey, 3 is RGB and 4 is RGBA with the alpha byte last.
#ifndef _Rtt_HostPixels_H__
#define _Rtt_HostPixels_H__

#include "Core/Rtt_Types.h"

#include <cstddef>
#include <vector>

namespace Rtt
{

namespace HostPixels
{

// Each colour byte of each RGBA pixel becomes round(c x a / 255), in place.
void Premultiply( U8* rgba, size_t pixelCount );

// Undoes Premultiply in place: each colour byte of a pixel with alpha a > 0 becomes
// round(c x 255 / a), never above 255; pixels with alpha 0 are left as they are.
void Unpremultiply( U8* rgba, size_t pixelCount );

// Converts pixels of `channels` (1, 3 or 4; 4 = straight RGBA) to premultiplied RGBA.
// dst holds pixelCount x 4 bytes and must not overlap src.
void ToPremultipliedRGBA( const U8* src, U32 channels, size_t pixelCount, U8* dst );

// Converts pixels of `channels` (1, 3 or 4; 4 = straight RGBA) to 8-bit grey: colour is
// reduced to its luminance (weights 0.299, 0.587, 0.114) and a transparent pixel is laid
// over black, as drawing it into an empty grey canvas would. Grey input is copied as is.
void ToGrey( const U8* src, U32 channels, size_t pixelCount, U8* dst );

// Resizes an image with area averaging: each destination pixel is the mean of the source
// area it covers. Meant for premultiplied or opaque pixels (straight alpha would bleed the
// colour of transparent pixels). All sizes must be at least 1.
void Resample( const U8* src, U32 srcWidth, U32 srcHeight, U32 channels,
	U8* dst, U32 dstWidth, U32 dstHeight );

// The same averaging fed with source pixels as they are decoded, a row or part of a row at a
// time and in any order, so that the source image never has to be held whole. It keeps the
// destination as floats (4 bytes a channel) and one destination row; each source pixel adds
// its share to the destination pixels its area overlaps.
class AreaResampler
{
	public:
		// All sizes must be at least 1.
		AreaResampler( U32 srcWidth, U32 srcHeight, U32 channels, U32 dstWidth, U32 dstHeight );

		// Adds `count` pixels of source row y, at columns x0, x0 + step, x0 + 2 step ... (each
		// `channels` bytes, packed). Every source pixel must be added exactly once before
		// Finish. Allocates nothing.
		void Add( U32 y, U32 x0, U32 step, U32 count, const U8* pixels );

		// Writes the destination image (dstWidth x dstHeight x channels bytes).
		void Finish( U8* dst ) const;

	private:
		// For each source index along one axis, the destination indexes it adds to and with
		// what weight: entries offsets[i] to offsets[i + 1] - 1 of targets and weights.
		struct Shares
		{
			std::vector< U32 > offsets;
			std::vector< U32 > targets;
			std::vector< float > weights;
		};
		static void ComputeShares( U32 srcLength, U32 dstLength, Shares& shares );

		U32 fSrcWidth;
		U32 fSrcHeight;
		U32 fChannels;
		Shares fX;
		Shares fY;
		std::vector< float > fNarrow; // one source row narrowed to the destination width
		std::vector< float > fSum; // the destination image
};

// Rearranges an image as EXIF orientation `code` asks for displaying it: 1 as stored,
// 2 mirrored left-right, 3 turned 180 degrees, 4 mirrored top-bottom, 5 transposed,
// 6 turned 90 degrees clockwise, 7 transposed across the other diagonal, 8 turned 90
// degrees counter-clockwise. Codes 5 to 8 exchange width and height. Any other code is
// treated as 1. dst holds width x height x channels bytes and must not overlap src.
void Orient( const U8* src, U32 width, U32 height, U32 channels, int code, U8* dst );

// True when Orient with this code exchanges width and height.
bool OrientSwapsSides( int code );

} // namespace HostPixels

} // namespace Rtt

#endif // _Rtt_HostPixels_H__
