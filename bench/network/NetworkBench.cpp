// Network benchmark: a 60 fps game run by lumora fetches text bodies of 1, 50 and 200 MB
// into memory, one after the other, then 200 MB whose length is not announced (chunked),
// sends a body of 20 MB, and then makes 100 downloads of 1 MB at once, all from a server of
// this program on 127.0.0.1. The game times its frames on the wall clock; for
// each part the longest frame and the throughput are reported (a transfer must never hold
// a frame up). Run in a window (DISPLAY set, e.g. under xvfb-run) the figures show the
// frames a player sees; headless, each frame waits for the transfers in flight so that
// answers land on the same frame every run, and the longest frame then includes that wait.
//
//   bench_network [LUMORA] [DOWNLOADS]     (default: the build's bin/lumora, 100)
#include "../LumoraRun.h"
#include "TestServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const char kGame[] = R"(
local socket = require( "socket" )
-- The parts, one after the other: bodies in memory with their length announced, one without
-- (chunked), an upload, then many downloads at once.
local parts = {
	{ name = "1MB", path = "/text/1", mb = 1 },
	{ name = "50MB", path = "/text/50", mb = 50 },
	{ name = "200MB", path = "/text/200", mb = 200 },
	{ name = "200MB-chunked", path = "/chunked/200", mb = 200 },
	{ name = "upload-20MB", path = "/sink", mb = 20, upload = true },
	{ name = "downloads", mb = COUNT },
}
local longest, frames, failed = 0, 0, 0
local last -- the end of the previous frame's wait
local part, started, pending
local function report( name, bytes )
	local seconds = socket.gettime() - started
	print( string.format( "RESULT %s %d %.3f %.3f %.1f %d", name, frames, longest * 1000, seconds, bytes / seconds / 1048576, failed ) )
end
local function nextPart()
	part = ( part or 0 ) + 1
	longest, frames, failed = 0, 0, 0
	local p = parts[part]
	if not p then os.exit( 0 ) end
	if p.name == "downloads" then
		started = socket.gettime()
		pending = COUNT
		for i = 1, COUNT do
			network.download( BASE .. "/mb", "GET", function( e )
				if e.phase ~= "ended" then return end
				if e.isError or e.status ~= 200 then
					failed = failed + 1
					print( "failed", e.status, e.response )
				end
				pending = pending - 1
			end, "file" .. i .. ".bin", system.TemporaryDirectory )
		end
		return
	end
	local size = p.mb * 1048576
	local body = p.upload and string.rep( "u", size ) or nil
	started = socket.gettime()
	pending = 1
	network.request( BASE .. p.path, p.upload and "POST" or "GET", function( e )
		local expected = p.upload and tostring( size ) or nil
		local ok = not e.isError and e.status == 200 and ( p.upload and e.response == expected or not p.upload and #e.response == size )
		if not ok then
			failed = failed + 1
			print( "failed", e.status, e.isError and e.response or #e.response )
		end
		pending = 0
	end, p.upload and { body = body, bodyType = "binary" } or nil )
end
-- A headless run does not wait for the frame's time: the game waits out the rest of each
-- 1/60 s itself, so a frame longer than that is one that the engine held up.
Runtime:addEventListener( "enterFrame", function()
	local now = socket.gettime()
	last = last or now
	if part then longest = math.max( longest, now - last ) end
	frames = frames + 1
	local rest = last + 1 / 60 - now
	if rest > 0 then socket.sleep( rest ); now = socket.gettime() end
	last = now
	if not part then nextPart()
	elseif pending == 0 then
		report( parts[part].name, parts[part].mb * 1048576 )
		-- The last body's memory goes before the next part, outside the frames it times.
		collectgarbage()
		nextPart()
		last = socket.gettime()
	end
end )
)";

std::string
Replace( std::string text, const std::string& from, const std::string& to )
{
	for ( size_t at = text.find( from ); at != std::string::npos; at = text.find( from, at + to.size() ) ) { text.replace( at, from.size(), to ); }
	return text;
}

} // namespace

int
main( int argc, char** argv )
{
	std::string lumora = argc > 1 ? argv[1] : std::string( LUMORA_BINARY_DIR "/bin/lumora" );
	int count = argc > 2 ? atoi( argv[2] ) : 100;
	if ( count < 1 || count > 1000 ) { fprintf( stderr, "bench_network: DOWNLOADS must be 1..1000\n" ); return 2; }
	for ( const char* v : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" } ) { unsetenv( v ); }

	char pattern[] = "/tmp/lumora-netbench-XXXXXX";
	const char* dir = mkdtemp( pattern );
	if ( ! dir ) { perror( "bench_network" ); return 2; }
	std::string work = dir;

	const std::string megabyte( 1 << 20, 'x' );
	TestServer::Server server;
	// One request per connection: a kept-alive connection would hold one of the server's few
	// threads while other downloads wait.
	server.Get().set_keep_alive_max_count( 1 );
	server.Get().Get( "/mb", [&]( const httplib::Request&, httplib::Response& res ) { res.set_content( megabyte, "application/octet-stream" ); } );
	// A text body of N MB, written a megabyte at a time.
	server.Get().Get( R"(/text/(\d+))", [&]( const httplib::Request& req, httplib::Response& res )
	{
		size_t size = (size_t)atol( req.matches[1].str().c_str() ) << 20;
		res.set_content_provider( size, "text/plain; charset=utf-8", [&megabyte]( size_t offset, size_t length, httplib::DataSink& sink )
		{
			sink.write( megabyte.data(), std::min( length, megabyte.size() - offset % megabyte.size() ) );
			return true;
		} );
	} );
	// The same body in chunks of a megabyte, its length announced nowhere.
	server.Get().Get( R"(/chunked/(\d+))", [&]( const httplib::Request& req, httplib::Response& res )
	{
		size_t size = (size_t)atol( req.matches[1].str().c_str() ) << 20;
		auto sent = std::make_shared< size_t >( 0 );
		res.set_chunked_content_provider( "text/plain; charset=utf-8", [&megabyte, size, sent]( size_t, httplib::DataSink& sink )
		{
			if ( *sent >= size ) { sink.done(); return true; }
			sink.write( megabyte.data(), megabyte.size() );
			*sent += megabyte.size();
			return true;
		} );
	} );
	// Takes a body in and answers its length.
	server.Get().Post( "/sink", []( const httplib::Request& req, httplib::Response& res ) { res.set_content( std::to_string( req.body.size() ), "text/plain" ); } );
	int port = server.Start();
	if ( port <= 0 ) { fprintf( stderr, "bench_network: the server did not start\n" ); return 2; }

	std::string game = work + "/game";
	std::string command = "mkdir -p '" + game + "'";
	if ( 0 != system( command.c_str() ) ) { return 2; }
	std::ofstream( game + "/config.lua" ) << "application = { content = { fps = 60 } }\n";
	std::string main = Replace( Replace( kGame, "COUNT", std::to_string( count ) ), "BASE", "\"http://127.0.0.1:" + std::to_string( port ) + "\"" );
	std::ofstream( game + "/main.lua" ) << main;

	const bool window = nullptr != getenv( "DISPLAY" );
	std::vector< std::string > args = { "--size", "320x480" };
	if ( ! window ) { args.insert( args.begin(), "--headless" ); }
	int status = 0;
	std::string text = LumoraRun::Run( lumora, work, args, 600, status );

	int parts = 0;
	long failedAll = 0;
	printf( "bench_network (%s): longest frame (budget 16.667 ms) and throughput\n", window ? "window" : "headless" );
	for ( size_t at = text.find( "RESULT " ); at != std::string::npos; at = text.find( "RESULT ", at + 1 ) )
	{
		char name[32] = {};
		long frames = 0, failed = 0;
		double longest = 0.0, seconds = 0.0, rate = 0.0;
		if ( 6 != sscanf( text.c_str() + at, "RESULT %31s %ld %lf %lf %lf %ld", name, &frames, &longest, &seconds, &rate, &failed ) ) { continue; }
		const char* what = 0 == strcmp( name, "downloads" ) ? "1 MB downloads at once"
			: 0 == strncmp( name, "upload", 6 ) ? "body sent from memory"
			: strstr( name, "chunked" ) ? "text, length unknown" : "text body in memory";
		printf( "  %-13s %-22s %5ld frames, longest frame %8.3f ms, %7.3f s, %7.1f MB/s, %ld failed\n", name, what, frames, longest,
			seconds, rate, failed );
		parts++;
		failedAll += failed;
	}
	if ( parts != 6 )
	{
		fprintf( stderr, "bench_network: the game reported %d of 6 parts (status %d)\n%s", parts, status, text.c_str() );
		return 1;
	}
	if ( failedAll ) { printf( "%s", text.c_str() ); }
	return failedAll == 0 ? 0 : 1;
}
