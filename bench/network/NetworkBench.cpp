// Network benchmark: a 60 fps game run headless by lumora while it makes 100 downloads of
// 1 MB each from a server of this program on 127.0.0.1; the game times its frames on the
// wall clock and the longest one is reported (a transfer must never hold a frame up).
//
//   bench_network [LUMORA] [DOWNLOADS]     (default: the build's bin/lumora, 100)
#include "../LumoraRun.h"
#include "TestServer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const char kGame[] = R"(
local socket = require( "socket" )
local pending, longest, frames, failed = COUNT, 0, 0, 0
local last -- the end of the previous frame's wait
local function listener( e )
	if e.phase ~= "ended" then return end
	if e.isError or e.status ~= 200 then
		failed = failed + 1
		print( "failed", e.status, e.response )
	end
	pending = pending - 1
end
for i = 1, COUNT do
	network.download( BASE .. "/mb", "GET", listener, "file" .. i .. ".bin", system.TemporaryDirectory )
end
-- A headless run does not wait for the frame's time: the game waits out the rest of each
-- 1/60 s itself, so a frame longer than that is one that the engine held up.
Runtime:addEventListener( "enterFrame", function()
	local now = socket.gettime()
	last = last or now
	longest = math.max( longest, now - last )
	frames = frames + 1
	local rest = last + 1 / 60 - now
	if rest > 0 then socket.sleep( rest ); now = socket.gettime() end
	last = now
	if pending == 0 then
		print( string.format( "RESULT %d %.3f %d", frames, longest * 1000, failed ) )
		os.exit( 0 )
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
	int port = server.Start();
	if ( port <= 0 ) { fprintf( stderr, "bench_network: the server did not start\n" ); return 2; }

	std::string game = work + "/game";
	std::string command = "mkdir -p '" + game + "'";
	if ( 0 != system( command.c_str() ) ) { return 2; }
	std::ofstream( game + "/config.lua" ) << "application = { content = { fps = 60 } }\n";
	std::string main = Replace( Replace( kGame, "COUNT", std::to_string( count ) ), "BASE", "\"http://127.0.0.1:" + std::to_string( port ) + "\"" );
	std::ofstream( game + "/main.lua" ) << main;

	int status = 0;
	std::string text = LumoraRun::Run( lumora, work, { "--headless", "--size", "320x480" }, 300, status );

	size_t at = text.find( "RESULT " );
	long frames = 0, failed = 0;
	double longest = 0.0;
	if ( at == std::string::npos || 3 != sscanf( text.c_str() + at, "RESULT %ld %lf %ld", &frames, &longest, &failed ) )
	{
		fprintf( stderr, "bench_network: the game reported nothing (status %d)\n%s", status, text.c_str() );
		return 1;
	}
	printf( "%d downloads of 1 MB at 60 fps: %ld frames, longest frame %.3f ms (budget 16.667 ms), %ld failed\n", count, frames,
		longest, failed );
	if ( failed ) { printf( "%s", text.c_str() ); }
	return failed == 0 ? 0 : 1;
}
