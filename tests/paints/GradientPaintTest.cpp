// Gradient paints: the texels along the axis, the bitmap's orientation and the end colours.
#include "PaintsTestSupport.h"

#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Texture/Rtt_TextureResource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Rtt;
using PaintsTest::TestObserver;
using PaintsTest::TestRegistryHost;

namespace
{

// Checks the gradient first as a pure calculation, two colours in and a row of texels out, then as
// a bitmap, and last as a paint with a registered texture. Texel 0 holds color2 and texel 31 holds
// color1, and the expectations on single texels rest on that order. The direction shows up in the
// bitmap's orientation, while its shape stays 1 x 32. Color is a packed value, so the helpers
// unpack it to RGBA to look at channels and pack it again to compare.
RGBA
Texel( const Color* texels, int k )
{
	return RGBA::FromColor( texels[k] );
}

::testing::AssertionResult
SameBytes( RGBA expected, RGBA got )
{
	// Comparing the packed values covers all four channels at once.
	if ( expected.ToColor() == got.ToColor() ) { return ::testing::AssertionSuccess(); }
	// The casts to int make the channels print as numbers, since a byte would be streamed as a
	// character.
	return ::testing::AssertionFailure() << "expected (" << int( expected.r ) << "," << int( expected.g ) << ","
		<< int( expected.b ) << "," << int( expected.a ) << ") got (" << int( got.r ) << "," << int( got.g ) << ","
		<< int( got.b ) << "," << int( got.a ) << ")";
}

TEST( GradientTest, TexelsAlongTheAxis )
{
	struct Case
	{
		const char* name;
		RGBA color1, color2;
		int k;
		RGBA expected;
	};
	// Texel k lies k/31 of the way from color2 to color1, with fractions cut off. For texel 1, red
	// is 255 / 31 = 8.2, stored as 8, and blue is 255 * 30 / 31 = 246.8, stored as 246.
	const Case cases[] = {
		{ "red over blue, texel 0 is color2", { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, 0, { 0, 0, 255, 255 } },
		{ "red over blue, texel 31 is color1", { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, 31, { 255, 0, 0, 255 } },
		// Single-precision rounding: the alpha of an inner texel of two opaque colours is 254.
		{ "red over blue, texel 1", { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, 1, { 8, 0, 246, 254 } },
		{ "half-transparent red is premultiplied", { 255, 0, 0, 127 }, { 0, 0, 255, 255 }, 31, { 127, 0, 0, 127 } },
		{ "transparent colour is black", { 255, 255, 255, 0 }, { 0, 0, 0, 255 }, 31, { 0, 0, 0, 0 } },
	};
	for ( const Case& c : cases )
	{
		Color texels[GradientPaint::kTexelCount];
		GradientPaint::ComputeTexels( c.color1.ToColor(), c.color2.ToColor(), texels );
		EXPECT_TRUE( SameBytes( c.expected, Texel( texels, c.k ) ) ) << c.name;
	}
}

TEST( GradientTest, InnerTexelsRunMonotonicallyBetweenTheEnds )
{
	Color texels[GradientPaint::kTexelCount];
	// Going up from texel 0 means going from color2 to color1, so red climbs from 0 to 255 while
	// green falls from 200 to 0. Blue is 40 at both ends and exposes rounding loss.
	GradientPaint::ComputeTexels( RGBA{ 255, 0, 40, 255 }.ToColor(), RGBA{ 0, 200, 40, 255 }.ToColor(), texels );
	for ( int k = 1; k < GradientPaint::kTexelCount; k++ )
	{
		const RGBA prev = Texel( texels, k - 1 );
		const RGBA cur = Texel( texels, k );
		EXPECT_GE( cur.r, prev.r ) << k;
		EXPECT_LE( cur.g, prev.g ) << k;
		// Equal channels stay within one of their value (truncation only loses).
		EXPECT_LE( cur.b, 40 ) << k;
		EXPECT_GE( cur.b, 39 ) << k;
	}
}

TEST( GradientTest, BitmapShapeAndOrientation )
{
	struct Case { const char* name; int direction; S8 orientation; int degreesToUpright; };
	// The angle follows from the orientation as (1 - orientation) * 90: 1 gives 0, 0 gives 90, 3
	// gives -180 and 2 gives -90. Unknown and null names end up as "down", and the out-of-range
	// direction 7 behaves like "left".
	const Case cases[] = {
		{ "up", GradientPaint::DirectionForString( "up" ), 1, 0 },
		{ "right", GradientPaint::DirectionForString( "right" ), 0, 90 },
		{ "down", GradientPaint::DirectionForString( "down" ), 3, -180 },
		{ "left", GradientPaint::DirectionForString( "left" ), 2, -90 },
		{ "unknown name", GradientPaint::DirectionForString( "sideways" ), 3, -180 },
		{ "no name", GradientPaint::DirectionForString( nullptr ), 3, -180 },
		{ "beyond the table", 7, 2, -90 },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< BufferBitmap > bitmap( GradientPaint::NewBitmap( nullptr, ColorWhite(), ColorZero(), c.direction ) );
		EXPECT_EQ( c.orientation, bitmap->GetOrientation() ) << c.name;
		EXPECT_EQ( c.degreesToUpright, bitmap->DegreesToUpright() ) << c.name;
		EXPECT_EQ( 1u, bitmap->Width() ) << c.name;
		EXPECT_EQ( 32u, bitmap->Height() ) << c.name;
		EXPECT_EQ( BitmapSource::kRGBA, bitmap->GetFormat() ) << c.name;
		EXPECT_TRUE( bitmap->IsProperty( BitmapSource::kGradient ) ) << c.name;
		// The scales are (n - 1) / n of the bitmap's size: 31 / 32 = 0.96875 along the axis and 0
		// / 1 = 0 across it.
		EXPECT_FLOAT_EQ( 0.96875f, bitmap->GetVScale() ) << c.name;
		EXPECT_FLOAT_EQ( 0.0f, bitmap->GetUScale() ) << c.name;
	}
}

TEST( GradientTest, PaintRegistersItsBitmapAndKeepsItsAngle )
{
	TestRegistryHost host;
	TextureRegistry registry( host );

	struct Case { float angle; float rotation; };
	// An angle as tiny as 1e-8 has to come out as exactly no rotation; the float comparison with 0
	// is tight enough to tell the two apart.
	const Case cases[] = { { 0.0f, 0.0f }, { 1e-8f, 0.0f }, { 45.0f, 45.0f }, { -30.0f, -30.0f } };
	for ( const Case& c : cases )
	{
		std::unique_ptr< GradientPaint > paint(
			GradientPaint::New( registry, RGBA{ 255, 0, 0, 255 }.ToColor(), RGBA{ 0, 0, 255, 255 }.ToColor(), GradientPaint::kDown, c.angle ) );
		ASSERT_NE( nullptr, paint );
		EXPECT_EQ( Paint::kGradient, paint->GetType() );
		EXPECT_FLOAT_EQ( c.rotation, paint->GetTransform().GetRotation() ) << c.angle;
		// A new paint starts with this bit unset, so its texture coordinates count as still to be
		// computed.
		EXPECT_FALSE( paint->IsValid( Paint::kTextureTransformFlag ) );
		ASSERT_NE( nullptr, paint->GetBitmap() );
		EXPECT_NE( nullptr, paint->GetTexture() );
		EXPECT_EQ( RGBA( { 255, 0, 0, 255 } ).ToColor(), paint->GetColor1() );
		EXPECT_EQ( RGBA( { 0, 0, 255, 255 } ).ToColor(), paint->GetColor2() );
	}
}

TEST( GradientTest, SettingAnEndColourWritesOnlyThatTexel )
{
	TestRegistryHost host;
	TextureRegistry registry( host );
	std::unique_ptr< GradientPaint > paint(
		GradientPaint::New( registry, RGBA{ 255, 0, 0, 255 }.ToColor(), RGBA{ 0, 0, 255, 255 }.ToColor(), GradientPaint::kUp, 0.0f ) );
	TestObserver observer;
	paint->SetObserver( &observer );

	// The pointer is fetched once and read again after the setters, so they have to write into
	// this same buffer.
	const Color* texels = static_cast< const Color* >( paint->GetBitmap()->GetBits( nullptr ) );
	const Color inner = texels[1];

	const Color green = RGBA{ 0, 255, 0, 255 }.ToColor();
	paint->SetColor1( green );
	EXPECT_EQ( green, paint->GetColor1() );
	EXPECT_EQ( green, texels[31] );
	EXPECT_EQ( inner, texels[1] );
	// The counter is never reset here, so one invalidation per setter makes 1 and then 2.
	EXPECT_EQ( 1, observer.sceneInvalidations );

	paint->SetColor2( green );
	EXPECT_EQ( green, texels[0] );
	EXPECT_EQ( 2, observer.sceneInvalidations );
}

} // namespace
