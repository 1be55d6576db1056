// The engine's side of the sound module: opens liblumora_sound.so on first use (from any
// thread) and answers its table of libsndfile and libmpg123 functions. A module that is
// missing, cannot be loaded or belongs to another build is reported once on stderr; each
// sound then fails to load as a file that cannot be decoded does.
#ifndef _Rtt_HostSoundCodecs_H__
#define _Rtt_HostSoundCodecs_H__

#include <string>

namespace Rtt
{

struct SoundCodecs;

namespace HostSoundCodecs
{

// The module's table; null with the reason when it cannot be used.
const SoundCodecs* Load( std::string& error );

// Makes Load the audio library's loader (SoundCodecs::SetLoader).
void Install();

} // namespace HostSoundCodecs

} // namespace Rtt

#endif // _Rtt_HostSoundCodecs_H__
