// Mesh tesselator: fill pass-through, computed texture coordinates and the stroke along
// the mesh's boundary in each primitive mode.
#include "Display/Paths/Rtt_MeshTesselator.h"
#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Rtt;
using namespace GeometryTest;

namespace
{

// Replaces the vertices and indices but leaves texture coordinates alone, so a test that sets
// those uses a fresh tesselator.
void SetMesh( MeshTesselator& t, const std::vector< Vertex2 >& vertices, const std::vector< U16 >& indices = {} )
{
	t.GetMesh().Clear();
	for ( const Vertex2& v : vertices ) { t.GetMesh().Append( v ); }
	t.GetIndices().Clear();
	for ( U16 i : indices ) { t.GetIndices().Append( i ); }
	// The arrays are edited behind the tesselator's back, so it must be told before it is asked
	// for a count or stroke again.
	t.Invalidate();
}

// Takes the base class so that the mesh under test and the polyline used as reference go through
// the same call.
Vertices Stroke( ShapeTesselator& t )
{
	Vertices v;
	t.GenerateStroke( v );
	return v;
}

// Builds the reference stroke with the polyline tesselator, which is given the address of the
// local loop; the stroke is therefore generated before the function returns.
Vertices ClosedOutline( const std::vector< Vertex2 >& points, float width )
{
	Vertices loop;
	for ( const Vertex2& p : points ) { loop.Append( p ); }
	PolylineTesselator t( &loop, true );
	t.SetWidth( width );
	return Stroke( t );
}

void ExpectSame( const Vertices& expected, const Vertices& actual, const char* name )
{
	// Keeps the loop below within both arrays. A failed ASSERT leaves this helper only, and the
	// calling test goes on to its next case.
	ASSERT_EQ( expected.Length(), actual.Length() ) << name;
	for ( S32 i = 0; i < actual.Length(); i++ ) { EXPECT_TRUE( Near( expected[i], actual[i], 0 ) ) << name << " vertex " << i; }
}

// Serves both as an expected outline and, with indices, as the four vertices of a mesh.
const std::vector< Vertex2 > kQuadOutline = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };

} // namespace

TEST( MeshTesselator, StrokeFollowsTheBoundaryInEachMode )
{
	struct Case
	{
		const char* name;
		MeshTesselator::Primitive mode;
		std::vector< Vertex2 > vertices;
		std::vector< U16 > indices;
		std::vector< Vertex2 > outline; // the expected closed outline
	};
	// The comparison is exact and in order, so the starting point and direction of each outline
	// matter too. The strip's outline visits its vertices as 0, 1, 3, 5, 4, 2. In the unindexed
	// case (0, 0) and (10, 10) are each stored twice, so the shared diagonal can only be
	// recognised by position, not by vertex number.
	const Case cases[] =
	{
		// Two triangles sharing the diagonal: the shared edge is inside, not stroked.
		{ "triangles", MeshTesselator::kTriangles,
			{ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 0 }, { 10, 10 }, { 0, 10 } }, {}, kQuadOutline },
		{ "indexed", MeshTesselator::kIndexedTriangles, kQuadOutline, { 0, 1, 2, 0, 2, 3 }, kQuadOutline },
		// An index past the vertices stops the reading: only the first triangle.
		{ "indexed, bad index", MeshTesselator::kIndexedTriangles, kQuadOutline, { 0, 1, 2, 0, 2, 9 },
			{ { 0, 0 }, { 10, 0 }, { 10, 10 } } },
		// Strip: vertex 0, the odd vertices up, the even ones back down.
		{ "strip", MeshTesselator::kTriangleStrip,
			{ { 0, 0 }, { 0, 10 }, { 10, 0 }, { 10, 10 }, { 20, 0 }, { 20, 10 } }, {},
			{ { 0, 0 }, { 0, 10 }, { 10, 10 }, { 20, 10 }, { 20, 0 }, { 10, 0 } } },
		{ "fan", MeshTesselator::kTriangleFan,
			{ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { -10, 5 } }, {},
			{ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { -10, 5 } } },
	};
	for ( const Case& c : cases )
	{
		MeshTesselator t( nullptr, c.mode );
		SetMesh( t, c.vertices, c.indices );
		t.SetWidth( 1 );
		ExpectSame( ClosedOutline( c.outline, 1 ), Stroke( t ), c.name );
		// The count is checked against the reference too, not just against the mesh's own stroke,
		// so a shared mistake in both would show.
		EXPECT_EQ( (U32)ClosedOutline( c.outline, 1 ).Length(), t.GetStrokeVertexCount() ) << c.name;
	}
}

TEST( MeshTesselator, SeparateTrianglesAreJoinedByBridgingVertices )
{
	// The two triangles have no point in common, so the boundary falls into two closed loops that
	// must share one vertex array.
	const std::vector< Vertex2 > first = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
	const std::vector< Vertex2 > second = { { 50, 0 }, { 60, 0 }, { 50, 10 } };
	std::vector< Vertex2 > vertices = first;
	vertices.insert( vertices.end(), second.begin(), second.end() );

	MeshTesselator t( nullptr );
	SetMesh( t, vertices );
	t.SetWidth( 1 );
	const Vertices v = Stroke( t );
	const Vertices a = ClosedOutline( first, 1 );
	const Vertices b = ClosedOutline( second, 1 );
	// Two extra vertices link the loops. Repeating the end of one strip and the start of the next
	// makes the triangles between them flat, so nothing is drawn across the gap from x = 10 to x =
	// 50.
	ASSERT_EQ( a.Length() + 2 + b.Length(), v.Length() );
	for ( S32 i = 0; i < a.Length(); i++ ) { EXPECT_TRUE( Near( a[i], v[i], 0 ) ); }
	EXPECT_TRUE( Near( a[a.Length() - 1], v[a.Length()], 0 ) ); // copy of the last vertex
	EXPECT_TRUE( Near( b[0], v[a.Length() + 1], 0 ) ); // copy of the next strip's first
	for ( S32 i = 0; i < b.Length(); i++ ) { EXPECT_TRUE( Near( b[i], v[a.Length() + 2 + i], 0 ) ); }
}

TEST( MeshTesselator, NoStrokeWithoutEnoughVerticesWidthOrFaces )
{
	struct Case { const char* name; MeshTesselator::Primitive mode; std::vector< Vertex2 > vertices; float inner; float outer; };
	const std::vector< Vertex2 > triangle = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
	// A width on one side only gives no stroke either, so both sides need one. The line modes have
	// three vertices and both widths, which leaves the missing faces as the reason for their empty
	// result.
	const Case cases[] =
	{
		{ "two vertices", MeshTesselator::kTriangles, { { 0, 0 }, { 1, 1 } }, 1, 1 },
		{ "no width", MeshTesselator::kTriangles, triangle, 0, 0 },
		{ "inner width only", MeshTesselator::kTriangles, triangle, 2, 0 },
		{ "outer width only", MeshTesselator::kTriangles, triangle, 0, 2 },
		{ "lines", MeshTesselator::kLines, triangle, 1, 1 },
		{ "line loop", MeshTesselator::kLineLoop, triangle, 1, 1 },
	};
	for ( const Case& c : cases )
	{
		MeshTesselator t( nullptr, c.mode );
		SetMesh( t, c.vertices );
		// Set separately because SetWidth takes a single value and could not express the one-sided
		// cases.
		t.SetInnerWidth( c.inner );
		t.SetOuterWidth( c.outer );
		EXPECT_EQ( 0, Stroke( t ).Length() ) << c.name;
	}
}

TEST( MeshTesselator, StrokeCountIsTakenAtWidthOne )
{
	// A small triangle under a wide stroke: its joins split into two pairs, which a
	// stroke of width 1 does not do.
	const std::vector< Vertex2 > triangle = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
	MeshTesselator t( nullptr );
	SetMesh( t, triangle );
	t.SetWidth( 30 );
	// Compared with the outline at width 1 although the width is 30: the count depends on the
	// mesh, not on the current width.
	EXPECT_EQ( (U32)ClosedOutline( triangle, 1 ).Length(), t.GetStrokeVertexCount() );
	// Shows that the wide stroke really has another length. Without this, the check above would
	// also pass for a count taken at the current width.
	EXPECT_NE( ClosedOutline( triangle, 1 ).Length(), Stroke( t ).Length() );

	// A changed mesh is counted again after Invalidate().
	std::vector< Vertex2 > two = triangle;
	two.insert( two.end(), { { 50, 0 }, { 60, 0 }, { 50, 10 } } );
	SetMesh( t, two );
	// Two loops of equal count plus the two bridging vertices. The old count was already asked
	// for, so a cached value that outlived Invalidate() would be caught here.
	EXPECT_EQ( (U32)( 2 * ClosedOutline( triangle, 1 ).Length() + 2 ), t.GetStrokeVertexCount() );
}

TEST( MeshTesselator, FillPassesTheMeshThrough )
{
	MeshTesselator t( nullptr, MeshTesselator::kIndexedTriangles );
	SetMesh( t, kQuadOutline, { 0, 1, 2, 0, 2, 3 } );
	EXPECT_EQ( ShapeTesselator::kIndexedTriangles, t.GetFillPrimitive() );
	EXPECT_EQ( ShapeTesselator::kMesh, t.GetType() );
	// Counts stored vertices, not corners drawn: the six indices share four vertices.
	EXPECT_EQ( 4u, t.GetFillVertexCount() );

	Vertices fill;
	t.GenerateFill( fill );
	ASSERT_EQ( 4, fill.Length() );
	for ( S32 i = 0; i < 4; i++ ) { EXPECT_TRUE( Near( kQuadOutline[i], fill[i], 0 ) ); }

	Array< U16 > indices;
	t.GenerateFillIndices( indices );
	// The indices come out through their own call and in the order given, so the last one is still
	// 3.
	ASSERT_EQ( 6, indices.Length() );
	EXPECT_EQ( 3, indices[5] );

	Rect bounds;
	t.GetSelfBounds( bounds );
	EXPECT_EQ( Rect( 0, 0, 10, 10 ), bounds );
}

TEST( MeshTesselator, TextureCoordinates )
{
	// The bounds run from -10 to 30 and from 0 to 20, so u = (x + 10) / 40 and v = y / 20. The
	// offset in x shows whether the minimum is subtracted.
	const std::vector< Vertex2 > vertices = { { -10, 0 }, { 30, 0 }, { 30, 20 }, { -10, 20 } };
	struct Case { const char* name; std::vector< Vertex2 > userUVs; std::vector< Vertex2 > expected; };
	// User coordinates count only when there is one per vertex. A single pair for four vertices is
	// ignored altogether, not used for the first and computed for the rest.
	const Case cases[] =
	{
		{ "computed from the bounds", {}, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } },
		{ "the user's, one per vertex", { { 0.1f, 0.2f }, { 0.3f, 0.4f }, { 0.5f, 0.6f }, { 0.7f, 0.8f } },
			{ { 0.1f, 0.2f }, { 0.3f, 0.4f }, { 0.5f, 0.6f }, { 0.7f, 0.8f } } },
		{ "the user's, too few: computed", { { 0.1f, 0.2f } }, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } },
	};
	for ( const Case& c : cases )
	{
		MeshTesselator t( nullptr );
		SetMesh( t, vertices );
		for ( const Vertex2& uv : c.userUVs ) { t.GetUV().Append( uv ); }
		Vertices tex;
		t.GenerateFillTexture( tex, Transform() );
		ASSERT_EQ( (S32)c.expected.size(), tex.Length() ) << c.name;
		for ( S32 i = 0; i < tex.Length(); i++ ) { EXPECT_TRUE( Near( c.expected[i], tex[i] ) ) << c.name << " " << i; }
	}

	// A texture transform scales about the texture's centre.
	MeshTesselator t( nullptr );
	SetMesh( t, vertices );
	Transform transform;
	transform.SetProperty( Transform::kScaleX, 2 );
	transform.SetProperty( Transform::kOriginY, 0.25f );
	Vertices tex;
	t.GenerateFillTexture( tex, transform );
	// Scaling about 0.5 gives u = (0 - 0.5) * 2 + 0.5 = -0.5, and the origin adds 0.25 to v. For
	// the opposite corner u = (1 - 0.5) * 2 + 0.5 = 1.5 and v = 1 + 0.25.
	EXPECT_TRUE( Near( Vertex2{ -0.5f, 0.25f }, tex[0] ) );
	EXPECT_TRUE( Near( Vertex2{ 1.5f, 1.25f }, tex[2] ) );

	// A flat mesh maps its flat extent to 0 instead of dividing by zero.
	MeshTesselator flat( nullptr );
	SetMesh( flat, { { 0, 5 }, { 10, 5 }, { 20, 5 } } );
	// Drops the previous mesh's coordinates, so that tex[1] below belongs to the flat mesh.
	tex.Clear();
	flat.GenerateFillTexture( tex, Transform() );
	ASSERT_TRUE( AllFinite( tex ) );
	// The middle vertex lies at 10 of 0..20, so u is still 0.5; the flat y alone falls back to 0.
	EXPECT_TRUE( Near( Vertex2{ 0.5f, 0 }, tex[1] ) );

	MeshTesselator empty( nullptr );
	tex.Clear();
	empty.GenerateFillTexture( tex, Transform() );
	EXPECT_EQ( 0, tex.Length() );
}
