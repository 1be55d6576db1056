// One input device as the game sees it: its identity, its axes, and the questions the
// platform answers about it (names, player number, connection state, vibration). In Lua it
// is one "InputDevice" userdata with read-only properties and the methods vibrate and
// getAxes; the same userdata is handed out every time the device reaches a Lua state.
// The platform derives its own device class.
#ifndef _Rtt_GameInputDevice_H__
#define _Rtt_GameInputDevice_H__

#include "Events/Rtt_MEventInputDevice.h"
#include "Input/Rtt_AxisList.h"
#include "Input/Rtt_DeviceIdentity.h"
#include "Input/Rtt_InputDeviceConnectionState.h"

#include <vector>

namespace Rtt
{

class GameInputAxis;

class GameInputDevice : public MEventInputDevice
{
	public:
		static const char kMetatableName[];

	public:
		explicit GameInputDevice( const DeviceIdentity& identity );
		~GameInputDevice() override;

		GameInputDevice( const GameInputDevice& ) = delete;
		GameInputDevice& operator=( const GameInputDevice& ) = delete;

	public:
		// The platform's answers; the base knows none of them.
		virtual const char* GetProductName() const;
		virtual const char* GetDisplayName() const;
		virtual const char* GetPermanentId() const;
		virtual const char* GetDriverName() const;
		virtual int GetPlayerNumber() const;
		virtual InputDeviceConnectionState GetConnectionState() const;
		virtual bool CanVibrate() const;
		virtual void Vibrate();

	protected:
		// The platform's own axis class; the base makes a GameInputAxis.
		virtual GameInputAxis* CreateAxis( const AxisIdentity& identity );
		virtual void DestroyAxis( GameInputAxis* axis );

	public:
		// The Lua properties: pushes the value of key and answers the count pushed.
		virtual int ValueForKey( lua_State* L, const char* key );
		// Nothing is settable on the base: answers 0.
		virtual int SetValueForKey( lua_State* L, const char* key, int valueIndex );

	public:
		const DeviceIdentity& GetIdentity() const { return fIdentity; }
		const char* GetDescriptorText() const override { return fIdentity.GetDescriptorText(); }

		// A new axis numbered after the last one.
		GameInputAxis* AddAxis();
		void RemoveAllAxes();
		const ReadOnlyAxisList& GetAxes() const { return fAxesView; }

		// Pushes the device's userdata: made on the first push into a Lua state, the same
		// userdata on every later push into it.
		void PushTo( lua_State* L ) const override;

	private:
		// The userdata made in one Lua state (told apart by its registry, which its
		// coroutines share): its registry reference, and its block, cleared when the device
		// goes first so that the userdata then answers nothing.
		struct LuaReference
		{
			const void* registry;
			int ref;
			void** block;
		};

		static int Index( lua_State* L );
		static int NewIndex( lua_State* L );
		static int Finalize( lua_State* L );
		static int VibrateMethod( lua_State* L );
		static int GetAxesMethod( lua_State* L );
		// The device of the userdata at index (Lua's type error for another value); null
		// when the userdata no longer holds a device.
		static GameInputDevice* CheckDevice( lua_State* L, int index );

	private:
		DeviceIdentity fIdentity;
		AxisList fAxes;
		ReadOnlyAxisList fAxesView;
		mutable std::vector< LuaReference > fLuaReferences;
};

} // namespace Rtt

#endif // _Rtt_GameInputDevice_H__
