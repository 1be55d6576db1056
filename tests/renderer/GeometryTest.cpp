// Geometry: the 44-byte vertex, storage, colours, hit tests, particle quads and pooling.
#include "renderer/Rtt_Color.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_GeometryPool.h"
#include "renderer/Rtt_GeometryWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace Rtt;

namespace
{

// Zero runs first because a local Vertex starts with indeterminate fields. Vertices are copied
// whole into storage, so texture coordinates, colour and user data would otherwise carry garbage.
Geometry::Vertex MakeVertex( float x, float y )
{
	Geometry::Vertex v;
	v.Zero();
	v.x = x;
	v.y = y;
	return v;
}

// Allocates exactly as many vertices as there are points and no indices, so an indexed mode needs
// a Resize before it can hold triangles. The caller owns the result; the tests wrap it in a
// unique_ptr. An empty list gives a geometry without vertices.
Geometry* MakeGeometry( Geometry::Mode mode, const std::vector<std::pair<float, float>>& points )
{
	Geometry* g = new Geometry( nullptr, mode, uint32_t( points.size() ), 0, false );
	for ( size_t i = 0; i < points.size(); ++i )
	{
		g->GetVertexData()[i] = MakeVertex( points[i].first, points[i].second );
	}
	// Writing through GetVertexData does not move the used count, which starts at 0, so it has to
	// be set by hand once the vertices are in place.
	g->SetVerticesUsed( uint32_t( points.size() ) );
	return g;
}

} // anonymous namespace

// The offsets split the 44 bytes into x, y, z at 0 to 11, u, v, q at 12 to 23, four colour bytes
// at 24 to 27 and four user floats at 28 to 43. Adding or reordering a field shifts what follows
// it.
TEST( GeometryVertexTest, LayoutMatchesTheAttributeOffsets )
{
	EXPECT_EQ( 44u, sizeof( Geometry::Vertex ) );
	EXPECT_EQ( 0u, offsetof( Geometry::Vertex, x ) );
	EXPECT_EQ( 12u, offsetof( Geometry::Vertex, u ) );
	EXPECT_EQ( 24u, offsetof( Geometry::Vertex, rs ) );
	EXPECT_EQ( 28u, offsetof( Geometry::Vertex, ux ) );
}

TEST( GeometryVertexTest, SetWritesOnlyWhatItIsGiven )
{
	Geometry::Vertex v;
	// The 0x55 fill makes a skipped field recognisable. The old z and q are kept as floats read
	// from that pattern, so the comparison needs no literal. Passing null for colour and user data
	// must leave those bytes at 0x55 too.
	memset( &v, 0x55, sizeof( v ) );
	const float zBefore = v.z, qBefore = v.q;
	v.Set( 1.f, 2.f, 0.25f, 0.75f, nullptr, nullptr );
	EXPECT_EQ( 1.f, v.x );
	EXPECT_EQ( 2.f, v.y );
	EXPECT_EQ( 0.25f, v.u );
	EXPECT_EQ( 0.75f, v.v );
	EXPECT_EQ( zBefore, v.z );
	EXPECT_EQ( qBefore, v.q );
	EXPECT_EQ( 0x55, v.rs );

	const uint8_t rgba[4] = { 1, 2, 3, 4 };
	const float user[4] = { 5.f, 6.f, 7.f, 8.f };
	v.Set( 0.f, 0.f, 0.f, 0.f, rgba, user );
	EXPECT_EQ( 1, v.rs );
	EXPECT_EQ( 4, v.as );
	EXPECT_EQ( 5.f, v.ux );
	EXPECT_EQ( 8.f, v.uw );
}

// A channel is multiplied by 255, truncated toward zero and cut to its low byte. So 0.5 gives
// 127.5 and then 127, 0.999 gives 254.745 and then 254, and 2.0 gives 510 = 0x1FE and then 0xFE =
// 254. Infinities and NaN are left out because converting them to an integer has no defined
// result.
TEST( GeometryVertexTest, SetColorScalesTruncatesAndWraps )
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct { float value; uint8_t expected; } cases[] =
	{
		{ 1.f, 255 },
		{ 0.5f, 127 },
		{ 0.f, 0 },
		{ 0.999f, 254 },
		{ 2.f, 254 },      // 510 keeps its low byte
		{ -1.f, 1 },       // -255: low byte of the two's complement
		{ 1e20f, 0 },      // huge finite values still wrap, never overflow
		{ inf, 0x7B },     // refused: the byte keeps its old value
		{ -inf, 0x7B },
		{ nan, 0x7B },
	};
	for ( const auto& c : cases )
	{
		// Two vertices with a count of 2 show that the colour reaches the second one as well. The
		// 0x7B fill differs from the results of the finite cases, so a refused channel can't be
		// mistaken for a written one.
		Geometry::Vertex v[2];
		memset( v, 0x7B, sizeof( v ) );
		Geometry::Vertex::SetColor( 2, v, c.value, c.value, c.value, c.value );
		for ( const Geometry::Vertex& vertex : v )
		{
			EXPECT_EQ( c.expected, vertex.rs ) << c.value;
			EXPECT_EQ( c.expected, vertex.as ) << c.value;
		}
	}
}

// The check for finite values works per channel: NaN in green leaves that byte at the 0 set by
// Zero, while red still becomes 255 and blue 127.
TEST( GeometryVertexTest, SetColorRefusesOnlyTheBadChannel )
{
	Geometry::Vertex v;
	v.Zero();
	Geometry::Vertex::SetColor( 1, &v, 1.f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.f );
	EXPECT_EQ( 255, v.rs );
	EXPECT_EQ( 0, v.gs );
	EXPECT_EQ( 127, v.bs );
	EXPECT_EQ( 0, v.as );
}

// The division by 44 rounds up, so 45 bytes need 2 vertices. The largest input is 97612893 * 44 +
// 3, hence 97612894. Computing ( bytes + 43 ) / 44 in 32 bits would wrap for it and give 0.
TEST( GeometryVertexTest, SizeInVertices )
{
	const struct { uint32_t bytes, vertices; } cases[] = { { 0, 0 }, { 1, 1 }, { 44, 1 }, { 45, 2 }, { 88, 2 }, { 0xFFFFFFFFu, 97612894u } };
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.vertices, Geometry::Vertex::SizeInVertices( c.bytes ) ) << c.bytes;
	}
}

TEST( GeometryTest, ParticleQuadWritesTwoTrianglesAndKeepsTheRest )
{
	Geometry::Vertex v[6];
	// z, u and v get distinct values beforehand, so the test can tell that the quad writer touches
	// position and colour but leaves these for whoever filled them earlier.
	for ( int i = 0; i < 6; ++i )
	{
		v[i].Zero();
		v[i].z = 9.f;
		v[i].u = float( i );
		v[i].v = float( -i );
	}
	const float c1[2] = { 0.f, 0.f }, c2[2] = { 1.f, 0.f }, c3[2] = { 0.f, 1.f }, c4[2] = { 1.f, 1.f };
	const float color[4] = { 1.f, 1.f, 1.f, 0.5f };
	Geometry::WriteParticleQuad( v, c1, c2, c3, c4, color );

	// The triangles are c3, c2, c1 and c3, c4, c2. They share the diagonal from c2 to c3 and wind
	// the same way, and together they cover the unit square once.
	const float* expected[6] = { c3, c2, c1, c3, c4, c2 };
	for ( int i = 0; i < 6; ++i )
	{
		EXPECT_EQ( expected[i][0], v[i].x ) << i;
		EXPECT_EQ( expected[i][1], v[i].y ) << i;
		EXPECT_EQ( 255, v[i].rs );
		EXPECT_EQ( 255, v[i].gs );
		EXPECT_EQ( 255, v[i].bs );
		EXPECT_EQ( 127, v[i].as );
		EXPECT_EQ( 9.f, v[i].z );
		EXPECT_EQ( float( i ), v[i].u );
		EXPECT_EQ( float( -i ), v[i].v );
	}
}

// Construction reserves storage but marks none of it as used. A count of zero gives a null pointer
// rather than an empty array, so callers must be ready for null vertex or index data.
TEST( GeometryTest, ConstructionAllocatesBothArrays )
{
	Geometry g( nullptr, Geometry::kIndexedTriangles, 4, 6, true );
	EXPECT_EQ( CPUResource::kGeometry, g.GetType() );
	EXPECT_NE( nullptr, g.GetVertexData() );
	EXPECT_NE( nullptr, g.GetIndexData() );
	EXPECT_EQ( 0u, g.GetVerticesUsed() );
	EXPECT_TRUE( g.GetStoredOnGPU() );
	EXPECT_TRUE( g.RequiresCopy() );

	Geometry empty( nullptr, Geometry::kTriangles, 0, 0, false );
	EXPECT_EQ( nullptr, empty.GetVertexData() );
	EXPECT_EQ( nullptr, empty.GetIndexData() );
}

// The setters clamp to the allocated size instead of growing the storage: asking for 10 yields 4
// vertices and 2 indices. Growing takes Resize or Append.
TEST( GeometryTest, UsedCountsStayWithinTheStorage )
{
	Geometry g( nullptr, Geometry::kTriangles, 4, 2, false );
	g.SetVerticesUsed( 10 );
	g.SetIndicesUsed( 10 );
	EXPECT_EQ( 4u, g.GetVerticesUsed() );
	EXPECT_EQ( 2u, g.GetIndicesUsed() );
}

TEST( GeometryTest, ResizeCases )
{
	// Preserving: the used vertices survive, the index storage goes with the two-argument form.
	Geometry g( nullptr, Geometry::kIndexedTriangles, 3, 3, false );
	for ( int i = 0; i < 3; ++i )
	{
		g.GetVertexData()[i] = MakeVertex( float( i ), float( 10 * i ) );
		// The indices are stored as 2, 1, 0, so the later check for 2 at position 0 fails if the
		// array is lost, zeroed or refilled in ascending order.
		g.GetIndexData()[i] = Geometry::Index( 2 - i );
	}
	g.SetVerticesUsed( 3 );
	g.SetIndicesUsed( 3 );

	// The vertex storage grows from 3 to 8 while the used count stays at 3. Naming the index count
	// again keeps the index storage and its contents.
	g.Resize( 8, 3, true );
	EXPECT_EQ( 8u, g.GetVerticesAllocated() );
	EXPECT_EQ( 3u, g.GetVerticesUsed() );
	EXPECT_EQ( 2.f, g.GetVertexData()[2].x );
	EXPECT_EQ( 2, g.GetIndexData()[0] );

	// From 8 to 2 vertices the used count drops from 3 to 2, and the vertices at the front are the
	// ones that survive.
	g.Resize( 2, 3, true ); // shrinking clamps the used count
	EXPECT_EQ( 2u, g.GetVerticesUsed() );
	EXPECT_EQ( 1.f, g.GetVertexData()[1].x );

	// Without an index count both index counters fall to 0 and the pointer becomes null, so
	// callers that still need indices must use the three-argument form.
	g.Resize( 5, true );
	EXPECT_EQ( 0u, g.GetIndicesAllocated() );
	EXPECT_EQ( 0u, g.GetIndicesUsed() );
	EXPECT_EQ( nullptr, g.GetIndexData() );

	// Not preserving: counts clamped, storage renewed.
	g.Resize( 1, 4, false );
	// The used count was 2 and is clamped to the single vertex now allocated. The used index count
	// was already 0 and stays there, although 4 indices are allocated.
	EXPECT_EQ( 1u, g.GetVerticesUsed() );
	EXPECT_EQ( 0u, g.GetIndicesUsed() );
	EXPECT_NE( nullptr, g.GetVertexData() );
	EXPECT_NE( nullptr, g.GetIndexData() );
}

// Three appends fill the 3 allocated vertices without growing; the fourth finds the storage full
// and doubles it to 6. Checking x for the four vertices proves that growth carries the old
// contents over. A pointer from GetVertexData should be fetched again after an Append.
TEST( GeometryTest, AppendGrowsByDoubling )
{
	Geometry g( nullptr, Geometry::kTriangleFan, 3, 0, false );
	for ( int i = 0; i < 3; ++i )
	{
		g.Append( MakeVertex( float( i ), 0.f ) );
	}
	EXPECT_EQ( 3u, g.GetVerticesAllocated() );
	g.Append( MakeVertex( 3.f, 0.f ) );
	EXPECT_EQ( 6u, g.GetVerticesAllocated() );
	EXPECT_EQ( 4u, g.GetVerticesUsed() );
	for ( int i = 0; i < 4; ++i )
	{
		EXPECT_EQ( float( i ), g.GetVertexData()[i].x );
	}
}

// Doubling 0 would stay 0, so growth from empty storage needs a starting size of its own. The test
// asks for room for at least 5 vertices and leaves the exact capacity open.
TEST( GeometryTest, AppendOnEmptyStorageGrows )
{
	Geometry g( nullptr, Geometry::kTriangleFan, 0, 0, false );
	ASSERT_EQ( nullptr, g.GetVertexData() );
	for ( int i = 0; i < 5; ++i )
	{
		g.Append( MakeVertex( float( i ), 1.f ) );
	}
	EXPECT_EQ( 5u, g.GetVerticesUsed() );
	EXPECT_GE( g.GetVerticesAllocated(), 5u );
	for ( int i = 0; i < 5; ++i )
	{
		EXPECT_EQ( float( i ), g.GetVertexData()[i].x );
	}
}

TEST( GeometryTest, PerVertexColors )
{
	Geometry g( nullptr, Geometry::kTriangles, 3, 0, false );
	EXPECT_EQ( nullptr, g.GetPerVertexColorData() );
	// Without an attached array there is nowhere to store a colour, so the call reports false, the
	// same answer as for an unchanged value.
	EXPECT_FALSE( g.SetVertexColor( 0, 0x11223344 ) );

	Geometry::ColorArray colors;
	// The colours live in the caller's array, which the geometry refers to and sizes to 3 entries
	// of white. The test reads results both from the array itself and through
	// GetPerVertexColorData.
	g.AttachPerVertexColors( &colors, 3 );
	ASSERT_EQ( 3u, colors.size() );
	EXPECT_EQ( ColorWhite(), colors[2] );

	// True means that a stored colour really changed. Index 3 is one past the end for 3 vertices
	// and is refused without touching the array.
	EXPECT_TRUE( g.SetVertexColor( 1, 0x11223344 ) );
	EXPECT_FALSE( g.SetVertexColor( 1, 0x11223344 ) ) << "unchanged value";
	EXPECT_FALSE( g.SetVertexColor( 3, 0x11223344 ) ) << "out of range";
	EXPECT_EQ( 0x11223344u, g.GetPerVertexColorData()[1] );

	// A second attach does not refill; resizing grows with white and never shrinks.
	colors[0] = 0;
	g.AttachPerVertexColors( &colors, 3 );
	EXPECT_EQ( 0u, colors[0] );
	g.Resize( 5, true );
	ASSERT_EQ( 5u, colors.size() );
	EXPECT_EQ( ColorWhite(), colors[4] );
	EXPECT_EQ( 0x11223344u, colors[1] );
	// Shrinking to 2 vertices leaves the array at 5 entries, so its size can exceed the vertex
	// count.
	g.Resize( 2, true );
	EXPECT_EQ( 5u, colors.size() );
}

// The copy gets vertex, index and extension storage of its own, with the used counts and the GPU
// flag taken over. The attached colour array and the proxy pointer stay with the original.
TEST( GeometryTest, CopyIsDeepAndLeavesColorsBehind )
{
	Geometry original( nullptr, Geometry::kIndexedTriangles, 3, 3, true );
	original.GetVertexData()[1] = MakeVertex( 4.f, 5.f );
	original.GetIndexData()[2] = 7;
	original.SetVerticesUsed( 2 );
	original.SetIndicesUsed( 3 );
	Geometry::ColorArray colors;
	original.AttachPerVertexColors( &colors, 3 );
	Geometry::ExtensionBlock* block = original.EnsureExtension();
	block->fInstanceCount = 4;
	block->fExtendedVertexData.resize( 2 );
	// Here the address serves just as a non-null value, so that the null proxy in the copy is a
	// visible change.
	block->fProxy = &colors;

	Geometry copy( original );
	EXPECT_EQ( Geometry::kIndexedTriangles, copy.GetPrimitiveType() );
	EXPECT_EQ( 2u, copy.GetVerticesUsed() );
	EXPECT_EQ( 3u, copy.GetIndicesUsed() );
	EXPECT_TRUE( copy.GetStoredOnGPU() );
	EXPECT_NE( original.GetVertexData(), copy.GetVertexData() );
	EXPECT_EQ( 4.f, copy.GetVertexData()[1].x );
	EXPECT_EQ( 7, copy.GetIndexData()[2] );
	EXPECT_EQ( nullptr, copy.GetPerVertexColorData() );
	ASSERT_NE( nullptr, copy.GetExtensionBlock() );
	EXPECT_NE( block, copy.GetExtensionBlock() );
	EXPECT_EQ( 4u, copy.GetExtensionBlock()->fInstanceCount );
	EXPECT_EQ( 2u, copy.GetExtensionBlock()->fExtendedVertexData.size() );
	EXPECT_EQ( nullptr, copy.GetExtensionBlock()->fProxy );
}

// A strip or fan of n vertices gives n - 2 triangles, a triangle list n / 3. In the strip the
// point (8, 8) lies in the triangle of vertices 1, 2 and 3, since 8 + 8 exceeds 10. Points on a
// corner count as hits, but a triangle without area does not, even for a point on its line.
TEST( GeometryTest, HitTestCases )
{
	using Points = std::vector<std::pair<float, float>>;
	const Points square = { { 0, 0 }, { 10, 0 }, { 0, 10 }, { 10, 10 } }; // strip order
	const Points fan = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
	const Points triangles = { { 0, 0 }, { 10, 0 }, { 0, 10 }, { 20, 20 }, { 30, 20 } }; // trailing pair ignored
	// With no change in x along the first edge, a test that divides by that difference would fail
	// here, hence one case inside and one outside.
	const Points vertical = { { 0, 0 }, { 0, 10 }, { 10, 0 } }; // first edge vertical
	const Points degenerate = { { 0, 0 }, { 5, 5 }, { 10, 10 } };
	const struct { const char* name; Geometry::Mode mode; Points points; float x, y; bool hit; } cases[] =
	{
		{ "strip inside first triangle", Geometry::kTriangleStrip, square, 2, 2, true },
		{ "strip inside second triangle", Geometry::kTriangleStrip, square, 8, 8, true },
		{ "strip outside", Geometry::kTriangleStrip, square, 11, 5, false },
		{ "strip on a corner", Geometry::kTriangleStrip, square, 0, 0, true },
		{ "strip of two vertices", Geometry::kTriangleStrip, { { 0, 0 }, { 10, 10 } }, 1, 1, false },
		{ "fan second triangle", Geometry::kTriangleFan, fan, 2, 8, true },
		{ "fan outside", Geometry::kTriangleFan, fan, -1, 5, false },
		{ "triangles first", Geometry::kTriangles, triangles, 1, 1, true },
		{ "triangles incomplete triple ignored", Geometry::kTriangles, triangles, 25, 20, false },
		{ "lines use sliding triples", Geometry::kLines, square, 8, 8, true },
		{ "line loop use sliding triples", Geometry::kLineLoop, square, 2, 2, true },
		{ "vertical first edge inside", Geometry::kTriangles, vertical, 2, 2, true },
		{ "vertical first edge outside", Geometry::kTriangles, vertical, 8, 8, false },
		{ "degenerate triangle never hits", Geometry::kTriangles, degenerate, 5, 5, false },
		{ "no vertices", Geometry::kTriangles, {}, 0, 0, false },
	};
	for ( const auto& c : cases )
	{
		std::unique_ptr<Geometry> g( MakeGeometry( c.mode, c.points ) );
		EXPECT_EQ( c.hit, g->HitTest( c.x, c.y ) ) << c.name;
	}
}

TEST( GeometryTest, HitTestOfIndexedTriangles )
{
	std::unique_ptr<Geometry> g( MakeGeometry( Geometry::kIndexedTriangles, { { 0, 0 }, { 10, 0 }, { 0, 10 }, { 10, 10 } } ) );
	EXPECT_FALSE( g->HitTest( 8, 8 ) ) << "no index data";

	// MakeGeometry allocates no indices, so this adds room for 6 and keeps the 4 vertices. The
	// index pointer is fetched after the resize, when the storage is final.
	g->Resize( 4, 6, true );
	Geometry::Index* indices = g->GetIndexData();
	const Geometry::Index values[6] = { 0, 1, 9, 1, 3, 2 }; // the first triple names a missing vertex
	memcpy( indices, values, sizeof( values ) );
	g->SetIndicesUsed( 3 );
	EXPECT_FALSE( g->HitTest( 2, 2 ) ) << "triple with an index beyond the vertices is skipped";
	// The second triple 1, 3, 2 covers the corner half of the square, so (8, 8) hits and (2, 2)
	// still misses. A bad triple is skipped without ending the search.
	g->SetIndicesUsed( 6 );
	EXPECT_TRUE( g->HitTest( 8, 8 ) );
	EXPECT_FALSE( g->HitTest( 2, 2 ) );
}

TEST( GeometryTest, ExtensionBlockData )
{
	LumoraVertexAttribute attributes[] =
	{
		{ "perVertex", 1, 0, 3, 0, 0 },  // 12 bytes per vertex: one extra slot
		{ "perInstance", 1, 0, 2, 0, 1 },
	};
	LumoraVertexExtension extension = { 0, 0, 0, 2, attributes };
	// Build hands over a raw pointer that the shared_ptr takes into ownership; the block then
	// shares the list with this test.
	std::shared_ptr<FormatExtensionList> list( FormatExtensionList::Build( nullptr, &extension ) );
	ASSERT_TRUE( list );

	Geometry g( nullptr, Geometry::kTriangles, 3, 0, true );
	EXPECT_EQ( nullptr, g.GetExtensionList() );
	// No extension block exists yet, so instancing is denied although the list has a per-instance
	// attribute.
	EXPECT_FALSE( Geometry::UsesInstancing( g.GetExtensionBlock(), list.get() ) );
	Geometry::ExtensionBlock* block = g.EnsureExtension();
	EXPECT_EQ( block, g.EnsureExtension() );
	block->SetExtensionList( list );
	EXPECT_EQ( list.get(), g.GetExtensionList() );
	EXPECT_EQ( 1u, block->fInstanceData.size() );
	EXPECT_TRUE( Geometry::UsesInstancing( block, list.get() ) );

	// Three vertices at 2 slots give the 6 that the count reports. The later requests for 2 and 0
	// vertices need less, and the storage stays as it is.
	block->UpdateData( true, 3 ); // stock + 1 extra slot per vertex
	int count = 0;
	EXPECT_NE( nullptr, g.GetWritableExtendedVertexData( &count ) );
	EXPECT_EQ( 6, count );
	block->UpdateData( false, 2 ); // never shrinks
	g.GetWritableExtendedVertexData( &count );
	EXPECT_EQ( 6, count );
	block->UpdateData( false, 0 );
	g.GetWritableExtendedVertexData( &count );
	EXPECT_EQ( 6, count );
}

// The attribute is per vertex, so the answer comes from the instance ID flag of the list alone. A
// block is still required: with null the result is false.
TEST( GeometryTest, UsesInstancingWithTheInstanceIDFlagAlone )
{
	LumoraVertexAttribute attributes[] = { { "a", 1, 0, 1, 0, 0 } };
	LumoraVertexExtension extension = { 0, 0, 1, 1, attributes };
	std::unique_ptr<FormatExtensionList> list( FormatExtensionList::Build( nullptr, &extension ) );
	ASSERT_TRUE( list );
	ASSERT_TRUE( list->HasInstanceID() );
	Geometry::ExtensionBlock block( nullptr );
	EXPECT_TRUE( Geometry::UsesInstancing( &block, list.get() ) );
	EXPECT_FALSE( Geometry::UsesInstancing( nullptr, list.get() ) );
}

// Requests round up to a power of two, but not below the pool's minimum: 1025 becomes 2048 and
// 5000 becomes 8192. For 0x80000001 the next power would be 2^32, which a uint32_t can't hold, so
// the pool returns null. The test doesn't delete what it gets; the geometries stay with the pool.
TEST( GeometryPoolTest, SizesArePowersOfTwoFromTheMinimum )
{
	GeometryPool pool( nullptr, 1024 );
	const struct { uint32_t request, size; } cases[] =
	{
		{ 0, 1024 }, { 1, 1024 }, { 1024, 1024 }, { 1025, 2048 }, { 1500, 2048 }, { 4096, 4096 }, { 5000, 8192 }
	};
	for ( const auto& c : cases )
	{
		Geometry* g = pool.GetOrCreate( c.request );
		ASSERT_NE( nullptr, g ) << c.request;
		EXPECT_EQ( c.size, g->GetVerticesAllocated() ) << c.request;
		EXPECT_EQ( Geometry::kTriangleStrip, g->GetPrimitiveType() );
		EXPECT_FALSE( g->GetStoredOnGPU() );
		EXPECT_EQ( 0u, g->GetVerticesUsed() );
	}
	EXPECT_EQ( nullptr, pool.GetOrCreate( 0x80000001u ) );
}

TEST( GeometryPoolTest, GeometriesComeBackAfterTwoSwaps )
{
	GeometryPool pool( nullptr, 1024 );
	Geometry* first = pool.GetOrCreate( 10 );
	// A used count other than 0 makes the reset visible when this geometry is handed out again.
	first->SetVerticesUsed( 7 );
	Geometry* second = pool.GetOrCreate( 10 );
	EXPECT_NE( first, second ) << "handed out twice in one frame";

	pool.Swap();
	// The geometries from the previous frame are held back for one more frame, so these two must
	// be different objects. After the second Swap they return in the order they were first handed
	// out.
	std::set<Geometry*> nextFrame = { pool.GetOrCreate( 10 ), pool.GetOrCreate( 10 ) };
	EXPECT_EQ( 0u, nextFrame.count( first ) );
	EXPECT_EQ( 0u, nextFrame.count( second ) );

	pool.Swap();
	Geometry* again = pool.GetOrCreate( 10 );
	EXPECT_EQ( first, again );
	EXPECT_EQ( 0u, again->GetVerticesUsed() ) << "the used count is reset when handed out";
	EXPECT_EQ( second, pool.GetOrCreate( 10 ) );
}

TEST( GeometryWriterTest, DefaultWriterCopiesWholeVertices )
{
	const GeometryWriter& writer = GeometryWriter::CopyGeometryWriter();
	EXPECT_EQ( nullptr, writer.source );
	EXPECT_EQ( 0x7FFF, writer.mask );
	EXPECT_EQ( 0, writer.offset );

	Geometry::Vertex source[3];
	for ( int i = 0; i < 3; ++i )
	{
		source[i] = MakeVertex( float( i ), float( i ) );
	}
	Geometry::Vertex destination[2];
	memset( destination, 0, sizeof( destination ) );
	const GeometryWriter::Context context = { 0, 44, 44, 0 };
	// Starting at source vertex 1 and copying 2 vertices puts source[1] and source[2] at the front
	// of the destination. Since the destination was cleared, the x values 1 and 2 can come just
	// from the copy.
	writer.writer( destination, source, &context, 1, 2 );
	EXPECT_EQ( 1.f, destination[0].x );
	EXPECT_EQ( 2.f, destination[1].x );
}
