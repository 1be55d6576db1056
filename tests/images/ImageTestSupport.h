// Fixtures for the image tests: image files encoded here with libpng and libjpeg directly
// (independently of the engine's own writers), EXIF blocks built by hand, a reader for
// written PNG files, and a log capture.
#ifndef _ImageTestSupport_H__
#define _ImageTestSupport_H__

#include "Core/Rtt_Types.h"

#include <string>
#include <vector>

namespace ImageTest
{

typedef std::vector< U8 > Bytes;

// An image in memory: packed rows of width x channels bytes.
struct Image
{
	U32 width = 0;
	U32 height = 0;
	U32 channels = 0;
	Bytes pixels;

	const U8* At( U32 x, U32 y ) const { return &pixels[( (size_t)y * width + x ) * channels]; }
	U8* At( U32 x, U32 y ) { return &pixels[( (size_t)y * width + x ) * channels]; }
};

// A width x height image of `channels` filled by fill(x, y, pixel out).
template < class Fill >
Image MakeImage( U32 width, U32 height, U32 channels, Fill fill )
{
	Image image;
	image.width = width;
	image.height = height;
	image.channels = channels;
	image.pixels.resize( (size_t)width * height * channels );
	for ( U32 y = 0; y < height; y++ )
	{
		for ( U32 x = 0; x < width; x++ ) { fill( x, y, image.At( x, y ) ); }
	}
	return image;
}

// "Exif\0\0" followed by a TIFF block whose first IFD holds one orientation entry.
Bytes ExifBlock( int orientation, bool bigEndian = true );

// The same, written by libexif: a full block (resolution entries, an EXIF sub-IFD and so
// on) with the orientation entry among them.
Bytes LibexifBlock( int orientation, bool bigEndian );

struct PngOptions
{
	int exifOrientation = 0; // 0: no eXIf chunk
	bool interlaced = false;
	int bitDepth = 8; // 1 (grey only), 8 or 16
	bool palette = false; // channels 3 or 4 become a palette image (with tRNS for 4)
};

// Encodes the image (channels 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) as PNG.
Bytes EncodePng( const Image& image, const PngOptions& options = PngOptions() );

// A grey PNG whose header claims width x height; its image data is that of a 1 x 1 image,
// so only header reads succeed (cheap stand-ins for large files).
Bytes PngWithHeaderSize( U32 width, U32 height );

struct JpegOptions
{
	int exifOrientation = 0; // 0: no APP1 segment
	int quality = 95;
	bool progressive = false;
	bool cmyk = false; // channels must be 4: C, M, Y, K bytes written as Adobe (inverted) CMYK
};

// Encodes the image (channels 1 grey, 3 RGB; 4 with options.cmyk) as JPEG.
Bytes EncodeJpeg( const Image& image, const JpegOptions& options = JpegOptions() );

// Reads a PNG file with libpng's simplified reader as straight RGBA (or grey when gray).
bool ReadPngFile( const std::string& path, bool gray, Image& out );

Bytes ReadFile( const std::string& path );
void WriteFile( const std::string& path, const Bytes& bytes );

// A fresh empty directory under the build directory for one test.
std::string TempDirectory( const std::string& name );

// Collects what the engine logs while it lives.
class LogCapture
{
	public:
		LogCapture();
		~LogCapture();
		const std::string& Text() const;
		void Clear();
};

} // namespace ImageTest

#endif // _ImageTestSupport_H__
