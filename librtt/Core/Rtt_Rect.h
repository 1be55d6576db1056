// Axis-aligned rectangle of four floats and vertex-array helpers.
// A rectangle is empty when xMin holds 2^31 (the other three are then meaningless).
#ifndef _Rtt_Rect_H__
#define _Rtt_Rect_H__

#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"

namespace Rtt
{

struct Rect
{
	static constexpr float kEmptyMark = 2147483648.0f; // 2^31, bit pattern 0x4F000000

	float xMin;
	float yMin;
	float xMax;
	float yMax;

	// An empty rectangle.
	Rect() : xMin( kEmptyMark ), yMin( kEmptyMark ), xMax( kEmptyMark ), yMax( kEmptyMark ) {}
	Rect( float x0, float y0, float x1, float y1 ) : xMin( x0 ), yMin( y0 ), xMax( x1 ), yMax( y1 ) {}

	void SetEmpty() { xMin = kEmptyMark; }
	bool IsEmpty() const { return kEmptyMark == xMin; }
	bool NotEmpty() const { return ! IsEmpty(); }
	bool IsZeroArea() const { return xMin == xMax || yMin == yMax; }

	float Width() const { return xMax - xMin; }
	float Height() const { return yMax - yMin; }

	void Initialize( float x0, float y0, float x1, float y1 ) { xMin = x0; yMin = y0; xMax = x1; yMax = y1; }
	// (-halfWidth, -halfHeight, halfWidth, halfHeight)
	void InitializeCentered( float halfWidth, float halfHeight );
	// The rectangle of size (w, h) centred on (x, y).
	void InitializeFromCenter( float x, float y, float w, float h );

	// A copy grown by m on every side; an empty rectangle gives (-m, -m, m, m).
	Rect Outset( float m ) const;

	// Move / scale a non-empty rectangle.
	void Translate( float dx, float dy );
	void Scale( float sx, float sy );

	// Grows to include the point; an empty rectangle becomes (x, y, x, y).
	void UnionPoint( float x, float y );
	// Grows to include other; an empty other changes nothing; an empty self becomes other.
	void Union( const Rect& other );
	// Clips to other; empty when either is empty or they do not overlap.
	void Intersect( const Rect& other );
	// Both non-empty and overlapping with positive area (touching edges do not count).
	bool Intersects( const Rect& other ) const;
	// Both non-empty and other lies inside or on the edges.
	bool Contains( const Rect& other ) const;
	// xMin < x < xMax and yMin < y < yMax.
	bool ContainsStrictly( float x, float y ) const;
	// Non-empty and the point lies inside or on the edges.
	bool HitTest( float x, float y ) const;

	Vertex2 GetCenter() const;
	// Keeps the size, centres on (0, 0).
	void MoveCenterToOrigin();
	// (xMin, yMin), (xMin, yMax), (xMax, yMin), (xMax, yMax).
	void GetCorners( Vertex2 corners[4] ) const;

	bool operator==( const Rect& other ) const;
	bool operator!=( const Rect& other ) const { return ! ( *this == other ); }
};

// Moves each of the four points one unit away from the centre of its first and third
// point on each axis (+1 where the coordinate is greater than the centre's, else -1).
void Rtt_OutsetQuad( Vertex2 quad[4] );

// Vertex arrays of n points.
void VertexArrayTranslate( Vertex2* points, S32 n, float dx, float dy );
// Does nothing when both scales are 1.
void VertexArrayScale( Vertex2* points, S32 n, float sx, float sy );
// Scales by (sx, sy), then translates by (dx, dy).
void VertexArrayScaleThenTranslate( Vertex2* points, S32 n, float sx, float sy, float dx, float dy );

} // namespace Rtt

#endif // _Rtt_Rect_H__
