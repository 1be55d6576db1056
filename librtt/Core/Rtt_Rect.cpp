/*
 * Implements an axis-aligned float rectangle and in-place edits of vertex arrays. Emptiness is a
 * mark in xMin alone, so the operations that move, scale, merge or compare rectangles test for it
 * before trusting the edges. GetCenter and GetCorners read the fields without that test, so their
 * results mean something only for a non-empty rectangle.
 */
#include "Core/Rtt_Rect.h"

namespace Rtt
{

namespace
{

float Min( float a, float b ) { return a < b ? a : b; }
float Max( float a, float b ) { return a > b ? a : b; }

} // namespace

void Rect::InitializeCentered( float halfWidth, float halfHeight )
{
	Initialize( -halfWidth, -halfHeight, halfWidth, halfHeight );
}

void Rect::InitializeFromCenter( float x, float y, float w, float h )
{
	float hw = w * 0.5f;
	float hh = h * 0.5f;
	Initialize( x - hw, y - hh, x + hw, y + hh );
}

Rect Rect::Outset( float m ) const
{
	if ( IsEmpty() ) { return Rect( -m, -m, m, m ); }
	// A negative m shrinks the rectangle: (0, 0, 10, 10) with -2 gives (2, 2, 8, 8).
	return Rect( xMin - m, yMin - m, xMax + m, yMax + m );
}

void Rect::Translate( float dx, float dy )
{
	if ( IsEmpty() ) { return; }
	xMin += dx; xMax += dx;
	yMin += dy; yMax += dy;
}

void Rect::Scale( float sx, float sy )
{
	// Scaling the mark would destroy it: 2^31 * 0.5 is 2^30, and the rectangle would then pass for
	// non-empty.
	if ( IsEmpty() ) { return; }
	xMin *= sx; xMax *= sx;
	yMin *= sy; yMax *= sy;
}

void Rect::UnionPoint( float x, float y )
{
	// SetEmpty leaves the other three fields as they were, so taking minima and maxima here would
	// mix in stale edges.
	if ( IsEmpty() )
	{
		Initialize( x, y, x, y );
		return;
	}
	xMin = Min( xMin, x ); yMin = Min( yMin, y );
	xMax = Max( xMax, x ); yMax = Max( yMax, y );
}

void Rect::Union( const Rect& other )
{
	if ( other.IsEmpty() ) { return; }
	if ( IsEmpty() )
	{
		*this = other;
		return;
	}
	xMin = Min( xMin, other.xMin ); yMin = Min( yMin, other.yMin );
	xMax = Max( xMax, other.xMax ); yMax = Max( yMax, other.yMax );
}

void Rect::Intersect( const Rect& other )
{
	// Deciding first lets touching rectangles become empty instead of a zero-width strip.
	// Otherwise (0, 0, 4, 4) clipped to (2, 1, 6, 3) gives (2, 1, 4, 3).
	if ( ! Intersects( other ) )
	{
		SetEmpty();
		return;
	}
	xMin = Max( xMin, other.xMin ); yMin = Max( yMin, other.yMin );
	xMax = Min( xMax, other.xMax ); yMax = Min( yMax, other.yMax );
}

bool Rect::Intersects( const Rect& other ) const
{
	return NotEmpty() && other.NotEmpty()
		&& other.xMin < xMax && other.xMax > xMin
		&& other.yMin < yMax && other.yMax > yMin;
}

bool Rect::Contains( const Rect& other ) const
{
	return NotEmpty() && other.NotEmpty()
		&& other.xMin >= xMin && other.xMax <= xMax
		&& other.yMin >= yMin && other.yMax <= yMax;
}

bool Rect::ContainsStrictly( float x, float y ) const
{
	return NotEmpty() && xMin < x && x < xMax && yMin < y && y < yMax;
}

bool Rect::HitTest( float x, float y ) const
{
	return NotEmpty() && xMin <= x && x <= xMax && yMin <= y && y <= yMax;
}

Vertex2 Rect::GetCenter() const
{
	return Vertex2{ ( xMin + xMax ) * 0.5f, ( yMin + yMax ) * 0.5f };
}

void Rect::MoveCenterToOrigin()
{
	if ( IsEmpty() ) { return; }
	// Both sizes are computed before the call overwrites the edges: (2, 2, 6, 4) becomes (-2, -1,
	// 2, 1).
	InitializeCentered( Width() * 0.5f, Height() * 0.5f );
}

void Rect::GetCorners( Vertex2 corners[4] ) const
{
	corners[0] = Vertex2{ xMin, yMin };
	corners[1] = Vertex2{ xMin, yMax };
	corners[2] = Vertex2{ xMax, yMin };
	corners[3] = Vertex2{ xMax, yMax };
}

bool Rect::operator==( const Rect& other ) const
{
	// Two empty rectangles are equal whatever their other fields hold.
	if ( IsEmpty() || other.IsEmpty() ) { return IsEmpty() == other.IsEmpty(); }
	return xMin == other.xMin && yMin == other.yMin && xMax == other.xMax && yMax == other.yMax;
}

void Rtt_OutsetQuad( Vertex2 quad[4] )
{
	// Points 0 and 2 must be opposite corners for this to be the centre; GetCorners places
	// opposite corners at 0 and 3 instead. It is taken before the loop because the points change
	// in place.
	float cx = ( quad[0].x + quad[2].x ) * 0.5f;
	float cy = ( quad[0].y + quad[2].y ) * 0.5f;
	for ( int i = 0; i < 4; i++ )
	{
		quad[i].x += quad[i].x > cx ? 1.0f : -1.0f;
		quad[i].y += quad[i].y > cy ? 1.0f : -1.0f;
	}
}

void VertexArrayTranslate( Vertex2* points, S32 n, float dx, float dy )
{
	for ( S32 i = 0; i < n; i++ )
	{
		points[i].x += dx;
		points[i].y += dy;
	}
}

void VertexArrayScale( Vertex2* points, S32 n, float sx, float sy )
{
	if ( 1.0f == sx && 1.0f == sy ) { return; }
	for ( S32 i = 0; i < n; i++ )
	{
		points[i].x *= sx;
		points[i].y *= sy;
	}
}

void VertexArrayScaleThenTranslate( Vertex2* points, S32 n, float sx, float sy, float dx, float dy )
{
	// Scaling first keeps the offset unscaled: x = 3, sx = 2, dx = 5 gives 11, not 16.
	VertexArrayScale( points, n, sx, sy );
	if ( 0.0f != dx || 0.0f != dy ) { VertexArrayTranslate( points, n, dx, dy ); }
}

} // namespace Rtt
