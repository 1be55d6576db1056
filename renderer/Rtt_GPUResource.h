// The GPU side of a render resource: made by the back end from a CPU resource and
// changed only while the renderer applies its queues at a frame swap.
#ifndef _Rtt_GPUResource_H__
#define _Rtt_GPUResource_H__

#include <cstdint>

namespace Rtt
{

class CPUResource;

class GPUResource
{
	public:
		typedef uintptr_t PlatformHandle;

		GPUResource() : fHandle( 0 ) {}
		virtual ~GPUResource() {}

		virtual void Create( CPUResource* resource ) = 0;
		virtual void Update( CPUResource* resource ) = 0;
		virtual void Destroy() = 0;

		PlatformHandle GetHandle() const { return fHandle; }

		static PlatformHandle NameToHandle( uint32_t name ) { return static_cast<PlatformHandle>( name ); }
		static uint32_t HandleToName( PlatformHandle handle ) { return static_cast<uint32_t>( handle ); }

	protected:
		PlatformHandle fHandle;
};

} // namespace Rtt

#endif // _Rtt_GPUResource_H__
