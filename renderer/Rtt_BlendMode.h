// The four blend factors the renderer compares and records: source colour, destination
// colour, source alpha, destination alpha.
#ifndef _Rtt_BlendMode_H__
#define _Rtt_BlendMode_H__

#include "renderer/Rtt_RenderTypes.h"

#include <cstdint>

namespace Rtt
{

struct BlendMode
{
	typedef enum _Param : uint32_t
	{
		kZero = 0,
		kOne,
		kSrcColor,
		kOneMinusSrcColor,
		kDstColor,
		kOneMinusDstColor,
		kSrcAlpha,
		kOneMinusSrcAlpha,
		kDstAlpha,
		kOneMinusDstAlpha,
		kSrcAlphaSaturate,

		kNumParams,
		kUnknown = 12 // answered by ParamForString for names outside the table
	}
	Param;

	// Answers kUnknown for null or an unknown name.
	static Param ParamForString( const char* name );
	// Null above kSrcAlphaSaturate.
	static const char* StringForParam( uint32_t param );
	// The GL blend factor; any value above kSrcAlphaSaturate gives GL_SRC_ALPHA.
	static uint32_t GLenumForParam( uint32_t param );
	// The factor of a GL blend constant; kZero for anything else.
	static Param ParamForGLenum( uint32_t glFactor );
	// The GL equation; values outside the table give GL_FUNC_ADD.
	static uint32_t GLenumForBlendEquation( uint32_t equation );

	// one, one minus source alpha, for colour and alpha.
	BlendMode();
	BlendMode( Param srcColor, Param dstColor, Param srcAlpha, Param dstAlpha );
	BlendMode( RenderTypes::BlendType type, bool premultiplied );

	bool operator==( const BlendMode& rhs ) const;
	bool operator!=( const BlendMode& rhs ) const { return ! ( *this == rhs ); }

	Param fSrcColor;
	Param fDstColor;
	Param fSrcAlpha;
	Param fDstAlpha;
};

} // namespace Rtt

#endif // _Rtt_BlendMode_H__
