// Answers of simulated services reaching a running game in this process: at the next turn of
// the main queue, as protected calls inside the runtime's work section (a listener may make
// display objects; one that raises is an unhandled error and the others still hear), and not
// at all once the game's state closed. The plug-in context follows the same state.
#include "InProcessView.h"

#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "plugins/shared/LumoraRuntime.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Rtt_LumoraViewController.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace Rtt;
using ProgramRunner::WriteText;

namespace
{

class ServiceDelivery : public InProcessView
{
};

TEST_F( ServiceDelivery, AnswersReachTheRunningGameAndNothingAfterItsStateClosed )
{
	std::string dir = MakeDir( "delivery" );
	WriteText( dir + "/main.lua", R"(
		heard = {}
		function listener( e )
			heard[#heard + 1] = e.name .. ":" .. e.status
			if e.status == "raise" then error( "listener failed" ) end
			display.newRect( 0, 0, 4, 4 )
		end
	)" );
	LumoraViewController controller;
	LumoraView view( fScreen, controller, Settings( dir, "delivery" ) );
	view.SetBeginRunLoopManually( true );
	ASSERT_EQ( 0, view.RunWithPath( dir.c_str(), nullptr, 1 ) );
	view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
	ASSERT_EQ( 0, view.BeginRunLoop() );
	lua_State* L = view.GetRuntime()->VMState();

	// The plug-in context answers this state.
	LumoraRuntime* context = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
	ASSERT_NE( nullptr, context );
	EXPECT_EQ( L, context->L() );

	HostServices& services = HostServices::Shared();
	lua_getglobal( L, "listener" );
	int ref = HostServices::RefListener( L, -1 );
	lua_pop( L, 1 );
	auto status = []( const char* value ) { return [value]( lua_State* L ) { lua_pushstring( L, value ); lua_setfield( L, -2, "status" ); }; };
	HostMainQueue::Main().Clear();
	services.DeliverEvent( ref, "tracking", status( "raise" ), true );
	services.DeliverEvent( ref, "tracking", status( "denied" ), true );
	U32 errors = view.GetRuntime()->GetUnhandledErrorCount();
	HostMainQueue::Main().RunTurn();
	EXPECT_EQ( errors + 1, view.GetRuntime()->GetUnhandledErrorCount() );
	ASSERT_EQ( 0, luaL_dostring( L, "return table.concat( heard, ',' )" ) );
	EXPECT_STREQ( "tracking:raise,tracking:denied", lua_tostring( L, -1 ) );
	lua_pop( L, 1 );

	// Queued before the state closed, delivered after: nothing runs.
	services.DeliverEvent( ref, "tracking", status( "late" ), true );
	view.Terminate();
	EXPECT_EQ( nullptr, context->L() );
	HostMainQueue::Main().RunTurn();
	EXPECT_EQ( nullptr, services.GetLuaState() );
}

} // namespace
