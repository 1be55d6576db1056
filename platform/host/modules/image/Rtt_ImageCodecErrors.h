// Error handling shared by the PNG and JPEG readers and writers of the image module.
//
// libpng and libjpeg report a fatal error by calling a handler that must not return.
// These handlers copy the library's text into a caller-owned buffer and longjmp back to
// the setjmp of the function that drives the library. Such a function keeps only
// trivially destructible locals and reads none of them after the jump.
#ifndef _Rtt_ImageCodecErrors_H__
#define _Rtt_ImageCodecErrors_H__

#include <cstddef>
#include <cstdio>

#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace Rtt
{

namespace ImageCodecs
{

// Size of the message buffers below.
constexpr size_t kCodecMessageSize = 256;

// libpng error and warning handlers. The error pointer given to png_create_*_struct must
// be a char buffer of kCodecMessageSize bytes; the jump goes to png_jmpbuf.
void PngErrorHandler( png_structp png, png_const_charp message );
void PngWarningHandler( png_structp png, png_const_charp message );

// libjpeg error manager with its jump target and message.
struct JpegErrorManager
{
	jpeg_error_mgr pub;
	jmp_buf jump;
	char message[kCodecMessageSize];
};

// Sets up the manager (zeroed first) and installs it in the codec's cinfo. Fatal errors
// jump to manager.jump; nothing is printed. With failOnTruncation, the warning for a file
// that ends early is fatal too (libjpeg would otherwise make up the missing part).
void JpegInstallErrorManager( jpeg_common_struct* cinfo, JpegErrorManager& manager, bool failOnTruncation );

// Stores a message and jumps to the manager's target (for checks of our own).
[[noreturn]] void JpegFail( jpeg_common_struct* cinfo, const char* message );

} // namespace ImageCodecs

} // namespace Rtt

#endif // _Rtt_ImageCodecErrors_H__
