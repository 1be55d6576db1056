// File bitmaps: premultiplied colour and grey masks, EXIF orientation with and without the
// upright property, the size rule with its warning, properties, and files that fail.
#include "ImageTestSupport.h"

#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "platform/host/image/Rtt_HostPixels.h"

#include "Core/Rtt_Allocator.h"
#include "Display/Texture/Rtt_BitmapSourceTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace Rtt;
using namespace ImageTest;

namespace
{

class FileBitmapTest : public ::testing::Test
{
	protected:
		void SetUp() override { fAllocator = Rtt_AllocatorCreate(); }
		void TearDown() override { Rtt_AllocatorDestroy( fAllocator ); }

		// Screen 1024 x 1024 and a large texture limit: small test images keep their size.
		static HostFileBitmap::Limits SmallScreen()
		{
			HostFileBitmap::Limits limits;
			limits.screenWidth = 1024;
			limits.screenHeight = 1024;
			limits.maxTextureSize = 4096;
			return limits;
		}

		// The bitmap's pixels as an image (GetBits of Width x Height).
		Image Bits( HostFileBitmap& bitmap )
		{
			Image image;
			const U8* bits = (const U8*)bitmap.GetBits( fAllocator );
			if ( ! bits ) { return image; }
			image.width = bitmap.Width();
			image.height = bitmap.Height();
			image.channels = HostFileBitmap::kMask == bitmap.GetFormat() ? 1 : 4;
			image.pixels.assign( bits, bits + (size_t)image.width * image.height * image.channels );
			return image;
		}

		Rtt_Allocator* fAllocator = nullptr;
};

// An upright picture whose four quarters differ (so any turn or mirror shows): top-left red,
// top-right green, bottom-left blue, bottom-right white. Quarters are 16 x 16 pixels or more.
Image QuarterPicture( U32 width, U32 height )
{
	return MakeImage( width, height, 3, [width, height]( U32 x, U32 y, U8* p )
	{
		bool left = x < width / 2, top = y < height / 2;
		if ( top && left ) { p[0] = 230; p[1] = 20; p[2] = 20; }
		else if ( top ) { p[0] = 20; p[1] = 230; p[2] = 20; }
		else if ( left ) { p[0] = 20; p[1] = 20; p[2] = 230; }
		else { p[0] = 230; p[1] = 230; p[2] = 230; }
	} );
}

// The stored pixels a camera would write for `picture` under an EXIF orientation: the
// inverse of the rearrangement that the code asks for when showing.
Image StoredFor( const Image& picture, int exifCode )
{
	const int inverse[9] = { 1, 1, 2, 3, 4, 5, 8, 7, 6 };
	Image stored = picture;
	HostPixels::Orient( picture.pixels.data(), picture.width, picture.height, picture.channels, inverse[exifCode],
		stored.pixels.data() );
	if ( HostPixels::OrientSwapsSides( exifCode ) ) { std::swap( stored.width, stored.height ); }
	return stored;
}

// The pixels a renderer shows for a bitmap that is not upright: its stored pixels turned by
// its orientation (0 clockwise, 2 counter-clockwise, 3 half a turn).
Image Shown( const Image& bits, S8 orientation )
{
	const int code = 0 == orientation ? 6 : ( 2 == orientation ? 8 : ( 3 == orientation ? 3 : 1 ) );
	Image shown = bits;
	HostPixels::Orient( bits.pixels.data(), bits.width, bits.height, bits.channels, code, shown.pixels.data() );
	if ( HostPixels::OrientSwapsSides( code ) ) { std::swap( shown.width, shown.height ); }
	return shown;
}

// The premultiplied RGBA of an opaque RGB picture.
Image AsRgba( const Image& rgb )
{
	return MakeImage( rgb.width, rgb.height, 4, [&rgb]( U32 x, U32 y, U8* p )
	{
		const U8* s = rgb.At( x, y );
		p[0] = s[0]; p[1] = s[1]; p[2] = s[2]; p[3] = 255;
	} );
}

bool NearPixel( const U8* got, const U8* want, U32 channels, int tolerance )
{
	for ( U32 c = 0; c < channels; c++ )
	{
		if ( std::abs( int( got[c] ) - int( want[c] ) ) > tolerance ) { return false; }
	}
	return true;
}

} // namespace

TEST_F( FileBitmapTest, TransparentPngDecodesToPremultipliedRgba )
{
	// Straight pixels along the top row, and what premultiplying makes of them.
	const U8 straight[][4] = { { 255, 0, 0, 255 }, { 200, 100, 50, 128 }, { 255, 255, 255, 1 }, { 255, 255, 255, 0 }, { 0, 0, 255, 255 } };
	const U8 premultiplied[][4] = { { 255, 0, 0, 255 }, { 100, 50, 25, 128 }, { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0, 255, 255 } };
	const Image picture = MakeImage( 5, 2, 4, [&straight]( U32 x, U32 y, U8* p )
	{
		for ( int c = 0; c < 4; c++ ) { p[c] = 0 == y ? straight[x][c] : straight[4 - x][c]; }
	} );
	const std::string dir = TempDirectory( "transparent" );
	const std::string path = dir + "/picture.png";
	WriteFile( path, EncodePng( picture ) );

	HostFileBitmap bitmap( path.c_str(), false, SmallScreen() );
	ASSERT_TRUE( bitmap.HasImage() ) << bitmap.GetError();
	EXPECT_EQ( HostFileBitmap::kRGBA8888, bitmap.GetFormat() );
	EXPECT_EQ( 5u, bitmap.Width() );
	EXPECT_EQ( 2u, bitmap.Height() );
	EXPECT_EQ( 1, bitmap.GetOrientation() );
	EXPECT_FALSE( bitmap.WasScaled() );
	EXPECT_EQ( 1.0f, bitmap.GetScale() );

	const Image bits = Bits( bitmap );
	ASSERT_EQ( 5u, bits.width );
	for ( U32 x = 0; x < 5; x++ )
	{
		EXPECT_EQ( Bytes( premultiplied[x], premultiplied[x] + 4 ), Bytes( bits.At( x, 0 ), bits.At( x, 0 ) + 4 ) ) << x;
		EXPECT_EQ( Bytes( premultiplied[4 - x], premultiplied[4 - x] + 4 ), Bytes( bits.At( x, 1 ), bits.At( x, 1 ) + 4 ) ) << x;
	}

	// Bits are kept until FreeBits and made again afterwards.
	EXPECT_EQ( bitmap.GetBits( fAllocator ), bitmap.GetBits( fAllocator ) );
	bitmap.FreeBits();
	EXPECT_EQ( bits.pixels, Bits( bitmap ).pixels );
}

TEST_F( FileBitmapTest, GreyAndColourFilesDecodeAsMasks )
{
	const Image grey = MakeImage( 32, 16, 1, []( U32 x, U32, U8* p ) { p[0] = x < 16 ? 30 : 200; } );
	const Image rgb = MakeImage( 32, 16, 3, []( U32 x, U32, U8* p ) { p[0] = x < 16 ? 255 : 0; p[1] = x < 16 ? 0 : 255; p[2] = 0; } );
	const Image rgba = MakeImage( 32, 16, 4, []( U32 x, U32, U8* p ) { p[0] = p[1] = p[2] = 255; p[3] = x < 16 ? 0 : 128; } );
	const std::string dir = TempDirectory( "masks" );

	struct Case { const char* name; Bytes file; int tolerance; U8 left; U8 right; };
	const Case cases[] =
	{
		{ "grey png", EncodePng( grey ), 0, 30, 200 },
		{ "grey jpeg", EncodeJpeg( grey ), 3, 30, 200 },
		{ "colour png: luminance", EncodePng( rgb ), 0, 76, 150 },
		{ "transparent png: over black", EncodePng( rgba ), 0, 0, 128 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string path = dir + "/mask";
		WriteFile( path, c.file );
		HostFileBitmap bitmap( path.c_str(), true, SmallScreen() );
		EXPECT_EQ( HostFileBitmap::kMask, bitmap.GetFormat() );
		const Image bits = Bits( bitmap );
		ASSERT_EQ( 32u * 16u, bits.pixels.size() );
		for ( U32 y = 0; y < 16; y += 5 )
		{
			EXPECT_NEAR( c.left, *bits.At( 4, y ), c.tolerance );
			EXPECT_NEAR( c.right, *bits.At( 28, y ), c.tolerance );
		}
	}
}

TEST_F( FileBitmapTest, JpegWithExifOrientation6 )
{
	// A 32 x 64 portrait picture stored by the camera turned on its side (64 x 32).
	const Image picture = QuarterPicture( 32, 64 );
	const Image stored = StoredFor( picture, 6 );
	ASSERT_EQ( 64u, stored.width );
	JpegOptions options;
	options.exifOrientation = 6;
	const std::string dir = TempDirectory( "exif6" );
	const std::string path = dir + "/photo.jpg";
	WriteFile( path, EncodeJpeg( stored, options ) );

	HostFileBitmap bitmap( path.c_str(), false, SmallScreen() );
	ASSERT_TRUE( bitmap.HasImage() ) << bitmap.GetError();
	EXPECT_EQ( 0, bitmap.GetOrientation() );
	EXPECT_EQ( 64u, bitmap.Width() );
	EXPECT_EQ( 32u, bitmap.Height() );
	EXPECT_EQ( 32u, bitmap.UprightWidth() );
	EXPECT_EQ( 64u, bitmap.UprightHeight() );

	// Probe points: the middle of each quarter of the upright picture.
	const U32 probes[][2] = { { 8, 16 }, { 24, 16 }, { 8, 48 }, { 24, 48 } };
	const Image expected = AsRgba( picture );

	// As stored: turned clockwise by the renderer, it shows the picture.
	const Image shown = Shown( Bits( bitmap ), bitmap.GetOrientation() );
	ASSERT_EQ( 32u, shown.width );
	for ( const auto& p : probes )
	{
		EXPECT_TRUE( NearPixel( shown.At( p[0], p[1] ), expected.At( p[0], p[1] ), 4, 8 ) ) << p[0] << "," << p[1];
	}

	// Upright: sizes exchanged and the pixels already turned.
	bitmap.SetProperty( HostFileBitmap::kUpright, true );
	EXPECT_EQ( 32u, bitmap.Width() );
	EXPECT_EQ( 64u, bitmap.Height() );
	EXPECT_EQ( 0, bitmap.GetOrientation() );
	const Image upright = Bits( bitmap );
	ASSERT_EQ( 32u, upright.width );
	ASSERT_EQ( 64u, upright.height );
	for ( const auto& p : probes )
	{
		EXPECT_TRUE( NearPixel( upright.At( p[0], p[1] ), expected.At( p[0], p[1] ), 4, 8 ) ) << p[0] << "," << p[1];
	}
}

TEST_F( FileBitmapTest, EveryExifOrientationShowsThePictureUpright )
{
	// Lossless files, so the pixels must match exactly, mirrored variants included.
	const Image picture = QuarterPicture( 6, 4 );
	const Image expected = AsRgba( picture );
	const S8 orientations[9] = { 0, 1, 1, 3, 3, 0, 0, 2, 2 };
	for ( int code = 1; code <= 8; code++ )
	{
		SCOPED_TRACE( "EXIF orientation " + std::to_string( code ) );
		PngOptions options;
		options.exifOrientation = code;
		const Bytes file = EncodePng( StoredFor( picture, code ), options );

		HostFileBitmap stored( file.data(), file.size(), false, SmallScreen(), "stored" );
		EXPECT_EQ( orientations[code], stored.GetOrientation() );
		const Image shown = Shown( Bits( stored ), stored.GetOrientation() );
		EXPECT_EQ( expected.width, shown.width );
		EXPECT_EQ( expected.pixels, shown.pixels );

		HostFileBitmap upright( file.data(), file.size(), false, SmallScreen(), "upright" );
		upright.SetProperty( HostFileBitmap::kUpright, true );
		EXPECT_EQ( 6u, upright.Width() );
		EXPECT_EQ( 4u, upright.Height() );
		EXPECT_EQ( expected.pixels, Bits( upright ).pixels );
	}
}

TEST_F( FileBitmapTest, LargeImagesAreScaledToTheScreenOrTextureLimit )
{
	struct Case
	{
		const char* name;
		U32 width, height; // image
		U32 screenWidth, screenHeight, maxTexture;
		bool fullResolution;
		float scale; // expected GetScale
		U32 outWidth, outHeight;
		bool warns;
	};
	const Case cases[] =
	{
		{ "photo on a screen rounded up to 2048", 4000, 3000, 1536, 2048, 4096, false, 0.512f, 2048, 1536, false },
		{ "same photo at full resolution", 4000, 3000, 1536, 2048, 4096, true, 1.0f, 4000, 3000, false },
		{ "full resolution over the texture limit", 5000, 3000, 1536, 2048, 4096, true, 4096.0f / 5000.0f, 4096, 2457, true },
		{ "the box turns to a landscape image", 3000, 2000, 640, 1136, 4096, false, 0.512f, 1536, 1024, false },
		{ "the texture limit caps the screen box", 3000, 2000, 4000, 4000, 1024, false, 1024.0f / 3000.0f, 1024, 682, false },
		{ "no screen: only the texture limit", 5000, 100, 0, 0, 4096, false, 4096.0f / 5000.0f, 4096, 81, false },
		{ "image exactly the box", 2048, 2048, 2048, 2048, 4096, false, 1.0f, 2048, 2048, false },
		{ "small image", 100, 50, 1536, 2048, 4096, false, 1.0f, 100, 50, false },
		{ "a thin side never vanishes", 4000, 1, 1024, 1024, 4096, false, 1024.0f / 4000.0f, 1024, 1, false },
	};
	const std::string warning = "WARNING: Image size (5000,3000) exceeds max texture dimension (4096). Image will be resized to fit.\n";
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// Sizes come from the header; the pixels are never decoded here.
		const Bytes file = PngWithHeaderSize( c.width, c.height );
		HostFileBitmap::Limits limits;
		limits.screenWidth = c.screenWidth;
		limits.screenHeight = c.screenHeight;
		limits.maxTextureSize = c.maxTexture;

		LogCapture log;
		HostFileBitmap bitmap( file.data(), file.size(), false, limits, "photo" );
		if ( c.fullResolution ) { bitmap.SetProperty( HostFileBitmap::kFullResolution, true ); }
		EXPECT_FLOAT_EQ( c.scale, bitmap.GetScale() );
		EXPECT_EQ( 1.0f != c.scale, bitmap.WasScaled() );
		EXPECT_EQ( c.outWidth, bitmap.Width() );
		EXPECT_EQ( c.outHeight, bitmap.Height() );
		EXPECT_EQ( c.warns ? warning : std::string(), log.Text() );
	}
}

TEST_F( FileBitmapTest, ScaledPixelsKeepThePicture )
{
	// 400 x 200 colour picture on a 128 x 128 screen: scaled by 0.32 to 128 x 64. The
	// JPEG is decoded at a reduced size first, the PNG in full, then both are averaged down.
	const Image picture = QuarterPicture( 400, 200 );
	HostFileBitmap::Limits limits;
	limits.screenWidth = 128;
	limits.screenHeight = 128;
	limits.maxTextureSize = 4096;
	const U32 probes[][2] = { { 30, 15 }, { 100, 15 }, { 30, 50 }, { 100, 50 } };
	const U32 source[][2] = { { 100, 50 }, { 300, 50 }, { 100, 150 }, { 300, 150 } };

	struct Case { const char* name; Bytes file; int tolerance; };
	const Case cases[] = { { "png", EncodePng( picture ), 0 }, { "jpeg", EncodeJpeg( picture ), 8 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		HostFileBitmap bitmap( c.file.data(), c.file.size(), false, limits, c.name );
		EXPECT_FLOAT_EQ( 0.32f, bitmap.GetScale() );
		const Image bits = Bits( bitmap );
		ASSERT_EQ( 128u, bits.width );
		ASSERT_EQ( 64u, bits.height );
		const Image expected = AsRgba( picture );
		for ( int i = 0; i < 4; i++ )
		{
			EXPECT_TRUE( NearPixel( bits.At( probes[i][0], probes[i][1] ), expected.At( source[i][0], source[i][1] ), 4, c.tolerance ) ) << i;
		}
	}

	// Scale and turn together: stored 400 x 200 with EXIF 6 becomes 64 x 128 upright.
	PngOptions exif6;
	exif6.exifOrientation = 6;
	const Image upright = QuarterPicture( 200, 400 );
	const Bytes file = EncodePng( StoredFor( upright, 6 ), exif6 );
	HostFileBitmap bitmap( file.data(), file.size(), false, limits, "turned" );
	bitmap.SetProperty( HostFileBitmap::kUpright, true );
	EXPECT_EQ( 64u, bitmap.Width() );
	EXPECT_EQ( 128u, bitmap.Height() );
	const Image bits = Bits( bitmap );
	ASSERT_EQ( 64u, bits.width );
	const Image expected = AsRgba( upright );
	EXPECT_EQ( Bytes( expected.At( 50, 100 ), expected.At( 50, 100 ) + 4 ), Bytes( bits.At( 15, 30 ), bits.At( 15, 30 ) + 4 ) );
	EXPECT_EQ( Bytes( expected.At( 150, 300 ), expected.At( 150, 300 ) + 4 ), Bytes( bits.At( 50, 100 ), bits.At( 50, 100 ) + 4 ) );
}

TEST_F( FileBitmapTest, Properties )
{
	const Image picture = QuarterPicture( 32, 16 );
	PngOptions exif8;
	exif8.exifOrientation = 8;
	const Bytes file = EncodePng( picture, exif8 );
	HostFileBitmap bitmap( file.data(), file.size(), false, SmallScreen(), "props" );

	// Property 1 is set from the start and stays set, whatever is asked.
	EXPECT_TRUE( bitmap.IsProperty( HostFileBitmap::kGradient ) );
	bitmap.SetProperty( HostFileBitmap::kGradient, false );
	bitmap.SetProperty( HostFileBitmap::kGradient | HostFileBitmap::kImageSuffix, false );
	EXPECT_TRUE( bitmap.IsProperty( HostFileBitmap::kGradient ) );
	EXPECT_FALSE( bitmap.IsProperty( HostFileBitmap::kImageSuffix | HostFileBitmap::kUpright ) );

	// Property 8 is only stored.
	bitmap.SetProperty( HostFileBitmap::kImageSuffix, true );
	EXPECT_TRUE( bitmap.IsProperty( HostFileBitmap::kImageSuffix ) );
	EXPECT_EQ( 32u, bitmap.Width() );

	// Turning upright after the bits were made gives bits of the new shape.
	EXPECT_EQ( 32u * 16u * 4u, Bits( bitmap ).pixels.size() );
	bitmap.SetProperty( HostFileBitmap::kUpright, true );
	EXPECT_EQ( 16u, bitmap.Width() );
	EXPECT_EQ( 32u, bitmap.Height() );
	const Image upright = Bits( bitmap );
	EXPECT_EQ( 16u, upright.width );
	EXPECT_EQ( 32u, upright.height );
	bitmap.SetProperty( HostFileBitmap::kUpright, false );
	EXPECT_EQ( 32u, Bits( bitmap ).width );
}

TEST_F( FileBitmapTest, UnreadableAndCorruptFilesGiveNoPixels )
{
	const std::string dir = TempDirectory( "corrupt" );
	const Image picture = MakeImage( 160, 120, 3, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 3 ); p[1] = (U8)( y * 2 ); p[2] = (U8)( x ^ y ); } );
	const Bytes png = EncodePng( picture );
	const Bytes jpeg = EncodeJpeg( picture );
	WriteFile( dir + "/random.png", Bytes( 100, 0x42 ) );
	WriteFile( dir + "/empty.jpg", Bytes() );
	WriteFile( dir + "/cut.png", Bytes( png.begin(), png.begin() + png.size() / 2 ) );
	WriteFile( dir + "/cut.jpg", Bytes( jpeg.begin(), jpeg.begin() + jpeg.size() / 2 ) );

	struct Case
	{
		const char* name;
		std::string path;
		bool hasImage; // the header could be read
		bool warns; // a warning is logged (files that exist but do not decode)
	};
	const Case cases[] =
	{
		{ "missing file", dir + "/missing.png", false, false },
		{ "a directory", dir, false, false },
		{ "not an image", dir + "/random.png", false, true },
		{ "empty file", dir + "/empty.jpg", false, true },
		{ "png cut in half", dir + "/cut.png", true, true },
		{ "jpeg cut in half", dir + "/cut.jpg", true, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		for ( bool mask : { false, true } )
		{
			LogCapture log;
			HostFileBitmap bitmap( c.path.c_str(), mask, SmallScreen() );
			EXPECT_EQ( c.hasImage, bitmap.HasImage() );
			EXPECT_EQ( nullptr, bitmap.GetBits( fAllocator ) );
			EXPECT_EQ( nullptr, bitmap.GetBits( fAllocator ) ); // no second attempt, no second warning
			EXPECT_FALSE( bitmap.GetError().empty() );
			EXPECT_EQ( c.hasImage ? 160u : 0u, bitmap.Width() );
			EXPECT_EQ( c.hasImage ? 120u : 0u, bitmap.UprightHeight() );
			EXPECT_EQ( -1.0f, bitmap.CalculateScale() );
			const std::string& text = log.Text();
			EXPECT_EQ( c.warns, 0 == text.find( "WARNING: " ) && std::string::npos != text.find( "'" + c.path + "'" ) ) << text;
			EXPECT_EQ( c.warns ? 1u : 0u, (size_t)std::count( text.begin(), text.end(), '\n' ) ) << text;

			// The factory the platform uses answers no bitmap for a file it cannot read.
			BitmapSource* made = HostFileBitmap::New( c.path.c_str(), mask, SmallScreen() );
			EXPECT_EQ( c.hasImage, nullptr != made );
			delete made;
		}
	}

	HostFileBitmap none( nullptr, false, SmallScreen() );
	EXPECT_FALSE( none.HasImage() );
	EXPECT_EQ( nullptr, none.GetBits( fAllocator ) );
	EXPECT_EQ( 0u, none.Height() );
}

TEST_F( FileBitmapTest, ReadThroughTheBitmapInterfaceByATexture )
{
	// A 5-pixel-wide picture: mask rows are 5 bytes, so they are only byte aligned.
	const Image picture = MakeImage( 5, 3, 3, []( U32 x, U32 y, U8* p ) { p[0] = p[1] = p[2] = (U8)( 40 * x + 10 * y ); } );
	const Bytes file = EncodePng( picture );

	struct Case { bool mask; BitmapSource::Format format; int textureFormat; U8 alignment; U32 channels; };
	const Case cases[] =
	{
		{ true, BitmapSource::kMask, Texture::kLuminance, 1, 1 },
		{ false, BitmapSource::kRGBA8888, Texture::kRGBA, 4, 4 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.mask ? "mask" : "colour" );
		HostFileBitmap decoded( file.data(), file.size(), c.mask, SmallScreen(), "narrow" );
		BitmapSource& bitmap = decoded;
		bitmap.SetMagFilter( 1 );
		bitmap.SetWrapX( 1 );
		EXPECT_EQ( c.format, bitmap.GetFormat() );
		EXPECT_EQ( c.alignment, bitmap.GetByteAlignment() );
		EXPECT_EQ( 5u * 3u * c.channels, bitmap.SizeInBytes() );

		BitmapSourceTexture texture( fAllocator, bitmap );
		EXPECT_EQ( 5u, texture.GetWidth() );
		EXPECT_EQ( 3u, texture.GetHeight() );
		EXPECT_EQ( c.textureFormat, texture.GetFormat() );
		EXPECT_EQ( c.alignment, texture.GetByteAlignment() );
		EXPECT_EQ( Texture::kNearest, texture.GetFilter() );
		EXPECT_EQ( Texture::kRepeat, texture.GetWrapX() );
		EXPECT_EQ( 5u * 3u * c.channels, texture.GetSizeInBytes() );

		const U8* data = texture.GetData();
		ASSERT_NE( nullptr, data );
		// Last pixel of the last row: grey 40 * 4 + 10 * 2.
		EXPECT_EQ( 180, data[( 3 * 5 - 1 ) * c.channels] );
		texture.ReleaseData();
	}
}

namespace
{

// A picture of 8 x 4 blocks, each of its own colour (and, with 4 channels, its own alpha).
Image BlockPicture( U32 width, U32 height, U32 channels )
{
	return MakeImage( width, height, channels, [width, height, channels]( U32 x, U32 y, U8* p )
	{
		const U32 bx = x * 8 / width, by = y * 4 / height;
		p[0] = (U8)( 20 + bx * 30 );
		if ( channels >= 3 ) { p[1] = (U8)( 230 - by * 60 ); p[2] = (U8)( ( bx + by ) % 2 ? 200 : 40 ); }
		if ( 4 == channels ) { p[3] = (U8)( 255 - by * 70 ); }
	} );
}

// What the bitmap should hold for `file`, worked out the long way: the whole image decoded
// (a JPEG at the same reduced size), converted, averaged down and turned.
Image Reference( const Bytes& file, bool mask, U32 width, U32 height, int code )
{
	HostImage::Pixels decoded;
	std::string error;
	EXPECT_TRUE( HostImage::Decode( file.data(), file.size(), width, height, decoded, error ) ) << error;
	const U32 channels = mask ? 1 : 4;
	const size_t count = (size_t)decoded.width * decoded.height;
	Bytes converted( count * channels );
	if ( mask ) { HostPixels::ToGrey( decoded.data.get(), decoded.channels, count, converted.data() ); }
	else { HostPixels::ToPremultipliedRGBA( decoded.data.get(), decoded.channels, count, converted.data() ); }
	Bytes resized( (size_t)width * height * channels );
	HostPixels::Resample( converted.data(), decoded.width, decoded.height, channels, resized.data(), width, height );
	Image out;
	out.width = HostPixels::OrientSwapsSides( code ) ? height : width;
	out.height = HostPixels::OrientSwapsSides( code ) ? width : height;
	out.channels = channels;
	out.pixels.resize( resized.size() );
	HostPixels::Orient( resized.data(), width, height, channels, code, out.pixels.data() );
	return out;
}

} // namespace

TEST_F( FileBitmapTest, LargePicturesAreAveragedDownAsTheyAreDecoded )
{
	// 1000 x 600 on a 128 x 128 screen: kept at 128 x 76 (scale 0.128), each block about
	// 16 x 19 pixels of the kept image.
	HostFileBitmap::Limits limits;
	limits.screenWidth = 128;
	limits.screenHeight = 128;
	limits.maxTextureSize = 4096;
	const Image rgb = BlockPicture( 1000, 600, 3 );
	const Image rgba = BlockPicture( 1000, 600, 4 );
	const Image grey = BlockPicture( 1000, 600, 1 );
	PngOptions interlaced; interlaced.interlaced = true;
	PngOptions interlacedPalette; interlacedPalette.palette = true; interlacedPalette.interlaced = true;
	PngOptions exif6; exif6.exifOrientation = 6;
	JpegOptions jpegExif6; jpegExif6.exifOrientation = 6;

	struct Case
	{
		const char* name;
		Bytes file;
		const Image* picture; // as stored
		bool mask;
		bool upright; // EXIF 6 turned upright
		int tolerance; // probes against the block colours
	};
	const Case cases[] =
	{
		{ "png", EncodePng( rgb ), &rgb, false, false, 0 },
		{ "interlaced png", EncodePng( rgb, interlaced ), &rgb, false, false, 0 },
		{ "transparent png: premultiplied", EncodePng( rgba ), &rgba, false, false, 0 },
		{ "interlaced transparent palette png", EncodePng( rgba, interlacedPalette ), &rgba, false, false, 0 },
		{ "grey png as a mask", EncodePng( grey, interlaced ), &grey, true, false, 0 },
		{ "colour png as a mask", EncodePng( rgba ), &rgba, true, false, 0 },
		{ "png turned upright", EncodePng( rgb, exif6 ), &rgb, false, true, 0 },
		{ "jpeg: a quarter, then averaged", EncodeJpeg( rgb ), &rgb, false, false, 10 },
		{ "jpeg turned upright", EncodeJpeg( rgb, jpegExif6 ), &rgb, false, true, 10 },
		{ "grey jpeg as a mask", EncodeJpeg( grey ), &grey, true, false, 10 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		HostFileBitmap bitmap( c.file.data(), c.file.size(), c.mask, limits, c.name );
		if ( c.upright ) { bitmap.SetProperty( HostFileBitmap::kUpright, true ); }
		EXPECT_FLOAT_EQ( 0.128f, bitmap.GetScale() );
		const Image bits = Bits( bitmap );
		ASSERT_EQ( c.upright ? 76u : 128u, bits.width );
		ASSERT_EQ( c.upright ? 128u : 76u, bits.height );

		// The same as decoding whole and averaging afterwards, up to the rounding of sums
		// added in another order.
		const Image reference = Reference( c.file, c.mask, 128, 76, c.upright ? 6 : 1 );
		ASSERT_EQ( reference.pixels.size(), bits.pixels.size() );
		int worst = 0;
		for ( size_t i = 0; i < bits.pixels.size(); i++ )
		{
			worst = std::max( worst, std::abs( int( bits.pixels[i] ) - int( reference.pixels[i] ) ) );
		}
		EXPECT_LE( worst, 1 );

		// The middle of every block keeps the block's colour, premultiplied or as grey.
		const Image picture = c.mask ? MakeImage( c.picture->width, c.picture->height, 1, [&c]( U32 x, U32 y, U8* p )
			{
				HostPixels::ToGrey( c.picture->At( x, y ), c.picture->channels, 1, p );
			} )
			: MakeImage( c.picture->width, c.picture->height, 4, [&c]( U32 x, U32 y, U8* p )
			{
				HostPixels::ToPremultipliedRGBA( c.picture->At( x, y ), c.picture->channels, 1, p );
			} );
		for ( U32 by = 0; by < 4; by++ )
		{
			for ( U32 bx = 0; bx < 8; bx++ )
			{
				// Block centre in the stored picture and in the kept image (turned clockwise
				// when upright: stored (x, y) shows at (keptHeight - 1 - y, x)).
				const U32 sx = bx * 125 + 62, sy = by * 150 + 75;
				U32 kx = ( sx * 128 ) / 1000, ky = ( sy * 76 ) / 600;
				if ( c.upright ) { const U32 t = kx; kx = 75 - ky; ky = t; }
				EXPECT_TRUE( NearPixel( bits.At( kx, ky ), picture.At( sx, sy ), bits.channels, c.tolerance ) )
					<< "block " << bx << "," << by << ": " << int( bits.At( kx, ky )[0] ) << " against "
					<< int( picture.At( sx, sy )[0] );
			}
		}
	}
}

namespace
{

// The growth of the largest resident set while decoding the bitmap's pixels, in kilobytes,
// measured in a child process whose peak is reset first; -1 when the kernel cannot reset it,
// -2 when decoding fails.
long PeakGrowthOfDecoding( const Bytes& file, bool mask, const HostFileBitmap::Limits& limits )
{
	int fds[2];
	if ( 0 != pipe( fds ) ) { return -1; }
	pid_t pid = fork();
	if ( 0 == pid )
	{
		close( fds[0] );
		Rtt_Allocator* allocator = Rtt_AllocatorCreate();
		HostFileBitmap bitmap( file.data(), file.size(), mask, limits, "large" );
		long growth = -1;
		auto peak = []()
		{
			std::ifstream status( "/proc/self/status" );
			std::string line;
			while ( std::getline( status, line ) )
			{
				if ( 0 == line.compare( 0, 6, "VmHWM:" ) ) { return atol( line.c_str() + 6 ); }
			}
			return -1L;
		};
		std::ofstream reset( "/proc/self/clear_refs" );
		reset << "5"; // the peak resident set becomes the current one
		reset.close();
		if ( reset )
		{
			const long before = peak();
			growth = bitmap.GetBits( allocator ) ? peak() - before : -2;
		}
		if ( write( fds[1], &growth, sizeof( growth ) ) ) {}
		_exit( 0 );
	}
	close( fds[1] );
	long growth = -1;
	if ( pid < 0 || sizeof( growth ) != read( fds[0], &growth, sizeof( growth ) ) ) { growth = -1; }
	close( fds[0] );
	if ( pid > 0 ) { waitpid( pid, nullptr, 0 ); }
	return growth;
}

} // namespace

TEST_F( FileBitmapTest, DecodingTakesMemoryForTheKeptSizeNotTheFiles )
{
	// 4096 x 2048 of transparent black: 32 MB decoded, a few kilobytes of file, and kept at
	// 128 x 64 on a 128 x 128 screen.
	const Image zeros = MakeImage( 4096, 2048, 4, []( U32, U32, U8* p ) { p[0] = p[1] = p[2] = p[3] = 0; } );
	PngOptions interlaced; interlaced.interlaced = true;
	HostFileBitmap::Limits limits;
	limits.screenWidth = 128;
	limits.screenHeight = 128;
	limits.maxTextureSize = 4096;
	struct Case { const char* name; Bytes file; bool mask; };
	const Case cases[] =
	{
		{ "png", EncodePng( zeros ), false },
		{ "interlaced png as a mask", EncodePng( zeros, interlaced ), true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const long growth = PeakGrowthOfDecoding( c.file, c.mask, limits );
		if ( -1 == growth ) { GTEST_SKIP() << "the kernel cannot reset the peak resident set"; }
		ASSERT_NE( -2, growth ) << "decoding failed";
		EXPECT_LT( growth, 8 * 1024 ) << "kilobytes";
	}
}
