// The platform's own HTTP service in process, driven by the host's main queue as the
// program's frames drive it, against a server of the test on 127.0.0.1.
#include "LegacyConnection.h"
#include "TestServer.h"

#include "input/Rtt_HostMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace
{

using Lumora::Network::HttpTransport;
using Lumora::Network::LegacyConnection;
using Lumora::Network::LegacyRequest;
using Lumora::Network::LegacyResult;

// Runs requests through LegacyConnection and checks the LegacyResult each one ends with. SetUp
// gives a local server three routes (one that stays silent, one that answers 404, one with a
// file's bytes) and starts it, since URL needs its port. Run then starts a request, turns the main
// queue until the callback has stored the result, and measures the time; the tests only fill in a
// LegacyRequest and compare.
class LegacyConnectionTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			// A proxy variable in the environment could send the requests away from the local
			// server.
			for ( const char* v : { "http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy" } ) { unsetenv( v ); }
			httplib::Server& s = fServer.Get();
			s.Post( "/silent", [this]( const httplib::Request&, httplib::Response& res )
			{
				// 50 waits of 100 ms make about 5 s, well past the 2 s timeout the test asks for;
				// looking at IsStopping in each round lets the server shut down without sitting
				// out the rest.
				for ( int i = 0; i < 50 && ! fServer.IsStopping(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) ); }
				res.set_content( "late", "text/plain" );
			} );
			s.Get( "/missing", []( const httplib::Request&, httplib::Response& res ) { res.status = 404; res.set_content( "gone", "text/plain" ); } );
			s.Get( "/file", []( const httplib::Request&, httplib::Response& res ) { res.set_content( "FILE BODY", "application/octet-stream" ); } );
			fPort = fServer.Start();
			ASSERT_GT( fPort, 0 );
		}

		std::string URL( const char* path ) const { return "http://127.0.0.1:" + std::to_string( fPort ) + path; }

		// Starts the request and turns the main queue (as frames do) until it completes, at
		// most 10 s; answers the result and the seconds it took.
		LegacyResult Run( const LegacyRequest& request, double& seconds )
		{
			LegacyResult result;
			bool done = false;
			std::string error;
			auto start = std::chrono::steady_clock::now();
			auto connection = LegacyConnection::Start( fTransport, request, [&]( const LegacyResult& r ) { result = r; done = true; }, error );
			EXPECT_TRUE( connection ) << error;
			connection.reset(); // it keeps itself alive while loading
			for ( int i = 0; i < 1000 && ! done; i++ )
			{
				Rtt::HostMainQueue::Main().RunTurn();
				std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
			}
			// EXPECT, not ASSERT: a fatal assertion returns without a value, which GoogleTest
			// allows only in void functions.
			EXPECT_TRUE( done );
			seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count();
			return result;
		}

		TestServer::Server fServer;
		HttpTransport fTransport;
		int fPort = -1;
};

TEST_F( LegacyConnectionTest, APostWithABodyTimesOutAfterItsTimeout )
{
	LegacyRequest request;
	request.url = URL( "/silent" );
	request.method = "POST";
	request.hasBody = true;
	request.body = "payload";
	request.headers.emplace_back( "Content-Type", "text/plain" );
	request.timeout = 2;
	double seconds = 0.0;
	LegacyResult r = Run( request, seconds );
	EXPECT_TRUE( r.isError );
	EXPECT_EQ( -1, r.status );
	EXPECT_EQ( "The request timed out.", r.response );
	// The lower bound catches a timeout that fires early, the upper one a request that waits for
	// the late answer.
	EXPECT_GE( seconds, 2.0 );
	EXPECT_LT( seconds, 3.0 );
}

TEST_F( LegacyConnectionTest, NotFoundIsAnAnswerAndADownloadNamesItsFile )
{
	LegacyRequest missing;
	missing.url = URL( "/missing" );
	double seconds = 0.0;
	LegacyResult r = Run( missing, seconds );
	EXPECT_FALSE( r.isError );
	EXPECT_EQ( 404, r.status );
	EXPECT_EQ( "gone", r.response );

	// mkdtemp writes the chosen name over the X's, so the template is a writable array.
	char dir[] = "/tmp/lumora-legacy-XXXXXX";
	ASSERT_NE( nullptr, mkdtemp( dir ) );
	LegacyRequest download;
	download.url = URL( "/file" );
	download.filePath = std::string( dir ) + "/saved.bin";
	LegacyResult d = Run( download, seconds );
	EXPECT_FALSE( d.isError );
	EXPECT_EQ( 200, d.status );
	// With filePath set, response holds the path of the saved file instead of the body.
	EXPECT_EQ( download.filePath, d.response );
	std::ifstream in( download.filePath, std::ios::binary );
	EXPECT_EQ( "FILE BODY", std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() ) );
	std::string command = "rm -rf '" + std::string( dir ) + "'";
	EXPECT_EQ( 0, system( command.c_str() ) );
}

} // namespace
