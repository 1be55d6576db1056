#include "platform/host/image/Rtt_HostImageEncoder.h"

#include "platform/host/modules/Rtt_HostImageCodecs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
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

WriteResult
Failure( const std::string& message )
{
	WriteResult result;
	result.message = message;
	return result;
}

std::string
Reason( const char* what, int code )
{
	return std::string( what ) + ": " + strerror( code );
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
	if ( ! path || ! *path ) { return Failure( "no file path given" ); }
	if ( kPngFile != kind && kJpegFile != kind ) { return Failure( "unknown image file kind" ); }
	if ( ! pixels || 0 == width || 0 == height ) { return Failure( "no pixels to write" ); }
	if ( 1 != channels && 3 != channels && 4 != channels ) { return Failure( "unsupported pixel layout" ); }
	if ( 0 == stride ) { stride = (size_t)width * channels; }
	if ( stride < (size_t)width * channels ) { return Failure( "row stride is shorter than a row" ); }

	// Without the encoders no file is made, so an earlier one stays as it was.
	std::string message;
	const HostImageCodecs* codecs = Codecs( message );
	if ( ! codecs ) { return Failure( message ); }

	if ( ! ( quality >= 0.0f ) ) { quality = 0.0f; } // NaN too
	const int jpegQuality = (int)std::lround( std::fmin( quality, 1.0f ) * 100.0f );

	// Write beside the target, then rename over it.
	std::vector< char > temporary( path, path + strlen( path ) );
	const char suffix[] = ".XXXXXX";
	temporary.insert( temporary.end(), suffix, suffix + sizeof( suffix ) );
	int fd = mkstemp( temporary.data() );
	if ( fd < 0 ) { return Failure( Reason( "cannot create the file", errno ) ); }
	fchmod( fd, 0644 );
	FILE* file = fdopen( fd, "wb" );
	if ( ! file )
	{
		int code = errno;
		close( fd );
		unlink( temporary.data() );
		return Failure( Reason( "cannot create the file", code ) );
	}

	bool ok = codecs->encode( file, kind, width, height, channels, pixels, stride, flipVertically, jpegQuality, message );
	if ( ok && ( 0 != fflush( file ) || ferror( file ) ) )
	{
		message = Reason( "write error", errno );
		ok = false;
	}
	if ( 0 != fclose( file ) && ok )
	{
		message = Reason( "write error", errno );
		ok = false;
	}
	if ( ok && 0 != rename( temporary.data(), path ) )
	{
		message = Reason( "cannot replace the file", errno );
		ok = false;
	}
	if ( ! ok )
	{
		unlink( temporary.data() );
		return Failure( message );
	}
	return WriteResult{ true, std::string() };
}

} // namespace HostImage

} // namespace Rtt
