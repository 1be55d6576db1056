// Which axis of which device: the device's identity and the axis number (1 for the first).
// Its descriptor text ("Gamepad 1: Axis 3") is made once, when first asked.
#ifndef _Rtt_AxisIdentity_H__
#define _Rtt_AxisIdentity_H__

#include "Input/Rtt_DeviceIdentity.h"

namespace Rtt
{

class AxisIdentity
{
	public:
		AxisIdentity( const DeviceIdentity& device, S32 number );
		AxisIdentity( const AxisIdentity& other );
		AxisIdentity& operator=( const AxisIdentity& other );
		~AxisIdentity();

	public:
		const DeviceIdentity& GetDeviceIdentity() const { return fDevice; }
		S32 GetNumber() const { return fNumber; }
		// "<device descriptor>: Axis <number>".
		const char* GetDescriptorText() const;

		bool Equals( const AxisIdentity& other ) const { return fDevice == other.fDevice && fNumber == other.fNumber; }
		bool operator==( const AxisIdentity& other ) const { return Equals( other ); }
		bool operator!=( const AxisIdentity& other ) const { return ! Equals( other ); }

	private:
		mutable String* fDescriptor;
		DeviceIdentity fDevice;
		S32 fNumber;
};

} // namespace Rtt

#endif // _Rtt_AxisIdentity_H__
