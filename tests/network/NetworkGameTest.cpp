// The network module through the real lumora: a game makes requests to a server of the
// test on 127.0.0.1 and prints what it receives; the lines are compared with what the
// server was sent and answered. Proxy variables are cleared for every run.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "TestServer.h"
#include "WindowGame.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/file.h>
#include <signal.h>
#include <thread>

namespace
{

using ProgramRunner::Result;

// Runs small Lua games in the lumora program and checks the lines they print. AddRoutes gives the
// test's server its routes, which send back what they were sent, wait, stall or answer with known
// bytes; a fixture then writes main.lua with the server's address in BASE, runs it and returns the
// output. The server has to be started first, because its port goes into the game's source. Games
// built on kStepper run their requests one after the other, and print puts a tab between values,
// so a whole answer can be matched as one line of text.
std::string
Hex( const std::string& s )
{
	std::string out;
	char b[3];
	// The unsigned loop variable keeps bytes above 7f from being sign-extended: e9 gives "e9",
	// where a signed char would give "ffffffe9" and be cut to fit the two digits and NUL of b.
	for ( unsigned char c : s ) { snprintf( b, sizeof( b ), "%02x", c ); out += b; }
	return out;
}

// A 16 x 16 PNG of one opaque colour.
std::string
SolidPNG( unsigned char r, unsigned char g, unsigned char b )
{
	// PNG stores its integers with the high byte first, whatever the machine's own order: 16
	// becomes 00 00 00 10.
	auto be32 = []( uint32_t v ) { return std::string{ (char)( v >> 24 ), (char)( v >> 16 ), (char)( v >> 8 ), (char)v }; };
	auto chunk = [&]( const char* type, const std::string& data )
	{
		// A chunk's CRC covers its type and data but not its length, so these two are joined first
		// and the length is put in front afterwards.
		std::string body = std::string( type, 4 ) + data;
		uLong crc = crc32( 0, (const Bytef*)body.data(), (uInt)body.size() );
		return be32( (uint32_t)data.size() ) + body + be32( (uint32_t)crc );
	};
	std::string raw;
	for ( int y = 0; y < 16; y++ )
	{
		// Each PNG row begins with a filter byte, 0 for none, so a row takes 1 + 16 * 3 = 49 bytes
		// and raw ends up with 784.
		raw += '\0';
		for ( int x = 0; x < 16; x++ ) { raw += (char)r; raw += (char)g; raw += (char)b; }
	}
	// compressBound gives the largest size the packed data can have; compress then writes the real
	// size back into the same variable, and the string is cut to it so that no padding gets into
	// the IDAT chunk.
	uLongf size = compressBound( (uLong)raw.size() );
	std::string packed( size, '\0' );
	compress( (Bytef*)&packed[0], &size, (const Bytef*)raw.data(), (uLong)raw.size() );
	packed.resize( size );
	// The explicit length is needed because the literal holds NULs: built from the bare pointer,
	// the string would stop at the first of them and the header would be too short.
	std::string header = be32( 16 ) + be32( 16 ) + std::string( "\x08\x02\x00\x00\x00", 5 );
	return std::string( "\x89PNG\r\n\x1a\n", 8 ) + chunk( "IHDR", header ) + chunk( "IDAT", packed ) + chunk( "IEND", "" );
}

// The text /compressed sends: 256 KB of lines, which the server compresses (with its length
// after compression announced) for a client that accepts a content coding, as lumora does.
const std::string&
CompressibleText()
{
	// A function-local static is built once, even when a server thread and the test ask for it at
	// the same moment, so the body sent and the length expected come from the same string.
	static const std::string text = []()
	{
		std::string t;
		// The size is checked before a line is added, so the last line runs over the 262144 bytes.
		// Take the exact length from the string, not from the 256 KB.
		for ( int i = 0; t.size() < ( 256u << 10 ); i++ ) { t += "line " + std::to_string( i ) + " of the compressed answer\n"; }
		return t;
	}();
	return text;
}

// Routes of the test server; handlers that wait give up when the server stops.
void
AddRoutes( TestServer::Server& server )
{
	httplib::Server& s = server.Get();
	// Answers "method|type|length|body in hex". A header that was not sent shows as "-", which
	// keeps a missing Content-Length apart from a length of 0: the tests expect "OPTIONS|-|-|" for
	// one request and "POST|-|0|" for another.
	auto echo = []( const httplib::Request& req, httplib::Response& res )
	{
		std::string type = req.has_header( "Content-Type" ) ? req.get_header_value( "Content-Type" ) : "-";
		std::string length = req.has_header( "Content-Length" ) ? req.get_header_value( "Content-Length" ) : "-";
		res.set_content( req.method + "|" + type + "|" + length + "|" + Hex( req.body ), "text/plain" );
	};
	for ( const char* m : { "GET", "POST", "PUT", "PROPFIND", "DELETE", "PATCH" } )
	{
		s.Get( "/echo", echo );
		s.Post( "/echo", echo );
		s.Put( "/echo", echo );
		s.Patch( "/echo", echo );
		s.Options( "/echo", echo );
		(void)m;
	}
	// PROPFIND has no registration call of its own like Get or Post, so it is answered before
	// routing. Unhandled passes each other request on to the routes. The echo lambda is captured
	// by value because the handler outlives this function.
	s.set_pre_routing_handler( [echo]( const httplib::Request& req, httplib::Response& res )
	{
		if ( req.method == "PROPFIND" && req.path == "/echo" ) { echo( req, res ); return httplib::Server::HandlerResponse::Handled; }
		return httplib::Server::HandlerResponse::Unhandled;
	} );
	s.Get( "/red.png", []( const httplib::Request&, httplib::Response& res ) { res.set_content( SolidPNG( 255, 0, 0 ), "image/png" ); } );
	s.Get( "/text", []( const httplib::Request&, httplib::Response& res ) { res.set_content( "hello", "text/plain" ); } );
	// Header names in lower case, as HTTP/2 servers send them.
	s.Get( "/lower-headers", []( const httplib::Request&, httplib::Response& res )
	{
		res.set_header( "x-score", "42" );
		res.set_header( "content-language", "fr" );
		res.set_content( "hi", "text/plain" );
	} );
	// In ISO-8859-1 the single byte e9 is the letter é; the game is expected to receive it as
	// UTF-8, c3 a9.
	s.Get( "/latin1", []( const httplib::Request&, httplib::Response& res )
		{ res.set_content( "caf\xe9", "text/plain; charset=ISO-8859-1" ); } );
	// The Content-Type names no charset, so only the meta element tells that the byte 80 is the
	// euro sign of windows-1252.
	s.Get( "/meta", []( const httplib::Request&, httplib::Response& res )
		{ res.set_content( "<html><head><meta charset=\"windows-1252\"></head><body>" + std::string( 1000, ' ' ) + "\x80</body></html>", "text/html" ); } );
	// The length of 4 is given because of the NUL in the middle; the ff makes the body invalid as
	// UTF-8.
	s.Get( "/bin", []( const httplib::Request&, httplib::Response& res )
		{ res.set_content( std::string( "a\0b\xff", 4 ), "application/octet-stream" ); } );
	s.Get( "/missing", []( const httplib::Request&, httplib::Response& res )
		{ res.status = 404; res.set_content( "not found", "text/plain" ); } );
	s.Get( "/file", []( const httplib::Request&, httplib::Response& res )
		{ res.set_content( "NEW CONTENT", "application/octet-stream" ); } );
	s.Get( "/redirect", []( const httplib::Request&, httplib::Response& res ) { res.set_redirect( "/text", 302 ); } );
	// A redirect that leaves HTTP for another protocol; the client is expected to report an error
	// instead of following it.
	s.Get( "/redirect-ftp", []( const httplib::Request&, httplib::Response& res )
		{ res.set_redirect( "ftp://127.0.0.1:1/x", 302 ); } );
	s.Get( "/chunks", [&server]( const httplib::Request&, httplib::Response& res )
	{
		// The provider is called again and again after this handler has returned, so its counter
		// lives on the heap and is shared with the lambda. 25 pieces of 10 bytes, each after 100
		// ms, make 250 bytes in about 2.5 s.
		auto count = std::make_shared< int >( 0 );
		res.set_chunked_content_provider( "application/octet-stream", [&server, count]( size_t, httplib::DataSink& sink )
		{
			// sink.done() ends the chunked body properly. Returning true only says that nothing
			// failed: without done() the provider would be called again.
			if ( *count >= 25 || server.IsStopping() ) { sink.done(); return true; }
			std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) );
			sink.write( "0123456789", 10 );
			++*count;
			return true;
		} );
	} );
	// The request's header lines as the server read them: their count, then each name
	// that is not numbered.
	s.Get( "/headers", []( const httplib::Request& req, httplib::Response& res )
	{
		std::string names;
		for ( const auto& h : req.headers )
		{
			// find_first_not_of answers npos for a name made of digits alone; those are left out
			// of the list but stay in the count, which keeps the answer short for a request with
			// 100000 numbered headers.
			if ( h.first.find_first_not_of( "0123456789" ) != std::string::npos ) { names += " " + h.first; }
		}
		res.set_content( std::to_string( req.headers.size() ) + names, "text/plain" );
	} );
	// 64 KB of a body, then nothing more until the server stops.
	s.Get( "/stall", [&server]( const httplib::Request&, httplib::Response& res )
	{
		auto sent = std::make_shared< bool >( false );
		res.set_chunked_content_provider( "application/octet-stream", [&server, sent]( size_t, httplib::DataSink& sink )
		{
			// Once the 64 KB are out, the provider still returns true without writing and is
			// called again at once; the 20 ms sleep below keeps that from becoming a busy loop,
			// and this check ends the body when the server stops.
			if ( server.IsStopping() ) { sink.done(); return true; }
			if ( ! *sent ) { *sent = true; std::string part( 65536, 'p' ); sink.write( part.data(), part.size() ); }
			else { std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) ); }
			return true;
		} );
	} );
	// 24 MB of UTF-8 text with characters of every length, and the same with one byte that
	// is not UTF-8 at its very end.
	auto bigText = []( bool broken )
	{
		std::string unit = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // 10 bytes, 4 characters
		std::string text;
		text.reserve( 24 << 20 );
		// Whole units only: 25165824 / 10 gives 2516582 units, so the text has 25165820 bytes and
		// ends on a complete character.
		while ( text.size() + unit.size() <= ( 24u << 20 ) ) { text += unit; }
		// The byte ff occurs nowhere in valid UTF-8. At the very end it can only be found by a
		// check that reads the whole body.
		if ( broken ) { text += '\xff'; }
		return text;
	};
	s.Get( "/big-text", [bigText]( const httplib::Request&, httplib::Response& res ) { res.set_content( bigText( false ), "text/plain; charset=utf-8" ); } );
	s.Get( "/big-broken", [bigText]( const httplib::Request&, httplib::Response& res ) { res.set_content( bigText( true ), "text/plain" ); } );
	// 3 MB in chunks, its length announced nowhere.
	s.Get( "/big-chunked", []( const httplib::Request&, httplib::Response& res )
	{
		auto sent = std::make_shared< size_t >( 0 );
		res.set_chunked_content_provider( "application/octet-stream", [sent]( size_t, httplib::DataSink& sink )
		{
			if ( *sent >= ( 3u << 20 ) ) { sink.done(); return true; }
			// The letter moves on with each 64 KB part and starts again after z: the 3 MB are 48
			// parts, and the last, number 47, is filled with 'a' + 47 % 26 = 'a' + 21, the letter
			// v. A lost or repeated part would change the length or the last byte.
			std::string part( 65536, (char)( 'a' + *sent / 65536 % 26 ) );
			sink.write( part.data(), part.size() );
			*sent += part.size();
			return true;
		} );
	} );
	// Answers "dN" after N times 60 ms: requests made at once end in another order.
	s.Get( R"(/delay/(\d))", []( const httplib::Request& req, httplib::Response& res )
	{
		// The route takes one digit, so /delay/5 waits 300 ms and /delay/1 only 60 ms.
		std::this_thread::sleep_for( std::chrono::milliseconds( 60 * std::stoi( req.matches[1].str() ) ) );
		res.set_content( "d" + req.matches[1].str(), "text/plain" );
	} );
	// The length of the body it was sent.
	s.Post( "/sink", []( const httplib::Request& req, httplib::Response& res ) { res.set_content( std::to_string( req.body.size() ), "text/plain" ); } );
	s.Get( "/compressed", []( const httplib::Request&, httplib::Response& res ) { res.set_content( CompressibleText(), "text/plain; charset=utf-8" ); } );
	// Answers nothing for 4 s (or until the server stops).
	s.Get( "/silent", [&server]( const httplib::Request&, httplib::Response& res )
	{
		// 40 waits of 100 ms are longer than the timeout of 2.9 s that a game sets on this route,
		// so the client gives up first.
		for ( int i = 0; i < 40 && ! server.IsStopping(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) ); }
		res.set_content( "late", "text/plain" );
	} );
}

// Fixture of the headless tests. The programs it starts take over this process's environment, so
// variables are cleared here before a run, and a test that needs one sets it itself around
// RunGame.
class NetworkGame : public ProgramRunner::LumoraProgram
{
	protected:
		void SetUp() override
		{
			LumoraProgram::SetUp();
			for ( const char* v : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy" } )
			{
				unsetenv( v );
			}
			// A certificate file named by the surrounding environment could change which servers
			// are believed; the HTTPS test relies on starting without one.
			unsetenv( "SSL_CERT_FILE" );
		}

		// Runs main.lua (BASE names the server) to its os.exit.
		Result RunGame( const std::string& base, const std::string& main, const std::vector< std::string >& extra = {} )
		{
			std::string game = MakeDir( "game" );
			ProgramRunner::WriteText( game + "/main.lua", "local BASE = \"" + base + "\"\n" + main );
			// The sandbox has the same path for every RunGame of one test, so files saved by a
			// first run are there for the second unless the test removes them.
			std::vector< std::string > args = { game, "--headless", "--sandbox", Path( "sandbox" ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			return Lumora( args );
		}
};

// Runs the steps one after the other: each starts a request whose listener calls done.
const char kStepper[] = R"(
local steps, index = {}, 0
local function step( f ) steps[#steps + 1] = f end
local function done()
	index = index + 1
	if steps[index] then steps[index]() else print( "DONE" ); os.exit( 0 ) end
end
local function ended( tag, f )
	return function( e )
		if e.phase == "ended" then
			print( tag, e.isError, e.status, f and f( e ) or e.response )
			done()
		end
	end
end
)";

// Covers what goes out for each kind of method, body and header. The refused calls run while the
// main chunk is loading and print at once; the steps start with the done() on the last line, each
// from the listener of the one before.
TEST_F( NetworkGame, RequestsAreSentAsTheGameAskedAndBadArgumentsAreRefused )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = std::string( kStepper ) + R"(
print( "url", select( 2, pcall( function() network.request( 5 ) end ) ) )
print( "download", select( 2, pcall( function() network.download( 5 ) end ) ) )
print( "xml", network.request( BASE .. "/echo", "POST", print, { body = "x", bodyType = "xml" } ) )
print( "filebody", network.request( BASE .. "/echo", "POST", print, { body = { filename = "main.lua" } } ) )
print( "canDetect", network.canDetectNetworkStatusChanges )
step( function() network.request( BASE .. "/echo", "post", ended( "lower" ), { body = "hello" } ) end )
step( function() network.request( BASE .. "/echo", "propfind", ended( "propfind1" ) ) end )
step( function() network.request( BASE .. "/echo", "PROPFIND", ended( "propfind2" ) ) end )
step( function() network.request( BASE .. "/echo", "options", ended( "options" ) ) end )
step( function() network.request( BASE .. "/echo", "POST", ended( "length" ), { body = "abc", headers = { ["content-length"] = 999 } } ) end )
step( function() network.request( BASE .. "/echo", "POST", ended( "binary" ), { body = "a\0b", bodyType = "binary" } ) end )
step( function() network.request( BASE .. "/echo", "POST", ended( "json" ), { body = "\195\169", headers = { ["Content-Type"] = "application/json" } } ) end )
step( function() network.request( BASE .. "/echo", "PUT", ended( "latin1" ), { body = "\195\169", headers = { ["Content-Type"] = "text/plain; charset=ISO-8859-1" } } ) end )
step( function() network.request( BASE .. "/echo", "GET", ended( "getbody" ), { body = "ignored" } ) end )
step( function() network.request( BASE .. "/echo", "POST", ended( "emptypost" ) ) end )
step( function() network.request( BASE .. "/latin1", "GET", ended( "decode" ) ) end )
local upload = system.pathForFile( "up.txt", system.DocumentsDirectory )
local f = io.open( upload, "wb" ); f:write( "UP" ); f:close()
step( function() network.upload( BASE .. "/echo", "PUT", ended( "upload" ), "up.txt", system.DocumentsDirectory, "text/plain" ) end )
step( function() network.request( BASE .. "/echo", "POST", ended( "fileurl" ), { body = { filename = "file://" .. upload }, headers = { ["Content-Type"] = "text/plain" } } ) end )
print( "outside", network.request( BASE .. "/echo", "POST", print, { body = { filename = "file:///etc/hostname" }, headers = { ["Content-Type"] = "text/plain" } } ) )
step( function() network.request( BASE .. "/meta", "GET", ended( "meta", function( e ) return e.debug.charset .. " " .. e.debug.charsetSource .. " " .. e.response:gsub( " +", " " ) end ), { debug = true } ) end )
step( function() network.request( BASE .. "/bin", "GET", ended( "bin", function( e ) return e.responseType .. " " .. #e.response end ) ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	EXPECT_NE( std::string::npos, o.find( "url\tmain.lua:18: network.request: 'url' parameter must be a string (got number)\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "download\tmain.lua:19: network.download: 'url' parameter must be a string (got number)\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "ERROR: network: main.lua:20: invalid parameter: 'bodyType' value of params table was invalid, must be either \"text\" or \"binary\", but was: \"xml\"" ) ) << o;
	// A refused request returns no value at all, so print writes the bare tag and a newline. A
	// request id, or even a nil, would put a tab after the tag and this search would fail.
	EXPECT_NE( std::string::npos, o.find( "xml\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "ERROR: network: main.lua:21: invalid parameter: Request Content-Type header is required when request 'body' is specified" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "filebody\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "canDetect\ttrue\n" ) ) << o;
	// The method given as "post" arrives in upper case, and a string body without a Content-Type
	// is sent as UTF-8 text: 5 bytes, 68656c6c6f being "hello".
	EXPECT_NE( std::string::npos, o.find( "lower\tfalse\t200\tPOST|text/plain; charset=UTF-8|5|68656c6c6f\n" ) ) << o;
	// The warning comes once per state.
	size_t warning = o.find( "WARNING: nonstandard network.request method \"PROPFIND\" may require custom HTTP headers" );
	EXPECT_NE( std::string::npos, warning ) << o;
	// In the warning, the words method "PROPFIND" start 37 characters in, so a search from 40 on
	// passes the first warning and would find only a second one. Both spellings of the method were
	// requested by then.
	EXPECT_EQ( std::string::npos, o.find( "method \"PROPFIND\"", warning + 40 ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "options\tfalse\t200\tOPTIONS|-|-|\n" ) ) << o;
	// The game's own content-length of 999 gives way to the real length of 3. Sent as given, it
	// would leave the server waiting for 996 bytes that do not come.
	EXPECT_NE( std::string::npos, o.find( "length\tfalse\t200\tPOST|text/plain; charset=UTF-8|3|616263\n" ) ) << o;
	// The NUL inside the body is sent as data, and a binary body without a type goes out as
	// application/octet-stream.
	EXPECT_NE( std::string::npos, o.find( "binary\tfalse\t200\tPOST|application/octet-stream|3|610062\n" ) ) << o;
	// A Content-Type that names no charset gets UTF-8 added, and the body's two bytes c3 a9 stay
	// as they are.
	EXPECT_NE( std::string::npos, o.find( "json\tfalse\t200\tPOST|application/json; charset=UTF-8|2|c3a9\n" ) ) << o;
	// Here the header does name a charset, so the text is converted to it before sending: the two
	// UTF-8 bytes c3 a9 become the single byte e9, and the length is 1.
	EXPECT_NE( std::string::npos, o.find( "latin1\tfalse\t200\tPUT|text/plain; charset=ISO-8859-1|1|e9\n" ) ) << o;
	// A GET drops its body, so no length is sent, though the Content-Type chosen for the body
	// still is.
	EXPECT_NE( std::string::npos, o.find( "getbody\tfalse\t200\tGET|text/plain; charset=UTF-8|-|\n" ) ) << o;
	// A POST without a body announces a length of 0 and no type.
	EXPECT_NE( std::string::npos, o.find( "emptypost\tfalse\t200\tPOST|-|0|\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "decode\tfalse\t200\tcaf\xc3\xa9\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "upload\tfalse\t200\tPUT|text/plain|2|5550\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "fileurl\tfalse\t200\tPOST|text/plain|2|5550\n" ) ) << o;
	// A file outside the game's directories is not sent.
	EXPECT_NE( std::string::npos, o.find( "invalid parameter: body file 'file:///etc/hostname' could not be found in the game's directories" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "outside\n" ) ) << o;
	// The listener squeezes each run of spaces to one, so the 1000 spaces of the page appear here
	// as a single space in front of the converted euro sign (e2 82 ac). The source "content" says
	// that the charset was found in the body, not in a header.
	EXPECT_NE( std::string::npos, o.find( "meta\tfalse\t200\twindows-1252 content <html><head><meta charset=\"windows-1252\"></head><body> \xe2\x82\xac</body></html>\n" ) ) << o;
	// Bytes that are not text come through as "binary" with their full length, the NUL included.
	EXPECT_NE( std::string::npos, o.find( "bin\tfalse\t200\tbinary 4\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "DONE\n" ) ) << o;
}

// A file name that is no string is the documented argument error, raised at the caller's
// line, with the params table or without it; a file name that leaves its base directory
// sends nothing: the call answers nil and its listener is never called.
TEST_F( NetworkGame, DownloadAndUploadFileNamesAreCheckedBeforeAnythingIsSent )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = R"(local URL = BASE .. "/text"
local function called( tag ) return function( e ) print( "called", tag, type( e.response ) ) end end
local function try( tag, f ) print( tag, select( 2, pcall( f ) ) ) end
try( "download", function() network.download( URL, "GET", print, 5 ) end )
try( "download params", function() network.download( URL, "GET", print, {}, 5 ) end )
try( "upload", function() network.upload( URL, "POST", print, 5 ) end )
try( "upload params", function() network.upload( URL, "POST", print, {}, true ) end )
local f = io.open( system.pathForFile( "up.txt", system.DocumentsDirectory ), "wb" ); f:write( "UP" ); f:close()
print( "refused download", network.download( URL, "GET", called( "download" ), "../escape.json" ) )
print( "refused upload", network.upload( BASE .. "/echo", "PUT", called( "upload" ), "../up.txt", system.DocumentsDirectory, "text/plain" ) )
print( "refused response", network.request( URL, "GET", called( "response" ), { response = { filename = "../escape.json", baseDirectory = system.TemporaryDirectory } } ) )
print( "refused body", network.request( BASE .. "/echo", "POST", called( "body" ), { body = { filename = "../up.txt", baseDirectory = system.DocumentsDirectory }, headers = { ["Content-Type"] = "text/plain" } } ) )
network.download( BASE .. "/delay/5", "GET", function( e ) print( "kept", e.isError, e.response.filename ); os.exit( 0 ) end, "kept.txt" )
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	static const struct { const char* line; } kLines[] = {
		{ "download\tmain.lua:5: network.download: 'filename' parameter must be a string (got number)\n" },
		{ "download params\tmain.lua:6: network.download: 'filename' parameter must be a string (got number)\n" },
		{ "upload\tmain.lua:7: network.upload: 'filename' parameter must be a string (got number)\n" },
		{ "upload params\tmain.lua:8: network.upload: 'filename' parameter must be a string (got boolean)\n" },
		{ "WARNING: The file name '../escape.json' leaves its base directory and is refused." },
		{ "refused download\n" },
		{ "refused upload\n" },
		{ "refused response\n" },
		{ "WARNING: The file name '../up.txt' leaves its base directory and is refused." },
		{ "refused body\n" },
		{ "kept\tfalse\tkept.txt\n" },
	};
	for ( const auto& c : kLines ) { EXPECT_NE( std::string::npos, o.find( c.line ) ) << c.line << "\n" << o; }
	// The run ends only when the last download answers, which takes at least 300 ms. That leaves
	// the listener of a request sent by mistake time to print its "called" line.
	EXPECT_EQ( std::string::npos, o.find( "called" ) ) << o;
}

// responseHeaders answers a header under any spelling of its name, while pairs lists the
// names as the server sent them.
TEST_F( NetworkGame, ResponseHeadersAreFoundWhateverTheCaseOfTheirName )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// Values that may be nil go through tostring, because table.concat raises an error on nil. The
	// names are sorted because pairs gives no fixed order.
	std::string main = std::string( kStepper ) + R"(
step( function() network.request( BASE .. "/lower-headers", "GET", ended( "headers", function( e )
	local h = e.responseHeaders
	local names = {}
	for name in pairs( h ) do
		if name:lower() == "x-score" or name:lower() == "content-language" then names[#names + 1] = name end
	end
	table.sort( names )
	return table.concat( { h["X-Score"], h["X-SCORE"], h["x-score"], h["Content-Language"], tostring( h["X-Missing"] ),
		tostring( h[1] ), table.concat( names, "," ) }, " " )
end ) ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	// In order: X-Score under three spellings, Content-Language, a header that was not sent, a
	// number as key, and the two names as pairs lists them, in the server's lower case.
	EXPECT_NE( std::string::npos, r.out.find( "headers\tfalse\t200\t42 42 42 fr nil nil content-language,x-score\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "DONE\n" ) ) << r.out;
}

// Makes the same request twice to a server whose certificate comes from the test's own authority:
// first with the system's certificates, where it has to fail, then with ca.pem named in
// SSL_CERT_FILE, where it has to succeed. The first run shows that the peer is really checked; the
// second shows that the failure was due to the authority and not to the server.
TEST_F( NetworkGame, HttpsVerifiesThePeerWithTheGivenAuthority )
{
	// The certificate files have to exist before the server is built from them.
	ASSERT_TRUE( TestServer::MakeCertificates( fDir ) );
	TestServer::Server server( Path( "cert.pem" ), Path( "key.pem" ) );
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string base = "https://127.0.0.1:" + std::to_string( port );
	std::string main = std::string( kStepper ) + R"(
step( function() network.request( BASE .. "/text?secret=1", "GET", ended( "tls" ) ) end )
done()
)";
	// Without the test authority the system's store does not know the server.
	Result untrusted = RunGame( base, main );
	EXPECT_EQ( 0, untrusted.status ) << untrusted.err;
	EXPECT_NE( std::string::npos, untrusted.out.find( "tls\ttrue\t-1\t" ) ) << untrusted.out;
	// The address in the log ends at the path: the query string of the request is left out, and
	// the next check looks for its text anywhere in the output.
	EXPECT_NE( std::string::npos, untrusted.out.find( "network request failed: " + base + "/text [" ) ) << untrusted.out;
	EXPECT_EQ( std::string::npos, untrusted.out.find( "secret" ) ) << untrusted.out;

	// Set only for the second run and removed right after it, before any check can end the test.
	setenv( "SSL_CERT_FILE", Path( "ca.pem" ).c_str(), 1 );
	Result trusted = RunGame( base, main );
	unsetenv( "SSL_CERT_FILE" );
	EXPECT_EQ( 0, trusted.status ) << trusted.err;
	EXPECT_NE( std::string::npos, trusted.out.find( "tls\tfalse\t200\thello\n" ) ) << trusted.out;
}

// Takes one game through the life of a transfer: saved files, redirects, progress in both
// directions, cancelling and timeouts. The order of the steps matters: target.txt goes from
// ORIGINAL to NEW CONTENT, finishedId is the id of the second step's download, and the leftover
// files are counted last, after the other steps have ended.
TEST_F( NetworkGame, DownloadsRedirectsProgressCancelAndTimeouts )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = std::string( kStepper ) + R"(
local socket = require( "socket" )
local lfs = require( "lfs" )
local docs = system.pathForFile( "", system.DocumentsDirectory )
local target = system.pathForFile( "target.txt", system.DocumentsDirectory )
local function read( p ) local f = io.open( p, "rb" ); local s = f:read( "*a" ); f:close(); return s end
local f = io.open( target, "wb" ); f:write( "ORIGINAL" ); f:close()
local finishedId
step( function() network.download( BASE .. "/missing", "GET", ended( "d404", function( e ) return e.response .. " " .. read( target ) end ), "target.txt" ) end )
step( function()
	finishedId = network.download( BASE .. "/file", "GET", ended( "d200", function( e )
		return e.responseType .. " " .. e.response.filename .. " " .. tostring( e.response.baseDirectory == system.DocumentsDirectory )
			.. " " .. tostring( e.response.fullPath == target ) .. " " .. read( target ) .. " " .. tostring( e.requestId == finishedId )
	end ), "target.txt", system.DocumentsDirectory )
end )
step( function() network.request( BASE .. "/redirect", "GET", ended( "redirect" ) ) end )
step( function() network.request( BASE .. "/redirect", "GET", ended( "noredirect", function() return "" end ), { handleRedirects = false } ) end )
step( function() network.request( BASE .. "/redirect-ftp", "GET", ended( "ftp" ) ) end )
step( function()
	local phases = { began = 0, progress = 0, ended = 0 }
	network.request( BASE .. "/chunks", "GET", function( e )
		phases[e.phase] = phases[e.phase] + 1
		if e.phase == "ended" then
			print( "chunks", phases.began, phases.progress <= 3 and phases.progress >= 1, phases.ended, e.bytesTransferred, #e.response )
			done()
		end
	end, { progress = "download" } )
end )
step( function()
	local phases = {}
	local began
	local id = network.request( BASE .. "/echo", "POST", function( e )
		phases[#phases + 1] = e.phase
		if e.phase == "began" then began = e.bytesEstimated .. " " .. e.bytesTransferred end
		if e.phase == "ended" then
			print( "upload", began, phases[1], phases[#phases], e.bytesTransferred, e.status, #e.response )
			done()
		end
	end, { body = string.rep( "u", 200000 ), progress = "upload" } )
	print( "began before return", #phases )
end )
step( function()
	local id = network.request( BASE .. "/text", "GET", function() print( "cancelled request answered" ) end )
	print( "cancel", network.cancel( id ), network.cancel( finishedId ), select( "#", network.cancel( "x" ) ) )
	local t0 = socket.gettime()
	network.request( BASE .. "/silent", "GET", ended( "timeout", function( e )
		local elapsed = socket.gettime() - t0
		return tostring( elapsed >= 2 and elapsed < 3 ) .. " " .. e.response
	end ), { timeout = 2.9 } )
end )
step( function()
	local left = 0
	for name in lfs.dir( docs ) do if name:find( "%.lumora%-unfinished%." ) then left = left + 1 end end
	print( "temporaries", left )
	done()
end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	// A 404 is an answer, not an error, but its body is not saved: it comes back as text in the
	// response, and the file that was there keeps its content.
	EXPECT_NE( std::string::npos, o.find( "d404\tfalse\t404\tnot found ORIGINAL\n" ) ) << o;
	// With a 200 the target is replaced, and response becomes a table with the file's name, base
	// directory and full path. The last value compares the event's requestId with the id that
	// network.download returned.
	EXPECT_NE( std::string::npos, o.find( "d200\tfalse\t200\tbinary target.txt true true NEW CONTENT true\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "redirect\tfalse\t200\thello\n" ) ) << o;
	// With handleRedirects off, the 302 itself is the answer and does not count as an error.
	EXPECT_NE( std::string::npos, o.find( "noredirect\tfalse\t302\t\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "ftp\ttrue\t-1\t" ) ) << o;
	// One "began", one "ended" and one to three "progress" events for 25 pieces: progress is
	// reported now and then, not once for each piece that arrives. Both counts at the end are 25 *
	// 10 = 250 bytes.
	EXPECT_NE( std::string::npos, o.find( "chunks\t1\ttrue\t1\t250\t250\n" ) ) << o;
	// Cancelling answers true for the request just made and also for one that ended long before.
	// For "x", which is no request id, it returns nothing, so select counts 0 values, and the
	// message checked below is logged.
	EXPECT_NE( std::string::npos, o.find( "cancel\ttrue\ttrue\t0\n" ) ) << o;
	// Upload progress: "began" with the body's size before request returns, the bytes sent.
	EXPECT_NE( std::string::npos, o.find( "began before return\t1\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "upload\t200000 0\tbegan\tended\t200000\t200\t" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "network.cancel() expects a requestId returned from a call to network.request()" ) ) << o;
	EXPECT_EQ( std::string::npos, o.find( "cancelled request answered" ) ) << o;
	// The timeout asked for is 2.9 s, and the game accepts any end from 2 s up to 3 s. The server
	// would stay silent for 4 s, so the error cannot come from its answer.
	EXPECT_NE( std::string::npos, o.find( "timeout\ttrue\t-1\ttrue The request timed out.\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "temporaries\t0\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "DONE\n" ) ) << o;
}

// Neither transfer can finish, because /stall keeps its body open until the server stops, so both
// are still running when --frames ends the run at frame 20. No listener may be called during that
// exit.
TEST_F( NetworkGame, ExitWithRequestsInFlightDeliversNothing )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = R"(
network.request( BASE .. "/stall", "GET", function( e ) print( "answered", e.phase ) end )
network.download( BASE .. "/stall", "GET", function( e ) print( "answered", e.phase ) end, "partial.bin" )
Runtime:addEventListener( "enterFrame", function( e ) if e.frame == 5 then print( "frame 5" ) end end )
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main, { "--frames", "20" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.out.find( "answered" ) ) << r.out;
	EXPECT_EQ( std::string::npos, r.err.find( "ERROR: AddressSanitizer" ) ) << r.err;
	// grep -q . succeeds as soon as find prints one name, so a status other than 0 means that no
	// temporary file was found.
	std::string command = "find '" + Path( "sandbox" ) + "' -name '*.lumora-unfinished.*' | grep -q .";
	EXPECT_NE( 0, system( command.c_str() ) ) << "a temporary download file was left behind";
}

// os.exit from any listener while downloads keep starting: the transfer thread is stopped
// before the process's exit handlers and static destructors run, so no transfer that starts
// writing during the exit reads what they freed, and no temporary file stays.
TEST_F( NetworkGame, OsExitWhileDownloadsKeepStartingEndsCleanly )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	struct Case { const char* name; const char* exit; };
	// Each case is the last statement of the same game and ends it from another place: while
	// main.lua is still loading, between transfers in a frame or a timer, or inside a network
	// listener.
	const Case cases[] = {
		{ "main chunk", "os.exit( 0 )" },
		{ "enterFrame", "Runtime:addEventListener( 'enterFrame', function( e ) if e.frame == 3 then os.exit( 0 ) end end )" },
		{ "timer", "timer.performWithDelay( 40, function() os.exit( 0 ) end )" },
		{ "network", "network.request( BASE .. '/file', 'GET', function() os.exit( 0 ) end )" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// 32 chains run side by side, and each starts its next download as soon as the last one
		// has ended, so new transfers keep beginning around the moment of the exit. "Connection:
		// close" makes each of them open a connection of its own.
		std::string main = R"(
local function chain( n )
	network.download( BASE .. "/file", "GET", function( e )
		if e.phase == "ended" then chain( n ) end
	end, { headers = { Connection = "close" } }, "d" .. n .. ".bin", system.DocumentsDirectory )
end
for n = 1, 32 do chain( n ) end
)";
		Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main + c.exit + "\n", { "--frames", "60" } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
		// Looked at after each case, not once at the end: the start of the next run removes the
		// temporary files it finds and would hide what this one left.
		for ( const std::string& name : ProgramRunner::Names( Path( "sandbox" ) + "/Documents" ) )
		{
			EXPECT_EQ( std::string::npos, name.find( ".lumora-unfinished." ) ) << name;
		}
	}
}

// A headless run's frames wait for the transfers in flight, so that each answer lands on
// the same frame every run; a transfer that takes too long is waited for only so long,
// with a line saying so, and the run goes on.
TEST_F( NetworkGame, HeadlessAnswersLandOnTheSameFrameEveryRun )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// report prints the game's own frame counter, which is still 0 for answers that arrive before
	// the first enterFrame event.
	std::string main = R"(
local frame = 0
local function report( tag )
	return function( e ) if e.phase == "ended" then print( tag, frame, e.status, e.isError ) end end
end
network.request( BASE .. "/text", "GET", report( "main" ) )
network.request( BASE .. "/chunks", "GET", report( "slow" ) )
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 then network.request( BASE .. "/text", "GET", report( "third" ) ) end
	if frame == 4 then network.download( BASE .. "/file", "GET", report( "download" ), "f.bin" ) end
	if frame == 10 then network.request( BASE .. "/stall", "GET", report( "stalled" ) ) end
	if frame == 12 then network.request( BASE .. "/text", "GET", report( "after" ) ) end
end )
)";
	std::string base = "http://127.0.0.1:" + std::to_string( port );
	Result first = RunGame( base, main, { "--frames", "30" } );
	EXPECT_EQ( 0, first.status ) << first.err;
	// The whole output has to match. /chunks needs about 2.5 s and still lands on frame 0, so the
	// first frame waited for it; the others print the frame they were requested on. "stalled" is
	// missing because /stall sends no end, and "after" shows that frames wait again for later
	// transfers.
	EXPECT_EQ( "main\t0\t200\tfalse\nslow\t0\t200\tfalse\nthird\t3\t200\tfalse\ndownload\t4\t200\tfalse\nafter\t12\t200\tfalse\n", first.out );
	// The wait stops after 5 seconds, about twice what /chunks needs, so only the stalled transfer
	// reaches the limit.
	EXPECT_NE( std::string::npos, first.err.find( "lumora: the network transfer of " + base + "/stall did not end within 5 seconds; frames go on without waiting for it\n" ) ) << first.err;
	Result second = RunGame( base, main, { "--frames", "30" } );
	EXPECT_EQ( first.out, second.out );
}

// The 16 x 16 image is enlarged four times around the centre of the content. The middle pixel of
// the captured frame has to be red and one near the corner must not be, so a frame that is red all
// over would fail too.
TEST_F( NetworkGame, ARemoteImageIsShown )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = R"(
local socket = require( "socket" )
local shown = false
display.loadRemoteImage( BASE .. "/red.png", "GET", function( e )
	print( "image", e.phase, e.isError, e.target ~= nil )
	if e.target then e.target.xScale, e.target.yScale = 4, 4 end
	shown = true
end, "red.png", system.TemporaryDirectory, display.contentCenterX, display.contentCenterY )
-- Frames of a headless run take no time: until the image is there each takes 10 ms.
Runtime:addEventListener( "enterFrame", function() if not shown then socket.sleep( 0.01 ) end end )
)";
	std::string capture = Path( "frame.png" );
	// The capture is taken at the last frame, 300, which leaves the image the frames before it to
	// arrive and be drawn.
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main, { "--frames", "300", "--capture", "300:" + capture } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "image\tended\tfalse\ttrue\n" ) ) << r.out;
	FrameProbe::Frame frame = FrameProbe::Decode( capture );
	EXPECT_EQ( "255,0,0", frame.At( frame.width / 2, frame.height / 2 ) );
	EXPECT_NE( "255,0,0", frame.At( 2, 2 ) );
}

// A listener that cancels its own request, in each of its events and after a failure,
// changes nothing: the request is finished, the run goes on and later requests answer.
TEST_F( NetworkGame, CancelInsideTheRequestsOwnListenerChangesNothing )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// selfCancelling cancels twice in the chosen phase, with a garbage collection in between, so
	// that the second call meets whatever the first one let go. For an early phase it waits 200 ms
	// before it prints the phases seen; an event that slipped through after the cancel would be in
	// that list.
	std::string main = std::string( kStepper ) + R"(
local function selfCancelling( tag, phase )
	local seen = {}
	return function( e )
		seen[#seen + 1] = e.phase
		if e.phase == phase then
			local answer = network.cancel( e.requestId )
			collectgarbage()
			print( tag, e.phase, e.isError, e.status, answer, network.cancel( e.requestId ) )
		end
		if e.phase == "ended" or ( phase ~= "ended" and e.phase == phase ) then
			if phase ~= "ended" then
				-- No event follows a cancel made in an earlier phase.
				timer.performWithDelay( 200, function() print( tag, "after", table.concat( seen, "," ) ); done() end )
			else
				done()
			end
		end
	end
end
step( function() network.request( BASE .. "/text", "GET", selfCancelling( "ended", "ended" ) ) end )
step( function() network.request( "http://127.0.0.1:1/refused", "GET", selfCancelling( "failed", "ended" ) ) end )
step( function() network.download( BASE .. "/file", "GET", selfCancelling( "download", "ended" ), "cancelled.bin" ) end )
step( function() network.request( BASE .. "/chunks", "GET", selfCancelling( "began", "began" ), { progress = "download" } ) end )
step( function() network.request( BASE .. "/chunks", "GET", selfCancelling( "progress", "progress" ), { progress = "download" } ) end )
step( function() network.request( BASE .. "/text", "GET", ended( "later" ) ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "ERROR: AddressSanitizer" ) ) << r.err;
	const std::string& o = r.out;
	// The columns are tag, phase, isError, status and the answers of the two cancels; both are
	// true although the request has already ended.
	EXPECT_NE( std::string::npos, o.find( "ended\tended\tfalse\t200\ttrue\ttrue\n" ) ) << o;
	// The address of this request has no server behind it, so it ends with an error and status -1,
	// and cancelling it answers the same as after a success.
	EXPECT_NE( std::string::npos, o.find( "failed\tended\ttrue\t-1\ttrue\ttrue\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "download\tended\tfalse\t200\ttrue\ttrue\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "began\tbegan\tfalse\t200\ttrue\ttrue\n" ) ) << o;
	// Only "began" was seen: the rest of the 2.5 s body is dropped without a further event, not
	// even an "ended".
	EXPECT_NE( std::string::npos, o.find( "began\tafter\tbegan\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "progress\tafter\tbegan,progress\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "later\tfalse\t200\thello\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "DONE\n" ) ) << o;
}

// Methods, header values and header names that hold a line break or a NUL (or, for a method
// or a name, anything else outside an HTTP token) are refused with the request's argument
// error: nothing is sent.
TEST_F( NetworkGame, MethodsAndHeadersWithLineBreaksAreRefused )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// Three headers carry a line break in their value and one in its name; a space and two NULs
	// follow further down. Each refused call has the tag "sent" on its listener, so one search
	// shows that none of them was answered. The two steps at the end are accepted and show that
	// the check does not refuse too much.
	std::string main = std::string( kStepper ) + R"(
for _, h in ipairs( {
	{ ["X-Split"] = "a\r\nX-Injected: 1" },
	{ ["X-Split"] = "a\nX-Injected: 1" },
	{ ["X-Split"] = "a\rX-Injected: 1" },
	{ ["X-Injected: 1\r\nX-Split"] = "a" },
} ) do
	print( "refused", network.request( BASE .. "/headers", "GET", ended( "sent" ), { headers = h } ) )
end
for _, m in ipairs( { "GET /X HTTP/1.1\r\nX-INJECTED: YES\r\nX-Rest:", "GET\n", "GET\r", "GET /x", "" } ) do
	print( "method", network.request( BASE .. "/headers", m, ended( "sent" ) ) )
	print( "method", network.download( BASE .. "/headers", m, ended( "sent" ), "m.txt" ) )
end
print( "name", network.request( BASE .. "/headers", "GET", ended( "sent" ), { headers = { ["X Split"] = "a" } } ) )
print( "nul", network.request( BASE .. "/headers", "GET", ended( "sent" ), { headers = { ["X-Split"] = "a\0b" } } ) )
print( "nulname", network.request( BASE .. "/headers", "GET", ended( "sent" ), { headers = { ["X-Na\0me"] = "a" } } ) )
step( function() network.request( BASE .. "/headers", "GET", ended( "plain" ), { headers = { ["X-Split"] = "a b" } } ) end )
step( function() network.request( BASE .. "/headers", "m-search", ended( "token" ) ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	size_t refusals = 0;
	const std::string refusal = "invalid parameter: 'headers' value for X-";
	for ( size_t at = o.find( refusal ); at != std::string::npos; at = o.find( refusal, at + 1 ) ) { refusals++; }
	// Three values with a line break in the loop and the one with a NUL make 4. Bad names are
	// refused with another message and are not counted here.
	EXPECT_EQ( 4u, refusals ) << o;
	EXPECT_NE( std::string::npos, o.find( "X-Split header must not hold a carriage return, line feed or NUL\n" ) ) << o;
	// A refused name is shown with its control characters escaped: it starts no line of its
	// own in the log.
	EXPECT_NE( std::string::npos, o.find( "invalid parameter: 'headers' name X-Injected: 1\\x0d\\x0aX-Split is not an HTTP header name" ) ) << o;
	// Printed raw, the line break in the refused name would let "X-Split" start a line of the log.
	EXPECT_EQ( std::string::npos, o.find( "\nX-Split" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "invalid parameter: 'headers' name X-Na\\x00me is not an HTTP header name" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "nulname\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "refused\n" ) ) << o;
	// An accepted request returns its id, which print shows as userdata.
	EXPECT_EQ( std::string::npos, o.find( "refused\tuserdata" ) ) << o;
	EXPECT_EQ( std::string::npos, o.find( "sent\t" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "plain\tfalse\t200\t" ) ) << o;
	// A method is one HTTP token: one with a line break or a space is refused, by request
	// and download alike, and no warning prints it; any other token goes as given.
	const std::string methodRefusal = "invalid parameter: 'method' must be an HTTP method: letters, digits and !#$%&'*+-.^_`|~ only (no space, carriage return or line feed)\n";
	size_t methodRefusals = 0;
	for ( size_t at = o.find( methodRefusal ); at != std::string::npos; at = o.find( methodRefusal, at + 1 ) ) { methodRefusals++; }
	// Five bad methods, the empty one among them, each tried with request and with download: 5 * 2
	// = 10.
	EXPECT_EQ( 10u, methodRefusals ) << o;
	EXPECT_EQ( std::string::npos, o.find( "method\tuserdata" ) ) << o;
	// The bad method spells this word in upper case, so the X-Injected in the header messages does
	// not match.
	EXPECT_EQ( std::string::npos, o.find( "INJECTED" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "invalid parameter: 'headers' name X Split is not an HTTP header name" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "name\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "nul\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "WARNING: nonstandard network.request method \"M-SEARCH\"" ) ) << o;
	// No route of the server handles M-SEARCH, so the status is left open; what counts is that the
	// method was sent and answered without an error.
	EXPECT_NE( std::string::npos, o.find( "token\tfalse\t" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "DONE\n" ) ) << o;
}

// A request with a hundred thousand headers is sent whole (and soon: see
// Transport.AMillionHeadersAreListedInLinearTime).
TEST_F( NetworkGame, ARequestWithVeryManyHeadersIsSentWhole )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// The integer keys 1 to COUNT become header names of digits, which /headers counts without
	// listing them. Only names with another character, such as X-Named, appear in its answer.
	std::string main = std::string( kStepper ) + R"(
local many = {}
for i = 1, COUNT do many[i] = "v" end
many["X-Named"] = "kept"
step( function() network.request( BASE .. "/headers", "GET", ended( "many" ), { headers = many } ) end )
done()
)";
	const long kCount = 100000;
	// The number is put in from here so that the game and the checks below use the same kCount.
	main.replace( main.find( "COUNT" ), 5, std::to_string( kCount ) );
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string& o = r.out;
	// The numbered headers, the named one and the transfer's own (Host, Accept, ...).
	size_t at = o.find( "many\tfalse\t200\t" );
	ASSERT_NE( std::string::npos, at ) << o.substr( 0, 4000 );
	// atol reads the digits after the status and stops at the space before the first listed name.
	long count = atol( o.c_str() + at + strlen( "many\tfalse\t200\t" ) );
	EXPECT_GE( count, kCount + 1 ) << o.substr( at, 200 );
	// The range leaves room for up to nine headers that the transfer adds itself, while a single
	// lost header of the game could still be covered by them; X-Named is therefore looked for by
	// name.
	EXPECT_LE( count, kCount + 10 ) << o.substr( at, 200 );
	EXPECT_NE( std::string::npos, o.find( " X-Named", at ) ) << o.substr( at, 200 );
	EXPECT_NE( std::string::npos, o.find( "DONE\n" ) ) << o;
}

// Large bodies arrive whole: UTF-8 text as text, a body that is not valid UTF-8 as binary,
// and one whose length was not announced.
TEST_F( NetworkGame, LargeBodiesArriveWhole )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// describe prints the type, the length, the first 10 bytes, the number of characters (-1 for
	// binary) and the last byte, so a body of many megabytes is checked through one short line. 10
	// bytes are one whole unit of the text, so the cut splits no character.
	std::string main = std::string( kStepper ) + R"(
local function describe( e )
	local r = e.response
	local utf8 = require( "plugin.utf8" )
	return e.responseType .. " " .. #r .. " " .. r:sub( 1, 10 ) .. " " .. ( e.responseType == "text" and utf8.len( r ) or -1 ) .. " " .. r:byte( -1 )
end
step( function() network.request( BASE .. "/big-text", "GET", ended( "text", describe ) ) end )
step( function() network.request( BASE .. "/big-broken", "GET", ended( "broken", describe ) ) end )
step( function() network.request( BASE .. "/big-chunked", "GET", ended( "chunked", describe ) ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	// 25165824 / 10 = 2516582 units: 25165820 bytes and 10066328 characters. The last byte is 128,
	// the 80 that ends the four-byte character.
	const size_t units = ( 24u << 20 ) / 10;
	EXPECT_NE( std::string::npos, r.out.find( "text\tfalse\t200\ttext " + std::to_string( units * 10 ) + " a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 "
		+ std::to_string( units * 4 ) + " 128\n" ) ) << r.out;
	// The single ff at the end makes the body one byte longer and the whole of it binary, although
	// the server calls it text/plain.
	EXPECT_NE( std::string::npos, r.out.find( "broken\tfalse\t200\tbinary " + std::to_string( units * 10 + 1 ) + " a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 -1 255\n" ) ) << r.out;
	// 48 parts of 65536 bytes are 3145728; the last byte is 97 + 21 = 118, the letter v of part
	// 47.
	EXPECT_NE( std::string::npos, r.out.find( "chunked\tfalse\t200\tbinary 3145728 aaaaaaaaaa -1 " + std::to_string( 'a' + 47 % 26 ) + "\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "DONE\n" ) ) << r.out;
}

// A download's file being written is gone however the run ends, but for SIGKILL: os.exit
// from a listener, Ctrl-C, SIGTERM, SIGHUP.
TEST_F( NetworkGame, ADownloadInFlightLeavesNoFileWhenTheRunEnds )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string base = "http://127.0.0.1:" + std::to_string( port );
	// The 0 stands for no signal: in that round the game gets EXIT = true and calls os.exit from
	// its own listener.
	for ( int signal : { 0, SIGINT, SIGTERM, SIGHUP } )
	{
		SCOPED_TRACE( signal );
		std::string tag = "end" + std::to_string( signal );
		std::string game = MakeDir( tag );
		ProgramRunner::WriteText( game + "/main.lua", "local BASE, EXIT = \"" + base + "\", " + ( signal ? "false" : "true" ) + R"(
local told = false
network.download( BASE .. "/stall", "GET", function( e )
	if e.phase == "progress" and not told then
		told = true
		print( "receiving", e.bytesTransferred > 0 )
		if EXIT then os.exit( 0 ) end
	end
end, { progress = true }, "big.bin", system.DocumentsDirectory )
)" );
		std::string sandbox = MakeDir( tag + "-sandbox" );
		pid_t pid = Start( { game, "--headless", "--sandbox", sandbox }, tag );
		bool receiving = false;
		// The program is started without waiting for it, and its output file is read every 10 ms,
		// for at least 30 s in all. Only the "receiving" line proves that bytes of the download
		// have arrived, so the signal is not sent before it.
		for ( int i = 0; i < 3000 && ! receiving; i++ )
		{
			receiving = ProgramRunner::ReadText( Path( tag + ".out" ) ).find( "receiving\ttrue\n" ) != std::string::npos;
			if ( ! receiving ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
		}
		EXPECT_TRUE( receiving );
		if ( signal ) { ASSERT_EQ( 0, kill( pid, signal ) ); }
		Result r = Finish( pid, tag );
		// A run ended by a signal reports 128 plus its number, as a shell does: 130 for SIGINT,
		// 143 for SIGTERM, 129 for SIGHUP.
		EXPECT_EQ( signal ? 128 + signal : 0, r.status ) << r.err;
		// Documents has to be empty: neither a temporary file nor a part of big.bin may be there.
		// Each round has a sandbox of its own, so what one leaves cannot be removed by the start
		// of the next.
		EXPECT_EQ( std::vector< std::string >(), ProgramRunner::Names( sandbox + "/Documents" ) );
	}
}

// A download's temporary file that a killed run left is removed by the next run's start; a
// file of the game's own is never taken for one, whatever its name (here that of the
// temporary files of earlier versions), and a download beside it leaves it as it is.
TEST_F( NetworkGame, OnlyUnfinishedDownloadsAreRemoved )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// The directory is filled before the program runs, so its start finds the files as an earlier
	// run would have left them.
	std::string docs = MakeDir( "sandbox/Documents" );
	const char* const games[] = { "download-0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", "download-notes.txt" };
	for ( const char* name : games ) { ProgramRunner::WriteText( docs + "/" + name, "the game's" ); }
	// Named as the temporary file of a download to got.txt, the same target the game downloads to
	// below.
	ProgramRunner::WriteText( docs + "/.got.txt.lumora-unfinished.Ab3dEf6hIj9K", "left" );
	std::string main = std::string( kStepper ) + R"(
step( function() network.download( BASE .. "/file", "GET", ended( "d", function( e ) return e.response.filename end ), "got.txt" ) end )
done()
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "d\tfalse\t200\tgot.txt\n" ) ) << r.out;
	// The lists are compared in order: '0' sorts before 'n', and "download" before "got". The
	// leftover file is missing because it has to be gone.
	std::vector< std::string > expected = { games[0], games[1], "got.txt" };
	EXPECT_EQ( expected, ProgramRunner::Names( docs ) );
	for ( const char* name : games ) { EXPECT_EQ( "the game's", ProgramRunner::ReadText( docs + "/" + name ) ) << name; }
}

// Reachability needs no server: the machine's loopback routes, and script lines that
// change the flags of addresses from their frame on.
TEST_F( NetworkGame, StatusListenersReportTheRouteAndScriptedChanges )
{
	std::string script = Path( "net.jsonl" );
	ProgramRunner::WriteText( script,
		"{\"frame\":10,\"type\":\"network\",\"address\":\"127.0.0.1\",\"flags\":[]}\n"
		"{\"frame\":30,\"type\":\"network\",\"address\":\"127.0.0.1\",\"flags\":[\"reachable\",\"wwan\"]}\n"
		"{\"frame\":50,\"type\":\"network\",\"address\":\"0.0.0.0\",\"flags\":[\"reachable\",\"wwan\"]}\n"
		"{\"frame\":60,\"type\":\"system\",\"event\":\"exit\"}\n" );
	// The listeners change while the script runs: "a" is replaced by "a2" at frame 20, the one for
	// ::1 is removed at 40, and the connection is read at 55, after the change to 0.0.0.0. Moving
	// one of these frames past a line of the script changes the counts below.
	std::string main = R"(
local function listener( tag )
	return function( e )
		print( "status", tag, e.name, e.address, e.isReachable, e.isReachableViaWiFi, e.isReachableViaCellular,
			e.isConnectionRequired, e.isConnectionOnDemand, e.isInteractionRequired, system.getTimer() < 5000 )
	end
end
network.setStatusListener( "127.0.0.1", listener( "a" ) )
network.setStatusListener( "::1", listener( "b" ) )
network.setStatusListener( "", listener( "empty" ) )
network.setStatusListener( "10.9.8.7", nil ) -- no listener there: nothing happens
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 20 then network.setStatusListener( "127.0.0.1", listener( "a2" ) ) end
	if frame == 40 then network.setStatusListener( "::1", nil ) end
	if frame == 55 then
		local c = network.getConnectionStatus()
		print( "connection", c.isConnected, c.isMobile )
	end
end )
)";
	Result r = RunGame( "", main, { "--script", script } );
	EXPECT_EQ( 0, r.status ) << r.err;
	auto count = [&]( const std::string& text )
	{
		size_t n = 0;
		for ( size_t at = r.out.find( text ); at != std::string::npos; at = r.out.find( text, at + 1 ) ) { n++; }
		return n;
	};
	const std::string& o = r.out;
	// The first report, then the change at frame 10, both to the first listener.
	EXPECT_NE( std::string::npos, o.find( "status\ta\tnetworkStatus\t127.0.0.1\ttrue\ttrue\tfalse\tfalse\tfalse\tfalse\ttrue\n" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "status\ta\tnetworkStatus\t127.0.0.1\tfalse\tfalse\tfalse\tfalse\tfalse\tfalse\t" ) ) << o;
	// Two reports and no more: from frame 20 on, the listener that replaced it receives the events
	// of this address.
	EXPECT_EQ( 2u, count( "status\ta\t" ) ) << o;
	// The replaced listener gets the later changes (cellular from frame 30).
	EXPECT_NE( std::string::npos, o.find( "status\ta2\tnetworkStatus\t127.0.0.1\ttrue\tfalse\ttrue\t" ) ) << o;
	// One report after it was set at frame 20 and one for the change at frame 30. The change at
	// frame 50 is for another address.
	EXPECT_EQ( 2u, count( "status\ta2\t" ) ) << o;
	// "::1" is watched by address: the first report and the changes of frames 10 and 30.
	EXPECT_EQ( 3u, count( "status\tb\tnetworkStatus\t::1\t" ) ) << o;
	// Four reports: the first one and one for each of the three changes. With an empty address
	// nothing is reachable, whatever the flags of the others are.
	EXPECT_EQ( 4u, count( "status\tempty\tnetworkStatus\t\tfalse\tfalse\tfalse\tfalse\tfalse\tfalse\t" ) ) << o;
	EXPECT_NE( std::string::npos, o.find( "connection\ttrue\ttrue\n" ) ) << o;
}

// A listener set from a coroutine that then ends and is collected is still called, on
// the main state, at the next report.
TEST_F( NetworkGame, AStatusListenerSetFromACoroutineOutlivesIt )
{
	std::string script = Path( "net.jsonl" );
	ProgramRunner::WriteText( script,
		"{\"frame\":10,\"type\":\"network\",\"address\":\"127.0.0.1\",\"flags\":[]}\n"
		"{\"frame\":20,\"type\":\"system\",\"event\":\"exit\"}\n" );
	// The coroutine is dropped and collected right after it has set the listener, and each frame
	// collects again, so a listener that still depended on the coroutine's state would fail. In
	// the Lua used here, coroutine.running() is nil on the main state, which is the last value
	// printed.
	std::string main = R"(
local co = coroutine.create( function()
	network.setStatusListener( "127.0.0.1", function( e )
		print( "status", e.address, e.isReachable, coroutine.running() == nil )
	end )
end )
assert( coroutine.resume( co ) )
co = nil
collectgarbage()
collectgarbage()
Runtime:addEventListener( "enterFrame", function() collectgarbage() end )
)";
	Result r = RunGame( "", main, { "--script", script } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "ERROR: AddressSanitizer" ) ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "status\t127.0.0.1\ttrue\ttrue\n" ) ) << r.out;
	// The report of frame 10 arrives well after the coroutine is gone, and again on the main
	// state.
	EXPECT_NE( std::string::npos, r.out.find( "status\t127.0.0.1\tfalse\ttrue\n" ) ) << r.out;
}

// libcurl is opened with the transfer module on the first request: a game maps it only
// once it asks for something, and the request still works. Without the module the request
// raises an error naming the missing module; the game goes on.
TEST_F( NetworkGame, OnlyAGameThatMakesARequestMapsLibcurl )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// kMappedLua goes in front because the game calls its mapped function: once before the
	// request, to show that neither library is loaded, and once in the listener, to show that both
	// are. The request is made through pcall, so an error is printed and the timer can show that
	// the game goes on.
	std::string main = std::string( ProgramRunner::kMappedLua ) + R"(
local curl = { "liblumora_curl.so", "libcurl" }
print( "before", mapped( curl ) )
local ok, problem = pcall( network.request, BASE .. "/text", "GET", function( e )
	print( "answer", e.isError, e.status, e.response, mapped( curl ) )
	os.exit( 0 )
end )
print( "request", ok, ok or problem )
if not ok then
	timer.performWithDelay( 50, function() print( "still running" ); os.exit( 0 ) end )
end
)";
	std::string base = "http://127.0.0.1:" + std::to_string( port );
	Result r = RunGame( base, main );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "before\tnone\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "answer\tfalse\t200\thello\tliblumora_curl.so libcurl\n" ) ) << r.out;

	std::string game = MakeDir( "game" );
	ProgramRunner::WriteText( game + "/main.lua", "local BASE = \"" + base + "\"\n" + main );
	// RunGame is not used here, because this run needs another program: the one from
	// LumoraWithoutModules, given as the last argument of Start.
	Result missing = Finish( Start( { game, "--headless", "--sandbox", Path( "sandbox" ) }, "missing", LumoraWithoutModules() ), "missing" );
	EXPECT_EQ( 0, missing.status ) << missing.err;
	// pcall answers false, so the second value printed is the error message.
	EXPECT_NE( std::string::npos, missing.out.find( "request\tfalse\tNetwork requests cannot be made: cannot load the module 'curl'" ) ) << missing.out;
	EXPECT_NE( std::string::npos, missing.out.find( "still running\n" ) ) << missing.out;
	EXPECT_NE( std::string::npos, missing.err.find( "lumora: warning: network requests cannot be made: cannot load the module 'curl'" ) ) << missing.err;
}

// Two fresh runs of a game (its sandbox removed between them) print the same bytes: the
// device identifier is a function of the game and its sandbox, and answers that land on one
// frame reach their listeners in the order the requests were made, whatever order they
// ended in.
TEST_F( NetworkGame, FreshHeadlessRunsAreTheSameByteForByte )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// Request i asks for /delay/(6 - i), so the five take 300, 240, 180, 120 and 60 ms: the first
	// one made is the last to end.
	std::string main = R"(
print( "device", system.getInfo( "deviceID" ) )
local got = {}
for i = 1, 5 do
	-- The first request ends last: /delay/5 answers after the others.
	network.request( BASE .. "/delay/" .. ( 6 - i ), "GET", function( e )
		if e.phase ~= "ended" then return end
		got[#got + 1] = i .. ":" .. tostring( e.response )
		if #got == 5 then print( "order", table.concat( got, " " ) ); os.exit( 0 ) end
	end )
end
)";
	std::string base = "http://127.0.0.1:" + std::to_string( port );
	Result first = RunGame( base, main );
	EXPECT_EQ( 0, first.status ) << first.err;
	// The listeners run in the order 1 to 5, although the server finished 5 first and 1 last.
	EXPECT_NE( std::string::npos, first.out.find( "order\t1:d5 2:d4 3:d3 4:d2 5:d1\n" ) ) << first.out;
	std::vector< std::string > device = ProgramRunner::LinesStartingWith( first.out, { "device\t" } );
	ASSERT_EQ( 1u, device.size() ) << first.out;
	// 7 is the length of "device" and the tab; what follows has to be 32 lower-case hexadecimal
	// digits.
	EXPECT_EQ( 32u, device[0].size() - 7 ) << device[0];
	EXPECT_EQ( std::string::npos, device[0].find_first_not_of( "0123456789abcdef", 7 ) ) << device[0];
	// Without this the second run could repeat an identifier that the first one had saved, and
	// equal output would show nothing.
	std::string command = "rm -rf '" + Path( "sandbox" ) + "'";
	ASSERT_EQ( 0, system( command.c_str() ) );
	Result second = RunGame( base, main );
	EXPECT_EQ( 0, second.status ) << second.err;
	EXPECT_EQ( first.out, second.out );
}

// With a compressed body, bytesTransferred counts the bytes as they came, in the unit of
// bytesEstimated (the announced length): a progress bar ends full, not past its end; the
// response is the decoded text.
TEST_F( NetworkGame, ACompressedBodyIsCountedInTheUnitOfItsEstimate )
{
	TestServer::Server server;
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	std::string main = R"(
network.request( BASE .. "/compressed", "GET", function( e )
	print( e.phase, e.bytesTransferred, e.bytesEstimated, e.response and #e.response or "-" )
	if e.phase == "ended" then os.exit( 0 ) end
end, { progress = "download" } )
)";
	Result r = RunGame( "http://127.0.0.1:" + std::to_string( port ), main );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::vector< std::string > began = ProgramRunner::LinesStartingWith( r.out, { "began\t" } );
	std::vector< std::string > ended = ProgramRunner::LinesStartingWith( r.out, { "ended\t" } );
	ASSERT_EQ( 1u, began.size() ) << r.out;
	ASSERT_EQ( 1u, ended.size() ) << r.out;
	long long startTransferred = -1, startEstimated = -1, transferred = -1, estimated = -1, length = -1;
	// sscanf answers how many numbers it read. Only two are asked for at "began"; the response
	// length is taken from the "ended" line, where the response is there.
	ASSERT_EQ( 2, sscanf( began[0].c_str(), "began\t%lld\t%lld", &startTransferred, &startEstimated ) ) << began[0];
	ASSERT_EQ( 3, sscanf( ended[0].c_str(), "ended\t%lld\t%lld\t%lld", &transferred, &estimated, &length ) ) << ended[0];
	// The response holds the decoded text, so its length is that of the text before the server
	// compressed it.
	EXPECT_EQ( (long long)CompressibleText().size(), length );
	EXPECT_EQ( 0, startTransferred );
	// The server compressed it (else this test shows nothing).
	EXPECT_GT( estimated, 0 );
	// The announced length has to be below a quarter of the text; repeated lines shrink far more
	// than that, while an uncompressed answer would announce the full length.
	EXPECT_LT( estimated * 4, length );
	EXPECT_EQ( startEstimated, estimated );
	// Counting decoded bytes instead would end far above the estimate, at more than four times its
	// value.
	EXPECT_EQ( estimated, transferred );
}

// The same preparation for games that run in a window: the base fixture is set up first, then the
// proxy variables are cleared so that requests go straight to the local server.
class NetworkWindowGame : public ProgramRunner::WindowGame
{
	protected:
		void SetUp() override
		{
			WindowGame::SetUp();
			for ( const char* v : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy" } )
			{
				unsetenv( v );
			}
		}
};

// In a window (real time, 30 frames a second) a transfer moves at the network's speed, not
// a buffer per frame: a 20 MB upload to a local server ends within a small share of the
// 320 frames that moving 64 KB a frame would take; a 20 MB download then arrives whole
// (bench_network measures how fast).
TEST_F( NetworkWindowGame, TransfersAreNotCappedPerFrame )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	// A skip or a fatal failure inside NeedTools only leaves that helper, so the test has to
	// return by itself.
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	TestServer::Server server;
	server.Get().Get( "/big", []( const httplib::Request&, httplib::Response& res ) { res.set_content( std::string( 20u << 20, 'd' ), "application/octet-stream" ); } );
	AddRoutes( server );
	int port = server.Start();
	ASSERT_GT( port, 0 );
	// The upload starts when pointerSeen is called, and the download starts from the upload's last
	// event. They do not share the network, and each counts its own frames from its own start.
	std::string body = "local BASE = \"http://127.0.0.1:" + std::to_string( port ) + "\"\n" + R"(
local frames = 0
Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
local function download()
	local started = frames
	network.request( BASE .. "/big", "GET", function( e )
		if e.phase ~= "ended" then return end
		print( "download", e.status, #e.response, frames - started )
		os.exit( 0 )
	end )
end
pointerSeen = function()
	local started = frames
	network.request( BASE .. "/sink", "POST", function( e )
		if e.phase ~= "ended" then return end
		print( "upload", e.status, e.response, frames - started )
		download()
	end, { body = string.rep( "u", 20 * 1048576 ), bodyType = "binary" } )
end
)";
	int status = Run( body, "" );
	EXPECT_EQ( 0, status ) << fErr;
	std::vector< std::string > upload = Lines( { "upload\t" } );
	std::vector< std::string > download = Lines( { "download\t" } );
	ASSERT_EQ( 1u, upload.size() ) << fOut << fErr;
	ASSERT_EQ( 1u, download.size() ) << fOut << fErr;
	int uploadFrames = -1, downloadFrames = -1;
	// The status and size are part of the format, so an answer other than 200 with 20 * 1048576 =
	// 20971520 bytes reads no number and fails here. At 64 KB a frame, that size is 20971520 /
	// 65536 = 320 frames.
	ASSERT_EQ( 1, sscanf( upload[0].c_str(), "upload\t200\t20971520\t%d", &uploadFrames ) ) << upload[0];
	ASSERT_EQ( 1, sscanf( download[0].c_str(), "download\t200\t20971520\t%d", &downloadFrames ) ) << download[0];
	// Moving 64 KB a frame took 320 frames for the upload (the margin is for a machine
	// loaded by other work: the transfer thread then gets less time while frames go on).
	EXPECT_LT( uploadFrames, 320 / 2 );
	// Only the upload has an upper limit; the download is checked for its status and size by the
	// line above.
	EXPECT_GE( downloadFrames, 0 );
}

} // namespace
