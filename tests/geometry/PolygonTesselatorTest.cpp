// Polygon triangulation by ear clipping: convex, concave, collinear and degenerate
// contours, the index map, texture coordinates and the cached vertex count.
#include "Display/Paths/Rtt_PolygonTesselator.h"
#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace Rtt;
using namespace GeometryTest;

namespace
{

// Replaces the whole contour. Invalidate() comes last because a count, a triangulation or a
// remembered failure from the old points would otherwise still be in force.
void SetContour( PolygonTesselator& t, const std::vector< Vertex2 >& points )
{
	t.GetContour().Clear();
	for ( const Vertex2& p : points ) { t.GetContour().Append( p ); }
	t.Invalidate();
}

Vertices Fill( PolygonTesselator& t )
{
	Vertices v;
	t.GenerateFill( v );
	return v;
}

} // namespace

TEST( PolygonTesselator, TriangulatesSimplePolygons )
{
	struct Case { const char* name; std::vector< Vertex2 > points; };
	// Both windings of the square are here because the output must turn the same way whichever way
	// the input runs. The L, the arrow and the star have inward corners, where the triangle across
	// the corner lies outside the polygon and must not be cut.
	const Case cases[] =
	{
		{ "triangle", { { 0, 0 }, { 4, 0 }, { 0, 3 } } },
		{ "square, counter-clockwise on screen", { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } } },
		{ "square, clockwise on screen", { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } } },
		{ "L shape", { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 3 }, { 0, 3 } } },
		{ "arrow", { { 0, 0 }, { 5, 2 }, { 10, 0 }, { 5, 10 } } },
		{ "star", { { 0, -10 }, { 2, -3 }, { 10, -3 }, { 4, 1 }, { 6, 9 }, { 0, 4 }, { -6, 9 }, { -4, 1 }, { -10, -3 }, { -2, -3 } } },
		{ "collinear points on the edges", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 0, 2 }, { 0, 1 } } },
	};
	for ( const Case& c : cases )
	{
		PolygonTesselator t( nullptr );
		Array< U16 > indexMap;
		t.SetIndexMap( &indexMap );
		SetContour( t, c.points );

		const Vertices v = Fill( t );
		// Separates a real triangulation from an empty result, for which the loops over the
		// triangles below would pass without testing anything.
		ASSERT_FALSE( t.IsInvalid() ) << c.name;
		EXPECT_EQ( 0, v.Length() % 3 ) << c.name;
		EXPECT_EQ( (U32)v.Length(), t.GetFillVertexCount() ) << c.name;

		// Counter-clockwise, non-degenerate triangles that exactly cover the polygon.
		for ( S32 i = 0; i + 2 < v.Length(); i += 3 ) { EXPECT_GT( Cross( v[i], v[i + 1], v[i + 2] ), 0.0 ) << c.name; }
		// Since the triangles all turn one way, a matching total rules out both gaps and surplus
		// area. The square of side 2 has to give 4.
		EXPECT_NEAR( OutlineArea( c.points ), TrianglesArea( v ), 1e-4 ) << c.name;

		// Every vertex is a contour point, and the index map says which.
		ASSERT_EQ( v.Length(), indexMap.Length() ) << c.name;
		for ( S32 i = 0; i < v.Length(); i++ )
		{
			ASSERT_LT( indexMap[i], c.points.size() ) << c.name;
			// Zero tolerance, because fill vertices are copies of contour points and no new points
			// are made.
			EXPECT_TRUE( Near( c.points[indexMap[i]], v[i], 0 ) ) << c.name << " vertex " << i;
		}

		Rect expected;
		for ( const Vertex2& p : c.points ) { expected.UnionPoint( p.x, p.y ); }
		Rect bounds;
		t.GetSelfBounds( bounds );
		EXPECT_EQ( expected, bounds ) << c.name;
	}
}

TEST( PolygonTesselator, SquareGivesSixVerticesAndSixSourceIndices )
{
	PolygonTesselator t( nullptr );
	Array< U16 > indexMap;
	t.SetIndexMap( &indexMap );
	SetContour( t, { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } );
	// A simple polygon of n points gives n - 2 triangles, here (4 - 2) * 3 = 6 vertices.
	EXPECT_EQ( 6, Fill( t ).Length() );
	EXPECT_EQ( 6, indexMap.Length() );
	EXPECT_EQ( ShapeTesselator::kTriangles, t.GetFillPrimitive() );
	EXPECT_EQ( ShapeTesselator::kPolygon, t.GetType() );
}

TEST( PolygonTesselator, UntriangulablePolygonsDrawNothing )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	struct Case { const char* name; std::vector< Vertex2 > points; };
	// The bow-tie's two halves turn opposite ways and its signed area cancels to 0, so neither
	// winding can be chosen from it. The NaN point makes every comparison that involves it false.
	const Case cases[] =
	{
		{ "no points", {} },
		{ "two points", { { 0, 0 }, { 5, 5 } } },
		{ "all collinear", { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
		{ "all on one point", { { 2, 2 }, { 2, 2 }, { 2, 2 } } },
		{ "bow-tie", { { 0, 0 }, { 10, 10 }, { 10, 0 }, { 0, 10 } } },
		{ "not a number", { { 0, 0 }, { 10, 0 }, { nan, 5 }, { 0, 10 } } },
	};
	for ( const Case& c : cases )
	{
		PolygonTesselator t( nullptr );
		Array< U16 > indexMap;
		t.SetIndexMap( &indexMap );
		SetContour( t, c.points );

		EXPECT_EQ( 0, Fill( t ).Length() ) << c.name;
		EXPECT_TRUE( t.IsInvalid() ) << c.name;
		EXPECT_EQ( 0u, t.GetFillVertexCount() ) << c.name;
		// A contour can fail after some triangles were already cut, so nothing partial may remain
		// in the map or in the fill.
		EXPECT_EQ( 0, indexMap.Length() ) << c.name;
		Rect bounds;
		t.GetSelfBounds( bounds );
		// The contour still has points in most of these cases, yet a polygon that draws nothing
		// reports no extent.
		EXPECT_TRUE( bounds.IsEmpty() ) << c.name;
		Vertices tex;
		t.GenerateFillTexture( tex, Transform() );
		EXPECT_EQ( 0, tex.Length() ) << c.name;
	}
}

TEST( PolygonTesselator, FailureStaysUntilInvalidated )
{
	PolygonTesselator t( nullptr );
	SetContour( t, { { 0, 0 }, { 10, 10 }, { 10, 0 }, { 0, 10 } } );
	EXPECT_EQ( 0, Fill( t ).Length() );
	EXPECT_EQ( 0u, t.GetFillVertexCount() );

	// Fixed without telling the tesselator: still nothing.
	t.GetContour()[1] = Vertex2{ 10, 0 };
	t.GetContour()[2] = Vertex2{ 10, 10 };
	// The failure is remembered, so later calls do not look at the points again.
	EXPECT_EQ( 0, Fill( t ).Length() );

	t.Invalidate();
	EXPECT_EQ( 6, Fill( t ).Length() );
	EXPECT_EQ( 6u, t.GetFillVertexCount() ); // the count follows the new contour
	EXPECT_FALSE( t.IsInvalid() );
}

// The count comes from the triangulation the fill draws, made once: the index map holds one
// entry per fill vertex whichever comes first, and only a change of the points starts over.
TEST( PolygonTesselator, CountAndFillShareOneTriangulation )
{
	PolygonTesselator t( nullptr );
	Array< U16 > indexMap;
	t.SetIndexMap( &indexMap );
	SetContour( t, { { 0, 0 }, { 4, 0 }, { 4, 1 }, { 1, 1 }, { 1, 3 }, { 0, 3 } } );
	// Six points give four triangles, so 12 vertices. Asking for the count first makes it run the
	// triangulation, which also fills the map before any fill is generated.
	EXPECT_EQ( 12u, t.GetFillVertexCount() );
	EXPECT_EQ( 12, indexMap.Length() );
	EXPECT_EQ( 12, Fill( t ).Length() );
	EXPECT_EQ( 12u, t.GetFillVertexCount() );
	// A second run that added to the map would leave 24 entries.
	EXPECT_EQ( 12, indexMap.Length() ) << "triangulated once";

	SetContour( t, { { 0, 0 }, { 4, 0 }, { 0, 3 } } );
	EXPECT_EQ( 3u, t.GetFillVertexCount() );
	// The new triangulation replaces the old 12 entries instead of adding to them.
	EXPECT_EQ( 3, indexMap.Length() );
}

TEST( PolygonTesselator, RepeatedPointsNeverGiveNaN )
{
	// The repeats are a doubled neighbour, a last point equal to the first, and an outline that
	// touches (1, 1) twice.
	const std::vector< std::vector< Vertex2 > > contours =
	{
		{ { 0, 0 }, { 2, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } },
		{ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 }, { 0, 0 } },
		{ { 0, 0 }, { 2, 0 }, { 1, 1 }, { 2, 2 }, { 0, 2 }, { 1, 1 } },
	};
	for ( const auto& points : contours )
	{
		PolygonTesselator t( nullptr );
		SetContour( t, points );
		const Vertices v = Fill( t );
		EXPECT_TRUE( AllFinite( v ) );
		EXPECT_EQ( (U32)v.Length(), t.GetFillVertexCount() );
		// Failing is an allowed outcome for these contours, but a polygon that does succeed must
		// cover the right area.
		if ( ! t.IsInvalid() ) { EXPECT_NEAR( OutlineArea( points ), TrianglesArea( v ), 1e-4 ); }
	}
}

TEST( PolygonTesselator, TextureCoordinatesSpanTheBounds )
{
	PolygonTesselator t( nullptr );
	SetContour( t, { { -20, -10 }, { 20, -10 }, { 20, 10 }, { -20, 10 } } );
	const Vertices v = Fill( t );

	Vertices tex;
	t.GenerateFillTexture( tex, Transform() );
	// Coordinates go with fill vertices, not contour points: six for this square, in the order of
	// the fill.
	ASSERT_EQ( v.Length(), tex.Length() );
	for ( S32 i = 0; i < v.Length(); i++ )
	{
		// The bounds are 40 by 20 and centred on the origin, so (-20, -10) maps to (0, 0) and (20,
		// 10) to (1, 1).
		EXPECT_TRUE( Near( Vertex2{ v[i].x / 40 + 0.5f, v[i].y / 20 + 0.5f }, tex[i] ) ) << i;
	}

	// The bitmap's texture scale does not apply to polygons; a texture transform does.
	t.SetTextureScale( 3, 3 );
	Transform transform;
	transform.SetProperty( Transform::kRotation, 90 );
	tex.Clear();
	t.GenerateFillTexture( tex, transform );
	for ( S32 i = 0; i < v.Length(); i++ )
	{
		// Turned by -90 degrees: (x, y) -> (y, -x), about the texture's centre.
		EXPECT_TRUE( Near( Vertex2{ v[i].y / 20 + 0.5f, -v[i].x / 40 + 0.5f }, tex[i] ) ) << i;
	}
}

TEST( PolygonTesselator, StrokeIsTheClosedOutline )
{
	PolygonTesselator t( nullptr );
	SetContour( t, { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } );
	t.SetInnerWidth( 1 );
	t.SetOuterWidth( 2 );
	Vertices stroke;
	t.GenerateStroke( stroke );

	// Reads the polygon's own contour through a pointer, closed, so both strokes start from the
	// same points. The inner and outer widths differ so that swapped sides would show.
	PolylineTesselator outline( &t.GetContour(), true );
	outline.SetInnerWidth( 1 );
	outline.SetOuterWidth( 2 );
	Vertices expected;
	outline.GenerateStroke( expected );

	ASSERT_EQ( expected.Length(), stroke.Length() );
	for ( S32 i = 0; i < stroke.Length(); i++ ) { EXPECT_TRUE( Near( expected[i], stroke[i], 0 ) ) << i; }
	EXPECT_EQ( 10u, t.GetStrokeVertexCount() );
}

namespace
{

// Twice the signed area in float, unlike the double Cross of the shared header. The thresholds
// below are compared with these rounded values, so a more precise type could decide borderline
// ears differently.
float RefCross( const Vertex2& o, const Vertex2& a, const Vertex2& b )
{
	return ( a.x - o.x ) * ( b.y - o.y ) - ( a.y - o.y ) * ( b.x - o.x );
}

// Ear clipping as written plainly: every remaining point is tested against every candidate
// ear. The tesselator must give exactly these triangles (or fail exactly when this fails).
bool PlainEarClipping( const std::vector< Vertex2 >& P, std::vector< Vertex2 >& out )
{
	const int n = (int)P.size();
	if ( n < 3 ) { return false; }
	float area = 0.0f;
	// p trails q by one and starts at the last point, so the closing edge is included. The sum is
	// twice the signed area.
	for ( int p = n - 1, q = 0; q < n; p = q++ ) { area += P[p].x * P[q].y - P[q].x * P[p].y; }
	std::vector< int > V;
	// V lists the remaining points, always in the positive direction. An area that is zero,
	// negative or NaN takes the reversed order.
	for ( int i = 0; i < n; i++ ) { V.push_back( area * 0.5f > 0.0f ? i : n - 1 - i ); }
	// Allows two laps of candidates without a cut. With 4 points left, eight corners are tried and
	// the ninth attempt gives up.
	int nv = n, guard = 2 * nv;
	// Starting at the last position makes the first candidate the corner at V[0]: with four points
	// u = 3, v = 0 and w = 1.
	for ( int v = nv - 1; nv > 2; )
	{
		// On failure out may already hold the triangles cut so far, so callers must look at the
		// result before using it.
		if ( guard-- <= 0 ) { return false; }
		int u = v >= nv ? 0 : v;
		v = u + 1 >= nv ? 0 : u + 1;
		const int w = v + 1 >= nv ? 0 : v + 1;
		const Vertex2 &A = P[V[u]], &B = P[V[v]], &C = P[V[w]];
		// Rejects inward and nearly flat corners. The negated form also rejects a NaN cross
		// product.
		if ( ! ( RefCross( A, B, C ) >= 1e-10f ) ) { continue; }
		bool ear = true;
		for ( int p = 0; p < nv && ear; p++ )
		{
			// Skips by position, not by coordinates. A repeated point that lies on one of the
			// corners is still tested, and it blocks the ear.
			if ( p == u || p == v || p == w ) { continue; }
			const Vertex2& X = P[V[p]];
			// A point on an edge counts as inside because the comparisons include zero.
			ear = ! ( RefCross( B, C, X ) >= 0.0f && RefCross( C, A, X ) >= 0.0f && RefCross( A, B, X ) >= 0.0f );
		}
		if ( ! ear ) { continue; }
		out.insert( out.end(), { A, B, C } );
		// The erase moves w into position v, so the next round takes it as u and moves on to the
		// corner after it. This order decides which triangles come out, not just how fast.
		V.erase( V.begin() + v );
		--nv;
		// The allowance starts again after each cut, for the smaller number of points.
		guard = 2 * nv;
	}
	return true;
}

} // namespace

// Random outlines of every sort (star-shaped, crossing themselves, with repeated, collinear
// and grid-aligned points, long and thin): the fill is the plain algorithm's, triangle for
// triangle, and a polygon fails exactly when it fails.
TEST( PolygonTesselator, GivesThePlainAlgorithmsTriangles )
{
	unsigned seed = 12345;
	// A fixed seed and wrapping unsigned arithmetic give the same outlines on every run. The
	// lowest 8 bits are dropped because they repeat quickly in this kind of generator; the result
	// lies in 0..65535.
	auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return ( seed >> 8 ) & 0xFFFF; };
	int compared = 0, failed = 0;
	for ( int round = 0; round < 400; round++ )
	{
		// Five kinds over 400 rounds give 80 outlines each. As 5 is odd, each kind meets both even
		// and odd rounds, and so both point orders below.
		const int kind = round % 5;
		// From 3 to 42 points, or up to 202 for the long thin outlines.
		const int n = 3 + (int)( next() % ( kind == 4 ? 200 : 40 ) );
		std::vector< Vertex2 > points;
		for ( int i = 0; i < n; i++ )
		{
			// The angle only grows, so an outline that keeps these points winds once around the
			// origin with radii from 10 to 109. The kinds below then disturb that.
			const double a = 2.0 * M_PI * i / n;
			double r = 10.0 + ( next() % 100 );
			Vertex2 p = { float( r * std::cos( a ) ), float( r * std::sin( a ) ) };
			if ( 1 == kind ) { p = { float( next() % 50 ), float( next() % 50 ) }; } // crossing itself
			if ( 2 == kind && i > 0 && 0 == next() % 4 ) { p = points.back(); } // repeated points
			if ( 3 == kind ) { p = { std::round( p.x / 10.0f ) * 10.0f, std::round( p.y / 10.0f ) * 10.0f }; } // on a grid
			if ( 4 == kind ) { p.y *= 0.001f; } // long and thin
			points.push_back( p );
		}
		if ( round % 2 ) { std::reverse( points.begin(), points.end() ); }

		std::vector< Vertex2 > expected;
		const bool ok = PlainEarClipping( points, expected );
		PolygonTesselator t( nullptr );
		SetContour( t, points );
		const Vertices got = Fill( t );
		SCOPED_TRACE( testing::Message() << "round " << round << ", " << n << " points" );
		// Checks agreement in both directions: a polygon drawn where the plain algorithm gives up
		// is as wrong as one that is missing.
		ASSERT_EQ( ! ok, t.IsInvalid() );
		if ( ! ok ) { ++failed; continue; }
		ASSERT_EQ( (int)expected.size(), got.Length() );
		for ( int i = 0; i < got.Length(); i++ )
		{
			// Exact equality works because both sides copy input points; it also fixes the order
			// of the triangles and of their corners.
			ASSERT_EQ( expected[i].x, got[i].x ) << i;
			ASSERT_EQ( expected[i].y, got[i].y ) << i;
		}
		++compared;
	}
	// These minimums keep the test from passing on outlines that nearly all fail or nearly all
	// succeed, which would leave one side of the comparison untried.
	EXPECT_GT( compared, 100 );
	EXPECT_GT( failed, 20 ) << "outlines crossing themselves fail";
}
