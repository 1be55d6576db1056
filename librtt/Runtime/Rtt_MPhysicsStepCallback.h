// Called by the display update once per frame, before enterFrame, to step physics.
// (A named operation rather than a call operator: the Runtime implements this beside
// MCallback, whose call operator is the frame step.)
#ifndef _Rtt_MPhysicsStepCallback_H__
#define _Rtt_MPhysicsStepCallback_H__

namespace Rtt
{

class MPhysicsStepCallback
{
	public:
		virtual void StepPhysicsWorld() = 0;

	protected:
		~MPhysicsStepCallback() {}
};

} // namespace Rtt

#endif // _Rtt_MPhysicsStepCallback_H__
