// "enterFrame" and "lateUpdate": sent once per frame by the display update, each as one
// shared instance. Both push the Runtime's frame count and engine time at push time.
#ifndef _Rtt_FrameEvent_H__
#define _Rtt_FrameEvent_H__

#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class FrameEvent : public MEvent
{
	public:
		static const FrameEvent& Constant();

	public:
		const char* Name() const override;
		// Adds "frame" (the frame count) and "time" (Runtime::GetElapsedMS).
		int Push( lua_State* L ) const override;
};

class LateUpdateEvent : public FrameEvent
{
	public:
		static const LateUpdateEvent& Constant();

	public:
		const char* Name() const override;
};

} // namespace Rtt

#endif // _Rtt_FrameEvent_H__
