/*
 * Turns 8-bit pixels into a PNG or JPEG file: it checks the arguments, fetches the encoders,
 * encodes into a new temporary file beside the target and renames that over the target. WritePNG
 * only forwards to WriteImage with four channels. The rename comes last, after encoding, flush and
 * close have all succeeded, and a failure at any step comes back as a WriteResult with its reason.
 */
#include "platform/host/image/Rtt_HostImageEncoder.h"

#include "platform/host/modules/Rtt_HostImageCodecs.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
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
	// Rows may carry padding: at width 10 with 3 channels a stride of 32 passes and 29 is refused.
	if ( stride < (size_t)width * channels ) { return Failure( "row stride is shorter than a row" ); }

	// Without the encoders no file is made, so an earlier one stays as it was.
	std::string message;
	const HostImageCodecs* codecs = Codecs( message );
	if ( ! codecs ) { return Failure( message ); }

	if ( ! ( quality >= 0.0f ) ) { quality = 0.0f; } // NaN too
	// A whole percentage from 0 to 100: 0.856 gives 86, and 7.5 is capped to 100.
	const int jpegQuality = (int)std::lround( std::fmin( quality, 1.0f ) * 100.0f );

	// Write beside the target under a name that tells lumora's unfinished writes from the
	// user's files (a run killed meanwhile leaves it to the next start), then rename over it.
	const char* slash = strrchr( path, '/' );
	const std::string folder = slash ? std::string( path, (size_t)( slash - path ) + 1 ) : std::string();
	std::string temporary;
	int fd = -1;
	for ( int attempt = 0; fd < 0 && attempt < 100; attempt++ )
	{
		const std::string name = HostSandboxFiles::TemporaryName( slash ? slash + 1 : path );
		if ( name.empty() ) { break; }
		temporary = folder + name;
		// O_EXCL refuses a name that exists, so no other file is overwritten; only that clash
		// leads to another attempt.
		fd = open( temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644 );
		if ( fd < 0 && EEXIST != errno ) { break; }
	}
	if ( fd < 0 ) { return Failure( Reason( "cannot create the file", errno ) ); }
	// The umask may have removed bits from the mode given to open.
	fchmod( fd, 0644 );
	FILE* file = fdopen( fd, "wb" );
	if ( ! file )
	{
		// Saved first, since close and unlink may change errno.
		int code = errno;
		close( fd );
		unlink( temporary.c_str() );
		return Failure( Reason( "cannot create the file", code ) );
	}

	bool ok = codecs->encode( file, kind, width, height, channels, pixels, stride, flipVertically, jpegQuality, message );
	// Buffered bytes may leave the process only here, so a full disk can show up after encode has
	// succeeded.
	if ( ok && ( 0 != fflush( file ) || ferror( file ) ) )
	{
		message = Reason( "write error", errno );
		ok = false;
	}
	// The stream is closed after a failure too, but the earlier message is kept.
	if ( 0 != fclose( file ) && ok )
	{
		message = Reason( "write error", errno );
		ok = false;
	}
	if ( ok && 0 != rename( temporary.c_str(), path ) )
	{
		message = Reason( "cannot replace the file", errno );
		ok = false;
	}
	if ( ! ok )
	{
		unlink( temporary.c_str() );
		return Failure( message );
	}
	return WriteResult{ true, std::string() };
}

} // namespace HostImage

} // namespace Rtt
