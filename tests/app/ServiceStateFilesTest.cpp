// The simulated services' state files when something went wrong with them: damaged or
// huge files are kept aside and never overwritten, a run that ends with changes it could
// not write says so in its status, and a transaction identifier the game heard is never
// given again.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

const char kCatalogue[] = R"({ "now": "2026-01-01 12:00:00 +0000",
	"store": { "products": [ { "identifier": "coins", "title": "Coins", "price": 0.99, "type": "consumable" },
		{ "identifier": "castle", "title": "Castle", "price": 1.99, "type": "nonConsumable" } ] } })";

// Runs the game of the test's folder dir ("/" at its end) on its sandbox in a window (xvfb)
// for frames; its output goes to w.out and w.err. Answers system()'s status.
int
RunInWindow( const std::string& dir, const char* frames )
{
	const std::string command = "XDG_CACHE_HOME='" + ( dir + "cache" ) + "' XDG_DATA_HOME='" + ( dir + "data" ) +
		"' " + LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 120 xvfb-run -a '" +
		LumoraPath() + "' --frames " + frames + " --sandbox '" + ( dir + "sandbox" ) + "' '" + ( dir + "game" ) +
		"' >'" + ( dir + "w.out" ) + "' 2>'" + ( dir + "w.err" ) + "'";
	return system( command.c_str() );
}

// The file names of a folder that start with prefix.
std::vector< std::string >
NamesStartingWith( const std::string& dir, const std::string& prefix )
{
	std::vector< std::string > found;
	for ( const std::string& name : Names( dir ) )
	{
		if ( 0 == name.compare( 0, prefix.size(), prefix ) ) { found.push_back( name ); }
	}
	return found;
}

// Whether the user and mount namespaces a filled tmpfs needs can be made here.
bool
CanMountTmpfs()
{
	return 0 == system( "unshare --user --map-root-user --mount true >/dev/null 2>&1" );
}

// A state file cut short or holding one stray byte is moved aside before the run writes
// anything: its bytes stay in the sandbox under a name the warning gives, also after a
// later run. The store keeps the transactions it can still read: the game hears its
// unfinished purchase, a restore brings back the finished castle, and a new purchase gets
// an identifier never given before.
TEST_F( LumoraProgram, ADamagedStateFileIsKeptAsideAndTheStoreKeepsWhatItCanRead )
{
	MakeDir( "game" );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), R"(
		local store = require "store"
		local iCloud = require "plugin.iCloud"
		local mode = io.open( system.pathForFile( "mode", system.DocumentsDirectory ) ):read( "*l" )
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier, t.originalIdentifier )
			if mode == "fill" and t.productIdentifier == "castle" then store.finishTransaction( t ) end
		end )
		if mode == "fill" then
			for i = 1, 1000 do iCloud.set( "key" .. i, string.rep( "v", 200 ) .. i ) end
			store.purchase( { "castle" } )
			store.purchase( { "coins" } )
		else
			print( "key1", iCloud.get( "key1" ) )
			iCloud.set( "after", 1 )
			store.restore()
			store.purchase( { "coins" } )
		end
	)" );
	const std::vector< std::string > args = { "--headless", "--frames", "10", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	const std::string services = Path( "sandbox/Library/Services" );

	struct Case
	{
		const char* damage;
		std::string ( *damaged )( const std::string& text );
	};
	const Case cases[] = {
		{ "cut short", []( const std::string& text ) { return text.substr( 0, text.size() - 4 ); } },
		{ "a stray byte", []( const std::string& text ) { return "x" + text.substr( 1 ); } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.damage );
		ASSERT_EQ( 0, system( ( "rm -rf '" + services + "'" ).c_str() ) );
		WriteText( Path( "sandbox/Documents/mode" ), "fill\n" );
		Result r = Lumora( args );
		ASSERT_EQ( 0, r.status ) << r.err;
		ASSERT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\t1000000000000002" ) );
		ASSERT_GT( ReadText( services + "/cloud/state.json" ).size(), 200000u );

		std::string damaged[2];
		const char* folders[2] = { "cloud", "store" };
		for ( int i = 0; i < 2; i++ )
		{
			const std::string path = services + "/" + folders[i] + "/state.json";
			damaged[i] = c.damaged( ReadText( path ) );
			WriteText( path, damaged[i] );
		}
		WriteText( Path( "sandbox/Documents/mode" ), "use\n" );
		r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		for ( int i = 0; i < 2; i++ )
		{
			SCOPED_TRACE( folders[i] );
			const std::string folder = services + "/" + folders[i];
			std::vector< std::string > aside = NamesStartingWith( folder, "state.json.damaged-" );
			ASSERT_EQ( 1u, aside.size() );
			EXPECT_EQ( damaged[i], ReadText( folder + "/" + aside[0] ) ) << "the damaged bytes are kept";
			EXPECT_THAT( r.err, HasSubstr( folder + "/state.json: not valid JSON" ) );
			EXPECT_THAT( r.err, HasSubstr( "it is kept as '" + folder + "/" + aside[0] + "'" ) );
		}
		EXPECT_THAT( r.err, HasSubstr( "the simulated cloud service starts afresh" ) );
		EXPECT_THAT( r.err, HasSubstr( "the simulated store service keeps 2 transactions it could read from it" ) );
		EXPECT_THAT( r.out, HasSubstr( "key1\tnil\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\t1000000000000002\tnil\n" ) ) << "the unfinished purchase";
		EXPECT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\t1000000000000003\tnil\n" ) ) << "a new identifier";
		EXPECT_THAT( r.out, HasSubstr( "heard\tcastle\trestored\t1000000000000004\t1000000000000001\n" ) );
		EXPECT_THAT( ReadText( services + "/cloud/state.json" ), HasSubstr( "\"after\"" ) );

		// A later run writes the state again and leaves the copy alone.
		r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.err, Not( HasSubstr( "not valid JSON" ) ) );
		EXPECT_EQ( 1u, NamesStartingWith( services + "/cloud", "state.json.damaged-" ).size() );
	}
}

// A state file of a gigabyte (a file extended with zero bytes) is not read: it is moved
// aside as too large, and the run's memory stays far below its size. A file whose JSON is
// followed by zero bytes keeps its JSON, and the zero bytes are reported.
TEST_F( LumoraProgram, AHugeStateFileIsNotReadAndAZeroTailIsReported )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "kept", iCloud.get( "kept" ) )
		iCloud.set( "now", 1 )
	)" );
	const std::string folder = MakeDir( "sandbox/Library/Services/cloud" );
	const std::string state = folder + "/state.json";
	const std::vector< std::string > args = { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), Path( "game" ) };

	// Made by a first run, then extended to 1 GiB (sparse: no disk is used).
	WriteText( Path( "game/main.lua" ), "require( 'plugin.iCloud' ).set( 'kept', 'yes' )" );
	ASSERT_EQ( 0, Lumora( args ).status );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "kept", iCloud.get( "kept" ) )
		iCloud.set( "now", 1 )
	)" );
	const std::string written = ReadText( state );
	ASSERT_THAT( written, HasSubstr( "\"kept\"" ) );
	ASSERT_EQ( 0, truncate( state.c_str(), (off_t)written.size() + 4096 ) );
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "kept\tyes\n", r.out ) << "the JSON before the zero bytes is read";
	EXPECT_THAT( r.err, HasSubstr( state + ": ends in 4096 zero bytes, which are left out" ) );
	EXPECT_EQ( std::string::npos, ReadText( state ).find( '\0' ) );

	const Result small = Lumora( args );
	ASSERT_EQ( 0, small.status ) << small.err;
	ASSERT_EQ( 0, truncate( state.c_str(), (off_t)1 << 30 ) );
	r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "kept\tnil\n", r.out );
	std::vector< std::string > aside = NamesStartingWith( folder, "state.json.damaged-" );
	ASSERT_EQ( 1u, aside.size() );
	EXPECT_THAT( r.err, HasSubstr( state + ": larger than the 256 MiB a state file may hold; it is kept as '" + folder + "/" +
		aside[0] + "'" ) );
	struct stat info;
	ASSERT_EQ( 0, stat( ( folder + "/" + aside[0] ).c_str(), &info ) );
	EXPECT_EQ( (off_t)1 << 30, info.st_size );
	// Far below the file's size: the run's usual peak, not a copy of the file.
	EXPECT_LT( r.peakKilobytes, small.peakKilobytes * 2 ) << "peak " << r.peakKilobytes << " KiB, usual " << small.peakKilobytes;
}

// A game centre state of 10 MB is read while the game's frames run: the first score report,
// some seconds after the game required the service, takes a small part of a frame in a
// window run (which never waits for the writer), not the parse of the whole file.
TEST_F( LumoraProgram, TheFirstScoreReportOnABigStateHoldsNoFrame )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string scores;
	for ( int i = 0; scores.size() < ( 10u << 20 ); i++ )
	{
		scores += std::string( i ? "," : "" ) + "\n\t\t{ \"leaderboard\": \"board1\", \"value\": " + std::to_string( i ) +
			", \"context\": 0, \"date\": 1767268800 }";
	}
	MakeDir( "sandbox/Library/Services/gameCenter" );
	WriteText( Path( "sandbox/Library/Services/gameCenter/state.json" ), "{\n\t\"scores\": [" + scores + "\n\t]\n}\n" );
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local socket = require "socket"
		package.preload["LumoraProvider.gameNetwork"] = function()
			return { new = function( self, instance ) return instance end }
		end
		package.loaded.gameNetwork = {}
		local gameNetwork = require "LumoraProvider.gameNetwork.gamecenter"
		gameNetwork.init( "gamecenter" )
		local n, last, gaps, report = 0, nil, {}, nil
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			local now = socket.gettime()
			if last and n > 30 then gaps[#gaps + 1] = now - last end
			last = now
			if n == 240 then
				gameNetwork.request( "setHighScore", { localPlayerScore = { category = "board1", value = 250 },
					listener = function( e ) print( "reported", e.errorCode ) end } )
				report = socket.gettime() - now
			elseif n == 270 then
				table.sort( gaps )
				print( "ratio", string.format( "%.2f", report / gaps[math.floor( #gaps / 2 )] ) )
			end
		end )
	)" );
	const int status = RunInWindow( Path( "" ), "280" );
	const std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
	ASSERT_TRUE( WIFEXITED( status ) && 0 == WEXITSTATUS( status ) ) << err;
	EXPECT_THAT( out, HasSubstr( "gameCenter (simulated): score 250 reported to 'board1'\n" ) );
	const size_t at = out.find( "ratio\t" );
	ASSERT_NE( std::string::npos, at ) << out;
	// The report's call against the median frame: a parse of the file in it takes tens of
	// frames; a call that does not parse takes a small part of one, with room left for a
	// loaded machine preempting it once.
	EXPECT_LT( atof( out.c_str() + at + 6 ), 3.0 ) << out;
}

// The cloud's state loads off the main thread from the require: neither the require nor,
// once the load is done, the first get holds a frame, and the keys read back as written
// (a value of the wrong type left out as it loads).
TEST_F( LumoraProgram, RequiringTheCloudOnABigStateHoldsNoFrame )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string padding( 100, 'v' );
	std::string kvs = "\n\t\t\"bad\": 5";
	int keys = 0;
	for ( ; kvs.size() < ( 10u << 20 ); keys++ )
	{
		kvs += ",\n\t\t\"k" + std::to_string( keys ) + "\": [\"s\", \"" + padding + std::to_string( keys ) + "\"]";
	}
	MakeDir( "sandbox/Library/Services/cloud" );
	WriteText( Path( "sandbox/Library/Services/cloud/state.json" ), "{\n\t\"kvs\": {" + kvs + "\n\t}\n}\n" );
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local socket = require "socket"
		local iCloud
		local n, last, gaps, required, got = 0, nil, {}, nil, nil
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			local now = socket.gettime()
			if last and n > 30 then gaps[#gaps + 1] = now - last end
			last = now
			if n == 40 then
				iCloud = require "plugin.iCloud"
				required = socket.gettime() - now
			elseif n == 280 then
				print( "k7", iCloud.get( "k7" ) )
				got = socket.gettime() - now
				print( "last", iCloud.get( "k)" + std::to_string( keys - 1 ) + R"(" ) )
				print( "bad", iCloud.get( "bad" ) )
			elseif n == 300 then
				table.sort( gaps )
				local median = gaps[math.floor( #gaps / 2 )]
				print( "ratios", string.format( "%.2f %.2f", required / median, got / median ) )
			end
		end )
	)" );
	const int status = RunInWindow( Path( "" ), "310" );
	const std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
	ASSERT_TRUE( WIFEXITED( status ) && 0 == WEXITSTATUS( status ) ) << err;
	EXPECT_THAT( out, HasSubstr( "k7\t" + padding + "7\n" ) );
	EXPECT_THAT( out, HasSubstr( "last\t" + padding + std::to_string( keys - 1 ) + "\n" ) );
	EXPECT_THAT( out, HasSubstr( "bad\tnil\n" ) );
	EXPECT_THAT( err, HasSubstr( "cloud/state.json: entries of the wrong type are left out" ) );
	const size_t at = out.find( "ratios\t" );
	ASSERT_NE( std::string::npos, at ) << out;
	// The require's and the first get's calls against the median frame: a parse of the file
	// in either takes tens of frames; with room for a loaded machine preempting a call once.
	char* rest = nullptr;
	const double required = strtod( out.c_str() + at + 7, &rest );
	const double got = strtod( rest, nullptr );
	EXPECT_LT( required, 3.0 ) << out;
	EXPECT_LT( got, 3.0 ) << out;
}

// Runs a shell script in a mount namespace of the test's own where disk is a small tmpfs
// whose sandbox's folders are made and which is then filled up; the script's commands
// follow. lumora( tag, frames ) is the command of a run on that sandbox, in the
// background: its process id goes to tag.pid, its status to tag.status once it ended.
class FullDisk : public LumoraProgram
{
	protected:
		std::string Sandbox() { return Path( "disk/sandbox" ); }

		// The game folder of a store game: the catalogue and its main.lua.
		void MakeStoreGame( const char* main )
		{
			MakeDir( "game" );
			WriteText( Path( "game/services.json" ), kCatalogue );
			WriteText( Path( "game/main.lua" ), main );
		}

		// Fills the sandbox's disk with Documents/filler.
		std::string Fill()
		{
			return "(dd if=/dev/zero of='" + Sandbox() + "/Documents/filler' bs=4k >/dev/null 2>&1; true)";
		}

		std::string Run( const std::string& tag, const char* frames )
		{
			const std::string t = Path( tag );
			return "'" + LumoraPath() + "' --headless --frames " + frames + " --sandbox '" + Sandbox() + "' '" + Path( "game" ) +
				"' >'" + t + ".out' 2>'" + t + ".err' & echo $! >'" + t + ".pid'; wait $!; echo $? >'" + t + ".status'; ";
		}

		pid_t StartOnFullDisk( const std::string& commands )
		{
			MakeDir( "disk" );
			const std::string sandbox = Sandbox();
			const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + Path( "disk" ) + "' && mkdir -p '" + sandbox +
				"/Documents' '" + sandbox + "/Library/Caches' '" + sandbox + "/tmp' && : >'" + sandbox + "/.lumora-run' && " + Fill() +
				" && " + commands;
			return Start( { "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script }, "disk", "/usr/bin/unshare" );
		}

		pid_t PidOf( const std::string& tag )
		{
			for ( int i = 0; i < 6000; i++ )
			{
				std::string text = ReadText( Path( tag + ".pid" ) );
				if ( ! text.empty() && '\n' == text.back() ) { return (pid_t)atol( text.c_str() ); }
				usleep( 10000 );
			}
			return 0;
		}
};

// The disk stays full to the end of the run: after the last attempt one error names each
// service whose changes were not written, the file that could not be written and what it
// keeps; the run ends with status 4, or with 128 + the signal that ended it. The analytics
// events that cannot be added are named by their own file.
TEST_F( FullDisk, ARunEndingWithStateItCouldNotWriteSaysSoInItsStatus )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local analytics = require "plugin.googleAnalytics.v2"
		iCloud.set( "key", "lost" )
		analytics.logEvent( "started" )
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if n == 3 then print( "ready" ) end
		end )
	)" );
	const pid_t disk = StartOnFullDisk( Run( "ended", "5" ) + Run( "signalled", "100000" ) );
	ASSERT_TRUE( WaitForOutput( "signalled", "ready\n" ) ) << ReadText( Path( "signalled.err" ) );
	ASSERT_EQ( 0, kill( PidOf( "signalled" ), SIGTERM ) );
	Result r = Finish( disk, "disk" );
	ASSERT_EQ( 0, r.status ) << r.err;

	const std::string services = Sandbox() + "/Library/Services";
	struct Case
	{
		const char* tag;
		const char* status;
	};
	const Case cases[] = { { "ended", "4\n" }, { "signalled", "143\n" } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.tag );
		const std::string err = ReadText( Path( std::string( c.tag ) + ".err" ) );
		EXPECT_EQ( c.status, ReadText( Path( std::string( c.tag ) + ".status" ) ) ) << err;
		EXPECT_THAT( err, HasSubstr( "lumora: warning: the simulated analytics service cannot write '" + services +
			"/analytics/events.jsonl': No space left on device; it tries again\n" ) );
		const std::string error = "lumora: error: the run ends with changes of the simulated analytics, cloud services not written ('" +
			services + "/analytics/events.jsonl': No space left on device, the lines to add are lost; '" + services +
			"/cloud/state.json': No space left on device, nothing of it was written before)\n";
		EXPECT_THAT( err, HasSubstr( error ) );
		EXPECT_EQ( err.find( "lumora: error:" ), err.rfind( "lumora: error:" ) ) << "one error";
	}
}

// A purchase made while the disk is full is not delivered while its identifier cannot be
// kept: a run killed then (SIGKILL) and a later run with room never show the game one
// identifier twice.
TEST_F( FullDisk, ATransactionIdentifierTheGameHeardIsNeverGivenAgain )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeStoreGame( R"(
		local store = require "store"
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier )
			if t.state == "purchased" then store.finishTransaction( t ) end
		end )
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if n == 2 then store.purchase( { "coins" } ) end
			if n == 30 then print( "ready" ) end
		end )
	)" );
	const std::string sandbox = Sandbox();
	const pid_t disk = StartOnFullDisk( Run( "killed", "100000" ) + "flock -w 30 '" + sandbox + "/.lumora-run' true; rm -f '" +
		sandbox + "/Documents/filler'; " + Run( "next", "10" ) );
	ASSERT_TRUE( WaitForOutput( "killed", "ready\n" ) ) << ReadText( Path( "killed.err" ) );
	ASSERT_EQ( 0, kill( PidOf( "killed" ), SIGKILL ) );
	Result r = Finish( disk, "disk" );
	ASSERT_EQ( 0, r.status ) << r.err;

	const std::string killed = ReadText( Path( "killed.out" ) ), next = ReadText( Path( "next.out" ) );
	EXPECT_EQ( "0\n", ReadText( Path( "next.status" ) ) ) << ReadText( Path( "next.err" ) );
	EXPECT_THAT( next, HasSubstr( "heard\tcoins\tpurchased\t" ) );
	// What the game heard: its "heard" lines end with the identifier.
	for ( const std::string id : { "1000000000000001", "1000000000000002" } )
	{
		SCOPED_TRACE( id );
		const std::string heard = "\t" + id + "\n";
		EXPECT_FALSE( killed.find( heard ) != std::string::npos && next.find( heard ) != std::string::npos ) << killed << next;
	}
}

// The identifiers of the transactions a game's output says it heard ("heard" lines ending
// with one).
std::set< std::string >
HeardIdentifiers( const std::string& out )
{
	std::set< std::string > ids;
	for ( size_t at = out.find( "heard\t" ); std::string::npos != at; at = out.find( "heard\t", at + 1 ) )
	{
		const size_t end = out.find( '\n', at );
		const std::string line = out.substr( at, std::string::npos == end ? std::string::npos : end - at );
		ids.insert( line.substr( line.rfind( '\t' ) + 1 ) );
	}
	return ids;
}

// A restore on a full disk tells the game no identifier a later run can give again: one
// whose run filled the disk after the store loaded hears the restored castle at once (from
// the identifiers the store reserved on disk as it loaded), one that loaded on the full
// disk does not hear it while nothing can be kept. Each run is killed (SIGKILL); the next
// run, with room, restores and buys under identifiers the game never heard before.
TEST_F( FullDisk, ARestoredTransactionsIdentifierIsNeverGivenAgain )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeStoreGame( R"(
		local store = require "store"
		local f = io.open( system.pathForFile( "mode", system.DocumentsDirectory ) )
		local mode = f:read( "*l" )
		f:close()
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier )
			if t.state == "purchased" or t.state == "restored" then store.finishTransaction( t ) end
		end )
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if n == 2 and mode == "buy" then store.purchase( { "castle" } ) end
			if n == 2 and mode == "fill" then
				local filler = io.open( system.pathForFile( "filler-game", system.DocumentsDirectory ), "wb" )
				filler:setvbuf( "no" )
				local block = string.rep( "x", 4096 )
				while filler:write( block ) do end
				filler:close()
				print( "full" )
			end
			if n == 2 and mode ~= "buy" then store.restore() end
			if n == 2 and mode == "next" then store.purchase( { "coins" } ) end
			if n == 30 then print( "ready" ) end
		end )
	)" );
	const std::string documents = Sandbox() + "/Documents";
	struct Case
	{
		const char* name;
		bool fullBeforeLoad;
	};
	const Case cases[] = { { "full-after-load", false }, { "full-before-load", true } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string tag = c.name;
		const std::string mode = " >'" + documents + "/mode'; ";
		const std::string script = "rm -f '" + documents + "/filler'; echo buy" + mode + Run( tag + "-first", "10" ) +
			( c.fullBeforeLoad ? "echo restore" + mode + Fill() + "; " : "echo fill" + mode ) + Run( tag + "-killed", "100000" ) +
			"flock -w 30 '" + Sandbox() + "/.lumora-run' true; rm -f '" + documents + "/filler' '" + documents + "/filler-game'; " +
			"echo next" + mode + Run( tag + "-next", "10" );
		const pid_t disk = StartOnFullDisk( script );
		ASSERT_TRUE( WaitForOutput( tag + "-killed", "ready\n" ) ) << ReadText( Path( tag + "-killed.err" ) );
		ASSERT_EQ( 0, kill( PidOf( tag + "-killed" ), SIGKILL ) );
		Result r = Finish( disk, "disk" );
		ASSERT_EQ( 0, r.status ) << r.err;

		const std::string first = ReadText( Path( tag + "-first.out" ) );
		const std::string killed = ReadText( Path( tag + "-killed.out" ) ), next = ReadText( Path( tag + "-next.out" ) );
		EXPECT_THAT( first, HasSubstr( "heard\tcastle\tpurchased\t1000000000000001\n" ) );
		if ( c.fullBeforeLoad ) { EXPECT_THAT( killed, Not( HasSubstr( "heard\tcastle\trestored" ) ) ) << "nothing could be kept"; }
		else
		{
			EXPECT_THAT( killed, HasSubstr( "full\n" ) );
			EXPECT_THAT( killed, HasSubstr( "heard\tcastle\trestored\t" ) ) << "told at once on the full disk";
		}
		EXPECT_EQ( "0\n", ReadText( Path( tag + "-next.status" ) ) ) << ReadText( Path( tag + "-next.err" ) );
		EXPECT_THAT( next, HasSubstr( "heard\tcastle\trestored\t" ) );
		EXPECT_THAT( next, HasSubstr( "heard\tcoins\tpurchased\t" ) );
		for ( const std::string& id : HeardIdentifiers( killed ) )
		{
			EXPECT_EQ( 0u, HeardIdentifiers( next ).count( id ) ) << id << " heard twice\n" << killed << next;
		}
	}
}

} // namespace
