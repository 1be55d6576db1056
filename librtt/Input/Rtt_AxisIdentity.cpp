/*
 * Pairs a device identity with an axis number and builds the descriptor text on demand; each
 * object owns its cached String, and copies never share it.
 */
#include "Input/Rtt_AxisIdentity.h"

#include "Core/Rtt_String.h"

#include <cstdio>

namespace Rtt
{

AxisIdentity::AxisIdentity( const DeviceIdentity& device, S32 number )
:	fDescriptor( nullptr ),
	fDevice( device ),
	fNumber( number )
{
}

// The copy starts without text: sharing the pointer would make both destructors delete the same
// String.
AxisIdentity::AxisIdentity( const AxisIdentity& other )
:	fDescriptor( nullptr ),
	fDevice( other.fDevice ),
	fNumber( other.fNumber )
{
}

AxisIdentity&
AxisIdentity::operator=( const AxisIdentity& other )
{
	if ( this != &other )
	{
		// The cached text names the old device and number, so it is dropped here and rebuilt at
		// the next request.
		delete fDescriptor;
		fDescriptor = nullptr;
		fDevice = other.fDevice;
		fNumber = other.fNumber;
	}
	return *this;
}

AxisIdentity::~AxisIdentity()
{
	delete fDescriptor;
}

const char*
AxisIdentity::GetDescriptorText() const
{
	if ( ! fDescriptor )
	{
		char text[32];
		snprintf( text, sizeof( text ), "%s: Axis %d", fDevice.GetDescriptorText(), (int)fNumber );
		fDescriptor = new String( fDevice.GetAllocator(), text );
	}
	return fDescriptor->GetString();
}

} // namespace Rtt
