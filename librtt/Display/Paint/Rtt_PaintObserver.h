// What a paint and a display path need of the display object that owns them: a way to
// mark the object dirty, to mark its scene for redrawing, and to hand render resources
// and Lua proxies to the scene for release after the frame.
//
// Display objects implement it; the operations mean exactly what the display object's
// own Invalidate, InvalidateScene, QueueRelease and QueueReleaseProxy mean.
#ifndef _Rtt_PaintObserver_H__
#define _Rtt_PaintObserver_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class CPUResource;
class LuaUserdataProxy;

class MPaintObserver
{
	public:
		virtual ~MPaintObserver() {}

		// Display-object dirty bits (0x01 geometry, 0x02 paint, 0x04 colour, 0x10 program ...).
		virtual void Invalidate( U16 bits ) = 0;
		virtual void InvalidateScene() = 0;
		// The resource is deleted once the renderer no longer uses it.
		virtual void QueueRelease( CPUResource* resource ) = 0;
		// The proxy's Lua reference is dropped after the frame.
		virtual void QueueReleaseProxy( LuaUserdataProxy* proxy ) = 0;
};

} // namespace Rtt

#endif // _Rtt_PaintObserver_H__
