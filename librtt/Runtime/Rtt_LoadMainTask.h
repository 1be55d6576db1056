// The one-shot task that Runtime::LoadApplication queues: in the first frame it runs the
// game's main.lu with the launch-arguments table as its only argument, then dispatches the
// "system" event "applicationStart".
#ifndef _Rtt_LoadMainTask_H__
#define _Rtt_LoadMainTask_H__

#include "Runtime/Rtt_Scheduler.h"

namespace Rtt
{

class LoadMainTask : public SchedulerTask
{
	public:
		LoadMainTask() {}

	public:
		void operator()( Scheduler& sender ) override;
};

} // namespace Rtt

#endif // _Rtt_LoadMainTask_H__
