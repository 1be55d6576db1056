// The simulated services end to end: the plug-in context a shared-object plug-in gets, the
// test-only control module, services.json warnings and script lines naming services.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// Every file under a folder with its content, one "path: content" line each.
std::string
Tree( const std::string& dir, const std::string& prefix = "" )
{
	std::string text;
	for ( const std::string& name : Names( dir ) )
	{
		std::string path = dir + "/" + name;
		struct stat info;
		if ( 0 == stat( path.c_str(), &info ) && S_ISDIR( info.st_mode ) ) { text += prefix + name + "/\n" + Tree( path, prefix + name + "/" ); }
		else { text += prefix + name + ": " + ReadText( path ) + "\n"; }
	}
	return text;
}

TEST_F( LumoraProgram, ASharedObjectPluginGetsTheRuntimeContextWithTheMainState )
{
	MakeDir( "game/lumora-plugins" );
	WriteText( Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ), ReadText( LUMORA_TEST_PLUGIN ) );
	WriteText( Path( "game/config.lua" ), "application = { content = { width = 160, height = 240, scale = 'letterbox' } }" );
	WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		print( "main", sotest.context() )
		local co = coroutine.create( function() print( "coroutine", sotest.context() ) end )
		assert( coroutine.resume( co ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The context's L is the main state from both; the presented record knows what is up;
	// content points are doubled on a surface twice the content's size.
	EXPECT_THAT( r.out, HasSubstr( "main\ttrue\ttrue\ttrue\tsotest.view\t2\ttrue\t20\t40\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "coroutine\ttrue\ttrue\tfalse\tsotest.view\t2\ttrue\t20\t40\n" ) );
}

TEST_F( LumoraProgram, TheServiceControlModuleExistsOnlyWithItsOption )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local ok, services = pcall( require, "lumora.services" )
		print( "control", ok, type( services ) == "string" and services:match( "module 'lumora.services' not found" ) or type( services ) )
		if ok then
			print( "unknown", services.state( "nothing" ), services.reset( "nothing" ) )
			services.post( "nothing", "approve" )
			print( "posted" )
		end
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "control\tfalse\tmodule 'lumora.services' not found\n", r.out );

	r = Lumora( { "--headless", "--frames", "2", "--service-control", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "control\ttrue\ttable\nunknown\tnil\tfalse\nposted\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: lumora.services.post: no simulated service \"nothing\"\n" ) );
}

TEST_F( LumoraProgram, AMalformedServicesFileAndAnUnknownServiceAreReportedAndTheRunGoesOn )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "print( 'main' )" );
	WriteText( Path( "game/services.json" ), "{ \"store\": { \"available\": false }, }" );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/services.json" ), "{ \"osVersion\": 13 }" );
	WriteText( Path( "script.jsonl" ), "{\"frame\":2,\"type\":\"service\",\"service\":\"nothing\",\"event\":\"approve\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), "--script", Path( "script.jsonl" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "main\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: the game's services.json: not valid JSON (line 1); its service settings are not used\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: " + Path( "sandbox/Documents/services.json" ) +
		": \"osVersion\" must be a version such as \"17.0\"; its service settings are not used\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: script line 1: no simulated service \"nothing\"\n" ) );

	// A service line without its service does not parse: the run does not start.
	WriteText( Path( "script.jsonl" ), "{\"frame\":2,\"type\":\"service\",\"event\":\"approve\"}\n" );
	r = Lumora( { "--headless", "--frames", "3", "--script", Path( "script.jsonl" ), Path( "game" ) } );
	EXPECT_EQ( 2, r.status );
	EXPECT_THAT( r.err, HasSubstr( "line 1: missing \"service\"" ) );
}

// A second run on a sandbox that a run holds stops at once, naming the sandbox and the
// process that holds it, and writes nothing there; once the first run ends the sandbox is
// free again. A game that removes the file naming the holder (".lumora-run") frees nothing:
// the second run still stops, and only the holder's number is not known.
TEST_F( LumoraProgram, ASecondRunOnAHeldSandboxStopsAndTouchesNothing )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local services = require "lumora.services"
		services.post( "tracking", "setStatus", { status = "authorized" } )
		local documents = system.pathForFile( "", system.DocumentsDirectory )
		if io.open( documents .. "/remove" ) then print( "removed", os.remove( documents .. "/../.lumora-run" ) ) end
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if n == 3 then print( "ready", services.state( "tracking" ).status ) end
		end )
	)" );
	for ( const bool removes : { false, true } )
	{
		SCOPED_TRACE( removes ? "the game removes the note" : "the game leaves the note" );
		ASSERT_EQ( 0, system( ( "rm -rf '" + Path( "sandbox" ) + "'" ).c_str() ) );
		MakeDir( "sandbox/Documents" );
		if ( removes ) { WriteText( Path( "sandbox/Documents/remove" ), "" ); }
		std::vector< std::string > args = { "--headless", "--frames", "100000", "--service-control", "--sandbox", Path( "sandbox" ),
			Path( "game" ) };
		pid_t first = Start( args, "first" );
		ASSERT_TRUE( WaitForOutput( "first", "ready\tauthorized\n" ) ) << ReadText( Path( "first.err" ) );
		if ( removes ) { ASSERT_THAT( ReadText( Path( "first.out" ) ), HasSubstr( "removed\ttrue\n" ) ); }
		// The state's write may still be under way on a loaded machine: the tree is taken once
		// it is done.
		std::string before = Tree( Path( "sandbox" ) );
		for ( int i = 0; i < 1000 && ( std::string::npos == before.find( "tracking/state.json:" ) ||
			std::string::npos != before.find( ".lumora-unfinished." ) ); i++ )
		{
			usleep( 10000 );
			before = Tree( Path( "sandbox" ) );
		}
		ASSERT_THAT( before, HasSubstr( "Library/Services/tracking/state.json:" ) );

		args[2] = "5";
		Result second = Lumora( args );
		EXPECT_EQ( 2, second.status );
		EXPECT_EQ( "lumora: the sandbox '" + Path( "sandbox" ) + "' is in use by another run" +
			( removes ? std::string() : " (process " + std::to_string( first ) + ")" ) + "\n", second.err );
		EXPECT_EQ( "", second.out );
		EXPECT_EQ( before, Tree( Path( "sandbox" ) ) );

		kill( first, SIGTERM );
		EXPECT_EQ( 128 + SIGTERM, Finish( first, "first" ).status );
		second = Lumora( args );
		EXPECT_EQ( 0, second.status ) << second.err;
	}
}

// Where folders take no lock (NFS; played by a preloaded library whose flock fails on a
// folder), the lock is on a file in the sandbox, out of the game's reach: a game that
// removes ".lumora-run" and leaves a folder in its place frees nothing (a second run stops),
// and once the first run ended that folder stops no later run.
TEST_F( LumoraProgram, WhereFoldersTakeNoLockTheGameCannotFreeOrBlockTheSandbox )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local lfs = require "lfs"
		local note = system.pathForFile( "", system.DocumentsDirectory ) .. "/../.lumora-run"
		if lfs.attributes( note, "mode" ) ~= "directory" then print( "replaced", os.remove( note ), lfs.mkdir( note ) ) end
		timer.performWithDelay( 1, function() print( "ready" ) end )
	)" );
	MakeDir( "sandbox/Documents" );
	auto command = [this]( const char* frames ) -> std::vector< std::string >
	{
		return { "LD_PRELOAD=" + std::string( LUMORA_TEST_FILE_CALLS ), "ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ),
			"LUMORA_TEST_NO_FOLDER_LOCKS=1", LumoraPath(), "--headless", "--frames", frames, "--sandbox", Path( "sandbox" ), Path( "game" ) };
	};
	const pid_t first = Start( command( "100000000" ), "first", "/usr/bin/env" );
	ASSERT_TRUE( WaitForOutput( "first", "ready\n" ) ) << ReadText( Path( "first.err" ) );
	EXPECT_THAT( ReadText( Path( "first.out" ) ), HasSubstr( "replaced\ttrue\ttrue\n" ) );

	Result second = Finish( Start( command( "5" ), "second", "/usr/bin/env" ), "second" );
	EXPECT_EQ( 2, second.status ) << second.err;
	EXPECT_THAT( second.err, HasSubstr( "lumora: the sandbox '" + Path( "sandbox" ) + "' is in use by another run" ) );
	EXPECT_EQ( "", second.out );

	kill( first, SIGTERM );
	EXPECT_EQ( 128 + SIGTERM, Finish( first, "first" ).status );
	Result third = Finish( Start( command( "5" ), "third", "/usr/bin/env" ), "third" );
	EXPECT_EQ( 0, third.status ) << third.err;
	EXPECT_EQ( "ready\n", third.out ) << "the folder the game left is there";
	struct stat info;
	ASSERT_EQ( 0, lstat( Path( "sandbox/.lumora-lock" ).c_str(), &info ) );
	EXPECT_TRUE( S_ISREG( info.st_mode ) );
}

// A run started right after one was killed with SIGKILL gets the sandbox (the killed run's
// game process may still be ending: it is waited for), and removes the temporary files a
// write cut by a kill left beside the state files.
TEST_F( LumoraProgram, ARunRightAfterAKilledOneStartsAndClearsUnfinishedWrites )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		print( "runs", ( iCloud.get( "runs" ) or 0 ) + 1 )
		iCloud.set( "runs", ( iCloud.get( "runs" ) or 0 ) + 1 )
	)" );
	const std::vector< std::string > args = { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	pid_t pid = Start( args, "killed" );
	ASSERT_TRUE( WaitForOutput( "killed", "runs\t1\n" ) );
	const std::string state = Path( "sandbox/Library/Services/cloud/state.json" );
	for ( int i = 0; i < 600 && ReadText( state ).find( "\"runs\"" ) == std::string::npos; i++ ) { usleep( 10000 ); }
	ASSERT_EQ( 0, kill( pid, SIGKILL ) );
	Finish( pid, "killed" );
	// What a kill during a write leaves: a temporary file of the writer's form.
	const std::string unfinished[] = { Path( "sandbox/Library/Services/cloud/.state.json.lumora-unfinished.Ab12Cd34Ef56" ),
		Path( "sandbox/Library/Services/cloud/.state.json.lumora-unfinished.zZ9yY8xX7wW6" ) };
	for ( const std::string& path : unfinished ) { WriteText( path, "{ \"cut" ); }

	std::vector< std::string > next = args;
	next[2] = "3";
	Result r = Lumora( next );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "runs\t2\n", r.out );
	for ( const std::string& path : unfinished )
	{
		struct stat info;
		EXPECT_NE( 0, stat( path.c_str(), &info ) ) << path << " is left";
	}
}

// A state file is written through a temporary file of its own name: what another writer
// left under a temporary name does not stand in the way.
TEST_F( LumoraProgram, AStateFileIsWrittenWhateverTemporaryFileLiesBesideIt )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local services = require "lumora.services"
		services.post( "tracking", "setStatus", { status = "authorized" } )
	)" );
	MakeDir( "sandbox/Library/Services/tracking/state.json.tmp" );
	Result r = Lumora( { "--headless", "--frames", "3", "--service-control", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.err, Not( HasSubstr( "cannot write" ) ) );
	EXPECT_THAT( ReadText( Path( "sandbox/Library/Services/tracking/state.json" ) ), HasSubstr( "authorized" ) );
}

// The last "set N" a run printed (0 when none).
long
LastSet( const std::string& out )
{
	size_t at = out.rfind( "set\t" );
	return at == std::string::npos ? 0 : atol( out.c_str() + at + 4 );
}

// A frame's changes are written once at its end, however many there were: a store whose
// file cannot be written warns once for the frame, not once a change.
TEST_F( LumoraProgram, AFramesChangesAreWrittenOnce )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		for i = 1, 100 do iCloud.set( "k" .. i, i ) end
		print( "set", iCloud.get( "k100" ) )
	)" );
	MakeDir( "sandbox/Library/Services/cloud/state.json" ); // in the way of every write
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	EXPECT_EQ( 4, r.status ) << "the changes are never written: " << r.err;
	EXPECT_EQ( "set\t100\n", r.out );
	const std::string warning = "lumora: warning: the simulated cloud service cannot write '" + Path( "sandbox" );
	size_t first = r.err.find( warning );
	EXPECT_NE( std::string::npos, first ) << r.err;
	EXPECT_EQ( first, r.err.rfind( warning ) ) << r.err;
}

// What a frame changed is on disk once the next frame runs, so a run killed with SIGKILL
// keeps all but at most the frame it was in; SIGTERM, SIGINT and SIGHUP end the run after
// writing everything, as os.exit does.
TEST_F( LumoraProgram, KilledRunsKeepWhatTheirFramesSaved )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local n = iCloud.get( "n" ) or 0
		print( "start", n )
		local exitAt = tonumber( io.open( system.pathForFile( "exitAt", system.DocumentsDirectory ) ):read( "*l" ) )
		if exitAt < 0 then os.exit( 0 ) end -- only tells what was kept
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			iCloud.set( "n", n )
			print( "set", n )
			if n == exitAt then os.exit( 0 ) end
		end )
	)" );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/exitAt" ), "0\n" );
	const std::vector< std::string > args = { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), Path( "game" ) };
	auto kept = [&]()
	{
		WriteText( Path( "sandbox/Documents/exitAt" ), "-1\n" );
		Result r = Lumora( args );
		WriteText( Path( "sandbox/Documents/exitAt" ), "0\n" );
		size_t at = r.out.find( "start\t" );
		return at == std::string::npos ? -1L : atol( r.out.c_str() + at + 6 );
	};
	long saved = 0;
	auto WaitForSandboxToBeFree = [&]()
	{
		for ( int i = 0; i < 3000; ++i )
		{
			int fd = open( Path( "sandbox" ).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
			bool free = fd >= 0 && 0 == flock( fd, LOCK_EX | LOCK_NB );
			if ( fd >= 0 ) { close( fd ); }
			if ( free ) { return true; }
			std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
		}
		return false;
	};
	// A group's signal (as a shell's job control or a supervisor sends it) reaches lumora in a
	// session of its own, started through setsid.
	auto check = [&]( const char* tag, int signal, bool group = false )
	{
		SCOPED_TRACE( tag );
		std::vector< std::string > inSession = args;
		inSession.insert( inSession.begin(), LumoraPath() );
		pid_t pid = group ? Start( inSession, tag, "/usr/bin/setsid" ) : Start( args, tag );
		ASSERT_TRUE( WaitForOutput( tag, "set\t" + std::to_string( saved + 20 ) + "\n" ) );
		ASSERT_EQ( 0, kill( group ? -pid : pid, signal ) );
		Result killed = Finish( pid, tag );
		EXPECT_EQ( 128 + signal, killed.status ) << killed.err;
		// The game's process ends moments after a killed lumora (its namespace goes with
		// it): what it printed is read once it let go of the sandbox.
		ASSERT_TRUE( WaitForSandboxToBeFree() );
		killed.out = ReadText( Path( std::string( tag ) + ".out" ) );
		EXPECT_THAT( killed.out, HasSubstr( "start\t" + std::to_string( saved ) + "\n" ) );
		const long told = LastSet( killed.out );
		const long now = kept();
		if ( SIGKILL == signal )
		{
			EXPECT_LE( told - 1, now ) << "the frame before the last one told is saved";
			EXPECT_GE( told, now );
		}
		else
		{
			EXPECT_EQ( told, now ) << "everything told is saved";
		}
		saved = now;
	};
	check( "kill", SIGKILL );
	for ( int signal : { SIGTERM, SIGINT, SIGHUP } ) { check( strsignal( signal ), signal ); }
	check( "group", SIGTERM, true );

	// os.exit in the frame of a change.
	WriteText( Path( "sandbox/Documents/exitAt" ), std::to_string( saved + 3 ) + "\n" );
	Result exited = Lumora( args );
	EXPECT_EQ( 0, exited.status ) << exited.err;
	EXPECT_EQ( saved + 3, kept() );
}

// The disk of the sandbox is full (a small tmpfs filled up, in a mount namespace of the
// test's own) while a game buys a product and leaves it unfinished, sets a cloud key and
// reports a score; at frame 10 the game frees the space. The writes that failed stay
// pending and are made again: the next run hears the transaction, the key and the score,
// and its own purchase gets a new identifier. The operations that answer whether they
// saved said they did not.
TEST_F( LumoraProgram, StateThatCannotBeWrittenIsKeptAndWrittenOnceTheDiskHasRoom )
{
	if ( 0 != system( "unshare --user --map-root-user --mount true >/dev/null 2>&1" ) )
	{
		GTEST_SKIP() << "no user and mount namespaces here";
	}
	MakeDir( "game" );
	WriteText( Path( "game/services.json" ), R"({ "now": "2026-01-01 12:00:00 +0000",
		"store": { "products": [ { "identifier": "a", "title": "Coins", "price": 0.99, "type": "consumable" },
			{ "identifier": "b", "title": "Castle", "price": 1.99, "type": "nonConsumable" } ] } })" );
	WriteText( Path( "game/main.lua" ), R"(
		local store = require "store"
		local iCloud = require "plugin.iCloud"
		package.preload["LumoraProvider.gameNetwork"] = function()
			return { new = function( self, instance ) return instance end }
		end
		package.loaded.gameNetwork = {}
		local gameNetwork = require "LumoraProvider.gameNetwork.gamecenter"
		local filler = system.pathForFile( "filler", system.DocumentsDirectory )
		local full = io.open( filler )
		if full then full:close() end
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier )
		end )
		gameNetwork.init( "gamecenter" )
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if not full then
				-- The next run, once signed in.
				if n == 3 then
					print( "key", iCloud.get( "key" ) )
					for _, s in ipairs( require( "lumora.services" ).state( "gameCenter" ).scores or {} ) do print( "score", s.value ) end
					store.purchase( { "a" } )
				end
			elseif n == 2 then
				store.purchase( { "b" } )
				iCloud.set( "key", "kept" )
				print( "synchronize", iCloud.synchronize() )
				gameNetwork.request( "setHighScore", { localPlayerScore = { category = "board1", value = 250 },
					listener = function( e ) print( "setHighScore", e.errorCode ) end } )
			elseif n == 10 then
				os.remove( filler )
			end
		end )
	)" );
	const std::string disk = MakeDir( "disk" );
	const std::string sandbox = disk + "/sandbox";
	const std::string lumora = LumoraPath();
	auto run = [&]( const char* tag, const char* frames )
	{
		return "'" + lumora + "' --headless --service-control --frames " + frames + " --sandbox '" + sandbox + "' '" + Path( "game" ) + "' >'" +
			Path( std::string( tag ) + ".out" ) + "' 2>'" + Path( std::string( tag ) + ".err" ) + "'; echo $? >'" +
			Path( std::string( tag ) + ".status" ) + "'; ";
	};
	// The sandbox's folders are made before the disk is filled; what lumora writes there
	// later fails until the game removes the filler.
	const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + disk + "' && mkdir -p '" + sandbox +
		"/Documents' '" + sandbox + "/Library/Caches' '" + sandbox + "/tmp' && : >'" + sandbox + "/.lumora-run' && "
		"(dd if=/dev/zero of='" + sandbox + "/Documents/filler' bs=4k >/dev/null 2>&1; true) && " +
		run( "first", "60" ) + "cp '" + sandbox + "/Library/Services/store/receipt.json' '" + Path( "receipt.json" ) + "'; " +
		run( "second", "30" ) + "cp -r '" + sandbox + "/Library/Services' '" + Path( "kept" ) + "'";
	Result r = Finish( Start( { "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script }, "disk", "/usr/bin/unshare" ),
		"disk" );
	ASSERT_EQ( 0, r.status ) << r.err;

	const std::string first = ReadText( Path( "first.out" ) ), firstErr = ReadText( Path( "first.err" ) );
	EXPECT_EQ( "0\n", ReadText( Path( "first.status" ) ) ) << firstErr;
	EXPECT_THAT( first, HasSubstr( "heard\tb\tpurchased\t1000000000000001\n" ) );
	EXPECT_THAT( first, HasSubstr( "synchronize\tfalse\n" ) ) << "nothing was written";
	EXPECT_THAT( first, HasSubstr( "setHighScore\t3\n" ) ) << "the score's write failed";
	EXPECT_THAT( ReadText( Path( "receipt.json" ) ), HasSubstr( "1000000000000001" ) ) << "the receipt is written once it can be";
	for ( const char* service : { "cloud", "gameCenter", "store" } )
	{
		SCOPED_TRACE( service );
		const std::string warning = std::string( "lumora: warning: the simulated " ) + service + " service cannot write";
		EXPECT_THAT( firstErr, HasSubstr( warning ) );
		EXPECT_EQ( firstErr.find( warning ), firstErr.rfind( warning ) ) << "one warning until the write succeeds";
	}

	const std::string second = ReadText( Path( "second.out" ) ), secondErr = ReadText( Path( "second.err" ) );
	EXPECT_EQ( "0\n", ReadText( Path( "second.status" ) ) ) << secondErr;
	EXPECT_THAT( second, HasSubstr( "key\tkept\n" ) );
	EXPECT_THAT( second, HasSubstr( "score\t250\n" ) );
	EXPECT_THAT( second, HasSubstr( "heard\tb\tpurchased\t1000000000000001\n" ) ) << "the unfinished transaction";
	EXPECT_THAT( second, HasSubstr( "heard\ta\tpurchased\t1000000000000002\n" ) ) << "a new identifier";
	EXPECT_THAT( secondErr, Not( HasSubstr( "cannot write" ) ) );
	EXPECT_THAT( Names( Path( "kept/cloud" ) ), Not( ::testing::Contains( ::testing::StartsWith( "state.json." ) ) ) );
}

// iCloud.synchronize() answers once what changed is on disk: a run killed right after it
// (the game's code never let a frame end) keeps the key.
TEST_F( LumoraProgram, SynchronizeWritesBeforeItAnswers )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		iCloud.set( "level", 7 )
		print( "synchronize", iCloud.synchronize() )
		while true do end
	)" );
	pid_t pid = Start( { "--headless", "--frames", "100", "--sandbox", Path( "sandbox" ), Path( "game" ) }, "sync" );
	ASSERT_TRUE( WaitForOutput( "sync", "synchronize\ttrue\n" ) );
	ASSERT_EQ( 0, kill( pid, SIGKILL ) );
	Finish( pid, "sync" );
	EXPECT_THAT( ReadText( Path( "sandbox/Library/Services/cloud/state.json" ) ), HasSubstr( "\"level\"" ) );
}

// An ending signal while the main chunk runs is taken as the chunk returns: what the game
// changed is written and the run ends as the signal would.
TEST_F( LumoraProgram, AnEndingSignalDuringTheMainChunkSavesFirst )
{
	MakeDir( "game" );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "game/main.lua" ), R"(
		local iCloud = require "plugin.iCloud"
		local name = system.pathForFile( "go", system.DocumentsDirectory )
		iCloud.set( "key", name )
		print( "set" )
		-- Holds the main chunk until the test sent its signal.
		while true do
			local go = io.open( name )
			if go then go:close() break end
		end
		print( "returned" )
	)" );
	for ( int signal : { SIGTERM, SIGINT, SIGHUP } )
	{
		SCOPED_TRACE( strsignal( signal ) );
		unlink( Path( "sandbox/Documents/go" ).c_str() );
		unlink( Path( "sandbox/Library/Services/cloud/state.json" ).c_str() );
		pid_t pid = Start( { "--headless", "--frames", "100000", "--sandbox", Path( "sandbox" ), Path( "game" ) }, "main" );
		ASSERT_TRUE( WaitForOutput( "main", "set\n" ) );
		ASSERT_EQ( 0, kill( pid, signal ) );
		WriteText( Path( "sandbox/Documents/go" ), "" );
		Result r = Finish( pid, "main" );
		EXPECT_EQ( 128 + signal, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "returned\n" ) );
		EXPECT_THAT( ReadText( Path( "sandbox/Library/Services/cloud/state.json" ) ), HasSubstr( "\"key\"" ) );
	}
}

// Whenever an ending signal comes once the game's code runs (its first line, a frame, a
// plug-in's listener, its exit listener), the run ends with the signal's status after
// writing what the game set, also what it set after the signal came. The runs start one
// right after the other on one sandbox.
TEST_F( LumoraProgram, AnEndingSignalAtAnyMomentOfTheGameSavesWhatItSet )
{
	struct Case { const char* moment; const char* frames; const char* code; };
	const Case cases[] = {
		{ "first line", "300", "hold() require( 'plugin.iCloud' ).set( 'key', 'first line' )" },
		{ "frame", "300", R"(
			local held = false
			Runtime:addEventListener( 'enterFrame', function()
				if held then return end
				held = true
				hold()
				require( 'plugin.iCloud' ).set( 'key', 'frame' )
			end ) )" },
		{ "plug-in listener", "300", R"(
			local iCloud = require( 'plugin.iCloud' )
			iCloud.docInit{ onComplete = function()
				hold()
				iCloud.set( 'key', 'plug-in listener' )
			end } )" },
		{ "exit listener", "3", R"(
			Runtime:addEventListener( 'system', function( e )
				if e.type ~= 'applicationExit' then return end
				hold()
				require( 'plugin.iCloud' ).set( 'key', 'exit listener' )
			end ) )" },
	};
	MakeDir( "game" );
	MakeDir( "sandbox/Documents" );
	for ( const Case& c : cases )
	for ( int signal : { SIGINT, SIGTERM, SIGHUP } )
	{
		SCOPED_TRACE( std::string( c.moment ) + ", " + strsignal( signal ) );
		// Holds the game until the test sent its signal.
		WriteText( Path( "game/main.lua" ), std::string( R"(
			local function hold()
				local name = system.pathForFile( 'go', system.DocumentsDirectory )
				print( 'holding' )
				while true do
					local go = io.open( name )
					if go then go:close() break end
				end
				print( 'held' )
			end
		)" ) + c.code );
		unlink( Path( "sandbox/Documents/go" ).c_str() );
		unlink( Path( "sandbox/Library/Services/cloud/state.json" ).c_str() );
		pid_t pid = Start( { "--headless", "--frames", c.frames, "--sandbox", Path( "sandbox" ), Path( "game" ) }, "main" );
		ASSERT_TRUE( WaitForOutput( "main", "holding\n" ) );
		ASSERT_EQ( 0, kill( pid, signal ) );
		// Most often the signal reaches the game while it holds (lumora's process passes
		// it on); the outcome must be the same when it comes after.
		usleep( 200 * 1000 );
		WriteText( Path( "sandbox/Documents/go" ), "" );
		Result r = Finish( pid, "main" );
		EXPECT_EQ( 128 + signal, r.status ) << r.err << r.out;
		EXPECT_THAT( r.out, HasSubstr( "held\n" ) );
		EXPECT_THAT( ReadText( Path( "sandbox/Library/Services/cloud/state.json" ) ), HasSubstr( c.moment ) );
	}
}

// Tokens and names the services make come from the service clock and the seed: two fresh
// runs with the same settings print the same, another seed prints others.
TEST_F( LumoraProgram, FreshRunsWithTheSameSeedMakeTheSameTokensAndNames )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local notifications = require "plugin.notifications.v2"
		local iCloud = require "plugin.iCloud"
		print( "identity", iCloud.identityToken() )
		print( "record", iCloud.recordCreate{ type = "Score" }:metadata().recordName )
		print( "record", iCloud.recordCreate{ type = "Score" }:metadata().recordName )
		Runtime:addEventListener( "notification", function( e ) print( "device", e.token ) end )
		notifications.registerForPushNotifications()
	)" );
	// The notifications delegate delivers the token event.
	WriteText( Path( "game/build.settings" ), "settings = { iphone = { plist = { LumoraDelegates = { \"LumoraNotificationsDelegate\" } } } }" );
	auto run = [&]( const std::string& sandbox, const char* seed )
	{
		MakeDir( sandbox + "/Documents" );
		WriteText( Path( sandbox + "/Documents/services.json" ),
			std::string( "{ \"now\": \"2026-01-01 12:00:00 +0000\", \"seed\": " ) + seed + " }" );
		Result r = Lumora( { "--headless", "--frames", "5", "--sandbox", Path( sandbox ), Path( "game" ) } );
		EXPECT_EQ( 0, r.status ) << r.err;
		return r.out;
	};
	const std::string first = run( "one", "7" );
	EXPECT_THAT( first, ::testing::MatchesRegex( "identity\t[A-Za-z0-9+/]{22}==\n"
		"record\t[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\n"
		"record\t[0-9A-F-]{36}\n"
		"(.*\n)*device\t[0-9a-f]{64}\n" ) );
	EXPECT_EQ( first, run( "two", "7" ) );
	const std::string other = run( "three", "\"another\"" );
	EXPECT_NE( first.substr( 0, 40 ), other.substr( 0, 40 ) );
	EXPECT_NE( first.substr( first.find( "device" ) ), other.substr( other.find( "device" ) ) );

	// The two records of a run have names of their own.
	size_t second = first.find( "record\t", first.find( "record\t" ) + 1 );
	EXPECT_NE( first.substr( first.find( "record\t" ), 43 ), first.substr( second, 43 ) );
}

// A clock date in services.json outside the years 1 to 9999 is refused with a warning naming
// "now" (the file is not used, the clock is the machine's); the last second of the range is
// taken. Either way the tokens made from the clock are whole.
TEST_F( LumoraProgram, ClockDatesOutsideTheDateRangeAreRefusedAndTokensStayWhole )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local notifications = require "plugin.notifications.v2"
		local iCloud = require "plugin.iCloud"
		print( "identity", iCloud.identityToken() )
		Runtime:addEventListener( "notification", function( e ) print( "device", e.token ) end )
		notifications.registerForPushNotifications()
	)" );
	WriteText( Path( "game/build.settings" ), "settings = { iphone = { plist = { LumoraDelegates = { \"LumoraNotificationsDelegate\" } } } }" );
	struct Case { const char* now; bool refused; };
	const Case cases[] = {
		{ "1e300", true }, { "-1e300", true }, { "253402300800", true }, { "-62135596801", true },
		{ "253402300799", false }, { "-62135596800", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.now );
		WriteText( Path( "game/services.json" ), std::string( "{ \"now\": " ) + c.now + " }" );
		// A sandbox of its own: the tokens are made afresh in each run.
		Result r = Lumora( { "--headless", "--frames", "5", "--sandbox", Path( std::string( "sandbox" ) + c.now ), Path( "game" ) } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, ::testing::MatchesRegex( "identity\t[A-Za-z0-9+/]{22}==\n(.*\n)*device\t[0-9a-f]{64}\n" ) );
		const std::string warning = "lumora: warning: the game's services.json: \"now\" must be a date from the year 1 to 9999";
		if ( c.refused ) { EXPECT_THAT( r.err, HasSubstr( warning ) ); }
		else { EXPECT_EQ( "", r.err ); }
	}
}

// Wrong types in the cloud and game-centre sections of services.json are reported as in
// the other sections, and the file is not used.
TEST_F( LumoraProgram, WrongTypesInTheCloudAndGameCentreSectionsAreReported )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "print( 'main' )" );
	struct Case { const char* settings; const char* problem; };
	const Case cases[] = {
		{ R"({ "cloud": { "account": 3 } })", "\"cloud\": \"account\" must be a string" },
		{ R"({ "cloud": { "containers": "iCloud.a" } })", "\"cloud\": \"containers\" must be a list" },
		{ R"({ "cloud": { "cloudKit": "no" } })", "\"cloud\": \"cloudKit\" must be true or false" },
		{ R"({ "gameCenter": { "localPlayer": "me" } })", "\"gameCenter\": \"localPlayer\" must be a JSON object" },
		{ R"({ "gameCenter": { "scores": {} } })", "\"gameCenter\": \"scores\" must be a list" },
		{ R"({ "gameCenter": { "maxTurnBasedParticipants": "8" } })", "\"gameCenter\": \"maxTurnBasedParticipants\" must be a number" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.settings );
		WriteText( Path( "game/services.json" ), c.settings );
		Result r = Lumora( { "--headless", "--frames", "2", Path( "game" ) } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "main\n", r.out );
		EXPECT_EQ( std::string( "lumora: warning: the game's services.json: " ) + c.problem + "; its service settings are not used\n",
			r.err );
	}
}

} // namespace
