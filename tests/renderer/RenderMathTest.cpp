// Matrix helpers (column-major, OpenGL conventions) and the precise clock.
#include "renderer/Rtt_RenderMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Rtt;

namespace
{

void ExpectNear( const float* expected, const float* actual, int n, float tolerance = 1e-5f )
{
	// EXPECT_NEAR does not stop the test, so one run reports each element that differs. A
	// tolerance of 0 demands exact values.
	for ( int i = 0; i < n; ++i )
	{
		EXPECT_NEAR( expected[i], actual[i], tolerance ) << "element " << i;
	}
}

} // anonymous namespace

TEST( RenderMathTest, TwoDimensionalTransformsMapPoints )
{
	const struct
	{
		const char* name;
		// Lambdas without captures convert to this plain function pointer, which gives makers with
		// different parameters one signature.
		void ( *make )( float[9] );
		float in[3];
		float out[3];
	}
	// The third component is 1 for a point and 0 for a direction, which is why translating (1, 1,
	// 0) leaves it unchanged. A positive angle turns the x axis towards the y axis.
	cases[] =
	{
		{ "rotate 90", []( float m[9] ) { Rotation3x3( 90.f, m ); }, { 1.f, 0.f, 1.f }, { 0.f, 1.f, 1.f } },
		{ "rotate -90", []( float m[9] ) { Rotation3x3( -90.f, m ); }, { 1.f, 0.f, 1.f }, { 0.f, -1.f, 1.f } },
		{ "translate", []( float m[9] ) { Translation3x3( 5.f, -2.f, m ); }, { 1.f, 1.f, 1.f }, { 6.f, -1.f, 1.f } },
		{ "translate a direction", []( float m[9] ) { Translation3x3( 5.f, -2.f, m ); }, { 1.f, 1.f, 0.f }, { 1.f, 1.f, 0.f } },
		{ "scale", []( float m[9] ) { Scale3x3( 2.f, 3.f, m ); }, { 1.f, 1.f, 1.f }, { 2.f, 3.f, 1.f } },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		float m[9];
		c.make( m );
		float out[3];
		MultiplyVec3Mat3( c.in, m, out );
		ExpectNear( c.out, out, 3 );
	}
}

TEST( RenderMathTest, TranslationSitsInTheThirdColumn )
{
	float m[9];
	Translation3x3( 7.f, 8.f, m );
	// Listed column by column, so the offsets sit at indices 6 and 7, not 2 and 5.
	const float expected[9] = { 1, 0, 0, 0, 1, 0, 7, 8, 1 };
	ExpectNear( expected, m, 9, 0.f );
}

TEST( RenderMathTest, Multiply3x3ComposesRightToLeft )
{
	// Scale then translate: T x S applied to (1, 1) gives (2 + 10, 2 + 20).
	float t[9], s[9], ts[9], st[9];
	Translation3x3( 10.f, 20.f, t );
	Scale3x3( 2.f, 2.f, s );
	Multiply3x3( t, s, ts );
	// The reverse order translates first, so the offset is scaled too: (1 + 10) x 2 = 22 and (1 +
	// 20) x 2 = 42.
	Multiply3x3( s, t, st );
	const float p[3] = { 1.f, 1.f, 1.f };
	float a[3], b[3];
	MultiplyVec3Mat3( p, ts, a );
	MultiplyVec3Mat3( p, st, b );
	const float expectedA[3] = { 12.f, 22.f, 1.f };
	const float expectedB[3] = { 22.f, 42.f, 1.f };
	ExpectNear( expectedA, a, 3 );
	ExpectNear( expectedB, b, 3 );
}

TEST( RenderMathTest, ProjectionTimesViewEqualsViewThenProjection )
{
	float view[16], projection[16], product[16];
	CreateViewMatrix( 1.f, 2.f, 5.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, view );
	CreatePerspectiveMatrix( 1.f, 1.5f, 0.5f, 100.f, projection );
	Multiply4x4( projection, view, product );

	const float points[][4] = { { 0.f, 0.f, 0.f, 1.f }, { 1.f, -2.f, 3.f, 1.f }, { -4.f, 0.5f, -1.f, 1.f } };
	for ( const auto& p : points )
	{
		float viewed[4], stepwise[4], combined[4];
		MultiplyVec4Mat4( p, view, viewed );
		MultiplyVec4Mat4( viewed, projection, stepwise );
		MultiplyVec4Mat4( p, product, combined );
		// The two routes round differently, hence a tolerance looser than the default. The results
		// are compared in clip space, before any division by w.
		ExpectNear( stepwise, combined, 4, 1e-4f );
	}
}

TEST( RenderMathTest, ViewMatrixMovesTheEyeToTheOriginLookingDownMinusZ )
{
	float view[16];
	// The eye is 10 units in front of the center along z, so the center must land at z = -10. The
	// third point, one unit above the eye, checks that up maps to +y.
	CreateViewMatrix( 3.f, 4.f, 10.f, 3.f, 4.f, 0.f, 0.f, 1.f, 0.f, view );
	const float eye[4] = { 3.f, 4.f, 10.f, 1.f };
	const float center[4] = { 3.f, 4.f, 0.f, 1.f };
	const float up[4] = { 3.f, 5.f, 10.f, 1.f };
	float out[4];
	MultiplyVec4Mat4( eye, view, out );
	const float origin[4] = { 0.f, 0.f, 0.f, 1.f };
	ExpectNear( origin, out, 4 );
	MultiplyVec4Mat4( center, view, out );
	const float ahead[4] = { 0.f, 0.f, -10.f, 1.f };
	ExpectNear( ahead, out, 4 );
	MultiplyVec4Mat4( up, view, out );
	const float above[4] = { 0.f, 1.f, 0.f, 1.f };
	ExpectNear( above, out, 4 );
}

TEST( RenderMathTest, OrthoMapsTheBoxToClipSpace )
{
	float ortho[16];
	// Bottom is 480 and top is 0, so y grows downwards: the corner (0, 0) maps to (-1, 1). With
	// near -1 and far 1, z only changes sign, so 1 becomes -1.
	CreateOrthoMatrix( 0.f, 320.f, 480.f, 0.f, -1.f, 1.f, ortho );
	const struct { float in[4]; float out[4]; } cases[] =
	{
		{ { 0.f, 0.f, 0.f, 1.f }, { -1.f, 1.f, 0.f, 1.f } },
		{ { 320.f, 480.f, 0.f, 1.f }, { 1.f, -1.f, 0.f, 1.f } },
		{ { 160.f, 240.f, 1.f, 1.f }, { 0.f, 0.f, -1.f, 1.f } },
	};
	for ( const auto& c : cases )
	{
		float out[4];
		MultiplyVec4Mat4( c.in, ortho, out );
		ExpectNear( c.out, out, 4 );
	}
}

TEST( RenderMathTest, PerspectiveElements )
{
	float m[16];
	const float fovy = 2.f * atanf( 0.5f ); // tan(fovy / 2) = 0.5
	CreatePerspectiveMatrix( fovy, 2.f, 1.f, 3.f, m );
	float expected[16] = { 0 };
	expected[0] = 1.f;   // 1 / (2 x 0.5)
	expected[5] = 2.f;   // 1 / 0.5
	expected[10] = -2.f; // -(1 + 3) / (3 - 1)
	// Column 2, row 3: sets clip w to -z. On the near plane, z = -1 gives clip z = 2 - 3 = -1 and
	// w = 1; on the far plane, z = -3 gives 6 - 3 = 3 and w = 3, so depth runs from -1 to 1 after
	// the division.
	expected[11] = -1.f;
	expected[14] = -3.f; // -2 x 3 x 1 / (3 - 1)
	ExpectNear( expected, m, 16 );
}

TEST( RenderMathTest, ClipToWindow )
{
	// Each axis is (clip / w + 1) / 2 x size, with no flip of y. In the last case 2 / 2 = 1, which
	// gives the full 320 and 480.
	const struct { float clip[4]; float width, height; float out[2]; } cases[] =
	{
		{ { 0.f, 0.f, 0.f, 1.f }, 320.f, 480.f, { 160.f, 240.f } },
		{ { -1.f, -1.f, 0.f, 1.f }, 320.f, 480.f, { 0.f, 0.f } },
		{ { 2.f, 2.f, 0.f, 2.f }, 320.f, 480.f, { 320.f, 480.f } }, // divided by w
	};
	for ( const auto& c : cases )
	{
		float out[2];
		ClipToWindow( c.clip, c.width, c.height, out );
		ExpectNear( c.out, out, 2 );
	}
}

TEST( RenderMathTest, PreciseTimeConvertsToWholeUnits )
{
	// The remainder is dropped, not rounded: 2999999 / 1000000 gives 2 and 2999999 / 1000 gives
	// 2999, while anything below one whole unit gives 0.
	EXPECT_FLOAT_EQ( 2.f, Rtt_PreciseAbsoluteToMilliseconds( 2999999ull ) );
	EXPECT_FLOAT_EQ( 2999.f, Rtt_PreciseAbsoluteToMicroseconds( 2999999ull ) );
	EXPECT_FLOAT_EQ( 0.f, Rtt_PreciseAbsoluteToMilliseconds( 999999ull ) );
	const uint64_t a = Rtt_GetPreciseAbsoluteTime();
	const uint64_t b = Rtt_GetPreciseAbsoluteTime();
	// Equal readings are allowed, since both may fall within one tick of the clock.
	EXPECT_LE( a, b );
}
