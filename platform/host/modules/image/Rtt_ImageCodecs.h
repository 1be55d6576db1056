// The image module's two codecs, which its entry (Rtt_ImageModule.cpp) hands out as the
// HostImageCodecs table.
#ifndef _Rtt_ImageCodecs_H__
#define _Rtt_ImageCodecs_H__

#include "platform/host/modules/Rtt_HostImageCodecs.h"

namespace Rtt
{

namespace ImageCodecs
{

// HostImageCodecs::decode (Rtt_ImageDecoder.cpp).
bool Decode( HostImage::FileKind kind, const void* data, size_t size, U32 minWidth, U32 minHeight,
	HostImage::RowSink* sink, HostImage::Info& info, std::string& error, U64 maxPixels );

// HostImageCodecs::encode (Rtt_ImageEncoder.cpp).
bool Encode( FILE* file, HostImage::FileKind kind, U32 width, U32 height, U32 channels, const void* pixels,
	size_t stride, bool flipVertically, int quality, std::string& error );

} // namespace ImageCodecs

} // namespace Rtt

#endif // _Rtt_ImageCodecs_H__
