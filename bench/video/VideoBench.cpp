// Video benchmark: a 60 fps game shows a 1280x720 MPEG-4 video with sound (30 frames a
// second, a moving picture, written here first) in a native video object until it ends,
// and times its frames on the wall clock. Reports the mean, 95th percentile and longest
// frame. Run in a window (DISPLAY set, e.g. under xvfb-run) it shows that decoding stays off
// the main thread; headless, lumora waits for each due video frame so that captures repeat,
// and the figures then include that wait.
//
//   bench_video [LUMORA] [SECONDS]     (default: the build's bin/lumora, 10)
#include "../LumoraRun.h"
#include "VideoFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const char kGame[] = R"(
local socket = require( "socket" )
local times, last, done = {}, nil, false
local v = native.newVideo( display.contentCenterX, display.contentCenterY, display.contentWidth, display.contentHeight )
v:addEventListener( "video", function( e )
	if e.phase == "ready" then v:play()
	elseif e.phase == "ended" or e.phase == "failed" then
		done = true
		table.sort( times )
		local sum = 0
		for _, t in ipairs( times ) do sum = sum + t end
		local n = #times
		print( string.format( "RESULT %d %.3f %.3f %.3f %s", n, n > 0 and sum / n * 1000 or 0,
			n > 0 and times[math.max( 1, math.ceil( n * 0.95 ) )] * 1000 or 0, n > 0 and times[n] * 1000 or 0, e.phase ) )
		os.exit( 0 )
	end
end )
v:load( "clip.mp4", system.ResourceDirectory )
-- A headless run does not wait for the frame's time: the game waits out the rest of each
-- 1/60 s itself, so a frame longer than that is one that the engine held up.
Runtime:addEventListener( "enterFrame", function()
	local now = socket.gettime()
	if last and not done then times[#times + 1] = now - last end
	local rest = 1 / 60 - ( socket.gettime() - now )
	if rest > 0 then socket.sleep( rest ) end
	last = socket.gettime()
end )
)";

} // namespace

int
main( int argc, char** argv )
{
	std::string lumora = argc > 1 ? argv[1] : std::string( LUMORA_BINARY_DIR "/bin/lumora" );
	double seconds = argc > 2 ? atof( argv[2] ) : 10.0;
	if ( ! ( seconds >= 1.0 && seconds <= 120.0 ) ) { fprintf( stderr, "bench_video: SECONDS must be 1..120\n" ); return 2; }

	char pattern[] = "/tmp/lumora-videobench-XXXXXX";
	const char* dir = mkdtemp( pattern );
	if ( ! dir ) { perror( "bench_video" ); return 2; }
	std::string work = dir;
	std::string game = work + "/game";
	std::string command = "mkdir -p '" + game + "'";
	if ( 0 != system( command.c_str() ) ) { return 2; }

	VideoFiles::Spec spec;
	spec.width = 1280;
	spec.height = 720;
	spec.fps = 30;
	spec.seconds = seconds;
	spec.motion = true;
	if ( ! VideoFiles::Write( game + "/clip.mp4", spec ) ) { fprintf( stderr, "bench_video: the fixture could not be written\n" ); return 2; }
	std::ofstream( game + "/config.lua" ) << "application = { content = { width = 1280, height = 720, fps = 60 } }\n";
	std::ofstream( game + "/main.lua" ) << kGame;

	const bool window = nullptr != getenv( "DISPLAY" );
	int status = 0;
	std::vector< std::string > args = { "--size", "1280x720" };
	if ( ! window ) { args.insert( args.begin(), "--headless" ); }
	std::string text = LumoraRun::Run( lumora, work, args, 600, status );

	size_t at = text.find( "RESULT " );
	long frames = 0;
	double mean = 0.0, p95 = 0.0, longest = 0.0;
	char phase[16] = { 0 };
	if ( at == std::string::npos
		|| 5 != sscanf( text.c_str() + at, "RESULT %ld %lf %lf %lf %15s", &frames, &mean, &p95, &longest, phase ) )
	{
		fprintf( stderr, "bench_video: the game reported nothing (status %d)\n%s", status, text.c_str() );
		return 1;
	}
	printf( "%.0f s of 1280x720 video at 30 fps in a 60 fps game (%s): %ld frames, mean %.3f ms, 95%% %.3f ms, "
		"longest %.3f ms (budget 16.667 ms), video %s\n", seconds, window ? "window" : "headless", frames, mean, p95, longest,
		phase );
	return 0 == strcmp( phase, "ended" ) ? 0 : 1;
}
