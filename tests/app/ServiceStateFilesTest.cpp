// The simulated services' state files when something went wrong with them: damaged or
// huge files are kept aside and never overwritten, a run that ends with changes it could
// not write says so in its status, and a transaction identifier the game heard is never
// given again.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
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
		"' " + LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 120 '" + XvfbRun() + "' -a '" +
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

// The bound a state file may hold applies to its text before a zero tail (a crash on some
// file systems, a file extended): JSON followed by zero bytes to past the bound, even to a
// gigabyte, is read with the zero bytes reported, and the run's memory stays far below the
// file's size. A file whose text goes past the bound is not read: it is kept aside as too
// large.
TEST_F( LumoraProgram, AHugeStateFileIsNotReadAndAZeroTailIsLeftOut )
{
	MakeDir( "game" );
	const std::string folder = MakeDir( "sandbox/Library/Services/cloud" );
	const std::string state = folder + "/state.json";
	const std::vector< std::string > args = { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), Path( "game" ) };

	// Made by a first run: 1000 keys.
	WriteText( Path( "game/main.lua" ), "local iCloud = require 'plugin.iCloud' for i = 1, 1000 do iCloud.set( 'key' .. i, i ) end" );
	ASSERT_EQ( 0, Lumora( args ).status );
	const std::string written = ReadText( state );
	ASSERT_THAT( written, HasSubstr( "\"key1000\"" ) );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "kept", iCloud.get( "key1" ), iCloud.get( "key1000" ) )
		iCloud.set( "now", 1 )
	)" );
	const Result small = Lumora( args );
	ASSERT_EQ( 0, small.status ) << small.err;

	// Zero bytes (sparse: no disk is used) to 256 MiB + 1 byte, and to 1 GiB.
	for ( const off_t size : { ( (off_t)256 << 20 ) + 1, (off_t)1 << 30 } )
	{
		SCOPED_TRACE( size );
		const size_t text = ReadText( state ).size();
		ASSERT_EQ( 0, truncate( state.c_str(), size ) );
		Result r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "kept\t1\t1000\n", r.out ) << "the JSON before the zero bytes is read";
		EXPECT_THAT( r.err, HasSubstr( state + ": ends in " + std::to_string( size - (off_t)text ) + " zero bytes, which are left out" ) );
		EXPECT_EQ( std::string::npos, ReadText( state ).find( '\0' ) );
		EXPECT_TRUE( NamesStartingWith( folder, "state.json.damaged-" ).empty() );
		// Far below the file's size: the run's usual peak, not a copy of the file.
		EXPECT_LT( r.peakKilobytes, small.peakKilobytes * 2 ) << "peak " << r.peakKilobytes << " KiB, usual " << small.peakKilobytes;
	}

	// One byte of text at the end of a gigabyte: too large, not read.
	ASSERT_EQ( 0, truncate( state.c_str(), ( (off_t)1 << 30 ) - 1 ) );
	FILE* f = fopen( state.c_str(), "ab" );
	ASSERT_NE( nullptr, f );
	fputc( ' ', f );
	fclose( f );
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "kept\tnil\tnil\n", r.out );
	std::vector< std::string > aside = NamesStartingWith( folder, "state.json.damaged-" );
	ASSERT_EQ( 1u, aside.size() );
	EXPECT_THAT( r.err, HasSubstr( state + ": larger than the 256 MiB a state file may hold; it is kept as '" + folder + "/" +
		aside[0] + "'" ) );
	struct stat info;
	ASSERT_EQ( 0, stat( ( folder + "/" + aside[0] ).c_str(), &info ) );
	EXPECT_EQ( (off_t)1 << 30, info.st_size );
	EXPECT_LT( r.peakKilobytes, small.peakKilobytes * 2 ) << "peak " << r.peakKilobytes << " KiB, usual " << small.peakKilobytes;
	EXPECT_THAT( ReadText( state ), HasSubstr( "\"now\"" ) ) << "replaced once the copy was kept";
}

// A state the game grows past the bound a state file may hold is never written: the next
// start would refuse it. synchronize() answers false, the run ends with status 4 saying
// why, and the next run reads what the file held before, with no warning. The bound is
// lowered to 8 MiB for the test (LUMORA_TEST_STATE_MIB): the same path as 300 keys of 1 MiB
// past 256 MiB, without writing that much.
TEST_F( LumoraProgram, AStateGrownPastTheBoundIsNotWrittenAndTheGameIsTold )
{
	ScopedVariable bound( "LUMORA_TEST_STATE_MIB", "8" );
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		iCloud.set( "small", "kept" )
		print( "saved", iCloud.synchronize() )
		local value = string.rep( "v", 1048576 )
		for i = 1, 10 do iCloud.set( "big" .. i, value ) end
		print( "grown", iCloud.synchronize() )
	)" );
	const std::vector< std::string > args = { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	const std::string folder = Path( "sandbox/Library/Services/cloud" );
	Result r = Lumora( args );
	EXPECT_EQ( 4, r.status ) << r.err;
	EXPECT_EQ( "saved\ttrue\ngrown\tfalse\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: the simulated cloud service cannot write '" + folder +
		"/state.json': the state would be larger than the 8 MiB a state file may hold; its changes are not saved\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: error: the run ends with changes of the simulated cloud service not written ('" + folder +
		"/state.json': the state would be larger than the 8 MiB a state file may hold, it keeps what was written before)\n" ) );
	struct stat info;
	ASSERT_EQ( 0, stat( ( folder + "/state.json" ).c_str(), &info ) );
	EXPECT_LT( info.st_size, 4096 );

	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "read", iCloud.get( "small" ), iCloud.get( "big1" ) ~= nil )
	)" );
	r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "read\tkept\tfalse\n", r.out );
	EXPECT_EQ( "", r.err );
	EXPECT_EQ( std::vector< std::string >{ "state.json" }, Names( folder ) );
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

		// setup runs before the disk is filled.
		pid_t StartOnFullDisk( const std::string& commands, const std::string& setup = "true" )
		{
			return StartOnDisk( "512k", setup + " && " + Fill() + " && " + commands );
		}

		// The same on a disk of the size given (not filled).
		pid_t StartOnDisk( const char* size, const std::string& commands )
		{
			MakeDir( "disk" );
			const std::string sandbox = Sandbox();
			const std::string script = "mount -t tmpfs -o size=" + std::string( size ) + " tmpfs '" + Path( "disk" ) + "' && mkdir -p '" +
				sandbox + "/Documents' '" + sandbox + "/Library/Caches' '" + sandbox + "/Library/Services/store' '" + sandbox +
				"/tmp' && : >'" + sandbox + "/.lumora-run' && " + commands;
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

// The analytics events at their bound (lowered to 16 MiB here) on a full disk, with the
// events of hundreds of frames waiting: each try to add them fails at once, without copying
// the newest half of the file (which needs room the disk does not have), and an ending
// signal ends the run within moments, the loss named and the file as it was.
TEST_F( FullDisk, EventsAtTheirBoundOnAFullDiskHoldUpNoEnding )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	ScopedVariable bound( "LUMORA_TEST_STATE_MIB", "16" );
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local analytics = require "plugin.googleAnalytics.v2"
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			analytics.logEvent( "frame" )
			if n == 300 then print( "ready" ) end
		end )
	)" );
	const std::string folder = Sandbox() + "/Library/Services/analytics";
	const std::string events = folder + "/events.jsonl";
	const off_t size = ( 16 << 20 ) - 5;
	const pid_t disk = StartOnDisk( "24m", "mkdir -p '" + folder + "' && yes '{\"name\":\"old\"}' | head -c " + std::to_string( size ) +
		" >'" + events + "' && " + Fill() + " && stat -c %y '" + folder + "' >'" + Path( "before" ) + "' && " + Run( "signalled", "100000" ) +
		"stat -c %y '" + folder + "' >'" + Path( "after" ) + "'; stat -c %s '" + events + "' >'" + Path( "size" ) + "'" );
	ASSERT_TRUE( WaitForOutput( "signalled", "ready\n" ) ) << ReadText( Path( "signalled.err" ) );
	const pid_t pid = PidOf( "signalled" );
	ASSERT_EQ( 0, kill( pid, SIGTERM ) );
	// Ten seconds at most: a run that still saves then is ended, and the test fails.
	bool ended = false;
	for ( int i = 0; i < 1000 && ! ended; i++ )
	{
		ended = ! ReadText( Path( "signalled.status" ) ).empty();
		if ( ! ended ) { usleep( 10000 ); }
	}
	if ( ! ended ) { kill( pid, SIGKILL ); }
	Result r = Finish( disk, "disk" );
	ASSERT_EQ( 0, r.status ) << r.err;
	const std::string err = ReadText( Path( "signalled.err" ) );
	EXPECT_TRUE( ended ) << "still saving 10 s after SIGTERM";
	EXPECT_EQ( "143\n", ReadText( Path( "signalled.status" ) ) ) << err;
	EXPECT_THAT( err, HasSubstr( "lumora: warning: the simulated analytics service cannot write '" + events +
		"': No space left on device; it tries again\n" ) );
	EXPECT_THAT( err, HasSubstr( "lumora: error: the run ends with changes of the simulated analytics service not written ('" + events +
		"': No space left on device, the lines to add are lost)\n" ) );
	EXPECT_EQ( std::to_string( size ) + "\n", ReadText( Path( "size" ) ) ) << "left as it was";
	// A copy of the newest lines would have been made beside it (and removed): none was tried.
	EXPECT_EQ( ReadText( Path( "before" ) ), ReadText( Path( "after" ) ) ) << "the folder changed";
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
	const pid_t disk = StartOnFullDisk( Run( "killed", "100000" ) + "flock -w 30 '" + sandbox + "' true; rm -f '" +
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

// The text of a store's state file holding count unfinished purchases of coins (identifiers
// 1 to count, receipts of receiptBytes) and its counter past them; cut short by 4 bytes.
std::string
DamagedStoreState( int count, size_t receiptBytes )
{
	std::string text = "{\n\t\"nextTransaction\": " + std::to_string( count + 1 ) + ",\n\t\"transactions\": [";
	for ( int i = 1; i <= count; i++ )
	{
		char id[32];
		snprintf( id, sizeof( id ), "1000000%09d", i );
		text += std::string( i > 1 ? "," : "" ) + "\n\t\t{ \"identifier\": \"" + id + "\", \"productIdentifier\": \"coins\", "
			"\"quantity\": 1, \"state\": \"purchased\", \"date\": \"2026-01-01 12:00:00 +0000\", \"receipt\": \"" +
			std::string( receiptBytes, 'r' ) + "\", \"finished\": false }";
	}
	text += "\n\t]\n}\n";
	return text.substr( 0, text.size() - 4 );
}

// A store game that hears its transactions (finishing none) and buys a castle at frame 2.
const char kHearAndBuy[] = R"(
	local store = require "store"
	store.init( function( e )
		local t = e.transaction
		print( "heard", t.productIdentifier, t.state, t.identifier )
	end )
	local n = 0
	Runtime:addEventListener( "enterFrame", function()
		n = n + 1
		if n == 2 then store.purchase( { "castle" } ) end
		if n == 8 then print( "ready" ) end
	end )
)";

// What a run after a damaged store file must show: each of its count unfinished purchases
// told again, and the castle bought under an identifier none of them had.
void
ExpectStoreKept( const std::string& out, int count )
{
	for ( int i = 1; i <= count; i++ )
	{
		char id[32];
		snprintf( id, sizeof( id ), "1000000%09d", i );
		EXPECT_THAT( out, HasSubstr( "heard\tcoins\tpurchased\t" + std::string( id ) + "\n" ) ) << "told again";
	}
	const size_t at = out.find( "heard\tcastle\tpurchased\t" );
	ASSERT_NE( std::string::npos, at ) << out;
	EXPECT_GT( atoll( out.c_str() + at + 23 ), 1000000000000000LL + count ) << "an identifier given before\n" << out;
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
			"flock -w 30 '" + Sandbox() + "' true; rm -f '" + documents + "/filler' '" + documents + "/filler-game'; " +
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

// A damaged store file on a full disk: the run cannot write what it read back of it, so the
// file stays in its place (a copy of it kept aside) and the run ends with status 4. The next
// run, with room, reads it again: the unfinished purchase is told again and no identifier
// is given twice.
TEST_F( FullDisk, ADamagedStoreStaysUntilWhatReplacesItIsWritten )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeStoreGame( kHearAndBuy );
	WriteText( Path( "damaged.json" ), DamagedStoreState( 1, 100 ) );
	const std::string store = Sandbox() + "/Library/Services/store";
	const pid_t disk = StartOnFullDisk( Run( "full", "10" ) + "rm -f '" + Sandbox() + "/Documents/filler'; " + Run( "room", "10" ),
		"cp '" + Path( "damaged.json" ) + "' '" + store + "/state.json'" );
	Result r = Finish( disk, "disk" );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "4\n", ReadText( Path( "full.status" ) ) ) << ReadText( Path( "full.err" ) );
	EXPECT_EQ( "0\n", ReadText( Path( "room.status" ) ) ) << ReadText( Path( "room.err" ) );
	EXPECT_THAT( ReadText( Path( "room.err" ) ), HasSubstr( "the simulated store service keeps 1 transaction it could read" ) );
	const std::string full = ReadText( Path( "full.out" ) ), room = ReadText( Path( "room.out" ) );
	ExpectStoreKept( room, 1 );
	for ( const std::string& id : HeardIdentifiers( full ) )
	{
		EXPECT_TRUE( "1000000000000001" == id || ! HeardIdentifiers( room ).count( id ) ) << id << " given twice\n" << full << room;
	}
}

// Waits (two minutes at most) until a file whose name holds part is made in, or moved into,
// a folder the inotify descriptor watch watches; answers whether one was.
bool
WaitForFileNamed( int watch, const char* part )
{
	alignas( struct inotify_event ) char buffer[4096];
	pollfd ready = { watch, POLLIN, 0 };
	while ( 1 == poll( &ready, 1, 120000 ) )
	{
		const ssize_t got = read( watch, buffer, sizeof( buffer ) );
		for ( ssize_t at = 0; at < got; )
		{
			const struct inotify_event* e = reinterpret_cast< const struct inotify_event* >( buffer + at );
			if ( e->len > 0 && strstr( e->name, part ) ) { return true; }
			at += (ssize_t)( sizeof( struct inotify_event ) + e->len );
		}
	}
	return false;
}

// A store file of which the run kept a damaged copy aside and then was killed (SIGKILL) as it
// wrote what it read back: the next run finds the file again (or what replaced it, whole),
// tells every unfinished purchase again and gives no identifier twice.
TEST_F( LumoraProgram, AStoreSalvageKilledInItsWindowLosesNothing )
{
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), kHearAndBuy );
	const std::string store = MakeDir( "sandbox/Library/Services/store" );
	// Big receipts: writing what is read back takes a while.
	WriteText( store + "/state.json", DamagedStoreState( 4, 2 << 20 ) );
	const int watch = inotify_init1( IN_CLOEXEC );
	ASSERT_GE( watch, 0 );
	ASSERT_GE( inotify_add_watch( watch, store.c_str(), IN_CREATE | IN_MOVED_TO ), 0 );
	const std::vector< std::string > args = { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	const pid_t pid = Start( args, "killed" );
	// Killed as soon as the copy is there.
	const bool copied = WaitForFileNamed( watch, "state.json.damaged-" );
	if ( copied ) { kill( pid, SIGKILL ); }
	close( watch );
	Result killed = Finish( pid, "killed" );
	ASSERT_TRUE( copied ) << killed.err;
	ASSERT_EQ( 128 + SIGKILL, killed.status ) << killed.err;

	Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	ExpectStoreKept( r.out, 4 );
	EXPECT_EQ( 1u, NamesStartingWith( store, "state.json.damaged-" ).size() ) << "the same copy";
}

// A store file over the bound still gives its transactions and its counter: one whose JSON
// is followed by zero bytes to past 256 MiB is read, one padded past 256 MiB is read back
// as a damaged one.
TEST_F( LumoraProgram, AStoreFileOverTheBoundKeepsItsTransactions )
{
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), kHearAndBuy );
	const std::string store = Path( "sandbox/Library/Services/store" );
	const std::string state = store + "/state.json";
	struct Case
	{
		const char* name;
		const char* pad; // the last byte, after zero bytes to 256 MiB
		const char* warning;
	};
	const Case cases[] = { { "a zero tail", "", "zero bytes, which are left out" },
		{ "padded", " ", "larger than the 256 MiB a state file may hold; it is kept as" } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		ASSERT_EQ( 0, system( ( "rm -rf '" + store + "'" ).c_str() ) );
		MakeDir( "sandbox/Library/Services/store" );
		std::string text = DamagedStoreState( 2, 100 );
		text += "]}\n"; // whole
		WriteText( state, text );
		ASSERT_EQ( 0, truncate( state.c_str(), ( (off_t)256 << 20 ) + ( *c.pad ? 0 : 4096 ) ) );
		FILE* f = fopen( state.c_str(), "ab" );
		ASSERT_NE( nullptr, f );
		fputs( c.pad, f );
		fclose( f );
		Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( c.warning ) );
		ExpectStoreKept( r.out, 2 );
	}
}

// Runs the command as an unprivileged user (a user namespace of its own); false when user
// namespaces cannot be made here.
bool
CanRunUnprivileged()
{
	return 0 == system( "unshare --user --map-user=1000 --map-group=1000 true >/dev/null 2>&1" );
}

// A state file the run could not read (mode 000 for an unprivileged user), a pipe or a link
// in its place, and a damaged file that could not be kept aside (its folder read-only at the
// start, writable by the time the game sets a key) are left exactly as they were: the game
// is told its change is not saved (synchronize() false) and the run ends with status 4, or
// by the signal that ended it.
TEST_F( LumoraProgram, AStateFileNotReadIsNeverReplaced )
{
	if ( ! CanRunUnprivileged() ) { GTEST_SKIP() << "no user namespaces here"; }
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "loaded", iCloud.get( "key" ) )
		local go = system.pathForFile( "go", system.DocumentsDirectory )
		local done = false
		Runtime:addEventListener( "enterFrame", function()
			local f = not done and io.open( go )
			if f then
				f:close()
				done = true
				iCloud.set( "key", "new" )
				print( "saved", iCloud.synchronize() )
			end
		end )
	)" );
	const std::string kept = "{\n\t\"kvs\": {\n\t\t\"key\": [\"s\", \"old\"]\n\t}\n}\n";
	struct Case
	{
		const char* name;
		const char* warning;
		bool waits; // the folder is made writable once the game loaded
	};
	const Case cases[] = {
		{ "unreadable", "state.json: Permission denied; the simulated cloud service starts afresh and leaves the file as it is", false },
		{ "pipe", "state.json: not a regular file; the simulated cloud service starts afresh and leaves the file as it is", false },
		{ "link", "state.json: a symbolic link, which lumora does not follow; the simulated cloud service starts afresh", false },
		{ "damaged", "state.json: not valid JSON (line 2); it could not be kept aside (Permission denied) and the simulated cloud "
			"service starts afresh and leaves the file as it is", true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string tag = c.name;
		const std::string sandbox = Path( tag );
		const std::string folder = MakeDir( tag + "/Library/Services/cloud" );
		const std::string state = folder + "/state.json";
		MakeDir( tag + "/Documents" );
		const std::string name = c.name;
		if ( "unreadable" == name )
		{
			WriteText( state, kept );
			ASSERT_EQ( 0, chmod( state.c_str(), 0 ) );
		}
		else if ( "pipe" == name ) { ASSERT_EQ( 0, mkfifo( state.c_str(), 0644 ) ); }
		else if ( "link" == name )
		{
			WriteText( Path( tag + "/outside.json" ), kept );
			ASSERT_EQ( 0, symlink( Path( tag + "/outside.json" ).c_str(), state.c_str() ) );
		}
		else
		{
			WriteText( state, "{\n\t\"kvs\": {" );
			ASSERT_EQ( 0, chmod( folder.c_str(), 0555 ) );
		}
		if ( ! c.waits ) { WriteText( sandbox + "/Documents/go", "" ); }
		struct stat before;
		ASSERT_EQ( 0, lstat( state.c_str(), &before ) );
		const std::string bytes = S_ISREG( before.st_mode ) ? ReadText( state ) : std::string();
		const pid_t pid = Start( { "--user", "--map-user=1000", "--map-group=1000", LumoraPath(), "--headless", "--frames",
			c.waits ? "100000" : "5", "--sandbox", sandbox, Path( "game" ) }, tag, "/usr/bin/unshare" );
		if ( c.waits )
		{
			EXPECT_TRUE( WaitForOutput( tag, "loaded\t" ) ) << ReadText( Path( tag + ".err" ) );
			EXPECT_EQ( 0, chmod( folder.c_str(), 0755 ) );
			WriteText( sandbox + "/Documents/go", "" );
			EXPECT_TRUE( WaitForOutput( tag, "saved\t" ) ) << ReadText( Path( tag + ".err" ) );
			kill( pid, SIGTERM );
		}
		Result r = Finish( pid, tag );
		EXPECT_EQ( c.waits ? 128 + SIGTERM : 4, r.status ) << r.err;
		EXPECT_EQ( "loaded\tnil\nsaved\tfalse\n", r.out ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( c.warning ) );
		EXPECT_THAT( r.err, HasSubstr( "lumora: error: the run ends with changes of the simulated cloud service not written ('" + state +
			"': it " ) );
		struct stat after;
		ASSERT_EQ( 0, lstat( state.c_str(), &after ) );
		EXPECT_EQ( before.st_ino, after.st_ino ) << "the same file";
		EXPECT_EQ( before.st_mode, after.st_mode );
		if ( S_ISREG( after.st_mode ) ) { EXPECT_EQ( bytes, ReadText( state ) ); }
		if ( "link" == name ) { EXPECT_EQ( kept, ReadText( Path( tag + "/outside.json" ) ) ); }
		EXPECT_TRUE( NamesStartingWith( folder, "state.json.damaged-" ).empty() );
		chmod( state.c_str(), 0644 );
	}
}

// Runs that each find the cloud's file damaged on a small disk: the damaged copies kept are
// bounded (the oldest removed, each removal named), so every run saves its change.
TEST_F( FullDisk, DamagedCopiesNeverFillTheDisk )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local f = io.open( system.pathForFile( "run", system.DocumentsDirectory ) )
		local run = f:read( "*l" )
		f:close()
		iCloud.set( "run", run )
		print( "saved", run, iCloud.synchronize() )
	)" );
	const std::string sandbox = Sandbox();
	const std::string folder = sandbox + "/Library/Services/cloud";
	const pid_t disk = StartOnDisk( "4m", "mkdir -p '" + folder + "' && for i in $(seq 1 20); do yes x | head -c 300000 >'" + folder +
		"/state.json'; echo $i >'" + sandbox + "/Documents/run'; '" + LumoraPath() + "' --headless --frames 2 --sandbox '" + sandbox +
		"' '" + Path( "game" ) + "' >>'" + Path( "runs.out" ) + "' 2>>'" + Path( "runs.err" ) + "'; echo $? >>'" + Path( "runs.status" ) +
		"'; done; ls '" + folder + "' >'" + Path( "names" ) + "'; cat '" + folder + "/state.json' >'" + Path( "last.json" ) + "'" );
	Result r = Finish( disk, "disk" );
	ASSERT_EQ( 0, r.status ) << r.err;
	std::string statuses;
	const std::string out = ReadText( Path( "runs.out" ) ), err = ReadText( Path( "runs.err" ) );
	for ( int i = 1; i <= 20; i++ )
	{
		statuses += "0\n";
		EXPECT_THAT( out, HasSubstr( "saved\t" + std::to_string( i ) + "\ttrue\n" ) );
	}
	EXPECT_EQ( statuses, ReadText( Path( "runs.status" ) ) ) << err;
	EXPECT_THAT( ReadText( Path( "last.json" ) ), HasSubstr( "\"20\"" ) );
	const std::string names = ReadText( Path( "names" ) );
	const size_t copies = Count( names, "state.json.damaged-" );
	EXPECT_GE( copies, 1u );
	EXPECT_LE( copies, 4u ) << names;
	EXPECT_EQ( 20 - copies, Count( err, ": removed, an older damaged copy of state.json than the 4 newest" ) ) << err;
}

// The analytics events file holds at most what a state file may (lowered to 1 MiB here):
// past that its oldest events are dropped as the run adds new ones, with a warning, and the
// control module's state query answers the newest, the run's own included. A file ending in
// zero bytes (a crash on some file systems) has them cut before the run adds its events, so
// none hides behind them, and a gigabyte of them costs the run a fraction of its size.
TEST_F( LumoraProgram, TheAnalyticsEventsAreBoundedWhenWritten )
{
	ScopedVariable bound( "LUMORA_TEST_STATE_MIB", "1" );
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local analytics = require "plugin.googleAnalytics.v2"
		local services = require "lumora.services"
		local f = io.open( system.pathForFile( "range", system.DocumentsDirectory ) )
		local first, last = f:read( "*n", "*n" )
		f:close()
		for i = first, last do analytics.logEvent( "e" .. i, { padding = string.rep( "p", 500 ) } ) end
		local events = services.state( "analytics" ).events
		print( "events", #events > 0 and events[1].name, #events > 0 and events[#events].name )
	)" );
	const std::string folder = MakeDir( "sandbox/Library/Services/analytics" );
	MakeDir( "sandbox/Documents" );
	const std::string events = folder + "/events.jsonl";
	const std::vector< std::string > args = { "--headless", "--frames", "2", "--service-control", "--sandbox", Path( "sandbox" ),
		Path( "game" ) };

	// 3000 events of about 530 bytes: 1.5 MiB, in two runs.
	WriteText( Path( "sandbox/Documents/range" ), "1 1500\n" );
	Result r = Lumora( args );
	ASSERT_EQ( 0, r.status ) << r.err;
	ASSERT_EQ( "events\te1\te1500\n", r.out ) << r.err;
	WriteText( Path( "sandbox/Documents/range" ), "1501 3000\n" );
	r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: " + events + ": would grow past the 1 MiB it may hold; its " ) );
	EXPECT_THAT( r.err, HasSubstr( " oldest lines are dropped\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "\te3000\n" ) ) << "the run's own last event";
	EXPECT_THAT( r.out, Not( HasSubstr( "events\te1\t" ) ) ) << "the oldest dropped";
	struct stat info;
	ASSERT_EQ( 0, stat( events.c_str(), &info ) );
	EXPECT_LE( info.st_size, 1 << 20 );
	const std::string text = ReadText( events );
	EXPECT_EQ( 0, text.compare( 0, 9, "{\"name\":\"" ) ) << "whole lines are kept";

	// One event, then a gigabyte of zero bytes (sparse).
	WriteText( Path( "sandbox/Documents/range" ), "1 1\n" );
	WriteText( events, "{\"name\":\"first\"}\n" );
	const Result small = Lumora( args );
	ASSERT_EQ( "events\tfirst\te1\n", small.out ) << small.err;
	ASSERT_EQ( 0, truncate( events.c_str(), (off_t)1 << 30 ) );
	r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "events\tfirst\te1\n", r.out ) << "the event added after the zero bytes";
	EXPECT_THAT( r.err, HasSubstr( events + ": ends in " ) );
	EXPECT_EQ( std::string::npos, ReadText( events ).find( '\0' ) );
	EXPECT_LT( r.peakKilobytes, small.peakKilobytes + 64 * 1024 ) << "peak " << r.peakKilobytes << " KiB, usual " << small.peakKilobytes;
}

// What stands where a service keeps a file and is not a regular file (here a pipe: the
// analytics events, the store's receipt, a cloud document) is left as it is and holds up
// nothing: the run ends on its own, the cloud's key is on disk, the file is named in a
// warning and in the end's error, and the run ends with status 4.
TEST_F( LumoraProgram, APipeInAServicesFileHoldsUpNothing )
{
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local analytics = require "plugin.googleAnalytics.v2"
		local iap = require "plugin.apple.iap"
		iap.init( function( e )
			if e.transaction then print( "heard", e.transaction.productIdentifier, e.transaction.state ) end
		end )
		print( "receipt", iap.receiptRawData() )
		-- More than a pipe holds (64 KiB): a writer that wrote into one would wait for good.
		for i = 1, 200 do analytics.logEvent( "started", { padding = string.rep( "p", 500 ) } ) end
		iCloud.docWrite{ filename = "save.bin", contents = "game", onComplete = function( e ) print( "written", e.isError ) end }
		iCloud.set( "key", "kept" )
		print( "saved", iCloud.synchronize() )
		iap.purchase( "coins" )
	)" );
	const char* const places[] = { "analytics/events.jsonl", "store/receipt.json", "cloud/containers/iCloud.game/Documents/save.bin" };
	for ( const char* place : places )
	{
		SCOPED_TRACE( place );
		const std::string services = Path( "sandbox/Library/Services" );
		ASSERT_EQ( 0, system( ( "rm -rf '" + Path( "sandbox" ) + "'" ).c_str() ) );
		const std::string pipe = services + "/" + place;
		MakeDir( std::string( "sandbox/Library/Services/" ) + place );
		ASSERT_EQ( 0, rmdir( pipe.c_str() ) );
		ASSERT_EQ( 0, mkfifo( pipe.c_str(), 0644 ) );
		Result r = Finish( Start( { "-k", "5", "60", LumoraPath(), "--headless", "--frames", "5", "--sandbox", Path( "sandbox" ),
			Path( "game" ) }, "run", "/usr/bin/timeout" ) );
		EXPECT_EQ( 4, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "receipt\tnil\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "saved\ttrue\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\n" ) );
		EXPECT_THAT( ReadText( services + "/cloud/state.json" ), HasSubstr( "\"kept\"" ) );
		EXPECT_THAT( r.err, HasSubstr( "cannot write '" + pipe + "': not a regular file;" ) );
		EXPECT_THAT( r.err, HasSubstr( "lumora: error: the run ends with changes of the simulated " ) );
		EXPECT_THAT( r.err, HasSubstr( "'" + pipe + "': not a regular file, " ) );
		struct stat info;
		ASSERT_EQ( 0, lstat( pipe.c_str(), &info ) );
		EXPECT_TRUE( S_ISFIFO( info.st_mode ) ) << "left as it is";
	}
}

// A store whose state file is left as it is (a pipe, a folder or a link in its place) keeps
// nothing of the run, yet the game hears its purchase as for any change not saved: at once,
// and the run ends with status 4 naming the file, which stays as it was.
TEST_F( LumoraProgram, AStoreThatCannotWriteItsStateStillTellsThePurchase )
{
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), R"(
		local store = require "store"
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state )
			if t.state == "purchased" then store.finishTransaction( t ) end
		end )
		store.purchase( { "coins" } )
	)" );
	const char* const kinds[] = { "pipe", "folder", "link" };
	for ( const char* kind : kinds )
	{
		SCOPED_TRACE( kind );
		const std::string tag = kind;
		const std::string state = MakeDir( tag + "/Library/Services/store" ) + "/state.json";
		if ( "pipe" == tag ) { ASSERT_EQ( 0, mkfifo( state.c_str(), 0644 ) ); }
		else if ( "folder" == tag ) { MakeDir( tag + "/Library/Services/store/state.json" ); }
		else
		{
			WriteText( Path( "outside.json" ), "{}" );
			ASSERT_EQ( 0, symlink( Path( "outside.json" ).c_str(), state.c_str() ) );
		}
		struct stat before;
		ASSERT_EQ( 0, lstat( state.c_str(), &before ) );
		Result r = Finish( Start( { "-k", "5", "60", LumoraPath(), "--headless", "--frames", "10", "--sandbox", Path( tag ),
			Path( "game" ) }, tag, "/usr/bin/timeout" ), tag );
		EXPECT_EQ( 4, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\n" ) ) << r.err;
		EXPECT_EQ( 1, Count( r.out, "heard\t" ) ) << r.out;
		EXPECT_THAT( r.err, HasSubstr( "lumora: error: the run ends with changes of the simulated store service not written ('" +
			state + "': it could not be read (" ) );
		struct stat after;
		ASSERT_EQ( 0, lstat( state.c_str(), &after ) );
		EXPECT_EQ( before.st_ino, after.st_ino ) << "left as it is";
		EXPECT_EQ( before.st_mode, after.st_mode );
	}
	EXPECT_EQ( "{}", ReadText( Path( "outside.json" ) ) );
}

// The identifiers of the purchases a receipt lists (the file's), in order, leaving out the
// restored ones (which name their first purchase); none without a file.
std::vector< std::string >
ReceiptPurchases( const std::string& path )
{
	std::vector< std::string > ids;
	const std::string text = ReadText( path );
	if ( text.empty() ) { return ids; }
	const nlohmann::json receipt = nlohmann::json::parse( text );
	for ( const nlohmann::json& p : receipt.at( "purchases" ) )
	{
		if ( ! p.contains( "originalTransactionIdentifier" ) ) { ids.push_back( p.at( "transactionIdentifier" ) ); }
	}
	return ids;
}

// A purchase whose state cannot be written for a reason other than a full disk (the store's
// folder read-only, with or without a damaged file in it; a pipe in the file's place) is
// heard at once, and so is a restore, the run ending with status 4 naming the file; a damaged
// file on a file system that makes no hard links (played by a preloaded library) is kept
// aside as a copy of its bytes and the purchase is saved. Afterwards the receipt and a restore
// agree: the receipt lists exactly the purchases a restore brings back.
TEST_F( LumoraProgram, APurchaseWhoseStateCannotBeWrittenIsHeardAndTheReceiptAgreesWithARestore )
{
	if ( ! CanRunUnprivileged() ) { GTEST_SKIP() << "no user namespaces here"; }
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), R"(
		local iap = require "plugin.apple.iap"
		local mode = io.open( system.pathForFile( "mode", system.DocumentsDirectory ) ):read( "*l" )
		iap.init( function( e )
			if e.name ~= "storeTransaction" then return end
			local t = e.transaction
			print( "heard", t.state, t.productIdentifier or "", t.identifier or "", t.originalIdentifier or "" )
			if t.state == "purchased" then
				iap.finishTransaction( t )
				iap.restore()
			elseif t.state == "restored" then
				iap.finishTransaction( t )
			end
		end )
		if mode == "buy" then iap.purchase( "castle" ) else iap.restore() end
	)" );
	const std::string damaged = "{\n\t\"transactions\": [\n\t\t{ \"identifier\": \"10";
	struct Case
	{
		const char* name;
		bool readOnly;   // the store's folder, mode 0555 for the run's user
		const char* state; // what is in the file's place: nullptr none, "pipe", or bytes
		bool noLinks;    // no hard links
		int status;
		const char* said;
	};
	const Case cases[] = {
		{ "read-only", true, nullptr, false, 4, "/state.json': Permission denied" },
		{ "damaged, read-only", true, "damaged", false, 4, "it could not be kept aside (Permission denied)" },
		{ "pipe", false, "pipe", false, 4, "/state.json: not a regular file" },
		{ "damaged, no hard links", false, "damaged", true, 0, "not valid JSON" },
	};
	const std::string preload = "LD_PRELOAD=" + std::string( LUMORA_TEST_FILE_CALLS );
	const std::string asan = "ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" );
	int n = 0;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string tag = "case" + std::to_string( ++n );
		const std::string sandbox = Path( tag );
		const std::string folder = MakeDir( tag + "/Library/Services/store" );
		const std::string state = folder + "/state.json";
		MakeDir( tag + "/Documents" );
		if ( c.state && std::string( "pipe" ) == c.state ) { ASSERT_EQ( 0, mkfifo( state.c_str(), 0644 ) ); }
		else if ( c.state ) { WriteText( state, damaged ); }
		if ( c.readOnly ) { ASSERT_EQ( 0, chmod( folder.c_str(), 0555 ) ); }
		auto run = [&]( const char* mode, const std::string& runTag ) -> Result
		{
			WriteText( sandbox + "/Documents/mode", std::string( mode ) + "\n" );
			std::vector< std::string > command = { "--user", "--map-user=1000", "--map-group=1000", "/usr/bin/env", asan };
			if ( c.noLinks ) { command.insert( command.end(), { preload, "LUMORA_TEST_NO_HARD_LINKS=1" } ); }
			command.insert( command.end(), { LumoraPath(), "--headless", "--frames", "30", "--sandbox", sandbox, Path( "game" ) } );
			return Finish( Start( command, runTag, "/usr/bin/unshare" ), runTag );
		};

		Result r = run( "buy", tag + "-buy" );
		EXPECT_EQ( c.status, r.status ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( c.said ) );
		EXPECT_EQ( 1, Count( r.out, "heard\tpurchased\tcastle\t1000000000000001\t\n" ) ) << r.out << r.err;
		EXPECT_EQ( 1, Count( r.out, "heard\trestored\tcastle\t" ) ) << r.out;
		EXPECT_EQ( 1, Count( r.out, "heard\trestoreCompleted\t" ) ) << r.out;
		if ( 4 == c.status )
		{
			EXPECT_THAT( r.err, HasSubstr( "lumora: error: the run ends with changes of the simulated store service not written ('" +
				state + "'" ) );
		}
		if ( c.noLinks )
		{
			const std::vector< std::string > aside = NamesStartingWith( folder, "state.json.damaged-" );
			ASSERT_EQ( 1u, aside.size() );
			EXPECT_EQ( damaged, ReadText( folder + "/" + aside[0] ) ) << "the damaged bytes are kept";
			EXPECT_THAT( r.err, HasSubstr( "it is kept as '" + folder + "/" + aside[0] + "'" ) );
		}

		// Afterwards, the folder writable again: what the receipt lists, a restore brings back.
		chmod( folder.c_str(), 0755 );
		r = run( "restore", tag + "-restore" );
		std::vector< std::string > restored;
		for ( size_t at = r.out.find( "heard\trestored\tcastle\t" ); std::string::npos != at;
			at = r.out.find( "heard\trestored\tcastle\t", at + 1 ) )
		{
			restored.push_back( r.out.substr( r.out.find( '\t', at + 22 ) + 1, 16 ) );
		}
		EXPECT_EQ( 1, Count( r.out, "heard\trestoreCompleted\t" ) ) << r.out << r.err;
		EXPECT_EQ( ReceiptPurchases( folder + "/receipt.json" ), restored ) << r.out;
		EXPECT_EQ( c.noLinks ? 1u : 0u, restored.size() ) << r.out;
	}
}

// A pipe in the place of the preferences store holds up nothing either: the store is not
// opened (its reads would wait for good), each call fails with the file named, and the pipe
// is left as it is.
TEST_F( LumoraProgram, APipeInThePreferencesStoresPlaceHoldsUpNothing )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		print( "set", system.setPreferences( "app", { level = 3 } ) )
		print( "get", system.getPreference( "app", "level", "number" ) )
	)" );
	const std::string store = MakeDir( "sandbox/Library/Preferences" ) + "/user-defaults.sqlite";
	ASSERT_EQ( 0, mkfifo( store.c_str(), 0644 ) );
	Result r = Finish( Start( { "-k", "5", "60", LumoraPath(), "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ),
		Path( "game" ) }, "run", "/usr/bin/timeout" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The engine's errors go to the game's output, as on the device.
	EXPECT_THAT( r.out, HasSubstr( "set\tfalse\n" ) ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "get\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "cannot open the preferences store: " + store + ": not a regular file; it is left as it is\n" ) );
	struct stat info;
	ASSERT_EQ( 0, lstat( store.c_str(), &info ) );
	EXPECT_TRUE( S_ISFIFO( info.st_mode ) );
}

// The start removes what a run killed during a write left (here a cloud document's, killed
// before its rename; and saved pictures', in the game's folders), and no listing shows it to
// the game; files a user made beside them, named like lumora's temporary files once were,
// stay as they are.
TEST_F( LumoraProgram, AStartRemovesOnlyItsOwnUnfinishedWrites )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local lfs = require "lfs"
		local f = io.open( system.pathForFile( "mode", system.DocumentsDirectory ) )
		local mode = f:read( "*l" )
		f:close()
		if mode == "write" then
			-- 256 MiB made by doubling: string.rep adds a byte at a time, which takes a
			-- sanitizer build most of a minute.
			local contents = string.rep( "x", 1024 * 1024 )
			for _ = 1, 8 do contents = contents .. contents end
			iCloud.docWrite{ filename = "save.bin", contents = contents }
		else
			iCloud.docList{ onComplete = function( e ) print( "listed", table.concat( e.files, " " ) ) end }
			local names = {}
			for name in lfs.dir( system.pathForFile( "", system.DocumentsDirectory ) ) do
				if name ~= "." and name ~= ".." then names[#names + 1] = name end
			end
			table.sort( names )
			print( "documents", table.concat( names, " " ) )
		end
	)" );
	MakeDir( "sandbox/Documents" );
	MakeDir( "sandbox/Media/Photos" );
	// What a killed picture save leaves, and files of the user's.
	const char* const pictureTemporaries[] = { "Documents/.shot.png.lumora-unfinished.Ab3dEf6hIj9K",
		"Media/Photos/.IMG_0001.png.lumora-unfinished.x0Y1z2A3b4C5.png" };
	for ( const char* file : pictureTemporaries ) { WriteText( Path( std::string( "sandbox/" ) + file ), "unfinished" ); }
	WriteText( Path( "sandbox/Documents/shot.png.Ab3dEf" ), "mine" );
	WriteText( Path( "sandbox/Documents/.hidden.lumora-unfinished.notes" ), "mine" );
	const std::string services = Path( "sandbox/Library/Services" );
	const std::string documents = MakeDir( "sandbox/Library/Services/cloud/containers/iCloud.game/Documents" );
	WriteText( documents + "/notes.txt", "mine" );
	const char* const userFiles[] = { "store/state.json.backup", "store/state.json.before", "store/state.json.fixed1",
		"cloud/state.json.backup", "cloud/containers/iCloud.game/Documents/notes.txt.backup" };
	MakeDir( "sandbox/Library/Services/store" );
	for ( const char* file : userFiles ) { WriteText( services + "/" + file, std::string( "kept " ) + file ); }

	// Killed as soon as the document's temporary file is there.
	WriteText( Path( "sandbox/Documents/mode" ), "write\n" );
	const int watch = inotify_init1( IN_CLOEXEC );
	ASSERT_GE( watch, 0 );
	ASSERT_GE( inotify_add_watch( watch, documents.c_str(), IN_CREATE ), 0 );
	const pid_t pid = Start( { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), Path( "game" ) }, "killed" );
	const bool created = WaitForFileNamed( watch, "save.bin" );
	if ( created ) { kill( pid, SIGKILL ); }
	close( watch );
	Result killed = Finish( pid, "killed" );
	ASSERT_TRUE( created ) << killed.err;
	ASSERT_EQ( 128 + SIGKILL, killed.status ) << killed.err;
	ASSERT_EQ( 3u, Names( documents ).size() ) << "the unfinished write is left";

	WriteText( Path( "sandbox/Documents/mode" ), "list\n" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "documents\t.hidden.lumora-unfinished.notes mode shot.png.Ab3dEf\nlisted\tnotes.txt notes.txt.backup\n", r.out )
		<< r.err;
	EXPECT_EQ( ( std::vector< std::string >{ "notes.txt", "notes.txt.backup" } ), Names( documents ) );
	for ( const char* file : userFiles ) { EXPECT_EQ( std::string( "kept " ) + file, ReadText( services + "/" + file ) ) << file; }
	EXPECT_TRUE( Names( Path( "sandbox/Media/Photos" ) ).empty() );
}

// The start's sweep stays on the sandbox's own mount: a folder mounted inside the sandbox
// (here an outside folder bound into Documents) is not walked, so what is there stays, while
// the sandbox's own unfinished writes go.
TEST_F( LumoraProgram, TheStartsSweepStaysOnTheSandboxsOwnMount )
{
	if ( ! CanMountTmpfs() ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "print( 'ran' )\n" );
	const std::string unfinished = ".notes.txt.lumora-unfinished.Ab3dEf6hIj9K";
	const std::string outside = MakeDir( "outside" ), documents = MakeDir( "sandbox/Documents" );
	WriteText( outside + "/" + unfinished, "outside" );
	WriteText( documents + "/" + unfinished, "the sandbox's" );
	MakeDir( "sandbox/Documents/bound" );
	const std::string script = "mount --bind '" + outside + "' '" + documents + "/bound' && '" + LumoraPath() +
		"' --headless --frames 2 --sandbox '" + Path( "sandbox" ) + "' '" + Path( "game" ) + "'";
	Result r = Finish( Start( { "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script }, "run", "/usr/bin/unshare" ) );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ran\n", r.out );
	EXPECT_EQ( "outside", ReadText( outside + "/" + unfinished ) ) << "beyond the mount point";
	EXPECT_EQ( ( std::vector< std::string >{ "bound" } ), Names( documents ) );
}

// A damaged record anywhere in the store's file loses that record alone: the unfinished
// purchase after a damaged first record (a stray quote, a lost brace, a stray byte) is told
// again and its identifier is never given to a new purchase.
TEST_F( LumoraProgram, TheStoreKeepsEveryRecordThatParsesOnItsOwn )
{
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), kCatalogue );
	WriteText( Path( "game/main.lua" ), kHearAndBuy );
	const std::string store = Path( "sandbox/Library/Services/store" );
	struct Case
	{
		const char* damage;
		const char* from; // in the first record
		const char* to;
	};
	const Case cases[] = {
		{ "a stray quote in a string", "\"rrrr", "\"rr\"rr" },
		{ "a lost closing quote", "coins\", \"quantity\"", "coins, \"quantity\"" },
		{ "a lost closing brace", "false }", "false " },
		{ "a stray byte between fields", "\"quantity\": 1,", "\"quantity\": 1x," },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.damage );
		ASSERT_EQ( 0, system( ( "rm -rf '" + store + "'" ).c_str() ) );
		MakeDir( "sandbox/Library/Services/store" );
		std::string text = DamagedStoreState( 2, 100 );
		const size_t at = text.find( c.from );
		ASSERT_LT( at, text.find( "1000000000000002" ) ) << "in the first record";
		text.replace( at, strlen( c.from ), c.to );
		WriteText( store + "/state.json", text );
		Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( "the simulated store service keeps 1 transaction it could read from it" ) );
		EXPECT_THAT( r.out, HasSubstr( "heard\tcoins\tpurchased\t1000000000000002\n" ) ) << "the intact record told again";
		const size_t castle = r.out.find( "heard\tcastle\tpurchased\t" );
		ASSERT_NE( std::string::npos, castle ) << r.out;
		EXPECT_GT( atoll( r.out.c_str() + castle + 23 ), 1000000000000002LL ) << "an identifier given before\n" << r.out;
	}
}

// Reading a state file costs what it holds on disk: a hole (here a gigabyte) between its text
// and zero bytes written at its end is skipped, not read. The bytes read of state.json are
// counted by a library preloaded into lumora.
TEST_F( LumoraProgram, AHoleBeforeAZeroTailIsNotRead )
{
	MakeDir( "game" );
	const std::string state = MakeDir( "sandbox/Library/Services/cloud" ) + "/state.json";
	const std::vector< std::string > args = { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	WriteText( Path( "game/main.lua" ), "local iCloud = require 'plugin.iCloud' for i = 1, 1000 do iCloud.set( 'key' .. i, i ) end" );
	ASSERT_EQ( 0, Lumora( args ).status );
	const off_t text = (off_t)ReadText( state ).size();
	ASSERT_GT( text, 10000 );
	// The text, a hole to a gigabyte, then 4 KiB of zero bytes written.
	const off_t hole = (off_t)1 << 30;
	const int fd = open( state.c_str(), O_WRONLY );
	ASSERT_GE( fd, 0 );
	const std::string zeros( 4096, '\0' );
	ASSERT_EQ( (ssize_t)zeros.size(), pwrite( fd, zeros.data(), zeros.size(), hole ) );
	close( fd );

	WriteText( Path( "game/main.lua" ), "print( 'kept', require( 'plugin.iCloud' ).get( 'key1000' ) )" );
	std::vector< std::string > command = { "LD_PRELOAD=" + std::string( LUMORA_TEST_FILE_CALLS ),
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), "LUMORA_TEST_COUNT_READS=state.json", LumoraPath() };
	command.insert( command.end(), args.begin(), args.end() );
	Result r = Finish( Start( command, "run", "/usr/bin/env" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "kept\t1000\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( state + ": ends in " + std::to_string( hole + 4096 - text ) + " zero bytes, which are left out" ) );
	// The lines "read N bytes of state.json", one for each time the file was opened.
	const std::string err = "\n" + r.err;
	long long bytesRead = 0;
	size_t reports = 0;
	for ( size_t at = err.find( "\nread " ); std::string::npos != at; at = err.find( "\nread ", at + 1 ) )
	{
		char* rest = nullptr;
		const long long n = strtoll( err.c_str() + at + 6, &rest, 10 );
		if ( 0 != strncmp( rest, " bytes of state.json\n", 21 ) ) { continue; }
		bytesRead += n;
		++reports;
	}
	ASSERT_GE( reports, 1u ) << r.err;
	// The text, read twice at most (for its end, then whole), and the zero bytes written.
	EXPECT_LT( bytesRead, 2 * text + 65536 + 4096 ) << r.err;
}

// A state is written where the file system has no modes to change (fchmod answers ENOSYS,
// played by a library preloaded into lumora), and the bound's test variable at a number too
// large to shift neither raises nor zeroes the bound: the key is saved, with no warning.
TEST_F( LumoraProgram, AStateIsWrittenWhateverTheModeAndTheBoundsVariable )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		iCloud.set( "key", "kept" )
		print( "saved", iCloud.synchronize() )
	)" );
	const std::string preload = "LD_PRELOAD=" + std::string( LUMORA_TEST_FILE_CALLS );
	const std::string asan = "ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" );
	const std::vector< std::vector< std::string > > cases = {
		{ preload, asan, "LUMORA_TEST_NO_FCHMOD=1" },
		{ "LUMORA_TEST_STATE_MIB=17592186044416" },
	};
	for ( const std::vector< std::string >& environment : cases )
	{
		SCOPED_TRACE( environment.back() );
		ASSERT_EQ( 0, system( ( "rm -rf '" + Path( "sandbox" ) + "'" ).c_str() ) );
		std::vector< std::string > command = environment;
		for ( const std::string& arg : { LumoraPath(), std::string( "--headless" ), std::string( "--frames" ), std::string( "2" ),
			std::string( "--sandbox" ), Path( "sandbox" ), Path( "game" ) } )
		{
			command.push_back( arg );
		}
		Result r = Finish( Start( command, "run", "/usr/bin/env" ) );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "saved\ttrue\n", r.out ) << r.err;
		EXPECT_EQ( "", r.err );
		EXPECT_THAT( ReadText( Path( "sandbox/Library/Services/cloud/state.json" ) ), HasSubstr( "\"kept\"" ) );
	}
}

} // namespace
