// The frame timer. The platform creates it (MPlatform::CreateTimer) with the callback to
// call on every tick: the Runtime, whose callback operation is its frame step.
#ifndef _Rtt_PlatformTimer_H__
#define _Rtt_PlatformTimer_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class MCallback;

class PlatformTimer
{
	public:
		explicit PlatformTimer( MCallback& callback ) : fCallback( callback ) {}
		virtual ~PlatformTimer();

		PlatformTimer( const PlatformTimer& ) = delete;
		PlatformTimer& operator=( const PlatformTimer& ) = delete;

	public:
		virtual void Start() = 0;
		virtual void Stop() = 0;
		virtual void SetInterval( U32 milliseconds ) = 0;
		virtual bool IsRunning() const = 0;

	protected:
		// Delivers one tick.
		void Fire();

		MCallback& GetCallback() const { return fCallback; }

	private:
		MCallback& fCallback;
};

} // namespace Rtt

#endif // _Rtt_PlatformTimer_H__
