// The kinds of controller axis (x, leftTrigger, wheel, ...): an id and the name Lua sees.
// The kinds are fixed static objects; copies compare equal to them by their Lua-name text
// pointer.
#ifndef _Rtt_AxisKindInfo_H__
#define _Rtt_AxisKindInfo_H__

#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"

namespace Rtt
{

class AxisKindInfo
{
	public:
		static const AxisKindInfo kUnknown;
		static const AxisKindInfo kX;
		static const AxisKindInfo kY;
		static const AxisKindInfo kZ;
		static const AxisKindInfo kRotationX;
		static const AxisKindInfo kRotationY;
		static const AxisKindInfo kRotationZ;
		static const AxisKindInfo kLeftX;
		static const AxisKindInfo kLeftY;
		static const AxisKindInfo kRightX;
		static const AxisKindInfo kRightY;
		static const AxisKindInfo kHatX;
		static const AxisKindInfo kHatY;
		static const AxisKindInfo kLeftTrigger;
		static const AxisKindInfo kRightTrigger;
		static const AxisKindInfo kGas;
		static const AxisKindInfo kBrake;
		static const AxisKindInfo kWheel;
		static const AxisKindInfo kRudder;
		static const AxisKindInfo kThrottle;
		static const AxisKindInfo kVerticalScroll;
		static const AxisKindInfo kHorizontalScroll;
		static const AxisKindInfo kOrientation;
		static const AxisKindInfo kHoverDistance;
		static const AxisKindInfo kHoverMajor;
		static const AxisKindInfo kHoverMinor;
		static const AxisKindInfo kTouchSize;
		static const AxisKindInfo kTouchMajor;
		static const AxisKindInfo kTouchMinor;
		static const AxisKindInfo kPressure;
		static const AxisKindInfo kTilt;
		static const AxisKindInfo kGeneric1;
		static const AxisKindInfo kGeneric2;
		static const AxisKindInfo kGeneric3;
		static const AxisKindInfo kGeneric4;
		static const AxisKindInfo kGeneric5;
		static const AxisKindInfo kGeneric6;
		static const AxisKindInfo kGeneric7;
		static const AxisKindInfo kGeneric8;
		static const AxisKindInfo kGeneric9;
		static const AxisKindInfo kGeneric10;
		static const AxisKindInfo kGeneric11;
		static const AxisKindInfo kGeneric12;
		static const AxisKindInfo kGeneric13;
		static const AxisKindInfo kGeneric14;
		static const AxisKindInfo kGeneric15;
		static const AxisKindInfo kGeneric16;
		static const AxisKindInfo kHatSwitch;
		static const AxisKindInfo kWhammyBar;

	public:
		// The unknown kind.
		AxisKindInfo();

	public:
		S32 GetIntegerId() const { return fId; }
		const char* GetLuaName() const { return fLuaName; }

		bool Equals( const AxisKindInfo& other ) const { return fLuaName == other.fLuaName; }
		bool operator==( const AxisKindInfo& other ) const { return Equals( other ); }
		bool operator!=( const AxisKindInfo& other ) const { return ! Equals( other ); }

		// A copy of the registered kind that matches, or an empty handle (also for an empty
		// or null name).
		static SharedPtr< AxisKindInfo > FromId( S32 id );
		static SharedPtr< AxisKindInfo > FromLuaName( const char* name );

	private:
		AxisKindInfo( S32 id, const char* luaName );

	private:
		S32 fId;
		const char* fLuaName;
};

} // namespace Rtt

#endif // _Rtt_AxisKindInfo_H__
