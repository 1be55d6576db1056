// The outline of the opaque part of a bitmap region: marching squares along the border
// between transparent and non-transparent pixels, then a farthest-point simplification.
// Used by graphics.newOutline for physics bodies and polygons made from images.
#ifndef _Rtt_OutlineTracer_H__
#define _Rtt_OutlineTracer_H__

#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"

#include <cstddef>
#include <vector>

namespace Rtt
{

// The pixels the tracer reads: rows of rowBytes bytes, pixels of bytesPerPixel bytes.
// alphaByte is the byte within a pixel that holds alpha; a negative one means the format
// has no alpha and every pixel counts as opaque.
struct OutlineBitmap
{
	const U8* pixels;
	U32 width;
	U32 height;
	size_t bytesPerPixel;
	size_t rowBytes;
	int alphaByte;
};

// Traces the island holding the first opaque pixel (in row order) of the region of
// width x height pixels whose top-left pixel is (x0, y0). The region is clipped to the
// bitmap first. The points are pixel corners relative to the clipped region's top-left
// (y down), simplified within tolerance texels and listed in the reverse order of the
// walk. Empty without pixels, for an empty region or when nothing there is opaque.
std::vector< Vertex2 > OutlineTracer( const OutlineBitmap& bitmap, S32 x0, S32 y0, S32 width, S32 height,
	float tolerance );

// Keeps the first and the last point and, recursively, the point farthest from the line
// through the ends of each part while that distance is above tolerance (earliest point on
// ties). Fewer than 3 points are copied.
std::vector< Vertex2 > OutlineSimplify( const std::vector< Vertex2 >& points, float tolerance );

} // namespace Rtt

#endif // _Rtt_OutlineTracer_H__
