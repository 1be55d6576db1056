// What the axis event asks of the controller axis that moved: its Lua face (the "axis"
// field) and its normalisation of a raw value. The input-device model implements it.
#ifndef _Rtt_MEventInputAxis_H__
#define _Rtt_MEventInputAxis_H__

struct lua_State;

namespace Rtt
{

class MEventInputAxis
{
	public:
		// Pushes the axis's Lua description (one value).
		virtual void PushTo( lua_State* L ) const = 0;

		// The raw value mapped onto the axis's normalised range.
		virtual float GetNormalizedValue( float rawValue ) const = 0;

	protected:
		virtual ~MEventInputAxis() {}
};

} // namespace Rtt

#endif // _Rtt_MEventInputAxis_H__
