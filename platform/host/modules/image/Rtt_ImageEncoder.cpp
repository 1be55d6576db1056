// PNG and JPEG encoding over libpng and libjpeg: the image module's half of
// HostImage::WriteImage, which makes the file and checks the pixels' layout.
#include "Rtt_ImageCodecs.h"

#include "Rtt_ImageCodecErrors.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace ImageCodecs
{

using namespace HostImage;

namespace
{

// What the writers below need; plain data, so that it survives a longjmp.
struct WriteJob
{
	FILE* file;
	const U8* pixels;
	// Bytes from the start of one row to the next in memory, so rows may carry padding after their
	// pixels.
	size_t stride;
	U32 width;
	U32 height;
	U32 channels;
	bool flip;
	int quality; // JPEG, 1..100
	U8* rgbRow; // JPEG from RGBA: one row of RGB
	char message[kCodecMessageSize];
};

// Gives the source row for output row y, which must be below the height. When flipping a height of
// 4, y 0 gives row 3 and y 3 gives row 0.
const U8*
RowAt( const WriteJob* job, U32 y )
{
	U32 row = job->flip ? job->height - 1 - y : y;
	return job->pixels + (size_t)row * job->stride;
}

bool
PngWriteRun( png_structp png, png_infop info, WriteJob* job )
{
	// Set ahead of the first libpng call that can fail: PngErrorHandler jumps back here, with its
	// text already in the job's message.
	if ( setjmp( png_jmpbuf( png ) ) ) { return false; }

	png_init_io( png, job->file );
	int colorType = 1 == job->channels ? PNG_COLOR_TYPE_GRAY
		: ( 3 == job->channels ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA );
	png_set_IHDR( png, info, job->width, job->height, 8, colorType, PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
	png_write_info( png, info );
	for ( U32 y = 0; y < job->height; y++ )
	{
		png_write_row( png, (png_const_bytep)RowAt( job, y ) );
	}
	png_write_end( png, info );
	return true;
}

bool
WritePngFile( WriteJob& job )
{
	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, job.message, PngErrorHandler, PngWarningHandler );
	png_infop info = png ? png_create_info_struct( png ) : nullptr;
	// The run starts only when both structures exist; otherwise libpng may have left no text, so
	// the next line supplies one.
	bool ok = png && info && PngWriteRun( png, info, &job );
	if ( ! png || ! info ) { snprintf( job.message, sizeof( job.message ), "out of memory" ); }
	png_destroy_write_struct( png ? &png : nullptr, info ? &info : nullptr );
	return ok;
}

bool
JpegWriteRun( jpeg_compress_struct* cinfo, JpegErrorManager* manager, WriteJob* job )
{
	if ( setjmp( manager->jump ) ) { return false; }

	jpeg_create_compress( cinfo );
	jpeg_stdio_dest( cinfo, job->file );
	cinfo->image_width = job->width;
	cinfo->image_height = job->height;
	// JPEG has no alpha, so RGBA input is declared as RGB and each row is repacked below.
	cinfo->input_components = 1 == job->channels ? 1 : 3;
	cinfo->in_color_space = 1 == job->channels ? JCS_GRAYSCALE : JCS_RGB;
	// The defaults depend on the input colour space set above, and they reset the quality, so the
	// quality must follow.
	jpeg_set_defaults( cinfo );
	jpeg_set_quality( cinfo, job->quality, TRUE );
	jpeg_start_compress( cinfo, TRUE );
	// jpeg_write_scanlines advances next_scanline, which ends the loop.
	while ( cinfo->next_scanline < cinfo->image_height )
	{
		const U8* source = RowAt( job, cinfo->next_scanline );
		JSAMPROW row = (JSAMPROW)source;
		if ( 4 == job->channels )
		{
			for ( U32 x = 0; x < job->width; x++ )
			{
				// Drops alpha without blending: pixel 2 goes from bytes 8..10 to bytes 6..8.
				memcpy( job->rgbRow + (size_t)x * 3, source + (size_t)x * 4, 3 );
			}
			row = job->rgbRow;
		}
		jpeg_write_scanlines( cinfo, &row, 1 );
	}
	jpeg_finish_compress( cinfo );
	return true;
}

bool
WriteJpegFile( WriteJob& job )
{
	// The vector lives here rather than in JpegWriteRun, so that a longjmp out of libjpeg can't
	// skip its destructor. It stays empty unless the pixels are RGBA.
	std::vector< U8 > rgbRow( 4 == job.channels ? (size_t)job.width * 3 : 0 );
	job.rgbRow = rgbRow.data();

	jpeg_compress_struct cinfo;
	memset( &cinfo, 0, sizeof( cinfo ) );
	JpegErrorManager manager;
	JpegInstallErrorManager( (j_common_ptr)&cinfo, manager, false );
	bool ok = JpegWriteRun( &cinfo, &manager, &job );
	jpeg_destroy_compress( &cinfo );
	// The manager ends with this function, so its text moves to the job, where Encode reads it for
	// both formats.
	if ( ! ok ) { snprintf( job.message, sizeof( job.message ), "%s", manager.message ); }
	return ok;
}

} // namespace

bool
Encode( FILE* file, FileKind kind, U32 width, U32 height, U32 channels, const void* pixels, size_t stride,
	bool flipVertically, int quality, std::string& error )
{
	WriteJob job;
	memset( &job, 0, sizeof( job ) );
	job.file = file;
	job.pixels = (const U8*)pixels;
	job.stride = stride;
	job.width = width;
	job.height = height;
	job.channels = channels;
	job.flip = flipVertically;
	// Clamped to what libjpeg accepts: 0 becomes 1 and 250 becomes 100. The PNG writer ignores it.
	job.quality = quality < 1 ? 1 : ( quality > 100 ? 100 : quality );
	bool ok = kPngFile == kind ? WritePngFile( job ) : WriteJpegFile( job );
	if ( ! ok ) { error = job.message; }
	return ok;
}

} // namespace ImageCodecs

} // namespace Rtt
