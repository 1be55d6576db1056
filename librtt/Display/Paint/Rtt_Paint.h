// What fills or strokes a shape: a colour, and for the textured kinds an image, a frame of
// an image sheet, a two-colour gradient, two paints combined or the camera picture.
//
// Every paint owns a colour word (red in the lowest byte), a blend mode and equation, an
// optional effect, and a shared reference to a texture resource. It hands them to the
// renderer through the owner's render data when the owner is prepared. Changes set the
// paint's own dirty bits and forward the matching display-object bits to its observer, so
// that the next frame redoes only what changed.
#ifndef _Rtt_Paint_H__
#define _Rtt_Paint_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"
#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_Color.h"
#include "renderer/Rtt_RenderTypes.h"

struct lua_State;

namespace Rtt
{

class BitmapSource;
class Geometry;
class LuaUserdataProxy;
class MPaintEffect;
class MPaintObserver;
class MUserdataAdapter;
class Renderer;
class Texture;
class TextureResource;
class Transform;
struct RenderData;

class Paint
{
	public:
		typedef Array< Vertex2 > ArrayVertex2;

		// Set once by each class's constructor.
		typedef enum _Type
		{
			kColor = 0,
			kBitmap,
			kImageSheet,
			kGradient,
			kComposite,
			kCamera,

			kNumTypes
		}
		Type;

		// The paint's own pending work.
		typedef enum _DirtyFlags
		{
			kColorFlag = 0x01,
			kBlendFlag = 0x02, // blend mode or equation
			kEffectVertexDataFlag = 0x04, // per-vertex effect parameters
			kEffectUniformFlag = 0x08, // effect parameters kept in uniforms
			kTextureTransformFlag = 0x10, // texture transform or frame: rebuild texture coordinates

			kInitialDirtyFlags = kBlendFlag
		}
		DirtyFlags;

		// The Lua adapters of the paint kinds; the Lua side registers them.
		typedef enum _AdapterKind
		{
			kPaintAdapter = 0,
			kBitmapPaintAdapter,
			kImageSheetPaintAdapter,
			kGradientPaintAdapter,

			kNumAdapterKinds
		}
		AdapterKind;

		static void SetAdapterForKind( AdapterKind kind, const MUserdataAdapter* adapter );
		static const MUserdataAdapter* AdapterForKind( AdapterKind kind );

		// True when either is null or their colours differ.
		static bool ColorsDiffer( const Paint* a, const Paint* b );

		// The display-object bits a paint change forwards: 0x01 and 0x04 give 0x04 (colour),
		// 0x02 and 0x08 give 0x02 (paint), 0x10 gives 0x01 (geometry).
		static U16 ObserverBitsForDirtyBits( U8 bits );

		// The colour as it reaches the vertices: the alpha scaled by alpha, then red, green
		// and blue scaled by the resulting alpha (each step skipped at 255).
		static Color PremultipliedColor( Color color, U8 alpha );

	public:
		// A colour paint over the texture (a colour paint normally holds the registry's
		// 1 x 1 white texture; an empty reference gives no texture).
		Paint( const SharedPtr< TextureResource >& texture, Color color = ColorWhite() );
		Paint( const SharedPtr< TextureResource >& texture, U8 r, U8 g, U8 b, U8 a );
		// White, without texture.
		Paint();
		virtual ~Paint();

		Paint( const Paint& ) = delete;
		Paint& operator=( const Paint& ) = delete;

	public:
		// Copies the blend state (when changed), the texture and the effect uniforms (when
		// changed) into the render data.
		virtual void UpdatePaint( RenderData& data );
		// The resource's texture, null without resource.
		virtual Texture* GetTexture() const;
		// Nothing for every kind.
		virtual void Translate( float dx, float dy );
		// This paint when it answers for the kind, else null.
		virtual Paint* AsPaint( Type kind ) const;
		// Writes the paint's texture transform into t (nothing for a colour).
		virtual void ApplyTextureTransform( Transform& t ) const;
		// Maps generated texture coordinates (image-sheet frames); nothing in the base.
		virtual void AdjustTextureCoordinates( ArrayVertex2& texCoords ) const;
		// The adapter of the paint's Lua userdata (null until the Lua side registers it).
		virtual const MUserdataAdapter* GetAdapter() const;
		// The bitmap behind the texture, null for a colour.
		virtual BitmapSource* GetBitmap() const;

	public:
		Color GetColor() const { return fColor; }
		// Stores a different colour and invalidates the observer's colour.
		void SetColor( Color color );

		const BlendMode& GetBlendMode() const { return fBlendMode; }
		void SetBlend( const BlendMode& mode );
		// The mode of that blend type for this paint's premultiplied flag.
		void SetBlend( RenderTypes::BlendType type );
		RenderTypes::BlendType GetBlend() const;
		U8 GetBlendEquation() const { return fBlendEquation; }
		void SetBlendEquation( U8 equation );

		bool IsPremultiplied() const { return 0 != fPremultiplied; }

		Type GetType() const { return (Type)fType; }
		// A bitmap-based kind: 1 to 5.
		bool IsTextured() const;

		// dirty |= bits, and the observer gets the matching display-object bits.
		void Invalidate( U8 bits );
		bool IsValid( U8 bits ) const { return 0 == ( fDirtyFlags & bits ); }
		U8 GetDirtyFlags() const { return fDirtyFlags; }
		void SetValid( U8 bits ) { fDirtyFlags &= ~bits; }

		// Takes the effect over (null removes it); the old one is deleted.
		void SetEffect( MPaintEffect* effect );
		MPaintEffect* GetEffect() const { return fEffect; }
		// The effect's parameter proxy, or nil without effect.
		void PushEffectProxy( lua_State* L ) const;
		// Draws data painted with paint (may be null): through the paint's effect when it
		// has one. An effect program that reads the time keeps the scene redrawing.
		static void Draw( Renderer& renderer, const Paint* paint, const RenderData& data );

		// Writes the colour (scaled by alpha and premultiplied) into every used vertex, over
		// the geometry's per-vertex colours when it has them, and the effect's per-vertex
		// parameters when they changed.
		void UpdateColor( Geometry& geometry, U8 alpha );

		MPaintObserver* GetObserver() const { return fObserver; }
		void SetObserver( MPaintObserver* observer ) { fObserver = observer; }

		const SharedPtr< TextureResource >& GetTextureResource() const { return fTexture; }

		// The Lua userdata of the paint; the proxy code attaches it on first push and
		// detaches it from its finalizer.
		LuaUserdataProxy* GetProxy() const { return fProxy; }
		void SetProxy( LuaUserdataProxy* proxy ) { fProxy = proxy; }
		void DetachProxy() { fProxy = nullptr; }

	protected:
		void SetType( Type type ) { fType = (U8)type; }
		void SetTextureResource( const SharedPtr< TextureResource >& texture ) { fTexture = texture; }

	private:
		void InvalidateObserver( U16 bits );

	private:
		Color fColor;
		BlendMode fBlendMode;
		U8 fBlendEquation;
		U8 fPremultiplied;
		U8 fType;
		U8 fDirtyFlags;
		MPaintEffect* fEffect;
		LuaUserdataProxy* fProxy;
		MPaintObserver* fObserver;
		SharedPtr< TextureResource > fTexture;
};

} // namespace Rtt

#endif // _Rtt_Paint_H__
