// One run at a time per sandbox where the file system takes no lock on folders (NFS; played by
// a preloaded library whose flock fails on a folder): the lock is the folder's, whichever path
// reaches it, and where it cannot be taken the run says why.
#include "LeakCheck.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using namespace ProgramRunner;

namespace SandboxLockTest
{

// The preload and its setting that take the folder locks away, and the sanitizer's options it
// needs, as words for /usr/bin/env before lumora.
std::vector< std::string >
WithoutFolderLocks()
{
	return { "/usr/bin/env", "LD_PRELOAD=" + std::string( LUMORA_TEST_FILE_CALLS ),
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), "LUMORA_TEST_NO_FOLDER_LOCKS=1", LumoraPath() };
}

// A run of game on sandbox for frames, without folder locks, with the words of before in front
// (a program that starts the rest).
std::vector< std::string >
Command( const std::vector< std::string >& before, const std::string& sandbox, const std::string& game, const char* frames )
{
	std::vector< std::string > command = before;
	for ( const std::string& word : WithoutFolderLocks() ) { command.push_back( word ); }
	for ( const std::string& word : { std::string( "--headless" ), std::string( "--frames" ), std::string( frames ),
		std::string( "--sandbox" ), sandbox, game } )
	{
		command.push_back( word );
	}
	return command;
}

// The game of the first run tries to free the sandbox from inside: it removes the lock file,
// renames another file over it and writes it, then says it is ready.
const char kHoldingGame[] = R"(
	local root = system.pathForFile( "", system.DocumentsDirectory ) .. "/.."
	local lock = root .. "/.lumora-lock"
	local other = root .. "/other"
	local f = io.open( other, "w" ); f:write( "x" ); f:close()
	print( "removed", os.remove( lock ) ~= nil )
	print( "replaced", os.rename( other, lock ) ~= nil )
	print( "written", io.open( lock, "w" ) ~= nil )
	timer.performWithDelay( 1, function() print( "ready" ) end )
)";

class SandboxLock : public LumoraProgram
{
	protected:
		// Starts the command (its first word the program) with the tag.
		pid_t Run( const std::vector< std::string >& command, const std::string& tag ) const
		{
			return Start( std::vector< std::string >( command.begin() + 1, command.end() ), tag, command[0] );
		}
};

// A run holds the sandbox; a second run that reaches the same folder through a bind mount of
// it, or by its new name after the user renamed it, stops as one on the same path does,
// naming the run that holds it. The holding game could not remove, replace or write the lock
// file. Once the first run ended, the same ways in start.
TEST_F( SandboxLock, WhereFoldersTakeNoLockEveryPathToTheSandboxMeetsTheSameLock )
{
	if ( 0 != system( "unshare --mount --propagation private true >/dev/null 2>&1" ) )
	{
		GTEST_SKIP() << "no mount namespace for the bind mount here";
	}
	const std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", kHoldingGame );
	const std::string sandbox = MakeDir( "sandbox" );
	const std::string renamed = Path( "renamed" );
	const std::string bound = MakeDir( "bound" );
	// The second run sees the sandbox at another path: a bind mount of it, in a mount
	// namespace of the run's own (nothing is left mounted on the machine).
	const std::vector< std::string > throughBindMount = { "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
		"mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", sandbox, bound };

	const pid_t first = Run( Command( {}, sandbox, game, "100000000" ), "first" );
	ASSERT_TRUE( WaitForOutput( "first", "ready\n" ) ) << ReadText( Path( "first.err" ) );
	EXPECT_THAT( ReadText( Path( "first.out" ) ), HasSubstr( "\nremoved\tfalse\nreplaced\tfalse\nwritten\tfalse\nready\n" ) );
	const std::string held = "' is in use by another run (process " + std::to_string( first ) + ")\n";

	Result second = Finish( Run( Command( throughBindMount, bound, game, "5" ), "bound" ), "bound" );
	EXPECT_EQ( 2, second.status ) << second.out << second.err;
	EXPECT_EQ( "lumora: the sandbox '" + bound + held, second.err );
	EXPECT_EQ( "", second.out );

	ASSERT_EQ( 0, rename( sandbox.c_str(), renamed.c_str() ) );
	second = Finish( Run( Command( {}, renamed, game, "5" ), "renamed" ), "renamed" );
	EXPECT_EQ( 2, second.status ) << second.out << second.err;
	EXPECT_EQ( "lumora: the sandbox '" + renamed + held, second.err );
	EXPECT_EQ( "", second.out );
	ASSERT_EQ( 0, rename( renamed.c_str(), sandbox.c_str() ) );

	kill( first, SIGTERM );
	EXPECT_EQ( 128 + SIGTERM, Finish( first, "first" ).status );
	for ( const auto& way : { std::make_pair( std::string( "bound" ), Command( throughBindMount, bound, game, "5" ) ),
		std::make_pair( std::string( "same" ), Command( {}, sandbox, game, "5" ) ) } )
	{
		SCOPED_TRACE( way.first );
		Result later = Finish( Run( way.second, "later" ), "later" );
		EXPECT_EQ( 0, later.status ) << later.err;
		EXPECT_THAT( later.out, HasSubstr( "ready\n" ) );
	}
	struct stat info;
	ASSERT_EQ( 0, lstat( ( sandbox + "/.lumora-lock" ).c_str(), &info ) );
	EXPECT_TRUE( S_ISREG( info.st_mode ) );
}

// Where the lock cannot be taken, the run says why: never over a sandbox name as long as a
// name may be (the lock's name does not grow with it), and for a lock file another user's run
// made, which this user may not open for writing (a run as root, then one as a user: played
// here by root without its capabilities on a file of another user), naming the file and its
// owner. What a game left under the lock's name (a folder) stops no run, and neither does a
// read-only mount of the sandbox, where no lock file can be made.
TEST_F( SandboxLock, WhereFoldersTakeNoLockTheRunSaysWhyTheLockCannotBeTaken )
{
	const std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", "print( 'ran' )" );

	const std::string longName = MakeDir( std::string( 250, 'n' ) );
	Result r = Finish( Run( Command( {}, longName, game, "2" ), "long" ), "long" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ran\n", r.out );

	const std::string left = MakeDir( "left/.lumora-lock/inside" );
	r = Finish( Run( Command( {}, Path( "left" ), game, "2" ), "left" ), "left" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ran\n", r.out );

	// A sandbox on a read-only mount takes no lock (its run writes nothing there) and runs.
	if ( 0 == system( "unshare --mount --propagation private true >/dev/null 2>&1" ) )
	{
		const std::string readOnly = MakeDir( "read-only" );
		MakeDir( "read-only/Documents" );
		MakeDir( "read-only/Library/Caches" );
		MakeDir( "read-only/tmp" );
		const std::vector< std::string > mountedReadOnly = { "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
			"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"", "sh", readOnly };
		r = Finish( Run( Command( mountedReadOnly, readOnly, game, "2" ), "read-only" ), "read-only" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "ran\n", r.out ) << r.err;
	}

	if ( 0 != geteuid() ) { GTEST_SKIP() << "another user's file is made as root"; }
	const std::string sandbox = MakeDir( "others" );
	const std::string lock = sandbox + "/.lumora-lock";
	WriteText( lock, "" );
	ASSERT_EQ( 0, chown( lock.c_str(), 1000, 1000 ) );
	ASSERT_EQ( 0, chmod( lock.c_str(), 0644 ) );
	r = Finish( Run( Command( { "/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-all" }, sandbox, game, "2" ), "others" ),
		"others" );
	EXPECT_EQ( 2, r.status ) << r.out << r.err;
	EXPECT_EQ( "lumora: cannot hold the sandbox '" + sandbox + "': its lock file '" + lock +
		"' belongs to user 1000 and this user cannot open it for writing (a run as that user made it): once no run holds the "
		"sandbox, remove it or run as that user\n", r.err );
	EXPECT_EQ( "", r.out );
}

} // namespace SandboxLockTest
