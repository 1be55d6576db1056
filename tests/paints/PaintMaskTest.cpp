// Masks whose picture is a bitmap paint: made from grey-scale files only, sized by their
// picture unless told otherwise, hit-tested by pixel.
#include "PaintsTestSupport.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "File/Rtt_FilePath.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Rtt;
using PaintsTest::TestRegistryHost;

namespace
{

class PaintMaskTest : public ::testing::Test
{
	protected:
		PaintMaskTest() : fRegistry( fHost )
		{
			fHost.images["mask.png"] = { BitmapSource::kMask, 8, 4 };
			fHost.images["photo.png"] = { BitmapSource::kRGBA8888, 8, 4 };
		}

		PaintMask* Load( const char* name )
		{
			return PaintMask::NewFromPath( nullptr, fRegistry, FilePath( name, MPlatform::kResourceDir ) );
		}

		TestRegistryHost fHost;
		TextureRegistry fRegistry;
};

TEST_F( PaintMaskTest, OnlyGreyScaleFilesMakeMasks )
{
	struct Case { const char* file; bool made; };
	const Case cases[] = { { "mask.png", true }, { "photo.png", false }, { "missing.png", false } };
	for ( const Case& c : cases )
	{
		std::unique_ptr< PaintMask > mask( Load( c.file ) );
		EXPECT_EQ( c.made, nullptr != mask ) << c.file;
		if ( mask ) { EXPECT_EQ( mask->GetPaint()->GetTexture(), mask->GetTexture() ); }
	}
}

TEST_F( PaintMaskTest, SizeAndBounds )
{
	std::unique_ptr< PaintMask > mask( Load( "mask.png" ) );
	ASSERT_NE( nullptr, mask );

	struct Case { float setW, setH; float w, h; };
	const Case cases[] = {
		{ -1, -1, 8, 4 }, // the picture's size
		{ -1, 20, 8, 4 }, // only the height is set: both must be, so still the picture's
		{ 6, -1, 6, 20 }, // the height kept from before
		{ 0, 0, 8, 4 }, // 0 is stored, and is not a size
	};
	for ( const Case& c : cases )
	{
		mask->SetSize( c.setW, c.setH );
		float w = 0, h = 0;
		mask->GetSize( w, h );
		EXPECT_FLOAT_EQ( c.w, w ) << c.setW << "," << c.setH;
		EXPECT_FLOAT_EQ( c.h, h ) << c.setW << "," << c.setH;
	}

	Rect bounds;
	mask->GetSelfBounds( bounds );
	EXPECT_EQ( Rect( -4, -2, 4, 2 ), bounds );
}

TEST_F( PaintMaskTest, HitTestReadsThePixels )
{
	std::unique_ptr< PaintMask > mask( Load( "mask.png" ) );
	ASSERT_NE( nullptr, mask );
	U8* pixels = static_cast< U8* >( mask->GetPaint()->GetBitmap()->GetBits( nullptr ) );
	pixels[1 * 8 + 2] = 0; // (2, 1) fully transparent

	struct Case { S32 x, y; bool hit; };
	const Case cases[] = { { 0, 0, true }, { 2, 1, false }, { 7, 3, true }, { 8, 0, false }, { -1, 0, false } };
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.hit, mask->HitTestPixel( nullptr, c.x, c.y ) ) << c.x << "," << c.y;
	}

	PaintMask empty( nullptr );
	EXPECT_FALSE( empty.HitTestPixel( nullptr, 0, 0 ) );
	EXPECT_EQ( nullptr, empty.GetTexture() );
}

} // namespace
