// One axis of an input device: its identity, its kind, the range of its raw values and how
// a raw value maps onto the normalised range (-1..1 for axes centred on 0, else 0..1).
// The platform derives its own axis class when it needs more.
#ifndef _Rtt_GameInputAxis_H__
#define _Rtt_GameInputAxis_H__

#include "Events/Rtt_MEventInputAxis.h"
#include "Input/Rtt_AxisIdentity.h"
#include "Input/Rtt_AxisKindInfo.h"

namespace Rtt
{

class GameInputAxis : public MEventInputAxis
{
	public:
		explicit GameInputAxis( const AxisIdentity& identity );
		~GameInputAxis() override;

	public:
		// Pushes a new table: descriptor, number, type, minValue, maxValue, accuracy.
		void PushTo( lua_State* L ) const override;
		float GetNormalizedValue( float rawValue ) const override;

	public:
		const AxisIdentity& GetIdentity() const { return fIdentity; }

		const AxisKindInfo& GetType() const { return fType; }
		void SetType( const AxisKindInfo& type ) { fType = type; }
		float GetMinValue() const { return fMinValue; }
		void SetMinValue( float value ) { fMinValue = value; }
		float GetMaxValue() const { return fMaxValue; }
		void SetMaxValue( float value ) { fMaxValue = value; }
		// A negative accuracy is stored as 0.
		float GetAccuracy() const { return fAccuracy; }
		void SetAccuracy( float value ) { fAccuracy = value < 0.0f ? 0.0f : value; }
		bool IsAbsolute() const { return fIsAbsolute; }
		void SetIsAbsolute( bool value ) { fIsAbsolute = value; }

	private:
		AxisIdentity fIdentity;
		AxisKindInfo fType;
		float fMinValue;
		float fMaxValue;
		float fAccuracy;
		bool fIsAbsolute;
};

} // namespace Rtt

#endif // _Rtt_GameInputAxis_H__
