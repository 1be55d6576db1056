// Outlines into convex pieces: validation, the split at reflex vertices, the fan of pieces
// for convex outlines of more than 8 points, and the outline run the other way round.
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Rtt::PhysicsKit;
using Rtt::PhysicsOutline;
using Rtt::Vertex2;
typedef PhysicsOutline::Points Points;

// Twice the signed area (positive for the winding outlines are accepted in).
double
Area( const Points& p )
{
	double a = 0.0;
	for ( size_t i = 0; i < p.size(); ++i )
	{
		const Vertex2& u = p[i];
		const Vertex2& v = p[( i + 1 ) % p.size()];
		a += (double)u.x * v.y - (double)v.x * u.y;
	}
	return a;
}

bool
IsConvex( const Points& p )
{
	for ( size_t i = 0; i < p.size(); ++i )
	{
		if ( PhysicsOutline::Det( p[i], p[( i + 1 ) % p.size()], p[( i + 2 ) % p.size()] ) < 0.0f ) { return false; }
	}
	return true;
}

Points
Polygon( int n, float radius )
{
	Points p;
	for ( int i = 0; i < n; ++i )
	{
		double a = 2.0 * 3.141592653589793 * i / n;
		p.push_back( Vertex2{ (float)( radius * std::cos( a ) ), (float)( radius * std::sin( a ) ) } );
	}
	return p;
}

// Every other point of a pentagon: each edge crosses two others.
Points
Pentagram()
{
	Points p;
	for ( int i = 0; i < 5; ++i )
	{
		double a = 2.0 * 3.141592653589793 * ( 2 * i ) / 5.0;
		p.push_back( Vertex2{ (float)( 10.0 * std::cos( a ) ), (float)( 10.0 * std::sin( a ) ) } );
	}
	return p;
}

// A star of many spikes: every split leaves two halves with reflex vertices.
Points
Star( int spikes )
{
	Points p;
	for ( int i = 0; i < 2 * spikes; ++i )
	{
		double a = 2.0 * 3.141592653589793 * i / ( 2 * spikes );
		double r = ( i % 2 ) ? 50.0 : 100.0;
		p.push_back( Vertex2{ (float)( r * std::cos( a ) ), (float)( r * std::sin( a ) ) } );
	}
	return p;
}

// A cog of teeth teeth, four points each (two on the rim, two at the root).
Points
Cog( int teeth )
{
	Points p;
	for ( int i = 0; i < 4 * teeth; ++i )
	{
		double a = 2.0 * 3.141592653589793 * i / ( 4 * teeth );
		double r = ( i % 4 < 2 ) ? 100.0 : 70.0;
		p.push_back( Vertex2{ (float)( r * std::cos( a ) ), (float)( r * std::sin( a ) ) } );
	}
	return p;
}

// An L of 6 points in the accepted winding (y down on screen: det > 0 on the inside).
const Points kL = { { 0, 0 }, { 10, 0 }, { 10, 4 }, { 4, 4 }, { 4, 10 }, { 0, 10 } };

TEST( OutlineSplit, CutsOutlinesIntoConvexPiecesOfAtMostEightPoints )
{
	struct Case
	{
		const char* what;
		Points outline;
		size_t pieces;
	};
	const Case cases[] =
	{
		{ "a square stays one piece", { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }, 1 },
		{ "an L gives two pieces", kL, 2 },
		{ "a convex 16-gon gives a fan of three", Polygon( 16, 50.0f ), 3 },
		{ "a convex 8-gon stays one piece", Polygon( 8, 50.0f ), 1 },
		{ "a U gives three pieces", { { 0, 0 }, { 12, 0 }, { 12, 10 }, { 8, 10 }, { 8, 4 }, { 4, 4 }, { 4, 10 }, { 0, 10 } }, 3 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		ASSERT_EQ( PhysicsOutline::kValid, PhysicsOutline::Validate( c.outline ) );
		std::vector< Points > pieces;
		EXPECT_TRUE( PhysicsOutline::SplitConvex( c.outline, pieces ) );
		ASSERT_EQ( c.pieces, pieces.size() );
		double area = 0.0;
		for ( const Points& piece : pieces )
		{
			EXPECT_GE( piece.size(), 3u );
			EXPECT_LE( piece.size(), 8u );
			EXPECT_TRUE( IsConvex( piece ) );
			area += Area( piece );
		}
		EXPECT_NEAR( Area( c.outline ), area, 1e-3 * std::fabs( Area( c.outline ) ) ) << "the pieces cover the outline";
	}
}

TEST( OutlineSplit, ValidationFindsCrossingsAndTheOtherWinding )
{
	Points reversedL( kL.rbegin(), kL.rend() );
	struct Case
	{
		const char* what;
		Points outline;
		int result;
	};
	const Case cases[] =
	{
		{ "empty", {}, PhysicsOutline::kValid },
		{ "an L", kL, PhysicsOutline::kValid },
		{ "the L run the other way round", reversedL, PhysicsOutline::kWrongWinding },
		{ "a pentagram: edges cross", Pentagram(), PhysicsOutline::kEdgesCross },
		{ "a bow tie: edges cross, one lobe the other way round", { { 0, 0 }, { 10, 10 }, { 10, 0 }, { 0, 10 } },
			PhysicsOutline::kEdgesCrossAndWrongWinding },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		EXPECT_EQ( c.result, PhysicsOutline::Validate( c.outline ) );
	}

	// Prepare takes the reversed outline the right way round; crossings stay refused.
	Points r = reversedL;
	ASSERT_TRUE( PhysicsOutline::Prepare( r ) );
	EXPECT_EQ( kL.size(), r.size() );
	EXPECT_EQ( PhysicsOutline::kValid, PhysicsOutline::Validate( r ) );
	std::vector< Points > a, b;
	PhysicsOutline::SplitConvex( kL, a );
	PhysicsOutline::SplitConvex( r, b );
	EXPECT_EQ( a.size(), b.size() );
	Points star = Pentagram();
	EXPECT_FALSE( PhysicsOutline::Prepare( star ) );

	// Stars and cogs have points on both sides of every edge in either direction: the sign
	// of the area tells the direction, and the reversed outline gives the same pieces.
	const Points shapes[] = { Star( 5 ), Star( 8 ), Star( 12 ), Cog( 6 ), Cog( 10 ), kL };
	for ( const Points& forward : shapes )
	{
		SCOPED_TRACE( forward.size() );
		ASSERT_EQ( PhysicsOutline::kValid, PhysicsOutline::Validate( forward ) );
		Points backward( forward.rbegin(), forward.rend() );
		EXPECT_EQ( PhysicsOutline::kWrongWinding, PhysicsOutline::Validate( backward ) );
		ASSERT_TRUE( PhysicsOutline::Prepare( backward ) );
		std::vector< Points > f, g;
		PhysicsOutline::SplitConvex( forward, f );
		PhysicsOutline::SplitConvex( backward, g );
		EXPECT_EQ( f.size(), g.size() );
		double areaF = 0.0, areaG = 0.0;
		for ( const Points& piece : f ) { areaF += Area( piece ); }
		for ( const Points& piece : g ) { areaG += Area( piece ); }
		EXPECT_GT( areaF, 0.0 );
		EXPECT_NEAR( areaF, areaG, 1e-3 * areaF );
	}
	Points bowTie = { { 0, 0 }, { 10, 10 }, { 10, 0 }, { 0, 10 } };
	EXPECT_FALSE( PhysicsOutline::Prepare( bowTie ) );
}

TEST( OutlineSplit, TolerancesOfTheGeometricTests )
{
	const Vertex2 a = { 5, 0 }, b = { 5, 10 };
	EXPECT_TRUE( PhysicsOutline::PointOnLine( { 5.05f, 3 }, a, b ) ) << "near-vertical edge, 0.05 aside";
	EXPECT_FALSE( PhysicsOutline::PointOnLine( { 5.5f, 3 }, a, b ) );
	EXPECT_TRUE( PhysicsOutline::PointOnSegment( { 5, 10.05f }, a, b ) );
	EXPECT_FALSE( PhysicsOutline::PointOnSegment( { 5, 10.5f }, a, b ) );
	EXPECT_TRUE( PhysicsOutline::PointsMatch( { 1, 1 }, { 1.09f, 0.91f } ) );
	EXPECT_FALSE( PhysicsOutline::PointsMatch( { 1, 1 }, { 1.2f, 1 } ) );
	Vertex2 hit;
	EXPECT_FALSE( PhysicsOutline::Intersect( { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, hit ) ) << "parallel";
	ASSERT_TRUE( PhysicsOutline::RayHitsSegment( { 0, 0 }, { 1, 0 }, { 5, -1 }, { 5, 1 }, hit ) );
	EXPECT_FLOAT_EQ( 5.0f, hit.x );
	EXPECT_FALSE( PhysicsOutline::RayHitsSegment( { 0, 0 }, { 1, 0 }, { -5, -1 }, { -5, 1 }, hit ) ) << "behind the ray";
}

TEST( OutlineSplit, AJaggedOutlineEndsInConvexPieces )
{
	// Every piece convex and of at most 8 points, covering the star.
	for ( int spikes : { 5, 30 } )
	{
		SCOPED_TRACE( spikes );
		const Points star = Star( spikes );
		ASSERT_EQ( PhysicsOutline::kValid, PhysicsOutline::Validate( star ) );
		std::vector< Points > pieces;
		EXPECT_TRUE( PhysicsOutline::SplitConvex( star, pieces ) );
		EXPECT_GE( pieces.size(), (size_t)spikes );
		double area = 0.0;
		for ( const Points& piece : pieces )
		{
			EXPECT_TRUE( IsConvex( piece ) );
			EXPECT_LE( piece.size(), 8u );
			area += Area( piece );
		}
		EXPECT_NEAR( Area( star ), area, 1e-3 * Area( star ) );
	}

	// 300 points: walks around a piece stop at 128 points, so the split ends (with
	// convex pieces) however long the outline.
	std::vector< Points > pieces;
	PhysicsOutline::SplitConvex( Star( 150 ), pieces );
	EXPECT_FALSE( pieces.empty() );
	for ( const Points& piece : pieces ) { EXPECT_TRUE( IsConvex( piece ) ); }
}

TEST( OutlineSplit, EachPieceBecomesOneFixtureWithItsOwnElement )
{
	PhysicsKit kit( 0.0f, 0.0f, false );
	char owner = 0;
	b2Body* body = kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 0.0f, 0.0f, &owner );
	PhysicsKit::FixtureSettings s = PhysicsKit::DefaultFixture();
	s.element = 3;
	ASSERT_TRUE( PhysicsOutline::AddBodyFixtures( kit, body, s, kL, { -5, -5 }, { 0.1f, 0.1f } ) );
	EXPECT_EQ( 2, PhysicsKit::GetFixtureCount( body ) );
	EXPECT_EQ( 5u, s.element ) << "elements 3 and 4 used";
}

} // namespace
