// Image-sheet paints: frame clamping, the mapping of texture coordinates into a frame and
// the paint's hold on its sheet.
#include "PaintsTestSupport.h"

#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Texture/Rtt_TextureResource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Rtt;
using PaintsTest::TestObserver;
using PaintsTest::TestRegistryHost;

namespace
{

// Cuts a 64 x 32 picture into 32 x 32 frames and checks what a paint does with one of them. The
// fixture describes the picture to the host, MakeSheet loads it through the registry and lets the
// sheet read its frame layout from a Lua table, and the tests build paints on the result. The host
// is declared before the registry, which is constructed over it. Frame indices count from 0.
class SheetPaintTest : public ::testing::Test
{
	protected:
		SheetPaintTest() : fRegistry( fHost )
		{
			fHost.images["sheet.png"] = { BitmapSource::kRGBA8888, 64, 32 };
		}

		// A sheet of 32 x 32 frames from the 64 x 32 image.
		ImageSheet::Reference MakeSheet( int frames )
		{
			ImageSheet::Reference sheet( new ImageSheet( nullptr, fRegistry.FindOrLoad( nullptr, "sheet.png", 0, 0, false ) ) );
			lua_State* L = fLua.L;
			lua_newtable( L );
			lua_pushinteger( L, 32 ); lua_setfield( L, -2, "width" );
			// The pushed value lies on top of the table, so the table is at -2 when the field is
			// set.
			lua_pushinteger( L, 32 ); lua_setfield( L, -2, "height" );
			lua_pushinteger( L, frames ); lua_setfield( L, -2, "numFrames" );
			sheet->ReadOptions( L, lua_gettop( L ), MTextureRegistryHost::TextureDefaults() );
			lua_pop( L, 1 );
			return sheet;
		}

		PaintsTest::LuaFixture fLua;
		TestRegistryHost fHost;
		TextureRegistry fRegistry;
};

TEST_F( SheetPaintTest, FrameIndexIsClampedToTheSheet )
{
	ImageSheet::Reference sheet = MakeSheet( 2 );
	ASSERT_EQ( 2, sheet->GetNumFrames() );

	struct Case { S32 asked; S32 used; };
	// An index past the end falls back to the last frame and a negative one to the first: 7
	// becomes 1 and -4 becomes 0.
	const Case cases[] = { { 0, 0 }, { 1, 1 }, { 7, 1 }, { -4, 0 } };
	for ( const Case& c : cases )
	{
		std::unique_ptr< ImageSheetPaint > paint( ImageSheetPaint::New( sheet, c.asked ) );
		ASSERT_NE( nullptr, paint );
		EXPECT_EQ( c.used, paint->GetFrameIndex() ) << c.asked;
		EXPECT_EQ( sheet->GetFrame( c.used ), paint->GetFrame() ) << c.asked;
		EXPECT_EQ( 2, paint->GetNumFrames() );
		EXPECT_EQ( sheet->GetTextureResource()->GetTexture(), paint->GetTexture() );
	}

	EXPECT_EQ( nullptr, ImageSheetPaint::New( ImageSheet::Reference(), 0 ) );
	// Constructed directly from a sheet, a paint has no frame yet, which shows as index -1 and a
	// null frame.
	ImageSheetPaint none( sheet );
	EXPECT_EQ( -1, none.GetFrameIndex() );
	EXPECT_EQ( nullptr, none.GetFrame() );
}

TEST_F( SheetPaintTest, TextureCoordinatesAreMappedIntoTheFrame )
{
	ImageSheet::Reference sheet = MakeSheet( 2 );
	std::unique_ptr< ImageSheetPaint > paint( ImageSheetPaint::New( sheet, 1 ) );
	TestObserver observer;
	paint->SetObserver( &observer );

	Paint::ArrayVertex2 uv( nullptr );
	uv.Append( { 0.0f, 0.0f } );
	uv.Append( { 1.0f, 1.0f } );
	uv.Append( { 0.5f, 0.5f } );
	paint->AdjustTextureCoordinates( uv );

	// Frame 2 is the right half of the sheet.
	EXPECT_FLOAT_EQ( 0.5f, uv[0].x );
	EXPECT_FLOAT_EQ( 0.0f, uv[0].y );
	EXPECT_FLOAT_EQ( 1.0f, uv[1].x );
	EXPECT_FLOAT_EQ( 1.0f, uv[1].y );
	// Frame index 1 starts at u = 0.5 and is half the sheet wide, so 0.5 becomes 0.5 + 0.5 * 0.5 =
	// 0.75. Being full height, the frame leaves v alone.
	EXPECT_FLOAT_EQ( 0.75f, uv[2].x );

	// All bits are set to valid first, so that the one SetFrame clears can be seen.
	paint->SetValid( 0xFF );
	paint->SetFrame( 0 );
	EXPECT_FALSE( paint->IsValid( Paint::kTextureTransformFlag ) );
	EXPECT_EQ( 0x01, observer.dirty );

	// Without a frame the coordinates stay as they are.
	ImageSheetPaint none( sheet );
	Paint::ArrayVertex2 same( nullptr );
	same.Append( { 0.25f, 0.75f } );
	none.AdjustTextureCoordinates( same );
	EXPECT_FLOAT_EQ( 0.25f, same[0].x );
	EXPECT_FLOAT_EQ( 0.75f, same[0].y );
}

TEST_F( SheetPaintTest, PaintKeepsTheSheetAlive )
{
	ImageSheetPaint* paint = nullptr;
	{
		// This local reference ends with the block, after which the paint's own reference has to
		// keep the frames readable.
		ImageSheet::Reference sheet = MakeSheet( 1 );
		paint = ImageSheetPaint::New( sheet, 0 );
	}
	ASSERT_NE( nullptr, paint->GetFrame() );
	EXPECT_EQ( 32, paint->GetFrame()->GetWidth() );
	EXPECT_EQ( Paint::kImageSheet, paint->GetType() );
	// A sheet paint also answers to the bitmap kind, with itself.
	EXPECT_EQ( paint, paint->AsPaint( Paint::kBitmap ) );
	delete paint;
}

} // namespace
