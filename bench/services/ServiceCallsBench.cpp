// Service calls benchmark: games run headless on the simulated services and time, on the
// game's own clock (socket.gettime), calls whose cost could grow with what they are given:
//   - store.purchase with a list of N products of the catalogue, from the call until every
//     approved transaction was heard (and finished) by the game;
//   - 500 notifications.scheduleNotification calls with none, and with 3 500, scheduled;
//   - N cloud keys set in one frame (iCloud.set): from the first set until the next frame
//     starts, the frame's save included;
//   - 500 notifications scheduled every frame: the main thread's processor time a frame
//     once 5 000 and once 20 000 are scheduled;
//   - N map markers added, then removed, in one frame: until the next frame starts (the
//     map drawn there).
// Each is also given as the time per item, which stays about flat while the cost is linear.
//
//   bench_service_calls [LUMORA]     (default: the build's bin/lumora)
#include "../LumoraRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// A work folder with the game's main.lua and services.json (none when empty).
std::string
GameWork( const char* name, const std::string& main, const std::string& settings )
{
	std::string work = std::string( LUMORA_BINARY_DIR "/bench-work-" ) + name + "-" + std::to_string( (long)getpid() );
	std::string command = "mkdir -p '" + work + "/game'";
	if ( 0 != system( command.c_str() ) ) {}
	std::ofstream( work + "/game/main.lua", std::ios::binary ) << main;
	if ( ! settings.empty() ) { std::ofstream( work + "/game/services.json", std::ios::binary ) << settings; }
	return work;
}

// The number after "RESULT " in out, -1 without one.
double
Result( const std::string& out )
{
	size_t at = out.find( "RESULT " );
	return at == std::string::npos ? -1.0 : atof( out.c_str() + at + 7 );
}

// Milliseconds from store.purchase( N identifiers ) until the last transaction was heard.
double
PurchaseTime( const std::string& lumora, int n )
{
	std::string products;
	for ( int i = 1; i <= n; i++ )
	{
		products += std::string( i > 1 ? "," : "" ) + "{ \"identifier\": \"p" + std::to_string( i )
			+ "\", \"title\": \"P\", \"price\": 1, \"type\": \"nonConsumable\" }";
	}
	std::string work = GameWork( "purchase", "local n = " + std::to_string( n ) + R"(
local socket = require "socket"
local store = require "store"
local heard, start = 0, nil
store.init( function( e )
	if e.transaction.state ~= "purchased" then return end
	heard = heard + 1
	store.finishTransaction( e.transaction )
	if heard == n then print( string.format( "RESULT %.1f", ( socket.gettime() - start ) * 1000 ) ) end
end )
local ids = {}
for i = 1, n do ids[i] = "p" .. i end
start = socket.gettime()
store.purchase( ids )
)", "{ \"store\": { \"products\": [" + products + "] } }" );
	int status = 0;
	return Result( LumoraRun::Run( lumora, work, { "--headless", "--frames", "20" }, 900, status ) );
}

// Milliseconds of 500 scheduleNotification calls once `before` are scheduled.
double
ScheduleTime( const std::string& lumora, int before )
{
	std::string work = GameWork( "schedule", "local before = " + std::to_string( before ) + R"(
local socket = require "socket"
local notifications = require "plugin.notifications.v2"
for i = 1, before do notifications.scheduleNotification( 100000 + i, { alert = "earlier" } ) end
local start = socket.gettime()
for i = 1, 500 do notifications.scheduleNotification( 200000 + i, { alert = "later" } ) end
print( string.format( "RESULT %.1f", ( socket.gettime() - start ) * 1000 ) )
)", "" );
	int status = 0;
	return Result( LumoraRun::Run( lumora, work, { "--headless", "--frames", "2" }, 900, status ) );
}

// Milliseconds from the first of n iCloud.set calls in one frame until the next frame starts.
double
KeysTime( const std::string& lumora, int n )
{
	std::string work = GameWork( "keys", "local n = " + std::to_string( n ) + R"(
local socket = require "socket"
local iCloud = require "plugin.iCloud"
local frame, start = 0, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		start = socket.gettime()
		for i = 1, n do iCloud.set( "k" .. i, i ) end
	elseif frame == 3 then
		print( string.format( "RESULT %.1f", ( socket.gettime() - start ) * 1000 ) )
	end
end )
)", "" );
	int status = 0;
	return Result( LumoraRun::Run( lumora, work, { "--headless", "--frames", "4" }, 900, status ) );
}

// The main thread's processor milliseconds a frame (the mean of the last 5 of `frames`
// frames) while 500 notifications are scheduled every frame.
double
ScheduleFrameTime( const std::string& lumora, int frames )
{
	std::string work = GameWork( "frames", std::string( LumoraRun::kThreadClockLua ) + "local frames = " + std::to_string( frames ) + R"(
local notifications = require "plugin.notifications.v2"
local frame, start = 0, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == frames - 4 then start = threadClock() end
	if frame <= frames then
		for i = 1, 500 do notifications.scheduleNotification( 100000 + frame * 1000 + i, { alert = "later" } ) end
	elseif frame == frames + 1 then
		print( string.format( "RESULT %.2f", ( threadClock() - start ) * 1000 / 5 ) )
	end
end )
)", "" );
	int status = 0;
	return Result( LumoraRun::Run( lumora, work, { "--headless", "--frames", std::to_string( frames + 2 ) }, 900, status ) );
}

// Milliseconds from the first of n map:addMarker calls in one frame until the next frame
// starts, and the same for removing them.
void
MarkersTime( const std::string& lumora, int n, double& add, double& remove )
{
	std::string work = GameWork( "markers", "local n = " + std::to_string( n ) + R"(
local socket = require "socket"
local map = native.newMapView( 160, 240, 300, 300 )
map:setRegion( 0, 0, 1, 1 )
local frame, start, add, ids = 0, nil, nil, {}
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		start = socket.gettime()
		for i = 1, n do ids[i] = map:addMarker( ( i % 100 - 50 ) * 0.009, ( i % 97 - 48 ) * 0.009 ) end
	elseif frame == 3 then
		add = socket.gettime() - start
		start = socket.gettime()
		for i = 1, n do map:removeMarker( ids[i] ) end
	elseif frame == 4 then
		print( string.format( "RESULT %.1f %.1f", add * 1000, ( socket.gettime() - start ) * 1000 ) )
	end
end )
)", "" );
	int status = 0;
	std::string out = LumoraRun::Run( lumora, work, { "--headless", "--frames", "5" }, 900, status );
	add = remove = -1.0;
	size_t at = out.find( "RESULT " );
	if ( at != std::string::npos ) { sscanf( out.c_str() + at + 7, "%lf %lf", &add, &remove ); }
}

} // namespace

int
main( int argc, char** argv )
{
	const std::string lumora = LumoraRun::Program( argc, argv, "bench_service_calls", LUMORA_BINARY_DIR );
	if ( lumora.empty() ) { return 2; }
	// Flushed before each run: a forked child would write what is still buffered again.
	printf( "products purchased\ttime (ms)\tper product (ms)\n" );
	fflush( stdout );
	for ( int n : { 1000, 2000, 4000 } )
	{
		double ms = PurchaseTime( lumora, n );
		printf( "%d\t%.1f\t%.3f\n", n, ms, ms / n );
		fflush( stdout );
	}
	printf( "notifications scheduled before\t500 more (ms)\n" );
	fflush( stdout );
	for ( int before : { 0, 3500 } )
	{
		printf( "%d\t%.1f\n", before, ScheduleTime( lumora, before ) );
		fflush( stdout );
	}
	printf( "cloud keys set in one frame\ttime (ms)\tper key (us)\n" );
	fflush( stdout );
	for ( int n : { 10000, 30000, 100000 } )
	{
		double ms = KeysTime( lumora, n );
		printf( "%d\t%.1f\t%.2f\n", n, ms, ms * 1000.0 / n );
		fflush( stdout );
	}
	printf( "notifications scheduled (500 a frame)\tmain thread a frame (ms)\n" );
	fflush( stdout );
	for ( int frames : { 10, 40 } )
	{
		printf( "%d\t%.2f\n", frames * 500, ScheduleFrameTime( lumora, frames ) );
		fflush( stdout );
	}
	printf( "map markers in one frame\tadd (ms)\tremove (ms)\n" );
	fflush( stdout );
	for ( int n : { 1000, 4000 } )
	{
		double add = 0.0, remove = 0.0;
		MarkersTime( lumora, n, add, remove );
		printf( "%d\t%.1f\t%.1f\n", n, add, remove );
		fflush( stdout );
	}
	return 0;
}
