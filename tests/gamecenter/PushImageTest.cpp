// LumoraLuaPushImage in process: a platform image (encoded picture bytes) becomes an image
// object of the picture's size in the current stage; anything that is no picture pushes
// nothing.
#include "InProcessView.h"

#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

using namespace Rtt;
using ProgramRunner::ReadText;
using ProgramRunner::WriteText;

namespace
{

// The fixture adds nothing to InProcessView and only names the test group. The test starts a view
// on a one-line game, hands a table of values to LumoraLuaPushImage, and checks the returned count
// against the Lua stack before it looks at the object pushed.
class PushImage : public InProcessView
{
};

// Only the pointer's type changes: the result refers to the caller's own value, so it is valid
// just as long as that value and must not be deleted.
const LumoraNativeValue*
Exported( const NativeValue& value )
{
	return reinterpret_cast< const LumoraNativeValue* >( &value );
}

TEST_F( PushImage, APictureBecomesAnImageObjectAndAnythingElsePushesNothing )
{
	std::string dir = MakeDir( "game" );
	// The global keeps the current stage, so the loop can compare it with each new object's
	// parent.
	WriteText( dir + "/main.lua", "stage = display.getCurrentStage()\n" );
	LumoraViewController controller;
	LumoraView view( fScreen, controller, Settings( dir, "pushimage" ) );
	view.SetBeginRunLoopManually( true );
	ASSERT_EQ( 0, view.RunWithPath( dir.c_str(), nullptr, 1 ) );
	view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
	ASSERT_EQ( 0, view.BeginRunLoop() );
	lua_State* L = view.GetRuntime()->VMState();

	const std::string picture = ReadText( std::string( LUMORA_TEST_DATA ) + "/games/gamecenter/bob-small.png" );
	ASSERT_FALSE( picture.empty() );
	struct Case
	{
		const char* name;
		NativeValue value;
		bool pushed;
	}
	// The bytes decide, not the image mark: the unmarked picture is pushed too. The same bytes
	// held as a string are refused.
	cases[] =
	{
		{ "picture", NativeValue::Data( picture, true ), true },
		{ "picture bytes not marked as an image", NativeValue::Data( picture ), true },
		{ "cut picture", NativeValue::Data( picture.substr( 0, 20 ), true ), false },
		{ "no picture", NativeValue::Data( "not a picture", true ), false },
		{ "empty", NativeValue::Data( "", true ), false },
		{ "string", NativeValue::String( picture ), false },
		{ "null", NativeValue(), false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const int top = lua_gettop( L );
		const int pushed = LumoraLuaPushImage( L, Exported( c.value ) );
		ASSERT_EQ( top + pushed, lua_gettop( L ) );
		EXPECT_EQ( c.pushed ? 1 : 0, pushed );
		if ( ! pushed ) { continue; }
		// An image object of the picture's size, a child of the current stage.
		lua_getfield( L, -1, "width" );
		// Every value pushed moves the image object one place down, hence index -1 for the width,
		// -2 here and -3 for the parent.
		lua_getfield( L, -2, "height" );
		EXPECT_EQ( 32.0, lua_tonumber( L, -2 ) );
		EXPECT_EQ( 32.0, lua_tonumber( L, -1 ) );
		lua_getfield( L, -3, "parent" );
		lua_getglobal( L, "stage" );
		EXPECT_TRUE( lua_rawequal( L, -1, -2 ) );
		// Drops five values at once: the object, its width, height and parent, and the stage.
		lua_settop( L, top );
	}
	EXPECT_EQ( 0, LumoraLuaPushImage( L, nullptr ) );
	EXPECT_EQ( 0, LumoraLuaPushImage( nullptr, Exported( cases[0].value ) ) );

	// The exported maker of platform images gives the same.
	LumoraNativeValue* image = LumoraNativeValueNewImage( picture.data(), picture.size() );
	EXPECT_EQ( 1, LumoraLuaPushImage( L, image ) );
	lua_pop( L, 1 );
	// The maker's result belongs to the caller, who deletes it after use.
	LumoraNativeValueDelete( image );
	view.Terminate();
}

} // namespace
