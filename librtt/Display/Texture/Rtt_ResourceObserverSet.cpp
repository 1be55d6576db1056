#include "Display/Texture/Rtt_ResourceObserverSet.h"

#include "renderer/Rtt_CPUResource.h"

namespace Rtt
{

void
ResourceObserverSet::ReleaseResources()
{
	// Releasing may detach the resource from the set: walk a copy.
	std::set< CPUResource* > members( fResources );
	for ( CPUResource* resource : members )
	{
		resource->ReleaseGPUResource();
	}
}

void
ResourceObserverSet::AttachResource( CPUResource* resource )
{
	if ( resource ) { fResources.insert( resource ); }
}

void
ResourceObserverSet::DetachResource( CPUResource* resource )
{
	fResources.erase( resource );
}

} // namespace Rtt
