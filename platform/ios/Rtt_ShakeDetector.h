// Tells shakes apart in a stream of accelerations: an acceleration of at least 2 g (beyond
// gravity) is a shake when more than half a second passed since the last shake, so one
// jolt that lasts several samples counts once. Used for the device's accelerometer and for
// the motion of game controllers.
#ifndef _Rtt_ShakeDetector_H__
#define _Rtt_ShakeDetector_H__

namespace Rtt
{

class ShakeDetector
{
	public:
		// The squared magnitude (in g squared) that counts, and the quiet time after a shake.
		static constexpr double kThresholdSquared = 4.0;
		static constexpr double kMinimumGapSeconds = 0.5;

	public:
		ShakeDetector();

	public:
		// Whether the acceleration (x, y, z in g, gravity removed) at nowSeconds on a
		// monotonic clock is a shake; a shake is remembered as the last one.
		bool IsShake( double x, double y, double z, double nowSeconds );

	private:
		bool fHasShaken;
		double fPreviousShakeTime; // seconds
};

} // namespace Rtt

#endif // _Rtt_ShakeDetector_H__
