// The transport in process: many large answers at once are taken in by the transfer thread
// without any turn of the main thread, which then only hands them over (how long turns take
// is measured by bench_network).
#include "NetworkCharset.h"
#include "NetworkTransport.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

using Lumora::Network::HttpConnection;
using Lumora::Network::HttpDelegate;
using Lumora::Network::HttpRequestSpec;
using Lumora::Network::HttpTransport;

struct Counter : public HttpDelegate
{
	int finished = 0;
	int failed = 0;
	size_t bytes = 0;
	void OnFinished( HttpConnection& c ) override { finished++; bytes += c.GetData().size(); }
	void OnFailed( HttpConnection&, int, const std::string& ) override { failed++; }
};

TEST( Transport, LargeAnswersAtOnceAreTakenInWithoutTurnsAndHandedOverInRequestOrder )
{
	for ( const char* v : { "http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy" } ) { unsetenv( v ); }
	const std::string megabyte( 1 << 20, 'x' );
	TestServer::Server server;
	server.Get().set_keep_alive_max_count( 1 );
	server.Get().Get( "/mb", [&]( const httplib::Request&, httplib::Response& res ) { res.set_content( megabyte, "application/octet-stream" ); } );
	int port = server.Start();
	ASSERT_GT( port, 0 );

	// Each finish records which connection it was, so that their order shows.
	struct Order : public Counter
	{
		std::vector< HttpConnection* > ends;
		void OnFinished( HttpConnection& c ) override { Counter::OnFinished( c ); ends.push_back( &c ); }
	};
	const int kCount = 40;
	HttpTransport transport;
	Order counter;
	HttpRequestSpec spec;
	spec.url = "http://127.0.0.1:" + std::to_string( port ) + "/mb";
	std::vector< std::shared_ptr< HttpConnection > > connections;
	for ( int i = 0; i < kCount; i++ )
	{
		std::string error;
		connections.push_back( transport.Start( spec, counter, error ) );
		ASSERT_TRUE( connections.back() ) << error;
	}
	// No turn runs: the transfers still end (a transport driven by the turns alone would
	// wait here for ever).
	for ( int i = 0; i < 1200 && ! transport.AllEnded(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) ); }
	ASSERT_TRUE( transport.AllEnded() );
	EXPECT_EQ( 0, counter.finished + counter.failed ) << "the delegate is called on turns only";
	// One turn hands every body over, whole, in the order the requests were made.
	transport.Pump();
	EXPECT_EQ( kCount, counter.finished );
	EXPECT_EQ( 0, counter.failed );
	EXPECT_EQ( (size_t)kCount << 20, counter.bytes );
	ASSERT_EQ( (size_t)kCount, counter.ends.size() );
	for ( int i = 0; i < kCount; i++ ) { EXPECT_EQ( connections[i].get(), counter.ends[i] ) << i; }
	EXPECT_EQ( 0u, transport.GetCount() );
}

// The header lines of a request are listed in time linear in their number: a million of
// them take a moment (listed in quadratic time, they would take hours and the test would
// not end before its time limit).
TEST( Transport, AMillionHeadersAreListedInLinearTime )
{
	HttpTransport transport;
	Counter counter;
	HttpRequestSpec spec;
	spec.url = "http://127.0.0.1:1/never";
	for ( int i = 0; i < 1000000; i++ ) { spec.headers.emplace_back( "X-" + std::to_string( i ), "v" ); }
	std::string error;
	std::shared_ptr< HttpConnection > c = transport.Start( spec, counter, error );
	ASSERT_TRUE( c ) << error;
	EXPECT_EQ( 1u, transport.GetCount() );
	transport.Cancel( *c );
	EXPECT_EQ( 0u, transport.GetCount() );
	EXPECT_EQ( 0, counter.finished + counter.failed );
}

// A body checked for UTF-8 as it arrives, in pieces split anywhere, is taken as text without
// a second pass exactly when the whole is well-formed; other bodies are converted as before.
TEST( Transport, BodiesCheckedForUtf8PieceByPieceDecodeAsAWhole )
{
	using Lumora::Network::DecodeBody;
	using Lumora::Network::Utf8Check;
	struct Case { const char* name; std::string body; bool utf8; };
	const Case cases[] = {
		{ "ascii", std::string( 100, 'a' ), true },
		{ "mixed", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 end of text", true },
		{ "overlong", "ab\xc0\x80yz", false },
		{ "surrogate", "ab\xed\xa0\x80yz", false },
		{ "above U+10FFFF", "ab\xf4\x90\x80\x80yz", false },
		{ "bad lead", "ab\xf5\x80\x80\x80yz", false },
		{ "cut at the end", "abcdefghij\xe2\x82", false },
		{ "stray continuation", "abcdefghij\x80", false },
	};
	const std::string type = "text/plain; charset=utf-8";
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		for ( size_t split = 0; split <= c.body.size(); split++ )
		{
			Utf8Check check;
			check.Feed( c.body.data(), split );
			check.Feed( c.body.data() + split, c.body.size() - split );
			ASSERT_EQ( c.utf8, check.IsValid() ) << "split at " << split;
		}
		Utf8Check check;
		check.Feed( c.body.data(), c.body.size() );
		// Vouched for or not, the result is what converting the whole gives.
		Lumora::Network::DecodedBody fast = DecodeBody( &type, std::string( c.body ), check.IsValid() );
		Lumora::Network::DecodedBody slow = DecodeBody( &type, std::string( c.body ), false );
		if ( c.utf8 ) { EXPECT_TRUE( fast.isText ); }
		EXPECT_EQ( slow.isText, fast.isText );
		EXPECT_EQ( slow.bytes, fast.bytes );
	}
}

} // namespace
