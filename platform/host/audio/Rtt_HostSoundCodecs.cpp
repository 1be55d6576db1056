/*
 * Gives the audio library a loader that asks for the sound module's table at this build's version.
 */
#include "platform/host/audio/Rtt_HostSoundCodecs.h"

#include "Audio/Rtt_SoundCodecs.h"
#include "platform/host/Rtt_HostModule.h"

#include <atomic>
#include <cstdio>

namespace Rtt
{

namespace HostSoundCodecs
{

const SoundCodecs*
Load( std::string& error )
{
	static std::atomic< bool > sReported( false );
	const SoundCodecs* codecs = HostModule::Open< const SoundCodecs >( "sound", SoundCodecs::kVersion, error );
	// The null test runs first, so a success leaves the flag unset; of several threads failing
	// together, the exchange lets one print.
	if ( ! codecs && ! sReported.exchange( true ) )
	{
		fprintf( stderr, "lumora: warning: sounds cannot be decoded: %s\n", error.c_str() );
	}
	return codecs;
}

void
Install()
{
	SoundCodecs::SetLoader( &Load );
}

} // namespace HostSoundCodecs

} // namespace Rtt
