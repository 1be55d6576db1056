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
	void* entry = HostModule::Entry( "sound", error );
	const SoundCodecs* codecs = entry ? reinterpret_cast< SoundCodecsEntry >( entry )( SoundCodecs::kVersion ) : nullptr;
	if ( entry && ! codecs ) { error = "the module 'sound' belongs to another build"; }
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
