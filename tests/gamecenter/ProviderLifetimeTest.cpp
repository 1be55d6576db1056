// The game-centre provider in process: closing the Lua state while the provider holds
// listeners (the sign-in listener, a view's, the turn listener and requests still waiting
// for their answers) releases each reference once; the sanitizer's leak and double-free
// checks of this process see the rest.
#include "InProcessView.h"

#include "plugins/gamecenter/LumoraIOSGameCenterProvider.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

using namespace Rtt;
using ProgramRunner::WriteText;

namespace
{

class ProviderLifetime : public InProcessView
{
	protected:
		void TearDown() override
		{
			HostServices::Shared().Close();
			HostMainQueue::Main().Clear();
			InProcessView::TearDown();
		}

		// Runs Lua code on the state; answers the error message, "" when it ran.
		static std::string Run( lua_State* L, const char* code )
		{
			if ( 0 == luaL_dostring( L, code ) ) { return ""; }
			std::string message = lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "?";
			lua_pop( L, 1 );
			return message;
		}

		static void Turns( int count )
		{
			for ( int i = 0; i < count; i++ )
			{
				HostServices::Shared().Pump();
				HostMainQueue::Main().RunTurn();
			}
		}
};

TEST_F( ProviderLifetime, ClosingTheStateReleasesTheListenersStillHeld )
{
	std::string dir = MakeDir( "game" );
	WriteText( dir + "/main.lua", "\n" );
	LumoraViewController controller;
	LumoraView view( fScreen, controller, Settings( dir, "gamecenterlife" ) );
	view.SetBeginRunLoopManually( true );
	ASSERT_EQ( 0, view.RunWithPath( dir.c_str(), nullptr, 1 ) );
	view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
	ASSERT_EQ( 0, view.BeginRunLoop() );
	lua_State* L = view.GetRuntime()->VMState();

	lua_getglobal( L, "package" );
	lua_getfield( L, -1, "preload" );
	lua_pushcfunction( L, &luaopen_LumoraProvider_gameNetwork_gamecenter );
	lua_setfield( L, -2, "LumoraProvider.gameNetwork.gamecenter" );
	lua_pop( L, 2 );

	ASSERT_EQ( "", Run( L, R"(
		package.preload["LumoraProvider.gameNetwork"] = function() return { new = function( self, t ) return t end } end
		package.loaded.gameNetwork = {}
		gn = require "LumoraProvider.gameNetwork.gamecenter"
		answers = {}
		function l( e ) answers[#answers + 1] = e.type end
		gn.init( "gamecenter", l )
		gn.request( "loadLocalPlayer", { listener = l } )
		gn.request( "setEventListener", { listener = l } )
	)" ) );
	Turns( 4 );
	ASSERT_EQ( "", Run( L, R"(
		assert( #answers == 2, "answered: " .. table.concat( answers, " " ) )
		-- Held when the state closes: a view's listener and requests not yet answered.
		assert( gn.show( "achievements", l ) )
		gn.request( "loadAchievements", l )
		gn.request( "unlockAchievement", "a1", l )
		gn.request( "loadLocalPlayer", { listener = l } )
		gn.request( "loadPlayerPhoto", { playerID = "x", listener = l } )
	)" ) );
	Turns( 1 );
	view.Terminate();
	EXPECT_EQ( nullptr, view.GetRuntime() );
	// Queued answers of the closed state reach nothing.
	Turns( 4 );
}

} // namespace
