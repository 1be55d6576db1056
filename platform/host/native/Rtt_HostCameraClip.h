// Video recorded from the host's stand-in camera: a clip of its moving test pattern
// (HostCameraFeed), encoded by the video module (MPEG-4 in an MP4 file).
#ifndef _Rtt_HostCameraClip_H__
#define _Rtt_HostCameraClip_H__

#include <string>

namespace Rtt
{

namespace HostCameraClip
{

// Writes `seconds` (1..60) of the camera's pattern at its frame rate to path; quality 2
// high, 1 medium, 0 low (the encoder's bit rate). False with a message on failure (no
// file is left then).
bool Write( const std::string& path, int source, int seconds, int quality, std::string& error );

} // namespace HostCameraClip

} // namespace Rtt

#endif // _Rtt_HostCameraClip_H__
