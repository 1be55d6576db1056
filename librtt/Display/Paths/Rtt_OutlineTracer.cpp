#include "Display/Paths/Rtt_OutlineTracer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Rtt
{

namespace
{

// Opaque flags of the region with one transparent column on the right and one transparent
// row at the bottom, so that a shape touching those edges is closed.
class SolidGrid
{
	public:
		SolidGrid( const OutlineBitmap& bitmap, S32 x0, S32 y0, S32 width, S32 height )
		:	fWidth( width + 1 ),
			fHeight( height + 1 ),
			fSolid( (size_t)fWidth * (size_t)fHeight, 0 )
		{
			for ( S32 y = 0; y < height; y++ )
			{
				const U8* row = bitmap.pixels + (size_t)( y0 + y ) * bitmap.rowBytes + (size_t)x0 * bitmap.bytesPerPixel;
				U8* out = &fSolid[(size_t)y * fWidth];
				for ( S32 x = 0; x < width; x++ )
				{
					const U8* pixel = row + (size_t)x * bitmap.bytesPerPixel;
					out[x] = ( bitmap.alphaByte < 0 || 0 != pixel[bitmap.alphaByte] ) ? 1 : 0;
				}
			}
		}

		// Positions outside the grid are transparent.
		bool IsSolid( S32 x, S32 y ) const
		{
			return x >= 0 && y >= 0 && x < fWidth && y < fHeight && 0 != fSolid[(size_t)y * fWidth + x];
		}

		bool FindFirst( S32& outX, S32& outY ) const
		{
			for ( S32 y = 0; y < fHeight; y++ )
			{
				for ( S32 x = 0; x < fWidth; x++ )
				{
					if ( IsSolid( x, y ) ) { outX = x; outY = y; return true; }
				}
			}
			return false;
		}

		S32 Width() const { return fWidth; }
		S32 Height() const { return fHeight; }

	private:
		S32 fWidth;
		S32 fHeight;
		std::vector< U8 > fSolid;
};

enum Step { kNone, kUp, kDown, kLeft, kRight };

// Marching squares from the start corner back to it.
std::vector< Vertex2 >
Walk( const SolidGrid& grid, S32 startX, S32 startY )
{
	std::vector< Vertex2 > points;
	// A boundary visits each corner at most twice (saddles); more steps mean no way back.
	const size_t maxSteps = 2 * (size_t)( grid.Width() + 1 ) * (size_t)( grid.Height() + 1 );
	S32 x = startX, y = startY;
	Step previous = kNone;
	for ( size_t steps = 0; steps < maxSteps; steps++ )
	{
		const int state = ( grid.IsSolid( x - 1, y - 1 ) ? 1 : 0 ) | ( grid.IsSolid( x, y - 1 ) ? 2 : 0 )
			| ( grid.IsSolid( x - 1, y ) ? 4 : 0 ) | ( grid.IsSolid( x, y ) ? 8 : 0 );
		if ( x < grid.Width() && y < grid.Height() ) { points.push_back( Vertex2{ float( x ), float( y ) } ); }

		Step step = kNone;
		switch ( state )
		{
			case 1: case 5: case 13: step = kUp; break;
			case 2: case 3: case 7: step = kRight; break;
			case 4: case 12: case 14: step = kLeft; break;
			case 8: case 10: case 11: step = kDown; break;
			case 6: step = ( kUp == previous ) ? kLeft : kRight; break;
			case 9: step = ( kRight == previous ) ? kUp : kDown; break;
			default: break;
		}
		switch ( step )
		{
			case kUp: y--; break;
			case kDown: y++; break;
			case kLeft: x--; break;
			case kRight: x++; break;
			case kNone: return points;
		}
		previous = step;
		if ( x == startX && y == startY ) { break; }
	}
	return points;
}

float
DistanceToLine( const Vertex2& p, const Vertex2& f, const Vertex2& l )
{
	if ( f.x == l.x ) { return std::fabs( p.x - f.x ); }
	const float m = ( l.y - f.y ) / ( l.x - f.x );
	return std::fabs( m * p.x - p.y + ( f.y - f.x * m ) ) / std::sqrt( m * m + 1.0f );
}

} // namespace

std::vector< Vertex2 >
OutlineSimplify( const std::vector< Vertex2 >& points, float tolerance )
{
	const size_t n = points.size();
	if ( n < 3 ) { return points; }

	// The recursion on (first, last) ranges, with a stack of its own so that long outlines
	// cannot exhaust the call stack; the kept points are the same. A range costs up to the
	// square of its length (when every split peels off one point): past a budget of work
	// linear in the outline, it starts again in pieces of kPiece points whose ends are kept,
	// so that the work stays linear.
	const size_t kPiece = 1024;
	const size_t budget = 64 * n + ( size_t( 1 ) << 20 );
	std::vector< U8 > keep( n, 0 );
	std::vector< std::pair< size_t, size_t > > ranges;
	for ( size_t piece : { n, kPiece } )
	{
		std::fill( keep.begin(), keep.end(), 0 );
		keep[0] = 1;
		ranges.clear();
		for ( size_t first = 0; first < n - 1; first += piece )
		{
			const size_t last = std::min( first + piece, n - 1 );
			keep[last] = 1;
			ranges.push_back( std::make_pair( first, last ) );
		}
		size_t work = 0;
		while ( ! ranges.empty() && ( work <= budget || piece == kPiece ) )
		{
			const size_t first = ranges.back().first, last = ranges.back().second;
			ranges.pop_back();
			work += last - first;
			float farthest = -1.0f;
			size_t k = first;
			for ( size_t i = first + 1; i < last; i++ )
			{
				const float d = DistanceToLine( points[i], points[first], points[last] );
				if ( d > farthest ) { farthest = d; k = i; }
			}
			if ( k == first || farthest <= tolerance ) { continue; }
			keep[k] = 1;
			ranges.push_back( std::make_pair( k, last ) );
			ranges.push_back( std::make_pair( first, k ) );
		}
		if ( ranges.empty() ) { break; }
	}

	std::vector< Vertex2 > result;
	for ( size_t i = 0; i < n; i++ )
	{
		if ( keep[i] ) { result.push_back( points[i] ); }
	}
	return result;
}

std::vector< Vertex2 >
OutlineTracer( const OutlineBitmap& bitmap, S32 x0, S32 y0, S32 width, S32 height, float tolerance )
{
	if ( ! bitmap.pixels || 0 == bitmap.bytesPerPixel || bitmap.alphaByte >= (int)bitmap.bytesPerPixel
		|| bitmap.rowBytes < (size_t)bitmap.width * bitmap.bytesPerPixel )
	{
		return std::vector< Vertex2 >();
	}

	// The region clipped to the bitmap (64-bit so that no sum wraps).
	const S64 left = std::max< S64 >( x0, 0 ), top = std::max< S64 >( y0, 0 );
	const S64 right = std::min< S64 >( (S64)x0 + width, bitmap.width );
	const S64 bottom = std::min< S64 >( (S64)y0 + height, bitmap.height );
	if ( right <= left || bottom <= top ) { return std::vector< Vertex2 >(); }

	std::vector< Vertex2 > traced;
	{
		const SolidGrid grid( bitmap, (S32)left, (S32)top, (S32)( right - left ), (S32)( bottom - top ) );
		S32 startX = 0, startY = 0;
		if ( ! grid.FindFirst( startX, startY ) ) { return traced; }
		traced = Walk( grid, startX, startY );
	}

	std::vector< Vertex2 > result = OutlineSimplify( traced, tolerance );
	std::reverse( result.begin(), result.end() );
	return result;
}

} // namespace Rtt
