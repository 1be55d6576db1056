/*
 * Builds PNG, JPEG and EXIF bytes in memory, moves files to and from disk, and records log text
 * for the image tests. The encoders take an Image, add a hand-made EXIF block when an orientation
 * is given, and return the finished file as Bytes; PngWithHeaderSize takes such a PNG and patches
 * its header. Log capture keeps its text in one string shared by the whole program, which the
 * installed sink appends to, so two LogCapture objects must not be alive together.
 */
#include "ImageTestSupport.h"

#include "Log/Rtt_Log.h"

#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace ImageTest
{

namespace
{

// libpng calls this for each piece of output. The io pointer is the Bytes that EncodePng gave to
// png_set_write_fn, so the pieces join up in order.
void
AppendToBytes( png_structp png, png_bytep data, size_t length )
{
	Bytes* out = (Bytes*)png_get_io_ptr( png );
	out->insert( out->end(), data, data + length );
}

// Memory needs no flushing, but a null flush function would make libpng fall back to its default,
// which treats the io pointer as a FILE.
void
NoFlush( png_structp )
{
}

void
Put16( Bytes& b, unsigned v, bool bigEndian )
{
	if ( bigEndian ) { b.push_back( (U8)( v >> 8 ) ); b.push_back( (U8)v ); }
	else { b.push_back( (U8)v ); b.push_back( (U8)( v >> 8 ) ); }
}

// Splits the value into halves and lets Put16 order the bytes: 0x01020304 becomes 01 02 03 04
// big-endian and 04 03 02 01 little-endian.
void
Put32( Bytes& b, unsigned v, bool bigEndian )
{
	if ( bigEndian ) { Put16( b, v >> 16, true ); Put16( b, v & 0xFFFF, true ); }
	else { Put16( b, v & 0xFFFF, false ); Put16( b, v >> 16, false ); }
}

// Global because the sink is a plain function that receives only the text, with no pointer back to
// a LogCapture.
std::string gLog;

void
CaptureSink( const char* text )
{
	gLog += text;
}

// The CRC-32 of PNG chunks, one bit at a time: the register starts as all ones, takes the lowest
// bit first and is inverted at the end.
U32
Crc32( const U8* data, size_t size )
{
	U32 crc = 0xFFFFFFFFu;
	for ( size_t i = 0; i < size; i++ )
	{
		crc ^= data[i];
		// 0u - ( crc & 1u ) is all ones when the low bit is set and zero otherwise, which applies
		// the polynomial without a branch.
		for ( int k = 0; k < 8; k++ ) { crc = ( crc >> 1 ) ^ ( 0xEDB88320u & ( 0u - ( crc & 1u ) ) ); }
	}
	return ~crc;
}

} // namespace

Bytes
PngWithHeaderSize( U32 width, U32 height )
{
	Bytes file = EncodePng( MakeImage( 1, 1, 1, []( U32, U32, U8* p ) { p[0] = 90; } ) );
	// Signature (8), IHDR length (4) and type (4), then width and height, big-endian.
	Bytes size;
	Put32( size, width, true );
	Put32( size, height, true );
	std::copy( size.begin(), size.end(), file.begin() + 16 );
	Bytes crc;
	// libpng verifies the IHDR checksum, so keeping the old one would make even a header read
	// fail. The type starts at byte 12, and 12 + 4 + 13 = 29 is where the checksum goes.
	Put32( crc, Crc32( &file[12], 4 + 13 ), true ); // over the type and the 13 data bytes
	std::copy( crc.begin(), crc.end(), file.begin() + 29 );
	return file;
}

Bytes
ExifBlock( int orientation, bool bigEndian )
{
	Bytes b = { 'E', 'x', 'i', 'f', 0, 0 };
	if ( bigEndian ) { b.push_back( 'M' ); b.push_back( 'M' ); }
	else { b.push_back( 'I' ); b.push_back( 'I' ); }
	Put16( b, 42, bigEndian );
	// TIFF offsets count from the byte order mark, not from "Exif": 2 bytes of mark, 2 of magic
	// number and 4 of offset make 8.
	Put32( b, 8, bigEndian ); // first IFD right after the header
	Put16( b, 1, bigEndian ); // one entry
	Put16( b, 0x0112, bigEndian ); // orientation
	Put16( b, 3, bigEndian ); // SHORT
	Put32( b, 1, bigEndian ); // one value
	// Orientation 6 gives 00 06 00 00 big-endian and 06 00 00 00 little-endian.
	Put16( b, (unsigned)orientation, bigEndian ); // value, left-aligned in the 4-byte field
	Put16( b, 0, bigEndian );
	Put32( b, 0, bigEndian ); // no next IFD
	return b;
}

Bytes
LibexifBlock( int orientation, bool bigEndian )
{
	ExifData* exif = exif_data_new();
	exif_data_set_byte_order( exif, bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL );
	exif_data_fix( exif ); // adds the entries every block carries
	ExifEntry* entry = exif_entry_new();
	// The entry must belong to an IFD before it is initialized, because libexif finds the byte
	// order through the parent.
	exif_content_add_entry( exif->ifd[EXIF_IFD_0], entry );
	exif_entry_initialize( entry, EXIF_TAG_ORIENTATION );
	exif_set_short( entry->data, exif_data_get_byte_order( exif ), (ExifShort)orientation );
	// The IFD holds its own reference, so this drops only the one from exif_entry_new.
	exif_entry_unref( entry );
	unsigned char* data = nullptr;
	unsigned int size = 0;
	exif_data_save_data( exif, &data, &size );
	exif_data_unref( exif );
	Bytes out( data, data + size );
	free( data );
	return out;
}

Bytes
EncodePng( const Image& image, const PngOptions& options )
{
	Bytes out;
	// Everything with a destructor is made before setjmp.
	std::vector< Bytes > rows( image.height );
	std::vector< png_bytep > rowPointers( image.height );
	std::vector< png_color > palette;
	std::vector< png_byte > alphas;
	Bytes exif = options.exifOrientation ? ExifBlock( options.exifOrientation ) : Bytes();

	// volatile: it is read after setjmp may have returned a second time.
	volatile int colorType = PNG_COLOR_TYPE_GRAY;
	switch ( image.channels )
	{
		case 2: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
		case 3: colorType = PNG_COLOR_TYPE_RGB; break;
		case 4: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
		default: break;
	}

	std::map< U32, U8 > indexes;
	if ( options.palette )
	{
		colorType = PNG_COLOR_TYPE_PALETTE;
		for ( size_t i = 0; i < image.pixels.size(); i += image.channels )
		{
			const U8* p = &image.pixels[i];
			// Packs a colour with red in the low byte and alpha in the top one; opaque red gives
			// 0xFF0000FF. The row loop below must build the key the same way to find its index.
			U32 key = p[0] | ( p[1] << 8 ) | ( p[2] << 16 ) | ( ( 4 == image.channels ? p[3] : 255u ) << 24 );
			if ( indexes.count( key ) ) { continue; }
			// Indexes follow the order of first appearance. They are one byte wide, so a palette
			// image may hold at most 256 distinct colours.
			indexes[key] = (U8)palette.size();
			palette.push_back( png_color{ p[0], p[1], p[2] } );
			alphas.push_back( (png_byte)( key >> 24 ) );
		}
	}

	for ( U32 y = 0; y < image.height; y++ )
	{
		Bytes& row = rows[y];
		const U8* src = image.At( 0, y );
		if ( options.palette )
		{
			for ( U32 x = 0; x < image.width; x++, src += image.channels )
			{
				U32 key = src[0] | ( src[1] << 8 ) | ( src[2] << 16 ) | ( ( 4 == image.channels ? src[3] : 255u ) << 24 );
				row.push_back( indexes[key] );
			}
		}
		else if ( 16 == options.bitDepth )
		{
			// Doubling a byte scales it exactly to 16 bits: 90 becomes 0x5A5A, which is 90 x 257.
			// Both halves are equal, so byte order does not matter.
			for ( U32 i = 0; i < image.width * image.channels; i++ ) { row.push_back( src[i] ); row.push_back( src[i] ); }
		}
		else if ( 1 == options.bitDepth )
		{
			row.assign( ( image.width + 7 ) / 8, 0 );
			for ( U32 x = 0; x < image.width; x++ )
			{
				// The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1. Each pixel is
				// one source byte, so this needs a one-channel image.
				if ( src[x] >= 128 ) { row[x / 8] |= (U8)( 0x80 >> ( x % 8 ) ); }
			}
		}
		else
		{
			row.assign( src, src + image.width * image.channels );
		}
		// Taken only once the row is complete, since push_back may move its buffer.
		rowPointers[y] = row.data();
	}

	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png_create_info_struct( png );
	// A libpng error in any call below jumps back here, and the caller gets empty Bytes along with
	// a test failure.
	if ( setjmp( png_jmpbuf( png ) ) )
	{
		png_destroy_write_struct( &png, &info );
		ADD_FAILURE() << "test PNG encoder failed";
		return Bytes();
	}
	png_set_write_fn( png, &out, AppendToBytes, NoFlush );
	png_set_IHDR( png, info, image.width, image.height, options.palette ? 8 : options.bitDepth, colorType,
		options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		PNG_FILTER_TYPE_DEFAULT );
	if ( options.palette )
	{
		png_set_PLTE( png, info, palette.data(), (int)palette.size() );
		if ( 4 == image.channels ) { png_set_tRNS( png, info, alphas.data(), (int)alphas.size(), nullptr ); }
	}
	if ( ! exif.empty() )
	{
		// The chunk holds the TIFF block without the "Exif\0\0" header.
		png_set_eXIf_1( png, info, (png_uint_32)( exif.size() - 6 ), exif.data() + 6 );
	}
	// Writes the chunks set so far, so the header, palette, transparency and EXIF must all be in
	// place by now.
	png_write_info( png, info );
	if ( options.interlaced ) { png_set_interlace_handling( png ); }
	png_write_image( png, rowPointers.data() );
	png_write_end( png, info );
	png_destroy_write_struct( &png, &info );
	return out;
}

Bytes
EncodeJpeg( const Image& image, const JpegOptions& options )
{
	Bytes exif = options.exifOrientation ? ExifBlock( options.exifOrientation ) : Bytes();
	jpeg_compress_struct cinfo;
	jpeg_error_mgr errors;
	cinfo.err = jpeg_std_error( &errors );
	jpeg_create_compress( &cinfo );
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	// With a null buffer libjpeg allocates one and enlarges it as needed; it belongs to this
	// function, which frees it after copying.
	jpeg_mem_dest( &cinfo, &buffer, &size );
	cinfo.image_width = image.width;
	cinfo.image_height = image.height;
	cinfo.input_components = (int)image.channels;
	cinfo.in_color_space = options.cmyk ? JCS_CMYK : ( 1 == image.channels ? JCS_GRAYSCALE : JCS_RGB );
	// Reads in_color_space to choose the colour space of the file, so that comes first. Quality
	// and progression come after, or the defaults would overwrite them.
	jpeg_set_defaults( &cinfo );
	jpeg_set_quality( &cinfo, options.quality, TRUE );
	if ( options.progressive ) { jpeg_simple_progression( &cinfo ); }
	jpeg_start_compress( &cinfo, TRUE );
	// Markers have to go between jpeg_start_compress and the first scanline.
	if ( ! exif.empty() ) { jpeg_write_marker( &cinfo, JPEG_APP0 + 1, exif.data(), (unsigned)exif.size() ); }
	while ( cinfo.next_scanline < cinfo.image_height )
	{
		JSAMPROW row = (JSAMPROW)image.At( 0, cinfo.next_scanline );
		jpeg_write_scanlines( &cinfo, &row, 1 );
	}
	// Flushes the last data and sets the final buffer and size, which are not valid to copy before
	// this.
	jpeg_finish_compress( &cinfo );
	jpeg_destroy_compress( &cinfo );
	Bytes out( buffer, buffer + size );
	free( buffer );
	return out;
}

bool
ReadPngFile( const std::string& path, bool gray, Image& out )
{
	png_image image;
	memset( &image, 0, sizeof( image ) );
	image.version = PNG_IMAGE_VERSION;
	if ( ! png_image_begin_read_from_file( &image, path.c_str() ) ) { return false; }
	// libpng converts to the format chosen here, and PNG_IMAGE_SIZE depends on it, so it is set
	// before the pixels are allocated.
	image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
	out.width = image.width;
	out.height = image.height;
	out.channels = gray ? 1 : 4;
	out.pixels.assign( PNG_IMAGE_SIZE( image ), 0 );
	bool ok = 0 != png_image_finish_read( &image, nullptr, out.pixels.data(), 0, nullptr );
	png_image_free( &image );
	return ok;
}

Bytes
ReadFile( const std::string& path )
{
	// A file that cannot be opened yields empty Bytes, just like an empty file.
	std::ifstream in( path, std::ios::binary );
	return Bytes( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

void
WriteFile( const std::string& path, const Bytes& bytes )
{
	std::ofstream out( path, std::ios::binary | std::ios::trunc );
	out.write( (const char*)bytes.data(), (std::streamsize)bytes.size() );
}

std::string
TempDirectory( const std::string& name )
{
	std::filesystem::path dir = std::filesystem::path( LUMORA_BINARY_DIR ) / "tests" / "images-tmp" / name;
	// Deletes what an earlier run left. Tests that share a name would delete each other's files.
	std::filesystem::remove_all( dir );
	std::filesystem::create_directories( dir );
	return dir.string();
}

LogCapture::LogCapture()
{
	gLog.clear();
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( CaptureSink );
}

LogCapture::~LogCapture()
{
	// The sink goes first, so nothing more is appended once the text is cleared.
	Rtt_LogSetSystemLogSink( nullptr );
	Rtt_LogSetOutputMode( kRtt_LogUndecided );
	gLog.clear();
}

const std::string&
LogCapture::Text() const
{
	// This is the live string, not a copy: it grows with later logging and is emptied by Clear and
	// by the destructor.
	return gLog;
}

void
LogCapture::Clear()
{
	gLog.clear();
}

} // namespace ImageTest
