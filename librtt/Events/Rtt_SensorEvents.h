// Events of the motion and location sensors: "accelerometer", "gyroscope", "location" and
// "heading", delivered to the Runtime's listeners.
#ifndef _Rtt_SensorEvents_H__
#define _Rtt_SensorEvents_H__

#include "Events/Rtt_ErrorEvent.h"

namespace Rtt
{

class MEventInputDevice;

class AccelerometerEvent : public MEvent
{
	public:
		// Three vectors of three components (x, y, z) in g.
		AccelerometerEvent( const double gravity[3], const double instant[3], const double raw[3], bool isShake,
			const MEventInputDevice* device, double deltaTime );

	public:
		const char* Name() const override;
		// "xGravity" .. "zRaw", "isShake", "deltaTime", "device" (when set).
		int Push( lua_State* L ) const override;

	private:
		double fGravity[3];
		double fInstant[3];
		double fRaw[3];
		bool fIsShake;
		const MEventInputDevice* fDevice;
		double fDeltaTime;
};

class GyroscopeEvent : public MEvent
{
	public:
		GyroscopeEvent( double xRotation, double yRotation, double zRotation, double deltaTime,
			const MEventInputDevice* device = nullptr );

	public:
		const char* Name() const override;
		// "xRotation", "yRotation", "zRotation", "deltaTime", "device" (when set).
		int Push( lua_State* L ) const override;

	private:
		double fXRotation;
		double fYRotation;
		double fZRotation;
		double fDeltaTime;
		const MEventInputDevice* fDevice;
};

class LocationEvent : public ErrorEvent
{
	public:
		LocationEvent( double latitude, double longitude, double altitude, double accuracy, double speed,
			double direction, double time );
		// The failure form: accuracy and direction -1, so no position is pushed.
		LocationEvent( const char* errorMessage, int errorCode );

	public:
		const char* Name() const override;
		// "errorMessage" and "errorCode" when failed; when the accuracy is not negative the
		// position: "latitude", "longitude", "altitude", "accuracy", "speed", "direction", "time".
		int Push( lua_State* L ) const override;

	private:
		double fLatitude;
		double fLongitude;
		double fAltitude;
		double fAccuracy;
		double fSpeed;
		double fDirection;
		double fTime;
};

class HeadingEvent : public MEvent
{
	public:
		HeadingEvent( double geographic, double magnetic );

	public:
		const char* Name() const override;
		// "geographic", "magnetic".
		int Push( lua_State* L ) const override;

	private:
		double fGeographic;
		double fMagnetic;
};

} // namespace Rtt

#endif // _Rtt_SensorEvents_H__
