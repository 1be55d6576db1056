// The per-object transform: property rules, the cached local matrix and its offsets.
#include "Display/Rtt_Transform.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

using namespace Rtt;
using GeometryTest::Near;

namespace
{

// Takes the point by value because ApplyToPoint rewrites its argument in place. The caller's
// vertex stays as it was, and a whole check fits in one expression.
Vertex2 Map( const Matrix& m, Vertex2 p )
{
	m.ApplyToPoint( p );
	return p;
}

} // namespace

TEST( Transform, StartsAsAValidIdentity )
{
	Transform t;
	EXPECT_TRUE( t.IsIdentity() );
	// Checked before the first GetMatrix call: a new transform counts its identity matrix as
	// already cached.
	EXPECT_TRUE( t.IsValid() );
	EXPECT_EQ( 0.0f, t.GetX() );
	EXPECT_EQ( 0.0f, t.GetY() );
	EXPECT_EQ( 0.0f, t.GetRotation() );
	EXPECT_EQ( 1.0f, t.GetXScale() );
	EXPECT_EQ( 1.0f, t.GetYScale() );
	EXPECT_TRUE( t.GetMatrix().IsIdentity() );
}

TEST( Transform, SetPropertyRules )
{
	struct Case
	{
		const char* name;
		Transform::Property kind;
		float value;
		float expected; // the property afterwards
		// Whether the change must drop the cached matrix, seen as IsValid turning false.
		bool invalidates;
	};
	// Each case runs on a new transform, so a refused or ignored change shows the default
	// afterwards: 1 for a scale, 0 for an origin or the rotation.
	const Case cases[] =
	{
		{ "x", Transform::kOriginX, 12.5f, 12.5f, true },
		{ "y", Transform::kOriginY, -3, -3, true },
		{ "rotation", Transform::kRotation, 45, 45, true },
		{ "x scale", Transform::kScaleX, 2, 2, true },
		{ "negative y scale", Transform::kScaleY, -1, -1, true },
		{ "zero x scale refused", Transform::kScaleX, 0, 1, false },
		{ "tiny y scale refused", Transform::kScaleY, 1e-8f, 1, false },
		{ "change below epsilon ignored", Transform::kOriginX, 1e-8f, 0, false },
		{ "same value", Transform::kRotation, 0, 0, false },
	};
	for ( const Case& c : cases )
	{
		Transform t;
		// Starts from an answered, valid matrix, so a false IsValid below can come from
		// SetProperty alone.
		t.GetMatrix();
		t.SetProperty( c.kind, c.value );
		EXPECT_EQ( c.expected, t.GetProperty( c.kind ) ) << c.name;
		EXPECT_EQ( ! c.invalidates, t.IsValid() ) << c.name;
	}

	Transform t;
	// Numbers that name no property must be harmless: the setter changes nothing and keeps the
	// cache, and the getter answers 0.
	t.SetProperty( (Transform::Property)7, 5 );
	EXPECT_TRUE( t.IsValid() );
	EXPECT_EQ( 0.0f, t.GetProperty( (Transform::Property)7 ) );
	EXPECT_EQ( 0.0f, t.GetProperty( (Transform::Property)-1 ) );
}

TEST( Transform, IncrementalChanges )
{
	Transform t;
	t.Translate( 3, 4 );
	t.Translate( 1, -1 );
	t.Rotate( 30 );
	t.Rotate( 15 );
	t.Scale( true, 2, 3 );
	// Multiplies the scale already there: 2 * 2 = 4 across and 3 * 0.5 = 1.5 down. Translate and
	// Rotate add up in the same way, 3 + 1 and 30 + 15.
	t.Scale( false, 2, 0.5f );
	EXPECT_FALSE( t.IsValid() );
	EXPECT_EQ( 4.0f, t.GetX() );
	EXPECT_EQ( 3.0f, t.GetY() );
	EXPECT_EQ( 45.0f, t.GetRotation() );
	EXPECT_EQ( 4.0f, t.GetXScale() );
	EXPECT_EQ( 1.5f, t.GetYScale() );
}

TEST( Transform, MatrixScalesThenRotatesThenTranslates )
{
	Transform t;
	t.SetProperty( Transform::kOriginX, 100 );
	t.SetProperty( Transform::kOriginY, 50 );
	t.SetProperty( Transform::kScaleX, 2 );
	t.SetProperty( Transform::kRotation, 90 );
	const Matrix& m = t.GetMatrix();
	// The changes above had invalidated the transform; asking for the matrix rebuilt it and made
	// it valid again.
	EXPECT_TRUE( t.IsValid() );
	EXPECT_FALSE( t.IsIdentity() );
	// (1, 0) -> scaled (2, 0) -> quarter turn (0, 2) -> moved (100, 52).
	EXPECT_TRUE( Near( Vertex2{ 100, 52 }, Map( m, Vertex2{ 1, 0 } ) ) );
	// The y scale is still 1, so (0, 1) stays (0, 1), turns to (-1, 0) and moves to (99, 50).
	EXPECT_TRUE( Near( Vertex2{ 99, 50 }, Map( m, Vertex2{ 0, 1 } ) ) );
}

TEST( Transform, AnchorAndTrimOffsets )
{
	const Vertex2 anchor = { -10, -5 };
	const Vertex2 trim = { 2, 3 };

	struct Case { const char* name; bool v1; const Vertex2* anchor; const Vertex2* trim; Vertex2 in; Vertex2 out; };
	// The anchor is added before scaling: (11, 5) becomes (1, 0), then (2, 0), then (102, 50). V1
	// also subtracts it from the position, 100 + 10 and 50 + 5. For the trim, (0, 0) becomes (-2,
	// -3), then (-4, -6), and adding (100, 50) and (2, 3) gives (98, 47).
	const Case cases[] =
	{
		// The anchor point lands on the position.
		{ "anchor", false, &anchor, nullptr, { 10, 5 }, { 100, 50 } },
		{ "anchor, other point", false, &anchor, nullptr, { 11, 5 }, { 102, 50 } },
		{ "no offsets", false, nullptr, nullptr, { 0, 0 }, { 100, 50 } },
		// In V1 compatibility the anchor also moves the position back.
		{ "anchor, V1", true, &anchor, nullptr, { 10, 5 }, { 110, 55 } },
		// R S (q - T) + p + T.
		{ "trim", false, nullptr, &trim, { 2, 3 }, { 102, 53 } },
		{ "trim, origin", false, nullptr, &trim, { 0, 0 }, { 98, 47 } },
	};
	for ( const Case& c : cases )
	{
		Transform t;
		// Set before the matrix is built, since switching the bit does not by itself drop a cached
		// matrix.
		t.SetV1Compatibility( c.v1 );
		t.SetProperty( Transform::kOriginX, 100 );
		t.SetProperty( Transform::kOriginY, 50 );
		t.Scale( true, 2, 2 );
		EXPECT_TRUE( Near( c.out, Map( t.GetMatrix( c.anchor, c.trim ), c.in ) ) ) << c.name;
	}
}

TEST( Transform, CachedMatrixIsRebuiltOnlyAfterAChange )
{
	Transform t;
	// This change is needed for the anchor to count: a new transform is already valid and would
	// answer its cached identity whatever offset is passed.
	t.Translate( 5, 0 );
	const Vertex2 anchor = { 1, 1 };
	EXPECT_TRUE( Near( Vertex2{ 6, 1 }, Map( t.GetMatrix( &anchor ), Vertex2{ 0, 0 } ) ) );
	// Valid: the cached matrix is answered and the new offset is not applied.
	EXPECT_TRUE( Near( Vertex2{ 6, 1 }, Map( t.GetMatrix(), Vertex2{ 0, 0 } ) ) );
	t.Invalidate();
	EXPECT_TRUE( Near( Vertex2{ 5, 0 }, Map( t.GetMatrix(), Vertex2{ 0, 0 } ) ) );
	// A property change drops the cache just as Invalidate does, so the new y shows up without a
	// further call.
	t.SetProperty( Transform::kOriginY, 7 );
	EXPECT_TRUE( Near( Vertex2{ 5, 7 }, Map( t.GetMatrix(), Vertex2{ 0, 0 } ) ) );
}

TEST( Transform, ResetKeepsTheCompatibilityBit )
{
	Transform t;
	t.SetV1Compatibility( true );
	t.Translate( 1, 2 );
	t.Rotate( 10 );
	t.Scale( true, 3, 3 );
	t.Reset();
	EXPECT_TRUE( t.IsIdentity() );
	EXPECT_TRUE( t.IsV1Compatibility() );
	EXPECT_EQ( 0.0f, t.GetX() );
	EXPECT_EQ( 1.0f, t.GetXScale() );

	t.SetV1Compatibility( false );
	// A second Reset with the bit off shows that Reset keeps the bit's value rather than turning
	// it on.
	t.Reset();
	EXPECT_FALSE( t.IsV1Compatibility() );
	// Switching compatibility does not invalidate the cached matrix.
	t.SetV1Compatibility( true );
	EXPECT_TRUE( t.IsValid() );
}
