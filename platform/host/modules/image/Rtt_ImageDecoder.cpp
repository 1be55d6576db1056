// PNG and JPEG decoding from memory over libpng, libjpeg and libexif: the image module's
// half of HostImage::ReadInfo, Decode and DecodeRows.
#include "Rtt_ImageCodecs.h"

#include "Rtt_ImageCodecErrors.h"

#include <libexif/exif-data.h>

#include <cstdio>
#include <cstring>
#include <vector>

// The functions below that call setjmp hold only trivially destructible locals and read
// none of them after a longjmp: every value that must survive an error lives in a job
// structure owned by the caller (Rtt_ImageCodecErrors.h).

namespace Rtt
{

namespace ImageCodecs
{

using namespace HostImage;

namespace
{

// The signature that KindOf found ahead of the first chunk.
const size_t kPngSignatureSize = 8;

// Progressive JPEGs may hold any number of scans, each a pass over the whole image:
// a small hostile file could keep the decoder busy for minutes.
const int kMaxJpegScans = 500;

bool
TooManyPixels( U32 width, U32 height, U64 maxPixels )
{
	return (U64)width * (U64)height > maxPixels;
}

void
SetMessage( char* buffer, size_t size, const char* format, U32 a, U32 b )
{
	snprintf( buffer, size, format, (unsigned)a, (unsigned)b );
}

// ----------------------------------------------------------------------------
// EXIF
// ----------------------------------------------------------------------------

// The orientation code (1..8) of an EXIF block that begins with "Exif\0\0"; 1 when the
// block has no valid orientation.
int
ExifOrientation( const U8* data, size_t size )
{
	if ( ! data || size < 6 || size > 0xFFFFFFFFu ) { return 1; }
	ExifData* exif = exif_data_new();
	if ( ! exif ) { return 1; }
	exif_data_load_data( exif, data, (unsigned int)size );
	int code = 1;
	ExifEntry* entry = exif_content_get_entry( exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION );
	if ( entry && EXIF_FORMAT_SHORT == entry->format && entry->components >= 1 && entry->data && entry->size >= 2 )
	{
		code = exif_get_short( entry->data, exif_data_get_byte_order( exif ) );
	}
	exif_data_unref( exif );
	return ( code >= 1 && code <= 8 ) ? code : 1;
}

// ----------------------------------------------------------------------------
// PNG
// ----------------------------------------------------------------------------

struct PngJob
{
	const U8* data;
	size_t size;
	size_t offset;
	char message[kCodecMessageSize];

	// Header
	png_uint_32 width;
	png_uint_32 height;
	U32 channels; // after the transforms that PngReadRows sets
	png_bytep exif;
	png_uint_32 exifLength;
};

void
PngRead( png_structp png, png_bytep out, size_t length )
{
	PngJob* job = (PngJob*)png_get_io_ptr( png );
	if ( length > job->size - job->offset )
	{
		png_error( png, "file is truncated" );
	}
	memcpy( out, job->data + job->offset, length );
	job->offset += length;
}

// Channels delivered by PngReadRows: grey stays grey, RGB stays RGB, anything with
// transparency becomes RGBA, palettes become RGB or RGBA.
U32
PngChannels( png_structp png, png_infop info )
{
	int colorType = png_get_color_type( png, info );
	bool transparency = 0 != png_get_valid( png, info, PNG_INFO_tRNS );
	if ( ( colorType & PNG_COLOR_MASK_ALPHA ) || transparency ) { return 4; }
	if ( PNG_COLOR_TYPE_GRAY == colorType ) { return 1; }
	return 3;
}

// libpng takes memory for a whole chunk ahead of the image data before it reads it, and
// only warns when the length is absurd: a corrupt length could ask for gigabytes. Every
// chunk before the first image-data chunk must therefore lie inside the file.
bool
PngHeaderChunksFit( const U8* data, size_t size, char* message, size_t messageSize )
{
	size_t offset = kPngSignatureSize;
	while ( size >= offset && size - offset >= 8 )
	{
		const U8* p = data + offset;
		const size_t length = ( (size_t)p[0] << 24 ) | ( (size_t)p[1] << 16 ) | ( (size_t)p[2] << 8 ) | p[3];
		if ( 0 == memcmp( p + 4, "IDAT", 4 ) ) { return true; }
		if ( length > size - offset - 8 || 4 > size - offset - 8 - length )
		{
			snprintf( message, messageSize, "file is truncated" );
			return false;
		}
		offset += 12 + length;
	}
	return true; // too short for another chunk header: libpng reports it
}

bool
PngReadHeader( png_structp png, png_infop info, PngJob* job )
{
	if ( setjmp( png_jmpbuf( png ) ) ) { return false; }

	png_read_info( png, info );
	job->width = png_get_image_width( png, info );
	job->height = png_get_image_height( png, info );
	job->channels = PngChannels( png, info );
	job->exif = nullptr;
	job->exifLength = 0;
#ifdef PNG_eXIf_SUPPORTED
	png_bytep exif = nullptr;
	png_uint_32 exifLength = 0;
	if ( png_get_eXIf_1( png, info, &exifLength, &exif ) && exif && exifLength > 0 )
	{
		job->exif = exif;
		job->exifLength = exifLength;
	}
#endif
	return true;
}

// Reads the pixels a row at a time into `row` (width x channels bytes) and hands each to the
// sink. An interlaced file is read pass by pass as the seven small images it holds, each row
// of a pass going to the sink as every so many pixels of its full row, so that no pass needs
// the whole image in memory.
bool
PngReadRows( png_structp png, png_infop info, PngJob* job, png_bytep row, RowSink* sink )
{
	if ( setjmp( png_jmpbuf( png ) ) ) { return false; }

	png_set_expand( png ); // palette to RGB, grey to 8 bits, tRNS to alpha
	png_set_scale_16( png );
	int colorType = png_get_color_type( png, info );
	if ( 4 == job->channels && !( colorType & PNG_COLOR_MASK_COLOR ) )
	{
		png_set_gray_to_rgb( png );
	}
	png_read_update_info( png, info );
	if ( png_get_rowbytes( png, info ) != (size_t)job->width * job->channels )
	{
		png_error( png, "unexpected row layout" );
	}
	const bool interlaced = PNG_INTERLACE_ADAM7 == png_get_interlace_type( png, info );
	const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
	for ( int pass = 0; pass < passes; pass++ )
	{
		U32 x0 = 0, y0 = 0, xStep = 1, yStep = 1, columns = job->width, rows = job->height;
		if ( interlaced )
		{
			x0 = PNG_PASS_START_COL( pass );
			y0 = PNG_PASS_START_ROW( pass );
			xStep = 1u << PNG_PASS_COL_SHIFT( pass );
			yStep = 1u << PNG_PASS_ROW_SHIFT( pass );
			columns = PNG_PASS_COLS( job->width, pass );
			rows = PNG_PASS_ROWS( job->height, pass );
		}
		if ( 0 == columns || 0 == rows ) { continue; } // libpng skips empty passes too
		for ( U32 r = 0; r < rows; r++ )
		{
			png_read_row( png, row, nullptr );
			sink->Take( y0 + r * yStep, x0, xStep, columns, row );
		}
	}
	return true;
}

bool
DecodePng( const U8* data, size_t size, RowSink* sink, Info& info, std::string& error, U64 maxPixels )
{
	PngJob job;
	memset( &job, 0, sizeof( job ) );
	job.data = data;
	job.size = size;

	png_structp png = png_create_read_struct( PNG_LIBPNG_VER_STRING, job.message, PngErrorHandler, PngWarningHandler );
	png_infop pngInfo = png ? png_create_info_struct( png ) : nullptr;
	if ( ! png || ! pngInfo )
	{
		png_destroy_read_struct( png ? &png : nullptr, nullptr, nullptr );
		error = "out of memory";
		return false;
	}
	png_set_read_fn( png, &job, PngRead );
	// Text, colour-profile and palette-suggestion chunks are not needed.
	static const png_byte kIgnored[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt";
	png_set_keep_unknown_chunks( png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 5 );

	bool ok = PngHeaderChunksFit( data, size, job.message, sizeof( job.message ) )
		&& PngReadHeader( png, pngInfo, &job );
	if ( ok && TooManyPixels( job.width, job.height, maxPixels ) )
	{
		SetMessage( job.message, sizeof( job.message ), "image is too large (%u x %u)", job.width, job.height );
		ok = false;
	}
	if ( ok )
	{
		info.kind = kPngFile;
		info.width = job.width;
		info.height = job.height;
		if ( job.exif )
		{
			// The chunk holds the TIFF stream alone; the EXIF reader expects its header.
			std::vector< U8 > block( (const U8*)"Exif\0\0", (const U8*)"Exif\0\0" + 6 );
			block.insert( block.end(), job.exif, job.exif + job.exifLength );
			info.exifOrientation = ExifOrientation( block.data(), block.size() );
		}
	}
	if ( ok && sink )
	{
		// One row of the image is all the memory decoding takes here.
		png_bytep row = (png_bytep)malloc( (size_t)job.width * job.channels + 1 );
		if ( ! row || ! sink->Start( job.width, job.height, job.channels ) )
		{
			snprintf( job.message, sizeof( job.message ), "out of memory" );
			ok = false;
		}
		else
		{
			ok = PngReadRows( png, pngInfo, &job, row, sink );
		}
		free( row );
	}
	png_destroy_read_struct( &png, &pngInfo, nullptr );

	if ( ! ok ) { error = std::string( "PNG: " ) + job.message; }
	return ok;
}

// ----------------------------------------------------------------------------
// JPEG
// ----------------------------------------------------------------------------

struct JpegJob
{
	const U8* data;
	size_t size;
	U64 maxPixels;
	bool wantPixels;
	U32 minWidth;
	U32 minHeight;

	// Header
	U32 width;
	U32 height;
	const U8* exif; // the APP1 segment that begins with "Exif\0\0" (memory of the decoder)
	size_t exifLength;

	// Output, once decompression has started
	U32 outWidth;
	U32 outHeight;
	U32 channels; // as handed to the sink
	bool cmyk; // the decoder gives CMYK rows that are turned to RGB

	// Row buffers (allocated with malloc by the caller, who frees them whatever happens)
	U8* row;
	U8* cmykRow;
};

void
JpegProgressMonitor( j_common_ptr cinfo )
{
	if ( cinfo->is_decompressor && ( (j_decompress_ptr)cinfo )->input_scan_number > kMaxJpegScans )
	{
		JpegFail( cinfo, "too many scans" );
	}
}

// Adobe's CMYK files store inverted inks; without the Adobe marker they are plain.
void
CmykToRgb( const U8* cmyk, U32 width, bool inverted, U8* rgb )
{
	for ( U32 x = 0; x < width; x++, cmyk += 4, rgb += 3 )
	{
		unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
		if ( ! inverted )
		{
			c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
		}
		rgb[0] = (U8)( ( c * k + 127 ) / 255 );
		rgb[1] = (U8)( ( m * k + 127 ) / 255 );
		rgb[2] = (U8)( ( y * k + 127 ) / 255 );
	}
}

// Reads the header and, when pixels are wanted, starts decompressing at the reduced size.
bool
JpegStart( jpeg_decompress_struct* cinfo, JpegErrorManager* manager, jpeg_progress_mgr* progress, JpegJob* job )
{
	if ( setjmp( manager->jump ) ) { return false; }

	jpeg_create_decompress( cinfo );
	cinfo->progress = progress;
	jpeg_mem_src( cinfo, job->data, (unsigned long)job->size );
	jpeg_save_markers( cinfo, JPEG_APP0 + 1, 0xFFFF );
	jpeg_read_header( cinfo, TRUE );

	job->width = cinfo->image_width;
	job->height = cinfo->image_height;
	for ( jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next )
	{
		if ( JPEG_APP0 + 1 == m->marker && m->data_length >= 6 && 0 == memcmp( m->data, "Exif\0\0", 6 ) )
		{
			job->exif = m->data;
			job->exifLength = m->data_length;
			break;
		}
	}
	if ( TooManyPixels( job->width, job->height, job->maxPixels ) )
	{
		char text[kCodecMessageSize];
		SetMessage( text, sizeof( text ), "image is too large (%u x %u)", job->width, job->height );
		JpegFail( (j_common_ptr)cinfo, text );
	}
	if ( ! job->wantPixels ) { return true; }

	switch ( cinfo->jpeg_color_space )
	{
		case JCS_GRAYSCALE: cinfo->out_color_space = JCS_GRAYSCALE; break;
		case JCS_CMYK:
		case JCS_YCCK: cinfo->out_color_space = JCS_CMYK; job->cmyk = true; break;
		default: cinfo->out_color_space = JCS_RGB; break;
	}

	// The largest reduction that still gives at least the size asked for.
	cinfo->scale_num = 1;
	cinfo->scale_denom = 1;
	for ( unsigned denom = 8; denom > 1; denom /= 2 )
	{
		U32 w = ( job->width + denom - 1 ) / denom;
		U32 h = ( job->height + denom - 1 ) / denom;
		if ( job->minWidth > 0 && job->minHeight > 0 && w >= job->minWidth && h >= job->minHeight )
		{
			cinfo->scale_denom = denom;
			break;
		}
	}
	jpeg_calc_output_dimensions( cinfo );

	jpeg_start_decompress( cinfo );
	const U32 expected = JCS_GRAYSCALE == cinfo->out_color_space ? 1 : ( job->cmyk ? 4 : 3 );
	if ( (U32)cinfo->output_components != expected || 0 == cinfo->output_width || 0 == cinfo->output_height )
	{
		JpegFail( (j_common_ptr)cinfo, "unsupported colour layout" );
	}
	job->outWidth = cinfo->output_width;
	job->outHeight = cinfo->output_height;
	job->channels = job->cmyk ? 3 : expected;
	return true;
}

// Decodes the rows one at a time into the job's row buffers and hands each to the sink.
bool
JpegRows( jpeg_decompress_struct* cinfo, JpegErrorManager* manager, JpegJob* job, RowSink* sink )
{
	if ( setjmp( manager->jump ) ) { return false; }

	while ( cinfo->output_scanline < cinfo->output_height )
	{
		const U32 y = cinfo->output_scanline;
		JSAMPROW row = job->cmyk ? job->cmykRow : job->row;
		if ( 1 != jpeg_read_scanlines( cinfo, &row, 1 ) )
		{
			JpegFail( (j_common_ptr)cinfo, "decoding stopped early" );
		}
		if ( job->cmyk ) { CmykToRgb( job->cmykRow, job->outWidth, cinfo->saw_Adobe_marker, job->row ); }
		sink->Take( y, 0, 1, job->outWidth, job->row );
	}
	// The rest of the file (up to the end marker) is not needed: the pixels are complete.
	return true;
}

bool
DecodeJpeg( const U8* data, size_t size, RowSink* sink, U32 minWidth, U32 minHeight, Info& info,
	std::string& error, U64 maxPixels )
{
	jpeg_decompress_struct cinfo;
	memset( &cinfo, 0, sizeof( cinfo ) );
	JpegErrorManager manager;
	JpegInstallErrorManager( (j_common_ptr)&cinfo, manager, true );
	jpeg_progress_mgr progress;
	memset( &progress, 0, sizeof( progress ) );
	progress.progress_monitor = JpegProgressMonitor;

	JpegJob job;
	memset( &job, 0, sizeof( job ) );
	job.data = data;
	job.size = size;
	job.maxPixels = maxPixels;
	job.wantPixels = nullptr != sink;
	job.minWidth = minWidth;
	job.minHeight = minHeight;

	bool ok = JpegStart( &cinfo, &manager, &progress, &job );
	if ( ok && sink )
	{
		job.row = (U8*)malloc( (size_t)job.outWidth * job.channels + 1 );
		if ( job.cmyk ) { job.cmykRow = (U8*)malloc( (size_t)job.outWidth * 4 ); }
		if ( ! job.row || ( job.cmyk && ! job.cmykRow ) || ! sink->Start( job.outWidth, job.outHeight, job.channels ) )
		{
			snprintf( manager.message, sizeof( manager.message ), "out of memory" );
			ok = false;
		}
		else
		{
			ok = JpegRows( &cinfo, &manager, &job, sink );
		}
	}
	if ( ok )
	{
		info.kind = kJpegFile;
		info.width = job.width;
		info.height = job.height;
		info.exifOrientation = job.exif ? ExifOrientation( job.exif, job.exifLength ) : 1;
	}
	free( job.row );
	free( job.cmykRow );
	jpeg_destroy_decompress( &cinfo ); // safe after an error, and on a struct never created

	if ( ! ok ) { error = std::string( "JPEG: " ) + manager.message; }
	return ok;
}

} // namespace

bool
Decode( FileKind kind, const void* data, size_t size, U32 minWidth, U32 minHeight, RowSink* sink, Info& info,
	std::string& error, U64 maxPixels )
{
	info = Info();
	switch ( kind )
	{
		case kPngFile:
			return DecodePng( (const U8*)data, size, sink, info, error, maxPixels );
		case kJpegFile:
			return DecodeJpeg( (const U8*)data, size, sink, minWidth, minHeight, info, error, maxPixels );
		default:
			error = "not a PNG or JPEG file";
			return false;
	}
}

} // namespace ImageCodecs

} // namespace Rtt
