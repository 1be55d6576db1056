// Writing 8-bit pixels as PNG or JPEG files, with the image module's encoders (libpng and
// libjpeg); without the module every write fails with the reason.
//
// Files are written atomically: the data goes to a temporary file in the same directory,
// which then replaces the target, so a failed write leaves any earlier file untouched.
#ifndef _Rtt_HostImageEncoder_H__
#define _Rtt_HostImageEncoder_H__

#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <string>

namespace Rtt
{

namespace HostImage
{

struct WriteResult
{
	bool ok = false;
	std::string message; // set when !ok
};

// Writes straight-alpha RGBA pixels (4 bytes per pixel, rows `stride` bytes apart; 0 means
// width x 4) as a PNG file. flipVertically writes the last row first (frame buffers read
// back from GL are stored bottom row first).
WriteResult WritePNG( const char* path, U32 width, U32 height, const void* rgba, size_t stride,
	bool flipVertically );

// Writes pixels of `channels` (1 grey, 3 RGB, 4 straight-alpha RGBA) as a PNG or JPEG file.
// JPEG has no alpha: the colour bytes are written as they are. quality (0..1, clamped)
// applies to JPEG only. stride 0 means width x channels.
WriteResult WriteImage( const char* path, FileKind kind, U32 width, U32 height, U32 channels,
	const void* pixels, size_t stride, bool flipVertically, float quality );

} // namespace HostImage

} // namespace Rtt

#endif // _Rtt_HostImageEncoder_H__
