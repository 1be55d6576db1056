// What the input and sensor events ask of the input device that raised them: its Lua face
// (the "device" field) and its descriptor text. The input-device model implements it.
#ifndef _Rtt_MEventInputDevice_H__
#define _Rtt_MEventInputDevice_H__

struct lua_State;

namespace Rtt
{

class MEventInputDevice
{
	public:
		// Pushes the device's Lua value (one value).
		virtual void PushTo( lua_State* L ) const = 0;

		// The device's descriptor text (for example "Gamepad 1"), or null.
		virtual const char* GetDescriptorText() const = 0;

	protected:
		virtual ~MEventInputDevice() {}
};

} // namespace Rtt

#endif // _Rtt_MEventInputDevice_H__
