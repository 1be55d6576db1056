// Events of keys, characters, controller axes and input-device connections. Each carries
// the device that raised it when there is one ("device"). The key and character events keep
// the truth of the listeners' answer, which the platform layer reads afterwards to decide
// whether the press was consumed.
#ifndef _Rtt_InputEvents_H__
#define _Rtt_InputEvents_H__

#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class MEventInputAxis;
class MEventInputDevice;

// "inputDeviceStatus"
class InputDeviceStatusEvent : public MEvent
{
	public:
		InputDeviceStatusEvent( const MEventInputDevice* device, bool connectionStateChanged, bool reconfigured );

	public:
		const char* Name() const override;
		// "device" (when set), "connectionStateChanged", "reconfigured".
		int Push( lua_State* L ) const override;

	private:
		const MEventInputDevice* fDevice;
		bool fConnectionStateChanged;
		bool fReconfigured;
};

// "key"
class KeyEvent : public MEvent
{
	public:
		enum Phase
		{
			kDown = 0,
			kUp,

			kNumPhases
		};

	public:
		KeyEvent( const MEventInputDevice* device, int phase, const char* keyName, int nativeKeyCode,
			bool isShiftDown, bool isAltDown, bool isCtrlDown, bool isCommandDown );

	public:
		const char* Name() const override;
		// "device" (when set), "descriptor" (the device's descriptor, ": " and the key name,
		// or the key name alone), "phase", "keyName", "nativeKeyCode" and the modifiers.
		int Push( lua_State* L ) const override;
		// The Runtime's listeners with one result, kept as the handled flag.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

		bool GetResult() const { return fResult; }

	private:
		const MEventInputDevice* fDevice;
		int fPhase;
		const char* fKeyName;
		int fNativeKeyCode;
		bool fIsShiftDown;
		bool fIsAltDown;
		bool fIsCtrlDown;
		bool fIsCommandDown;
		mutable bool fResult;
};

// "character"
class CharacterEvent : public MEvent
{
	public:
		CharacterEvent( const MEventInputDevice* device, const char* character );

	public:
		const char* Name() const override;
		// "device" (when set), "character" (UTF-8).
		int Push( lua_State* L ) const override;
		// As KeyEvent.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

		bool GetResult() const { return fResult; }

	private:
		const MEventInputDevice* fDevice;
		const char* fCharacter;
		mutable bool fResult;
};

// "axis"
class AxisEvent : public MEvent
{
	public:
		AxisEvent( const MEventInputDevice* device, const MEventInputAxis* axis, float rawValue );

	public:
		const char* Name() const override;
		// "device" and "axis" (when set), "rawValue", "normalizedValue" (when an axis is set).
		int Push( lua_State* L ) const override;

	private:
		const MEventInputDevice* fDevice;
		const MEventInputAxis* fAxis;
		float fRawValue;
};

// Shared by the key and character events: the default dispatch with one result; answers
// the result's truth (false when there was nothing to call or the call failed).
bool Rtt_DispatchRuntimeEventWithResult( const MEvent& event, lua_State* L );

} // namespace Rtt

#endif // _Rtt_InputEvents_H__
