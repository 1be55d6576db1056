// The interface of the image module (liblumora_image.so, opened on first use through
// HostModule): PNG and JPEG reading and writing with libpng, libjpeg and libexif
// (modules/image/). Only the module links them (and zlib behind libpng), so a game that
// shows no image file and saves none never maps them. The engine's HostImage functions
// (platform/host/image/) check their arguments and forward here; the module sees only the
// plain types of Rtt_HostImageDecoder.h.
//
// Neither call ever crashes on bad input: the libraries' fatal errors are caught inside the
// module and come back as false with a message.
#ifndef _Rtt_HostImageCodecs_H__
#define _Rtt_HostImageCodecs_H__

#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace Rtt
{

struct HostImageCodecs
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 1;

	// Reads the header of a file of `kind` (kPngFile or kJpegFile, as KindOf found it) into
	// info, then, with a sink, decodes the pixels into it (see HostImage::DecodeRows). False
	// with a message ("PNG: ..." or "JPEG: ...") when the file is corrupt or too large.
	bool ( *decode )( HostImage::FileKind kind, const void* data, size_t size, U32 minWidth, U32 minHeight,
		HostImage::RowSink* sink, HostImage::Info& info, std::string& error, U64 maxPixels );

	// Encodes pixels of `channels` (1, 3 or 4, rows `stride` bytes apart, all checked by
	// the caller) as a file of `kind` into an open file; quality 1..100 applies to JPEG.
	// Flushing and closing the file are the caller's. False with a message.
	bool ( *encode )( FILE* file, HostImage::FileKind kind, U32 width, U32 height, U32 channels,
		const void* pixels, size_t stride, bool flipVertically, int quality, std::string& error );
};

} // namespace Rtt

// The module's entry: the table, or null when version is not the table's. Defined by the
// module's source, which a program may also link directly (the decoder's fuzz target).
extern "C" const Rtt::HostImageCodecs* LumoraModule_image( int version );

#endif // _Rtt_HostImageCodecs_H__
