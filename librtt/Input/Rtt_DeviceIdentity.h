// Who an input device is: its kind and its number among the devices of that kind (1 for the
// first). Its descriptor text ("Gamepad 1") is made once, when first asked.
#ifndef _Rtt_DeviceIdentity_H__
#define _Rtt_DeviceIdentity_H__

#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"
#include "Input/Rtt_DeviceKindInfo.h"

struct Rtt_Allocator;

namespace Rtt
{

class String;

class DeviceIdentity
{
	public:
		DeviceIdentity( Rtt_Allocator* allocator, const DeviceKindInfo& kind, S32 number );
		DeviceIdentity( const DeviceIdentity& other );
		DeviceIdentity& operator=( const DeviceIdentity& other );
		~DeviceIdentity();

	public:
		Rtt_Allocator* GetAllocator() const { return fAllocator; }
		const DeviceKindInfo& GetKind() const { return fKind; }
		S32 GetNumber() const { return fNumber; }
		// The kind's id in the low 32 bits, the number in the high 32 bits.
		S64 GetPackedId() const;
		// "<kind display name> <number>".
		const char* GetDescriptorText() const;

		bool Equals( const DeviceIdentity& other ) const { return fKind == other.fKind && fNumber == other.fNumber; }
		bool operator==( const DeviceIdentity& other ) const { return Equals( other ); }
		bool operator!=( const DeviceIdentity& other ) const { return ! Equals( other ); }

		// The identity of a packed id; empty when its kind id is not a known kind.
		static SharedPtr< DeviceIdentity > FromPackedId( Rtt_Allocator* allocator, S64 packedId );

	private:
		Rtt_Allocator* fAllocator;
		mutable String* fDescriptor;
		DeviceKindInfo fKind;
		S32 fNumber;
};

} // namespace Rtt

#endif // _Rtt_DeviceIdentity_H__
