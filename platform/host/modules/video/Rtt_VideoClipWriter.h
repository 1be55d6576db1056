// Clip encoding in the video module: frames drawn by the caller, encoded with libavcodec's
// MPEG-4 encoder into an MP4 file.
#ifndef _Rtt_VideoClipWriter_H__
#define _Rtt_VideoClipWriter_H__

#include "platform/host/modules/Rtt_VideoModule.h"

namespace Rtt
{

namespace VideoClipWriter
{

bool Write( const std::string& path, int width, int height, int framesPerSecond, int frames, int64_t bitRate,
	VideoModule::DrawFrame draw, void* context, std::string& error );

} // namespace VideoClipWriter

} // namespace Rtt

#endif // _Rtt_VideoClipWriter_H__
