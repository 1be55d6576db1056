// Polyline strokes: pairs along the normal, mitred, sharp and reversing joins, closed
// loops and coincident points.
#include "Display/Paths/Rtt_PolylineTesselator.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Rtt;
using namespace GeometryTest;

namespace
{

Vertices StrokeOf( const Vertices& points, bool closed, float inner, float outer )
{
	PolylineTesselator t( &points, closed );
	t.SetInnerWidth( inner );
	t.SetOuterWidth( outer );
	Vertices out;
	t.GenerateStroke( out );
	return out;
}

void ExpectSame( const std::vector< Vertex2 >& expected, const Vertices& actual, const char* name, float tolerance = 1e-4f )
{
	ASSERT_EQ( (S32)expected.size(), actual.Length() ) << name;
	for ( S32 i = 0; i < actual.Length(); i++ ) { EXPECT_TRUE( Near( expected[i], actual[i], tolerance ) ) << name << " vertex " << i; }
}

} // namespace

TEST( PolylineTesselator, OpenPolylines )
{
	struct Case
	{
		const char* name;
		Vertices points;
		float inner;
		float outer;
		std::vector< Vertex2 > expected;
	};
	const Case cases[] =
	{
		// The normal of (1, 0) is (0, -1): the inner side is up on screen.
		{ "one segment", FromList( { { 0, 0 }, { 10, 0 } } ), 1, 2,
			{ { 0, -1 }, { 0, 2 }, { 10, -1 }, { 10, 2 } } },
		// Right, then down: one mitred pair at the corner.
		{ "right angle", FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 } } ), 1, 1,
			{ { 0, -1 }, { 0, 1 }, { 11, -1 }, { 9, 1 }, { 11, 10 }, { 9, 10 } } },
		// Right, then up: the miter on the other side.
		{ "right angle the other way", FromList( { { 0, 0 }, { 10, 0 }, { 10, -10 } } ), 1, 1,
			{ { 0, -1 }, { 0, 1 }, { 9, -1 }, { 11, 1 }, { 9, -10 }, { 11, -10 } } },
		// Collinear interior points add nothing.
		{ "collinear", FromList( { { 0, 0 }, { 3, 0 }, { 7, 0 }, { 10, 0 } } ), 1, 2,
			{ { 0, -1 }, { 0, 2 }, { 10, -1 }, { 10, 2 } } },
		// A reversal: the pair with the old normal, then with the new one; no miter.
		{ "reversal", FromList( { { 0, 0 }, { 10, 0 }, { 0, 0 } } ), 1, 2,
			{ { 0, -1 }, { 0, 2 }, { 10, -1 }, { 10, 2 }, { 10, 1 }, { 10, -2 }, { 0, 1 }, { 0, -2 } } },
		// The next segment is shorter than the miter: two pairs.
		{ "short segment", FromList( { { 0, 0 }, { 10, 0 }, { 10, 0.5f } } ), 2, 2,
			{ { 0, -2 }, { 0, 2 }, { 10, -2 }, { 10, 2 }, { 12, 0 }, { 8, 0 }, { 12, 0.5f }, { 8, 0.5f } } },
	};
	for ( const Case& c : cases )
	{
		ExpectSame( c.expected, StrokeOf( c.points, false, c.inner, c.outer ), c.name );
	}
}

TEST( PolylineTesselator, SharpTurnsRepeatTheMiterPoint )
{
	// Turns of 160 degrees, to either side.
	const float angle = 160.0f * 3.14159265f / 180.0f;
	struct Case { const char* name; float ey; S32 first; S32 second; };
	const Case cases[] =
	{
		{ "turning down", std::sin( angle ), 3, 5 },
		{ "turning up", -std::sin( angle ), 2, 4 },
	};
	for ( const Case& c : cases )
	{
		const Vertex2 corner = { 100, 0 };
		const Vertices points = FromList( { { 0, 0 }, corner, { 100 + 100 * std::cos( angle ), 100 * c.ey } } );
		const Vertices v = StrokeOf( points, false, 1, 1 );
		ASSERT_EQ( 8, v.Length() ) << c.name;
		ASSERT_TRUE( AllFinite( v ) );
		EXPECT_TRUE( Near( v[c.first], v[c.second], 0 ) ) << c.name;
		// The other side keeps the plain width: a point one unit off the corner.
		const S32 plain = c.first == 3 ? 2 : 3;
		EXPECT_NEAR( 1.0f, std::hypot( v[plain].x - corner.x, v[plain].y - corner.y ), 1e-4f ) << c.name;
	}
}

TEST( PolylineTesselator, ClosedLoops )
{
	// A square: five joins of one pair each; the loop ends on its first pair.
	const Vertices square = FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } );
	const Vertices v = StrokeOf( square, true, 1, 1 );
	ASSERT_EQ( 10, v.Length() );
	EXPECT_TRUE( Near( v[0], v[8] ) );
	EXPECT_TRUE( Near( v[1], v[9] ) );
	// The ring between the 12 x 12 and the 8 x 8 squares, with no overlap.
	EXPECT_NEAR( 144.0 - 64.0, StripArea( v ), 1e-3 );

	PolylineTesselator t( &square, true );
	EXPECT_EQ( 10u, t.GetStrokeVertexCount() );
	EXPECT_EQ( ShapeTesselator::kLine, t.GetType() );

	// The last corner is straight: the first pair is repeated to close the strip.
	const Vertices straightEnd = FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 5 } } );
	const Vertices w = StrokeOf( straightEnd, true, 1, 1 );
	ASSERT_EQ( 10, w.Length() );
	EXPECT_TRUE( Near( w[0], w[8], 0 ) );
	EXPECT_TRUE( Near( w[1], w[9], 0 ) );
	EXPECT_NEAR( 144.0 - 64.0, StripArea( w ), 1e-3 );
}

TEST( PolylineTesselator, CoincidentPointsAreSkipped )
{
	struct Case { const char* name; Vertices points; Vertices clean; bool closed; };
	const Case cases[] =
	{
		{ "repeated points", FromList( { { 0, 0 }, { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 0 }, { 10, 10 } } ),
			FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 } } ), false },
		{ "repeated first segment", FromList( { { 5, 5 }, { 5, 5 } , { 5, 9 } } ), FromList( { { 5, 5 }, { 5, 9 } } ), false },
		{ "loop closed by its first point", FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 0 } } ),
			FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 } } ), true },
		{ "loop with repeats", FromList( { { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 10 }, { 0, 0 } } ),
			FromList( { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } ), true },
	};
	for ( const Case& c : cases )
	{
		const Vertices v = StrokeOf( c.points, c.closed, 1, 1 );
		EXPECT_TRUE( AllFinite( v ) ) << c.name;
		ExpectSame( ToVector( StrokeOf( c.clean, c.closed, 1, 1 ) ), v, c.name, 0 );
	}
}

TEST( PolylineTesselator, TooFewDistinctPointsGiveNothing )
{
	struct Case { const char* name; Vertices points; bool closed; };
	const Case cases[] =
	{
		{ "no points", Vertices(), false },
		{ "one point", FromList( { { 1, 2 } } ), false },
		{ "one point repeated", FromList( { { 1, 2 }, { 1, 2 }, { 1, 2 } } ), false },
		{ "loop of two points", FromList( { { 0, 0 }, { 10, 0 } } ), true },
		{ "loop of two distinct points", FromList( { { 0, 0 }, { 10, 0 }, { 10, 0 }, { 0, 0 } } ), true },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( 0, StrokeOf( c.points, c.closed, 1, 1 ).Length() ) << c.name;
	}

	PolylineTesselator none( nullptr, false );
	Vertices out;
	none.GenerateStroke( out );
	EXPECT_EQ( 0, out.Length() );
	EXPECT_EQ( 0u, none.GetStrokeVertexCount() );
	Rect bounds;
	none.GetSelfBounds( bounds );
	EXPECT_TRUE( bounds.IsEmpty() );
}

TEST( PolylineTesselator, ArbitraryPolylinesStayFinite )
{
	// Pseudo-random polylines with repeats, reversals and tiny segments.
	U32 seed = 12345;
	auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
	for ( int round = 0; round < 200; round++ )
	{
		Vertices points;
		const int n = 2 + (int)( next() % 12 );
		for ( int i = 0; i < n; i++ )
		{
			const U32 r = next() % 10;
			if ( r == 0 && ! points.IsEmpty() ) { points.Append( points[points.Length() - 1] ); continue; }
			const float scale = r == 1 ? 1e-6f : 50.0f;
			points.Append( Vertex2{ ( (float)( next() % 1000 ) - 500 ) * scale / 500, ( (float)( next() % 1000 ) - 500 ) * scale / 500 } );
		}
		for ( bool closed : { false, true } )
		{
			const Vertices v = StrokeOf( points, closed, 3, 2 );
			EXPECT_TRUE( AllFinite( v ) ) << "round " << round;
			EXPECT_EQ( 0, v.Length() % 2 ) << "round " << round;
		}
	}
}
