// One connected game controller as the platform layer sees it: its vendor name, which of
// the three profiles it offers (the extended gamepad with two sticks and two analog
// triggers, the plain gamepad with buttons and a direction pad only, and motion), its
// player index, and the handlers the platform layer installs to hear of its buttons, axes,
// pause button and motion. The controller's source (an SDL game controller, or a test)
// reports input through the Set operations; a handler runs only when its element's state
// changes.
#ifndef _Rtt_HostGameController_H__
#define _Rtt_HostGameController_H__

#include <functional>
#include <memory>
#include <string>

namespace Rtt
{

class HostGameController
{
	public:
		enum Button
		{
			kButtonA = 0,
			kButtonB,
			kButtonX,
			kButtonY,
			kLeftShoulder,
			kRightShoulder,
			kLeftTrigger, // extended profile: pressed once its value reaches kTriggerPressedValue
			kRightTrigger,
			kDpadLeft,
			kDpadUp,
			kDpadRight,
			kDpadDown,

			kNumButtons
		};

		// Values: sticks -1..1 with right and up positive, triggers 0..1.
		enum Axis
		{
			kLeftX = 0,
			kLeftY,
			kRightX,
			kRightY,
			kLeftTriggerValue,
			kRightTriggerValue,

			kNumAxes
		};

		enum Profile
		{
			kExtendedGamepadProfile = 1,
			kGamepadProfile = 2,
			kMotionProfile = 4
		};

		// Accelerations in g: gravity, and what the user adds to it.
		struct Motion
		{
			double gravity[3] = { 0.0, 0.0, 0.0 };
			double userAcceleration[3] = { 0.0, 0.0, 0.0 };
		};

		static constexpr float kTriggerPressedValue = 0.5f;

		using PressedChangedHandler = std::function< void( bool pressed ) >;
		using ValueChangedHandler = std::function< void( float value ) >;
		using PauseHandler = std::function< void() >;
		using MotionHandler = std::function< void( const Motion& motion ) >;

	public:
		// vendorName: null or empty when the controller names none. profiles: Profile bits.
		HostGameController( const char* vendorName, int profiles );

		HostGameController( const HostGameController& ) = delete;
		HostGameController& operator=( const HostGameController& ) = delete;

	public:
		// Null when the controller names no vendor.
		const char* GetVendorName() const { return fVendorName.empty() ? nullptr : fVendorName.c_str(); }
		bool HasExtendedGamepad() const { return 0 != ( fProfiles & kExtendedGamepadProfile ); }
		bool HasGamepad() const { return 0 != ( fProfiles & kGamepadProfile ); }
		bool HasMotion() const { return 0 != ( fProfiles & kMotionProfile ); }

		// -1: unset.
		int GetPlayerIndex() const { return fPlayerIndex; }
		void SetPlayerIndex( int index );
		// Told of every new player index (the source shows it on the controller's lights).
		void SetPlayerIndexObserver( std::function< void( int index ) > observer ) { fPlayerIndexObserver = std::move( observer ); }

		// Handlers; an empty function removes one.
		void SetPressedChangedHandler( Button button, PressedChangedHandler handler );
		void SetValueChangedHandler( Axis axis, ValueChangedHandler handler );
		void SetPauseHandler( PauseHandler handler );
		void SetMotionHandler( MotionHandler handler );
		void RemoveAllHandlers();

	public:
		// Input from the controller's source. A trigger's value also presses and releases
		// its trigger button.
		void SetPressed( Button button, bool pressed );
		void SetValue( Axis axis, float value );
		// The pause button was pressed (it reports no release).
		void PressPause();
		void SetMotion( const Motion& motion );

		bool IsPressed( Button button ) const;
		float GetValue( Axis axis ) const;

	private:
		std::string fVendorName;
		int fProfiles;
		int fPlayerIndex;
		std::function< void( int ) > fPlayerIndexObserver;
		bool fPressed[kNumButtons];
		float fValues[kNumAxes];
		// Shared, so that a call holds its handler even when the handler replaces itself;
		// a call allocates nothing.
		std::shared_ptr< const PressedChangedHandler > fPressedHandlers[kNumButtons];
		std::shared_ptr< const ValueChangedHandler > fValueHandlers[kNumAxes];
		std::shared_ptr< const PauseHandler > fPauseHandler;
		std::shared_ptr< const MotionHandler > fMotionHandler;
};

} // namespace Rtt

#endif // _Rtt_HostGameController_H__
