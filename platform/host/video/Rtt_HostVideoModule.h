// The engine's side of the video module: opens liblumora_video.so on first use (from any
// thread) and answers its interface. A module that is missing, cannot be loaded or belongs
// to another build is reported once on stderr; each use then fails as a broken file does.
#ifndef _Rtt_HostVideoModule_H__
#define _Rtt_HostVideoModule_H__

#include <string>

namespace Rtt
{

class VideoModule;

namespace HostVideoModule
{

// The module; null with the reason when it cannot be used.
VideoModule* Get( std::string& error );

} // namespace HostVideoModule

} // namespace Rtt

#endif // _Rtt_HostVideoModule_H__
