// The host's clock: the real monotonic clock, or a manual clock that only moves when the
// host advances it (headless runs and tests, where each frame advances a fixed time).
// Times are in the ticks of Rtt_GetAbsoluteTime.
#ifndef _Rtt_HostClock_H__
#define _Rtt_HostClock_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class HostClock
{
	public:
		enum Mode
		{
			kRealClock = 0,
			kManualClock
		};

	public:
		explicit HostClock( Mode mode = kRealClock );

	public:
		Mode GetMode() const { return fMode; }
		bool IsManual() const { return kManualClock == fMode; }

		U64 Now() const;

		// Manual clock only (ignored for the real clock).
		void SetTicks( U64 ticks );
		void AdvanceTicks( U64 ticks );
		void AdvanceMilliseconds( double milliseconds );

		// Ticks in a number of milliseconds (fractions kept to the tick).
		static U64 MillisecondsToTicks( double milliseconds );

	private:
		Mode fMode;
		U64 fTicks; // the manual clock's time
};

} // namespace Rtt

#endif // _Rtt_HostClock_H__
