// Colours and paints read from Lua values: ranges and argument counts in both modes,
// colour tables, pushing colours back, and every kind of paint table.
#include "PaintsTestSupport.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Paint/Rtt_CompositePaint.h"
#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Texture/Rtt_TextureResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Rtt;
using PaintsTest::MakeColor;
using PaintsTest::TestRegistryHost;
using ::testing::HasSubstr;

namespace
{

// Gives each test a new Lua state and a registry over a fake host that knows four images: a normal
// one, a mask, an empty one and one big enough for a sheet. Tests write their input as Lua source.
// Push runs it on a cleared stack, so the first result is at index 1, and NewPaint turns that
// value into a paint the caller owns. The value stays on the stack, which lets tests check that
// the reader left the stack as it was.
class ColorArgumentsTest : public ::testing::Test
{
	protected:
		ColorArgumentsTest() : fRegistry( fHost )
		{
			L = fLua.L;
			fHost.images["photo.png"] = { BitmapSource::kRGBA8888, 4, 4 };
			fHost.images["mask.png"] = { BitmapSource::kMask, 4, 4 };
			fHost.images["empty.png"] = { BitmapSource::kRGBA8888, 0, 0 };
			fHost.images["sheet.png"] = { BitmapSource::kRGBA8888, 64, 32 };

			ImageSheet::InitializeMetatable( L );
			// The closure carries the registry as a light userdata, a bare pointer that Lua
			// neither owns nor collects.
			lua_pushlightuserdata( L, &fRegistry );
			lua_pushcclosure( L, &NewImageSheet, 1 );
			lua_setglobal( L, "newImageSheet" );
		}

		// Runs chunk (which returns values) and leaves its results on an empty stack.
		int Push( const std::string& chunk )
		{
			// Clearing first is what lets the tests use fixed indices: the results start at 1
			// whatever an earlier Push left behind.
			lua_settop( L, 0 );
			// On failure Lua leaves its message on the stack. It is reported and then dropped, so
			// that it is not taken for a result and Push returns 0.
			if ( 0 != luaL_dostring( L, chunk.c_str() ) )
			{
				ADD_FAILURE() << lua_tostring( L, -1 );
				lua_settop( L, 0 );
			}
			return lua_gettop( L );
		}

		// Expects a Lua expression, not statements, since "return " is put in front of it. The
		// caller owns the paint, which is null if the value does not describe one.
		Paint* NewPaint( const std::string& expression )
		{
			Push( "return " + expression );
			return ColorArguments::LuaNewPaint( L, 1, fRegistry );
		}

		// Static because Lua takes a plain function pointer. The registry therefore comes back
		// through the upvalue set in the constructor.
		static int NewImageSheet( lua_State* L )
		{
			TextureRegistry* registry = static_cast< TextureRegistry* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
			return ImageSheet::Create( L, *registry, nullptr );
		}

		PaintsTest::LuaFixture fLua;
		TestRegistryHost fHost;
		// Declared after fHost because its constructor takes the host: members are built in this
		// order and destroyed in reverse.
		TextureRegistry fRegistry;
		lua_State* L = nullptr;
};

TEST_F( ColorArgumentsTest, ToColorReadsOneToFourArguments )
{
	// One or two values are a grey level and an alpha, three or four are red, green, blue and
	// alpha; an alpha that is not given is 255. As fractions, 0.5 x 255 = 127.5 gives 128 and 0.25
	// x 255 = 63.75 gives 64. In byte mode 300 keeps 300 - 256 = 44.
	struct Case { const char* args; bool byteMode; RGBA expected; };
	const Case cases[] = {
		{ "0.5", false, { 128, 128, 128, 255 } }, // the nearest byte
		{ "0.5, 0.25", false, { 128, 128, 128, 64 } },
		{ "0.2, nil", false, { 51, 51, 51, 0 } }, // a nil alpha counts as given
		{ "1, 0, 0", false, { 255, 0, 0, 255 } },
		{ "2, -1, 0.5, 0.25", false, { 255, 0, 128, 64 } }, // clamped to 0..1
		{ "0.6, 0.6, 0.6", false, { 153, 153, 153, 255 } },
		{ "0/0, 1/0, -1/0", false, { 0, 255, 0, 255 } }, // NaN reads as 0
		{ "'0.5'", false, { 128, 128, 128, 255 } }, // numeric strings convert
		{ "{}", false, { 0, 0, 0, 255 } }, // non-numbers read as 0
		{ "128", true, { 128, 128, 128, 255 } },
		{ "128, 64", true, { 128, 128, 128, 64 } },
		{ "10, 20, 30", true, { 10, 20, 30, 255 } },
		{ "10, 20, 30, 40", true, { 10, 20, 30, 40 } },
		{ "300, -1, 255.9, 256", true, { 44, 255, 255, 0 } }, // low 8 bits
		{ "1e300, 0/0, -1e300", true, { 255, 0, 0, 255 } }, // saturated before masking
	};
	for ( const Case& c : cases )
	{
		Push( std::string( "return " ) + c.args );
		// Unpacked into channels only so that a failure can print them; the comparison itself is
		// on packed colours.
		const RGBA got = RGBA::FromColor( ColorArguments::ToColor( L, 1, c.byteMode ) );
		EXPECT_EQ( c.expected.ToColor(), got.ToColor() ) << c.args << ( c.byteMode ? " (bytes)" : "" )
			<< " -> " << int( got.r ) << "," << int( got.g ) << "," << int( got.b ) << "," << int( got.a );
	}

	// The first argument need not be at the bottom of the stack.
	Push( "return 'name', 0, 1, 0" );
	EXPECT_EQ( MakeColor( 0, 255, 0, 255 ), ColorArguments::ToColor( L, 2, false ) );
	// With four values on the stack, -3 names the same slot as 2, so both calls must read 0, 1, 0
	// and skip the name.
	EXPECT_EQ( MakeColor( 0, 255, 0, 255 ), ColorArguments::ToColor( L, -3, false ) );
}

TEST_F( ColorArgumentsTest, ColourTablesUseAtMostFourElements )
{
	struct Case { const char* table; bool byteMode; Color start; Color expected; };
	// Matches neither black nor white, so a reader that resets the colour before finding nothing
	// to read would be noticed.
	const Color start = MakeColor( 1, 2, 3, 4 );
	const Case cases[] = {
		{ "{ 0.5 }", false, start, MakeColor( 128, 128, 128, 255 ) },
		{ "{ 1, 0, 0, 0.5, 0.9 }", false, start, MakeColor( 255, 0, 0, 128 ) },
		{ "{ 10, 20, 30 }", true, start, MakeColor( 10, 20, 30, 255 ) },
		{ "{}", false, start, start },
		{ "42", false, start, start }, // not a table
	};
	for ( const Case& c : cases )
	{
		// The string below the table puts it at index 2 and gives the stack check something to
		// lose if the reader pops too much.
		Push( std::string( "return 'below', " ) + c.table );
		Color color = c.start;
		ColorArguments::ReadColorArgs( L, 2, color, c.byteMode );
		EXPECT_EQ( c.expected, color ) << c.table;
		EXPECT_EQ( 2, lua_gettop( L ) ) << c.table << ": the stack is left as it was";
	}
}

TEST_F( ColorArgumentsTest, PushedColoursReadBackTheSame )
{
	const Color colors[] = { MakeColor( 0, 127, 153, 255 ), MakeColor( 255, 1, 254, 0 ) };
	for ( Color color : colors )
	{
		// The two modes push different numbers for one colour, 127 as a byte or about 0.498 as a
		// fraction, and each must be read back in its own mode.
		for ( bool byteMode : { false, true } )
		{
			lua_settop( L, 0 );
			ColorArguments::PushColor( L, color, byteMode );
			ASSERT_EQ( 4, lua_gettop( L ) );
			if ( byteMode )
			{
				EXPECT_EQ( RGBA::FromColor( color ).g, lua_tointeger( L, 2 ) );
			}
			else
			{
				// The tolerance leaves room for single precision in the pushed fraction.
				EXPECT_NEAR( RGBA::FromColor( color ).g / 255.0, lua_tonumber( L, 2 ), 1e-6 );
			}
			// Rounding to the nearest byte makes this hold: a fraction that lands just under
			// 127/255 would lose one level if it were cut off.
			EXPECT_EQ( color, ColorArguments::ToColor( L, 1, byteMode ) ) << byteMode;
		}
	}

	lua_settop( L, 0 );
	EXPECT_EQ( 4, ColorArguments::PushColorValues( L, ColorWhite() ) );
	// The expected value repeats the multiplication in float and only then widens it, because
	// EXPECT_DOUBLE_EQ allows a difference of just a few last places of a double.
	EXPECT_DOUBLE_EQ( double( 255.0f * 0.003921569f ), lua_tonumber( L, 4 ) );
}

TEST_F( ColorArgumentsTest, PaintValuesOfEveryKind )
{
	// For rows with made set to false the type is only a filler and is not compared.
	struct Case { const char* value; bool made; Paint::Type type; };
	const Case cases[] = {
		{ "0.5", true, Paint::kColor },
		{ "{ 1, 0, 0 }", true, Paint::kColor },
		{ "{}", true, Paint::kColor },
		{ "{ type = 42, 1, 1, 1 }", true, Paint::kColor }, // a type that is not a string
		{ "{ type = 'image', filename = 'photo.png' }", true, Paint::kBitmap },
		{ "{ type = 'image', filename = 'missing.png' }", false, Paint::kColor },
		{ "{ type = 'image', filename = 'mask.png' }", false, Paint::kColor },
		{ "{ type = 'image' }", false, Paint::kColor },
		{ "{ type = 'gradient' }", true, Paint::kGradient },
		{ "{ type = 'composite', paint1 = { 1 }, paint2 = { type = 'image', filename = 'photo.png' } }", true, Paint::kComposite },
		{ "{ type = 'composite', paint1 = { 1 } }", false, Paint::kColor },
		{ "{ type = 'composite', paint1 = 1, paint2 = 1 }", false, Paint::kColor }, // the parts must be tables
		{ "{ type = 'camera' }", true, Paint::kCamera },
		{ "{ type = 'Image', filename = 'photo.png' }", false, Paint::kColor }, // names are case-sensitive
		{ "{ type = 'video' }", false, Paint::kColor },
		{ "'red'", false, Paint::kColor },
		{ "nil", false, Paint::kColor },
		{ "true", false, Paint::kColor },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< Paint > paint( NewPaint( c.value ) );
		EXPECT_EQ( c.made, nullptr != paint ) << c.value;
		if ( paint ) { EXPECT_EQ( c.type, paint->GetType() ) << c.value; }
		// The one remaining entry is the value that NewPaint pushed.
		EXPECT_EQ( 1, lua_gettop( L ) ) << c.value << ": the stack is left as it was";
	}
}

TEST_F( ColorArgumentsTest, ColourPaintsUseTheWhiteTexture )
{
	std::unique_ptr< Paint > paint( NewPaint( "{ 0, 0.5, 1 }" ) );
	ASSERT_NE( nullptr, paint );
	EXPECT_EQ( MakeColor( 0, 128, 255, 255 ), paint->GetColor() );
	// Compares the pointers, so a colour paint has to share the registry's default texture and not
	// make its own.
	EXPECT_EQ( fRegistry.GetDefault()->GetTexture(), paint->GetTexture() );

	Push( "return 100, 50, 25" );
	// Reads the numbers straight from the stack instead of from a table; the true selects byte
	// mode.
	std::unique_ptr< Paint > bytes( ColorArguments::LuaNewColorPaint( L, 1, true, fRegistry ) );
	EXPECT_EQ( MakeColor( 100, 50, 25, 255 ), bytes->GetColor() );
}

TEST_F( ColorArgumentsTest, ImagePaintWarnings )
{
	std::unique_ptr< Paint > empty( NewPaint( "{ type = 'image', filename = 'empty.png' }" ) );
	// A file that is found but has no pixels still gives a paint and only logs a warning, unlike
	// the missing file below, which gives null.
	EXPECT_NE( nullptr, empty );
	EXPECT_THAT( PaintsTest::LuaFixture::AllEntries(), HasSubstr( "file 'empty.png' does not contain a valid image" ) );

	// The log is reached through the class and not through fLua, so it keeps growing until it is
	// cleared.
	PaintsTest::LuaFixture::Entries().clear();
	std::unique_ptr< Paint > missing( NewPaint( "{ type = 'image', filename = 'missing.png' }" ) );
	EXPECT_EQ( nullptr, missing );
	EXPECT_THAT( PaintsTest::LuaFixture::AllEntries(), HasSubstr( "Failed to find image 'missing.png'" ) );
}

TEST_F( ColorArgumentsTest, ImageSheetFrames )
{
	// The 64 x 32 image holds exactly two frames of 32 x 32. The sheet is stored as a global
	// because Push empties the stack before each case.
	ASSERT_EQ( 0, luaL_dostring( L, "sheet = newImageSheet( 'sheet.png', { width = 32, height = 32, numFrames = 2 } )" ) )
		<< lua_tostring( L, -1 );

	// Lua counts frames from 1 and the paint from 0, so frame 2 is index 1. A frame past the end
	// is clamped silently, while zero, negative and nil frames fall back to index 0 with a
	// warning.
	struct Case { const char* frame; S32 index; bool warns; };
	const Case cases[] = {
		{ "1", 0, false },
		{ "2", 1, false },
		{ "9", 1, false }, // beyond the sheet: its last frame
		{ "0", 0, true },
		{ "-3", 0, true },
		{ "nil", 0, true },
	};
	for ( const Case& c : cases )
	{
		// Without this a warning from an earlier case would count for the later ones too.
		PaintsTest::LuaFixture::Entries().clear();
		std::unique_ptr< Paint > paint( NewPaint( std::string( "{ type = 'image', sheet = sheet, frame = " ) + c.frame + " }" ) );
		ASSERT_NE( nullptr, paint ) << c.frame;
		ImageSheetPaint* sheetPaint = static_cast< ImageSheetPaint* >( paint->AsPaint( Paint::kImageSheet ) );
		ASSERT_NE( nullptr, sheetPaint ) << c.frame;
		EXPECT_EQ( c.index, sheetPaint->GetFrameIndex() ) << c.frame;
		const bool warned = std::string::npos != PaintsTest::LuaFixture::AllEntries().find( "image paint given an invalid frameIndex" );
		EXPECT_EQ( c.warns, warned ) << c.frame;
	}

	// A file that loads wins over the sheet; a sheet that is not one gives nothing.
	std::unique_ptr< Paint > file( NewPaint( "{ type = 'image', filename = 'photo.png', sheet = sheet }" ) );
	EXPECT_EQ( Paint::kBitmap, file->GetType() );
	EXPECT_EQ( nullptr, NewPaint( "{ type = 'image', sheet = {} }" ) );
}

TEST_F( ColorArgumentsTest, GradientTables )
{
	// The table's color2 is expected at texel 0 and color1 at texel 31. A direction name selects
	// the orientation and an unknown one falls back to 3; a number keeps orientation 3 and becomes
	// the rotation.
	struct Case
	{
		const char* table;
		RGBA texel0;
		RGBA texel31;
		S8 orientation;
		float rotation;
	};
	// Texels are premultiplied: red 1 with alpha 0.5 becomes 255 x 128 / 255 = 128 with alpha 128.
	// An empty colour table keeps the opaque black default.
	const Case cases[] = {
		{ "{ type = 'gradient', color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }", { 0, 0, 255, 255 }, { 255, 0, 0, 255 }, 3, 0.0f },
		{ "{ type = 'gradient', color1 = { 1, 0, 0, 0.5 }, color2 = { 0, 0, 1 } }", { 0, 0, 255, 255 }, { 128, 0, 0, 128 }, 3, 0.0f },
		{ "{ type = 'gradient' }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 3, 0.0f }, // opaque black by default
		{ "{ type = 'gradient', color1 = {}, color2 = { 1 } }", { 255, 255, 255, 255 }, { 0, 0, 0, 255 }, 3, 0.0f },
		{ "{ type = 'gradient', graphicsCompatibility = 1, color1 = { 255, 128, 0 }, color2 = { 0, 0, 0, 0 } }", { 0, 0, 0, 0 }, { 255, 128, 0, 255 }, 3, 0.0f },
		{ "{ type = 'gradient', graphicsCompatibility = 2, color1 = { 255, 0, 0 } }", { 0, 0, 0, 255 }, { 255, 0, 0, 255 }, 3, 0.0f }, // float mode: clamped
		{ "{ type = 'gradient', direction = 'up' }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 1, 0.0f },
		{ "{ type = 'gradient', direction = 'right' }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 0, 0.0f },
		{ "{ type = 'gradient', direction = 'left' }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 2, 0.0f },
		{ "{ type = 'gradient', direction = 'diagonal' }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 3, 0.0f },
		{ "{ type = 'gradient', direction = 30 }", { 0, 0, 0, 255 }, { 0, 0, 0, 255 }, 3, 30.0f },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< Paint > paint( NewPaint( c.table ) );
		ASSERT_NE( nullptr, paint ) << c.table;
		GradientPaint* gradient = static_cast< GradientPaint* >( paint->AsPaint( Paint::kGradient ) );
		ASSERT_NE( nullptr, gradient ) << c.table;
		EXPECT_EQ( c.texel0.ToColor(), gradient->GetColor2() ) << c.table;
		EXPECT_EQ( c.texel31.ToColor(), gradient->GetColor1() ) << c.table;
		EXPECT_EQ( c.orientation, gradient->GetBitmap()->GetOrientation() ) << c.table;
		EXPECT_FLOAT_EQ( c.rotation, gradient->GetTransform().GetRotation() ) << c.table;
	}
}

TEST_F( ColorArgumentsTest, CompositeTablesThatContainThemselvesEnd )
{
	// Both parts lead back to the same table, so a reader that simply followed them would never
	// finish. The result must be null, not a composite cut off at some depth.
	Push( "local t = { type = 'composite' } t.paint1 = t t.paint2 = t return t" );
	EXPECT_EQ( nullptr, ColorArguments::LuaNewPaint( L, 1, fRegistry ) );

	// Composites of composites within reason still work.
	std::unique_ptr< Paint > nested( NewPaint(
		"{ type = 'composite', paint1 = { type = 'composite', paint1 = { 1 }, paint2 = { 0 } }, paint2 = { 0.5 } }" ) );
	ASSERT_NE( nullptr, nested );
	EXPECT_EQ( Paint::kComposite, static_cast< CompositePaint* >( nested.get() )->GetPaint1()->GetType() );
}

TEST_F( ColorArgumentsTest, ImageBaseDirectoryComesFromTheReader )
{
	// The reader turns the number 3 into the documents directory, where nothing exists.
	ColorArguments::SetDirectoryReader( []( lua_State* L, int index, int& out ) {
		// Tests the actual type, since lua_isnumber would also accept a numeric string. Returning
		// false leaves out untouched.
		if ( LUA_TNUMBER != lua_type( L, index ) ) { return false; }
		out = MPlatform::kDocumentsDir;
		return true;
	} );
	// The reader refuses the string, so the image is still found in the default place.
	std::unique_ptr< Paint > resources( NewPaint( "{ type = 'image', filename = 'photo.png', baseDir = 'x' }" ) );
	EXPECT_NE( nullptr, resources );

	// The file name stays the same, so only the directory from the reader can make this second
	// lookup fail.
	fHost.documentsEmpty = true;
	std::unique_ptr< Paint > documents( NewPaint( "{ type = 'image', filename = 'photo.png', baseDir = 3 }" ) );
	EXPECT_EQ( nullptr, documents );
	// The reader is set through a static function and would otherwise still be in place for later
	// tests. The checks above are EXPECTs, which do not return early, so this line is reached even
	// when they fail.
	ColorArguments::SetDirectoryReader( nullptr );
}

} // namespace
