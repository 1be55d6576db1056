// Whether an input device is connected: four fixed states, compared by their Lua-name text
// pointer.
#ifndef _Rtt_InputDeviceConnectionState_H__
#define _Rtt_InputDeviceConnectionState_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

// Represents a connection state as a small value that can be copied freely. The private
// constructor limits the distinct states to the constants, and copies carry the same id and name
// pointer, so they compare equal to their source.
class InputDeviceConnectionState
{
	public:
		static const InputDeviceConnectionState kDisconnected;
		static const InputDeviceConnectionState kConnected;
		static const InputDeviceConnectionState kConnecting;
		static const InputDeviceConnectionState kDisconnecting;

	public:
		// Disconnected.
		InputDeviceConnectionState();

	public:
		S32 GetIntegerId() const { return fId; }
		const char* GetLuaName() const { return fLuaName; }
		// True for kConnected alone: a device that is still connecting (2) or already
		// disconnecting (3) does not count as connected.
		bool IsConnected() const { return fId == kConnected.fId; }

		bool Equals( const InputDeviceConnectionState& other ) const { return fLuaName == other.fLuaName; }
		bool operator==( const InputDeviceConnectionState& other ) const { return Equals( other ); }
		bool operator!=( const InputDeviceConnectionState& other ) const { return ! Equals( other ); }

	private:
		InputDeviceConnectionState( S32 id, const char* luaName ) : fId( id ), fLuaName( luaName ) {}

	private:
		S32 fId;
		const char* fLuaName;
};

} // namespace Rtt

#endif // _Rtt_InputDeviceConnectionState_H__
