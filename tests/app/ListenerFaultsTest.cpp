// Listener faults through the real lumora: a table listener that lost its method, or whose
// __index raises, is reported as an ordinary runtime error (the game's unhandledError
// listeners hear it) and the run goes on, wherever the engine calls it from.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// Adds two helpers to the program fixture: one turns a Lua source into a game folder, the other
// searches a finished run's error output for signs of a crash.
class ListenerFaults : public LumoraProgram
{
	protected:
		std::string Game( const std::string& main )
		{
			std::string dir = MakeDir( "game" );
			WriteText( dir + "/main.lua", main );
			return dir;
		}

		// Looks for Lua's message about an error outside a protected call and for reports of the
		// address and undefined behaviour sanitizers. The search is case-sensitive, so the
		// engine's own "Runtime error" does not match.
		static void ExpectNoCrash( const Result& r )
		{
			EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
		}
};

// Network status and request listeners are called from the transport, outside any Lua call
// of the game.
TEST_F( ListenerFaults, TableListenersWithoutTheirMethodAreRuntimeErrors )
{
	// Each listener still has its method when it is registered and loses it afterwards, so the
	// fault arises at the call. Two tables end with a nil method and two with an __index that
	// raises, one status and one request listener of each kind: the four faults the game waits
	// for.
	std::string game = Game( R"(
		local faults = 0
		Runtime:addEventListener( "unhandledError", function( e )
			faults = faults + 1
			local what = e.errorMessage:match( "Table listener's property '%w+' is not a function" )
				or e.errorMessage:match( "no method %w+" ) or e.errorMessage
			print( "fault", what )
		end )
		local function raising( t )
			return setmetatable( t, { __index = function( _, k ) error( "no method " .. k, 0 ) end } )
		end

		-- Reports once, then drops its own method: the scripted change finds none.
		local dropping = {}
		function dropping:networkStatus( e )
			print( "status", e.address, e.isReachable )
			dropping.networkStatus = nil
		end
		network.setStatusListener( "127.0.0.1", dropping )

		local indexing = { networkStatus = function() end }
		network.setStatusListener( "::1", indexing )
		indexing.networkStatus = nil
		raising( indexing )

		local request = { networkRequest = function() end }
		network.request( "http://127.0.0.1:1/", "GET", request )
		request.networkRequest = nil
		local request2 = { networkRequest = function() end }
		network.request( "http://127.0.0.1:1/", "GET", request2 )
		request2.networkRequest = nil
		raising( request2 )

		local done = false
		Runtime:addEventListener( "enterFrame", function()
			if faults >= 4 and not done then
				done = true
				print( "still running" )
				timer.performWithDelay( 1, function() os.exit( 0 ) end )
			end
		end )
	)" );
	// Gives dropping its second call; the first still finds the method, prints the status and
	// removes it.
	WriteText( Path( "net.jsonl" ),
		"{\"frame\":10,\"type\":\"network\",\"address\":\"127.0.0.1\",\"flags\":[]}\n" );
	// The frame count is only a ceiling: the requests fail in their own time, so the game calls
	// os.exit( 0 ) itself after the fourth fault. With fewer faults "still running" is missing.
	Result r = Lumora( { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), "--script",
		Path( "net.jsonl" ), game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	EXPECT_THAT( o, HasSubstr( "status\t127.0.0.1\ttrue\n" ) );
	EXPECT_THAT( o, HasSubstr( "fault\tTable listener's property 'networkStatus' is not a function\n" ) );
	EXPECT_THAT( o, HasSubstr( "fault\tTable listener's property 'networkRequest' is not a function\n" ) );
	// These messages come from __index itself, so here the lookup of the method raised, before
	// there was anything to call.
	EXPECT_THAT( o, HasSubstr( "fault\tno method networkStatus\n" ) );
	EXPECT_THAT( o, HasSubstr( "fault\tno method networkRequest\n" ) );
	EXPECT_THAT( o, HasSubstr( "still running\n" ) );
	EXPECT_THAT( o, HasSubstr( "ERROR: Runtime error" ) );
}

} // namespace
