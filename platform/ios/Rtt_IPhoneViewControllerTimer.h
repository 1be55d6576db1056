// The frame timer of the engine view: setting its interval asks the view controller for
// the matching refresh rate (1000 / interval frames per second, truncated), which then
// drives the frames. Starting and stopping leave the controller running: while the runtime
// is suspended the view skips the frame step instead.
#ifndef _Rtt_IPhoneViewControllerTimer_H__
#define _Rtt_IPhoneViewControllerTimer_H__

#include "Runtime/Rtt_PlatformTimer.h"

namespace Rtt
{

class LumoraViewController;

class IPhoneViewControllerTimer : public PlatformTimer
{
	public:
		IPhoneViewControllerTimer( MCallback& callback, LumoraViewController& controller );
		~IPhoneViewControllerTimer() override;

	public:
		void Start() override;
		void Stop() override;
		void SetInterval( U32 milliseconds ) override;
		bool IsRunning() const override;

	public:
		U32 GetInterval() const { return fInterval; }

	private:
		void SetFramesPerSecond();

	private:
		U32 fInterval; // milliseconds
		LumoraViewController& fController;
};

} // namespace Rtt

#endif // _Rtt_IPhoneViewControllerTimer_H__
