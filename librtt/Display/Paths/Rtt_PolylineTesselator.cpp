/*
 * Turns a list of points into a triangle strip that alternates a vertex on the inner side of the
 * path with one on the outer side. GenerateStroke filters a local copy of the points, then walks
 * it corner by corner, appending to whatever the output already holds. fDirection and fNormal
 * carry the incoming segment from one join to the next, so SetDirection has to precede the first
 * AppendJoin and the joins have to run in path order.
 */
#include "Display/Paths/Rtt_PolylineTesselator.h"

#include <cmath>

namespace Rtt
{

namespace
{

// Joins whose half-turn sine exceeds these: above 174 degrees two pairs, above 150
// degrees a sharp (four-vertex) join; below, one mitred pair.
constexpr float kReversalSine = 0.9986295f;
constexpr float kSharpSine = 0.9659258f;

Vertex2 NormalOf( const Vertex2& direction ) { return Vertex2{ direction.y, -direction.x }; }

Vertex2 Along( const Vertex2& p, const Vertex2& v, float k ) { return Vertex2{ p.x + k * v.x, p.y + k * v.y }; }

// The unit direction p -> q. Points must differ.
Vertex2 UnitDirection( const Vertex2& p, const Vertex2& q )
{
	const float dx = q.x - p.x;
	const float dy = q.y - p.y;
	const float length = std::hypot( dx, dy ); // no underflow for tiny segments
	return Vertex2{ dx / length, dy / length };
}

} // namespace

PolylineTesselator::PolylineTesselator( const ArrayVertex2* points, bool closed )
:	Super(),
	fPoints( points ),
	fClosed( closed ? 1 : 0 ),
	fDirection{ 1.0f, 0.0f },
	fNormal{ 0.0f, -1.0f }
{
}

void PolylineTesselator::SetDirection( const Vertex2& p, const Vertex2& q )
{
	fDirection = UnitDirection( p, q );
	fNormal = NormalOf( fDirection );
}

void PolylineTesselator::AppendPair( ArrayVertex2& out, const Vertex2& p, const Vertex2& normal ) const
{
	out.Append( Along( p, normal, fInnerWidth ) );
	out.Append( Along( p, normal, -fOuterWidth ) );
}

S32 PolylineTesselator::AppendJoin( ArrayVertex2& out, const Vertex2& p, const Vertex2& q )
{
	const Vertex2 d = fDirection;
	const Vertex2 oldNormal = fNormal;
	const Vertex2 e = UnitDirection( p, q );
	const Vertex2 newNormal = NormalOf( e );

	float cosine = d.x * e.x + d.y * e.y;
	// Rounding can push the dot product of two unit vectors just past 1, which would put a
	// negative number under a square root below.
	if ( cosine > 1.0f ) { cosine = 1.0f; }
	if ( cosine < -1.0f ) { cosine = -1.0f; }
	// The squared sine of half the turn. A right-angle turn has cosine 0, so s2 is 0.5 and both s
	// and c are about 0.707.
	const float s2 = ( 1.0f - cosine ) * 0.5f;

	S32 count = 0;
	// A nearly straight corner emits nothing and answers 0, as the strip simply runs on through
	// it.
	if ( std::fabs( s2 ) >= kEpsilon )
	{
		const float a = fInnerWidth;
		const float b = fOuterWidth;
		const float s = std::sqrt( s2 );
		const float c = std::sqrt( ( 1.0f + cosine ) * 0.5f );
		const float cross = d.x * e.y - d.y * e.x;
		// With cross at or below 0 the path turns towards its normal, so the inner-width side is
		// the inside of the corner.
		const float sigma = cross <= 0.0f ? s : -s;
		const float dx = q.x - p.x;
		const float dy = q.y - p.y;
		const float segment2 = dx * dx + dy * dy;

		bool twoPairs = s > kReversalSine; // c is near 0 there: no miter
		float innerMiter = 0.0f;
		float outerMiter = 0.0f;
		if ( ! twoPairs )
		{
			innerMiter = a / c;
			outerMiter = b / c;
			// A miter longer than the outgoing segment could reach past its far end. With an inner
			// width of 10 and a right-angle turn the miter is about 14.1, so a next segment of
			// length 12 (144 against 200) gets two pairs.
			twoPairs = segment2 < innerMiter * innerMiter || segment2 < outerMiter * outerMiter;
		}

		if ( twoPairs )
		{
			AppendPair( out, p, oldNormal );
			AppendPair( out, p, newNormal );
			count = 4;
		}
		else
		{
			// The bisector normal: the miter points lie along it.
			const Vertex2 bisector = { d.y * c - d.x * sigma, -d.x * c - sigma * d.y };
			if ( s < kSharpSine )
			{
				out.Append( Along( p, bisector, innerMiter ) );
				out.Append( Along( p, bisector, -outerMiter ) );
				count = 2;
			}
			else if ( cross <= 0.0f )
			{
				// The miter point on the inside is emitted twice to keep the strip alternating,
				// while the outside is cut flat between the two normals.
				const Vertex2 m = Along( p, bisector, innerMiter );
				out.Append( m );
				out.Append( Along( p, oldNormal, -b ) );
				out.Append( m );
				out.Append( Along( p, newNormal, -b ) );
				count = 4;
			}
			else
			{
				const Vertex2 m = Along( p, bisector, -outerMiter );
				out.Append( Along( p, oldNormal, a ) );
				out.Append( m );
				out.Append( Along( p, newNormal, a ) );
				out.Append( m );
				count = 4;
			}
		}
	}

	// Updated even when nothing was emitted, because the next join or the end pair starts from
	// this segment.
	fDirection = e;
	fNormal = newNormal;
	return count;
}

void PolylineTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	if ( ! fPoints ) { return; }

	// Drop zero-length segments: they have no direction to stroke along.
	ArrayVertex2 points( fPoints->Allocator() );
	for ( S32 i = 0, n = fPoints->Length(); i < n; i++ )
	{
		const Vertex2& p = ( *fPoints )[i];
		if ( points.IsEmpty() || p != points[points.Length() - 1] ) { points.Append( p ); }
	}
	if ( fClosed )
	{
		// Otherwise the join from the last point to the first would divide by a zero length.
		while ( points.Length() >= 2 && points[points.Length() - 1] == points[0] )
		{
			points.Remove( points.Length() - 1 );
		}
	}

	const S32 n = points.Length();
	if ( ! fClosed )
	{
		if ( n < 2 ) { return; }
		SetDirection( points[0], points[1] );
		AppendPair( vertices, points[0], fNormal );
		for ( S32 k = 1; k < n - 1; k++ ) { AppendJoin( vertices, points[k], points[k + 1] ); }
		AppendPair( vertices, points[n - 1], fNormal );
		return;
	}

	if ( n < 3 ) { return; }
	const S32 start = vertices.Length();
	// The strip starts at the last point's corner and comes back to it. A square visits corners 3,
	// 0, 1, 2, 3: five pairs, ten vertices.
	SetDirection( points[n - 2], points[n - 1] );
	AppendJoin( vertices, points[n - 1], points[0] );
	for ( S32 k = 0; k < n - 1; k++ ) { AppendJoin( vertices, points[k], points[k + 1] ); }

	// Close the loop; when its last corner is straight, repeat the first pair instead.
	if ( 0 == AppendJoin( vertices, points[n - 1], points[0] ) && vertices.Length() - start >= 2 )
	{
		// The strip began at a later corner in this case, so its own first pair is what joins the
		// ends.
		const Vertex2 first = vertices[start];
		const Vertex2 second = vertices[start + 1];
		vertices.Append( first );
		vertices.Append( second );
	}
}

void PolylineTesselator::GetSelfBounds( Rect& rect )
{
	rect.SetEmpty();
	if ( ! fPoints ) { return; }
	for ( S32 i = 0, n = fPoints->Length(); i < n; i++ )
	{
		rect.UnionPoint( ( *fPoints )[i].x, ( *fPoints )[i].y );
	}
	if ( rect.NotEmpty() )
	{
		rect = rect.Outset( fInnerWidth > fOuterWidth ? fInnerWidth : fOuterWidth );
	}
}

U32 PolylineTesselator::GetStrokeVertexCount()
{
	return fPoints ? 2 * (U32)fPoints->Length() + 2 : 0;
}

} // namespace Rtt
