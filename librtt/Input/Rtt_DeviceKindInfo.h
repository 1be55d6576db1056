// The kinds of input device a game can tell apart (keyboard, gamepad, ...): an id, the name
// Lua sees and a display name. The kinds are fixed static objects; copies compare equal to
// them by their Lua-name text pointer.
#ifndef _Rtt_DeviceKindInfo_H__
#define _Rtt_DeviceKindInfo_H__

#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"

namespace Rtt
{

class DeviceKindInfo
{
	public:
		static const DeviceKindInfo kUnknown;
		static const DeviceKindInfo kKeyboard;
		static const DeviceKindInfo kMouse;
		static const DeviceKindInfo kStylus;
		static const DeviceKindInfo kTrackball;
		static const DeviceKindInfo kTouchpad;
		static const DeviceKindInfo kTouchscreen;
		static const DeviceKindInfo kJoystick;
		static const DeviceKindInfo kGamepad;
		static const DeviceKindInfo kDirectionalPad;
		static const DeviceKindInfo kSteeringWheel;
		static const DeviceKindInfo kFlightStick;
		static const DeviceKindInfo kGuitar;
		static const DeviceKindInfo kDrumSet;
		static const DeviceKindInfo kDancePad;

	public:
		// The unknown kind.
		DeviceKindInfo();

	public:
		S32 GetIntegerId() const { return fId; }
		const char* GetLuaName() const { return fLuaName; }
		const char* GetDisplayName() const { return fDisplayName; }

		bool Equals( const DeviceKindInfo& other ) const { return fLuaName == other.fLuaName; }
		bool operator==( const DeviceKindInfo& other ) const { return Equals( other ); }
		bool operator!=( const DeviceKindInfo& other ) const { return ! Equals( other ); }

		// A copy of the registered kind that matches, or an empty handle (also for an empty
		// or null name). Names compare exactly.
		static SharedPtr< DeviceKindInfo > FromId( S32 id );
		static SharedPtr< DeviceKindInfo > FromLuaName( const char* name );
		static SharedPtr< DeviceKindInfo > FromDisplayName( const char* name );

	private:
		DeviceKindInfo( S32 id, const char* luaName, const char* displayName );

	private:
		S32 fId;
		const char* fLuaName;
		const char* fDisplayName;
};

} // namespace Rtt

#endif // _Rtt_DeviceKindInfo_H__
