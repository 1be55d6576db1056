// Service calls benchmark: games run headless on the simulated services and time, on the
// game's own clock (socket.gettime), calls whose cost could grow with what they are given:
//   - store.purchase with a list of N products of the catalogue, from the call until every
//     approved transaction was heard (and finished) by the game;
//   - 500 notifications.scheduleNotification calls with none, and with 3 500, scheduled.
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
	return 0;
}
