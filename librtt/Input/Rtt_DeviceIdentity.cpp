/*
 * Carries a device's kind and number, packs them into one 64-bit id and back, and builds the
 * descriptor text on demand. The text is a cache owned by each object: copies start without it and
 * rebuild it when asked.
 */
#include "Input/Rtt_DeviceIdentity.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_String.h"

#include <cstdio>

namespace Rtt
{

DeviceIdentity::DeviceIdentity( Rtt_Allocator* allocator, const DeviceKindInfo& kind, S32 number )
:	fAllocator( allocator ),
	fDescriptor( nullptr ),
	fKind( kind ),
	fNumber( number )
{
}

DeviceIdentity::DeviceIdentity( const DeviceIdentity& other )
:	fAllocator( other.fAllocator ),
	fDescriptor( nullptr ),
	fKind( other.fKind ),
	fNumber( other.fNumber )
{
}

DeviceIdentity&
DeviceIdentity::operator=( const DeviceIdentity& other )
{
	if ( this != &other )
	{
		// The cached text names the old kind and number, so it must go before they change; the
		// self-assignment test keeps an object's own text alive.
		delete fDescriptor;
		fDescriptor = nullptr;
		fAllocator = other.fAllocator;
		fKind = other.fKind;
		fNumber = other.fNumber;
	}
	return *this;
}

DeviceIdentity::~DeviceIdentity()
{
	delete fDescriptor;
}

S64
DeviceIdentity::GetPackedId() const
{
	// Going through U32 stops a negative kind id from spreading its sign into the number's half.
	// Kind 8 with number 2 gives 0x0000000200000008.
	return (S64)( (U64)(U32)fKind.GetIntegerId() | ( (U64)(U32)fNumber << 32 ) );
}

const char*
DeviceIdentity::GetDescriptorText() const
{
	if ( ! fDescriptor )
	{
		char text[32];
		snprintf( text, sizeof( text ), "%s %d", fKind.GetDisplayName(), (int)fNumber );
		fDescriptor = new String( fAllocator, text );
	}
	return fDescriptor->GetString();
}

SharedPtr< DeviceIdentity >
DeviceIdentity::FromPackedId( Rtt_Allocator* allocator, S64 packedId )
{
	SharedPtr< DeviceKindInfo > kind = DeviceKindInfo::FromId( (S32)(U32)( (U64)packedId & 0xFFFFFFFFu ) );
	if ( kind.IsNull() ) { return SharedPtr< DeviceIdentity >(); }
	S32 number = (S32)(U32)( (U64)packedId >> 32 );
	return SharedPtr< DeviceIdentity >( new DeviceIdentity( allocator, *kind, number ) );
}

} // namespace Rtt
