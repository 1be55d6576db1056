#include "Rtt_ShakeDetector.h"

namespace Rtt
{

ShakeDetector::ShakeDetector()
:	fHasShaken( false ),
	fPreviousShakeTime( 0.0 )
{
}

bool
ShakeDetector::IsShake( double x, double y, double z, double nowSeconds )
{
	if ( x * x + y * y + z * z < kThresholdSquared ) { return false; }
	// The first shake needs no wait: a clock that starts at 0 does not hide it.
	if ( fHasShaken && nowSeconds - fPreviousShakeTime <= kMinimumGapSeconds ) { return false; }
	fHasShaken = true;
	fPreviousShakeTime = nowSeconds;
	return true;
}

} // namespace Rtt
