// Names of blend types, blend equations and texture sampling modes, and their mapping
// to the renderer's own values.
#ifndef _Rtt_RenderTypes_H__
#define _Rtt_RenderTypes_H__

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

struct BlendMode;

class RenderTypes
{
	public:
		typedef enum _BlendType : int
		{
			kNormal = 0,
			kAdditive,
			kScreen,
			kMultiply,

			// Porter-Duff operators.
			kClear,
			kSrc,
			kDst,
			kSrcOver,
			kDstOver,
			kSrcIn,
			kDstIn,
			kSrcOut,
			kDstOut,
			kSrcAtop,
			kDstAtop,
			kXor,

			kCustom,

			kNumBlendTypes
		}
		BlendType;

		typedef enum _BlendEquation : int
		{
			kAddEquation = 0,
			kSubtractEquation,
			kReverseSubtractEquation,
			kDisabledEquation,

			kNumBlendEquations
		}
		BlendEquation;

		typedef enum _TextureFilter : int
		{
			kLinearTextureFilter = 0,
			kNearestTextureFilter,

			kNumTextureFilters
		}
		TextureFilter;

		typedef enum _TextureWrap : int
		{
			kClampToEdgeWrap = 0,
			kRepeatWrap,
			kMirroredRepeatWrap,

			kNumTextureWraps
		}
		TextureWrap;

	public:
		// The type named exactly; "normal", null and unknown names give kNormal.
		static BlendType BlendTypeForString( const char* name );
		// The name for 1 to 16, "normal" otherwise.
		static const char* StringForBlendType( int type );
		// True above kMultiply.
		static bool IsRestrictedBlendType( int type );

		// kNormal to kMultiply when the mode equals that type's mode with the same flag
		// (checked in that order), otherwise PorterDuffForBlendMode.
		static BlendType BlendTypeForBlendMode( const BlendMode& mode, bool premultiplied );
		// kCustom unless colour and alpha factors agree; then the first Porter-Duff type
		// whose premultiplied mode equals the mode, else kCustom.
		static BlendType PorterDuffForBlendMode( const BlendMode& mode );

		static BlendEquation BlendEquationForString( const char* name );
		static const char* StringForBlendEquation( int equation );

		static TextureFilter TextureFilterForString( const char* name );
		static const char* StringForTextureFilter( int filter );
		static TextureWrap TextureWrapForString( const char* name );
		static const char* StringForTextureWrap( int wrap );

		static TextureFilter Convert( Texture::Filter filter );
		static Texture::Filter Convert( TextureFilter filter );
		static TextureWrap Convert( Texture::Wrap wrap );
		static Texture::Wrap Convert( TextureWrap wrap );
};

} // namespace Rtt

#endif // _Rtt_RenderTypes_H__
