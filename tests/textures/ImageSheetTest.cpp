// Image sheets: frames laid out in a grid or listed one by one, sprite-sheet tool frame
// descriptions, content scales, trimming, half-texel insets, the argument and frame-count
// errors, and the "ImageSheet" userdata's life.
#include "TextureTestSupport.h"

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

using namespace Rtt;
using namespace TextureTest;

namespace
{

// graphics.newImageSheet over the test registry; a directory is a light userdata holding
// its number (as the system library's constants are).
int NewImageSheet( lua_State* L )
{
	// The registry is the closure's first upvalue, a bare pointer put there by SetUp, so the
	// function can only be called while fRegistry is alive.
	TextureRegistry* registry = static_cast< TextureRegistry* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	// The callback tells whether the argument at index is a directory. When it answers false,
	// directory is left untouched and the same argument is taken as the options table, which is
	// why the argument errors below name #2 or #3.
	return ImageSheet::Create( L, *registry, []( lua_State* L, int index, int& directory )
	{
		if ( ! lua_islightuserdata( L, index ) ) { return false; }
		directory = (int)(intptr_t)lua_touserdata( L, index );
		return true;
	} );
}

// A frame's position and size in the units of its options, compared and printed by the two
// operators below.
struct FrameRect { S32 x, y, w, h; };

// Adds a Lua state with a small graphics library to the registry fixture. Scripts store the sheet
// under test in the global "sheet", where Sheet() and Frames() pick it up, so that global also
// decides how long the sheet lives.
class ImageSheetTest : public RegistryTest
{
	protected:
		void SetUp() override
		{
			RegistryTest::SetUp();
			L = luaL_newstate();
			luaL_openlibs( L );
			ImageSheet::InitializeMetatable( L );

			lua_newtable( L );
			lua_pushlightuserdata( L, fRegistry.get() );
			// Takes the registry pointer off the stack and binds it to the function as upvalue 1.
			lua_pushcclosure( L, &NewImageSheet, 1 );
			lua_setfield( L, -2, "newImageSheet" );
			lua_setglobal( L, "graphics" );
			lua_pushlightuserdata( L, (void*)(intptr_t)MPlatform::kDocumentsDir );
			lua_setglobal( L, "DocumentsDirectory" );

			// The frame counts, limits and texture coordinates in the tests below are worked out
			// from this 128 x 64 image.
			WritePng( ResourcePath( "sheet.png" ), 128, 64 );
		}

		void TearDown() override
		{
			// Closing the state runs the finalizers of sheets that are still alive, and these let
			// go of their textures, so it has to come before the base fixture is torn down.
			lua_close( L );
			RegistryTest::TearDown();
		}

		// Runs code; answers "" or the error message.
		std::string Run( const std::string& code )
		{
			if ( 0 != luaL_dostring( L, code.c_str() ) )
			{
				// lua_tostring answers null for an error value that is neither a string nor a
				// number. The text is copied before the pop, after which Lua may free its own
				// string.
				std::string message = lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "(no message)";
				lua_pop( L, 1 );
				return message;
			}
			// On success, whatever the chunk returned stays on the stack. Tests that run "return
			// ..." read the value there and must pop it themselves.
			return "";
		}

		// The sheet in the global "sheet", or null.
		ImageSheet* Sheet()
		{
			lua_getglobal( L, "sheet" );
			// The reference lies inside the userdata. It can still be read after the pop because
			// the global keeps the userdata alive; the plain pointer returned owns nothing and is
			// good only while some reference holds the sheet.
			ImageSheet::Reference* reference = ImageSheet::ToImageSheet( L, -1 );
			lua_pop( L, 1 );
			return reference ? reference->Get() : nullptr;
		}

		// sheet = graphics.newImageSheet( "sheet.png", <options> ); its frame rectangles.
		std::vector< FrameRect > Frames( const std::string& options )
		{
			std::vector< FrameRect > rects;
			const std::string error = Run( "sheet = graphics.newImageSheet( 'sheet.png', " + options + " )" );
			EXPECT_EQ( "", error );
			ImageSheet* sheet = Sheet();
			// An empty list is a valid result for some options, so a missing sheet is reported as
			// a failure of its own instead of passing for a sheet without frames.
			if ( ! sheet ) { ADD_FAILURE() << "no sheet"; return rects; }
			for ( S32 i = 0; i < sheet->GetNumFrames(); i++ )
			{
				const ImageSheetFrame* f = sheet->GetFrame( i );
				rects.push_back( { f->GetX(), f->GetY(), f->GetWidth(), f->GetHeight() } );
			}
			return rects;
		}

		lua_State* L = nullptr;
};

// Both operators stand in FrameRect's own namespace so that argument-dependent lookup finds them
// from std::vector's comparison and from GoogleTest's printing.
bool operator==( const FrameRect& a, const FrameRect& b ) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::ostream& operator<<( std::ostream& out, const FrameRect& r )
{
	return out << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

} // namespace

// ----------------------------------------------------------------------------
// Frame layouts
// ----------------------------------------------------------------------------

TEST_F( ImageSheetTest, GridLayouts )
{
	struct Case { const char* options; std::vector< FrameRect > frames; };
	// Frames run left to right, then down. A border counts on both sides, so 28 + 2 * 2 gives a
	// step of 32: frames start at x = 2, 34, 66 and 98, and the fifth moves to y = 34. Of frames
	// 50 wide only two fit, since a third would end at 150, past 128.
	const Case cases[] =
	{
		{ "{ width = 32, height = 32, numFrames = 8 }",
			{ { 0, 0, 32, 32 }, { 32, 0, 32, 32 }, { 64, 0, 32, 32 }, { 96, 0, 32, 32 },
			  { 0, 32, 32, 32 }, { 32, 32, 32, 32 }, { 64, 32, 32, 32 }, { 96, 32, 32, 32 } } },
		// A border on every side of every frame.
		{ "{ width = 28, height = 28, numFrames = 5, border = 2 }",
			{ { 2, 2, 28, 28 }, { 34, 2, 28, 28 }, { 66, 2, 28, 28 }, { 98, 2, 28, 28 }, { 2, 34, 28, 28 } } },
		// A negative border counts as none.
		{ "{ width = 64, height = 64, numFrames = 2, border = -5 }", { { 0, 0, 64, 64 }, { 64, 0, 64, 64 } } },
		// Frames that do not fill a row: the row breaks where the next frame would not fit.
		{ "{ width = 50, height = 20, numFrames = 5 }",
			{ { 0, 0, 50, 20 }, { 50, 0, 50, 20 }, { 0, 20, 50, 20 }, { 50, 20, 50, 20 }, { 0, 40, 50, 20 } } },
		{ "{ width = 128, height = 64, numFrames = 1 }", { { 0, 0, 128, 64 } } },
		// In the sheet's content units (a double-resolution image of 64 x 32).
		{ "{ width = 16, height = 16, numFrames = 8, sheetContentWidth = 64, sheetContentHeight = 32 }",
			{ { 0, 0, 16, 16 }, { 16, 0, 16, 16 }, { 32, 0, 16, 16 }, { 48, 0, 16, 16 },
			  { 0, 16, 16, 16 }, { 16, 16, 16, 16 }, { 32, 16, 16, 16 }, { 48, 16, 16, 16 } } },
		// Listed frames, sizes unchecked against the texture.
		{ "{ frames = { { x = 1, y = 2, width = 3, height = 4 }, { x = 100, y = 60, width = 200, height = 10 }, {} } }",
			{ { 1, 2, 3, 4 }, { 100, 60, 200, 10 }, { 0, 0, 0, 0 } } },
		// numFrames wins over a frame list; without either there are no frames.
		{ "{ numFrames = 1, width = 8, height = 8, frames = { { x = 5, y = 5, width = 1, height = 1 } } }", { { 0, 0, 8, 8 } } },
		{ "{}", {} },
		{ "{ numFrames = 0, frames = 'none' }", {} },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.options );
		EXPECT_EQ( c.frames, Frames( c.options ) );
	}
}

TEST_F( ImageSheetTest, FramesThatDoNotFit )
{
	struct Case { const char* options; const char* message; };
	// The 128 x 64 image holds 4 x 2 frames of 32, so the ninth fails. In content units of 64 x 32
	// two frames of 30 fit across and none below, so the third fails. The last border is the
	// largest 32-bit signed integer: width plus border does not fit in that type, and the sheet
	// must still be refused at frame 1.
	const Case cases[] =
	{
		{ "{ width = 32, height = 32, numFrames = 9 }",
			"Incorrect number of frames (w,h) = (32,32) with border (0) in texture (w,h) = (128,64). Failed after frame 9 out of 9." },
		{ "{ width = 28, height = 28, numFrames = 9, border = 2 }",
			"Incorrect number of frames (w,h) = (28,28) with border (2) in texture (w,h) = (128,64). Failed after frame 9 out of 9." },
		{ "{ width = 30, height = 30, numFrames = 3, sheetContentWidth = 64, sheetContentHeight = 32 }",
			"Incorrect number of frames (w,h) = (30,30) with border (0) in texture (w,h) = (64,32). Failed after frame 3 out of 3." },
		{ "{ width = 1, height = 1, numFrames = 2, border = 2147483647 }",
			"Incorrect number of frames (w,h) = (1,1) with border (2147483647) in texture (w,h) = (128,64). Failed after frame 1 out of 2." },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.options );
		// A call that raises an error never reaches the assignment, so the global is cleared
		// first; otherwise a sheet left there earlier could answer the null check below.
		const std::string error = Run( std::string( "sheet = nil; sheet = graphics.newImageSheet( 'sheet.png', " ) + c.options + " )" );
		// Only part of the error is compared, as Lua may put the place in the script before the
		// message.
		EXPECT_NE( std::string::npos, error.find( c.message ) ) << error;
		EXPECT_EQ( nullptr, Sheet() );
	}
}

TEST_F( ImageSheetTest, ArgumentErrors )
{
	const std::string sizes = "for single frame size, 'options' table must contain valid 'width' and 'height' values";
	const std::string list = "for multiple frame sizes, 'options' should contain an numerically-ordered array of tables. "
		"However, element 2, i.e. options[2], was not a table.";
	const std::string spriteList = "for multiple frame sizes using spritesheet format, 'options.frames' should be a "
		"numerically-ordered array of tables. However, element 1, i.e. options.frames[1], was not a table.";

	struct Case { const char* call; std::string message; };
	// The sizes sit just outside the limits: 0, then 129 against a width of 128 and 65 against a
	// height of 64. With a content size given the limit is that size, so a width of 65 fails
	// against 64 although the texture has 128. In the frame list the empty table is accepted and
	// element 2, the number, is named.
	const Case cases[] =
	{
		{ "graphics.newImageSheet()", "bad argument #1 to 'graphics.newImageSheet' (string (filename) expected, got no value)" },
		{ "graphics.newImageSheet( {}, {} )", "bad argument #1 to 'graphics.newImageSheet' (string (filename) expected, got table)" },
		{ "graphics.newImageSheet( 'sheet.png' )", "bad argument #2 to 'graphics.newImageSheet' (table (options) expected, got no value)" },
		{ "graphics.newImageSheet( 'sheet.png', DocumentsDirectory, 5 )", "bad argument #3 to 'graphics.newImageSheet' (table (options) expected, got number)" },
		{ "graphics.newImageSheet( 'sheet.png', { numFrames = 1 } )", "bad argument #2 to 'graphics.newImageSheet' (" + sizes + ")" },
		{ "graphics.newImageSheet( 'sheet.png', { numFrames = 1, width = 0, height = 8 } )", "(" + sizes + ")" },
		{ "graphics.newImageSheet( 'sheet.png', { numFrames = 1, width = 129, height = 8 } )", "(" + sizes + ")" },
		{ "graphics.newImageSheet( 'sheet.png', { numFrames = 1, width = 8, height = 65 } )", "(" + sizes + ")" },
		{ "graphics.newImageSheet( 'sheet.png', { numFrames = 1, width = 65, height = 8, sheetContentWidth = 64, sheetContentHeight = 32 } )", "(" + sizes + ")" },
		{ "graphics.newImageSheet( 'sheet.png', { frames = { {}, 7 } } )", list },
		{ "graphics.newImageSheet( 'sheet.png', { spriteSheetFrames = { 'x' } } )", spriteList },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		const std::string error = Run( std::string( "sheet = " ) + c.call );
		EXPECT_NE( std::string::npos, error.find( c.message ) ) << error;
	}
}

TEST_F( ImageSheetTest, MissingImageGivesNothing )
{
	{
		LogCapture log;
		// The global starts as 1, so finding nil afterwards shows that the call returned and its
		// result was assigned. The empty answer from Run shows that a missing file is only logged
		// and raises no error.
		EXPECT_EQ( "", Run( "sheet = 1; sheet = graphics.newImageSheet( 'missing.png', { numFrames = 1, width = 1, height = 1 } )" ) );
		// Named with the place in the game's code that asked.
		EXPECT_EQ( 0u, log.Text().find( "WARNING: [string " ) ) << log.Text();
		// Lua names a chunk loaded from a string after its source text, as [string "..."], and the
		// 1 is the line of the call in it.
		EXPECT_NE( std::string::npos, log.Text().find( "]:1: Failed to find image 'missing.png'\n" ) ) << log.Text();
	}
	lua_getglobal( L, "sheet" );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );

	// The base directory argument is where the file is looked for.
	WritePng( fHost->directories[MPlatform::kDocumentsDir] + "/doc.png", 8, 4 );
	// With a directory as the second argument the options move to third place. The file was
	// written to the documents directory only, so a search among the resources would not find it.
	EXPECT_EQ( "", Run( "sheet = graphics.newImageSheet( 'doc.png', DocumentsDirectory, { numFrames = 2, width = 4, height = 4 } )" ) );
	ASSERT_NE( nullptr, Sheet() );
	EXPECT_EQ( 2, Sheet()->GetNumFrames() );
	EXPECT_EQ( 8u, Sheet()->GetTextureWidth() );
}

// ----------------------------------------------------------------------------
// Frame records
// ----------------------------------------------------------------------------

TEST_F( ImageSheetTest, TextureCoordinates )
{
	struct Case { const char* options; bool inside; int frame; float u0, v0, u1, v1; };
	// Half a texel in texture coordinates, across and down: the inset on each side when sheets are
	// sampled inside their frames.
	const float hu = 0.5f / 128.0f;
	const float hv = 0.5f / 64.0f;
	// Frame 5 of the 32 x 32 grid is the second one in the second row, at (32, 32), so it starts
	// at u = 32 / 128 = 0.25 and v = 32 / 64 = 0.5. In content units, frame 1 starts at 16 / 64 =
	// 0.25, the same place as texel 32 of 128.
	const Case cases[] =
	{
		{ "{ width = 32, height = 32, numFrames = 8 }", false, 5, 0.25f, 0.5f, 0.5f, 1.0f },
		{ "{ width = 32, height = 32, numFrames = 8 }", true, 5, 0.25f + hu, 0.5f + hv, 0.5f - hu, 1.0f - hv },
		// Content units of 64 x 32 sample the texels of the 128 x 64 texture.
		{ "{ width = 16, height = 16, numFrames = 8, sheetContentWidth = 64, sheetContentHeight = 32 }", false, 1,
			0.25f, 0.0f, 0.5f, 0.5f },
		// A listed frame larger than the texture reaches past 1.
		{ "{ frames = { { x = 64, y = 0, width = 128, height = 64 } } }", false, 0, 0.5f, 0.0f, 1.5f, 1.0f },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.options );
		// Set ahead of Frames(), so that the sheet is both made and read under this row's setting.
		fHost->defaults.imageSheetSampledInsideFrame = c.inside;
		Frames( c.options );
		ASSERT_NE( nullptr, Sheet() );
		const ImageSheetFrame* f = Sheet()->GetFrame( c.frame );
		ASSERT_NE( nullptr, f );
		EXPECT_FLOAT_EQ( c.u0, f->GetU0() );
		EXPECT_FLOAT_EQ( c.v0, f->GetV0() );
		EXPECT_FLOAT_EQ( c.u1, f->GetU1() );
		EXPECT_FLOAT_EQ( c.v1, f->GetV1() );

		// A unit coordinate lands inside the frame's rectangle.
		float u = 0.5f, v = 1.0f;
		// Changes both values in place. 0 to 1 is stretched over the frame, so u = 0.5 gives the
		// middle and v = 1 the far edge; for the first row that is (0.375, 1).
		f->MapTextureCoordinates( u, v );
		EXPECT_FLOAT_EQ( ( c.u0 + c.u1 ) / 2, u );
		EXPECT_FLOAT_EQ( c.v1, v );
	}
	// The global still holds the sheet of the last row, which has a single frame, so index 1 is
	// the first one past the end.
	EXPECT_EQ( nullptr, Sheet()->GetFrame( 1 ) );
	EXPECT_EQ( nullptr, Sheet()->GetFrame( -1 ) );
}

TEST_F( ImageSheetTest, Trimming )
{
	struct Case
	{
		const char* options;
		int frame;
		bool trimmed;
		S32 sourceWidth, sourceHeight;
		float offsetX, offsetY;
	};
	// An offset is the source position plus half of frame size less source size: 3 + (32 - 40) / 2
	// = -1 and 1 + (32 - 36) / 2 = -1 in the first row. For the odd margin (31 - 40) / 2 = -4.5
	// becomes -5, where cutting off the fraction would give -4. In the fourth row 5 + (30 - 40) /
	// 2 = 0, so the frame counts as untrimmed yet keeps its source size of 40 x 20.
	const Case cases[] =
	{
		// One source rectangle for every frame of the grid, when there is no border.
		{ "{ width = 32, height = 32, numFrames = 2, sourceX = 3, sourceY = 1, sourceWidth = 40, sourceHeight = 36 }",
			1, true, 40, 36, 3 - 4, 1 - 2 },
		{ "{ width = 32, height = 32, numFrames = 2, border = 1, sourceX = 3, sourceY = 1, sourceWidth = 40, sourceHeight = 36 }",
			1, false, 32, 32, 0, 0 },
		// An odd margin: half of it rounded toward minus infinity.
		{ "{ frames = { { x = 0, y = 0, width = 31, height = 20, sourceX = 0, sourceY = 0, sourceWidth = 40, sourceHeight = 20 } } }",
			0, true, 40, 20, -5, 0 },
		// A larger source whose offset comes out at (0, 0) is not trimmed.
		{ "{ frames = { { width = 30, height = 20, sourceX = 5, sourceY = 0, sourceWidth = 40, sourceHeight = 20 } } }",
			0, false, 40, 20, 0, 0 },
		// A source no larger than the frame changes nothing.
		{ "{ frames = { { width = 30, height = 20, sourceX = 5, sourceY = 5, sourceWidth = 30, sourceHeight = 20 } } }",
			0, false, 30, 20, 0, 0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.options );
		Frames( c.options );
		ASSERT_NE( nullptr, Sheet() );
		const ImageSheetFrame* f = Sheet()->GetFrame( c.frame );
		ASSERT_NE( nullptr, f );
		EXPECT_EQ( c.trimmed, f->IsTrimmed() );
		EXPECT_EQ( c.sourceWidth, f->GetSourceWidth() );
		EXPECT_EQ( c.sourceHeight, f->GetSourceHeight() );
		EXPECT_FLOAT_EQ( c.offsetX, f->GetOffsetX() );
		EXPECT_FLOAT_EQ( c.offsetY, f->GetOffsetY() );
	}
}

TEST_F( ImageSheetTest, SpriteSheetToolFrames )
{
	// The second description lacks keys: it keeps the first one's values for them.
	const std::vector< FrameRect > frames = Frames( R"({ spriteSheetFrames = {
		{ textureRect = { x = 2, y = 4, width = 20, height = 10 }, spriteColorRect = { x = 1, y = 2 },
		  spriteSourceSize = { width = 30, height = 14 }, spriteTrimmed = true, textureRotated = true },
		{ textureRect = { x = 40, y = 'bad' } },
		{ textureRect = { width = 30, height = 14 }, spriteTrimmed = false },
	} })" );
	// Values carry over from one description to the next. The second replaces only x, because
	// 'bad' is no number and y stays 4; the third then takes x = 40 and y = 4 from the second and
	// sets its own size.
	const std::vector< FrameRect > expected = { { 2, 4, 20, 10 }, { 40, 4, 20, 10 }, { 40, 4, 30, 14 } };
	EXPECT_EQ( expected, frames );

	ImageSheet* sheet = Sheet();
	ASSERT_NE( nullptr, sheet );
	// Trimmed with the colour rectangle and source size: (1 + (20 - 30) / 2, 2 + (10 - 14) / 2).
	EXPECT_TRUE( sheet->GetFrame( 0 )->IsTrimmed() );
	EXPECT_FLOAT_EQ( -4.0f, sheet->GetFrame( 0 )->GetOffsetX() );
	EXPECT_FLOAT_EQ( 0.0f, sheet->GetFrame( 0 )->GetOffsetY() );
	// The second description has no spriteTrimmed key and inherits true from the first, while the
	// third turns it off explicitly.
	EXPECT_TRUE( sheet->GetFrame( 1 )->IsTrimmed() );
	EXPECT_FALSE( sheet->GetFrame( 2 )->IsTrimmed() );
}

TEST_F( ImageSheetTest, FrameDescriptionKeepsWhatIsAbsent )
{
	// Two fields are filled in beforehand, so the checks can tell a value that was left alone from
	// one that was reset to its default.
	ImageSheetFrame::Description d;
	d.sourceWidth = 7;
	d.rotated = true;
	ASSERT_EQ( "", Run( "return { spriteColorRect = { x = 3 }, spriteSourceSize = { height = 9 }, textureRotated = 'yes' }" ) );
	// Reads the table that Run left on top of the stack. The parser leaves it there, so the single
	// pop that follows balances the stack.
	ImageSheetFrame::ParseFrameDescription( L, d );
	lua_pop( L, 1 );
	EXPECT_FLOAT_EQ( 3.0f, d.colorRectX );
	EXPECT_FLOAT_EQ( 0.0f, d.colorRectY );
	EXPECT_FLOAT_EQ( 7.0f, d.sourceWidth );
	EXPECT_FLOAT_EQ( 9.0f, d.sourceHeight );
	EXPECT_TRUE( d.rotated ); // not a boolean: unchanged
	EXPECT_FALSE( d.trimmed );

	// Not a table: nothing read.
	lua_pushnumber( L, 5 );
	ImageSheetFrame::ParseFrameDescription( L, d );
	lua_pop( L, 1 );
	// Still the 3 from the first table, since the number gave the parser nothing to read.
	EXPECT_FLOAT_EQ( 3.0f, d.colorRectX );
}

TEST_F( ImageSheetTest, DisplayDefaultsAreTakenWhenTheSheetIsMade )
{
	fHost->defaults.imageSheetFrameTrimCorrected = true;
	Frames( "{ width = 8, height = 8, numFrames = 1 }" );
	ASSERT_NE( nullptr, Sheet() );
	EXPECT_TRUE( Sheet()->IsTrimCorrected() );
	fHost->defaults.imageSheetFrameTrimCorrected = false;
	// The sheet keeps the setting it was made with; a later change of the default does not reach
	// it.
	EXPECT_TRUE( Sheet()->IsTrimCorrected() );
}

TEST_F( ImageSheetTest, SuffixedImageAtFullResolution )
{
	WritePng( ResourcePath( "sheet@2x.png" ), 256, 128 );
	fHost->imageSuffix = "@2x";
	// The content size matches the plain image while the file found is twice as large, so the same
	// frame numbers serve for both images.
	Frames( "{ width = 32, height = 32, numFrames = 8, sheetContentWidth = 128, sheetContentHeight = 64 }" );
	ImageSheet* sheet = Sheet();
	ASSERT_NE( nullptr, sheet );
	const TextureResource& texture = *sheet->GetTextureResource();
	EXPECT_EQ( ResourcePath( "sheet@2x.png" ), texture.GetName() );
	EXPECT_TRUE( texture.GetBitmap()->IsProperty( BitmapSource::kFullResolution ) );
	EXPECT_EQ( 256u, sheet->GetTextureWidth() );
	// The scale is texture width over content width, 256 / 128 = 2. Frame 1 covers 32 to 64 of 128
	// content units, so its right edge lies at 0.5 whatever the resolution.
	EXPECT_FLOAT_EQ( 2.0f, sheet->GetFrame( 0 )->GetScaleX() );
	EXPECT_FLOAT_EQ( 0.5f, sheet->GetFrame( 1 )->GetU1() );
}

// ----------------------------------------------------------------------------
// The userdata
// ----------------------------------------------------------------------------

TEST_F( ImageSheetTest, TheLastReferenceReleasesTheSheetAndItsTexture )
{
	Frames( "{ width = 32, height = 32, numFrames = 2 }" );
	lua_getglobal( L, "sheet" );
	// This points into the userdata and is dead once that is collected, so the test copies the
	// reference before dropping the global and does not use box afterwards.
	ImageSheet::Reference* box = ImageSheet::ToImageSheet( L, -1 );
	lua_pop( L, 1 );
	ASSERT_NE( nullptr, box );
	// A paint's reference.
	ImageSheet::Reference held = *box;
	const std::string path = ResourcePath( "sheet.png" );

	// Lua frees a userdata's memory only in a cycle after the one that ran its finalizer, hence
	// two collections.
	EXPECT_EQ( "", Run( "sheet = nil; collectgarbage(); collectgarbage()" ) );
	EXPECT_EQ( 2, held->GetNumFrames() );
	EXPECT_TRUE( fRegistry->FindByName( path.c_str() ).NotNull() );

	held.Reset();
	// The registry's entry does not keep the texture alive: with the last sheet reference gone the
	// name is no longer found, and the texture waits in the host's release list.
	EXPECT_TRUE( fRegistry->FindByName( path.c_str() ).IsNull() );
	EXPECT_EQ( 1u, fHost->released.size() );
}

TEST_F( ImageSheetTest, OnlySheetsAreTakenForSheets )
{
	Frames( "{ width = 32, height = 32, numFrames = 1 }" );
	// io.stdout and newproxy( true ) are full userdata with metatables of their own, so checking
	// for the userdata type alone would wrongly accept them.
	const char* others[] = { "return 5", "return {}", "return io.stdout", "return newproxy( true )", "return nil" };
	for ( const char* code : others )
	{
		SCOPED_TRACE( code );
		ASSERT_EQ( "", Run( code ) );
		EXPECT_EQ( nullptr, ImageSheet::ToImageSheet( L, -1 ) );
		lua_pop( L, 1 );
	}
	lua_getglobal( L, "sheet" );
	lua_pushnil( L );
	// The nil pushed on top makes the sheet the second value from the top, which shows that the
	// given index is used and not simply the top of the stack.
	EXPECT_NE( nullptr, ImageSheet::ToImageSheet( L, -2 ) );
	lua_pop( L, 2 );

	// A finalizer called by hand frees the sheet once; the collector's call does nothing.
	EXPECT_EQ( "", Run( "getmetatable( sheet ).__gc( sheet ); getmetatable( sheet ).__gc( sheet )" ) );
	// The sheet and its texture are gone although the global still holds the userdata, which is
	// now an empty box.
	EXPECT_TRUE( fRegistry->FindByName( ResourcePath( "sheet.png" ).c_str() ).IsNull() );
	// The finalizer can be reached from scripts through the metatable, so it has to answer a
	// foreign value with an error instead of treating it as a sheet.
	EXPECT_NE( "", Run( "getmetatable( sheet ).__gc( {} )" ) );
	// Here the collector finalizes the emptied userdata once more, which must go through without
	// an error.
	EXPECT_EQ( "", Run( "sheet = nil; collectgarbage()" ) );
}
