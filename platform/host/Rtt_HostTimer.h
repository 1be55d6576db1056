// The host's frame timer. It does not run by itself: the host platform fires it when its
// clock reaches the next deadline (HostPlatform::AdvanceClock for a manual clock,
// HostPlatform::RunFor for the real clock).
#ifndef _Rtt_HostTimer_H__
#define _Rtt_HostTimer_H__

#include "Runtime/Rtt_PlatformTimer.h"

namespace Rtt
{

class HostPlatform;

class HostTimer : public PlatformTimer
{
	public:
		HostTimer( MCallback& callback, HostPlatform& platform );
		~HostTimer() override;

	public:
		void Start() override;
		void Stop() override;
		void SetInterval( U32 milliseconds ) override;
		bool IsRunning() const override { return fRunning; }

	public:
		U32 GetInterval() const { return fInterval; }
		// The clock time of the next tick (meaningful while running).
		U64 GetNextFireTime() const { return fNextFire; }

		// Delivers one tick when running and due; answers whether it fired. A timer that
		// fell behind (slow frames) skips the missed ticks instead of bursting.
		bool FireIfDue();

	private:
		HostPlatform& fPlatform;
		U32 fInterval; // milliseconds
		U64 fNextFire; // clock ticks
		bool fRunning;
};

} // namespace Rtt

#endif // _Rtt_HostTimer_H__
