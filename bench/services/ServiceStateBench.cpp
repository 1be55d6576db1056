// Service state benchmark: games run headless on the simulated services and time, on the
// wall clock, what a user waits for as the services' files grow:
//   - the start of a run against the size of services.json (a game-centre catalogue) (each run's time less that of a
//     run with a small file);
//   - the first read of the game centre's state against the size of its file (a long-played
//     game's reported scores), through the control module;
//   - the first read of a cloud state followed by a hole (a sparse file), with and without
//     zero bytes written at its end: what the file holds on disk is read, not its size;
//   - 1 000 key-value sets into a store of 1 MB in one frame: the time of the sets, and of
//     the frames after them (the state is written once, off the main thread);
//   - the longest frame while big states change (a game's frame period is 16.7 ms at 60
//     frames a second; no frame should take more than two): one score reported into a
//     game-centre state of 10 and 21 MB, one key set every frame in a cloud store of 10 and
//     50 MB, and the first analytics event of a run with 50 MB of events before.
//
// Headless runs wait for a write whose operation answers (a reported score's listener) so
// that the answer lands on the same frame every run; the frames of a window never wait.
// The frame measurements run in a window when xvfb-run is installed, else headless.
//
// Release build, window under xvfb-run at 30 frames a second (33 ms a frame), longest frame
// in ms when the writer's copy took the state's serialisation off the main thread, and
// (before) when each change copied the whole state and the next frame waited for its write:
//   one game-centre score, 10 MB: 36 (1325); 21 MB: 37 (3839)
//   a cloud key each frame, empty: 36 (38); 10 MB: 37 (1183); 50 MB: 47 (5698)
//   first analytics event, 50 MB of events: 34 (5154)
//
//   bench_services [LUMORA]     (default: the build's bin/lumora)
#include "../LumoraRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void
Write( const std::string& path, const std::string& text )
{
	std::ofstream out( path, std::ios::binary );
	out << text;
}

std::string
MakeWork( const char* name )
{
	std::string work = std::string( LUMORA_BINARY_DIR "/bench-work-" ) + name + "-" + std::to_string( (long)getpid() );
	std::string command = "mkdir -p '" + work + "/game' '" + work + "/sandbox/Documents' '" + work + "/sandbox/Library/Services/cloud'";
	if ( 0 != system( command.c_str() ) ) {}
	return work;
}

// Game-centre scores filling text (which starts with head and ends with tail) to about the
// given size: a long-played game's catalogue (with players) or its reported scores.
std::string
Scores( size_t bytes, const std::string& head, bool players, const std::string& tail )
{
	std::string text = head;
	for ( size_t i = 0; text.size() < bytes; i++ )
	{
		char line[160];
		snprintf( line, sizeof( line ), "%s{ \"leaderboard\": \"board%zu\", \"value\": %zu, \"context\": 0, %s%zu }\n", i ? "," : "",
			i % 10, i * 7, players ? "\"player\": \"G:" : "\"date\": 17672", i % 1000 );
		text += players ? std::string( line ).replace( std::string( line ).rfind( " }" ), 0, "\"" ) : line;
	}
	return text + tail;
}

std::string
Settings( size_t bytes )
{
	return Scores( bytes, "{ \"now\": \"2026-01-01 12:00:00 +0000\", \"gameCenter\": { \"scores\": [\n", true, "] } }\n" );
}

std::string
ScoresState( size_t bytes )
{
	return Scores( bytes, "{ \"scores\": [\n", false, "] }\n" );
}

// A cloud state whose key-value store holds about the given size.
std::string
CloudState( size_t bytes )
{
	std::string text = "{ \"counter\": 0, \"kvs\": {\n";
	const std::string value( 90, 'v' );
	for ( size_t i = 0; text.size() < bytes; i++ )
	{
		text += ( i ? ",\"key" : "\"key" ) + std::to_string( i ) + "\": [ \"s\", \"" + value + "\" ]\n";
	}
	return text + "} }\n";
}

double
Seconds( std::chrono::steady_clock::time_point since )
{
	return std::chrono::duration< double >( std::chrono::steady_clock::now() - since ).count();
}

// The time of a one-frame run of a game that prints nothing, with a services.json of the size.
double
StartTime( const std::string& lumora, size_t bytes )
{
	std::string work = MakeWork( "settings" );
	Write( work + "/game/main.lua", "print( 'RESULT' )\n" );
	Write( work + "/game/services.json", Settings( bytes ) );
	int status = 0;
	auto start = std::chrono::steady_clock::now();
	std::string out = LumoraRun::Run( lumora, work, { "--headless", "--frames", "1" }, 600, status );
	double seconds = Seconds( start );
	return out.find( "RESULT" ) != std::string::npos ? seconds : -1.0;
}

// The first read of the game centre's state with a file of the size: milliseconds, as the
// game saw (the file's load and its copy into Lua).
double
LoadTime( const std::string& lumora, size_t bytes )
{
	std::string work = MakeWork( "state" );
	std::string command = "mkdir -p '" + work + "/sandbox/Library/Services/gameCenter'";
	if ( 0 != system( command.c_str() ) ) {}
	Write( work + "/sandbox/Library/Services/gameCenter/state.json", ScoresState( bytes ) );
	Write( work + "/game/main.lua", R"(
local socket = require "socket"
local t = socket.gettime()
local state = require( "lumora.services" ).state( "gameCenter" )
print( string.format( "RESULT %.1f %d", ( socket.gettime() - t ) * 1000, #state.scores ) )
)" );
	int status = 0;
	std::string out = LumoraRun::Run( lumora, work, { "--headless", "--frames", "1", "--service-control" }, 600, status );
	double ms = -1.0;
	size_t at = out.find( "RESULT " );
	if ( at != std::string::npos ) { ms = atof( out.c_str() + at + 7 ); }
	return ms;
}

// 1 000 sets into a store of 1 MB in frame 5: the sets' time and the longest of the three
// frames after, in milliseconds.
void
SetTime( const std::string& lumora, double& sets, double& frame )
{
	std::string work = MakeWork( "sets" );
	Write( work + "/sandbox/Library/Services/cloud/state.json", CloudState( 1 << 20 ) );
	Write( work + "/game/main.lua", R"(
local socket = require "socket"
local iCloud = require "plugin.iCloud"
local n, last, sets, longest = 0, nil, 0, 0
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	local now = socket.gettime()
	if n > 5 and n <= 8 then longest = math.max( longest, now - last ) end
	if n == 5 then
		for i = 1, 1000 do iCloud.set( "set" .. ( i % 50 ), i ) end
		sets = socket.gettime() - now
	end
	if n == 9 then print( string.format( "RESULT %.1f %.1f", sets * 1000, longest * 1000 ) ) end
	last = socket.gettime()
end )
)" );
	int status = 0;
	std::string out = LumoraRun::Run( lumora, work, { "--headless", "--frames", "10" }, 600, status );
	sets = frame = -1.0;
	size_t at = out.find( "RESULT " );
	if ( at != std::string::npos ) { sscanf( out.c_str() + at + 7, "%lf %lf", &sets, &frame ); }
}

// Runs main.lua (which prints "RESULT <ms>") in a window when one can be had, else headless;
// answers the milliseconds printed (-1 when none).
double
FrameRun( const std::string& lumora, const std::string& work, int frames )
{
	int status = 0;
	std::vector< std::string > args = { "--frames", std::to_string( frames ) };
	std::string program = lumora;
	static const bool window = 0 == system( "command -v xvfb-run >/dev/null 2>&1" );
	if ( window )
	{
		// xvfb-run runs lumora in a window of a private X server.
		std::string wrapper = work + "/lumora-in-window.sh";
		Write( wrapper, "#!/bin/sh\nexec xvfb-run -a '" + lumora + "' \"$@\"\n" );
		chmod( wrapper.c_str(), 0755 );
		program = wrapper;
	}
	else
	{
		args.insert( args.begin(), "--headless" );
	}
	std::string out = LumoraRun::Run( program, work, args, 600, status );
	size_t at = out.find( "RESULT " );
	return at == std::string::npos ? -1.0 : atof( out.c_str() + at + 7 );
}

// The frame timer every frame-measuring game starts with: longest( from ) is the longest
// frame since frame from.
const char kFrameTimer[] = R"(
local socket = require "socket"
local frame, last, longest = 0, nil, 0
local function longestSince( from, every )
	Runtime:addEventListener( "enterFrame", function()
		frame = frame + 1
		local now = socket.gettime()
		if frame > from and last then longest = math.max( longest, now - last ) end
		last = now
		if every then every( frame ) end
	end )
end
local function report() print( string.format( "RESULT %.1f", longest * 1000 ) ) end
)";

// One score reported at frame 5 into a game-centre state of the size, read at frame 2: the
// longest frame of the 40 after frame 4.
double
ScoreFrame( const std::string& lumora, size_t bytes )
{
	std::string work = MakeWork( "score" );
	std::string command = "mkdir -p '" + work + "/sandbox/Library/Services/gameCenter'";
	if ( 0 != system( command.c_str() ) ) {}
	Write( work + "/sandbox/Library/Services/gameCenter/state.json", ScoresState( bytes ) );
	Write( work + "/game/main.lua", std::string( kFrameTimer ) + R"(
package.preload["LumoraProvider.gameNetwork"] = function() return { new = function( self, instance ) return instance end } end
package.loaded.gameNetwork = {}
local gameNetwork = require "LumoraProvider.gameNetwork.gamecenter"
gameNetwork.init( "gamecenter" )
longestSince( 4, function( n )
	-- The state is read (its load is timed above) before the frames are timed.
	if n == 2 then gameNetwork.request( "loadAchievements", { listener = function() end } ) end
	if n == 5 then gameNetwork.request( "setHighScore", { localPlayerScore = { category = "board1", value = 250 } } ) end
	if n == 45 then report() end
end )
)" );
	return FrameRun( lumora, work, 50 );
}

// One key set every frame in a cloud store of the size: the longest frame of the 40 after
// the first set.
double
CloudFrame( const std::string& lumora, size_t bytes )
{
	std::string work = MakeWork( "cloud" );
	Write( work + "/sandbox/Library/Services/cloud/state.json", CloudState( bytes ) );
	Write( work + "/game/main.lua", std::string( kFrameTimer ) + R"(
local iCloud = require "plugin.iCloud"
iCloud.get( "key1" ) -- the store is read before the frames are timed
longestSince( 4, function( n )
	if n >= 5 then iCloud.set( "changing", n ) end
	if n == 45 then report() end
end )
)" );
	return FrameRun( lumora, work, 50 );
}

// The first analytics event of a run, with events.jsonl of the size: the longest frame of
// the 20 from the event's.
double
AnalyticsFrame( const std::string& lumora, size_t bytes )
{
	std::string work = MakeWork( "analytics" );
	std::string command = "mkdir -p '" + work + "/sandbox/Library/Services/analytics'";
	if ( 0 != system( command.c_str() ) ) {}
	{
		std::ofstream out( work + "/sandbox/Library/Services/analytics/events.jsonl", std::ios::binary );
		const std::string line = "{\"name\":\"level\",\"parameters\":{\"number\":\"" + std::string( 60, '7' ) + "\"}}\n";
		for ( size_t written = 0; written < bytes; written += line.size() ) { out << line; }
	}
	Write( work + "/game/main.lua", std::string( kFrameTimer ) + R"(
local ga = require "plugin.googleAnalytics.v2"
ga.init( "x" )
longestSince( 4, function( n )
	if n == 5 then ga.logEvent( "first" ) end
	if n == 25 then report() end
end )
)" );
	return FrameRun( lumora, work, 30 );
}

// The first read of a cloud state of 1000 keys followed by a hole of the size (a sparse file)
// and, when written is set, 4 KiB of zero bytes written at its end: milliseconds, as the game
// saw. Reading costs what the file holds on disk, so both take about as long as the keys.
double
SparseLoadTime( const std::string& lumora, off_t hole, bool written )
{
	std::string work = MakeWork( "sparse" );
	std::string keys = "{ \"kvs\": {\n";
	for ( int i = 0; i < 1000; i++ ) { keys += ( i ? ",\"key" : "\"key" ) + std::to_string( i ) + "\": [ \"n\", " + std::to_string( i ) + " ]\n"; }
	const std::string state = work + "/sandbox/Library/Services/cloud/state.json";
	Write( state, keys + "} }\n" );
	if ( 0 != truncate( state.c_str(), hole ) ) { return -1.0; }
	if ( written )
	{
		std::ofstream out( state, std::ios::binary | std::ios::app );
		out << std::string( 4096, '\0' );
	}
	Write( work + "/game/main.lua", R"(
local socket = require "socket"
local t = socket.gettime()
local value = require( "plugin.iCloud" ).get( "key999" )
print( string.format( "RESULT %.1f %s", ( socket.gettime() - t ) * 1000, tostring( value ) ) )
)" );
	int status = 0;
	std::string out = LumoraRun::Run( lumora, work, { "--headless", "--frames", "1" }, 600, status );
	size_t at = out.find( "RESULT " );
	return at == std::string::npos || std::string::npos == out.find( " 999" ) ? -1.0 : atof( out.c_str() + at + 7 );
}

} // namespace

int
main( int argc, char** argv )
{
	const std::string lumora = LumoraRun::Program( argc, argv, "bench_services", LUMORA_BINARY_DIR );
	if ( lumora.empty() ) { return 2; }

	const double base = StartTime( lumora, 1000 );
	// Flushed before each run: a forked child would write what is still buffered again.
	printf( "services.json size (MB)\textra start time (s)\n" );
	fflush( stdout );
	for ( double mb : { 1.0, 3.0, 6.0 } )
	{
		double t = StartTime( lumora, (size_t)( mb * ( 1 << 20 ) ) );
		printf( "%.0f\t%.2f\n", mb, t < 0 ? -1.0 : t - base );
		fflush( stdout );
	}
	fflush( stdout );

	printf( "game-centre state size (MB)\tfirst read (ms)\n" );
	fflush( stdout );
	for ( double mb : { 1.0, 5.0, 20.0 } )
	{
		printf( "%.0f\t%.1f\n", mb, LoadTime( lumora, (size_t)( mb * ( 1 << 20 ) ) ) );
		fflush( stdout );
	}

	printf( "1000 cloud keys, then a hole of (GiB)\tfirst read (ms)\tthen 4 KiB of zero bytes written (ms)\n" );
	fflush( stdout );
	for ( int gib : { 1, 8 } )
	{
		const off_t hole = (off_t)gib << 30;
		printf( "%d\t%.1f\t%.1f\n", gib, SparseLoadTime( lumora, hole, false ), SparseLoadTime( lumora, hole, true ) );
		fflush( stdout );
	}

	double sets = 0.0, frame = 0.0;
	SetTime( lumora, sets, frame );
	printf( "1000 sets into a 1 MB store: %.1f ms in their frame, longest frame after %.1f ms\n", sets, frame );
	fflush( stdout );

	printf( "change\tstate size (MB)\tlongest frame (ms)\n" );
	fflush( stdout );
	for ( double mb : { 10.0, 21.0 } )
	{
		printf( "one game-centre score\t%.0f\t%.1f\n", mb, ScoreFrame( lumora, (size_t)( mb * ( 1 << 20 ) ) ) );
		fflush( stdout );
	}
	for ( double mb : { 0.0, 10.0, 50.0 } )
	{
		printf( "a cloud key each frame\t%.0f\t%.1f\n", mb, CloudFrame( lumora, (size_t)( mb * ( 1 << 20 ) ) ) );
		fflush( stdout );
	}
	printf( "first analytics event\t50\t%.1f\n", AnalyticsFrame( lumora, (size_t)50 << 20 ) );
	return 0;
}
