#include "Audio/Rtt_SoundCodecs.h"

#include <atomic>
#include <mutex>

namespace Rtt
{

namespace
{

// Constant-initialized: sounds may be read before or after any static constructor runs.
std::mutex sLock;
std::atomic< SoundCodecs::Loader > sLoader( nullptr );
std::atomic< const SoundCodecs* > sCodecs( nullptr );

} // namespace

void
SoundCodecs::SetLoader( Loader loader )
{
	std::lock_guard< std::mutex > guard( sLock );
	// Another loader's table is asked for again; tables already handed out stay valid.
	if ( sLoader.exchange( loader ) != loader ) { sCodecs.store( nullptr ); }
}

const SoundCodecs*
SoundCodecs::Get( std::string& error )
{
	if ( const SoundCodecs* codecs = sCodecs.load( std::memory_order_acquire ) ) { return codecs; }
	std::lock_guard< std::mutex > guard( sLock );
	if ( const SoundCodecs* codecs = sCodecs.load() ) { return codecs; }
	Loader loader = sLoader.load();
	if ( ! loader )
	{
		error = "no sound decoders are installed";
		return nullptr;
	}
	// A failure is not kept: the loader says why each time (and reports it once).
	const SoundCodecs* codecs = loader( error );
	sCodecs.store( codecs, std::memory_order_release );
	return codecs;
}

} // namespace Rtt
