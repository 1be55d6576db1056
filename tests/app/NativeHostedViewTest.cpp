// A host's own view wrapped as a native display object (LumoraPushNativeObject) in a running
// engine view: placed by its corner and size, its keys asked of the host first, and nothing
// made for an empty size.
#include "InProcessView.h"

#include "Rtt_IPhoneDisplayObject.h"
#include "Rtt_LumoraViewController.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <lua.hpp>

#include <cstring>
#include <memory>

using namespace Rtt;
using ProgramRunner::WriteText;

namespace
{

class HostedView : public InProcessView
{
	protected:
		HostedView() : InProcessView( 320, 480 ) {}
};

// A host with one key of its own; it tells when it is deleted.
struct Host : LumoraNativeHost
{
	explicit Host( bool& deleted ) : fDeleted( deleted ) {}
	~Host() override { fDeleted = true; }
	HostNativePanel* View() override { return &fPanel; }
	int IndexForState( lua_State* L, const char* key ) override
	{
		if ( 0 != strcmp( key, "answer" ) ) { return 0; }
		lua_pushinteger( L, 42 );
		return 1;
	}
	HostNativePanel fPanel;
	bool& fDeleted;
};

TEST_F( HostedView, AHostsViewBecomesADisplayObject )
{
	std::string dir = MakeDir( "game" );
	WriteText( dir + "/main.lua", "display.setDefault( 'background', 0, 0, 1 )\n" );
	LumoraViewController controller;
	LumoraView view( fScreen, controller, Settings( dir, "hostedview" ) );
	view.SetBeginRunLoopManually( true );
	ASSERT_EQ( 0, view.RunWithPath( dir.c_str(), nullptr, 1 ) );
	view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
	ASSERT_EQ( 0, view.BeginRunLoop() );
	lua_State* L = view.GetRuntime()->VMState();
	int top = lua_gettop( L );

	bool emptyDeleted = false;
	EXPECT_EQ( 0, LumoraPushNativeObject( L, new Host( emptyDeleted ), 10, 20, 0, 50 ) );
	EXPECT_EQ( top, lua_gettop( L ) );
	EXPECT_TRUE( emptyDeleted ) << "the host of nothing is let go";

	bool deleted = false;
	Host* host = new Host( deleted );
	ASSERT_EQ( 1, LumoraPushNativeObject( L, host, 10, 20, 100, 50 ) );
	lua_setglobal( L, "hosted" );
	ASSERT_EQ( 0, luaL_dostring( L, "return hosted.x, hosted.y, hosted.width, hosted.answer, hosted.isVisible" ) );
	EXPECT_EQ( 60, lua_tonumber( L, -5 ) );
	EXPECT_EQ( 45, lua_tonumber( L, -4 ) );
	EXPECT_EQ( 100, lua_tonumber( L, -3 ) );
	EXPECT_EQ( 42, lua_tonumber( L, -2 ) ) << "the host's own key";
	EXPECT_TRUE( lua_toboolean( L, -1 ) ) << "the base key";
	lua_settop( L, top );
	// The view follows the object: at its place in screen pixels.
	view.DrawRect();
	EXPECT_FLOAT_EQ( 10.0f, host->fPanel.GetX() );
	EXPECT_FLOAT_EQ( 20.0f, host->fPanel.GetY() );
	EXPECT_FLOAT_EQ( 100.0f, host->fPanel.GetWidth() );
	EXPECT_FALSE( host->fPanel.IsHidden() );

	ASSERT_EQ( 0, luaL_dostring( L, "hosted:removeSelf(); hosted = nil; collectgarbage()" ) );
	view.Terminate();
	EXPECT_TRUE( deleted );
}

} // namespace
