// An object that the scene asks for an update once per frame (emitters, particle systems).
#ifndef _Rtt_MUpdatable_H__
#define _Rtt_MUpdatable_H__

namespace Rtt
{

class MUpdatable
{
	public:
		virtual void QueueUpdate() = 0;

	protected:
		virtual ~MUpdatable() {}
};

} // namespace Rtt

#endif // _Rtt_MUpdatable_H__
