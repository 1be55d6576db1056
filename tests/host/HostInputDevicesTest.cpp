// Which input devices a confined game may open, told by the capabilities sysfs shows for
// devices of these kinds: joysticks, gamepads and their motion sensors are controllers;
// keyboards, mice, touchpads, touchscreens, pens, a pointer that reports absolute axes, and a
// pad that can also type are not.
#include "platform/host/input/Rtt_HostInputDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Rtt::HostInputDevices;

namespace
{

TEST( HostInputDevices, OnlyControllersAreControllers )
{
	struct Case
	{
		const char* device;
		HostInputDevices::Capabilities capabilities; // ev, key, abs, properties
		bool controller;
	};
	for ( const Case& c : std::vector< Case >{
		{ "gamepad (A button, two sticks)", { "20000b", "7cdb000000000000 0 0 0 0", "3003f", "0" }, true },
		{ "gamepad (A button, no right stick)", { "1b", "3fff000000000000 0 0 0 0", "30003", "0" }, true },
		{ "flight stick (trigger, throttle)", { "1b", "fff00000000 0 0 0 0", "30063", "0" }, true },
		{ "wheel (axes only)", { "9", "", "700", "0" }, false },
		{ "wheel (X, Y, gas and brake)", { "9", "", "603", "0" }, true },
		{ "pad's motion sensors", { "19", "", "3f", "40" }, true },
		{ "keyboard", { "120013", "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe", "", "0" }, false },
		{ "mouse", { "17", "1f0000 0 0 0 0", "", "0" }, false },
		{ "virtual machine's tablet (mouse buttons, absolute axes)", { "1f", "1f0000 0 0 0 0", "3", "0" }, false },
		{ "touchpad", { "b", "e520 10000 0 0 0 0", "660800011000003", "5" }, false },
		{ "touchscreen", { "b", "400 0 0 0 0 0", "3", "2" }, false },
		{ "pen", { "1b", "c03 1 0 0 0 0", "1000f000003", "1" }, false },
		{ "gamepad that also types (Enter)", { "20000b", "7cdb000000000000 0 0 0 10000000", "3003f", "0" }, false },
		{ "accelerometer with a key", { "b", "10000000000000 0", "7", "40" }, false },
		{ "power button", { "3", "10000000000000 0", "", "0" }, false },
		{ "nothing described", { "", "", "", "" }, false } } )
	{
		SCOPED_TRACE( c.device );
		EXPECT_EQ( c.controller, HostInputDevices::IsController( c.capabilities ) );
	}
}

} // namespace
