// The platform's own HTTP service and reachability as native callers reach them through
// the platform interface: results go to a Lua listener as "networkRequest" events, and a
// reachability object reports the loopback address, the main queue turning as frames turn it.
#include "TestServer.h"

#include "Lua/Rtt_LuaContext.h"
#include "Platform/Rtt_PlatformReachability.h"
#include "platform/host/Rtt_HostPlatform.h"
#include "input/Rtt_HostMainQueue.h"

#include <lua.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{

using Rtt::MPlatform;

class PlatformHttpTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			for ( const char* v : { "http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy" } ) { unsetenv( v ); }
			httplib::Server& s = fServer.Get();
			s.Get( "/hello", []( const httplib::Request& req, httplib::Response& res )
			{
				res.set_content( "hello " + req.get_header_value( "X-Name" ), "text/plain" );
			} );
			s.Get( "/missing", []( const httplib::Request&, httplib::Response& res ) { res.status = 404; res.set_content( "gone", "text/plain" ); } );
			s.Get( "/file", []( const httplib::Request&, httplib::Response& res ) { res.set_content( "FILE BODY", "application/octet-stream" ); } );
			fPort = fServer.Start();
			ASSERT_GT( fPort, 0 );
			ASSERT_NE( nullptr, mkdtemp( fRoot ) );
			fPlatform.reset( new Rtt::HostPlatform( fRoot, fRoot ) );
			fContext = Rtt::LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
			ASSERT_NE( nullptr, fContext );
			L = fContext->L();
			luaL_openlibs( L );
		}

		void TearDown() override
		{
			Rtt::LuaContext::Delete( fContext );
			fPlatform.reset();
			std::string command = "rm -rf '" + std::string( fRoot ) + "'";
			EXPECT_EQ( 0, system( command.c_str() ) );
		}

		std::string URL( const char* path ) const { return "http://127.0.0.1:" + std::to_string( fPort ) + path; }

		void Run( const char* code )
		{
			ASSERT_EQ( 0, luaL_dostring( L, code ) ) << lua_tostring( L, -1 );
		}

		// Turns the main queue until the Lua condition holds, at most 10 s.
		bool TurnUntil( const char* condition )
		{
			std::string code = std::string( "return " ) + condition;
			for ( int i = 0; i < 1000; i++ )
			{
				Rtt::HostMainQueue::Main().RunTurn();
				EXPECT_EQ( 0, luaL_dostring( L, code.c_str() ) );
				bool done = lua_toboolean( L, -1 );
				lua_pop( L, 1 );
				if ( done ) { return true; }
				std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
			}
			return false;
		}

		std::string Text( const char* expression )
		{
			std::string code = std::string( "return tostring( " ) + expression + " )";
			EXPECT_EQ( 0, luaL_dostring( L, code.c_str() ) );
			std::string s = lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "";
			lua_pop( L, 1 );
			return s;
		}

		TestServer::Server fServer;
		int fPort = -1;
		char fRoot[ 32 ] = "/tmp/lumora-platform-XXXXXX";
		std::unique_ptr< Rtt::HostPlatform > fPlatform;
		Rtt::LuaContext* fContext = nullptr;
		lua_State* L = nullptr;
};

TEST_F( PlatformHttpTest, RequestsAndDownloadsReachTheirListener )
{
	MPlatform& platform = *fPlatform;
	Run( "events = {} function listener( e ) events[ #events + 1 ] = e end" );

	// A request with headers (a number value too) answers its body and status.
	Run( "options = { headers = { ['X-Name'] = 42 } }" );
	lua_getglobal( L, "listener" );
	lua_getglobal( L, "options" );
	EXPECT_TRUE( platform.HttpRequest( L, URL( "/hello" ).c_str(), "GET", lua_gettop( L ) - 1, lua_gettop( L ) ) );
	lua_pop( L, 2 );
	ASSERT_TRUE( TurnUntil( "#events == 1" ) );
	EXPECT_EQ( "networkRequest", Text( "events[1].name" ) );
	EXPECT_EQ( "hello 42", Text( "events[1].response" ) );
	EXPECT_EQ( "200", Text( "events[1].status" ) );
	EXPECT_EQ( "false", Text( "events[1].isError" ) );
	EXPECT_EQ( URL( "/hello" ), Text( "events[1].url" ) );

	// A 404 is an answer, not an error.
	lua_getglobal( L, "listener" );
	EXPECT_TRUE( platform.HttpRequest( L, URL( "/missing" ).c_str(), "GET", lua_gettop( L ), 0 ) );
	lua_pop( L, 1 );
	ASSERT_TRUE( TurnUntil( "#events == 2" ) );
	EXPECT_EQ( "404", Text( "events[2].status" ) );
	EXPECT_EQ( "false", Text( "events[2].isError" ) );

	// A download's event carries the path the body went to.
	lua_getglobal( L, "listener" );
	EXPECT_TRUE( platform.HttpDownload( L, URL( "/file" ).c_str(), "GET", lua_gettop( L ), 0, "saved.bin", MPlatform::kTmpDir ) );
	lua_pop( L, 1 );
	ASSERT_TRUE( TurnUntil( "#events == 3" ) );
	std::string path = Text( "events[3].response" );
	ASSERT_GT( path.size(), 10u );
	EXPECT_EQ( "/saved.bin", path.substr( path.size() - 10 ) );
	std::ifstream in( path, std::ios::binary );
	EXPECT_EQ( "FILE BODY", std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() ) );

	// A refused address ends in a failed event.
	lua_getglobal( L, "listener" );
	EXPECT_TRUE( platform.HttpRequest( L, "http://127.0.0.1:1/", "GET", lua_gettop( L ), 0 ) );
	lua_pop( L, 1 );
	ASSERT_TRUE( TurnUntil( "#events == 4" ) );
	EXPECT_EQ( "true", Text( "events[4].isError" ) );
	EXPECT_EQ( "nil", Text( "events[4].status" ) );
}

TEST_F( PlatformHttpTest, ABlockGetsTheBodyAndAPendingRequestEndsWithThePlatform )
{
	std::string data;
	bool done = false;
	EXPECT_TRUE( fPlatform->HttpRequestWithBlock( URL( "/hello" ).c_str(), "GET", { { "X-Name", "block" } }, nullptr,
		[&]( const std::string& d ) { data = d; done = true; } ) );
	for ( int i = 0; i < 1000 && ! done; i++ )
	{
		Rtt::HostMainQueue::Main().RunTurn();
		std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
	}
	EXPECT_TRUE( done );
	EXPECT_EQ( "hello block", data );

	// Still loading when the platform goes: stopped without a call (and nothing leaks).
	bool called = false;
	EXPECT_TRUE( fPlatform->HttpRequestWithBlock( URL( "/hello" ).c_str(), "GET", {}, nullptr, [&]( const std::string& ) { called = true; } ) );
	Rtt::LuaContext::Delete( fContext );
	fContext = nullptr;
	fPlatform.reset();
	Rtt::HostMainQueue::Main().RunTurn();
	EXPECT_FALSE( called );
}

TEST_F( PlatformHttpTest, ReachabilityReportsTheLoopbackAddress )
{
	MPlatform& platform = *fPlatform;
	std::unique_ptr< Rtt::PlatformReachability > loopback( platform.CreateReachability( fContext->GetHandle(), 1, "127.0.0.1" ) );
	ASSERT_TRUE( loopback );
	EXPECT_TRUE( loopback->IsValid() );
	EXPECT_TRUE( loopback->IsReachable() );
	EXPECT_EQ( loopback->IsReachableViaCellular(), ! loopback->IsReachableViaWiFi() );

	// The listener gets the present status within the first-report delay.
	Run( "seen = nil function onStatus( e ) seen = e end" );
	lua_getglobal( L, "onStatus" );
	loopback->SetListener( L, LumoraLuaNewRef( L, -1 ) );
	lua_pop( L, 1 );
	ASSERT_TRUE( TurnUntil( "seen ~= nil" ) );
	EXPECT_EQ( "networkStatus", Text( "seen.name" ) );
	EXPECT_EQ( "127.0.0.1", Text( "seen.address" ) );
	EXPECT_EQ( "true", Text( "seen.isReachable" ) );
	loopback->SetListener( L, nullptr );

	// Text that is no address gives an object that is not valid and answers false.
	std::unique_ptr< Rtt::PlatformReachability > empty( platform.CreateReachability( fContext->GetHandle(), 1, "" ) );
	ASSERT_TRUE( empty );
	EXPECT_FALSE( empty->IsValid() );
	EXPECT_FALSE( empty->IsReachable() );
}

} // namespace
