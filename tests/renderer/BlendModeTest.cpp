// Blend types, blend factors and equations with their GL values; texture sampling names;
// packed colours.
#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_Color.h"
#include "renderer/Rtt_RenderTypes.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

using namespace Rtt;

namespace
{

// Checks the conversions between names, enum values and GL constants for blending and texture
// sampling, and the arithmetic and byte layout of packed colours. Most tests walk a table and
// convert each row in both directions, then try inputs outside the table to pin down the fallback
// values. The large blend table feeds one test, which builds a mode from each row and compares its
// four factors as GL values. The tests share no changing state and can run in any order.
typedef BlendMode B;

// Each type has two rows, one per value of premultiplied. The factors differ between them for
// normal, add, screen, srcOver and custom; the other types use the same four factors either way.
struct BlendCase
{
	const char* name;
	RenderTypes::BlendType type;
	bool premultiplied;
	// Colour factors come first, then alpha. Straight normal scales the source colour by its alpha
	// but keeps GL_ONE for the alpha channel: a source alpha of 0.5 over an empty target then
	// stays 0.5, where GL_SRC_ALPHA would give 0.5 * 0.5 = 0.25.
	GLenum srcColor, dstColor, srcAlpha, dstAlpha;
};

// Every blend type with and without premultiplied colours, as GL factors.
const BlendCase kBlendCases[] =
{
	{ "normal", RenderTypes::kNormal, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
	{ "normal", RenderTypes::kNormal, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
	{ "add", RenderTypes::kAdditive, true, GL_ONE, GL_ONE, GL_ONE, GL_ONE },
	{ "add", RenderTypes::kAdditive, false, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE },
	{ "screen", RenderTypes::kScreen, true, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_COLOR },
	{ "screen", RenderTypes::kScreen, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR },
	{ "multiply", RenderTypes::kMultiply, true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA },
	{ "multiply", RenderTypes::kMultiply, false, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA },
	{ "clear", RenderTypes::kClear, true, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO },
	{ "clear", RenderTypes::kClear, false, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO },
	{ "src", RenderTypes::kSrc, true, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO },
	{ "src", RenderTypes::kSrc, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO },
	{ "dst", RenderTypes::kDst, true, GL_ZERO, GL_ONE, GL_ZERO, GL_ONE },
	{ "dst", RenderTypes::kDst, false, GL_ZERO, GL_ONE, GL_ZERO, GL_ONE },
	{ "srcOver", RenderTypes::kSrcOver, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
	{ "srcOver", RenderTypes::kSrcOver, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
	{ "dstOver", RenderTypes::kDstOver, true, GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE },
	{ "dstOver", RenderTypes::kDstOver, false, GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE },
	{ "srcIn", RenderTypes::kSrcIn, true, GL_DST_ALPHA, GL_ZERO, GL_DST_ALPHA, GL_ZERO },
	{ "srcIn", RenderTypes::kSrcIn, false, GL_DST_ALPHA, GL_ZERO, GL_DST_ALPHA, GL_ZERO },
	{ "dstIn", RenderTypes::kDstIn, true, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA },
	{ "dstIn", RenderTypes::kDstIn, false, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA },
	{ "srcOut", RenderTypes::kSrcOut, true, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_ONE_MINUS_DST_ALPHA, GL_ZERO },
	{ "srcOut", RenderTypes::kSrcOut, false, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_ONE_MINUS_DST_ALPHA, GL_ZERO },
	{ "dstOut", RenderTypes::kDstOut, true, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA },
	{ "dstOut", RenderTypes::kDstOut, false, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA },
	{ "srcAtop", RenderTypes::kSrcAtop, true, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
	{ "srcAtop", RenderTypes::kSrcAtop, false, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
	{ "dstAtop", RenderTypes::kDstAtop, true, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA },
	{ "dstAtop", RenderTypes::kDstAtop, false, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA },
	{ "xor", RenderTypes::kXor, true, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
	{ "xor", RenderTypes::kXor, false, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
	{ "custom", RenderTypes::kCustom, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
	{ "custom", RenderTypes::kCustom, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA },
};

} // anonymous namespace

TEST( BlendModeTest, EveryBlendTypeMapsToItsFactors )
{
	for ( const BlendCase& c : kBlendCases )
	{
		SCOPED_TRACE( std::string( c.name ) + ( c.premultiplied ? " premultiplied" : " straight" ) );
		const BlendMode mode( c.type, c.premultiplied );
		// A mode stores its factors in the numbering of BlendMode, so each is converted to its GL
		// value before the comparison.
		EXPECT_EQ( c.srcColor, B::GLenumForParam( mode.fSrcColor ) );
		EXPECT_EQ( c.dstColor, B::GLenumForParam( mode.fDstColor ) );
		EXPECT_EQ( c.srcAlpha, B::GLenumForParam( mode.fSrcAlpha ) );
		EXPECT_EQ( c.dstAlpha, B::GLenumForParam( mode.fDstAlpha ) );
		// The name and the type must lead to each other. Premultiplication plays no part here, so
		// both rows of a type repeat the same check.
		EXPECT_EQ( c.type, RenderTypes::BlendTypeForString( c.name ) );
		EXPECT_STREQ( c.name, RenderTypes::StringForBlendType( c.type ) );
	}
}

TEST( BlendModeTest, DefaultModeIsPremultipliedNormal )
{
	EXPECT_EQ( BlendMode( RenderTypes::kNormal, true ), BlendMode() );
	// Comparing modes has to notice a single factor: these two differ in the source colour,
	// GL_SRC_ALPHA against GL_ONE, and agree in the other three.
	EXPECT_NE( BlendMode( RenderTypes::kNormal, false ), BlendMode() );
}

TEST( BlendModeTest, BlendTypeForBlendMode )
{
	// The flag in the middle tells the lookup which set of factors to compare with; it need not
	// match the flag the mode was built with. Straight add has GL_SRC_ALPHA as its source factor,
	// so it is recognised as add when asked as straight and becomes custom when asked as
	// premultiplied. The last two modes match no named type.
	const struct { BlendMode mode; bool premultiplied; RenderTypes::BlendType type; } cases[] =
	{
		{ BlendMode( RenderTypes::kSrcOver, true ), true, RenderTypes::kNormal }, // normal is checked first
		{ BlendMode( RenderTypes::kDstOut, true ), true, RenderTypes::kDstOut },
		{ BlendMode( RenderTypes::kAdditive, false ), false, RenderTypes::kAdditive },
		{ BlendMode( RenderTypes::kAdditive, false ), true, RenderTypes::kCustom }, // colour and alpha differ from premult add
		{ BlendMode( RenderTypes::kScreen, true ), true, RenderTypes::kScreen },
		{ BlendMode( RenderTypes::kXor, false ), false, RenderTypes::kXor },
		{ BlendMode( B::kSrcAlpha, B::kOne, B::kOne, B::kOne ), true, RenderTypes::kCustom },
		{ BlendMode( B::kSrcColor, B::kSrcColor, B::kSrcColor, B::kSrcColor ), true, RenderTypes::kCustom },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.type, RenderTypes::BlendTypeForBlendMode( c.mode, c.premultiplied ) );
	}
	// This lookup takes no premultiplied flag. Straight normal has GL_SRC_ALPHA for colour and
	// GL_ONE for alpha, so no single pair of factors describes it.
	EXPECT_EQ( RenderTypes::kCustom, RenderTypes::PorterDuffForBlendMode( BlendMode( RenderTypes::kNormal, false ) ) )
		<< "colour and alpha factors differ";
	// srcIn uses the same pair for colour and alpha, with or without premultiplied colours, so it
	// is still recognised.
	EXPECT_EQ( RenderTypes::kSrcIn, RenderTypes::PorterDuffForBlendMode( BlendMode( RenderTypes::kSrcIn, false ) ) );
}

TEST( BlendModeTest, ParamNamesAndGLValues )
{
	// Each row is followed through all four conversions: name to param and back, param to GL value
	// and back. A factor added to one of them but not to the others would fail here.
	const struct { const char* name; B::Param param; GLenum gl; } cases[] =
	{
		{ "zero", B::kZero, GL_ZERO }, { "one", B::kOne, GL_ONE }, { "srcColor", B::kSrcColor, GL_SRC_COLOR },
		{ "oneMinusSrcColor", B::kOneMinusSrcColor, GL_ONE_MINUS_SRC_COLOR }, { "dstColor", B::kDstColor, GL_DST_COLOR },
		{ "oneMinusDstColor", B::kOneMinusDstColor, GL_ONE_MINUS_DST_COLOR }, { "srcAlpha", B::kSrcAlpha, GL_SRC_ALPHA },
		{ "oneMinusSrcAlpha", B::kOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA }, { "dstAlpha", B::kDstAlpha, GL_DST_ALPHA },
		{ "oneMinusDstAlpha", B::kOneMinusDstAlpha, GL_ONE_MINUS_DST_ALPHA },
		{ "srcAlphaSaturate", B::kSrcAlphaSaturate, GL_SRC_ALPHA_SATURATE },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.param, B::ParamForString( c.name ) ) << c.name;
		EXPECT_STREQ( c.name, B::StringForParam( c.param ) );
		EXPECT_EQ( c.gl, B::GLenumForParam( c.param ) ) << c.name;
		EXPECT_EQ( c.param, B::ParamForGLenum( c.gl ) ) << c.name;
	}
	// An unknown name and a null name give the same value, 12, which is none of the params in the
	// table. The cast lets it be compared as a plain number.
	EXPECT_EQ( 12u, uint32_t( B::ParamForString( "bogus" ) ) );
	EXPECT_EQ( 12u, uint32_t( B::ParamForString( nullptr ) ) );
	EXPECT_EQ( nullptr, B::StringForParam( 11 ) );
	// The fallbacks of the two directions differ: an unknown param becomes GL_SRC_ALPHA, while an
	// unknown GL value becomes kZero. An unknown value therefore does not survive a round trip.
	EXPECT_EQ( GLenum( GL_SRC_ALPHA ), B::GLenumForParam( B::ParamForString( "bogus" ) ) ) << "recorded as source alpha";
	// GL_FUNC_ADD is a blend equation and not a factor, so it serves as a GL value that the lookup
	// cannot know.
	EXPECT_EQ( B::kZero, B::ParamForGLenum( GL_FUNC_ADD ) );
}

TEST( BlendModeTest, Equations )
{
	// "add" and "disabled" share GL_FUNC_ADD, so the GL value alone cannot tell whether blending
	// is disabled; the enum value has to be kept for that.
	const struct { const char* name; RenderTypes::BlendEquation equation; GLenum gl; } cases[] =
	{
		{ "add", RenderTypes::kAddEquation, GL_FUNC_ADD },
		{ "subtract", RenderTypes::kSubtractEquation, GL_FUNC_SUBTRACT },
		{ "reverseSubtract", RenderTypes::kReverseSubtractEquation, GL_FUNC_REVERSE_SUBTRACT },
		{ "disabled", RenderTypes::kDisabledEquation, GL_FUNC_ADD },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.equation, RenderTypes::BlendEquationForString( c.name ) ) << c.name;
		EXPECT_STREQ( c.name, RenderTypes::StringForBlendEquation( c.equation ) );
		EXPECT_EQ( c.gl, B::GLenumForBlendEquation( c.equation ) ) << c.name;
	}
	EXPECT_EQ( RenderTypes::kAddEquation, RenderTypes::BlendEquationForString( nullptr ) );
	// "multiply" names a blend type but no equation, so it falls back to add like any unknown
	// name.
	EXPECT_EQ( RenderTypes::kAddEquation, RenderTypes::BlendEquationForString( "multiply" ) );
	EXPECT_STREQ( "add", RenderTypes::StringForBlendEquation( 9 ) );
	EXPECT_EQ( GLenum( GL_FUNC_ADD ), B::GLenumForBlendEquation( 9 ) );
}

TEST( BlendModeTest, BlendTypeNamesOutsideTheTable )
{
	EXPECT_EQ( RenderTypes::kNormal, RenderTypes::BlendTypeForString( nullptr ) );
	// Names are matched with their case: "Add" is not "add" and falls back to normal.
	EXPECT_EQ( RenderTypes::kNormal, RenderTypes::BlendTypeForString( "Add" ) );
	// Numbers beyond either end, 17 and -1, must give the default name and not read outside the
	// names.
	EXPECT_STREQ( "normal", RenderTypes::StringForBlendType( 17 ) );
	EXPECT_STREQ( "normal", RenderTypes::StringForBlendType( -1 ) );
	// Multiply does not count as restricted, while clear and custom do.
	EXPECT_FALSE( RenderTypes::IsRestrictedBlendType( RenderTypes::kMultiply ) );
	EXPECT_TRUE( RenderTypes::IsRestrictedBlendType( RenderTypes::kClear ) );
	EXPECT_TRUE( RenderTypes::IsRestrictedBlendType( RenderTypes::kCustom ) );
}

TEST( RenderTypesTest, TextureFilterAndWrapNames )
{
	EXPECT_EQ( RenderTypes::kNearestTextureFilter, RenderTypes::TextureFilterForString( "nearest" ) );
	EXPECT_EQ( RenderTypes::kLinearTextureFilter, RenderTypes::TextureFilterForString( "linear" ) );
	// Linear is the fallback in both directions, for a null name here and for the unknown number 7
	// below.
	EXPECT_EQ( RenderTypes::kLinearTextureFilter, RenderTypes::TextureFilterForString( nullptr ) );
	EXPECT_STREQ( "nearest", RenderTypes::StringForTextureFilter( 1 ) );
	EXPECT_STREQ( "linear", RenderTypes::StringForTextureFilter( 7 ) );

	const struct { const char* name; RenderTypes::TextureWrap wrap; } wraps[] =
	{
		{ "clampToEdge", RenderTypes::kClampToEdgeWrap }, { "repeat", RenderTypes::kRepeatWrap },
		{ "mirroredRepeat", RenderTypes::kMirroredRepeatWrap },
	};
	for ( const auto& c : wraps )
	{
		EXPECT_EQ( c.wrap, RenderTypes::TextureWrapForString( c.name ) );
		EXPECT_STREQ( c.name, RenderTypes::StringForTextureWrap( c.wrap ) );
	}
	// A shortened name is not accepted as mirroredRepeat. Unknown names and unknown numbers both
	// end at clampToEdge.
	EXPECT_EQ( RenderTypes::kClampToEdgeWrap, RenderTypes::TextureWrapForString( "mirror" ) );
	EXPECT_STREQ( "clampToEdge", RenderTypes::StringForTextureWrap( 5 ) );
}

TEST( RenderTypesTest, ConvertBetweenTextureAndRenderNumbering )
{
	// The two filter numberings are inverted.
	EXPECT_EQ( RenderTypes::kNearestTextureFilter, RenderTypes::Convert( Texture::kNearest ) );
	// The argument's type selects the overload and so the direction of the conversion. With
	// inverted numberings, a plain cast between the two enums would swap nearest and linear.
	EXPECT_EQ( RenderTypes::kLinearTextureFilter, RenderTypes::Convert( Texture::kLinear ) );
	// The cast makes an out-of-range value of the right enum type, which picks the intended
	// overload. Unknown filters become linear in either direction.
	EXPECT_EQ( RenderTypes::kLinearTextureFilter, RenderTypes::Convert( Texture::Filter( 9 ) ) );
	EXPECT_EQ( Texture::kNearest, RenderTypes::Convert( RenderTypes::kNearestTextureFilter ) );
	EXPECT_EQ( Texture::kLinear, RenderTypes::Convert( RenderTypes::kLinearTextureFilter ) );
	EXPECT_EQ( Texture::kLinear, RenderTypes::Convert( RenderTypes::TextureFilter( 9 ) ) );

	EXPECT_EQ( RenderTypes::kRepeatWrap, RenderTypes::Convert( Texture::kRepeat ) );
	EXPECT_EQ( RenderTypes::kMirroredRepeatWrap, RenderTypes::Convert( Texture::kMirroredRepeat ) );
	// Unknown wraps become clampToEdge in either direction, matching the fallback for names.
	EXPECT_EQ( RenderTypes::kClampToEdgeWrap, RenderTypes::Convert( Texture::Wrap( 7 ) ) );
	EXPECT_EQ( Texture::kMirroredRepeat, RenderTypes::Convert( RenderTypes::kMirroredRepeatWrap ) );
	EXPECT_EQ( Texture::kClampToEdge, RenderTypes::Convert( RenderTypes::TextureWrap( 7 ) ) );
}

TEST( ColorTest, AlphaOperations )
{
	// Modulating scales alpha alone, and premultiplying scales the three colours by the alpha
	// already there. In the second row, 179 * 230 / 255 is about 161 for the modulated alpha, and
	// 77 * 179 / 255 is about 54 for the premultiplied red. With alpha 0, modulating keeps the
	// colours while premultiplying clears them.
	const struct { RGBA in; uint8_t alpha; RGBA modulated; RGBA premultiplied; } cases[] =
	{
		{ { 255, 255, 255, 128 }, 128, { 255, 255, 255, 64 }, { 128, 128, 128, 128 } }, // products rounded
		{ { 77, 255, 0, 179 }, 230, { 77, 255, 0, 161 }, { 54, 179, 0, 179 } },
		{ { 10, 20, 30, 255 }, 255, { 10, 20, 30, 255 }, { 10, 20, 30, 255 } }, // opaque: unchanged
		{ { 200, 100, 50, 0 }, 0, { 200, 100, 50, 0 }, { 0, 0, 0, 0 } },
	};
	for ( const auto& c : cases )
	{
		// Both operations change the colour in place, so each starts from its own copy of the
		// input.
		RGBA m = c.in;
		m.ModulateAlpha( c.alpha );
		// Comparing the packed values covers all four channels at once, including those that must
		// stay unchanged.
		EXPECT_EQ( c.modulated.ToColor(), m.ToColor() );
		RGBA p = c.in;
		p.PremultiplyAlpha();
		EXPECT_EQ( c.premultiplied.ToColor(), p.ToColor() );
	}
	// With an alpha as small as 4, a loss of one step in the scaling would show.
	RGBA a = { 1, 2, 3, 4 };
	a.ModulateAlpha( 255 );
	EXPECT_EQ( 4, a.a ) << "alpha 255 changes nothing";
}

TEST( ColorTest, PackedColorsKeepTheByteOrder )
{
	// Four different bytes make any swap of channels visible.
	const RGBA c = { 0x11, 0x22, 0x33, 0x44 };
	const Color packed = c.ToColor();
	// Reading the packed value byte by byte tests its order in memory, which does not depend on
	// the byte order of the machine: the first channel has the lowest address and alpha the
	// highest.
	const uint8_t* bytes = reinterpret_cast<const uint8_t*>( &packed );
	EXPECT_EQ( 0x11, bytes[0] );
	EXPECT_EQ( 0x44, bytes[3] );
	// Unpacking must use the same order, so the third byte comes back as b.
	EXPECT_EQ( 0x33, RGBA::FromColor( packed ).b );
	EXPECT_EQ( 0u, ColorZero() );
	EXPECT_EQ( 0xFFFFFFFFu, ColorWhite() );
}
