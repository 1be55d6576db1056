/*
 * Keeps the loader in one atomic pointer, so threads may set and read it concurrently.
 */
#include "Lua/Rtt_KernelChunkSource.h"

#include <atomic>

namespace Rtt
{

namespace KernelChunkSource
{

namespace
{

std::atomic< Loader > sLoader{ nullptr };

} // namespace

void
Set( Loader loader )
{
	// The latest call wins; null removes the loader.
	sLoader.store( loader );
}

Loader
Get()
{
	return sLoader.load();
}

} // namespace KernelChunkSource

} // namespace Rtt
