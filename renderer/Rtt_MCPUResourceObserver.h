// Watches every CPU resource that has a GPU twin, so that all GPU objects can be
// released together (context loss, shutdown).
#ifndef _Rtt_MCPUResourceObserver_H__
#define _Rtt_MCPUResourceObserver_H__

namespace Rtt
{

class CPUResource;

class MCPUResourceObserver
{
	public:
		virtual ~MCPUResourceObserver() {}

		// Calls ReleaseGPUResource on every observed resource.
		virtual void ReleaseResources() = 0;
		virtual void AttachResource( CPUResource* resource ) = 0;
		virtual void DetachResource( CPUResource* resource ) = 0;
};

} // namespace Rtt

#endif // _Rtt_MCPUResourceObserver_H__
