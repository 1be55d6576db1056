// Circle, rectangle and rounded-rectangle tesselators: vertex counts, shapes, areas,
// strokes, texture coordinates and degenerate sizes.
#include "Display/Paths/Rtt_CircleTesselator.h"
#include "Display/Paths/Rtt_RectTesselator.h"
#include "Display/Paths/Rtt_RoundedRectTesselator.h"
#include "Display/Rtt_Transform.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Rtt;
using namespace GeometryTest;

namespace
{

// Kept as a double because the disc and rounded-corner areas are worked out in double before they
// are compared with StripArea.
const double kPi = 3.14159265358979;

// The tesselator is taken by non-const reference, so state left by one generation call can be read
// from the same object afterwards; the projective-factor tests do this after FillTexture.
Vertices Fill( FillTesselator& t )
{
	Vertices v;
	t.GenerateFill( v );
	return v;
}

Vertices Stroke( ShapeTesselator& t )
{
	Vertices v;
	t.GenerateStroke( v );
	return v;
}

// The default transform stands for the identity, so calls without one test only the mapping from
// shape to texture, plus any texture scale set on the tesselator.
Vertices FillTexture( FillTesselator& t, const Transform& transform = Transform() )
{
	Vertices v;
	t.GenerateFillTexture( v, transform );
	return v;
}

float Length( const Vertex2& p ) { return std::hypot( p.x, p.y ); }

} // namespace

// The table fits the floor of log2(radius), less one above 7, held to the range 1 to 8. So 7 gives
// 2, 7.5 gives 2 - 1 = 1, 8 gives 3 - 1 = 2 and 511 gives 8 - 1 = 7. The vertex counts in the
// circle and rounded-rectangle tests are built on these levels.
TEST( ShapeTesselator, SubdivisionLevelFollowsTheRadius )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const float inf = std::numeric_limits< float >::infinity();
	struct Case { float radius; S32 level; };
	// Radii sit just below and on the boundaries, such as 3.99 and 4 or 15.9 and 16, to pin where
	// a level starts. Zero, negative, NaN and infinite radii must still give a usable level, since
	// the vertex counts grow as a power of two with it.
	const Case cases[] =
	{
		{ 0, 1 }, { 0.5f, 1 }, { 3, 1 }, { 3.99f, 1 },
		{ 4, 2 }, { 5, 2 }, { 7, 2 },
		{ 7.5f, 1 }, // above 7 the level drops by one
		{ 8, 2 }, { 15.9f, 2 }, { 16, 3 }, { 31, 3 }, { 32, 4 },
		{ 511, 7 }, { 512, 8 }, { 1e6f, 8 },
		{ -5, 1 }, { nan, 1 }, { inf, 8 }, { -inf, 1 },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.level, ShapeTesselator::SubdivisionLevel( c.radius ) ) << "radius " << c.radius;
	}
}

TEST( ShapeTesselator, WidthSettersIgnoreNegativeWidths )
{
	// A width of -1 is a marker meaning that SetWidth is not called, so the real negative-width
	// case has to use another value, -4. A rejected setter leaves the earlier value, which is 0 on
	// a new tesselator: inner -2 with outer 5 reads back as 0 and 5.
	struct Case { const char* name; float inner; float outer; float width; float expectInner; float expectOuter; };
	const Case cases[] =
	{
		{ "both set", 3, 5, -1, 3, 5 },
		{ "negative inner", -2, 5, -1, 0, 5 },
		{ "negative outer", 3, -2, -1, 3, 0 },
		{ "width halves", -1, -1, 8, 4, 4 },
		{ "negative width", 3, 5, -4, 3, 5 },
		{ "zero width", 3, 5, 0, 0, 0 },
		{ "within epsilon of zero", 3, 5, -1e-8f, -0.5e-8f, -0.5e-8f },
	};
	for ( const Case& c : cases )
	{
		CircleTesselator t( 10 );
		t.SetInnerWidth( c.inner );
		t.SetOuterWidth( c.outer );
		if ( c.width != -1 ) { t.SetWidth( c.width ); }
		// Exact comparison works here because halving a float of this size loses no bits: 8 gives
		// 4 and 4, and even -1e-8 gives exactly half of itself on each side.
		EXPECT_EQ( c.expectInner, t.GetInnerWidth() ) << c.name;
		EXPECT_EQ( c.expectOuter, t.GetOuterWidth() ) << c.name;
	}
}

TEST( ShapeTesselator, StrokeTextureHasOnePairPerVertexPair )
{
	const S32 counts[] = { -3, 0, 1, 2, 5, 10 };
	for ( S32 n : counts )
	{
		CircleTesselator t( 5 );
		Vertices tex;
		t.GenerateStrokeTexture( tex, n );
		// An odd count drops its unpaired vertex: 5 gives 2 pairs and so 4 coordinates. Negative
		// counts need the guard because -3 / 2 is -1 in C++, which would expect a negative length.
		const S32 pairs = n > 0 ? n / 2 : 0;
		ASSERT_EQ( 2 * pairs, tex.Length() ) << n;
		for ( S32 i = 0; i < tex.Length(); i += 2 )
		{
			EXPECT_TRUE( Near( Vertex2{ 0.5f, 1.0f }, tex[i], 0 ) );
			EXPECT_TRUE( Near( Vertex2{ 0.5f, 0.0f }, tex[i + 1], 0 ) );
		}
	}
}

// With level L the fill has 16 * (2^L - 1) + 2 vertices and the stroke 8 * 2^L + 2. Radius 5 is
// level 2, giving 16 * 3 + 2 = 50 and 8 * 4 + 2 = 34. The announced counts must equal the
// generated lengths for positions and texture coordinates alike.
TEST( CircleTesselator, VertexCountsFollowTheSubdivisionLevel )
{
	struct Case { float radius; U32 fill; U32 stroke; };
	const Case cases[] =
	{
		{ 3, 18, 18 }, { 5, 50, 34 }, { 16, 114, 66 },
		{ 0, 18, 18 }, { 50, 16 * 15 + 2, 8 * 16 + 2 }, { 600, 16 * 255 + 2, 8 * 256 + 2 },
	};
	for ( const Case& c : cases )
	{
		CircleTesselator t( c.radius );
		t.SetWidth( 2 );
		EXPECT_EQ( c.fill, t.GetFillVertexCount() ) << c.radius;
		EXPECT_EQ( c.stroke, t.GetStrokeVertexCount() ) << c.radius;
		EXPECT_EQ( (S32)c.fill, Fill( t ).Length() ) << c.radius;
		EXPECT_EQ( (S32)c.stroke, Stroke( t ).Length() ) << c.radius;
		EXPECT_EQ( (S32)c.fill, FillTexture( t ).Length() ) << c.radius;
	}
}

TEST( CircleTesselator, FillIsAFanAroundTheCentreCoveringTheDisc )
{
	const float radius = 50;
	CircleTesselator t( radius );
	const Vertices v = Fill( t );
	ASSERT_TRUE( AllFinite( v ) );

	// Collects the rim points in order, without the centres, so that the polygon they form can be
	// measured apart from the strip.
	std::vector< Vertex2 > outline;
	for ( S32 i = 0; i < v.Length(); i++ )
	{
		if ( i % 2 )
		{
			EXPECT_TRUE( Near( Vertex2{ 0, 0 }, v[i], 0 ) ) << i; // every point is followed by the centre
			continue;
		}
		EXPECT_NEAR( radius, Length( v[i] ), 1e-3f ) << i;
		// A rim point that exactly equals the one before it is a strip repeat, not a new corner,
		// and is left out of the polygon.
		if ( outline.empty() || ! Near( outline.back(), v[i], 0 ) ) { outline.push_back( v[i] ); }
	}
	EXPECT_TRUE( Near( Vertex2{ radius, 0 }, v[0], 0 ) );
	EXPECT_TRUE( Near( v[0], outline.back(), 1e-3f ) ); // the fan closes where it started
	// The last rim point is the first one again, within tolerance, so it is removed to leave each
	// corner in the polygon once.
	outline.pop_back();

	const double disc = kPi * radius * radius;
	// The 2 percent allowance is for the flat edges: a polygon with its corners on the circle
	// covers slightly less than the disc.
	EXPECT_NEAR( disc, StripArea( v ), 0.02 * disc );
	// The strip's triangles do not overlap: they cover exactly the outline polygon.
	EXPECT_NEAR( OutlineArea( outline ), StripArea( v ), 1e-3 * disc );
}

TEST( CircleTesselator, StrokeAlternatesInnerAndOuterRing )
{
	// The inner ring lies at radius - inner, floored at 0: 20 - 2 gives 18, while 5 - 8 gives 0
	// instead of -3. The outer ring is not affected by that floor and stays at radius + outer,
	// here 5 + 1 = 6.
	struct Case { float radius; float inner; float outer; float expectInner; };
	const Case cases[] =
	{
		{ 20, 2, 3, 18 },
		{ 20, 0, 4, 20 },
		{ 5, 8, 1, 0 }, // the inner ring never passes the centre
	};
	for ( const Case& c : cases )
	{
		CircleTesselator t( c.radius );
		t.SetInnerWidth( c.inner );
		t.SetOuterWidth( c.outer );
		const Vertices v = Stroke( t );
		ASSERT_TRUE( AllFinite( v ) );
		for ( S32 i = 0; i + 1 < v.Length(); i += 2 )
		{
			EXPECT_NEAR( c.expectInner, Length( v[i] ), 1e-3f );
			EXPECT_NEAR( c.radius + c.outer, Length( v[i + 1] ), 1e-3f );
		}
		// Closed: the ring ends on its first direction.
		EXPECT_TRUE( Near( v[1], v[v.Length() - 1], 1e-3f ) );
	}
}

TEST( CircleTesselator, TextureCoordinatesFollowThePositions )
{
	const float radius = 16;
	CircleTesselator t( radius );
	const Vertices fill = Fill( t );

	// Identity: the disc onto the unit square.
	Vertices tex = FillTexture( t );
	ASSERT_EQ( fill.Length(), tex.Length() );
	for ( S32 i = 0; i < fill.Length(); i++ )
	{
		// Dividing by the radius brings positions into -1..1, and adding 1 and halving brings them
		// into 0..1. The point (16, 0) maps to (1, 0.5) and the centre to (0.5, 0.5).
		const Vertex2 expected = { ( fill[i].x / radius + 1 ) * 0.5f, ( fill[i].y / radius + 1 ) * 0.5f };
		EXPECT_TRUE( Near( expected, tex[i] ) ) << i;
	}

	// A bitmap texture scale (0 in y counts as 1), then a texture transform.
	t.SetTextureScale( 2, 0 );
	Transform transform;
	transform.SetProperty( Transform::kOriginX, 0.25f );
	transform.SetProperty( Transform::kScaleY, 3 );
	tex = FillTexture( t, transform );
	for ( S32 i = 0; i < fill.Length(); i++ )
	{
		const Vertex2 unit = { fill[i].x / radius, fill[i].y / radius };
		// Both scales work around the texture's centre and the origin is added afterwards,
		// unscaled. For the rim point (16, 0), u is 1 * 2 * 0.5 + 0.5 + 0.25 = 1.75; for (0, 16),
		// v is 3 * 0.5 + 0.5 = 2.
		const Vertex2 expected = { unit.x * 2 * 0.5f + 0.75f, unit.y * 3 * 0.5f + 0.5f };
		EXPECT_TRUE( Near( expected, tex[i] ) ) << i;
	}
}

// A zero radius keeps the level 1 vertex count of 18 with all fill triangles collapsed, so a
// caller that sizes buffers from the count needs no special case. Texture coordinates must stay
// finite although the radius they are relative to is 0.
TEST( CircleTesselator, ZeroRadiusGivesACollapsedButFiniteShape )
{
	CircleTesselator t( 0 );
	t.SetWidth( 4 );
	const Vertices fill = Fill( t );
	EXPECT_EQ( (S32)t.GetFillVertexCount(), fill.Length() );
	EXPECT_TRUE( AllFinite( fill ) );
	EXPECT_EQ( 0.0, StripArea( fill ) );
	const Vertices stroke = Stroke( t );
	EXPECT_TRUE( AllFinite( stroke ) );
	EXPECT_TRUE( AllFinite( FillTexture( t ) ) );

	Rect bounds;
	t.GetSelfBounds( bounds );
	EXPECT_EQ( Rect( 0, 0, 0, 0 ), bounds );
	EXPECT_FALSE( t.SetSelfBounds( 10, 10 ) ); // a circle is not resized
}

TEST( RectTesselator, PlainFillAndStroke )
{
	RectTesselator t( 10, 6 );
	t.SetInnerWidth( 1 );
	t.SetOuterWidth( 2 );
	EXPECT_EQ( ShapeTesselator::kRect, t.GetType() );
	EXPECT_EQ( ShapeTesselator::kTriangleStrip, t.GetFillPrimitive() );
	EXPECT_EQ( 4u, t.GetFillVertexCount() );
	EXPECT_EQ( 10u, t.GetStrokeVertexCount() );

	const Vertices fill = Fill( t );
	// The rectangle is centred on the origin, with y growing downwards. Strip order is top-left,
	// bottom-left, top-right, bottom-right, which differs from the stroke's order around the edge.
	const std::vector< Vertex2 > expectedFill = { { -5, -3 }, { -5, 3 }, { 5, -3 }, { 5, 3 } };
	ASSERT_EQ( 4, fill.Length() );
	for ( int i = 0; i < 4; i++ ) { EXPECT_TRUE( Near( expectedFill[i], fill[i], 0 ) ) << i; }

	const Vertices stroke = Stroke( t );
	ASSERT_EQ( 10, stroke.Length() );
	// Top-left inner point moves in by 1, its outer point out by 2; the loop closes.
	EXPECT_TRUE( Near( Vertex2{ -4, -2 }, stroke[0], 0 ) );
	EXPECT_TRUE( Near( Vertex2{ -7, -5 }, stroke[1], 0 ) );
	// Stroke pairs walk around the outline, so pair 2, at index 4, is the corner opposite the
	// first. Four corners and a repeat of the first pair make the 10 vertices.
	EXPECT_TRUE( Near( Vertex2{ 4, 2 }, stroke[4], 0 ) ); // bottom-right inner
	EXPECT_TRUE( Near( stroke[0], stroke[8], 0 ) );
	EXPECT_TRUE( Near( stroke[1], stroke[9], 0 ) );
	// The ring between the 14 x 10 outer and the 8 x 4 inner rectangle.
	EXPECT_NEAR( 14.0 * 10 - 8.0 * 4, StripArea( stroke ), 1e-4 );

	Rect bounds;
	t.GetSelfBounds( bounds );
	EXPECT_EQ( Rect( -5, -3, 5, 3 ), bounds );
}

// Width and height are judged separately: (-1, 8) on a 10 x 6 rectangle keeps the width 10 and
// takes the height 8. NaN is ignored like a negative size, whereas 0 is accepted. The call returns
// true even when both values are ignored.
TEST( RectTesselator, SetSelfBoundsIgnoresNegativeSizes )
{
	struct Case { float w; float h; float expectW; float expectH; };
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const Case cases[] = { { 20, 8, 20, 8 }, { -1, 8, 10, 8 }, { 20, -3, 20, 6 }, { 0, 0, 0, 0 }, { nan, nan, 10, 6 } };
	for ( const Case& c : cases )
	{
		RectTesselator t( 10, 6 );
		EXPECT_TRUE( t.SetSelfBounds( c.w, c.h ) );
		EXPECT_EQ( c.expectW, t.GetWidth() );
		EXPECT_EQ( c.expectH, t.GetHeight() );
	}
}

TEST( RectTesselator, CornerOffsetsDistortTheQuad )
{
	// Offsets are x, y pairs running around the quad: top-left 0 and 1, bottom-left 2 and 3,
	// bottom-right 4 and 5, top-right 6 and 7. The fill comes out in strip order, so offset index
	// 4 moves fill[3], not fill[2].
	RectTesselator t( 2, 2 );
	EXPECT_FALSE( t.HasCornerOffsets() );
	t.SetCornerOffset( 2, -1 ); // x2: bottom-left moves left
	t.SetCornerOffset( 4, 1 ); // x3: bottom-right moves right
	t.SetCornerOffset( 8, 5 ); // outside 0..7: ignored
	t.SetCornerOffset( -1, 5 );
	EXPECT_TRUE( t.HasCornerOffsets() );
	EXPECT_EQ( -1.0f, t.GetCornerOffset( 2 ) );
	// Reading outside 0..7 gives 0, and the ignored writes above leave no trace in the fill
	// checked next.
	EXPECT_EQ( 0.0f, t.GetCornerOffset( 8 ) );

	const Vertices fill = Fill( t );
	const std::vector< Vertex2 > expected = { { -1, -1 }, { -2, 1 }, { 1, -1 }, { 2, 1 } };
	for ( int i = 0; i < 4; i++ ) { EXPECT_TRUE( Near( expected[i], fill[i], 0 ) ) << i; }

	Rect bounds;
	t.GetSelfBounds( bounds );
	// The self bounds follow the moved corners, from -1 - 1 = -2 to 1 + 1 = 2 in x, while the
	// undistorted bounds keep the plain 2 x 2 size.
	EXPECT_EQ( Rect( -2, -1, 2, 1 ), bounds );
	t.GetUndistortedBounds( bounds );
	EXPECT_EQ( Rect( -1, -1, 1, 1 ), bounds );

	t.SetWidth( 0.5f );
	const Vertices stroke = Stroke( t );
	EXPECT_EQ( 10, stroke.Length() );
	EXPECT_TRUE( AllFinite( stroke ) );

	// Every offset back to zero: an undistorted rectangle again.
	t.SetCornerOffset( 2, 0 );
	// A leftover of 1e-9 counts as zero, so rounding noise does not keep the quad in its distorted
	// state.
	t.SetCornerOffset( 4, 1e-9f );
	EXPECT_FALSE( t.HasCornerOffsets() );
	const Vertices plain = Fill( t );
	EXPECT_TRUE( Near( Vertex2{ -1, 1 }, plain[1], 0 ) );
	for ( int i = 0; i < 4; i++ ) { EXPECT_EQ( 1.0f, t.GetProjectiveFactor( i ) ); }
}

// Checks the factors by their effect, not their values: at the point where the diagonals cross,
// perspective-correct interpolation along either diagonal must give the texture's centre. Without
// the weights, the two triangles of a distorted quad would each map the texture linearly and show
// a kink along their shared edge.
TEST( RectTesselator, ProjectiveFactorsMapTheTextureCentreToTheDiagonalsCrossing )
{
	struct Case { const char* name; float offsets[8]; };
	const Case cases[] =
	{
		{ "trapezoid", { 0, 0, -1, 0, 1, 0, 0, 0 } },
		{ "kite", { 0.5f, 0.2f, 0, 0.7f, -0.3f, 0, 0.1f, -0.4f } },
		{ "parallelogram", { 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0 } },
	};
	for ( const Case& c : cases )
	{
		RectTesselator t( 2, 2 );
		for ( int i = 0; i < 8; i++ ) { t.SetCornerOffset( i, c.offsets[i] ); }
		// Texture coordinates are generated before the factors are read, so the factors belong to
		// the offsets just set.
		const Vertices tex = FillTexture( t );
		const Vertices fill = Fill( t );
		float q[4];
		for ( int i = 0; i < 4; i++ ) { q[i] = t.GetProjectiveFactor( i ); }

		// Diagonals in strip order: 0 (top-left) to 3 (bottom-right), 1 (bottom-left) to 2 (top-right).
		const Vertex2 a = fill[0], b = fill[3], c2 = fill[1], d = fill[2];
		// Solves a + s(b - a) = c2 + r(d - c2) with cross products; den is zero only when the
		// diagonals are parallel or have no length, which none of these quads has. For the
		// trapezoid, b - a is (3, 2) and d - c2 is (3, -2), so den is -12, s is -4 / -12 = 1/3 and
		// r is -8 / -12 = 2/3.
		const float den = ( b.x - a.x ) * ( d.y - c2.y ) - ( b.y - a.y ) * ( d.x - c2.x );
		const float s = ( ( c2.x - a.x ) * ( d.y - c2.y ) - ( c2.y - a.y ) * ( d.x - c2.x ) ) / den;
		const float r = ( ( c2.x - a.x ) * ( b.y - a.y ) - ( c2.y - a.y ) * ( b.x - a.x ) ) / den;

		// Interpolating (u q, v q, q) linearly on screen, then dividing, gives the
		// texture point at the crossing: the centre of the texture.
		const float u1 = ( ( 1 - s ) * tex[0].x * q[0] + s * tex[3].x * q[3] ) / ( ( 1 - s ) * q[0] + s * q[3] );
		const float v1 = ( ( 1 - s ) * tex[0].y * q[0] + s * tex[3].y * q[3] ) / ( ( 1 - s ) * q[0] + s * q[3] );
		const float u2 = ( ( 1 - r ) * tex[1].x * q[1] + r * tex[2].x * q[2] ) / ( ( 1 - r ) * q[1] + r * q[2] );
		const float v2 = ( ( 1 - r ) * tex[1].y * q[1] + r * tex[2].y * q[2] ) / ( ( 1 - r ) * q[1] + r * q[2] );
		EXPECT_TRUE( Near( Vertex2{ 0.5f, 0.5f }, Vertex2{ u1, v1 } ) ) << c.name;
		EXPECT_TRUE( Near( Vertex2{ 0.5f, 0.5f }, Vertex2{ u2, v2 } ) ) << c.name;
	}

	// The trapezoid by hand: the crossing lies a third of the way down each diagonal
	// from the short edge, so its corners weigh 1.5 and the long edge's corners 3.
	RectTesselator trapezoid( 2, 2 );
	trapezoid.SetCornerOffset( 2, -1 );
	trapezoid.SetCornerOffset( 4, 1 );
	// The coordinates are dropped; the call is made so that the factors are read after texture
	// generation, as in the loop above.
	FillTexture( trapezoid );
	// Each value is the whole diagonal divided by the part from the crossing to the opposite
	// corner: 1 / (2/3) = 1.5 at the top and 1 / (1/3) = 3 at the bottom, listed in strip order.
	const float expected[4] = { 1.5f, 3, 1.5f, 3 };
	for ( int i = 0; i < 4; i++ ) { EXPECT_NEAR( expected[i], trapezoid.GetProjectiveFactor( i ), 1e-5f ) << i; }
}

TEST( RectTesselator, CollapsedQuadHasFiniteOutput )
{
	// Every corner moved onto the centre.
	RectTesselator t( 2, 2 );
	// In the order around the quad, top-left (-1, -1) gets (1, 1), bottom-left (-1, 1) gets (1,
	// -1), and so on, so all four corners land on (0, 0). The diagonals then have no length and no
	// single crossing, and the factors must fall back to 1.
	const float offsets[8] = { 1, 1, 1, -1, -1, -1, -1, 1 };
	for ( int i = 0; i < 8; i++ ) { t.SetCornerOffset( i, offsets[i] ); }
	t.SetWidth( 2 );
	EXPECT_TRUE( AllFinite( Fill( t ) ) );
	EXPECT_TRUE( AllFinite( FillTexture( t ) ) );
	EXPECT_TRUE( AllFinite( Stroke( t ) ) );
	for ( int i = 0; i < 4; i++ ) { EXPECT_EQ( 1.0f, t.GetProjectiveFactor( i ) ); }

	// Here the size itself is zero and no offsets are set, so the undistorted path also has to
	// cope with edges that have no direction.
	RectTesselator empty( 0, 0 );
	empty.SetWidth( 3 );
	EXPECT_TRUE( AllFinite( Fill( empty ) ) );
	EXPECT_TRUE( AllFinite( Stroke( empty ) ) );
	EXPECT_TRUE( AllFinite( FillTexture( empty ) ) );
}

TEST( RectTesselator, TextureCoordinates )
{
	struct Case { const char* name; float sx; float sy; float x; float rotation; Vertex2 expected[4]; };
	// Expected points are in strip order. Scale and rotation act around (0.5, 0.5): with scale 2,
	// u = 0 becomes -0.5 * 2 + 0.5 = -0.5. In the quarter turn the top-left point, (-0.5, -0.5)
	// from the centre, becomes (-0.5, 0.5), which is (0, 1).
	const Case cases[] =
	{
		{ "plain", 0, 0, 0, 0, { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } } },
		{ "bitmap scale, 0 counts as 1", 2, 0, 0, 0, { { -0.5f, 0 }, { -0.5f, 1 }, { 1.5f, 0 }, { 1.5f, 1 } } },
		{ "moved", 0, 0, 0.25f, 0, { { 0.25f, 0 }, { 0.25f, 1 }, { 1.25f, 0 }, { 1.25f, 1 } } },
		// The texture turns against the transform's rotation.
		{ "quarter turn", 0, 0, 0, 90, { { 0, 1 }, { 1, 1 }, { 0, 0 }, { 1, 0 } } },
	};
	for ( const Case& c : cases )
	{
		RectTesselator t( 4, 4 );
		t.SetTextureScale( c.sx, c.sy );
		Transform transform;
		transform.SetProperty( Transform::kOriginX, c.x );
		transform.SetProperty( Transform::kRotation, c.rotation );
		const Vertices tex = FillTexture( t, transform );
		ASSERT_EQ( 4, tex.Length() );
		for ( int i = 0; i < 4; i++ ) { EXPECT_TRUE( Near( c.expected[i], tex[i] ) ) << c.name << " " << i; }
	}
}

// With level L the rounded fill has 16 * (2^L - 1) + 14 vertices and the stroke 8 * 2^L + 10. The
// fill falls back to 4 vertices when the radius is 0 or a side is not positive. The stroke count
// depends on the radius alone, so radius 5 gives 42 even for an empty rectangle.
TEST( RoundedRectTesselator, VertexCounts )
{
	struct Case { float w; float h; float radius; U32 fill; U32 stroke; };
	const Case cases[] =
	{
		{ 100, 60, 0, 4, 26 }, // plain strip; the stroke still rounds its corners at level 1
		{ 100, 60, 3, 16 * 1 + 14, 8 * 2 + 10 },
		{ 100, 60, 10, 16 * 3 + 14, 8 * 4 + 10 },
		{ 100, 60, 20, 16 * 7 + 14, 8 * 8 + 10 },
		// Radius 100 clamps to 30 for the fill (level 3); the stroke keeps level 5 of 100.
		{ 100, 60, 100, 16 * 7 + 14, 8 * 32 + 10 },
		{ 0, 0, 5, 4, 8 * 4 + 10 },
		{ -10, 20, 5, 4, 8 * 4 + 10 },
	};
	for ( const Case& c : cases )
	{
		RoundedRectTesselator t( c.w, c.h, c.radius );
		t.SetWidth( 2 );
		EXPECT_EQ( c.fill, t.GetFillVertexCount() ) << c.radius;
		EXPECT_EQ( c.stroke, t.GetStrokeVertexCount() ) << c.radius;
		const Vertices fill = Fill( t );
		EXPECT_EQ( (S32)c.fill, fill.Length() ) << c.radius;
		EXPECT_EQ( (S32)c.stroke, Stroke( t ).Length() ) << c.radius;
		EXPECT_EQ( (S32)c.fill, FillTexture( t ).Length() ) << c.radius;
		EXPECT_TRUE( AllFinite( fill ) );
	}
}

TEST( RoundedRectTesselator, FillCoversTheRoundedRectangle )
{
	struct Case { float w; float h; float radius; };
	const Case cases[] = { { 100, 60, 10 }, { 40, 40, 20 }, { 80, 30, 200 }, { 50, 50, 0 } };
	for ( const Case& c : cases )
	{
		RoundedRectTesselator t( c.w, c.h, c.radius );
		const Vertices v = Fill( t );
		const float hw = c.w / 2, hh = c.h / 2;
		for ( S32 i = 0; i < v.Length(); i++ )
		{
			EXPECT_LE( std::fabs( v[i].x ), hw + 1e-4f ) << i;
			EXPECT_LE( std::fabs( v[i].y ), hh + 1e-4f ) << i;
		}
		// The expected area uses the clamped radius: 80 x 30 with radius 200 is measured as radius
		// 15, half the shorter side.
		const double r = std::min( (double)c.radius, (double)std::min( hw, hh ) );
		// Each corner's r x r square keeps a quarter disc, so the four corners together lose (4 -
		// pi) * r * r. For 100 x 60 with radius 10 that is about 86 of 6000.
		const double area = (double)c.w * c.h - ( 4 - kPi ) * r * r;
		// One strip with no overlapping triangles.
		EXPECT_NEAR( area, StripArea( v ), 0.01 * area ) << c.radius;
	}
}

TEST( RoundedRectTesselator, StrokeUsesTheUnclampedRadius )
{
	RoundedRectTesselator t( 20, 10, 50 );
	t.SetOuterWidth( 1 );
	const Vertices stroke = Stroke( t );
	ASSERT_TRUE( AllFinite( stroke ) );
	float maxX = 0;
	for ( S32 i = 0; i < stroke.Length(); i++ ) { maxX = std::max( maxX, std::fabs( stroke[i].x ) ); }
	EXPECT_GT( maxX, 10.0f ); // bulges past the fill

	// A sensible radius: inner points on arcs of radius - inner around the corner centres.
	RoundedRectTesselator u( 40, 20, 6 );
	u.SetInnerWidth( 2 );
	u.SetOuterWidth( 1 );
	const Vertices ring = Stroke( u );
	for ( S32 i = 0; i + 1 < ring.Length(); i += 2 )
	{
		// Corner centres lie one radius in from each side: 20 - 6 = 14 and 10 - 6 = 4. The inner
		// point picks the quadrant, and its outer partner is measured from the same centre, giving
		// 6 - 2 = 4 and 6 + 1 = 7.
		const Vertex2 centre = { ring[i].x > 0 ? 14.0f : -14.0f, ring[i].y > 0 ? 4.0f : -4.0f };
		EXPECT_NEAR( 4.0f, std::hypot( ring[i].x - centre.x, ring[i].y - centre.y ), 1e-3f ) << i;
		EXPECT_NEAR( 7.0f, std::hypot( ring[i + 1].x - centre.x, ring[i + 1].y - centre.y ), 1e-3f ) << i;
	}
	EXPECT_TRUE( Near( ring[0], ring[ring.Length() - 2], 1e-4f ) ); // closed
}

TEST( RoundedRectTesselator, TextureCoordinatesFollowThePositions )
{
	RoundedRectTesselator t( 40, 20, 5 );
	const Vertices fill = Fill( t );
	const Vertices tex = FillTexture( t );
	ASSERT_EQ( fill.Length(), tex.Length() );
	for ( S32 i = 0; i < fill.Length(); i++ )
	{
		EXPECT_TRUE( Near( Vertex2{ ( fill[i].x + 20 ) / 40, ( fill[i].y + 10 ) / 20 }, tex[i] ) ) << i;
	}

	Transform transform;
	transform.SetProperty( Transform::kOriginY, 0.5f );
	const Vertices moved = FillTexture( t, transform );
	for ( S32 i = 0; i < fill.Length(); i++ )
	{
		// The origin moves v by its full 0.5 on top of the centring 0.5, hence the 1.0, and u is
		// unchanged.
		EXPECT_TRUE( Near( Vertex2{ fill[i].x / 40 + 0.5f, fill[i].y / 20 + 1.0f }, moved[i] ) ) << i;
	}

	// A side of zero length maps to the texture's edge instead of dividing by zero.
	RoundedRectTesselator flat( 0, 20, 5 );
	EXPECT_TRUE( AllFinite( FillTexture( flat ) ) );
	EXPECT_TRUE( AllFinite( FillTexture( flat, transform ) ) );
}
