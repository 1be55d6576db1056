// The CPU render resources that currently have a GPU twin, so that all GPU objects can be
// released together (context loss, unloading).
#ifndef _Rtt_ResourceObserverSet_H__
#define _Rtt_ResourceObserverSet_H__

#include "renderer/Rtt_MCPUResourceObserver.h"

#include <cstddef>
#include <set>

namespace Rtt
{

class ResourceObserverSet : public MCPUResourceObserver
{
	public:
		// Calls ReleaseGPUResource on every member, in set order.
		void ReleaseResources() override;
		// Adding twice keeps one entry.
		void AttachResource( CPUResource* resource ) override;
		void DetachResource( CPUResource* resource ) override;

		size_t Size() const { return fResources.size(); }

	private:
		std::set< CPUResource* > fResources;
};

} // namespace Rtt

#endif // _Rtt_ResourceObserverSet_H__
