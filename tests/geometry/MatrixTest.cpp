// The affine matrix: identity marker, operation order, inversion, point and rectangle mapping.
#include "Display/Rtt_Matrix.h"

#include "Core/Rtt_Rect.h"
#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Rtt;
using GeometryTest::Near;

namespace
{

// Elements in the order the Matrix constructor takes them, so an initializer reads as the rows (a,
// b, tx) and (c, d, ty). A point maps to x' = a*x + b*y + tx and y' = c*x + d*y + ty.
struct Six { float a, b, tx, c, d, ty; };

::testing::AssertionResult Equals( const Six& e, const Matrix& m, float tolerance = 0.0f )
{
	// The marker has infinity in its first element, so it is refused before the elements are
	// compared. A match with { 1, 0, 0, 0, 1, 0 } therefore means an ordinary matrix with unit
	// elements.
	if ( m.IsIdentity() ) { return ::testing::AssertionFailure() << "matrix is the identity marker"; }
	const float got[6] = { m.A(), m.B(), m.Tx(), m.C(), m.D(), m.Ty() };
	const float want[6] = { e.a, e.b, e.tx, e.c, e.d, e.ty };
	for ( int i = 0; i < 6; i++ )
	{
		// Written as a negated <= because comparisons with NaN are false; a NaN element then
		// counts as a mismatch, which a plain > would let through.
		if ( ! ( std::fabs( got[i] - want[i] ) <= tolerance ) )
		{
			return ::testing::AssertionFailure() << "element " << i << ": expected " << want[i] << " got " << got[i];
		}
	}
	return ::testing::AssertionSuccess();
}

// Takes the point by value because ApplyToPoint writes in place. The caller's point survives, and
// calls can be nested to chain matrices.
Vertex2 Map( const Matrix& m, Vertex2 p )
{
	m.ApplyToPoint( p );
	return p;
}

} // namespace

TEST( Matrix, LayoutIsSixPackedFloatsWithInfinityMarkingIdentity )
{
	// Leaves no room for a separate identity flag or padding, which the raw copies of six floats
	// below depend on.
	EXPECT_EQ( 6 * sizeof( float ), sizeof( Matrix ) );

	Matrix m( 1, 2, 3, 4, 5, 6 );
	float raw[6];
	memcpy( raw, &m, sizeof( raw ) );
	for ( int i = 0; i < 6; i++ ) { EXPECT_EQ( (float)( i + 1 ), raw[i] ); }
	EXPECT_EQ( m.Data(), reinterpret_cast< const float* >( &m ) );

	Matrix identity;
	memcpy( raw, &identity, sizeof( raw ) );
	// The sign is tested too, since isinf also accepts negative infinity.
	EXPECT_TRUE( std::isinf( raw[0] ) && raw[0] > 0 );
	EXPECT_TRUE( identity.IsIdentity() );
	EXPECT_FALSE( m.IsIdentity() );
}

TEST( Matrix, NeutralOperationsKeepTheIdentityMarker )
{
	Matrix m;
	m.Translate( 0, 0 );
	m.Scale( 1, 1 );
	m.Rotate( 0 );
	m.Concat( Matrix() );
	// One neutral step that wrote out 1 and 0 elements would lose the marker, and the later steps
	// could not bring it back.
	EXPECT_TRUE( m.IsIdentity() );

	Matrix t;
	t.Translate( 3, -4 );
	// The first real operation has to replace the marker with unit elements before working on
	// them; otherwise the infinity would still be in a.
	EXPECT_TRUE( Equals( { 1, 0, 3, 0, 1, -4 }, t ) );

	Matrix s;
	s.Scale( 2, -3 );
	EXPECT_TRUE( Equals( { 2, 0, 0, 0, -3, 0 }, s ) );
}

TEST( Matrix, QuarterTurnsAreExact )
{
	struct Case { float degrees; Six expected; };
	// Whole turns drop out: 450 = 360 + 90, -270 = 90 - 360 and 36090 = 100 * 360 + 90 share one
	// expected matrix. Full turns expect written-out unit elements, not the marker that Rotate( 0
	// ) keeps.
	const Case cases[] =
	{
		{ 90, { 0, -1, 0, 1, 0, 0 } },
		{ 450, { 0, -1, 0, 1, 0, 0 } },
		{ -270, { 0, -1, 0, 1, 0, 0 } },
		{ -90, { 0, 1, 0, -1, 0, 0 } },
		{ 270, { 0, 1, 0, -1, 0, 0 } },
		{ 180, { -1, 0, 0, 0, -1, 0 } },
		{ -180, { -1, 0, 0, 0, -1, 0 } },
		{ 360, { 1, 0, 0, 0, 1, 0 } },
		{ -720, { 1, 0, 0, 0, 1, 0 } },
		{ 36090, { 0, -1, 0, 1, 0, 0 } },
		{ -1e-9f, { 1, 0, 0, 0, 1, 0 } }, // rounds to a full turn
	};
	for ( const Case& c : cases )
	{
		Matrix m;
		m.Rotate( c.degrees );
		// Compared with zero tolerance, so the tiny remainder that a float cosine of 90 degrees
		// leaves in place of 0 would fail.
		EXPECT_TRUE( Equals( c.expected, m ) ) << c.degrees << " degrees";
	}
}

TEST( Matrix, RotationTurnsClockwiseOnAYDownScreen )
{
	Matrix m;
	m.Rotate( 30 );
	const float cs = std::cos( 30.0f * 3.14159265f / 180.0f );
	const float sn = std::sin( 30.0f * 3.14159265f / 180.0f );
	EXPECT_TRUE( Equals( { cs, -sn, 0, sn, cs, 0 }, m, 1e-6f ) );
	// (1, 0) moves towards +y, which is down on screen.
	EXPECT_TRUE( Near( Vertex2{ cs, sn }, Map( m, Vertex2{ 1, 0 } ), 1e-6f ) );
}

TEST( Matrix, OperationsApplyAfterTheMatrix )
{
	// Translate, then rotate a quarter turn: the translation is rotated too.
	Matrix m;
	m.Translate( 10, 0 );
	m.Rotate( 90 );
	// The origin goes to (10, 0) and the turn takes that to (0, 10). Below, (0, 1) goes to (10, 1)
	// and then to (-1, 10).
	EXPECT_TRUE( Near( Vertex2{ 0, 10 }, Map( m, Vertex2{ 0, 0 } ) ) );
	EXPECT_TRUE( Near( Vertex2{ -1, 10 }, Map( m, Vertex2{ 0, 1 } ) ) );

	// Translate, then scale: the translation is scaled.
	Matrix s;
	s.Translate( 3, 4 );
	s.Scale( 2, 10 );
	// Scaling multiplies whole rows, translation included: tx = 3 * 2 = 6 and ty = 4 * 10 = 40.
	EXPECT_TRUE( Equals( { 2, 0, 6, 0, 10, 40 }, s ) );

	// Scale only one axis.
	Matrix k( 1, 2, 3, 4, 5, 6 );
	k.Scale( 1, 2 );
	// The factor 1 leaves the first row as it was, while 4, 5, 6 double to 8, 10, 12.
	EXPECT_TRUE( Equals( { 1, 2, 3, 8, 10, 12 }, k ) );
}

TEST( Matrix, ConcatAppliesTheOtherMatrixFirst )
{
	Matrix translate;
	translate.Translate( 5, 0 );
	Matrix scale;
	scale.Scale( 2, 3 );

	Matrix ts = translate;
	ts.Concat( scale ); // scale, then translate
	// (1, 1) scales to (2, 3) and then moves to (7, 3). In the other order below it moves to (6,
	// 1) and then scales to (12, 3).
	EXPECT_TRUE( Near( Vertex2{ 7, 3 }, Map( ts, Vertex2{ 1, 1 } ) ) );

	Matrix st = scale;
	st.Concat( translate ); // translate, then scale
	EXPECT_TRUE( Near( Vertex2{ 12, 3 }, Map( st, Vertex2{ 1, 1 } ) ) );

	// A general pair against mapping the point twice.
	Matrix m1( 1, 2, 3, -1, 0.5f, 7 );
	Matrix m2( 0, -1, 4, 2, 1, -2 );
	Matrix product = m1;
	product.Concat( m2 );
	const Vertex2 p = { 1.5f, -2 };
	// By hand, m2 takes (1.5, -2) to (6, -1) and m1 takes that to (7, 0.5). With no zero elements
	// in m1, a mixed-up product term is likely to show.
	EXPECT_TRUE( Near( Map( m1, Map( m2, p ) ), Map( product, p ) ) );

	// An identity on either side.
	Matrix identity;
	identity.Concat( m2 );
	// The receiver has to take over m2's elements as they are; multiplying with the marker's
	// infinity would give infinities or NaN.
	EXPECT_TRUE( Equals( { 0, -1, 4, 2, 1, -2 }, identity ) );
	Matrix unchanged = m1;
	unchanged.Concat( Matrix() );
	EXPECT_TRUE( Equals( { 1, 2, 3, -1, 0.5f, 7 }, unchanged ) );
}

TEST( Matrix, Inversion )
{
	struct Case { const char* name; Matrix m; bool singular; };
	Matrix rotated;
	rotated.Scale( 2, 3 );
	rotated.Rotate( 30 );
	rotated.Translate( -7, 11 );
	// The dependent rows have determinant 1 * 4 - 2 * 2 = 0. The last case has 1e-4 * 1e-4 = 1e-8,
	// which is not zero but is still expected to count as singular.
	const Case cases[] =
	{
		{ "diagonal", Matrix( 2, 0, 4, 0, 4, 8 ), false },
		{ "rotation, scale and translation", rotated, false },
		{ "shear", Matrix( 1, 0.5f, 2, 0.25f, 1, -3 ), false },
		{ "zero d on the diagonal", Matrix( 2, 0, 4, 0, 0, 1 ), true },
		{ "zero a on the diagonal", Matrix( 0, 0, 4, 0, 3, 1 ), true },
		{ "dependent rows", Matrix( 1, 2, 0, 2, 4, 5 ), true },
		{ "determinant below epsilon", Matrix( 1e-4f, 1e-5f, 0, 0, 1e-4f, 0 ), true },
	};
	for ( const Case& c : cases )
	{
		Matrix inverse;
		c.m.Invert( inverse );
		if ( c.singular )
		{
			// A singular matrix yields six zeros. The output starts as the identity and Equals
			// refuses the marker, so an Invert that left it untouched would fail here.
			EXPECT_TRUE( Equals( { 0, 0, 0, 0, 0, 0 }, inverse ) ) << c.name;
			continue;
		}
		for ( const Vertex2& p : { Vertex2{ 0, 0 }, Vertex2{ 3, -5 }, Vertex2{ -1.5f, 2 } } )
		{
			EXPECT_TRUE( Near( p, Map( inverse, Map( c.m, p ) ), 1e-4f ) ) << c.name;
		}
	}

	Matrix diagonal( 2, 0, 4, 0, 4, 8 );
	Matrix inverse;
	diagonal.Invert( inverse );
	// x' = 2x + 4 solves to x = 0.5x' - 2, and y' = 4y + 8 to y = 0.25y' - 2.
	EXPECT_TRUE( Equals( { 0.5f, 0, -2, 0, 0.25f, -2 }, inverse ) );

	// Preloaded with other elements so that the marker can only come from Invert writing it.
	Matrix identityInverse( 1, 2, 3, 4, 5, 6 );
	Matrix().Invert( identityInverse );
	EXPECT_TRUE( identityInverse.IsIdentity() );

	// In place.
	Matrix self( 0, -1, 4, 2, 1, -2 );
	const Matrix original = self;
	// Source and output are the same object, so an element overwritten before its last use would
	// spoil the rest. The copy above keeps the forward mapping: (3, 4) goes to (0, 8) and must
	// come back.
	self.Invert( self );
	EXPECT_TRUE( Near( Vertex2{ 3, 4 }, Map( self, Map( original, Vertex2{ 3, 4 } ) ), 1e-5f ) );
}

TEST( Matrix, ApplyToPointsMatchesApplyToPointForEveryCount )
{
	const Matrix m( 0.5f, -2, 3, 1.25f, 4, -6 );
	// Counts from 0 to 9 cover the empty call, odd and even lengths, and leftovers after groups of
	// two, four or eight.
	for ( S32 n = 0; n <= 9; n++ )
	{
		Vertex2 points[9];
		Vertex2 expected[9];
		for ( S32 i = 0; i < n; i++ )
		{
			points[i] = Vertex2{ (float)i, (float)( 2 * i - 3 ) };
			// Taken before the batch call, which overwrites points. The comparison has no
			// tolerance, so both routes must round alike.
			expected[i] = Map( m, points[i] );
		}
		m.ApplyToPoints( points, n );
		for ( S32 i = 0; i < n; i++ ) { EXPECT_TRUE( Near( expected[i], points[i], 0 ) ) << n << " points, index " << i; }
	}

	Vertex2 untouched = { 1, 2 };
	// A negative count has to behave like an empty one and leave the vertex alone.
	m.ApplyToPoints( &untouched, -1 );
	Matrix().ApplyToPoints( &untouched, 1 );
	Matrix().ApplyToPoint( untouched );
	EXPECT_TRUE( Near( Vertex2{ 1, 2 }, untouched, 0 ) );
}

TEST( Matrix, ApplyToRectGivesTheBoundingBox )
{
	Matrix rotate30;
	rotate30.Rotate( 30 );
	Matrix mirrorTranslate;
	mirrorTranslate.Scale( -2, -3 );
	mirrorTranslate.Translate( 5, 7 );
	const Matrix shear( 1, 2, 0, 0, 1, 0 );

	struct Case { const char* name; Matrix m; Rect in; };
	// A negative scale swaps the ends: x' = -2x + 5 takes 1..3 to 3..-1 and y' = -3y + 7 takes
	// 2..5 to 1..-8, so the box has to be put back in order as (-1, -8, 3, 1).
	const Case cases[] =
	{
		{ "rotation", rotate30, Rect( -1, -2, 1, 2 ) },
		{ "negative scale", mirrorTranslate, Rect( 1, 2, 3, 5 ) },
		{ "shear", shear, Rect( 0, 0, 1, 1 ) },
		{ "quarter turn", Matrix( 0, -1, 10, 1, 0, 0 ), Rect( 0, 0, 4, 2 ) },
	};
	for ( const Case& c : cases )
	{
		// The expected box from the four mapped corners.
		Vertex2 corners[4];
		c.in.GetCorners( corners );
		// Starts empty, so the first mapped corner alone defines the box and the origin does not
		// creep in.
		Rect expected;
		for ( Vertex2 p : corners )
		{
			c.m.ApplyToPoint( p );
			expected.UnionPoint( p.x, p.y );
		}
		Rect r = c.in;
		c.m.ApplyToRect( r );
		EXPECT_NEAR( expected.xMin, r.xMin, 1e-5f ) << c.name;
		EXPECT_NEAR( expected.yMin, r.yMin, 1e-5f ) << c.name;
		EXPECT_NEAR( expected.xMax, r.xMax, 1e-5f ) << c.name;
		EXPECT_NEAR( expected.yMax, r.yMax, 1e-5f ) << c.name;
	}

	// The rotated rectangle's box, worked out by hand: half extents
	// (cos 30 + 2 sin 30, sin 30 + 2 cos 30).
	Rect r( -1, -2, 1, 2 );
	rotate30.ApplyToRect( r );
	const float hx = 0.8660254f + 1.0f;
	const float hy = 0.5f + 1.7320508f;
	EXPECT_NEAR( -hx, r.xMin, 1e-5f );
	EXPECT_NEAR( hx, r.xMax, 1e-5f );
	EXPECT_NEAR( -hy, r.yMin, 1e-5f );
	EXPECT_NEAR( hy, r.yMax, 1e-5f );
}

TEST( Matrix, ApplyToRectMapsAnEmptyRectangleToThePointOfTheTranslation )
{
	Matrix translate;
	translate.Translate( 5, 7 );
	Matrix turnAndMove;
	turnAndMove.Rotate( 30 );
	turnAndMove.Scale( 2, 3 );
	// Comes last so that the translation stays exactly (-4, 9); placed earlier, it would be turned
	// and scaled as well.
	turnAndMove.Translate( -4, 9 );

	struct Case { const char* name; Matrix m; Rect expected; };
	const Case cases[] =
	{
		{ "translation", translate, Rect( 5, 7, 5, 7 ) },
		{ "rotation, scale and translation", turnAndMove, Rect( -4, 9, -4, 9 ) },
		{ "shear with translation", Matrix( 1, 2, 3, 0, 1, -6 ), Rect( 3, -6, 3, -6 ) },
	};
	for ( const Case& c : cases )
	{
		Rect empty;
		ASSERT_TRUE( empty.IsEmpty() );
		c.m.ApplyToRect( empty );
		// A rectangle of zero size at one point is not empty: empty is a state of its own, which a
		// non-identity matrix ends.
		EXPECT_FALSE( empty.IsEmpty() ) << c.name;
		EXPECT_EQ( c.expected, empty ) << c.name;
	}

	// The identity leaves any rectangle alone, an empty one included.
	Rect empty;
	Matrix().ApplyToRect( empty );
	EXPECT_TRUE( empty.IsEmpty() );
	Rect r( 1, 2, 3, 4 );
	Matrix().ApplyToRect( r );
	EXPECT_EQ( Rect( 1, 2, 3, 4 ), r );
}

TEST( Matrix, ToMatrix3IsColumnMajor )
{
	float out[9];
	Matrix( 1, 2, 3, 4, 5, 6 ).ToMatrix3( out );
	// The columns follow one another: (a, c, 0), (b, d, 0), (tx, ty, 1).
	const float expected[9] = { 1, 4, 0, 2, 5, 0, 3, 6, 1 };
	for ( int i = 0; i < 9; i++ ) { EXPECT_EQ( expected[i], out[i] ) << i; }

	// The marker has to be expanded into ordinary unit elements, with no infinity reaching the
	// output.
	Matrix().ToMatrix3( out );
	const float unit[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	for ( int i = 0; i < 9; i++ ) { EXPECT_EQ( unit[i], out[i] ) << i; }
}
