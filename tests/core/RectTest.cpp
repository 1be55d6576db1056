// Rectangles: the empty mark, set operations, hit tests and the vertex-array helpers.
#include "Core/Rtt_Rect.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Rtt;

namespace
{

// Relies on the default constructor producing an empty rectangle; the tables below use it both as
// input and as expected result.
Rect Empty() { return Rect(); }

::testing::AssertionResult SameRect( const Rect& expected, const Rect& actual )
{
	if ( expected == actual ) { return ::testing::AssertionSuccess(); }
	// Empty rectangles are labelled because their xMin would otherwise print only as a very large
	// number.
	return ::testing::AssertionFailure() << "expected " << ( expected.IsEmpty() ? "empty" : "" )
		<< "(" << expected.xMin << "," << expected.yMin << "," << expected.xMax << "," << expected.yMax << ") got "
		<< ( actual.IsEmpty() ? "empty" : "" )
		<< "(" << actual.xMin << "," << actual.yMin << "," << actual.xMax << "," << actual.yMax << ")";
}

} // namespace

TEST( Rect, EmptyMarkIsTwoToThe31InXMin )
{
	Rect r( 1, 2, 3, 4 );
	EXPECT_TRUE( r.NotEmpty() );
	r.SetEmpty();
	EXPECT_TRUE( r.IsEmpty() );
	U32 bits;
	// Copying the bytes reads the float's bit pattern without breaking the aliasing rules. In
	// 0x4F000000 the exponent field is 158 and the fraction is zero, which gives 2 to the power
	// 158 - 127 = 31.
	memcpy( &bits, &r.xMin, sizeof( bits ) );
	EXPECT_EQ( 0x4F000000u, bits );
	EXPECT_EQ( 4.0f, r.yMax ); // only xMin holds the mark
}

TEST( Rect, UnionAndIntersect )
{
	struct Case { Rect a; Rect b; Rect unionAB; Rect intersectAB; bool intersects; };
	// An intersection takes the larger minimum and the smaller maximum on each axis. For the first
	// row that is 5 to 10; for the touching pair x runs from 10 to 10, and such a zero-width
	// overlap counts as empty. An empty operand leaves a union unchanged.
	const Case cases[] =
	{
		{ Rect( 0, 0, 10, 10 ), Rect( 5, 5, 15, 15 ), Rect( 0, 0, 15, 15 ), Rect( 5, 5, 10, 10 ), true },
		{ Rect( 0, 0, 10, 10 ), Rect( 10, 0, 20, 10 ), Rect( 0, 0, 20, 10 ), Empty(), false }, // touching edges
		{ Rect( 0, 0, 10, 10 ), Rect( 20, 20, 30, 30 ), Rect( 0, 0, 30, 30 ), Empty(), false },
		{ Rect( 0, 0, 10, 10 ), Rect( 2, 2, 3, 3 ), Rect( 0, 0, 10, 10 ), Rect( 2, 2, 3, 3 ), true },
		{ Empty(), Rect( 1, 2, 3, 4 ), Rect( 1, 2, 3, 4 ), Empty(), false },
		{ Rect( 1, 2, 3, 4 ), Empty(), Rect( 1, 2, 3, 4 ), Empty(), false },
		{ Empty(), Empty(), Empty(), Empty(), false },
	};
	for ( const Case& c : cases )
	{
		// Union and Intersect modify the rectangle they are called on, so each works on its own
		// copy and c.a stays intact for the Intersects checks.
		Rect u = c.a;
		u.Union( c.b );
		EXPECT_TRUE( SameRect( c.unionAB, u ) );
		Rect i = c.a;
		i.Intersect( c.b );
		EXPECT_TRUE( SameRect( c.intersectAB, i ) );
		EXPECT_EQ( c.intersects, c.a.Intersects( c.b ) );
		EXPECT_EQ( c.intersects, c.b.Intersects( c.a ) );
	}
}

TEST( Rect, PointTestsOnEdgesAndInside )
{
	const Rect r( 0, 0, 10, 20 );
	struct Case { float x; float y; bool hit; bool strictly; };
	const Case cases[] =
	{
		{ 5, 5, true, true },
		{ 0, 5, true, false }, // on an edge: hit, not strictly inside
		{ 10, 20, true, false }, // corner
		{ 10.001f, 5, false, false },
		{ -1, -1, false, false },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.hit, r.HitTest( c.x, c.y ) ) << c.x << "," << c.y;
		EXPECT_EQ( c.strictly, r.ContainsStrictly( c.x, c.y ) ) << c.x << "," << c.y;
	}
	EXPECT_FALSE( Empty().HitTest( 0, 0 ) );
	EXPECT_FALSE( Empty().ContainsStrictly( 0, 0 ) );

	EXPECT_TRUE( r.Contains( Rect( 0, 0, 10, 20 ) ) ); // on the edges counts
	EXPECT_TRUE( r.Contains( Rect( 1, 1, 2, 2 ) ) );
	EXPECT_FALSE( r.Contains( Rect( -1, 1, 2, 2 ) ) );
	// An empty rectangle neither contains anything here nor counts as contained.
	EXPECT_FALSE( r.Contains( Empty() ) );
	EXPECT_FALSE( Empty().Contains( r ) );
}

TEST( Rect, BuildersAndTransforms )
{
	Rect r;
	// The arguments are half extents, so 2 and 3 give a 4 by 6 rectangle. InitializeFromCenter
	// below takes full sizes instead: 10 - 4/2 = 8 and 20 - 6/2 = 17.
	r.InitializeCentered( 2, 3 );
	EXPECT_TRUE( SameRect( Rect( -2, -3, 2, 3 ), r ) );
	r.InitializeFromCenter( 10, 20, 4, 6 );
	EXPECT_TRUE( SameRect( Rect( 8, 17, 12, 23 ), r ) );
	EXPECT_EQ( 10.0f, r.GetCenter().x );
	EXPECT_EQ( 20.0f, r.GetCenter().y );

	// Outset returns a new rectangle and leaves r alone; the Translate result below still starts
	// from 8, 17.
	EXPECT_TRUE( SameRect( Rect( 6, 15, 14, 25 ), r.Outset( 2 ) ) );
	// An empty rectangle is outset as if it were a point at the origin.
	EXPECT_TRUE( SameRect( Rect( -2, -2, 2, 2 ), Empty().Outset( 2 ) ) );

	r.Translate( 1, -1 );
	EXPECT_TRUE( SameRect( Rect( 9, 16, 13, 22 ), r ) );
	// Scaling multiplies the coordinates themselves, so the rectangle moves as well as changing
	// size: x 9 to 13 becomes 18 to 26, and y 16 to 22 becomes 8 to 11.
	r.Scale( 2, 0.5f );
	EXPECT_TRUE( SameRect( Rect( 18, 8, 26, 11 ), r ) );
	r.MoveCenterToOrigin();
	EXPECT_TRUE( SameRect( Rect( -4, -1.5f, 4, 1.5f ), r ) );

	Rect e;
	e.Translate( 5, 5 ); // empty stays empty
	e.Scale( 2, 2 );
	EXPECT_TRUE( e.IsEmpty() );
	// The first point replaces the empty mark with a rectangle of no size, so it is no longer
	// empty but still has zero area. The second point then widens it normally.
	e.UnionPoint( 3, 4 );
	EXPECT_TRUE( SameRect( Rect( 3, 4, 3, 4 ), e ) );
	EXPECT_TRUE( e.IsZeroArea() );
	e.UnionPoint( -1, 7 );
	EXPECT_TRUE( SameRect( Rect( -1, 4, 3, 7 ), e ) );
	EXPECT_FALSE( e.IsZeroArea() );
}

TEST( Rect, CornersAndOutsetQuad )
{
	Vertex2 corners[4];
	Rect( 1, 2, 3, 4 ).GetCorners( corners );
	// Corners come out with both y values for xMin first, then both for xMax. This is not the
	// order around the perimeter that the quad below uses.
	const Vertex2 expected[4] = { { 1, 2 }, { 1, 4 }, { 3, 2 }, { 3, 4 } };
	for ( int i = 0; i < 4; i++ ) { EXPECT_EQ( expected[i], corners[i] ) << i; }

	// A quad whose first and third points are diagonal: every point moves one unit outward.
	Vertex2 quad[4] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
	Rtt_OutsetQuad( quad );
	const Vertex2 outset[4] = { { -1, -1 }, { 11, -1 }, { 11, 11 }, { -1, 11 } };
	for ( int i = 0; i < 4; i++ ) { EXPECT_EQ( outset[i], quad[i] ) << i; }
}

TEST( VertexArray, TranslateScaleAndBoth )
{
	struct Case { float sx; float sy; float dx; float dy; Vertex2 expected; };
	// The last row fixes the order of operations: x is 2 * 2 + 1 = 5, whereas translating first
	// would give (2 + 1) * 2 = 6.
	const Case cases[] =
	{
		{ 1, 1, 0, 0, { 2, 3 } },
		{ 2, 3, 0, 0, { 4, 9 } },
		{ 1, 1, 5, -5, { 7, -2 } },
		{ 2, 1, 1, 1, { 5, 4 } }, // scaled, then translated
	};
	for ( const Case& c : cases )
	{
		// Two equal points show that the whole count is processed, not just the first element.
		Vertex2 p[2] = { { 2, 3 }, { 2, 3 } };
		VertexArrayScaleThenTranslate( p, 2, c.sx, c.sy, c.dx, c.dy );
		EXPECT_EQ( c.expected, p[0] );
		EXPECT_EQ( c.expected, p[1] );
	}
	Vertex2 q[1] = { { 1, 1 } };
	VertexArrayTranslate( q, 1, 1, 2 );
	VertexArrayScale( q, 1, 3, 4 );
	// Translating first gives (2, 3), then scaling gives (6, 12); the opposite order would give
	// (4, 6).
	EXPECT_EQ( ( Vertex2{ 6, 12 } ), q[0] );
}
