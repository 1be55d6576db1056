/*
 * Translates blend factors between their names, the Param enum and GL constants, and works out the
 * four factors of a blend type. The name and GL tables are both indexed by Param, so the
 * conversions are a lookup one way and a linear search the other. The constructor taking a blend
 * type starts from the premultiplied table, then adjusts the source factors for colours that are
 * not premultiplied.
 */
#include "renderer/Rtt_BlendMode.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace Rtt
{

namespace
{

// Entries must stay in the order of Param, as must those of kParamGLenums. A name missing at the
// end would leave a null pointer for strcmp in ParamForString.
const char* const kParamNames[BlendMode::kNumParams] =
{
	"zero", "one", "srcColor", "oneMinusSrcColor", "dstColor", "oneMinusDstColor",
	"srcAlpha", "oneMinusSrcAlpha", "dstAlpha", "oneMinusDstAlpha", "srcAlphaSaturate"
};

const uint32_t kParamGLenums[BlendMode::kNumParams] =
{
	GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
	GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE
};

// Source and destination factors of each blend type with premultiplied colours; the
// colour and alpha pairs are equal.
struct FactorPair
{
	BlendMode::Param src;
	BlendMode::Param dst;
};

// Indexed by blend type, so the row order must follow that enum. Multiply with an opaque source of
// 0.5 over 0.8 gives 0.5 x 0.8 + 0.8 x 0 = 0.4; screen gives 0.5 + 0.8 x 0.5 = 0.9. In the alpha
// pair GL reads the colour factors as the matching alpha values.
const FactorPair kPremultipliedFactors[RenderTypes::kNumBlendTypes] =
{
	{ BlendMode::kOne, BlendMode::kOneMinusSrcAlpha }, // normal
	{ BlendMode::kOne, BlendMode::kOne }, // add
	{ BlendMode::kOne, BlendMode::kOneMinusSrcColor }, // screen
	{ BlendMode::kDstColor, BlendMode::kOneMinusSrcAlpha }, // multiply
	{ BlendMode::kZero, BlendMode::kZero }, // clear
	{ BlendMode::kOne, BlendMode::kZero }, // src
	{ BlendMode::kZero, BlendMode::kOne }, // dst
	{ BlendMode::kOne, BlendMode::kOneMinusSrcAlpha }, // srcOver
	{ BlendMode::kOneMinusDstAlpha, BlendMode::kOne }, // dstOver
	{ BlendMode::kDstAlpha, BlendMode::kZero }, // srcIn
	{ BlendMode::kZero, BlendMode::kSrcAlpha }, // dstIn
	{ BlendMode::kOneMinusDstAlpha, BlendMode::kZero }, // srcOut
	{ BlendMode::kZero, BlendMode::kOneMinusSrcAlpha }, // dstOut
	{ BlendMode::kDstAlpha, BlendMode::kOneMinusSrcAlpha }, // srcAtop
	{ BlendMode::kOneMinusDstAlpha, BlendMode::kSrcAlpha }, // dstAtop
	{ BlendMode::kOneMinusDstAlpha, BlendMode::kOneMinusSrcAlpha }, // xor
	{ BlendMode::kOne, BlendMode::kOneMinusSrcAlpha }, // custom
};

} // anonymous namespace

BlendMode::Param BlendMode::ParamForString( const char* name )
{
	if ( name )
	{
		for ( uint32_t i = 0; i < kNumParams; ++i )
		{
			if ( 0 == strcmp( name, kParamNames[i] ) )
			{
				return Param( i );
			}
		}
	}
	return kUnknown;
}

const char* BlendMode::StringForParam( uint32_t param )
{
	return param < kNumParams ? kParamNames[param] : nullptr;
}

uint32_t BlendMode::GLenumForParam( uint32_t param )
{
	// Also covers kUnknown, so an unrecognised name passed on from ParamForString ends up as
	// GL_SRC_ALPHA.
	return param < kNumParams ? kParamGLenums[param] : GL_SRC_ALPHA;
}

BlendMode::Param BlendMode::ParamForGLenum( uint32_t glFactor )
{
	for ( uint32_t i = 0; i < kNumParams; ++i )
	{
		if ( kParamGLenums[i] == glFactor )
		{
			return Param( i );
		}
	}
	// The same answer as for GL_ZERO, so a caller cannot tell an unknown constant from a real zero
	// factor.
	return kZero;
}

uint32_t BlendMode::GLenumForBlendEquation( uint32_t equation )
{
	switch ( equation )
	{
		case RenderTypes::kSubtractEquation: return GL_FUNC_SUBTRACT;
		case RenderTypes::kReverseSubtractEquation: return GL_FUNC_REVERSE_SUBTRACT;
		default: return GL_FUNC_ADD;
	}
}

BlendMode::BlendMode()
:	fSrcColor( kOne ),
	fDstColor( kOneMinusSrcAlpha ),
	fSrcAlpha( kOne ),
	fDstAlpha( kOneMinusSrcAlpha )
{
}

BlendMode::BlendMode( Param srcColor, Param dstColor, Param srcAlpha, Param dstAlpha )
:	fSrcColor( srcColor ),
	fDstColor( dstColor ),
	fSrcAlpha( srcAlpha ),
	fDstAlpha( dstAlpha )
{
}

BlendMode::BlendMode( RenderTypes::BlendType type, bool premultiplied )
{
	// A type outside the table is treated as normal, which keeps the lookup within bounds.
	const int index = ( type >= 0 && type < RenderTypes::kNumBlendTypes ) ? type : RenderTypes::kNormal;
	const FactorPair& pair = kPremultipliedFactors[index];
	fSrcColor = pair.src;
	fDstColor = pair.dst;
	fSrcAlpha = pair.src;
	fDstAlpha = pair.dst;

	if ( ! premultiplied )
	{
		switch ( index )
		{
			case RenderTypes::kNormal:
			case RenderTypes::kSrcOver:
			case RenderTypes::kCustom:
				// Blending now multiplies the colour by its alpha. The alpha factor stays one:
				// alpha 0.5 over an empty target must give 0.5, not 0.5 x 0.5 = 0.25.
				fSrcColor = kSrcAlpha;
				break;
			case RenderTypes::kAdditive:
			case RenderTypes::kScreen:
				// Here the alpha factor changes as well, so a source alpha of 0.5 contributes 0.25
				// to the target's alpha.
				fSrcColor = kSrcAlpha;
				fSrcAlpha = kSrcAlpha;
				break;
			default:
				// multiply and the Porter-Duff operators keep their premultiplied factors.
				break;
		}
	}
}

bool BlendMode::operator==( const BlendMode& rhs ) const
{
	return fSrcColor == rhs.fSrcColor
		&& fDstColor == rhs.fDstColor
		&& fSrcAlpha == rhs.fSrcAlpha
		&& fDstAlpha == rhs.fDstAlpha;
}

} // namespace Rtt
