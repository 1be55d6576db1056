#include "Rtt_ImageCodecErrors.h"

#include <cstring>

namespace Rtt
{

namespace ImageCodecs
{

namespace
{

[[noreturn]] void
JpegErrorExit( j_common_ptr cinfo )
{
	JpegErrorManager* manager = (JpegErrorManager*)cinfo->err;
	char text[JMSG_LENGTH_MAX];
	( *cinfo->err->format_message )( cinfo, text );
	snprintf( manager->message, sizeof( manager->message ), "%s", text );
	longjmp( manager->jump, 1 );
}

void
JpegEmitMessageFailOnTruncation( j_common_ptr cinfo, int level )
{
	// Other warnings (stray bytes, bad codes) are common in files that still show well,
	// so they are passed over, as are trace messages.
	if ( level < 0 && JWRN_JPEG_EOF == cinfo->err->msg_code )
	{
		JpegErrorExit( cinfo );
	}
}

void
JpegEmitMessageQuiet( j_common_ptr, int )
{
}

void
JpegOutputMessage( j_common_ptr )
{
	// Nothing goes to stderr; the error text reaches the caller.
}

} // namespace

void
PngErrorHandler( png_structp png, png_const_charp message )
{
	char* buffer = (char*)png_get_error_ptr( png );
	if ( buffer ) { snprintf( buffer, kCodecMessageSize, "%s", message ? message : "error" ); }
	png_longjmp( png, 1 );
}

void
PngWarningHandler( png_structp, png_const_charp )
{
	// Warnings concern ancillary data that libpng skips; the image is still good.
}

void
JpegInstallErrorManager( jpeg_common_struct* cinfo, JpegErrorManager& manager, bool failOnTruncation )
{
	memset( &manager, 0, sizeof( manager ) );
	cinfo->err = jpeg_std_error( &manager.pub );
	manager.pub.error_exit = JpegErrorExit;
	manager.pub.emit_message = failOnTruncation ? JpegEmitMessageFailOnTruncation : JpegEmitMessageQuiet;
	manager.pub.output_message = JpegOutputMessage;
}

void
JpegFail( jpeg_common_struct* cinfo, const char* message )
{
	JpegErrorManager* manager = (JpegErrorManager*)cinfo->err;
	snprintf( manager->message, sizeof( manager->message ), "%s", message );
	longjmp( manager->jump, 1 );
}

} // namespace ImageCodecs

} // namespace Rtt
