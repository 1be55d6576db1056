/*
 * Translates between the names of blend types, equations, filters and wraps and their enum values,
 * and between the renderer's texture enums and those of Texture. Lookups compare exact,
 * case-sensitive names, and an unknown or null name falls back to the value 0 of its enum. Going
 * from factors back to a blend type works by building the mode of each candidate type and
 * comparing.
 */
#include "renderer/Rtt_RenderTypes.h"

#include "renderer/Rtt_BlendMode.h"

#include <cstring>

namespace Rtt
{

namespace
{

// Indexed by the BlendType value, so the order must follow the enum: "dstIn" stands at 10 because
// kDstIn is 10. A new type needs its name at the same position.
const char* const kBlendTypeNames[RenderTypes::kNumBlendTypes] =
{
	"normal", "add", "screen", "multiply",
	"clear", "src", "dst", "srcOver", "dstOver", "srcIn", "dstIn", "srcOut", "dstOut",
	"srcAtop", "dstAtop", "xor",
	"custom"
};

// Indexed by the BlendEquation value in the same way.
const char* const kBlendEquationNames[RenderTypes::kNumBlendEquations] =
{
	"add", "subtract", "reverseSubtract", "disabled"
};

bool Equal( const char* a, const char* b )
{
	return a && b && 0 == strcmp( a, b );
}

} // anonymous namespace

RenderTypes::BlendType RenderTypes::BlendTypeForString( const char* name )
{
	// Starts at 1 because "normal" ends in the same fallback as an unknown name.
	for ( int i = 1; i < kNumBlendTypes; ++i )
	{
		if ( Equal( name, kBlendTypeNames[i] ) )
		{
			return BlendType( i );
		}
	}
	return kNormal;
}

const char* RenderTypes::StringForBlendType( int type )
{
	return ( type > kNormal && type < kNumBlendTypes ) ? kBlendTypeNames[type] : kBlendTypeNames[kNormal];
}

bool RenderTypes::IsRestrictedBlendType( int type )
{
	// kCustom and numbers past the enum count as restricted too; negative numbers do not.
	return type > kMultiply;
}

RenderTypes::BlendType RenderTypes::BlendTypeForBlendMode( const BlendMode& mode, bool premultiplied )
{
	for ( int type = kNormal; type <= kMultiply; ++type )
	{
		// Simple types are tried first, so a mode that also equals a Porter-Duff operator is
		// reported under its simple name.
		if ( mode == BlendMode( BlendType( type ), premultiplied ) )
		{
			return BlendType( type );
		}
	}
	return PorterDuffForBlendMode( mode );
}

RenderTypes::BlendType RenderTypes::PorterDuffForBlendMode( const BlendMode& mode )
{
	// Differing colour and alpha factors go straight to kCustom without trying the operators.
	if ( mode.fSrcColor == mode.fSrcAlpha && mode.fDstColor == mode.fDstAlpha )
	{
		for ( int type = kClear; type <= kXor; ++type )
		{
			if ( mode == BlendMode( BlendType( type ), true ) )
			{
				return BlendType( type );
			}
		}
	}
	return kCustom;
}

RenderTypes::BlendEquation RenderTypes::BlendEquationForString( const char* name )
{
	for ( int i = 1; i < kNumBlendEquations; ++i )
	{
		if ( Equal( name, kBlendEquationNames[i] ) )
		{
			return BlendEquation( i );
		}
	}
	return kAddEquation;
}

const char* RenderTypes::StringForBlendEquation( int equation )
{
	return ( equation > kAddEquation && equation < kNumBlendEquations )
		? kBlendEquationNames[equation] : kBlendEquationNames[kAddEquation];
}

RenderTypes::TextureFilter RenderTypes::TextureFilterForString( const char* name )
{
	return Equal( name, "nearest" ) ? kNearestTextureFilter : kLinearTextureFilter;
}

const char* RenderTypes::StringForTextureFilter( int filter )
{
	return filter == kNearestTextureFilter ? "nearest" : "linear";
}

RenderTypes::TextureWrap RenderTypes::TextureWrapForString( const char* name )
{
	if ( Equal( name, "repeat" ) ) { return kRepeatWrap; }
	if ( Equal( name, "mirroredRepeat" ) ) { return kMirroredRepeatWrap; }
	return kClampToEdgeWrap;
}

const char* RenderTypes::StringForTextureWrap( int wrap )
{
	switch ( wrap )
	{
		case kRepeatWrap: return "repeat";
		case kMirroredRepeatWrap: return "mirroredRepeat";
		default: return "clampToEdge";
	}
}

RenderTypes::TextureFilter RenderTypes::Convert( Texture::Filter filter )
{
	return filter == Texture::kNearest ? kNearestTextureFilter : kLinearTextureFilter;
}

Texture::Filter RenderTypes::Convert( TextureFilter filter )
{
	return filter == kNearestTextureFilter ? Texture::kNearest : Texture::kLinear;
}

RenderTypes::TextureWrap RenderTypes::Convert( Texture::Wrap wrap )
{
	switch ( wrap )
	{
		case Texture::kRepeat: return kRepeatWrap;
		case Texture::kMirroredRepeat: return kMirroredRepeatWrap;
		default: return kClampToEdgeWrap;
	}
}

Texture::Wrap RenderTypes::Convert( TextureWrap wrap )
{
	switch ( wrap )
	{
		case kRepeatWrap: return Texture::kRepeat;
		case kMirroredRepeatWrap: return Texture::kMirroredRepeat;
		default: return Texture::kClampToEdge;
	}
}

} // namespace Rtt
