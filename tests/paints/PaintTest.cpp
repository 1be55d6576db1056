// Paints: render-data updates, invalidation of the owner, premultiplied vertex colours,
// kind queries, effects and the kinds' own behaviour.
#include "PaintsTestSupport.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_CameraPaint.h"
#include "Display/Paint/Rtt_CompositePaint.h"
#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintEffect.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "File/Rtt_FilePath.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Rtt;
using PaintsTest::MakeColor;
using PaintsTest::TestObserver;
using PaintsTest::TestRegistryHost;

namespace
{

// Runs paints against plain receivers instead of a display. UpdatePaint passes blend state,
// textures and effect uniforms to a RenderData, UpdateColor writes the colour and per-vertex
// effect values into a Geometry, and the setters report changes to a TestObserver. Two sets of
// bits are involved: the paint's own validity flags, and the object bits that the observer
// collects in dirty. FakeEffect supplies known parameters and can count its deletions, which makes
// ownership visible.
RGBA
VertexColor( const Geometry::Vertex& v )
{
	return RGBA{ v.rs, v.gs, v.bs, v.as };
}

class PaintTest : public ::testing::Test
{
	protected:
		PaintTest() : fRegistry( fHost ) {}

		BitmapPaint* NewBitmapPaint( U32 w = 4, U32 h = 4 )
		{
			BufferBitmap* bitmap = new BufferBitmap( nullptr, w, h, BitmapSource::kRGBA, 1 );
			return BitmapPaint::NewForBitmap( fRegistry, bitmap, false );
		}

		// The registry is built over the host, so the host comes first and is destroyed last.
		TestRegistryHost fHost;
		TextureRegistry fRegistry;
};

// An effect whose parameters are uniforms or per-vertex values.
class FakeEffect : public MPaintEffect
{
	public:
		// hasData says whether there are parameters at all, and uniforms selects how they travel.
		// The optional counter goes up on destruction and has to outlive the effect.
		FakeEffect( bool hasData, bool uniforms, int* deletions = nullptr )
		: fHasData( hasData ), fUniforms( uniforms ), fDeletions( deletions )
		{
			// The four uniforms exist in either mode; GetEffectUniform hides them when the
			// parameters are per vertex.
			for ( int i = 0; i < 4; i++ ) { fUniform[i].reset( new Uniform( nullptr, Uniform::kVec4 ) ); }
		}
		~FakeEffect() override { if ( fDeletions ) { ++*fDeletions; } }

		bool HasEffectData() const override { return fHasData; }
		bool UsesUniforms() const override { return fUniforms; }
		// Per-vertex parameters have no uniforms.
		Uniform* GetEffectUniform( int index ) const override { return fUniforms ? fUniform[index].get() : nullptr; }
		void GetEffectVertexData( float out[4] ) const override { for ( int i = 0; i < 4; i++ ) { out[i] = fData[i]; } }
		// Only recorded, so that a test can see which paint claimed the effect.
		void SetOwnerPaint( Paint* paint ) override { owner = paint; }
		void PushEffectProxy( lua_State* L ) override { lua_pushliteral( L, "effect" ); }

		Paint* owner = nullptr;
		// Four different values, so that a mixed-up slot would show.
		float fData[4] = { 0.25f, 0.5f, 0.75f, 1.0f };

	private:
		bool fHasData;
		bool fUniforms;
		int* fDeletions;
		std::unique_ptr< Uniform > fUniform[4];
};

TEST_F( PaintTest, FirstUpdateForwardsBlendAndTextureLaterOnlyTheTexture )
{
	std::unique_ptr< Paint > paint( new Paint( fRegistry.GetDefault(), ColorWhite() ) );
	paint->SetBlend( RenderTypes::kAdditive );

	RenderData data;
	paint->UpdatePaint( data );
	EXPECT_EQ( BlendMode( RenderTypes::kAdditive, true ), data.fBlendMode );
	ASSERT_NE( nullptr, data.fFillTexture0 );
	EXPECT_EQ( fRegistry.GetDefault()->GetTexture(), data.fFillTexture0 );

	// The owner may have changed the render data meanwhile: only the texture comes back.
	data.fBlendMode = BlendMode();
	data.fFillTexture0 = nullptr;
	paint->UpdatePaint( data );
	EXPECT_EQ( BlendMode(), data.fBlendMode );
	EXPECT_NE( nullptr, data.fFillTexture0 );

	// Changing just the equation brings back the whole blend state, including the mode that was
	// overwritten above.
	paint->SetBlendEquation( RenderTypes::kSubtractEquation );
	paint->UpdatePaint( data );
	EXPECT_EQ( BlendMode( RenderTypes::kAdditive, true ), data.fBlendMode );
	EXPECT_EQ( RenderTypes::kSubtractEquation, data.fBlendEquation );
}

TEST_F( PaintTest, SettersInvalidateTheObserverOnlyOnChange )
{
	struct Case
	{
		const char* name;
		// A lambda without captures converts to a plain function pointer, which lets each setter
		// sit in the table.
		void ( *set )( Paint& );
		U16 bits;
	};
	const Case cases[] = {
		{ "colour", []( Paint& p ) { p.SetColor( MakeColor( 1, 2, 3, 4 ) ); }, 0x04 },
		{ "blend mode", []( Paint& p ) { p.SetBlend( BlendMode( BlendMode::kOne, BlendMode::kOne, BlendMode::kOne, BlendMode::kZero ) ); }, 0x02 },
		{ "blend type", []( Paint& p ) { p.SetBlend( RenderTypes::kMultiply ); }, 0x02 },
		{ "blend equation", []( Paint& p ) { p.SetBlendEquation( RenderTypes::kReverseSubtractEquation ); }, 0x02 },
	};
	for ( const Case& c : cases )
	{
		Paint paint;
		TestObserver observer;
		paint.SetObserver( &observer );

		c.set( paint );
		EXPECT_EQ( c.bits, observer.dirty ) << c.name;
		EXPECT_EQ( 1, observer.invalidations ) << c.name;

		observer.Reset();
		// The second call sets the value the paint already has and must not reach the observer
		// again.
		c.set( paint );
		EXPECT_EQ( 0, observer.invalidations ) << c.name << " set twice";
	}

	// The current blend type again: nothing.
	Paint paint;
	TestObserver observer;
	paint.SetObserver( &observer );
	// A new paint already blends as kNormal, and BlendMode() is the same state in its other form,
	// so neither call is a change.
	paint.SetBlend( RenderTypes::kNormal );
	paint.SetBlend( BlendMode() );
	EXPECT_EQ( 0, observer.invalidations );
}

TEST_F( PaintTest, InvalidateForwardsTheMatchingObjectBits )
{
	struct Case { U8 paintBit; U16 objectBits; };
	// Paint bits and object bits are numbered differently, and several paint bits can share an
	// object bit. Combined bits add up: 0x12 is 0x02 and 0x10, which map to 0x02 and 0x01, giving
	// 0x03. Bit 0x20 stays within the paint.
	const Case cases[] = {
		{ 0x01, 0x04 }, { 0x02, 0x02 }, { 0x04, 0x04 }, { 0x08, 0x02 }, { 0x10, 0x01 }, { 0x20, 0x00 },
		{ 0x12, 0x03 },
	};
	for ( const Case& c : cases )
	{
		Paint paint;
		TestObserver observer;
		paint.SetObserver( &observer );
		// Starting from all valid, the dirty flags afterwards hold just what Invalidate cleared.
		paint.SetValid( 0xFF );
		paint.Invalidate( c.paintBit );
		EXPECT_EQ( c.paintBit, paint.GetDirtyFlags() ) << int( c.paintBit );
		EXPECT_EQ( c.objectBits, observer.dirty ) << int( c.paintBit );
	}

	// Without observer the paint keeps its own bits.
	Paint orphan;
	orphan.Invalidate( Paint::kTextureTransformFlag );
	EXPECT_FALSE( orphan.IsValid( Paint::kTextureTransformFlag ) );
}

TEST_F( PaintTest, ColourReachesTheVerticesPremultiplied )
{
	struct Case
	{
		const char* name;
		Color color;
		U8 alpha;
		bool perVertex;
		Color perVertexColor;
		RGBA expected;
	};
	// The paint's alpha is multiplied by the object's, and the result scales the colour. For "both
	// alphas", 128 * 128 / 255 gives 64, then 200 * 64 / 255 gives 50 and 100 * 64 / 255 gives 25.
	// Per-vertex colours are taken as they are and only scaled by the paint: opaque white leaves
	// 200, 100, 50, 77 untouched, without multiplying by the 77.
	const Case cases[] = {
		{ "opaque", MakeColor( 10, 20, 30, 255 ), 255, false, 0, { 10, 20, 30, 255 } },
		{ "50% white", MakeColor( 255, 255, 255, 128 ), 255, false, 0, { 128, 128, 128, 128 } },
		{ "object alpha", MakeColor( 255, 255, 255, 255 ), 128, false, 0, { 128, 128, 128, 128 } },
		{ "both alphas", MakeColor( 200, 100, 0, 128 ), 128, false, 0, { 50, 25, 0, 64 } },
		{ "zero alpha", MakeColor( 255, 255, 255, 0 ), 255, false, 0, { 0, 0, 0, 0 } },
		{ "white over per-vertex", ColorWhite(), 255, true, MakeColor( 200, 100, 50, 77 ), { 200, 100, 50, 77 } },
		{ "tint over per-vertex", MakeColor( 255, 255, 255, 128 ), 255, true, MakeColor( 200, 100, 50, 255 ), { 100, 50, 25, 128 } },
	};
	for ( const Case& c : cases )
	{
		Geometry geometry( nullptr, Geometry::kTriangleStrip, 3, 0, false );
		// UpdateColor writes only as far as the used count, so without this line no vertex could
		// be relied on to be coloured.
		geometry.SetVerticesUsed( 3 );
		Geometry::ColorArray colors;
		if ( c.perVertex )
		{
			// Rows without perVertex skip this, leaving the paint's colour as the only source.
			geometry.AttachPerVertexColors( &colors, 3 );
			for ( U32 i = 0; i < 3; i++ ) { geometry.SetVertexColor( i, c.perVertexColor ); }
		}

		// The empty texture pointer shows that colouring the vertices needs no texture.
		Paint paint( SharedPtr< TextureResource >(), c.color );
		paint.UpdateColor( geometry, c.alpha );
		for ( U32 i = 0; i < 3; i++ )
		{
			const RGBA got = VertexColor( geometry.GetVertexData()[i] );
			EXPECT_EQ( c.expected.ToColor(), got.ToColor() ) << c.name << " vertex " << i
				<< ": " << int( got.r ) << "," << int( got.g ) << "," << int( got.b ) << "," << int( got.a );
		}
	}
}

TEST_F( PaintTest, UpdateColorStopsAtTheUsedVertices )
{
	Geometry geometry( nullptr, Geometry::kTriangleStrip, 4, 0, false );
	// Four vertices are allocated but two are in use, so index 1 is the last one written and index
	// 2 keeps its zeros.
	geometry.SetVerticesUsed( 2 );
	Paint paint( SharedPtr< TextureResource >(), MakeColor( 1, 2, 3, 255 ) );
	paint.UpdateColor( geometry, 255 );
	EXPECT_EQ( MakeColor( 1, 2, 3, 255 ), VertexColor( geometry.GetVertexData()[1] ).ToColor() );
	EXPECT_EQ( 0u, VertexColor( geometry.GetVertexData()[2] ).ToColor() );
}

TEST_F( PaintTest, KindQueries )
{
	std::unique_ptr< Paint > color( new Paint() );
	std::unique_ptr< BitmapPaint > bitmap( NewBitmapPaint() );
	std::unique_ptr< Paint > gradient( GradientPaint::New( fRegistry, ColorWhite(), ColorZero(), GradientPaint::kUp, 0.0f ) );
	std::unique_ptr< Paint > camera( new CameraPaint( fRegistry.GetVideoTexture() ) );
	// Held as a raw pointer because the composite takes over both paints and deletes them; a
	// unique_ptr here would delete this one twice.
	Paint* compositeBitmap = NewBitmapPaint();
	std::unique_ptr< Paint > composite( new CompositePaint( new Paint(), compositeBitmap ) );

	struct Case { const char* name; Paint* paint; Paint::Type query; Paint* expected; };
	// The kind asked for need not be the paint's own type. A gradient answers as a bitmap too, a
	// camera does not although it has a texture, and a composite returns itself for a colour but
	// its second paint for a bitmap.
	const Case cases[] = {
		{ "colour as colour", color.get(), Paint::kColor, color.get() },
		{ "colour as bitmap", color.get(), Paint::kBitmap, nullptr },
		{ "bitmap as bitmap", bitmap.get(), Paint::kBitmap, bitmap.get() },
		{ "bitmap as colour", bitmap.get(), Paint::kColor, nullptr },
		{ "gradient as gradient", gradient.get(), Paint::kGradient, gradient.get() },
		{ "gradient as bitmap", gradient.get(), Paint::kBitmap, gradient.get() },
		{ "gradient as sheet", gradient.get(), Paint::kImageSheet, nullptr },
		{ "camera as camera", camera.get(), Paint::kCamera, camera.get() },
		{ "camera as bitmap", camera.get(), Paint::kBitmap, nullptr },
		{ "composite as colour", composite.get(), Paint::kColor, composite.get() },
		{ "composite as bitmap", composite.get(), Paint::kBitmap, compositeBitmap },
		{ "composite as gradient", composite.get(), Paint::kGradient, nullptr },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, c.paint->AsPaint( c.query ) ) << c.name;
	}

	struct Textured { Paint* paint; bool textured; };
	// The composite counts as textured even though its first paint is a plain colour.
	const Textured textured[] = {
		{ color.get(), false }, { bitmap.get(), true }, { gradient.get(), true }, { camera.get(), true }, { composite.get(), true },
	};
	for ( const Textured& t : textured )
	{
		EXPECT_EQ( t.textured, t.paint->IsTextured() ) << t.paint->GetType();
	}
}

TEST_F( PaintTest, CompositeHandsBothTexturesAndOwnsBothPaints )
{
	BitmapPaint* first = NewBitmapPaint();
	BitmapPaint* second = NewBitmapPaint( 8, 8 );
	Texture* t1 = first->GetTexture();
	Texture* t2 = second->GetTexture();
	// If both textures were the same, the checks below could not notice swapped slots.
	ASSERT_NE( t1, t2 );

	CompositePaint composite( first, second );
	RenderData data;
	composite.UpdatePaint( data );
	EXPECT_EQ( t1, data.fFillTexture0 );
	EXPECT_EQ( t2, data.fFillTexture1 );
	EXPECT_EQ( t1, composite.GetTexture() );
	// The paints are deleted with the composite (the sanitizer build checks for leaks).
}

TEST_F( PaintTest, BitmapPaintsOfFiles )
{
	fHost.images["photo.png"] = { BitmapSource::kRGBA8888, 4, 2 };
	fHost.images["mask.png"] = { BitmapSource::kMask, 4, 2 };

	struct Case { const char* file; bool pathAsMask; bool expectPicture; bool expectFromPath; };
	// NewBitmap takes pictures only and is not given pathAsMask, so both photo.png rows expect one
	// from it. NewFromPath wants the file's kind to match the flag: a mask file passes only as a
	// mask, and a picture only without the flag.
	const Case cases[] = {
		{ "photo.png", false, true, true },
		{ "mask.png", false, false, false },
		{ "photo.png", true, true, false },
		{ "mask.png", true, false, true },
		{ "missing.png", false, false, false },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< BitmapPaint > picture( BitmapPaint::NewBitmap( nullptr, fRegistry, c.file, MPlatform::kResourceDir, 0 ) );
		EXPECT_EQ( c.expectPicture, nullptr != picture ) << c.file;

		FilePath path( c.file, MPlatform::kResourceDir );
		std::unique_ptr< BitmapPaint > fromPath( BitmapPaint::NewFromPath( nullptr, fRegistry, path, 0, c.pathAsMask ) );
		EXPECT_EQ( c.expectFromPath, nullptr != fromPath ) << c.file << ( c.pathAsMask ? " as mask" : "" );
		if ( fromPath ) { EXPECT_NE( nullptr, fromPath->GetBitmap() ); }
	}

	EXPECT_EQ( nullptr, BitmapPaint::NewForBitmap( fRegistry, nullptr, false ) );
}

TEST_F( PaintTest, BitmapTextureTransformIsCopied )
{
	std::unique_ptr< BitmapPaint > paint( NewBitmapPaint() );
	paint->GetTransform().SetProperty( Transform::kOriginX, 0.25f );
	paint->GetTransform().SetProperty( Transform::kRotation, 30.0f );
	paint->GetTransform().SetProperty( Transform::kScaleY, 2.0f );

	Transform t;
	paint->ApplyTextureTransform( t );
	EXPECT_FLOAT_EQ( 0.25f, t.GetX() );
	EXPECT_FLOAT_EQ( 30.0f, t.GetRotation() );
	EXPECT_FLOAT_EQ( 2.0f, t.GetYScale() );

	// A colour has no texture transform.
	Paint color;
	Transform untouched;
	color.ApplyTextureTransform( untouched );
	EXPECT_TRUE( untouched.GetMatrix().IsIdentity() );
}

TEST_F( PaintTest, CameraPaintTurnsItsCoordinatesAndAsksForThemAtOnce )
{
	CameraPaint paint( fRegistry.GetVideoTexture() );
	EXPECT_FALSE( paint.IsValid( Paint::kTextureTransformFlag ) );
	EXPECT_NE( nullptr, paint.GetTexture() );

	Transform t;
	t.SetProperty( Transform::kRotation, 10.0f );
	paint.ApplyTextureTransform( t );
	// The paint adds a quarter turn to the rotation already present, 10 + 90 = 100, and does not
	// overwrite it.
	EXPECT_FLOAT_EQ( 100.0f, t.GetRotation() );
}

TEST_F( PaintTest, EffectsMarkWhatTheirParametersNeed )
{
	struct Case
	{
		const char* name;
		bool hasData;
		bool uniforms;
		U8 paintBits;
		U16 objectBits;
	};
	// Object bits 0x12 are reported for any new effect. Per-vertex parameters add 0x04, the bit
	// that a colour change reports as well, because UpdateColor is what writes them into the
	// vertices.
	const Case cases[] = {
		{ "uniform parameters", true, true, Paint::kEffectUniformFlag, 0x12 },
		{ "vertex parameters", true, false, Paint::kEffectVertexDataFlag, 0x16 },
		{ "no parameters", false, true, 0, 0x12 },
	};
	for ( const Case& c : cases )
	{
		Paint paint;
		TestObserver observer;
		paint.SetObserver( &observer );
		paint.SetValid( 0xFF );

		// Allocated without a matching delete, since the paint owns the effect from SetEffect on.
		FakeEffect* effect = new FakeEffect( c.hasData, c.uniforms );
		paint.SetEffect( effect );
		EXPECT_EQ( c.paintBits, paint.GetDirtyFlags() ) << c.name;
		EXPECT_EQ( c.objectBits, observer.dirty ) << c.name;
		EXPECT_EQ( &paint, effect->owner ) << c.name;
		EXPECT_EQ( effect, paint.GetEffect() ) << c.name;

		observer.Reset();
		// The same pointer has to be recognised: replacing an effect deletes the old one, which
		// here would be the very effect being set.
		paint.SetEffect( effect );
		EXPECT_EQ( 0, observer.invalidations ) << c.name << ": same effect again";
	}
}

TEST_F( PaintTest, EffectParametersReachRenderDataAndVertices )
{
	// Declared before the paint, so that the counter still exists when an effect is destroyed
	// along with it.
	int deletions = 0;
	Paint paint;
	FakeEffect* uniforms = new FakeEffect( true, true, &deletions );
	paint.SetEffect( uniforms );

	RenderData data;
	paint.UpdatePaint( data );
	EXPECT_EQ( uniforms->GetEffectUniform( 0 ), data.fUserUniform0 );
	EXPECT_EQ( uniforms->GetEffectUniform( 3 ), data.fUserUniform3 );

	// Swapping to a per-vertex effect clears the old uniforms and writes vertex data.
	FakeEffect* vertexData = new FakeEffect( true, false, &deletions );
	paint.SetEffect( vertexData );
	// The replaced effect is deleted at once, so the uniforms pointer must not be used from here
	// on.
	EXPECT_EQ( 1, deletions );
	paint.UpdatePaint( data );
	// RenderData would otherwise keep pointing at a uniform that went away with the old effect.
	EXPECT_EQ( nullptr, data.fUserUniform0 );

	Geometry geometry( nullptr, Geometry::kTriangleStrip, 2, 0, false );
	geometry.SetVerticesUsed( 2 );
	paint.UpdateColor( geometry, 255 );
	EXPECT_FLOAT_EQ( 0.25f, geometry.GetVertexData()[1].ux );
	EXPECT_FLOAT_EQ( 1.0f, geometry.GetVertexData()[1].uw );
	// UpdateColor marks the data as written. The next call relies on this bit to skip the user
	// values, which is why the 9 put in by hand survives.
	EXPECT_TRUE( paint.IsValid( Paint::kEffectVertexDataFlag ) );

	// Once written, later colour updates leave the user data alone.
	geometry.GetVertexData()[1].ux = 9.0f;
	paint.UpdateColor( geometry, 255 );
	EXPECT_FLOAT_EQ( 9.0f, geometry.GetVertexData()[1].ux );

	// Null removes the effect and deletes it, bringing the count to 2.
	paint.SetEffect( nullptr );
	EXPECT_EQ( 2, deletions );
	EXPECT_EQ( nullptr, paint.GetEffect() );
}

TEST_F( PaintTest, PushEffectProxyPushesNilWithoutEffect )
{
	// This fixture has no Lua state of its own, so the test opens one and closes it at the end.
	lua_State* L = luaL_newstate();
	Paint paint;
	paint.PushEffectProxy( L );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	paint.SetEffect( new FakeEffect( true, true ) );
	paint.PushEffectProxy( L );
	EXPECT_STREQ( "effect", lua_tostring( L, -1 ) );
	lua_close( L );
}

TEST_F( PaintTest, DestroyedPaintHandsItsProxyToTheObserver )
{
	TestObserver observer;
	// The address is never used as a proxy here, only compared with what the observer recorded.
	LuaUserdataProxy* proxy = reinterpret_cast< LuaUserdataProxy* >( &observer ); // any distinct address
	{
		// The inner scope runs the paint's destructor before the checks, while the observer
		// outside it is still alive to receive the proxy.
		Paint paint;
		paint.SetObserver( &observer );
		paint.SetProxy( proxy );
	}
	ASSERT_EQ( 1u, observer.releasedProxies.size() );
	EXPECT_EQ( proxy, observer.releasedProxies[0] );

	// A detached proxy is the finalizer's business.
	{
		Paint paint;
		paint.SetObserver( &observer );
		paint.SetProxy( proxy );
		paint.DetachProxy();
	}
	// Still the one entry from the first paint: after DetachProxy the destructor has nothing to
	// hand over.
	EXPECT_EQ( 1u, observer.releasedProxies.size() );
}

} // namespace
