// Pixel operations of the host image code: alpha premultiplication, grey conversion,
// area-averaging resampling and the eight EXIF rearrangements (turns and mirrors).
//
// Pixels are 8-bit channels, packed rows (width x channels bytes per row). A channel
// count of 1 is grey, 3 is RGB and 4 is RGBA with the alpha byte last.
#ifndef _Rtt_HostPixels_H__
#define _Rtt_HostPixels_H__

#include "Core/Rtt_Types.h"

#include <cstddef>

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
