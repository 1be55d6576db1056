// A callback with one operation: the frame timer calls it once per tick.
#ifndef _Rtt_MCallback_H__
#define _Rtt_MCallback_H__

namespace Rtt
{

class MCallback
{
	public:
		virtual void operator()() = 0;
		virtual ~MCallback() {}
};

} // namespace Rtt

#endif // _Rtt_MCallback_H__
