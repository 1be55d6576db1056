#include "platform/host/image/Rtt_HostImageEncoder.h"

#include "platform/host/image/Rtt_HostCodecErrors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace HostImage
{

namespace
{

// What the writers below need; plain data, so that it survives a longjmp.
struct WriteJob
{
	FILE* file;
	const U8* pixels;
	size_t stride;
	U32 width;
	U32 height;
	U32 channels;
	bool flip;
	int quality; // JPEG, 1..100
	U8* rgbRow; // JPEG from RGBA: one row of RGB
	char message[kCodecMessageSize];
};

const U8*
RowAt( const WriteJob* job, U32 y )
{
	U32 row = job->flip ? job->height - 1 - y : y;
	return job->pixels + (size_t)row * job->stride;
}

bool
PngWriteRun( png_structp png, png_infop info, WriteJob* job )
{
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
	cinfo->input_components = 1 == job->channels ? 1 : 3;
	cinfo->in_color_space = 1 == job->channels ? JCS_GRAYSCALE : JCS_RGB;
	jpeg_set_defaults( cinfo );
	jpeg_set_quality( cinfo, job->quality, TRUE );
	jpeg_start_compress( cinfo, TRUE );
	while ( cinfo->next_scanline < cinfo->image_height )
	{
		const U8* source = RowAt( job, cinfo->next_scanline );
		JSAMPROW row = (JSAMPROW)source;
		if ( 4 == job->channels )
		{
			for ( U32 x = 0; x < job->width; x++ )
			{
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
	std::vector< U8 > rgbRow( 4 == job.channels ? (size_t)job.width * 3 : 0 );
	job.rgbRow = rgbRow.data();

	jpeg_compress_struct cinfo;
	memset( &cinfo, 0, sizeof( cinfo ) );
	JpegErrorManager manager;
	JpegInstallErrorManager( (j_common_ptr)&cinfo, manager, false );
	bool ok = JpegWriteRun( &cinfo, &manager, &job );
	jpeg_destroy_compress( &cinfo );
	if ( ! ok ) { snprintf( job.message, sizeof( job.message ), "%s", manager.message ); }
	return ok;
}

WriteResult
Failure( const char* format, const char* detail )
{
	WriteResult result;
	char text[kCodecMessageSize + 64];
	snprintf( text, sizeof( text ), format, detail );
	result.message = text;
	return result;
}

} // namespace

WriteResult
WritePNG( const char* path, U32 width, U32 height, const void* rgba, size_t stride, bool flipVertically )
{
	return WriteImage( path, kPngFile, width, height, 4, rgba, stride, flipVertically, 1.0f );
}

WriteResult
WriteImage( const char* path, FileKind kind, U32 width, U32 height, U32 channels, const void* pixels, size_t stride,
	bool flipVertically, float quality )
{
	if ( ! path || ! *path ) { return Failure( "%s", "no file path given" ); }
	if ( kPngFile != kind && kJpegFile != kind ) { return Failure( "%s", "unknown image file kind" ); }
	if ( ! pixels || 0 == width || 0 == height ) { return Failure( "%s", "no pixels to write" ); }
	if ( 1 != channels && 3 != channels && 4 != channels ) { return Failure( "%s", "unsupported pixel layout" ); }
	if ( 0 == stride ) { stride = (size_t)width * channels; }
	if ( stride < (size_t)width * channels ) { return Failure( "%s", "row stride is shorter than a row" ); }

	WriteJob job;
	memset( &job, 0, sizeof( job ) );
	job.pixels = (const U8*)pixels;
	job.stride = stride;
	job.width = width;
	job.height = height;
	job.channels = channels;
	job.flip = flipVertically;
	if ( ! ( quality >= 0.0f ) ) { quality = 0.0f; } // NaN too
	job.quality = (int)std::lround( std::fmin( quality, 1.0f ) * 100.0f );
	if ( job.quality < 1 ) { job.quality = 1; }

	// Write beside the target, then rename over it.
	std::vector< char > temporary( path, path + strlen( path ) );
	const char suffix[] = ".XXXXXX";
	temporary.insert( temporary.end(), suffix, suffix + sizeof( suffix ) );
	int fd = mkstemp( temporary.data() );
	if ( fd < 0 ) { return Failure( "cannot create the file: %s", strerror( errno ) ); }
	fchmod( fd, 0644 );
	job.file = fdopen( fd, "wb" );
	if ( ! job.file )
	{
		int code = errno;
		close( fd );
		unlink( temporary.data() );
		return Failure( "cannot create the file: %s", strerror( code ) );
	}

	bool ok = kPngFile == kind ? WritePngFile( job ) : WriteJpegFile( job );
	if ( ok && ( 0 != fflush( job.file ) || ferror( job.file ) ) )
	{
		snprintf( job.message, sizeof( job.message ), "write error: %s", strerror( errno ) );
		ok = false;
	}
	if ( 0 != fclose( job.file ) && ok )
	{
		snprintf( job.message, sizeof( job.message ), "write error: %s", strerror( errno ) );
		ok = false;
	}
	if ( ok && 0 != rename( temporary.data(), path ) )
	{
		snprintf( job.message, sizeof( job.message ), "cannot replace the file: %s", strerror( errno ) );
		ok = false;
	}
	if ( ! ok )
	{
		unlink( temporary.data() );
		return Failure( "%s", job.message );
	}
	return WriteResult{ true, std::string() };
}

} // namespace HostImage

} // namespace Rtt
