// A game controller as an input device of the engine: the controller it stands for (not
// kept alive by the device), how it is driven ("MFi" controllers, or "HID" devices that a
// controller can take over), its connection state, player index, name and profile. The
// device outlives its controller: a controller that comes back finds its device again.
#ifndef _Rtt_AppleInputDevice_H__
#define _Rtt_AppleInputDevice_H__

#include "Input/Rtt_GameInputDevice.h"

#include <memory>
#include <string>

namespace Rtt
{

class HostGameController;

class AppleInputDevice : public GameInputDevice
{
	public:
		enum DriverKind
		{
			kNoDriver = 0,
			kHIDDriver = 1,
			kMFiDriver = 2
		};

		// Capability bits: set for each profile the controller lacks.
		enum
		{
			kNoExtendedGamepad = 1,
			kNoGamepad = 2,
			kNoMotion = 4
		};

	public:
		AppleInputDevice( const DeviceIdentity& identity, int driverKind );
		~AppleInputDevice() override;

	public:
		// GameInputDevice
		const char* GetProductName() const override;
		const char* GetDisplayName() const override;
		const char* GetPermanentId() const override;
		const char* GetDriverName() const override;
		int GetPlayerNumber() const override;
		InputDeviceConnectionState GetConnectionState() const override;
		bool CanVibrate() const override;
		void Vibrate() override;
		// "MFiProfile": the profile name, nil when none; other keys as the base.
		int ValueForKey( lua_State* L, const char* key ) override;

	protected:
		GameInputAxis* CreateAxis( const AxisIdentity& identity ) override;

	public:
		int GetDriverKind() const { return fDriverKind; }
		void SetDriverKind( int kind ) { fDriverKind = kind; }
		void SetConnectionState( const InputDeviceConnectionState& state ) { fConnectionState = state; }
		int GetPlayerIndex() const { return fPlayerIndex; }
		void SetPlayerIndex( int index ) { fPlayerIndex = index; }
		// Null until named.
		const char* GetName() const { return fHasName ? fName.c_str() : nullptr; }
		void SetName( const char* name );
		const char* GetProfileName() const { return fProfileName; }
		// A static text, or null.
		void SetProfileName( const char* name ) { fProfileName = name; }
		void ClearPermanentId() { fHasPermanentId = false; fPermanentId.clear(); }

		// Null once the controller is gone or was let go.
		HostGameController* GetController() const { return fController.lock().get(); }
		void SetController( const std::shared_ptr< HostGameController >& controller ) { fController = controller; }
		void ClearController() { fController.reset(); }

		U32 GetCapabilityMask() const { return fCapabilityMask; }
		void SetCapabilityMask( U32 mask ) { fCapabilityMask = mask; }
		// The bits of the profiles the controller lacks.
		static U32 CapabilityMaskOf( const HostGameController& controller );

	private:
		int fDriverKind;
		InputDeviceConnectionState fConnectionState;
		int fPlayerIndex;
		bool fHasPermanentId;
		std::string fPermanentId;
		bool fHasName;
		std::string fName;
		const char* fProfileName;
		bool fCanVibrate;
		std::weak_ptr< HostGameController > fController;
		U32 fCapabilityMask;
};

} // namespace Rtt

#endif // _Rtt_AppleInputDevice_H__
