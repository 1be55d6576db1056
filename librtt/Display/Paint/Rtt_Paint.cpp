/*
 * Collects a paint's changes as dirty bits and delivers them in two steps: UpdatePaint copies
 * blend state, texture and effect uniforms into the render data, and UpdateColor writes the colour
 * and the per-vertex effect parameters into the geometry. Setters store the new value and tell the
 * observer which display-object bits to redo; without an observer the change waits in the paint
 * until the next update. The virtual methods answer for a plain colour, so that other kinds can
 * override them. The paint deletes its effect, but it only points to its observer and its Lua
 * proxy.
 */
#include "Display/Paint/Rtt_Paint.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_PaintEffect.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_Renderer.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const MUserdataAdapter* sAdapters[Paint::kNumAdapterKinds] = { nullptr, nullptr, nullptr, nullptr };

} // namespace

void
Paint::SetAdapterForKind( AdapterKind kind, const MUserdataAdapter* adapter )
{
	if ( kind >= 0 && kind < kNumAdapterKinds ) { sAdapters[kind] = adapter; }
}

const MUserdataAdapter*
Paint::AdapterForKind( AdapterKind kind )
{
	return ( kind >= 0 && kind < kNumAdapterKinds ) ? sAdapters[kind] : nullptr;
}

bool
Paint::ColorsDiffer( const Paint* a, const Paint* b )
{
	return ! a || ! b || a->GetColor() != b->GetColor();
}

U16
Paint::ObserverBitsForDirtyBits( U8 bits )
{
	// Several paint bits can share one result bit: 0x11 (colour and texture transform) gives 0x04
	// | 0x01 = 0x05.
	U16 result = 0;
	if ( bits & ( kColorFlag | kEffectVertexDataFlag ) ) { result |= 0x04; }
	if ( bits & ( kBlendFlag | kEffectUniformFlag ) ) { result |= 0x02; }
	if ( bits & kTextureTransformFlag ) { result |= 0x01; }
	return result;
}

Color
Paint::PremultipliedColor( Color color, U8 alpha )
{
	RGBA rgba = RGBA::FromColor( color );
	// Alpha must be scaled before premultiplying, because the colour channels are scaled by the
	// final alpha: opaque white with alpha 128 becomes 128 in all four channels.
	rgba.ModulateAlpha( alpha );
	rgba.PremultiplyAlpha();
	return rgba.ToColor();
}

Paint::Paint( const SharedPtr< TextureResource >& texture, Color color )
:	fColor( color ),
	fBlendMode(),
	fBlendEquation( RenderTypes::kAddEquation ),
	fPremultiplied( 1 ),
	fType( kColor ),
	fDirtyFlags( kInitialDirtyFlags ),
	fEffect( nullptr ),
	fProxy( nullptr ),
	fObserver( nullptr ),
	fTexture( texture )
{
}

Paint::Paint( const SharedPtr< TextureResource >& texture, U8 r, U8 g, U8 b, U8 a )
:	Paint( texture, RGBA{ r, g, b, a }.ToColor() )
{
}

Paint::Paint()
:	Paint( SharedPtr< TextureResource >(), ColorWhite() )
{
}

Paint::~Paint()
{
	delete fEffect;
	if ( LuaUserdataProxy* proxy = fProxy )
	{
		// The userdata may still be referenced from Lua: it is detached now (it reads nil
		// from then on) and the scene lets go of its reference after the frame.
		fProxy = nullptr;
		// Without an observer there is no scene to queue the release with, so the proxy is
		// detached at once.
		if ( fObserver ) { fObserver->QueueReleaseProxy( proxy ); }
		else { proxy->Detach(); }
	}
}

void
Paint::UpdatePaint( RenderData& data )
{
	// The blend state is copied only while its bit is set, so a paint that moves to another render
	// data must have kBlendFlag set again; a new paint starts with it set.
	if ( fDirtyFlags & kBlendFlag )
	{
		data.fBlendMode = fBlendMode;
		data.fBlendEquation = (RenderTypes::BlendEquation)fBlendEquation;
		fDirtyFlags &= ~kBlendFlag;
	}

	// No dirty bit tracks the texture, so it is copied on each call.
	data.fFillTexture0 = GetTexture();

	if ( fDirtyFlags & kEffectUniformFlag )
	{
		// An effect without parameters, or no effect, writes null into all four slots, which
		// clears the uniforms of an effect that was removed.
		const bool hasData = fEffect && fEffect->HasEffectData();
		data.fUserUniform0 = hasData ? fEffect->GetEffectUniform( 0 ) : nullptr;
		data.fUserUniform1 = hasData ? fEffect->GetEffectUniform( 1 ) : nullptr;
		data.fUserUniform2 = hasData ? fEffect->GetEffectUniform( 2 ) : nullptr;
		data.fUserUniform3 = hasData ? fEffect->GetEffectUniform( 3 ) : nullptr;
		fDirtyFlags &= ~kEffectUniformFlag;
	}
}

Texture*
Paint::GetTexture() const
{
	return fTexture.NotNull() ? fTexture->GetTexture() : nullptr;
}

void
Paint::Translate( float dx, float dy )
{
}

Paint*
Paint::AsPaint( Type kind ) const
{
	return kColor == kind ? const_cast< Paint* >( this ) : nullptr;
}

void
Paint::ApplyTextureTransform( Transform& t ) const
{
}

void
Paint::AdjustTextureCoordinates( ArrayVertex2& texCoords ) const
{
}

const MUserdataAdapter*
Paint::GetAdapter() const
{
	return AdapterForKind( kPaintAdapter );
}

BitmapSource*
Paint::GetBitmap() const
{
	return nullptr;
}

void
Paint::SetColor( Color color )
{
	if ( color != fColor )
	{
		fColor = color;
		InvalidateObserver( 0x04 );
	}
}

void
Paint::SetBlend( const BlendMode& mode )
{
	if ( mode != fBlendMode )
	{
		fDirtyFlags |= kBlendFlag;
		InvalidateObserver( 0x02 );
		fBlendMode = mode;
	}
}

void
Paint::SetBlend( RenderTypes::BlendType type )
{
	// Compares blend types, not modes: GetBlend turns the stored mode back into a type using the
	// premultiplied flag, and the same flag picks the mode stored below.
	if ( type != GetBlend() )
	{
		fDirtyFlags |= kBlendFlag;
		InvalidateObserver( 0x02 );
		fBlendMode = BlendMode( type, IsPremultiplied() );
	}
}

RenderTypes::BlendType
Paint::GetBlend() const
{
	return RenderTypes::BlendTypeForBlendMode( fBlendMode, IsPremultiplied() );
}

void
Paint::SetBlendEquation( U8 equation )
{
	if ( equation != fBlendEquation )
	{
		fDirtyFlags |= kBlendFlag;
		InvalidateObserver( 0x02 );
		fBlendEquation = equation;
	}
}

bool
Paint::IsTextured() const
{
	return fType >= kBitmap && fType < kNumTypes;
}

void
Paint::Invalidate( U8 bits )
{
	fDirtyFlags |= bits;
	InvalidateObserver( ObserverBitsForDirtyBits( bits ) );
}

void
Paint::InvalidateObserver( U16 bits )
{
	if ( fObserver && bits ) { fObserver->Invalidate( bits ); }
}

void
Paint::SetEffect( MPaintEffect* effect )
{
	// Setting the current effect again must stop here, since the code below would delete it and
	// then keep the dangling pointer.
	if ( effect == fEffect ) { return; }

	if ( effect && effect->HasEffectData() )
	{
		const bool uniforms = effect->UsesUniforms();
		fDirtyFlags |= uniforms ? kEffectUniformFlag : kEffectVertexDataFlag;
		InvalidateObserver( uniforms ? 0x02 : 0x04 );
	}

	if ( fEffect && fEffect->UsesUniforms() )
	{
		// The old parameters must leave the render data.
		fDirtyFlags |= kEffectUniformFlag;
		InvalidateObserver( 0x02 );
	}

	// Sent even for effects without parameters, or when removing one, because the program changes
	// as well (0x10) along with the paint (0x02).
	InvalidateObserver( 0x12 );

	delete fEffect;
	fEffect = effect;
	if ( effect ) { effect->SetOwnerPaint( this ); }
}

void
Paint::PushEffectProxy( lua_State* L ) const
{
	if ( fEffect )
	{
		fEffect->PushEffectProxy( L );
	}
	else
	{
		lua_pushnil( L );
	}
}

void
MPaintEffect::Draw( Renderer& renderer, const RenderData& data )
{
	renderer.Insert( &data );
}

void
Paint::Draw( Renderer& renderer, const Paint* paint, const RenderData& data )
{
	const MProgramEffect* effect = data.fProgram ? data.fProgram->GetShaderResource() : nullptr;
	renderer.TallyTimeDependency( effect && effect->GetUsesTime() );
	// A camera's picture changes by itself: the next frame is drawn again.
	renderer.TallyTimeDependency( paint && paint->AsPaint( kCamera ) );
	if ( paint && paint->fEffect ) { paint->fEffect->Draw( renderer, data ); }
	else { renderer.Insert( &data ); }
}

void
Paint::UpdateColor( Geometry& geometry, U8 alpha )
{
	const Color c = PremultipliedColor( fColor, alpha );
	const RGBA rgba = RGBA::FromColor( c );

	float userData[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
	// The parameters are fetched once and repeated in each vertex; the bit is cleared at the end
	// even when there is no effect.
	const bool writeUserData = fEffect && ( fDirtyFlags & kEffectVertexDataFlag );
	if ( writeUserData ) { fEffect->GetEffectVertexData( userData ); }

	const U32 n = geometry.GetVerticesUsed();
	Geometry::Vertex* vertices = geometry.GetVertexData();
	const uint32_t* perVertex = geometry.GetPerVertexColorData();
	// An opaque white result would multiply by 255 everywhere and change nothing, so the four
	// multiplications are skipped.
	const bool modulate = ( c != ColorWhite() );
	for ( U32 i = 0; i < n; i++ )
	{
		Geometry::Vertex& v = vertices[i];
		RGBA out = rgba;
		if ( perVertex )
		{
			out = RGBA::FromColor( perVertex[i] );
			if ( modulate )
			{
				out.r = RGBA::Multiply( out.r, rgba.r );
				out.g = RGBA::Multiply( out.g, rgba.g );
				out.b = RGBA::Multiply( out.b, rgba.b );
				out.a = RGBA::Multiply( out.a, rgba.a );
			}
		}
		v.rs = out.r;
		v.gs = out.g;
		v.bs = out.b;
		v.as = out.a;

		if ( writeUserData )
		{
			v.ux = userData[0];
			v.uy = userData[1];
			v.uz = userData[2];
			v.uw = userData[3];
		}
	}

	fDirtyFlags &= ~kEffectVertexDataFlag;
}

} // namespace Rtt
