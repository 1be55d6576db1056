/*
 * Provides what the shape tesselators share: stroke widths, stroke texture coordinates and the
 * building of circles. Circles start as four quadrants on the unit circle, which are bisected
 * recursively and scaled afterwards. fLevel sets the recursion depth and is shared state: it has
 * to be set from SubdivisionLevel before a fan or ring is appended, and GenerateAnnulus does this
 * itself and resets it to 0 when done.
 */
#include "Display/Paths/Rtt_ShapeTesselator.h"

#include "Core/Rtt_NumberConversion.h"

#include <cmath>

#if __has_include( "renderer/Rtt_Geometry.h" )
	#include "renderer/Rtt_Geometry.h"
#endif

namespace Rtt
{

#if __has_include( "renderer/Rtt_Geometry.h" )
// Paths hand the tesselators' primitives to the renderer's geometry unchanged.
static_assert( (int)ShapeTesselator::kTriangleStrip == (int)Geometry::kTriangleStrip, "strip" );
static_assert( (int)ShapeTesselator::kTriangleFan == (int)Geometry::kTriangleFan, "fan" );
static_assert( (int)ShapeTesselator::kTriangles == (int)Geometry::kTriangles, "triangles" );
static_assert( (int)ShapeTesselator::kIndexedTriangles == (int)Geometry::kIndexedTriangles, "indexed" );
static_assert( (int)ShapeTesselator::kLineLoop == (int)Geometry::kLineLoop, "line loop" );
static_assert( (int)ShapeTesselator::kLines == (int)Geometry::kLines, "lines" );
#endif

namespace
{

// Divisors that put the sum of two unit vectors back on the unit circle at each depth:
// 2 cos(45 degrees / 2^depth).
const float kBisectDivisors[8] =
{
	1.41421354f, 1.84775901f, 1.96157050f, 1.99036944f,
	1.99759090f, 1.99939764f, 1.99984944f, 1.99996233f
};

// Tied to the length of kBisectDivisors: level 8 recurses to depth 7, the table's last entry, and
// cuts a quadrant into 256 segments.
constexpr S32 kMaxLevel = 8;

Vertex2 Bisect( const Vertex2& p, const Vertex2& q, S32 depth )
{
	const float divisor = kBisectDivisors[depth];
	return Vertex2{ ( p.x + q.x ) / divisor, ( p.y + q.y ) / divisor };
}

const Vertex2 kCentre = { 0.0f, 0.0f };

} // namespace

// The first direction is repeated at the end so that quadrant k can run from entry k to entry k +
// 1 without wrapping.
const Vertex2 ShapeTesselator::kDirections[5] =
{
	{ 1.0f, 0.0f }, { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, -1.0f }, { 1.0f, 0.0f }
};

ShapeTesselator::ShapeTesselator()
:	fLevel( 0 ),
	fInnerWidth( 0.0f ),
	fOuterWidth( 0.0f )
{
}

ShapeTesselator::~ShapeTesselator()
{
}

void ShapeTesselator::GenerateStrokeTexture( ArrayVertex2& texCoords, S32 numVertices )
{
	// Inner vertices come first in each stroke pair and get v = 1, outer ones get v = 0. An odd
	// last vertex gets no coordinate.
	for ( S32 i = 0; i + 1 < numVertices; i += 2 )
	{
		texCoords.Append( Vertex2{ 0.5f, 1.0f } );
		texCoords.Append( Vertex2{ 0.5f, 0.0f } );
	}
}

ShapeTesselator::Primitive ShapeTesselator::GetStrokePrimitive() const
{
	return kTriangleStrip;
}

ShapeTesselator::Type ShapeTesselator::GetType() const
{
	return kNone;
}

void ShapeTesselator::SetInnerWidth( float width )
{
	// A negative or NaN width is ignored and the previous one stays.
	if ( width > 0.0f || std::fabs( width ) < kEpsilon ) { fInnerWidth = width; }
}

void ShapeTesselator::SetOuterWidth( float width )
{
	if ( width > 0.0f || std::fabs( width ) < kEpsilon ) { fOuterWidth = width; }
}

void ShapeTesselator::SetWidth( float width )
{
	if ( width > 0.0f || std::fabs( width ) < kEpsilon )
	{
		fInnerWidth = width * 0.5f;
		fOuterWidth = width * 0.5f;
	}
}

S32 ShapeTesselator::SubdivisionLevel( float radius )
{
	// The radius comes from the game: truncate it without undefined behaviour.
	const S32 n = Rtt_ToInt32( radius );

	S32 level = -1; // floor( log2( n ) ), -1 for n < 1
	for ( S32 v = n; v > 0; v >>= 1 ) { ++level; }
	// Larger radii take one level less: 100 has a floored logarithm of 6 and gets level 5, or 32
	// segments per quadrant.
	if ( radius > 7.0f ) { --level; }

	if ( level < 1 ) { level = 1; }
	if ( level > kMaxLevel ) { level = kMaxLevel; }
	return level;
}

// Expects the caller to have appended p and the centre already. Points shared by two halves are
// appended again by the parent call, giving triangles without area. A quadrant therefore takes 4 *
// (2^level - 1) vertices, 12 at level 2, and RoundedRectTesselator's fill count depends on that.
void ShapeTesselator::FanSubdivide( ArrayVertex2& out, const Vertex2& p, const Vertex2& q, S32 depth ) const
{
	const Vertex2 m = Bisect( p, q, depth );
	if ( depth + 1 < fLevel )
	{
		FanSubdivide( out, p, m, depth + 1 );
		out.Append( m );
		out.Append( kCentre );
		FanSubdivide( out, m, q, depth + 1 );
	}
	else
	{
		out.Append( m );
		out.Append( kCentre );
	}
	out.Append( q );
	out.Append( kCentre );
}

// Leaves out q, because the next piece starts with it; the caller has to append the very last
// point. With twice set, each point becomes an inner and outer pair.
void ShapeTesselator::RingSubdivide( ArrayVertex2& out, const Vertex2& p, const Vertex2& q, S32 depth, bool twice ) const
{
	const Vertex2 m = Bisect( p, q, depth );
	if ( depth + 1 < fLevel )
	{
		RingSubdivide( out, p, m, depth + 1, twice );
		RingSubdivide( out, m, q, depth + 1, twice );
	}
	else
	{
		out.Append( p );
		if ( twice ) { out.Append( p ); }
		out.Append( m );
		if ( twice ) { out.Append( m ); }
	}
}

void ShapeTesselator::AppendUnitCircleFill( ArrayVertex2& out ) const
{
	out.Append( kDirections[0] );
	out.Append( kCentre );
	for ( int k = 0; k < 4; k++ )
	{
		FanSubdivide( out, kDirections[k], kDirections[k + 1], 0 );
	}
}

void ShapeTesselator::AppendUnitRing( ArrayVertex2& out, bool cornerRepeat ) const
{
	for ( int k = 0; k < 4; k++ )
	{
		// Ending each quadrant with its own copy of the shared point gives four blocks of equal
		// length, which the rounded rectangle moves to its corners. At level 1 that is four blocks
		// of 6 vertices plus the closing pair, 26 in all.
		if ( cornerRepeat && k > 0 )
		{
			out.Append( kDirections[k] );
			out.Append( kDirections[k] );
		}
		RingSubdivide( out, kDirections[k], kDirections[k + 1], 0, true );
	}
	if ( cornerRepeat )
	{
		out.Append( kDirections[4] );
		out.Append( kDirections[4] );
	}
	// Close the ring.
	out.Append( kDirections[4] );
	out.Append( kDirections[4] );
}

void ShapeTesselator::GenerateAnnulus( ArrayVertex2& out, bool cornerRepeat, float radius, float inner, float outer )
{
	const S32 start = out.Length();
	fLevel = SubdivisionLevel( radius );
	AppendUnitRing( out, cornerRepeat );
	fLevel = 0;

	float innerRadius = radius - inner;
	// An inner width beyond the radius collapses the inner edge to the centre; a negative factor
	// would mirror it to the opposite side.
	if ( ! ( innerRadius > 0.0f ) ) { innerRadius = 0.0f; }
	const float outerRadius = radius + outer;

	Vertex2* v = out.WriteAccess();
	// Starting at start leaves earlier vertices unscaled, and keeps the inner and outer vertices
	// in step even if start is odd.
	for ( S32 i = start; i + 1 < out.Length(); i += 2 )
	{
		v[i].x *= innerRadius; v[i].y *= innerRadius;
		v[i + 1].x *= outerRadius; v[i + 1].y *= outerRadius;
	}
}

} // namespace Rtt
