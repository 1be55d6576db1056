// The input-device model: device and axis kinds, identities and their descriptors, the
// numbering of devices, axis normalisation, the device and axis lists, and the Lua face of
// devices and axes.
#include "Input/Rtt_AxisKindInfo.h"
#include "Input/Rtt_DeviceKindInfo.h"
#include "Input/Rtt_GameInputAxis.h"
#include "Input/Rtt_GameInputDevice.h"
#include "Input/Rtt_InputDeviceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>
#include <string>

using namespace Rtt;

namespace
{

// A device whose platform answers the test sets.
class TestDevice : public GameInputDevice
{
	public:
		// The overrides below read public fields, so a test simulates a change on the platform by
		// assigning to a field. The next call on the device already sees it.
		explicit TestDevice( const DeviceIdentity& identity ) : GameInputDevice( identity ) {}

		InputDeviceConnectionState GetConnectionState() const override { return state; }
		int GetPlayerNumber() const override { return playerNumber; }
		const char* GetProductName() const override { return productName; }
		bool CanVibrate() const override { return true; }
		void Vibrate() override { ++vibrations; }

		InputDeviceConnectionState state = InputDeviceConnectionState::kConnected;
		// 0 stands for no player, which Lua reads as nil.
		int playerNumber = 0;
		const char* productName = nullptr;
		int vibrations = 0;
};

// A manager that builds TestDevice objects in place of platform devices and can count how many it
// destroys. The numbering and the bookkeeping stay those of the base class.
class TestManager : public InputDeviceManager
{
	public:
		TestManager() : InputDeviceManager( nullptr ) {}
		// The devices must go here, while the TestManager part still exists. Virtual calls made
		// from the base destructor no longer reach DestroyDevice below, so neither its count nor
		// its delete would run.
		~TestManager() override { DestroyAllDevices(); }

		// The unchecked downcast holds because CreateDevice makes nothing but TestDevice objects.
		TestDevice* AddTest( const DeviceKindInfo& kind ) { return static_cast< TestDevice* >( Add( kind ) ); }

		int* destroyed = nullptr; // counts the devices destroyed through DestroyDevice

	protected:
		GameInputDevice* CreateDevice( const DeviceIdentity& identity ) override { return new TestDevice( identity ); }
		void DestroyDevice( GameInputDevice* device ) override
		{
			// The counter is optional. Where one is set, it must outlive the manager, since the
			// destructor still writes to it.
			if ( destroyed ) { ++*destroyed; }
			delete device;
		}
};

TEST( InputDeviceModel, DevicesAreNumberedPerKindAndKeepTheirNumbers )
{
	TestManager manager;
	// Each kind counts from 1, so the keyboard added between the two gamepads is Keyboard 1 and
	// does not use up a gamepad number.
	TestDevice* pad1 = manager.AddTest( DeviceKindInfo::kGamepad );
	TestDevice* keyboard = manager.AddTest( DeviceKindInfo::kKeyboard );
	TestDevice* pad2 = manager.AddTest( DeviceKindInfo::kGamepad );
	EXPECT_STREQ( "Gamepad 1", pad1->GetDescriptorText() );
	EXPECT_STREQ( "Keyboard 1", keyboard->GetDescriptorText() );
	EXPECT_STREQ( "Gamepad 2", pad2->GetDescriptorText() );

	// The first gamepad goes away: it stays known, and the next gamepad is the third.
	pad1->state = InputDeviceConnectionState::kDisconnected;
	TestDevice* pad3 = manager.AddTest( DeviceKindInfo::kGamepad );
	EXPECT_STREQ( "Gamepad 3", pad3->GetDescriptorText() );
	// Three gamepads and one keyboard: the disconnected pad1 still counts.
	EXPECT_EQ( 4, manager.GetDevices().GetCount() );
	EXPECT_EQ( pad1, manager.GetDevices().GetByDescriptorName( "Gamepad 1" ) ) << "a disconnected device keeps its number";

	GameInputAxis* axis = nullptr;
	// The loop leaves axis at the last one added. Axis numbers start at 1, so the third call gives
	// number 3.
	for ( int i = 0; i < 3; i++ ) { axis = pad1->AddAxis(); }
	EXPECT_STREQ( "Gamepad 1: Axis 3", axis->GetIdentity().GetDescriptorText() );
	EXPECT_EQ( axis, pad1->GetAxes().GetByNumber( 3 ) );
	EXPECT_EQ( axis, pad1->GetAxes().GetByDescriptorName( "Gamepad 1: Axis 3" ) );
	pad1->RemoveAllAxes();
	EXPECT_EQ( 0, pad1->GetAxes().GetCount() );
	EXPECT_STREQ( "Gamepad 1: Axis 1", pad1->AddAxis()->GetIdentity().GetDescriptorText() ) << "numbering restarts";
}

TEST( InputDeviceModel, TheManagerDestroysItsDevicesThroughTheSubclass )
{
	int destroyed = 0;
	// Allocated with new so that the destructor runs before the count is checked, while the
	// counter is still in scope.
	TestManager* manager = new TestManager;
	manager->destroyed = &destroyed;
	// One device carries an axis and the other has none. The axis must not be counted as a device,
	// so the total stays 2.
	manager->AddTest( DeviceKindInfo::kMouse )->AddAxis();
	manager->AddTest( DeviceKindInfo::kJoystick );
	delete manager;
	EXPECT_EQ( 2, destroyed );
}

TEST( InputDeviceModel, AxesNormaliseRawValuesOntoTheirRange )
{
	struct Case { float minimum, maximum, raw, expected; };
	const Case cases[] = {
		{ -1, 1, 0.5f, 0.5f }, { -1, 1, -0.25f, -0.25f }, { -1, 1, 2, 1 }, { -1, 1, -3, -1 },
		{ 0, 255, 51, 0.2f }, { 0, 255, 300, 1 }, { 0, 255, -1, 0 }, { 0, 255, 0, 0 },
		{ 5, 5, 5, 0 }, { 5, 5, 7, 0 }, { 3, 1, 2, 0 }, // an empty or inverted range
		{ -200, 100, -50, -0.25f }, { -200, 100, 50, 0.5f }, // uneven sides scale apart
		{ -10, -2, -6, 0.5f }, { -10, -2, 0, 0 }, { -10, -2, -12, -1 }, // all negative
		{ -1, 1, NAN, 0 },
	};
	// An axis needs only an identity, so normalisation is tested here without a device or a
	// manager.
	DeviceIdentity device( nullptr, DeviceKindInfo::kGamepad, 1 );
	GameInputAxis axis( AxisIdentity( device, 1 ) );
	for ( const Case& c : cases )
	{
		// One axis serves all rows, and its bounds change one at a time. Going from -10..-2 to
		// -1..1 it briefly holds -1..-2, so the setters have to accept an inverted range for the
		// rows to work.
		axis.SetMinValue( c.minimum );
		axis.SetMaxValue( c.maximum );
		// In 0..255 a raw 51 gives 51 / 255 = 0.2, and 300 is clamped to 1. In -200..100 each side
		// is divided by its own bound: -50 / 200 = -0.25, but 50 / 100 = 0.5. The tolerance
		// absorbs float rounding.
		EXPECT_NEAR( c.expected, axis.GetNormalizedValue( c.raw ), 1e-6 ) << c.minimum << ".." << c.maximum << " raw " << c.raw;
	}
	axis.SetAccuracy( -0.5f );
	EXPECT_EQ( 0.0f, axis.GetAccuracy() ) << "a negative accuracy is stored as 0";
}

TEST( InputDeviceModel, KindsAreFoundByIdAndName )
{
	struct Case { const char* what; SharedPtr< DeviceKindInfo > kind; int id; };
	const Case cases[] = {
		{ "lua name", DeviceKindInfo::FromLuaName( "gamepad" ), 8 },
		{ "display name as lua name", DeviceKindInfo::FromLuaName( "Gamepad" ), -1 },
		{ "display name", DeviceKindInfo::FromDisplayName( "Gamepad" ), 8 },
		{ "two words", DeviceKindInfo::FromDisplayName( "Directional Pad" ), 9 },
		{ "id", DeviceKindInfo::FromId( 14 ), 14 },
		{ "unknown id", DeviceKindInfo::FromId( 15 ), -1 },
		{ "empty", DeviceKindInfo::FromLuaName( "" ), -1 },
		{ "null", DeviceKindInfo::FromDisplayName( nullptr ), -1 },
	};
	for ( const Case& c : cases )
	{
		// A lookup that finds nothing answers a null pointer, shown here as -1. That cannot be
		// mistaken for a hit, because the ids expected of found kinds are positive.
		EXPECT_EQ( c.id, c.kind.IsNull() ? -1 : c.kind->GetIntegerId() ) << c.what;
	}
	// The lookup result is dereferenced so that the kinds are compared by value. Comparing
	// addresses would fail for a copy.
	EXPECT_TRUE( *DeviceKindInfo::FromLuaName( "dancePad" ) == DeviceKindInfo::kDancePad ) << "a found copy equals the kind";
	EXPECT_TRUE( DeviceKindInfo() == DeviceKindInfo::kUnknown );

	EXPECT_EQ( 48, AxisKindInfo::FromLuaName( "whammyBar" )->GetIntegerId() );
	// The numbered generic axes have consecutive ids, 30 plus their number: generic1 is 31 and
	// generic16 is 46. hatSwitch follows at 47 and whammyBar at 48, and 49 finds nothing.
	EXPECT_EQ( 31, AxisKindInfo::FromLuaName( "generic1" )->GetIntegerId() );
	EXPECT_EQ( 46, AxisKindInfo::FromLuaName( "generic16" )->GetIntegerId() );
	EXPECT_STREQ( "hatSwitch", AxisKindInfo::FromId( 47 )->GetLuaName() );
	EXPECT_TRUE( AxisKindInfo::FromId( 49 ).IsNull() );
	EXPECT_TRUE( AxisKindInfo() == AxisKindInfo::kUnknown );
	EXPECT_TRUE( *AxisKindInfo::FromLuaName( "leftTrigger" ) == AxisKindInfo::kLeftTrigger );
}

TEST( InputDeviceModel, IdentitiesPackAndCompare )
{
	DeviceIdentity pad( nullptr, DeviceKindInfo::kGamepad, 3 );
	// The low 32 bits hold the kind's id and the high 32 bits the device number: 8 + 3 *
	// 4294967296 = 12884901896. The number is widened before the shift, since shifting a 32-bit
	// int by 32 is undefined.
	EXPECT_EQ( (S64)8 | ( (S64)3 << 32 ), pad.GetPackedId() );
	SharedPtr< DeviceIdentity > back = DeviceIdentity::FromPackedId( nullptr, pad.GetPackedId() );
	// Fatal on failure, because the next lines dereference the result.
	ASSERT_FALSE( back.IsNull() );
	EXPECT_TRUE( *back == pad );
	EXPECT_STREQ( "Gamepad 3", back->GetDescriptorText() );
	EXPECT_TRUE( DeviceIdentity::FromPackedId( nullptr, 99 ).IsNull() ) << "an unknown kind";
	// The number alone does not identify a device: Joystick 3 differs from Gamepad 3.
	EXPECT_FALSE( pad == DeviceIdentity( nullptr, DeviceKindInfo::kJoystick, 3 ) );

	DeviceIdentity copy( pad );
	// Both the kind and the number change, so a text left over from Gamepad 3 would show up in the
	// next check.
	copy = DeviceIdentity( nullptr, DeviceKindInfo::kSteeringWheel, 12 );
	EXPECT_STREQ( "Steering Wheel 12", copy.GetDescriptorText() ) << "an assigned identity describes itself anew";
}

TEST( InputDeviceModel, ListsHoldEachDeviceOnce )
{
	TestManager manager;
	TestDevice* a = manager.AddTest( DeviceKindInfo::kGamepad );
	TestDevice* b = manager.AddTest( DeviceKindInfo::kGamepad );
	TestDevice* c = manager.AddTest( DeviceKindInfo::kKeyboard );

	DeviceList list( nullptr );
	list.Add( a );
	// A second Add of the same device and an Add of null both leave the list unchanged, so the
	// count stays 1.
	list.Add( a );
	list.Add( nullptr );
	EXPECT_EQ( 1, list.GetCount() );
	EXPECT_EQ( nullptr, list.GetByIndex( -1 ) );
	EXPECT_EQ( nullptr, list.GetByIndex( 1 ) );
	list.Add( b );
	list.Add( c );
	// The search compares identities by value: a temporary identity for the second gamepad finds
	// b.
	EXPECT_EQ( b, list.GetBy( DeviceIdentity( nullptr, DeviceKindInfo::kGamepad, 2 ) ) );
	EXPECT_EQ( c, list.GetByPackedId( c->GetIdentity().GetPackedId() ) );
	EXPECT_EQ( nullptr, list.GetByDescriptorName( "Gamepad 9" ) );

	DeviceList copy( list );
	EXPECT_EQ( 3, copy.GetCount() );
	EXPECT_TRUE( copy.RemoveByDescriptorName( "Gamepad 1" ) );
	EXPECT_TRUE( copy.RemoveByPackedId( c->GetIdentity().GetPackedId() ) );
	// Only b is left, at index 0, so index 1 is out of range and nothing is removed.
	EXPECT_FALSE( copy.RemoveAt( 1 ) );
	// Removing a device from a list does not destroy it; b is still used below.
	EXPECT_TRUE( copy.Remove( b ) );
	EXPECT_EQ( 0, copy.GetCount() );
	EXPECT_EQ( 3, list.GetCount() ) << "the copy is a list of its own";

	// Collecting the connected devices.
	DeviceList connected( nullptr );
	a->state = b->state = c->state = InputDeviceConnectionState::kDisconnected;
	EXPECT_FALSE( list.CollectConnected( connected ) );
	EXPECT_EQ( 0, connected.GetCount() );
	b->state = InputDeviceConnectionState::kConnected;
	// A device that is still connecting is not collected, so only b is added.
	c->state = InputDeviceConnectionState::kConnecting;
	EXPECT_TRUE( list.CollectConnected( connected ) );
	EXPECT_EQ( 1, connected.GetCount() );
	// The answer tells whether a device was added, not whether a connected one was seen: b is
	// connected but already in the target.
	EXPECT_FALSE( list.CollectConnected( connected ) ) << "already held";
	EXPECT_FALSE( ReadOnlyDeviceList( nullptr ).CollectConnected( connected ) );
	EXPECT_EQ( 0, ReadOnlyDeviceList( nullptr ).GetCount() );
}

// ----------------------------------------------------------------------------
// Lua
// ----------------------------------------------------------------------------

class LuaInputDevices : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			L = luaL_newstate();
			luaL_openlibs( L );
			fManager.reset( new TestManager );
			fPad = fManager->AddTest( DeviceKindInfo::kGamepad );
			fPad->productName = "Test Pad";
			GameInputAxis* x = fPad->AddAxis();
			// This axis keeps its default range, which the axis test reads back as a minValue of
			// -1.
			x->SetType( AxisKindInfo::kLeftX );
			GameInputAxis* trigger = fPad->AddAxis();
			trigger->SetType( AxisKindInfo::kRightTrigger );
			trigger->SetMinValue( 0 );
			trigger->SetMaxValue( 255 );
			trigger->SetAccuracy( 2 );
			fKeyboard = fManager->AddTest( DeviceKindInfo::kKeyboard );
			fKeyboard->state = InputDeviceConnectionState::kDisconnecting;
			fKeyboard->playerNumber = 2;
			SetGlobal( "pad", fPad );
			SetGlobal( "keyboard", fKeyboard );
		}

		void TearDown() override
		{
			// The state normally closes while the devices still exist, since fManager is released
			// only with the fixture. The last test reverses that order.
			if ( L ) { lua_close( L ); }
		}

		void SetGlobal( const char* name, GameInputDevice* device )
		{
			// PushTo leaves the userdata on top of the stack and lua_setglobal pops it, so the
			// stack stays level.
			device->PushTo( L );
			lua_setglobal( L, name );
		}

		// The value of a Lua expression as text, or "error: " and the message.
		std::string Eval( const std::string& expression )
		{
			// The expression becomes an argument of tostring, so it must yield a value, and
			// statements have to be wrapped in a function that is called at once.
			std::string chunk = "return tostring( " + expression + " )";
			// A syntax error and a runtime error each leave one message on the stack, so both are
			// handled alike. The call is skipped when loading fails.
			if ( 0 != luaL_loadstring( L, chunk.c_str() ) || 0 != lua_pcall( L, 0, 1, 0 ) )
			{
				// The text is copied before the pop, because Lua may free the string once it is
				// off the stack.
				std::string message = std::string( "error: " ) + lua_tostring( L, -1 );
				lua_pop( L, 1 );
				return message;
			}
			std::string text = lua_tostring( L, -1 );
			lua_pop( L, 1 );
			return text;
		}

		lua_State* L = nullptr;
		std::unique_ptr< TestManager > fManager;
		// Both pointers are borrowed from fManager and dangle once it is reset.
		TestDevice* fPad = nullptr;
		TestDevice* fKeyboard = nullptr;
};

TEST_F( LuaInputDevices, DevicesAnswerTheirProperties )
{
	struct Case { const char* expression; const char* expected; };
	const Case cases[] = {
		{ "pad.descriptor", "Gamepad 1" },
		{ "pad.type", "gamepad" },
		{ "pad.productName", "Test Pad" },
		{ "keyboard.productName", "nil" }, // the base knows none
		{ "pad.displayName", "nil" },
		{ "pad.permanentId", "nil" },
		{ "pad.driver", "nil" },
		{ "pad.playerNumber", "nil" }, // player 0 is none
		{ "keyboard.playerNumber", "2" },
		{ "pad.canVibrate", "true" },
		{ "pad.connectionState", "connected" },
		{ "pad.isConnected", "true" },
		{ "keyboard.connectionState", "disconnecting" },
		{ "keyboard.isConnected", "false" },
		{ "pad.nothing", "nil" },
		{ "pad['']", "nil" },
		{ "type( pad.vibrate )", "function" },
		{ "( function() pad.foo = 1; return pad.foo end )()", "nil" }, // assignments have no effect
	};
	for ( const Case& c : cases ) { EXPECT_EQ( c.expected, Eval( c.expression ) ) << c.expression; }

	// Indexing passes the userdata as argument 1 and the key as argument 2, hence the number in
	// the message.
	EXPECT_NE( std::string::npos, Eval( "pad[{}]" ).find( "bad argument #2" ) ) << "a key that is no string";
	EXPECT_NE( std::string::npos, Eval( "pad.vibrate()" ).find( "InputDevice expected" ) ) << "vibrate without the device";
	EXPECT_EQ( 0, fPad->vibrations );
	// vibrate returns no value, which tostring would reject, so select counts the results instead.
	// The call still runs the device once, as the next line checks.
	EXPECT_EQ( "0", Eval( "select( '#', pad:vibrate() )" ) );
	EXPECT_EQ( 1, fPad->vibrations );
}

TEST_F( LuaInputDevices, OneDeviceIsOneUserdata )
{
	SetGlobal( "again", fPad );
	EXPECT_EQ( "true", Eval( "rawequal( pad, again )" ) );
	// Table keys are matched by raw identity, so the entry is found only if both globals are the
	// very same userdata.
	EXPECT_EQ( "found", Eval( "( function() local t = { [pad] = 'found' }; return t[again] end )()" ) );
	EXPECT_EQ( "false", Eval( "rawequal( pad, keyboard )" ) );

	// A coroutine shares its state's userdata.
	EXPECT_EQ( "true", Eval( "( function() local co = coroutine.create( function() return rawequal( pad, again ) end ); "
		"local ok, same = coroutine.resume( co ); return ok and same end )()" ) );

	// Another Lua state gets a userdata of its own, not the first state's reference.
	lua_State* other = luaL_newstate();
	// This state is new and has no libraries opened, so PushTo has to set up whatever it needs
	// there.
	fPad->PushTo( other );
	ASSERT_EQ( LUA_TUSERDATA, lua_type( other, -1 ) );
	// The userdata block starts with the pointer to the device.
	EXPECT_EQ( fPad, *static_cast< void** >( lua_touserdata( other, -1 ) ) );
	fPad->PushTo( other );
	EXPECT_TRUE( lua_rawequal( other, -1, -2 ) ) << "the other state finds its own userdata again";
	lua_close( other );
	// Pushed after the other state has closed, to show that neither using nor closing it disturbed
	// the first state's userdata.
	SetGlobal( "third", fPad );
	EXPECT_EQ( "true", Eval( "rawequal( pad, third )" ) ) << "the first state still finds its own";
}

TEST_F( LuaInputDevices, AxesAreNewTablesInDeviceOrder )
{
	struct Case { const char* expression; const char* expected; };
	const Case cases[] = {
		{ "#pad:getAxes()", "2" },
		{ "pad:getAxes()[1].descriptor", "Gamepad 1: Axis 1" },
		{ "pad:getAxes()[1].type", "leftX" },
		{ "pad:getAxes()[1].number", "1" },
		{ "pad:getAxes()[1].minValue", "-1" },
		{ "pad:getAxes()[2].type", "rightTrigger" },
		{ "pad:getAxes()[2].maxValue", "255" },
		{ "pad:getAxes()[2].accuracy", "2" },
		{ "pad:getAxes()[2].number", "2" },
		{ "#keyboard:getAxes()", "0" },
		{ "pad:getAxes() == pad:getAxes()", "false" },
		{ "pad:getAxes()[1] == pad:getAxes()[1]", "false" },
	};
	for ( const Case& c : cases ) { EXPECT_EQ( c.expected, Eval( c.expression ) ) << c.expression; }
	EXPECT_NE( std::string::npos, Eval( "pad.getAxes( 5 )" ).find( "InputDevice expected" ) );
}

TEST_F( LuaInputDevices, AUserdataOutlivingItsDeviceAnswersNothing )
{
	// This destroys the devices while the Lua globals still refer to them. From here on only Lua
	// may be used, not fPad or fKeyboard.
	fManager.reset();
	EXPECT_EQ( "nil", Eval( "pad.descriptor" ) );
	// Method names answer nil too, so a script cannot fetch a function from a dead device.
	EXPECT_EQ( "nil", Eval( "pad.vibrate" ) );
	EXPECT_EQ( "nil", Eval( "pad.getAxes" ) );
}

} // namespace
