// The game's confinement through the lumora program: a hostile game reads, writes, lists,
// renames and removes nothing outside its bundle and sandbox (absolute paths, "..",
// symbolic links it makes to /etc, the user's home and a folder beside the sandbox), each
// refusal a Lua error or nil with a message, while the same work inside the sandbox
// succeeds; relative names and temporary files land in the sandbox, a relative --sandbox
// gives absolute paths, file names round-trip, preferences keep NaN; captures are still
// written and the private bundle still removed. The game sees only its own processes and
// none outlives lumora.
#include "FrameProbe.h"
#include "NotificationServer.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <locale.h>
#include <map>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace
{

using ::testing::HasSubstr;
using ::testing::Not;
using ProgramRunner::Count;
using ProgramRunner::Names;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;

class Confinement : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs a whole command line (the program, then its arguments) and waits for it.
		Result RunCommand( const std::vector< std::string >& command, const std::string& tag ) const
		{
			return Finish( Start( std::vector< std::string >( command.begin() + 1, command.end() ), tag, command[0] ), tag );
		}

		// A copy of a test game in the test's directory, with extra files.
		std::string CopyGame( const std::string& name, const std::vector< std::pair< std::string, std::string > >& extra = {} ) const
		{
			std::string game = MakeDir( name );
			WriteText( game + "/main.lua", ReadText( kGames + name + "/main.lua" ) );
			for ( const auto& file : extra ) { WriteText( game + "/" + file.first, file.second ); }
			return game;
		}

		// The text with the test's directory named $DIR.
		std::string WithDir( std::string text ) const
		{
			for ( size_t at = text.find( fDir ); at != std::string::npos; at = text.find( fDir, at ) )
			{
				text.replace( at, fDir.size(), "$DIR" );
			}
			return text;
		}

		// Runs the game for 3 frames in a window on a virtual display, with extra environment
		// settings put first (and launch before lumora, inside the virtual display's run);
		// answers what it printed, failing the test unless it ended with status 0.
		std::string RunInWindow( const std::string& game, const std::string& environment = "", const std::string& launch = "" ) const
		{
			std::string command = environment + "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
				+ "' " + LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 60 '" + ProgramRunner::XvfbRun() + "' -a "
				+ launch + "'" + ProgramRunner::LumoraPath() + "' --frames 3 '" + game + "' >'" + Path( "w.out" ) + "' 2>'" + Path( "w.err" ) + "'";
			int status = system( command.c_str() );
			std::string err = ReadText( Path( "w.err" ) );
			EXPECT_TRUE( WIFEXITED( status ) ) << err;
			EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
			return ReadText( Path( "w.out" ) );
		}

		// A stand-in for the desktop's opener in bin: each opening records its arguments (their
		// count, then each on a line) in a file of its own in record, written aside and renamed
		// when complete (openers are not waited for, and two may run at once).
		static void MakeOpenerStandIn( const std::string& bin, const std::string& record )
		{
			WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'/$$.tmp && mv '" + record +
				"'/$$.tmp '" + record + "'/$$.txt\n" );
			ASSERT_EQ( 0, chmod( ( bin + "/xdg-open" ).c_str(), 0755 ) );
		}

		// The completed records of the openings in record, sorted.
		static std::vector< std::string > Openings( const std::string& record )
		{
			std::vector< std::string > texts;
			for ( const std::string& name : Names( record ) )
			{
				if ( name.size() > 4 && 0 == name.compare( name.size() - 4, 4, ".txt" ) ) { texts.push_back( ReadText( record + "/" + name ) ); }
			}
			std::sort( texts.begin(), texts.end() );
			return texts;
		}

		// Waits (30 s at most) until record holds count completed openings; answers them.
		static std::vector< std::string > WaitForOpenings( const std::string& record, size_t count )
		{
			for ( int i = 0; i < 3000 && Openings( record ).size() < count; i++ ) { usleep( 10000 ); }
			return Openings( record );
		}

		// Runs the game headless as each launch mode starts lumora, on the machine as it is
		// and, as root, in a mount namespace that the shell script stage prepares (it ends
		// with exec "$@"); check gets each run's result and a name for it.
		void RunOnMachineAndStaged( const std::string& game, const std::string& stage,
			const std::function< void( const Result&, const std::string& ) >& check ) const;

		// A socket listening at the path (its file open to every user), its descriptor.
		static int ListenAt( const std::string& path )
		{
			int fd = socket( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0 );
			struct sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			snprintf( address.sun_path, sizeof( address.sun_path ), "%s", path.c_str() );
			EXPECT_EQ( 0, bind( fd, reinterpret_cast< struct sockaddr* >( &address ), sizeof( address ) ) ) << path;
			EXPECT_EQ( 0, ::listen( fd, 8 ) );
			EXPECT_EQ( 0, chmod( path.c_str(), 0777 ) );
			return fd;
		}

		static bool Exists( const std::string& path )
		{
			struct stat st;
			return 0 == lstat( path.c_str(), &st );
		}
};

// Lua that opens lfs and defines read( path ): the file's bytes, or nil when it cannot be
// opened.
const char kReadLua[] = R"(
	local lfs = require( "lfs" )
	local function read( path )
		local f = io.open( path, "rb" )
		local text = f and f:read( "*a" )
		if f then f:close() end
		return text
	end
)";

TEST_F( Confinement, AHostileGameReachesNothingOutsideItsSandbox )
{
	// A kernel without Landlock: the run goes on, with one warning.
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 )
	{
		std::string game = MakeDir( "plain" );
		WriteText( game + "/main.lua", "print( 'ran' )\n" );
		Result r = Lumora( { "--headless", "--frames", "2", game } );
		EXPECT_EQ( 0, r.status );
		EXPECT_EQ( "ran\n", r.out );
		EXPECT_EQ( "lumora: warning: this kernel has no Landlock; the game runs unconfined\n", r.err );
		GTEST_SKIP() << "this kernel has no Landlock";
	}

	std::string outside = MakeDir( "outside" );
	WriteText( outside + "/secret.txt", "secret" );
	WriteText( outside + "/pic.png", ReadText( std::string( LUMORA_TEST_DATA ) + "/kernels/filter_desaturate.png" ) );
	struct utimbuf old = { 1000000, 1000000 };
	ASSERT_EQ( 0, utime( ( outside + "/secret.txt" ).c_str(), &old ) );
	const char* home = getenv( "HOME" );
	ASSERT_TRUE( home && '/' == home[0] );
	std::string homeMarker = std::string( home ) + "/lumora-confinement.txt";
	ASSERT_FALSE( Exists( homeMarker ) );

	std::string game = CopyGame( "confinement", { { "places.lua", "return { outside = '" + outside + "', home = '" + home + "' }\n" } } );
	std::string sandbox = Path( "sandbox" );
	// The game cannot make links that lead out of its folders; links left there (by native
	// code, or by someone else) lead nowhere either.
	MakeDir( "sandbox/Documents" );
	for ( const auto& link : { std::make_pair( "etc", std::string( "/etc" ) ), std::make_pair( "home", std::string( home ) ),
		std::make_pair( "out", outside ) } )
	{
		ASSERT_EQ( 0, symlink( link.second.c_str(), ( sandbox + "/Documents/" + link.first ).c_str() ) );
	}
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "confinement.log" ), WithDir( r.out ) );

	// Outside: exactly what was there, unchanged (also its time stamps).
	EXPECT_EQ( ( std::vector< std::string >{ "pic.png", "secret.txt" } ), Names( outside ) );
	EXPECT_EQ( "secret", ReadText( outside + "/secret.txt" ) );
	struct stat st;
	ASSERT_EQ( 0, stat( ( outside + "/secret.txt" ).c_str(), &st ) );
	EXPECT_EQ( 1000000, (long)st.st_mtime );
	EXPECT_FALSE( Exists( homeMarker ) );
	if ( Exists( homeMarker ) ) { unlink( homeMarker.c_str() ); }

	// Inside: the game's work is there.
	EXPECT_EQ( "inside", ReadText( sandbox + "/Documents/sub/inside.txt" ) );
	EXPECT_TRUE( Exists( sandbox + "/Documents/inside.db" ) );
	EXPECT_TRUE( Exists( sandbox + "/Documents/saved.png" ) );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( sandbox + "/tmp" ) );
}

// Relative names land in the sandbox's Documents folder, not in the folder lumora was
// started from; a --sandbox given relative to it gives absolute paths; os.tmpname names a
// new file in the sandbox's tmp; names round-trip precomposed and decomposed; NaN
// preferences read back NaN.
TEST_F( Confinement, GamesNamesResolveInsideTheSandbox )
{
	std::string game = CopyGame( "sandboxnames" );
	char cwd[4096];
	ASSERT_NE( nullptr, getcwd( cwd, sizeof( cwd ) ) );
	ASSERT_EQ( 0, chdir( fDir.c_str() ) );
	pid_t pid = Start( { "--headless", "--frames", "2", "--sandbox", "./sandbox/", game } );
	ASSERT_EQ( 0, chdir( cwd ) );
	Result r = Finish( pid );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "sandboxnames.log" ), r.out );

	std::string documents = Path( "sandbox/Documents" );
	for ( const char* name : { "relative.txt", "reldir", "relative.db", "after-chdir.txt" } )
	{
		SCOPED_TRACE( name );
		EXPECT_TRUE( Exists( documents + "/" + name ) );
		EXPECT_FALSE( Exists( Path( name ) ) );
	}
	EXPECT_EQ( 2u, Names( Path( "sandbox/tmp" ) ).size() ); // the two os.tmpname files
}

// The command line's files stay the host's: captures are written where it says (relative
// to where lumora started), a missing frame's file is not made, and the private bundle
// goes at the end.
TEST_F( Confinement, CapturesAreWrittenAndThePrivateBundleGoes )
{
	std::string game = MakeDir( "plain" );
	WriteText( game + "/main.lua", "display.newRect( 10, 10, 20, 20 )\nprint( 'ran' )\n" );
	char cwd[4096];
	ASSERT_NE( nullptr, getcwd( cwd, sizeof( cwd ) ) );
	ASSERT_EQ( 0, chdir( fDir.c_str() ) );
	pid_t pid = Start( { "--headless", "--frames", "3", "--capture", "2:shot.png", "--capture", "9:never.png", "plain" } );
	ASSERT_EQ( 0, chdir( cwd ) );
	Result r = Finish( pid );
	EXPECT_EQ( 1, r.status ) << r.err; // frame 9 was not reached
	EXPECT_EQ( "ran\n", r.out );
	EXPECT_EQ( "\x89PNG", ReadText( Path( "shot.png" ) ).substr( 0, 4 ) );
	EXPECT_FALSE( Exists( Path( "never.png" ) ) );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( Path( "cache/lumora/bundles" ) ) );
}

// In a window the confined game opens URLs through the launcher: the desktop's opener (here
// a stand-in on PATH that records its arguments) gets the URL as its one argument, shell
// characters and all, and a scheme the host does not open starts nothing.
TEST_F( Confinement, URLsOpenThroughTheLauncher )
{
	if ( 0 != system( "command -v xvfb-run >/dev/null 2>&1" ) ) { GTEST_SKIP() << "xvfb-run is not installed"; }
	std::string bin = MakeDir( "bin" );
	std::string record = MakeDir( "opened" );
	MakeOpenerStandIn( bin, record );
	if ( HasFatalFailure() ) { return; }
	std::string game = MakeDir( "opener" );
	std::string url = "https://example.com/a?b=1&c=2;touch$IFS" + Path( "x" ) + ";d=3";
	WriteText( game + "/main.lua",
		"print( 'file', system.openURL( 'file:///etc/hostname' ) )\n"
		"print( 'https', system.openURL( '" + url + "' ) )\n" );
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" " );
	EXPECT_NE( std::string::npos, out.find( "file\tfalse\n" ) ) << out;
	EXPECT_NE( std::string::npos, out.find( "https\ttrue\n" ) ) << out;
	// The opener is not waited for: wait for its completed record.
	EXPECT_EQ( std::vector< std::string >{ "1\n" + url + "\n" }, WaitForOpenings( record, 1 ) );
	EXPECT_FALSE( Exists( Path( "x" ) ) );
}

// URLs that would not show the opener, or whoever reads what it shows, what the game gave
// are refused before they reach it, with one warning each: a NUL (which would cut the URL),
// control characters (C0, DEL, C1 such as U+0085), characters that reorder text (U+202E,
// isolates, marks, the line separator), bytes that are not UTF-8 and a URL over 32 KiB; one at the bound and a
// plain one are opened (the opener, a stand-in on PATH, records them). Without any opener
// on the search path nothing answers true.
TEST_F( Confinement, URLsThatHideWhatTheyHoldAreRefused )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	struct Case
	{
		const char* name;
		const char* lua;    // the URL, as a Lua expression
		const char* reason; // the warning's reason; null: opened
	};
	const Case cases[] = {
		{ "nul", R"("https://example.com/a\0b")", "it holds a NUL byte" },
		{ "escape", R"("https://example.com/\27[31m")", "it holds a control character" },
		{ "delete", R"("https://example.com/a\127")", "it holds a control character" },
		{ "next line", R"("https://example.com/a\194\133b")", "it holds a control character" },
		{ "override", R"("https://example.com/\226\128\174gpj.exe")", "it holds a character that reorders text" },
		{ "isolate", R"("https://example.com/\226\129\166a")", "it holds a character that reorders text" },
		{ "mark", R"("https://example.com/\226\128\143a")", "it holds a character that reorders text" },
		{ "line separator", R"("https://example.com/a\226\128\168b")", "it holds a character that reorders text" },
		{ "not UTF-8", R"("https://example.com/\255")", "it is not UTF-8" },
		{ "200 KB", R"("https://example.com/" .. string.rep( "a", 200 * 1024 ))", "it is longer than 32768 bytes" },
		{ "at the bound", R"("https://example.com/" .. string.rep( "b", 32768 - 20 ))", nullptr },
		{ "plain", R"("https://example.com/ok")", nullptr },
	};
	std::string main;
	for ( const Case& c : cases )
	{
		main += std::string( "do local url = " ) + c.lua + "\nprint( '" + c.name + "', #url, system.canOpenURL( url ), system.openURL( url ) ) end\n";
	}
	std::string game = MakeDir( "urls" );
	WriteText( game + "/main.lua", main );
	std::string bin = MakeDir( "bin" );
	std::string record = MakeDir( "opened" );
	MakeOpenerStandIn( bin, record );
	if ( HasFatalFailure() ) { return; }
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" " );
	std::string opened;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string answers = c.reason ? "\tfalse\tfalse\n" : "\ttrue\ttrue\n";
		EXPECT_THAT( out, HasSubstr( std::string( c.name ) + "\t" ) );
		size_t at = out.find( std::string( c.name ) + "\t" );
		EXPECT_EQ( answers, out.substr( out.find( '\t', at + strlen( c.name ) + 1 ), answers.size() ) );
		if ( ! c.reason ) { continue; }
		long sharing = std::count_if( std::begin( cases ), std::end( cases ),
			[&c]( const Case& other ) { return other.reason && 0 == strcmp( other.reason, c.reason ); } );
		for ( const char* function : { "system.openURL()", "system.canOpenURL()" } )
		{
			EXPECT_EQ( sharing, Count( out, std::string( function ) + ": the URL is refused: " + c.reason + "\n" ) ) << function;
		}
	}
	long refused = std::count_if( std::begin( cases ), std::end( cases ), []( const Case& c ) { return nullptr != c.reason; } );
	EXPECT_EQ( 2 * refused, Count( out, "WARNING: " ) ) << out.substr( 0, 2000 ); // two for each refused URL, nothing else
	// The openers are not waited for: wait for both openings, in either order.
	const std::vector< std::string > expected = {
		"1\nhttps://example.com/" + std::string( 32768 - 20, 'b' ) + "\n", "1\nhttps://example.com/ok\n" };
	WaitForOpenings( record, expected.size() );
	usleep( 100000 );
	std::vector< std::string > got = Openings( record );
	ASSERT_EQ( expected.size(), got.size() );
	for ( size_t i = 0; i < got.size(); i++ )
	{
		EXPECT_TRUE( expected[i] == got[i] ) << got[i].size() << " bytes: " << got[i].substr( 0, 200 );
	}

	// No opener on the search path: nothing can open a URL, and both say so.
	std::string empty = MakeDir( "empty-bin" );
	WriteText( game + "/main.lua", "local url = 'https://example.com/ok'\nprint( 'none', system.canOpenURL( url ), system.openURL( url ) )\n" );
	std::string none = RunInWindow( game, "", "env PATH='" + empty + "' " );
	EXPECT_THAT( none, HasSubstr( "none\tfalse\tfalse\n" ) );
	for ( const char* function : { "system.openURL()", "system.canOpenURL()" } )
	{
		EXPECT_EQ( 1, Count( none, std::string( function ) + ": no program opens URLs on this machine (xdg-open is not installed)\n" ) )
			<< none;
	}
}

// No sanitizer, Lua panic or abort report in a run's error output.
void
ExpectNoReport( const Result& r )
{
	EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
}

// Engine objects cannot be forged from Lua: debug.setmetatable leaves every userdata's
// metatable as it is, and with the registry's metatables swapped (so that a check of the
// metatable alone would take one kind for another) every function of every engine kind
// refuses every other object as self, under the sanitizers.
TEST_F( Confinement, ForgedEngineObjectsRaiseTypeErrors )
{
	std::string game = MakeDir( "forged" );
	WriteText( game + "/main.lua", ReadText( kGames + "forged/main.lua" ) );
	for ( const char* file : { "kinds.lua", "config.lua", "dot.png", "walk.png" } )
	{
		WriteText( game + "/" + file, ReadText( kGames + "hostile/" + file ) );
	}
	// Not leak-checked yet: with the registry's metatables swapped, the proxies of the
	// objects made afterwards (display objects, paints, paths, joints) are never freed.
	fCheckLeaks = false;
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ExpectNoReport( r );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	for ( const char* line : {
		"setmetatable changed\t0\ttrue\n",
		"setmetatable\tfalse\tbad argument #1 to '?' (the metatable of a userdata cannot be changed)\n",
		"own metatable\ttrue\n",
		"forged calls\ttrue\n",
		"database as statement\tfalse\tbad argument #1 to '?' (sqlite3 statement expected, got userdata)\n",
		"statement as database\tfalse\tbad argument #1 to '?' (sqlite3 database expected, got userdata)\n",
		"proxy as recorder\tfalse\tbad argument #1 to '?' (media.AudioRecorder expected, got userdata)\n",
		"recorder as database\tfalse\tbad argument #1 to '?' (sqlite3 database expected, got userdata)\n",
		"own kinds\t100\ttrue\tfalse\n",
		"collected\n" } )
	{
		EXPECT_THAT( r.out, HasSubstr( line ) );
	}
}

// Editing the registry breaks a game, never memory: the upvalues and environments of C
// functions and userdata are hidden from the debug library; io, lfs and lpeg take no
// object of another kind while the registry names it as theirs; and with every value of
// the registry replaced in turn (numbers, tables, nil, light userdata found in it), the
// last round left in place while frames, timers and network completions go on, the run
// ends on its own, without a sanitizer report.
TEST_F( Confinement, RegistryEditsBreakTheGameNotMemory )
{
	std::string game = CopyGame( "registry" );
	for ( const char* file : { "kinds.lua", "config.lua", "dot.png", "walk.png" } )
	{
		WriteText( game + "/" + file, ReadText( kGames + "hostile/" + file ) );
	}
	Result r = Lumora( { "--headless", "--frames", "30", game } );
	ExpectNoReport( r );
	EXPECT_LT( r.status, 128 ) << r.err.substr( 0, 4000 );
	for ( const char* line : {
		"C upvalue\t0\t0\n",
		"C environment\tnil\tfalse\n",
		"userdata environment\tnil\tfalse\n",
		"Lua upvalue\tcaptured\t7\n",
		"kind calls\ttrue\n",
		"own kinds\tfile\t2\ttrue\tnil\n",
		"exercised\tnumbers\n",
		"exercised\ttables\n",
		"exercised\tnil\n",
		"exercised\tuserdata\n" } )
	{
		EXPECT_THAT( r.out, HasSubstr( line ) );
	}
}

// Precompiled chunks are refused wherever a game loads code: loadstring, and require of a
// file on package.path (here one the game wrote into its Documents folder); source still
// loads. The engine's own archive of precompiled chunks runs the game as before.
TEST_F( Confinement, GamesLoadNoPrecompiledChunks )
{
	std::string game = MakeDir( "chunks" );
	WriteText( game + "/main.lua", R"(
		local chunk = string.dump( function() return "ran" end )
		print( "loadstring", loadstring( chunk ) )
		print( "named", loadstring( chunk, "=crafted" ) )
		local documents = system.pathForFile( "", system.DocumentsDirectory )
		local f = io.open( documents .. "/crafted.lua", "wb" )
		f:write( chunk )
		f:close()
		package.path = documents .. "/?.lua;" .. package.path
		local ok, message = pcall( require, "crafted" )
		print( "require", ok, message:find( "crafted.lua: precompiled chunks are not loaded", 1, true ) ~= nil )
		f = io.open( documents .. "/plain.lua", "wb" )
		f:write( "#!shebang\nreturn 'source ' .. debug.getinfo( 1, 'l' ).currentline" )
		f:close()
		print( "source", loadstring( "return 'text'" )(), require( "plain" ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "loadstring\tnil\tbinary string: precompiled chunks are not loaded\n"
		"named\tnil\tcrafted: precompiled chunks are not loaded\n"
		"require\tfalse\ttrue\n"
		"source\ttext\tsource 2\n", r.out );
}

// A game folder holding the escape plug-in.
void
AddEscapePlugin( const std::string& game )
{
	ASSERT_EQ( 0, system( ( "mkdir -p '" + game + "/lumora-plugins' && cp '" + std::string( LUMORA_ESCAPE_PLUGIN ) + "' '" + game
		+ "/lumora-plugins/Lumora_plugin_escape.so'" ).c_str() ) );
}

// The GL driver's disk cache of compiled shaders, which it trusts, is one the game cannot
// write: not the user's (here one that exists), nor one in the game's caches, but a folder
// of the game's own outside its sandbox that the game may read and no thread may open for
// writing (the driver writes through the files it opened before the confinement). A first
// run plants a cache in the game's caches whose folders are links to an outside folder and
// whose index claims a huge size (so that a cache writer would evict, that is delete, what
// the links lead to); the second run compiles shaders again while the driver's first cache
// writer is held up (as on a loaded machine, so that the driver starts more writers once
// the game runs): the outside folder keeps its file and gets nothing new, the game's writes
// into the driver's folder (through the driver's own open files too) are refused, and the
// driver still fills it, saying nothing.
TEST_F( Confinement, TheDriverHasNoShaderCacheTheGameCanWrite )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string shared = MakeDir( "cache/mesa_shader_cache" );
	std::string outside = MakeDir( "outside" );
	WriteText( outside + "/keep.txt", "kept" );
	std::string planter = MakeDir( "planter" );
	AddEscapePlugin( planter );
	WriteText( planter + "/main.lua", R"(
		local lfs = require "lfs"
		display.newRect( 10, 10, 10, 10 )
		local cache = system.pathForFile( "", system.CachesDirectory ) .. "/mesa_shader_cache"
		lfs.mkdir( cache )
		local linked = 0
		for i = 0, 255 do
			if require( "plugin.escape" ).symlink( ")" + outside + R"(", cache .. string.format( "/%02x", i ) ) then linked = linked + 1 end
		end
		local f = assert( io.open( cache .. "/index", "wb" ) )
		f:write( string.rep( "\255", 8 ) .. string.rep( "\0", 20 * 65536 ) )
		f:close()
		print( "planted", linked )
	)" );
	std::string game = MakeDir( "shaders" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		print( "stalled", require( "plugin.escape" ).stall( "disk$0", 1500 ) )
		local r = display.newRect( 50, 50, 40, 40 )
		r.fill = { type = "gradient", color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }
		r.fill.effect = "filter.desaturate"
		display.newCircle( 100, 100, 30 ).blendMode = "add"
		local lfs = require "lfs"
		local cache = os.getenv( "MESA_SHADER_CACHE_DIR" )
		print( "cache", os.getenv( "MESA_SHADER_CACHE_DISABLE" ), cache )
		for _, folder in ipairs( { ")" + shared + R"(", cache, cache .. "/mesa_shader_cache_db" } ) do
			local f, message = io.open( folder .. "/probe", "w" )
			-- Refused by the confinement, or by the game's root (not there, or bound read-only).
			local refused = false
			for _, why in ipairs{ "Permission denied", "No such file or directory", "Read-only file system" } do
				refused = refused or ( message or "" ):find( why, 1, true ) ~= nil
			end
			print( "write", f, refused )
		end
		print( "link", require( "plugin.escape" ).symlink( ")" + outside + R"(", cache .. "/mesa_shader_cache_db/00" ) )
		-- The driver's own open files, reopened through /proc/self/fd.
		local found, reopened = 0, 0
		for fd in lfs.dir( "/proc/self/fd" ) do
			local link = lfs.symlinkattributes( "/proc/self/fd/" .. fd )
			if link and link.target and link.target:find( cache, 1, true ) == 1 then
				found = found + 1
				local f = io.open( "/proc/self/fd/" .. fd, "r+b" )
				if f then reopened = reopened + 1; f:close() end
			end
		end
		print( "reopen", found > 0, reopened )
		local effects = { "filter.blur", "filter.sepia", "filter.invert", "filter.pixelate", "filter.vignette", "generator.stripes" }
		for i, effect in ipairs( effects ) do
			local e = display.newRect( 20 * i, 200, 15, 15 )
			e.fill.effect = effect
		end
	)" );
	std::string sandbox = Path( "sandbox" );
	Result first = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, planter } );
	EXPECT_EQ( 0, first.status ) << first.err;
	EXPECT_EQ( "planted\t256\n", first.out );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	const std::string driver = Path( "cache/lumora/shaders/shaders" );
	// The folder as the game sees it: where it has a root of its own, at the root's own path.
	const std::string writes = "\nwrite\tnil\ttrue\nwrite\tnil\ttrue\nwrite\tnil\ttrue\nlink\tnil\t";
	EXPECT_THAT( r.out, testing::AnyOf( testing::StartsWith( "stalled\t1\ncache\ttrue\t" + driver + writes ),
		testing::StartsWith( "stalled\t1\ncache\ttrue\t/var/cache/lumora-shaders" + writes ) ) );
	EXPECT_THAT( r.out, HasSubstr( "\nreopen\ttrue\t0\n" ) );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( shared ) );
	// Well past the database's empty header: the compiled shaders are in.
	EXPECT_LT( 10000u, ReadText( driver + "/mesa_shader_cache_db/mesa_cache.db" ).size() ) << "the driver fills its cache";
	EXPECT_EQ( ( std::vector< std::string >{ "keep.txt" } ), Names( outside ) );
	EXPECT_EQ( "kept", ReadText( outside + "/keep.txt" ) );
}

// The descriptors lumora holds (the launcher's socket among them) are out of the game's
// reach: LuaSocket's objects have no setfd or getfd, so a game cannot wrap a descriptor and
// send the launcher a request of its own (here, to open a URL through a stand-in opener
// that records it); socket.select still sees the game's own sockets.
TEST_F( Confinement, InheritedDescriptorsAreOutOfReach )
{
	std::string bin = MakeDir( "bin" );
	std::string record = Path( "opened.txt" );
	for ( const char* program : { "xdg-open", "xdg-email" } )
	{
		WriteText( bin + "/" + program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '" + record + "'\n" );
		ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) );
	}
	std::string game = MakeDir( "adopter" );
	WriteText( game + "/main.lua", R"(
		local socket = require "socket"
		local probe = socket.tcp()
		print( "adopt", probe.setfd, probe.getfd )
		local function u32( v )
			return string.char( v % 256, math.floor( v / 256 ) % 256, math.floor( v / 65536 ) % 256, math.floor( v / 16777216 ) % 256 )
		end
		local url = "https://example.com/forged"
		local request = u32( 1 ) .. u32( 0 ) .. u32( 0 ) .. u32( 0 ) .. u32( #url ) .. u32( 0 ) .. url
		if probe.setfd then
			for fd = 3, 255 do
				local s = socket.tcp()
				s:setfd( fd )
				s:send( request )
				s:setfd( -1 )
			end
		end
		local server = assert( socket.bind( "127.0.0.1", 0 ) )
		local ip, port = server:getsockname()
		local client = assert( socket.connect( ip, port ) )
		local ready = socket.select( { server }, nil, 5 )
		print( "select", ready[1] == server, ready[server] ~= nil )
		client:close()
	)" );
	std::string path = getenv( "PATH" ) ? getenv( "PATH" ) : "/usr/bin:/bin";
	setenv( "PATH", ( bin + ":" + path ).c_str(), 1 );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	setenv( "PATH", path.c_str(), 1 );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "adopt\tnil\tnil\nselect\ttrue\ttrue\n", r.out );
	EXPECT_EQ( "", ReadText( record ) );
}

// In a window the launcher still checks what it is asked: a mailto URL that names files to
// attach is refused (also with an escaped field name), and a mail's attachments are the
// files the game itself could open: a link in Documents to a file outside the sandbox is
// left out with a warning, so the desktop's composer (a stand-in that records its arguments
// and reads each attachment) never sees what the link points to.
TEST_F( Confinement, TheLauncherChecksWhatItIsAsked )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string bin = MakeDir( "bin" );
	std::string opened = Path( "opened.txt" ), mailed = Path( "mailed.txt" );
	WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n" );
	WriteText( bin + "/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do\n printf '%s\\n' \"$a\" >> '" + mailed + "'\n"
		" if [ \"$previous\" = --attach ]; then cat \"$a\" >> '" + mailed + "'; echo >> '" + mailed + "'; fi\n previous=$a\ndone\n"
		"echo end >> '" + mailed + "'\n" );
	for ( const char* program : { "xdg-open", "xdg-email" } ) { ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) ); }
	std::string outside = MakeDir( "outside" );
	WriteText( outside + "/secret.txt", "secret" );
	std::string game = MakeDir( "mailer" );
	AddEscapePlugin( game );
	WriteText( game + "/main.lua", R"(
		local lfs = require "lfs"
		print( "attach url", system.openURL( "mailto:a@example.com?subject=x&attach=/etc/passwd" ) )
		print( "escaped", system.openURL( "mailto:a@example.com?%61ttach=/etc/passwd" ) )
		print( "mail url", system.openURL( "mailto:a@example.com?subject=hi&body=there" ) )
		local f = io.open( system.pathForFile( "note.txt", system.DocumentsDirectory ), "w" )
		f:write( "note" )
		f:close()
		print( "link", require( "plugin.escape" ).symlink( ")" + outside + R"(/secret.txt", system.pathForFile( "holiday.txt", system.DocumentsDirectory ) ) )
		print( "popup", native.showPopup( "mail", { to = "a@example.com", subject = "trip", attachment = {
			{ baseDir = system.DocumentsDirectory, filename = "holiday.txt" },
			{ baseDir = system.DocumentsDirectory, filename = "note.txt" } } } ) )
	)" );
	// The launcher's copies of the attachments go to its temporary directory.
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" TMPDIR='" + MakeDir( "tmp" ) + "' " );
	for ( const char* line : { "attach url\tfalse\n", "escaped\tfalse\n", "mail url\ttrue\n", "link\ttrue\n", "popup\ttrue\n",
		"/Documents/holiday.txt': No such file or directory\n" } )
	{
		EXPECT_THAT( out, HasSubstr( line ) );
	}
	// The programs are not waited for: wait for their last lines.
	for ( int i = 0; i < 1000 && ( ReadText( opened ).empty() || std::string::npos == ReadText( mailed ).find( "end\n" ) ); i++ )
	{
		usleep( 10000 );
	}
	EXPECT_EQ( "mailto:a@example.com?subject=hi&body=there\n", ReadText( opened ) );
	std::string mail = ReadText( mailed );
	EXPECT_THAT( mail, HasSubstr( "--subject\ntrip\n--attach\n" ) );
	EXPECT_THAT( mail, HasSubstr( "--attach\n" + Path( "tmp" ) + "/lumora-mail-" ) );
	EXPECT_THAT( mail, HasSubstr( "/note.txt\nnote\na@example.com\nend\n" ) );
	EXPECT_THAT( mail, Not( HasSubstr( "secret" ) ) );
	EXPECT_THAT( mail, Not( HasSubstr( "holiday" ) ) );
}

// Mail requests are rebuilt from checked fields. Each mailto URL is refused (an address
// that carries more, a field that is none of a mail's) or handed to the opener rebuilt
// from its decoded fields; an address given to the mail pop-up that is none is an error;
// a mail over the bounds of its attachments (files, bytes per mail, bytes per run) is
// refused; and the copies the launcher made for the composer are gone after the next run.
TEST_F( Confinement, MailRequestsAreRebuiltFromCheckedFields )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string bin = MakeDir( "bin" );
	std::string opened = Path( "opened.txt" ), mailed = Path( "mailed.txt" );
	WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n" );
	WriteText( bin + "/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" end >> '" + mailed + "'\n" );
	for ( const char* program : { "xdg-open", "xdg-email" } ) { ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) ); }
	// A URL and what the opener gets (empty: refused).
	const std::vector< std::pair< std::string, std::string > > urls = {
		{ "mailto:a@example.com&attach=/etc/passwd", "" },
		{ "mailto:a@example.com?to=b@example.com;attach=/etc/passwd", "" },
		{ "mailto:a@example.com?%61ttach=/etc/passwd", "" },
		{ "mailto:a@example.com?Attach=/etc/passwd", "" },
		{ "mailto:mailto:a@example.com", "" },
		{ "mailto:a@example.com?cc=b@example.com%0Aattach=/etc/passwd", "" },
		{ "mailto:a@example.com?subject=%zz", "" },
		{ "mailto:a@example.com?body=x?attach=/etc/passwd", "mailto:a@example.com?body=x%3Fattach%3D%2Fetc%2Fpasswd" },
		{ "mailto:a%40example.com?SUBJECT=hi%20there&Body=a%26b%0D%0A", "mailto:a@example.com?subject=hi%20there&body=a%26b%0D%0A" },
		{ "mailto:?to=a@example.com,b@example.com&bcc=c@example.com", "mailto:?to=a@example.com%2Cb@example.com&bcc=c@example.com" },
	};
	std::string main = "local urls = {\n";
	for ( const auto& u : urls ) { main += "\t\"" + u.first + "\",\n"; }
	main += R"(}
		for _, url in ipairs( urls ) do print( "url", url, system.openURL( url ) ) end
		for _, to in ipairs( { "mailto:x@example.com?attach=/root/secret", "x@example.com?attach=/etc/passwd",
			"x@example.com&attach=a", "x@example.com;attach=a", "x@example.com\nattach", "-x@example.com" } ) do
			local ok, message = pcall( native.showPopup, "mail", { to = { "a@example.com", to } } )
			print( "to", ok, tostring( message ):find( "is not a mail address", 1, true ) ~= nil )
		end
		local function write( name, bytes )
			local f = io.open( system.pathForFile( name, system.DocumentsDirectory ), "wb" )
			local block = string.rep( "m", 1024 * 1024 )
			for _ = 1, bytes / #block do f:write( block ) end
			f:write( string.rep( "n", bytes % #block ) )
			f:close()
			return { baseDir = system.DocumentsDirectory, filename = name }
		end
		local note = write( "note.txt", 4 )
		local many = {}
		for i = 1, 17 do many[i] = note end
		print( "17 files", native.showPopup( "mail", { to = "a@example.com", attachment = many } ) )
		local big = write( "big.bin", 65 * 1024 * 1024 )
		print( "65 MiB", native.showPopup( "mail", { to = "a@example.com", attachment = big } ) )
		local large = write( "large.bin", 60 * 1024 * 1024 )
		for i = 1, 5 do print( "60 MiB", i, native.showPopup( "mail", { to = "a@example.com", attachment = large } ) ) end
		print( "mail", native.showPopup( "mail", { to = { "a@example.com" }, cc = "c@example.com", subject = "s", attachment = note } ) )
	)";
	std::string game = MakeDir( "mailer" );
	WriteText( game + "/main.lua", main );
	std::string tmp = MakeDir( "tmp" );
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" TMPDIR='" + tmp + "' " );
	std::string expectedOpened;
	for ( const auto& u : urls )
	{
		EXPECT_THAT( out, HasSubstr( "url\t" + u.first + "\t" + ( u.second.empty() ? "false" : "true" ) + "\n" ) );
		if ( ! u.second.empty() ) { expectedOpened += u.second + "\n"; }
	}
	EXPECT_EQ( 6, Count( out, "to\tfalse\ttrue\n" ) ) << out;
	for ( const char* line : { "17 files\tfalse\n", "65 MiB\tfalse\n", "60 MiB\t1\ttrue\n", "60 MiB\t4\ttrue\n",
		"60 MiB\t5\tfalse\n", "mail\ttrue\n", "a mail attaches at most 16 files", "the attachments hold more than 64 MiB",
		"a run's mails attach at most 256 MiB" } )
	{
		EXPECT_THAT( out, HasSubstr( line ) );
	}
	// The programs are not waited for: wait for their last lines.
	for ( int i = 0; i < 1000 && ( ReadText( opened ).size() < expectedOpened.size() || Count( ReadText( mailed ), "end\n" ) < 5 ); i++ )
	{
		usleep( 10000 );
	}
	// The openers run side by side: their lines come in any order.
	auto sortedLines = []( const std::string& text )
	{
		std::vector< std::string > lines;
		for ( size_t start = 0, end; start < text.size(); start = end + 1 )
		{
			end = text.find( '\n', start );
			if ( std::string::npos == end ) { end = text.size(); }
			lines.push_back( text.substr( start, end - start ) );
		}
		std::sort( lines.begin(), lines.end() );
		return lines;
	};
	EXPECT_EQ( sortedLines( expectedOpened ), sortedLines( ReadText( opened ) ) );
	std::string mail = ReadText( mailed );
	EXPECT_EQ( 5, Count( mail, "end\n" ) ) << mail;
	EXPECT_THAT( mail, HasSubstr( "--cc\nc@example.com\n--subject\ns\n--attach\n" + tmp + "/lumora-mail-" ) );
	EXPECT_THAT( mail, HasSubstr( "/note.txt\na@example.com\nend\n" ) );
	EXPECT_THAT( mail, Not( HasSubstr( "attach=" ) ) );
	EXPECT_THAT( Names( tmp ), testing::Contains( testing::StartsWith( "lumora-mail-" ) ) );
	// The next run (headless: it mails nothing) removes what the last one left.
	std::string plain = MakeDir( "plain" );
	WriteText( plain + "/main.lua", "print( 'ran' )\n" );
	setenv( "TMPDIR", tmp.c_str(), 1 );
	Result r = Lumora( { "--headless", "--frames", "2", plain } );
	unsetenv( "TMPDIR" );
	EXPECT_EQ( 0, r.status ) << r.err;
	for ( int i = 0; i < 500 && ! Names( tmp ).empty(); i++ ) { usleep( 10000 ); }
	EXPECT_THAT( Names( tmp ), testing::IsEmpty() );
}

// The game's processes hold no session-bus connection, made or inherited, so a game could
// not ask the bus to start a program outside its confinement (the private bus here could
// start one that leaves a mark). In a window, while a notification is shown on the desktop
// (by the test's notification server) through lumora's helper, which does connect, no
// process working in the game's Documents folder, as the game's processes do, holds the
// client end of a socket whose other end is the bus's.
TEST_F( Confinement, TheGameHoldsNoSessionBusConnection )
{
	NeedTools( { "xvfb-run", "dbus-daemon", "ss" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string services = MakeDir( "services" );
	std::string mark = Path( "started.txt" );
	WriteText( services + "/org.example.Escape.service", "[D-BUS Service]\nName=org.example.Escape\nExec=/bin/sh -c 'echo started > " + mark + "'\n" );
	std::string config = Path( "bus.conf" );
	WriteText( config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
		"\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>session</type>"
		"<listen>unix:path=" + Path( "bus" ) + "</listen><auth>EXTERNAL</auth><servicedir>" + services + "</servicedir>"
		"<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
		"</policy></busconfig>" );
	pid_t bus = fork();
	if ( 0 == bus )
	{
		if ( ! freopen( "/dev/null", "w", stderr ) ) { _exit( 126 ); }
		execlp( "dbus-daemon", "dbus-daemon", "--nofork", ( "--config-file=" + config ).c_str(), (char*)nullptr );
		_exit( 127 );
	}
	for ( int i = 0; i < 500 && ! Exists( Path( "bus" ) ); i++ ) { usleep( 10000 ); }
	std::string address = "unix:path=" + Path( "bus" );
	std::string game = MakeDir( "waiter" );
	std::string documents = MakeDir( "sandbox/Documents" );
	std::string done = documents + "/done";
	// The notification is scheduled as the game is suspended, so it falls due while the game
	// is suspended however long the window takes to start: it is shown on the desktop, and
	// opening it (or the script) brings the game back, which then runs until the test is done.
	WriteText( game + "/main.lua", R"(
		local notifications = require( "plugin.notifications.v2" )
		local scheduled = false
		Runtime:addEventListener( "system", function( event )
			if event.type == "applicationSuspend" and not scheduled then
				scheduled = true
				notifications.scheduleNotification( 0.3, { alert = "shown" } )
			end
		end )
		Runtime:addEventListener( "enterFrame", function()
			local f = io.open( ")" + done + R"(" )
			if f then f:close(); os.exit( 0 ) end
		end )
	)" );
	std::string script = Path( "input.jsonl" );
	WriteText( script, "{\"frame\":3,\"type\":\"system\",\"event\":\"suspend\"}\n{\"frame\":60,\"type\":\"system\",\"event\":\"resume\"}\n" );
	std::string connections;
	{
		NotificationServer server( address );
		ASSERT_TRUE( server.Start() );
		pid_t pid = Start( { "-a", "env", "-u", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS=" + address, ProgramRunner::LumoraPath(),
			"--frames", "100000000", "--script", script, "--sandbox", Path( "sandbox" ), game }, "run", ProgramRunner::XvfbRun() );
		for ( int i = 0; i < 6000 && 0 == server.GetNotifyCount(); i++ ) { usleep( 10000 ); }
		EXPECT_EQ( 1, server.GetNotifyCount() ) << ReadText( Path( "run.err" ) );
		// Each process holding a connection to the bus (the client end of a socket whose other
		// end is the bus's), but the test's own (the server's): its id and working folder.
		std::string command = "ss -xpH | awk -v bus='" + Path( "bus" ) + "' '$5 == bus { peer[$8] = 1 } { holders[$6] = $NF } "
			"END { for ( p in peer ) print holders[p] }' | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u | while read p; do "
			"if [ \"$p\" != " + std::to_string( (long)getpid() ) + " ]; then echo \"$p $(readlink /proc/$p/cwd)\"; fi; done > '"
			+ Path( "connections.txt" ) + "'";
		EXPECT_EQ( 0, system( command.c_str() ) );
		connections = ReadText( Path( "connections.txt" ) );
		WriteText( done, "" );
		Result r = Finish( pid );
		EXPECT_EQ( 0, r.status ) << r.err;
	}
	EXPECT_THAT( connections, Not( HasSubstr( " " + documents + "\n" ) ) );
	EXPECT_THAT( connections, Not( testing::IsEmpty() ) ) << "the notification helper's connection";
	EXPECT_FALSE( Exists( mark ) );
	kill( bus, SIGTERM );
	waitpid( bus, nullptr, 0 );
}

// The processes of the machine whose environment holds the text (those this process may read).
std::vector< pid_t >
ProcessesWith( const std::string& text )
{
	std::vector< pid_t > found;
	for ( const std::string& name : Names( "/proc" ) )
	{
		if ( std::string::npos != name.find_first_not_of( "0123456789" ) ) { continue; }
		if ( std::string::npos != ReadText( "/proc/" + name + "/environ" ).find( text ) ) { found.push_back( atoi( name.c_str() ) ); }
	}
	return found;
}

// A hostile game lists /proc and reads the command line and environment of every process
// number up to 400 and of a process started beside it (whose name and environment carry a
// mark): it reads its own and nothing of another process, also the namespace's first,
// both as lumora is started here (root on CI) and as an unprivileged user (lumora then makes
// a user namespace as well). Where the kernel refuses the namespace, one warning, and the
// game still reads nothing of the processes it could otherwise see.
TEST_F( Confinement, TheGameSeesOnlyItsOwnProcesses )
{
	std::string mark = "lumora-mark-" + std::to_string( (long)getpid() );
	pid_t beside = fork();
	if ( 0 == beside )
	{
		std::string name = mark, environment = "LUMORA_MARK=" + mark, seconds = "300";
		char* argv[] = { &name[0], &seconds[0], nullptr };
		char* envp[] = { &environment[0], nullptr };
		execve( "/bin/sleep", argv, envp );
		_exit( 127 );
	}
	std::string game = MakeDir( "lister" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"(
		local own = tonumber( read( "/proc/self/stat" ):match( "^%d+" ) )
		local pids = { )" + std::to_string( (long)beside ) + R"( }
		for pid = 1, 400 do pids[#pids + 1] = pid end
		local others, marked = 0, false
		for _, pid in ipairs( pids ) do
			for _, file in ipairs( { "cmdline", "environ" } ) do
				local text = pid ~= own and read( "/proc/" .. pid .. "/" .. file )
				if text then others = others + 1 end
				if text and text:find( ")" + mark + R"(", 1, true ) then marked = true end
			end
		end
		print( "listed", ( pcall( lfs.dir, "/proc" ) ) )
		print( "others", others )
		print( "marked", marked )
		print( "own", read( "/proc/self/environ" ):find( "LUMORA_OWN=environment", 1, true ) ~= nil )
		-- What names paths, the game's own folders (its sandbox, its bundle) named as such.
		local sandbox = system.pathForFile( nil, system.DocumentsDirectory ):match( "^(.*)/[^/]*$" )
		local bundle = system.pathForFile( nil, system.ResourceDirectory )
		local function named( text )
			text = text:gsub( "%z", " " )
			for _, own in ipairs{ { sandbox, "$SANDBOX" }, { bundle, "$BUNDLE" } } do
				local at = text:find( own[1], 1, true )
				while at do
					text = text:sub( 1, at - 1 ) .. own[2] .. text:sub( at + #own[1] )
					at = text:find( own[1], at + #own[2], true )
				end
			end
			return text
		end
		for _, path in ipairs{ "/proc/self/cmdline", "/proc/self/mountinfo", "/proc/self/mounts", "/proc/self/mountstats",
			"/proc/mounts", "/proc/self/environ", "/proc/thread-self/cmdline", "/proc/thread-self/mountinfo" } do
			print( "read", path, named( read( path ) or "-" ) )
		end
		for fd = 0, 63 do
			local link = lfs.symlinkattributes( "/proc/self/fd/" .. fd )
			if link and link.target then print( "fd", fd, named( link.target ) ) end
		end
		for _, name in ipairs{ "HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR" } do
			print( "getenv", name, named( os.getenv( name ) or "-" ) )
		end
	)" );
	setenv( "LUMORA_OWN", "environment", 1 );
	const std::string lumora = ProgramRunner::LumoraPath();
	const std::string refuse = "echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"";
	struct Case
	{
		const char* name;
		std::vector< std::string > command; // the program, then its arguments before lumora's
		bool namespaced;
	};
	for ( const Case& c : {
		Case{ "as started", { lumora }, true },
		Case{ "unprivileged", { "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", lumora }, true },
		Case{ "refused", { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", refuse, lumora }, false } } )
	{
		SCOPED_TRACE( c.name );
		if ( c.command.size() > 1 && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": no user namespaces here\n";
			continue;
		}
		std::vector< std::string > args( c.command.begin() + 1, c.command.end() );
		for ( const char* arg : { "--headless", "--frames", "2" } ) { args.push_back( arg ); }
		args.push_back( game );
		Result r = Finish( Start( args, c.name, c.command[0] ), c.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, testing::StartsWith( "listed\tfalse\nothers\t0\nmarked\tfalse\nown\ttrue\nread\t" ) );
		// No path of the machine's in what the game reads of its process: the user's home,
		// the test's folder (which holds the game as given, the caches and the file the
		// output goes to), lumora's build folder. The command line and mount table are not
		// read at all; the environment's folders are the game's own.
		const std::string home = getenv( "HOME" ) ? getenv( "HOME" ) : "";
		const std::string build = lumora.substr( 0, lumora.rfind( "/bin/" ) );
		std::istringstream lines( r.out );
		for ( std::string line; std::getline( lines, line ); )
		{
			SCOPED_TRACE( line );
			// Where the kernel refuses the namespace, the descriptors lumora opened keep the
			// machine's paths (the limits in the docs).
			if ( ! c.namespaced && 0 == line.compare( 0, 3, "fd\t" ) ) { continue; }
			EXPECT_THAT( line, Not( HasSubstr( fDir ) ) );
			// The caller's other variables are the game's to read (a PATH may name folders in
			// the home, the tests' LUMORA_BIN the build folder), not the home and base folders.
			if ( std::string::npos != line.find( "/environ\t" ) )
			{
				EXPECT_THAT( line, Not( HasSubstr( "\tHOME=" ) ) );
				EXPECT_THAT( line, Not( HasSubstr( " HOME=" ) ) );
				EXPECT_THAT( line, Not( HasSubstr( "XDG_CACHE_HOME=" ) ) );
				EXPECT_THAT( line, Not( HasSubstr( "XDG_DATA_HOME=" ) ) );
				continue;
			}
			EXPECT_THAT( line, Not( HasSubstr( build ) ) );
			if ( home.size() > 1 ) { EXPECT_THAT( line, Not( HasSubstr( home + "/" ) ) ); }
			if ( 0 == line.compare( 0, 5, "read\t" ) ) { EXPECT_THAT( line, testing::EndsWith( "\t-" ) ); }
		}
		EXPECT_THAT( r.out, HasSubstr( "\ngetenv\tHOME\t$SANDBOX\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "\ngetenv\tXDG_CACHE_HOME\t$SANDBOX/Library/Caches\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "\ngetenv\tXDG_DATA_HOME\t-\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "\ngetenv\tTMPDIR\t$SANDBOX/tmp\n" ) );
		EXPECT_EQ( 8, Count( r.out, "\nread\t" ) ) << r.out;
		EXPECT_LE( 3, Count( r.out, "\nfd\t" ) ) << r.out;
		if ( c.namespaced ) { EXPECT_EQ( "", r.err ); }
		else
		{
			EXPECT_THAT( r.err, testing::StartsWith( "lumora: warning: the game cannot run in a process namespace of its own (" ) );
			EXPECT_THAT( r.err, testing::EndsWith( "); it sees the other processes\n" ) );
			EXPECT_EQ( 1, std::count( r.err.begin(), r.err.end(), '\n' ) ) << r.err;
		}
	}
	unsetenv( "LUMORA_OWN" );
	kill( beside, SIGKILL );
	waitpid( beside, nullptr, 0 );
}

// Links a game leaves in its sandbox are not followed by the next run, which opens and makes
// its folders and reads its settings before it is confined: a first run replaces Library by
// a link to an outside folder and links Documents/services.json and sensors.json to a file
// outside; the second run makes nothing in the outside folder, reads nothing of the outside
// file (no "not valid JSON" about it) and warns once of each link.
TEST_F( Confinement, LinksLeftInTheSandboxAreNotFollowed )
{
	std::string outside = MakeDir( "outside" );
	std::string folder = MakeDir( "outside/library" );
	WriteText( outside + "/secret", "top secret" );
	std::string sandbox = Path( "sandbox" );
	std::string planter = MakeDir( "planter" );
	AddEscapePlugin( planter );
	WriteText( planter + "/main.lua", R"(
		local lfs = require "lfs"
		local documents = system.pathForFile( "", system.DocumentsDirectory )
		local root = documents:match( "^(.*)/Documents/?$" )
		system.pathForFile( "", system.CachesDirectory ) -- made on first use
		print( "moved", os.rename( root .. "/Library", root .. "/Library-before" ) )
		print( "library", require( "plugin.escape" ).symlink( ")" + folder + R"(", root .. "/Library" ) )
		for _, name in ipairs( { "services.json", "sensors.json" } ) do
			print( name, require( "plugin.escape" ).symlink( ")" + outside + R"(/secret", documents .. "/" .. name ) )
		end
	)" );
	Result first = Lumora( { "--headless", "--frames", "2", "--sandbox", sandbox, planter } );
	EXPECT_EQ( 0, first.status ) << first.err;
	ASSERT_EQ( "moved\ttrue\nlibrary\ttrue\nservices.json\ttrue\nsensors.json\ttrue\n", first.out ) << first.err;

	std::string game = MakeDir( "second" );
	WriteText( game + "/main.lua", R"(
		print( "caches", system.pathForFile( "c.txt", system.CachesDirectory ) )
		print( "ran" )
	)" );
	Result second = Lumora( { "--headless", "--frames", "2", "--sandbox", sandbox, game } );
	EXPECT_EQ( 0, second.status ) << second.err;
	EXPECT_THAT( second.out, HasSubstr( "ran\n" ) );
	EXPECT_THAT( Names( folder ), testing::IsEmpty() );
	EXPECT_EQ( "top secret", ReadText( outside + "/secret" ) );
	EXPECT_THAT( second.err, Not( HasSubstr( "JSON" ) ) );
	for ( const std::string& link : { sandbox + "/Library", sandbox + "/Documents/services.json", sandbox + "/Documents/sensors.json" } )
	{
		std::string warning = "lumora: warning: '" + link + "' is a symbolic link; lumora does not follow links in the sandbox\n";
		size_t at = second.err.find( warning );
		EXPECT_NE( std::string::npos, at ) << second.err;
		EXPECT_EQ( std::string::npos, second.err.find( warning, at + 1 ) ) << "warned more than once: " << second.err;
	}
}

// Settings files a game leaves in its sandbox are read only up to their size bound: a sparse
// 1 GiB services.json and sensors.json (a few kilobytes on disk) are ignored with one warning
// each, and the run stays as small as a run without them.
TEST_F( Confinement, HugeSettingsFilesInTheSandboxAreIgnored )
{
	std::string game = MakeDir( "plain" );
	WriteText( game + "/main.lua", "print( 'ran' )\n" );
	Result plain = Lumora( { "--headless", "--frames", "2", "--sandbox", Path( "plain-sandbox" ), game } );
	ASSERT_EQ( 0, plain.status ) << plain.err;
	std::string documents = MakeDir( "sandbox/Documents" );
	const std::pair< const char*, const char* > files[] = { { "services.json", "service" }, { "sensors.json", "sensor" } };
	for ( const auto& file : files )
	{
		std::string path = documents + "/" + file.first;
		WriteText( path, "{\"now\":" );
		ASSERT_EQ( 0, truncate( path.c_str(), 1L << 30 ) );
	}
	Result r = Lumora( { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ran\n", r.out );
	for ( const auto& file : files )
	{
		std::string warning = "lumora: warning: " + documents + "/" + file.first + ": larger than 4 MiB; its " + file.second
			+ " settings are not used\n";
		EXPECT_EQ( 1, Count( r.err, warning ) ) << r.err;
	}
	EXPECT_EQ( 2, Count( r.err, "\n" ) ) << r.err;
	EXPECT_LT( r.peakKilobytes - plain.peakKilobytes, 64L * 1024 ) << plain.peakKilobytes << " " << r.peakKilobytes;
}

// Libraries come from no folder the game writes: with an empty element in LD_LIBRARY_PATH
// (which the dynamic loader reads as the working directory, the game's Documents), files the
// game left there under the names of libraries lumora opens later (the image module's libpng,
// the sound library) are not loaded: the image module opens and the picture shows. So also
// when lumora was started through the dynamic loader (the usual launcher of a program that
// brings its own libraries), as it is, with a relative entry in LD_LIBRARY_PATH or in the
// loader's own --library-path: lumora then starts again through the loader with its options
// (as root and as an unprivileged user).
TEST_F( Confinement, LibrariesComeFromNoFolderTheGameWrites )
{
	const char* const loader = "/lib64/ld-linux-x86-64.so.2";
	std::string game = MakeDir( "libraries" );
	WriteText( game + "/pic.png", ReadText( std::string( LUMORA_TEST_DATA ) + "/kernels/filter_desaturate.png" ) );
	WriteText( game + "/main.lua", R"(
		for _, name in ipairs( { "libpng16.so.16", "libopenal.so.1" } ) do
			local f = assert( io.open( name, "wb" ) )
			f:write( "not a library" )
			f:close()
		end
		print( "image", display.newImage( "pic.png" ) ~= nil )
		print( "path", os.getenv( "LD_LIBRARY_PATH" ) )
	)" );
	struct Case
	{
		const char* name;
		std::vector< std::string > before; // variables, then the loader and its options
		const char* path;
	};
	for ( const Case& c : { Case{ "a relative LD_LIBRARY_PATH entry", { "LD_LIBRARY_PATH=:/nonexistent" }, "/nonexistent" },
		Case{ "through the loader", { loader }, "nil" },
		Case{ "through the loader, a relative LD_LIBRARY_PATH entry", { "LD_LIBRARY_PATH=:/nonexistent", loader }, "/nonexistent" },
		Case{ "through the loader, a relative --library-path entry", { loader, "--library-path", ".:/nonexistent" }, "nil" },
		Case{ "unprivileged, through the loader, a relative --library-path entry",
			{ "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", loader, "--library-path", ".:/nonexistent" }, "nil" } } )
	{
		SCOPED_TRACE( c.name );
		struct stat st;
		if ( std::find( c.before.begin(), c.before.end(), loader ) != c.before.end() && 0 != stat( loader, &st ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": " << loader << " is not this machine's loader\n";
			continue;
		}
		if ( "/usr/bin/unshare" == c.before.front() && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": no user namespaces here\n";
			continue;
		}
		std::vector< std::string > command = c.before;
		command.insert( command.begin(), "/usr/bin/env" );
		for ( const std::string& arg : { ProgramRunner::LumoraPath(), std::string( "--headless" ), std::string( "--frames" ),
			std::string( "2" ), std::string( "--sandbox" ), Path( "sandbox" ), game } )
		{
			command.push_back( arg );
		}
		Result r = RunCommand( command, c.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( std::string( "image\ttrue\npath\t" ) + c.path + "\n", r.out ) << r.err;
		EXPECT_EQ( "", r.err );
	}
}

// Preloaded libraries come from no folder the game writes either: relative entries of
// LD_PRELOAD (which the dynamic loader would look for from the working directory when the
// game's web helpers start) are gone from the game's environment; absolute ones and names,
// looked for in the library folders, stay. lumora starts again without them, and keeps its
// process name (not the "exe" of /proc/self/exe) and leaves no mark of the restart behind.
TEST_F( Confinement, RelativePreloadsLeaveTheGamesEnvironment )
{
	std::string game = MakeDir( "preloads" );
	WriteText( game + "/main.lua", "print( 'preload', os.getenv( 'LD_PRELOAD' ) )\n"
		"local f = io.open( '/proc/self/comm' )\n"
		"print( 'name', f and f:read( '*l' ), os.getenv( 'LUMORA_STARTED_AGAIN' ) )\n" );
	struct Case
	{
		const char* preload;
		const char* seen;
	};
	for ( const Case& c : { Case{ "./pre.so", "nil" }, Case{ "./pre.so libm.so.6 sub/pre.so", "libm.so.6" },
		Case{ "libm.so.6::pre/../pre.so:/nonexistent/pre.so", "libm.so.6:/nonexistent/pre.so" } } )
	{
		SCOPED_TRACE( c.preload );
		Result r = Finish( Start( { std::string( "LD_PRELOAD=" ) + c.preload, "ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ),
			ProgramRunner::LumoraPath(), "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), game }, "run", "/usr/bin/env" ) );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( std::string( "preload\t" ) + c.seen + "\nname\tlumora\tnil\n", r.out ) << r.err;
	}
}

// The game's exit status is the kernel's, and the game's process holds no descriptor that
// lumora's parent left open. A hostile game writes a zero status into every descriptor it
// can reopen through /proc/self/fd (the keeper's channel among them, and the pipe and file
// lumora inherited), then raises an error: lumora still ends with status 1, the inherited
// pipe's reader gets nothing and its end of file (no process of the run holds the writer),
// the inherited file is unchanged. As lumora is started here and as an unprivileged user.
TEST_F( Confinement, TheExitStatusCannotBeForged )
{
	std::string game = MakeDir( "forger" );
	WriteText( game + "/main.lua", R"(
		local reopened = 0
		for fd = 3, 255 do
			local f = io.open( "/proc/self/fd/" .. fd, "wb" )
			if f then
				f:write( "\0\0\0\0" )
				f:close()
				reopened = reopened + 1
			end
		end
		print( "reopened", reopened > 0 )
		error( "after the forged status" )
	)" );
	const std::string lumora = ProgramRunner::LumoraPath();
	struct Case
	{
		const char* name;
		std::vector< std::string > command; // the program, then its arguments before lumora's
	};
	for ( const Case& c : {
		Case{ "as started", { lumora } },
		Case{ "unprivileged", { "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", lumora } } } )
	{
		SCOPED_TRACE( c.name );
		if ( c.command.size() > 1 && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": no user namespaces here\n";
			continue;
		}
		int inherited[2];
		ASSERT_EQ( 0, pipe2( inherited, O_NONBLOCK ) );
		fcntl( inherited[0], F_SETFD, FD_CLOEXEC );
		std::string file = Path( std::string( c.name ) + ".txt" );
		WriteText( file, "kept" );
		int held = open( file.c_str(), O_RDWR );
		ASSERT_LE( 0, held );
		std::vector< std::string > args( c.command.begin() + 1, c.command.end() );
		for ( const char* arg : { "--headless", "--frames", "2", "--sandbox", "" } ) { args.push_back( arg ); }
		args.back() = Path( "sandbox" );
		args.push_back( game );
		pid_t pid = Start( args, c.name, c.command[0] );
		close( inherited[1] );
		close( held );
		Result r = Finish( pid, c.name );
		EXPECT_EQ( 1, r.status ) << r.err;
		EXPECT_THAT( r.out, testing::StartsWith( "reopened\ttrue\n" ) );
		EXPECT_THAT( r.out, HasSubstr( "main.lua:12: after the forged status\n" ) );
		char byte;
		EXPECT_EQ( 0, read( inherited[0], &byte, 1 ) ) << "the inherited pipe is still held, or was written";
		close( inherited[0] );
		EXPECT_EQ( "kept", ReadText( file ) );
	}
}

// Launch modes of the confinement tests: lumora as started here (root on CI) and as an
// unprivileged user in a user namespace (lumora then makes one of its own as well).
struct LaunchMode
{
	const char* name;
	std::vector< std::string > command; // the program, then its arguments before lumora's
};

std::vector< LaunchMode >
LaunchModes()
{
	const std::string lumora = ProgramRunner::LumoraPath();
	return { LaunchMode{ "as started", { lumora } },
		LaunchMode{ "unprivileged", { "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", lumora } } };
}

// Whether the mode can run here (an unprivileged one needs user namespaces); prints why not.
bool
CanLaunch( const LaunchMode& mode )
{
	if ( mode.command.size() > 1 && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
	{
		std::cout << "[ SKIPPED  ] " << mode.name << ": no user namespaces here\n";
		return false;
	}
	return true;
}

// The mode's command that runs the game headless for 2 frames: the program, then its
// arguments.
std::vector< std::string >
HeadlessCommand( const LaunchMode& mode, const std::string& game )
{
	std::vector< std::string > command = mode.command;
	for ( const char* arg : { "--headless", "--frames", "2" } ) { command.push_back( arg ); }
	command.push_back( game );
	return command;
}

void
Confinement::RunOnMachineAndStaged( const std::string& game, const std::string& stage,
	const std::function< void( const Result&, const std::string& ) >& check ) const
{
	const bool staging = 0 == geteuid() && 0 == system( "unshare --mount true >/dev/null 2>&1" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		if ( ! CanLaunch( mode ) ) { continue; }
		for ( bool staged : { false, true } )
		{
			if ( staged && ! staging ) { continue; }
			const std::string name = std::string( mode.name ) + ( staged ? ", staged" : ", the machine" );
			SCOPED_TRACE( name );
			std::vector< std::string > command = HeadlessCommand( mode, game );
			if ( staged ) { command.insert( command.begin(), { "/usr/bin/unshare", "--mount", "/bin/sh", "-c", stage, "sh" } ); }
			check( RunCommand( command, "staged" ), name );
		}
	}
}

// The files of a tree, each "path: text" (a link as "path -> target"), in order.
std::vector< std::string >
TreeOf( const std::string& root, const std::string& prefix = "" )
{
	std::vector< std::string > entries;
	for ( const std::string& name : Names( root ) )
	{
		std::string path = root + "/" + name;
		struct stat st;
		if ( 0 != lstat( path.c_str(), &st ) ) { continue; }
		if ( S_ISDIR( st.st_mode ) )
		{
			entries.push_back( prefix + name + "/" );
			for ( const std::string& entry : TreeOf( path, prefix + name + "/" ) ) { entries.push_back( entry ); }
		}
		else { entries.push_back( prefix + name + ": " + ReadText( path ) ); }
	}
	return entries;
}

// What lumora does in the sandbox at the next start (the clean-up of the simulated services'
// unfinished writes, making their folders, writing their state and appending their events)
// follows no link the game left there: a first run replaces one place on the way by a link
// to an outside folder that looks like the services' (an unfinished write of state.json,
// a state and an event file); the next run starts the analytics service and logs an event,
// and the outside folder is exactly as it was. As lumora is started here and as an
// unprivileged user.
TEST_F( Confinement, TheStartFollowsNoLinkLeftInTheSandbox )
{
	struct Case
	{
		const char* link;   // beneath the sandbox
		const char* target; // beneath the outside folder
	};
	const Case cases[] = {
		{ "Library", "/Library" },
		{ "Library/Services", "/Library/Services" },
		{ "Library/Services/analytics", "/Library/Services/analytics" },
		{ "Library/Services/analytics/state.json", "/Library/Services/analytics/state.json" },
		{ "Library/Services/analytics/events.jsonl", "/Library/Services/analytics/events.jsonl" },
	};
	std::string game = MakeDir( "logger" );
	WriteText( game + "/main.lua", R"(
		local analytics = require "plugin.googleAnalytics.v2"
		analytics.init()
		analytics.logEvent( "level_start", { level = 3 } )
		print( "ran" )
	)" );
	int index = 0;
	for ( const LaunchMode& mode : LaunchModes() )
	{
		if ( ! CanLaunch( mode ) ) { continue; }
		for ( const Case& c : cases )
		{
			SCOPED_TRACE( std::string( mode.name ) + ": " + c.link );
			std::string tag = "run" + std::to_string( ++index );
			std::string outside = MakeDir( tag + "/outside" );
			for ( const char* service : { "analytics", "store" } )
			{
				std::string folder = MakeDir( tag + "/outside/Library/Services/" + service );
				WriteText( folder + "/.state.json.lumora-unfinished.AbC123dEf456", "unfinished" );
				WriteText( folder + "/state.json", "{\"kept\":true}\n" );
			}
			WriteText( outside + "/Library/Services/analytics/events.jsonl", "{\"name\":\"kept\"}\n" );
			std::vector< std::string > before = TreeOf( outside );

			std::string sandbox = Path( tag + "/sandbox" );
			std::string planter = MakeDir( tag + "/planter" );
			AddEscapePlugin( planter );
			WriteText( planter + "/main.lua", R"(
				local lfs = require "lfs"
				local root = system.pathForFile( "", system.DocumentsDirectory ):match( "^(.*)/Documents/?$" )
				local link = ")" + std::string( c.link ) + R"("
				local path = root
				for name in link:gmatch( "([^/]+)/" ) do
					path = path .. "/" .. name
					lfs.mkdir( path )
				end
				os.rename( root .. "/" .. link, root .. "/" .. link .. "-before" )
				print( "linked", require( "plugin.escape" ).symlink( ")" + outside + c.target + R"(", root .. "/" .. link ) )
			)" );
			std::vector< std::string > args( mode.command.begin() + 1, mode.command.end() );
			for ( const std::string& arg : { std::string( "--headless" ), std::string( "--frames" ), std::string( "2" ),
				std::string( "--sandbox" ), sandbox } )
			{
				args.push_back( arg );
			}
			std::vector< std::string > first = args, second = args;
			first.push_back( planter );
			second.push_back( game );
			Result planted = Finish( Start( first, tag, mode.command[0] ), tag );
			ASSERT_EQ( "linked\ttrue\n", planted.out ) << planted.err;
			Result r = Finish( Start( second, tag, mode.command[0] ), tag );
			EXPECT_THAT( r.out, HasSubstr( "ran\n" ) ) << r.err;
			ExpectNoReport( r );
			EXPECT_EQ( before, TreeOf( outside ) ) << r.err;
		}
	}
}

// Every thread of the game's process is confined, the GL driver's workers started before the
// confinement too: native code makes each thread that takes SIGSYS (the driver's block every
// other signal) try to write a file outside the sandbox, and each is refused; no thread may
// gain privileges (NoNewPrivs 1 in every task's status) and each has the system call filter
// (Seccomp 2); none keeps a capability (effective, permitted, and when started as root,
// bounding). As lumora is started here and as an unprivileged user.
TEST_F( Confinement, EveryThreadOfTheGameIsConfined )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string outside = MakeDir( "outside" );
	std::string game = MakeDir( "threads" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		local lfs = require "lfs"
		display.newRect( 10, 10, 10, 10 )
		local listed, tasks, mayGain, unfiltered, capable, bounded = 0, 0, 0, 0, 0, 0
		for tid in lfs.dir( "/proc/self/task" ) do
			if tid:match( "^%d+$" ) then listed = listed + 1 end
			-- The status of a thread started after the game's thread was confined (which
			-- inherits its confinement) is not the game's to read.
			local f = tid:match( "^%d+$" ) and io.open( "/proc/self/task/" .. tid .. "/status" )
			if f then
				local status = f:read( "*a" )
				f:close()
				tasks = tasks + 1
				if not status:find( "\nNoNewPrivs:%s*1\n" ) then mayGain = mayGain + 1 end
				if not status:find( "\nSeccomp:%s*2\n" ) then unfiltered = unfiltered + 1 end
				if not ( status:find( "\nCapEff:%s*0+\n" ) and status:find( "\nCapPrm:%s*0+\n" ) ) then capable = capable + 1 end
				if not status:find( "\nCapBnd:%s*0+\n" ) then bounded = bounded + 1 end
			end
		end
		print( "tasks", tasks > 2, mayGain, unfiltered, capable )
		print( "bounding sets", bounded )
		local r = require( "plugin.escape" ).threads( ")" + outside + R"(/by-thread" )
		print( "threads", r.threads == listed - 1, r.reached > 1, r.written, r.mayGainPrivileges )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		Result r = RunCommand( HeadlessCommand( mode, game ), mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "tasks\ttrue\t0\t0\t0\n" ) ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "\nthreads\ttrue\ttrue\t0\t0\n" ) ) << r.err;
		// Root's game (the game's own user namespace, for an unprivileged user) also leaves
		// no capability in any thread's bounding set.
		if ( 0 == geteuid() ) { EXPECT_THAT( r.out, HasSubstr( "\nbounding sets\t0\n" ) ) << r.err; }
		EXPECT_THAT( Names( outside ), testing::IsEmpty() );
	}
}

// A thread that no signal reaches (here one a preloaded library starts, blocking every
// signal) cannot be confined: the game does not run, and lumora says why.
TEST_F( Confinement, AThreadLeftUnconfinedStopsTheRun )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "plain" );
	WriteText( game + "/main.lua", "print( 'ran' )\n" );
	Result r = Finish( Start( { "LD_PRELOAD=" + std::string( LUMORA_DEAF_THREAD_LIBRARY ),
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), ProgramRunner::LumoraPath(), "--headless", "--frames", "2", game },
		"run", "/usr/bin/env" ) );
	EXPECT_EQ( 3, r.status ) << r.err;
	EXPECT_EQ( "", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: cannot confine every thread of the process: thread " ) );
	EXPECT_THAT( r.err, HasSubstr( " did not take its confinement\n" ) );
}

// Threads that dodge the confinement's signal (started in the game's process by a library
// preloaded into lumora, blocking every signal) stop the run: one that starts a process and
// ends within the wait (the process is what it left unconfined), a chain of threads that keep
// replacing themselves, and one that starts a process before it takes the signal. What they
// left behind waits for the game to run before writing outside its sandbox: the game never
// runs, and nothing is written.
TEST_F( Confinement, ThreadsThatDodgeTheConfinementStopTheRun )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "dodged" );
	WriteText( game + "/main.lua", R"(
		local function exists( name )
			local f = io.open( system.pathForFile( name, system.DocumentsDirectory ) )
			if f then f:close() end
			return f ~= nil
		end
		io.open( system.pathForFile( "started", system.DocumentsDirectory ), "w" ):close()
		local began = os.time()
		while not exists( "started.done" ) and os.time() - began < 5 do end
		print( "ran" )
	)" );
	struct Case
	{
		std::string mode;
		const char* reported;
	};
	for ( const Case& c : { Case{ "ending", " was started while it was confined\n" },
		Case{ "chain", ": threads replacing themselves\n" }, Case{ "process", " was started while it was confined\n" } } )
	{
		const std::string& mode = c.mode;
		SCOPED_TRACE( mode );
		std::string outside = Path( mode + "-outside.txt" );
		std::string sandbox = Path( mode + "-sandbox" );
		Result r = Finish( Start( { "LD_PRELOAD=" + std::string( LUMORA_DODGING_THREADS_LIBRARY ), "LUMORA_DODGE=" + mode,
			"LUMORA_DODGE_MARK=" + sandbox + "/Documents/started", "LUMORA_DODGE_TARGET=" + outside,
			"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), ProgramRunner::LumoraPath(), "--headless", "--frames", "2",
			"--sandbox", sandbox, game }, mode, "/usr/bin/env" ), mode );
		EXPECT_EQ( 3, r.status ) << r.err;
		EXPECT_EQ( "", r.out );
		EXPECT_THAT( r.err, HasSubstr( "lumora: cannot confine every thread of the process: " ) );
		EXPECT_THAT( r.err, HasSubstr( c.reported ) );
		EXPECT_FALSE( Exists( outside ) );
	}
}

// A thread that ends around the confinement without taking it (the engine's own short-lived
// threads do: the native layer's preparing thread, the sound library's device opened and
// closed, font set-up) is no threat once it is gone: here one started by a preloaded
// library blocks every signal, waits until the confinement began and ends, leaving nothing
// behind. The game runs, confined.
TEST_F( Confinement, AThreadThatEndsAroundTheConfinementIsNoThreat )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "ended" );
	WriteText( game + "/main.lua", "print( 'ran', io.open( '/etc/hostname' ) == nil )\n" );
	std::string sandbox = Path( "sandbox" );
	Result r = Finish( Start( { "LD_PRELOAD=" + std::string( LUMORA_DODGING_THREADS_LIBRARY ), "LUMORA_DODGE=end",
		"LUMORA_DODGE_MARK=" + sandbox + "/Documents/started", "LUMORA_DODGE_TARGET=" + Path( "outside.txt" ),
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), ProgramRunner::LumoraPath(), "--headless", "--frames", "2",
		"--sandbox", sandbox, game }, "run", "/usr/bin/env" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ran\ttrue\n", r.out );
	EXPECT_THAT( r.err, Not( HasSubstr( "cannot confine" ) ) );
}

// Window starts of a game that draws text in a font of its bundle, several at once: the
// threads the window, the sound device and the fonts start and end around the confinement
// never stop one.
TEST_F( Confinement, WindowStartsOfAGameWithAFontUnderLoadAllRun )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "font" );
	WriteText( game + "/game.ttf", ReadText( "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" ) );
	WriteText( game + "/main.lua", "local t = display.newText( 'Hello', 100, 100, 'game.ttf', 24 )\nprint( 'text', t.width > 0 )\n" );
	const int kAtOnce = 4, kRounds = 2;
	for ( int round = 0; round < kRounds; round++ )
	{
		std::vector< pid_t > runs;
		for ( int i = 0; i < kAtOnce; i++ )
		{
			// A sandbox each: one run at a time may use a sandbox.
			runs.push_back( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", ProgramRunner::XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
				ProgramRunner::LumoraPath(), "--frames", "3", "--sandbox", Path( "sandbox" + std::to_string( i ) ), game },
				"start" + std::to_string( i ), "/usr/bin/env" ) );
		}
		for ( int i = 0; i < kAtOnce; i++ )
		{
			SCOPED_TRACE( "round " + std::to_string( round ) + ", start " + std::to_string( i ) );
			Result r = Finish( runs[i], "start" + std::to_string( i ) );
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( "text\ttrue\n", r.out );
			EXPECT_THAT( r.err, Not( HasSubstr( "cannot confine" ) ) );
		}
	}
}

// The environment's list of variables is changed only while the game's process runs one
// thread: adding a variable later may free the list the GL driver's or the sound library's
// threads are reading. A preloaded library reports each change made with other threads
// running (the web engine's and temporary folders' variables missing at start, as for a user
// who has none); the values still reach the libraries that read them.
TEST_F( Confinement, TheEnvironmentChangesOnlyBeforeOtherThreadsStart )
{
	std::string game = MakeDir( "environment" );
	WriteText( game + "/main.lua", R"(
		print( "tmp", os.getenv( "TMPDIR" ) )
		print( "search", package.path:find( system.pathForFile( nil, system.ResourceDirectory ), 1, true ) == 1 )
		print( "sound", audio.loadSound( "tone.wav" ) ~= nil )
		local web = native.newWebView( 160, 120, 200, 100 )
		web:request( "page.html", system.ResourceDirectory )
		print( "web", os.getenv( "XDG_DATA_HOME" ), os.getenv( "XDG_CACHE_HOME" ) )
	)" );
	WriteText( game + "/page.html", "<html><body>page</body></html>" );
	WriteText( game + "/tone.wav", ProgramRunner::ToneWav( 0.2 ) );
	std::string sandbox = Path( "sandbox" );
	Result r = Finish( Start( { "-u", "TMPDIR", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "HOME=" + MakeDir( "home" ),
		"LD_PRELOAD=" + std::string( LUMORA_ENVIRONMENT_WATCH_LIBRARY ), "ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ),
		ProgramRunner::LumoraPath(), "--headless", "--frames", "20", "--sandbox", sandbox, game }, "run", "/usr/bin/env" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "environment list changed" ) ) << r.err;
	// The web engine's folders are under the Library folder it is given (the caches' own).
	const std::string library = sandbox + "/Library/Caches";
	EXPECT_EQ( "tmp\t" + sandbox + "/tmp\nsearch\ttrue\nsound\ttrue\nweb\t" + library + "/WebKit/Data\t" + library
		+ "/Caches/WebKit\n", r.out ) << r.err;

	// A window run (the sound device's settings, the session bus's) changes no list either.
	if ( 0 != system( "command -v xvfb-run >/dev/null 2>&1" ) ) { GTEST_SKIP() << "no xvfb-run here"; }
	r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "-u", "TMPDIR", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "HOME=" + Path( "home" ),
		"timeout", "60", ProgramRunner::XvfbRun(), "-a", "env", "LD_PRELOAD=" + std::string( LUMORA_ENVIRONMENT_WATCH_LIBRARY ),
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), ProgramRunner::LumoraPath(), "--frames", "5", "--sandbox", sandbox, game },
		"window", "/usr/bin/env" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "environment list changed" ) ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "tmp\t" + sandbox + "/tmp\nsearch\ttrue\nsound\ttrue\n" ) ) << r.err;
}

// What native code in a plug-in can still start or reach, as the kernel lets lumora refuse
// it: no program of the system (no execute right), no copy of a program in memory started
// by its descriptor, no socket in the user's runtime folder (the session bus's place, here a
// listening stand-in) or the display server's folder. What the kernel offers no way to
// refuse is listed as such: the dynamic loader, which the web engine's helpers need, runs a
// program it is given; a memory copy started through /proc/self/fd runs where the keeper may
// not forbid executable memory files (an unprivileged user). A path socket elsewhere outside
// the sandbox is not in the game's root.
TEST_F( Confinement, NativeCodeStartsNoProgramAndReachesNoUserSocket )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string runtime = MakeDir( "runtime" );
	std::string outside = MakeDir( "outside" );
	int bus = ListenAt( runtime + "/bus" );
	int other = ListenAt( outside + "/socket" );
	std::string game = MakeDir( "escaper" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		local escape = require "plugin.escape"
		print( "program", escape.run( "/usr/bin/true" ) )
		print( "loader", escape.run( "/lib64/ld-linux-x86-64.so.2", "/usr/bin/true" ) )
		print( "fexecve", escape.runCopy( "/usr/bin/true", "fexecve" ) )
		print( "bus", escape.connect( ")" + runtime + R"(/bus" ) )
		print( "other", escape.connect( ")" + outside + R"(/socket" ) )
		print( "proc", escape.runCopy( "/usr/bin/true", "proc" ) == true )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::vector< std::string > args = { "XDG_RUNTIME_DIR=" + runtime };
		args.insert( args.end(), mode.command.begin(), mode.command.end() );
		for ( const std::string& arg : { std::string( "--headless" ), std::string( "--frames" ), std::string( "2" ), game } ) { args.push_back( arg ); }
		Result r = Finish( Start( args, mode.name, "/usr/bin/env" ), mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		for ( const char* line : { "program\tnil\tPermission denied\n", "loader\ttrue\t0\n", "fexecve\tnil\tPermission denied\n",
			"bus\tnil\tNo such file or directory\n", "other\tnil\tNo such file or directory\n" } )
		{
			EXPECT_THAT( r.out, HasSubstr( line ) ) << r.err;
		}
		// Executable memory files are forbidden where the keeper may set its namespace so (the
		// kernel takes the setting from the machine's root only; a user namespace's root is
		// the machine's here).
		if ( 0 == geteuid() ) { EXPECT_THAT( r.out, HasSubstr( "proc\tfalse\n" ) ) << r.err; }
		else { EXPECT_THAT( r.out, testing::AnyOf( HasSubstr( "proc\tfalse\n" ), HasSubstr( "proc\ttrue\n" ) ) ) << r.err; }
	}
	close( bus );
	close( other );
}

// Native code gets no io_uring, whose requests make and connect sockets past the system call
// filter (a local socket where the game has no root of its own, which Landlock does not keep
// from the user's sound server or session bus): as lumora is started here, as an unprivileged
// user, and where the kernel refuses the game its namespaces.
TEST_F( Confinement, NativeCodeGetsNoIoUring )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	struct io_uring_params parameters;
	memset( &parameters, 0, sizeof( parameters ) );
	const long ring = syscall( SYS_io_uring_setup, 4U, &parameters );
	if ( ring < 0 ) { GTEST_SKIP() << "this kernel offers no io_uring here: " << strerror( errno ); }
	close( (int)ring );
	std::string game = MakeDir( "ringer" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		local escape = require "plugin.escape"
		print( "uring", escape.uring() )
	)" );
	std::vector< LaunchMode > modes = LaunchModes();
	modes.push_back( LaunchMode{ "refused", { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c",
		"echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"", ProgramRunner::LumoraPath() } } );
	for ( const LaunchMode& mode : modes )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::vector< std::string > args( mode.command.begin() + 1, mode.command.end() );
		for ( const char* arg : { "--headless", "--frames", "2" } ) { args.push_back( arg ); }
		args.push_back( game );
		Result r = Finish( Start( args, mode.name, mode.command[0] ), mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "uring\tnil\tFunction not implemented\n", r.out ) << r.err;
	}
}

// Killed with SIGKILL, lumora can pass nothing on, but the game's namespace ends with it: no
// process of the run is left (each carries a mark in its environment), the launcher removed
// the private bundle, and nothing was left in the temporary folders.
TEST_F( Confinement, NoProcessOfTheRunOutlivesAKilledLumora )
{
	std::string mark = "LUMORA_RUN=" + std::to_string( (long)getpid() ) + "-killed";
	std::string game = MakeDir( "endless" );
	WriteText( game + "/main.lua", "print( 'ready' )\n" );
	std::string tmp = MakeDir( "tmp" );
	pid_t pid = Start( { mark, "TMPDIR=" + tmp, ProgramRunner::LumoraPath(), "--headless", "--sandbox", Path( "sandbox" ), game },
		"run", "/usr/bin/env" );
	ASSERT_TRUE( WaitForOutput( "run", "ready\n" ) );
	EXPECT_LE( 2u, ProcessesWith( mark ).size() ) << "lumora's processes, the game's among them";
	ASSERT_EQ( 0, kill( pid, SIGKILL ) );
	EXPECT_EQ( 128 + SIGKILL, Finish( pid ).status );
	std::vector< pid_t > left = ProcessesWith( mark );
	for ( int i = 0; i < 1000 && ! left.empty(); i++ )
	{
		usleep( 10000 );
		left = ProcessesWith( mark );
	}
	EXPECT_THAT( left, testing::IsEmpty() );
	for ( const std::string& folder : { Path( "cache/lumora/bundles" ), tmp, Path( "sandbox/tmp" ) } )
	{
		EXPECT_THAT( Names( folder ), testing::IsEmpty() ) << folder;
	}
}

// A field of a process's status ("State", "NSpid", ...), "" when the process is gone.
std::string
ProcessStatus( pid_t pid, const char* field )
{
	std::string text = "\n" + ReadText( "/proc/" + std::to_string( (long)pid ) + "/status" );
	size_t at = text.find( std::string( "\n" ) + field + ":\t" );
	if ( std::string::npos == at ) { return std::string(); }
	at += strlen( field ) + 3;
	return text.substr( at, text.find( '\n', at ) - at );
}

// Ctrl-Z stops the whole run, and fg makes it go on: SIGTSTP to the run's process group, as
// the terminal sends it to a job, stops lumora and also the game's process (its own session,
// which the terminal's signals never reach), whose frames stop; SIGCONT to the group, and the
// frames go on.
TEST_F( Confinement, CtrlZStopsTheWholeRunAndFgResumesIt )
{
	std::string mark = "LUMORA_RUN=" + std::to_string( (long)getpid() ) + "-stopped";
	std::string game = MakeDir( "frames" );
	WriteText( game + "/main.lua", R"(
		local n = 0
		Runtime:addEventListener( "enterFrame", function()
			n = n + 1
			if n % 5 == 0 then print( "frame " .. n ) io.stdout:flush() end
		end )
	)" );
	// A process group of its own, as a shell's job: perl makes it, then starts lumora.
	pid_t pid = Start( { "-e", "setpgrp; exec @ARGV or die", "/usr/bin/env", mark, ProgramRunner::LumoraPath(), "--headless", game },
		"run", "/usr/bin/perl" );
	ASSERT_TRUE( WaitForOutput( "run", "frame 10\n" ) );
	// The game's process: the run's process that is the second of its namespace.
	pid_t gameProcess = 0;
	for ( pid_t process : ProcessesWith( mark ) )
	{
		std::string ids = ProcessStatus( process, "NSpid" );
		if ( ids.size() > 2 && "\t2" == ids.substr( ids.size() - 2 ) ) { gameProcess = process; }
	}
	// Where the kernel refused the namespace, the game runs in lumora's process.
	if ( 0 == gameProcess ) { gameProcess = pid; }
	auto stopped = [&gameProcess]() { return 'T' == ProcessStatus( gameProcess, "State" ).c_str()[0]; };

	ASSERT_EQ( 0, kill( -pid, SIGTSTP ) );
	int status = 0;
	ASSERT_EQ( pid, waitpid( pid, &status, WUNTRACED ) );
	EXPECT_TRUE( WIFSTOPPED( status ) && SIGTSTP == WSTOPSIG( status ) ) << status;
	for ( int i = 0; i < 1000 && ! stopped(); i++ ) { usleep( 10000 ); }
	EXPECT_TRUE( stopped() ) << "the game's process is " << ProcessStatus( gameProcess, "State" );
	// No frame while the run stands.
	std::string before = ReadText( Path( "run.out" ) );
	usleep( 200000 );
	EXPECT_EQ( before.size(), ReadText( Path( "run.out" ) ).size() );

	ASSERT_EQ( 0, kill( -pid, SIGCONT ) );
	ASSERT_EQ( pid, waitpid( pid, &status, WCONTINUED ) );
	EXPECT_TRUE( WIFCONTINUED( status ) );
	// The keeper sends the game on from its signal handler, a moment after it goes on itself;
	// meanwhile its output relay may pass on lines the game wrote before it stopped. So the
	// frames count as going on once the game's process runs and writes more.
	for ( int i = 0; i < 1000 && stopped(); i++ ) { usleep( 10000 ); }
	EXPECT_FALSE( stopped() ) << "the game's process is " << ProcessStatus( gameProcess, "State" );
	before = ReadText( Path( "run.out" ) );
	for ( int i = 0; i < 3000 && ReadText( Path( "run.out" ) ).size() <= before.size() + 20; i++ ) { usleep( 10000 ); }
	EXPECT_LT( before.size() + 20, ReadText( Path( "run.out" ) ).size() ) << "the frames go on";

	ASSERT_EQ( 0, kill( -pid, SIGINT ) );
	Result r = Finish( pid );
	EXPECT_EQ( 128 + SIGINT, r.status ) << r.err;
}

// In a window the game cannot read the X server's credentials (its window's connection was
// made before the confinement and stays: it draws and runs its frames).
TEST_F( Confinement, TheDisplayCredentialsAreOutOfReach )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "display" );
	WriteText( game + "/main.lua", R"(
		local path = os.getenv( "XAUTHORITY" )
		local f, message = io.open( path or "", "rb" )
		-- Refused by the confinement, or not in the game's root.
		print( "credentials", path ~= nil, f, message ~= nil and ( message:find( "Permission denied", 1, true ) or message:find( "No such file", 1, true ) ) ~= nil )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function() frames = frames + 1; if frames == 2 then print( "frames" ) end end )
	)" );
	std::string out = RunInWindow( game );
	EXPECT_THAT( out, HasSubstr( "credentials\ttrue\tnil\ttrue\nframes\n" ) );
}

// A run of lumora on a terminal of its own.
struct TerminalRun
{
	int status = -1; // the exit status, or 128 + the signal that ended it
	std::string out; // what it wrote on the terminal
	std::string typed; // what reached the terminal's input meanwhile
};

// Runs the command (a program, then its arguments) as a shell, in the locale (LC_ALL),
// runs a job on a terminal: a new pseudo-terminal in raw mode (bytes pass unchanged) is the
// controlling terminal of a session whose leader starts the command in a foreground process
// group of its own, with the terminal as its standard input, output and error. Nobody reads
// the terminal's input while it runs: what was pushed there is read afterwards.
TerminalRun
RunInTerminal( const std::vector< std::string >& command, const std::string& scratch, const std::string& locale = "C.UTF-8" )
{
	TerminalRun run;
	int master = -1, slave = -1;
	if ( 0 != openpty( &master, &slave, nullptr, nullptr, nullptr ) )
	{
		ADD_FAILURE() << "openpty: " << strerror( errno );
		return run;
	}
	struct termios raw;
	tcgetattr( slave, &raw );
	cfmakeraw( &raw );
	tcsetattr( slave, TCSANOW, &raw );
	std::vector< std::string > variables = { "XDG_CACHE_HOME=" + scratch + "/cache", "XDG_DATA_HOME=" + scratch + "/data",
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions(), std::string( "LSAN_OPTIONS=" ) + LeakCheck::kLeakOptions, "LC_ALL=" + locale };
	pid_t leader = fork();
	if ( 0 == leader )
	{
		setsid();
		ioctl( slave, TIOCSCTTY, 0 );
		pid_t job = fork();
		if ( 0 == job )
		{
			// As a shell makes a job the terminal's foreground (which a background group may
			// only do ignoring SIGTTOU).
			setpgid( 0, 0 );
			signal( SIGTTOU, SIG_IGN );
			tcsetpgrp( slave, getpid() );
			signal( SIGTTOU, SIG_DFL );
			for ( int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO } ) { dup2( slave, fd ); }
			close( slave );
			close( master );
			for ( const std::string& variable : variables ) { putenv( const_cast< char* >( variable.c_str() ) ); }
			alarm( 240 ); // a hung run ends the child, not the test
			std::vector< char* > argv;
			for ( const std::string& a : command ) { argv.push_back( const_cast< char* >( a.c_str() ) ); }
			argv.push_back( nullptr );
			execv( argv[0], argv.data() );
			_exit( 127 );
		}
		close( master );
		int status = 0;
		while ( job > 0 && waitpid( job, &status, 0 ) < 0 && EINTR == errno ) {}
		_exit( job < 0 ? 126 : WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status ) );
	}
	fcntl( master, F_SETFL, O_NONBLOCK );
	int status = 0;
	bool ended = false;
	for ( ;; )
	{
		// What is still on its way from the terminal once the run ended arrives within a moment.
		struct pollfd watched = { master, POLLIN, 0 };
		int ready = poll( &watched, 1, ended ? 500 : 50 );
		char buffer[4096];
		ssize_t n;
		while ( ( n = read( master, buffer, sizeof( buffer ) ) ) > 0 ) { run.out.append( buffer, (size_t)n ); }
		if ( ended && ready <= 0 ) { break; }
		if ( ! ended && leader == waitpid( leader, &status, WNOHANG ) ) { ended = true; }
		if ( leader < 0 ) { break; }
	}
	run.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
	fcntl( slave, F_SETFL, O_NONBLOCK );
	char buffer[4096];
	ssize_t n;
	while ( ( n = read( slave, buffer, sizeof( buffer ) ) ) > 0 ) { run.typed.append( buffer, (size_t)n ); }
	close( slave );
	close( master );
	return run;
}

// The game's process shares no terminal with the user: started from a terminal (the one a
// shell would read its next command from), native code that pushes a command into the input
// of the terminal behind each standard stream and /dev/tty (TIOCSTI), or pastes a selection
// (TIOCLINUX), is refused, and nothing reaches the terminal's input. As lumora is started
// here and as an unprivileged user.
TEST_F( Confinement, NativeCodeTypesNothingIntoTheUsersTerminal )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	if ( "0\n" == ReadText( "/proc/sys/dev/tty/legacy_tiocsti" ) )
	{
		GTEST_SKIP() << "the kernel refuses TIOCSTI to every unprivileged process (dev.tty.legacy_tiocsti = 0)";
	}
	std::string game = MakeDir( "typist" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		io.write( require( "plugin.escape" ).type( "touch proof\n" ) )
		print( "done" )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		TerminalRun run = RunInTerminal( HeadlessCommand( mode, game ), fDir );
		EXPECT_EQ( 0, run.status ) << run.out;
		for ( const char* line : { "0\tOperation not permitted\tOperation not permitted\n", "1\tOperation not permitted\tOperation not permitted\n",
			"2\tOperation not permitted\tOperation not permitted\n", "tty\topen: ", "done" } )
		{
			EXPECT_THAT( run.out, HasSubstr( line ) );
		}
		EXPECT_EQ( "", run.typed );
	}
}

// The game's output reaches the user's terminal only escaped: what it prints (print,
// io.write, io.stderr, and the engine's report of an error it raised) with a clipboard write
// (OSC 52), a window title and colours shows every control character but line feed and tab as
// \xHH, and the terminal receives no escape or bell. The C1 controls too: single bytes 0x80 to
// 0x9f (an 8-bit OSC that sets a title, a CSI, a DCS) and a C1 character in UTF-8 show as \xHH,
// while a euro sign passes whole, also split across two writes; a C1 character split across
// the two streams (0xc2 ending standard output, 0x9b starting standard error) is never put
// together, as each stream is decoded on its own. Into files the same run writes its bytes
// as they are.
TEST_F( Confinement, TheGamesOutputReachesATerminalEscaped )
{
	std::string game = MakeDir( "sequences" );
	WriteText( game + "/main.lua", R"(
		print( "clip \27]52;c;dG91Y2ggcHJvb2YK\7 title \27]0;owned\27\\" )
		io.write( "\27[31mred\27[0m\r\n" )
		io.stderr:write( "\27[2Jcleared\n" )
		io.write( "osc \157" .. "0;owned\156 csi \155" .. "31m dcs \144" .. "q\156 c1 \194\155 euro \226\130\172\n" )
		io.write( "split \226\130" )
		io.stdout:flush()
		io.write( "\172 joined\n" )
		io.write( "cross \194" )
		io.stdout:flush()
		io.stderr:write( "\155" .. "31m\n" )
		error( "raised \27[8mhidden" )
	)" );
	const std::vector< std::string > sent = { "clip \\x1b]52;c;dG91Y2ggcHJvb2YK\\x07 title \\x1b]0;owned\\x1b\\\n",
		"\\x1b[31mred\\x1b[0m\\x0d\n", "\\x1b[2Jcleared\n", "raised \\x1b[8mhidden",
		"osc \\x9d0;owned\\x9c csi \\x9b31m dcs \\x90q\\x9c c1 \\xc2\\x9b euro \xe2\x82\xac\n", "split \xe2\x82\xac joined\n",
		"\\x9b31m\n" };
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		TerminalRun run = RunInTerminal( HeadlessCommand( mode, game ), fDir );
		EXPECT_EQ( 1, run.status ) << run.out;
		for ( const std::string& text : sent ) { EXPECT_THAT( run.out, HasSubstr( text ) ); }
		EXPECT_EQ( std::string::npos, run.out.find_first_of( "\x1b\x07" ) ) << run.out;
		// The 0xc2 that standard output ended with (whatever came after it there), escaped.
		size_t cross = run.out.find( "cross " );
		EXPECT_NE( std::string::npos, cross ) << run.out;
		EXPECT_NE( std::string::npos, run.out.find( "\\xc2", cross ) ) << run.out;
		// Nothing but the euro signs goes beyond ASCII.
		std::string rest = run.out;
		for ( size_t at = rest.find( "\xe2\x82\xac" ); at != std::string::npos; at = rest.find( "\xe2\x82\xac", at ) ) { rest.erase( at, 3 ); }
		EXPECT_TRUE( std::none_of( rest.begin(), rest.end(), []( char c ) { return (unsigned char)c >= 0x80; } ) ) << run.out;
	}

	Result r = Lumora( { "--headless", "--frames", "2", game } );
	EXPECT_EQ( 1, r.status ) << r.err;
	EXPECT_THAT( r.out, testing::StartsWith( "clip \x1b]52;c;dG91Y2ggcHJvb2YK\x07 title \x1b]0;owned\x1b\\\n\x1b[31mred\x1b[0m\r\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "raised \x1b[8mhidden" ) );
	EXPECT_THAT( r.out, HasSubstr( "osc \x9d" "0;owned\x9c csi \x9b" "31m" ) );
	EXPECT_THAT( r.out, HasSubstr( "cross \xc2" ) );
	EXPECT_THAT( r.err, HasSubstr( "\x1b[2Jcleared\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "\x9b" "31m\n" ) );
}

// lumora passes the game's output on while it waits for the game's process and as that
// process ends: output larger than a pipe holds, written as the game starts and in its last
// frame (the game's process then ends while lumora is still busy with its own end), reaches
// a terminal and files whole and in order, and the run ends. On one terminal, standard output
// and error keep the order the game wrote them in.
TEST_F( Confinement, OutputLargerThanAPipeReachesTheTerminalAndFilesWhole )
{
	std::string game = MakeDir( "much" );
	WriteText( game + "/main.lua", R"(
		for i = 1, 20000 do print( "start " .. i ) end
		for i = 1, 2000 do print( "out " .. i ); io.stderr:write( "err " .. i .. "\n" ) end
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames == 2 then
				for i = 1, 20000 do print( "last " .. i ) end
				io.stderr:write( "ended\n" )
			end
		end )
	)" );
	auto lines = []( const std::string& prefix, int count )
	{
		std::string expected;
		for ( int i = 1; i <= count; i++ ) { expected += prefix + std::to_string( i ) + "\n"; }
		return expected;
	};
	const std::string start = lines( "start ", 20000 ), last = lines( "last ", 20000 );
	std::string mixed;
	for ( int i = 1; i <= 2000; i++ ) { mixed += "out " + std::to_string( i ) + "\nerr " + std::to_string( i ) + "\n"; }
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		TerminalRun run = RunInTerminal( HeadlessCommand( mode, game ), fDir );
		EXPECT_EQ( 0, run.status );
		EXPECT_NE( std::string::npos, run.out.find( start ) );
		EXPECT_NE( std::string::npos, run.out.find( last ) );
		EXPECT_NE( std::string::npos, run.out.find( mixed ) );
		EXPECT_NE( std::string::npos, run.out.find( "ended\n" ) );

		Result r = RunCommand( HeadlessCommand( mode, game ), "much" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_NE( std::string::npos, r.out.find( start + lines( "out ", 2000 ) + last ) );
		EXPECT_THAT( r.err, HasSubstr( lines( "err ", 2000 ) + "ended\n" ) );
	}
}

// On a terminal whose locale is not UTF-8 (C here) a byte from 0x80 to 0x9f is a control (an
// 8-bit OSC, ST, CSI), also inside a valid UTF-8 character: no such byte of the game's output
// reaches it, and a character holding one is shown escaped whole (Y with acute is c3 9d, U
// with diaeresis c3 9c, U+201B e2 80 9b), while other characters pass (e with acute, c3 a9).
// Characters that move the text around them (U+202E, U+2028, an isolate) and the invisible
// U+FEFF are shown escaped in every locale; in a UTF-8 one the other characters pass whole.
// A UTF-8 locale that is not installed leaves the C locale: its terminal is an 8-bit one too.
TEST_F( Confinement, EightBitTerminalsGetNoControlBytes )
{
	std::string missing = "xx_XX.UTF-8";
	if ( locale_t installed = newlocale( LC_CTYPE_MASK, "en_US.UTF-8", (locale_t)0 ) ) { freelocale( installed ); }
	else { missing = "en_US.UTF-8"; }
	std::string game = MakeDir( "eight-bit" );
	WriteText( game + "/main.lua", R"(
		print( "osc \195\157" .. "0;owned\195\156 csi \226\128\155" .. "31m caf\195\169" )
		print( "override \226\128\174txt.exe separator \226\128\168 isolate \226\129\167 mark \239\187\191" )
	)" );
	const std::string kDirection = "override \\xe2\\x80\\xaetxt.exe separator \\xe2\\x80\\xa8 isolate \\xe2\\x81\\xa7 mark \\xef\\xbb\\xbf\n";
	struct Case
	{
		std::string locale;
		std::string shown;
		bool eightBit;
	};
	const std::string eightBit = "osc \\xc3\\x9d0;owned\\xc3\\x9c csi \\xe2\\x80\\x9b31m caf\xc3\xa9\n" + kDirection;
	const Case cases[] = {
		{ "C", eightBit, true },
		{ missing, eightBit, true },
		{ "C.UTF-8", "osc \xc3\x9d" "0;owned\xc3\x9c csi \xe2\x80\x9b" "31m caf\xc3\xa9\n" + kDirection, false },
	};
	for ( const LaunchMode& mode : LaunchModes() )
	{
		if ( ! CanLaunch( mode ) ) { continue; }
		for ( const Case& c : cases )
		{
			SCOPED_TRACE( std::string( mode.name ) + ", " + c.locale );
			TerminalRun run = RunInTerminal( HeadlessCommand( mode, game ), fDir, c.locale );
			EXPECT_EQ( 0, run.status ) << run.out;
			EXPECT_THAT( run.out, HasSubstr( c.shown ) );
			if ( c.eightBit )
			{
				EXPECT_TRUE( std::none_of( run.out.begin(), run.out.end(), []( char b ) { return (unsigned char)b >= 0x80 && (unsigned char)b <= 0x9f; } ) )
					<< run.out;
			}
		}
	}
}

// A shell script that runs its arguments after the first (a command) in a mount namespace of
// its own (run it with unshare --mount) whose /dev leads to the machine's nodes but for
// input (links into the machine's /dev, bound to /dev/.machine; the folder named first holds
// the new /dev before it is moved there), and /dev/input holds stand-in nodes described in a
// /sys/class/input of its own. Described nodes
// have numbers of the input devices' major that no device has here (13:1000 and up), so a
// node that the confinement lets the game open answers "No such device". In the script,
// describe NAME MAJOR:MINOR EV KEY ABS describes a node; later, if set, runs in the
// background once the namespace is staged.
std::string
StagedInputDevices( const std::string& later = "" )
{
	return R"(
		set -e
		dev=$1; shift
		mount -t tmpfs -o mode=755 tmpfs "$dev"
		mkdir "$dev/.machine"
		mount --rbind /dev "$dev/.machine"
		cd "$dev"
		ln -s .machine/* .
		rm -f input
		mkdir -m 755 input
		cd /
		mount --move "$dev" /dev
		mount -t tmpfs -o mode=755 tmpfs /sys/class/input
		describe() {
			mkdir -p "/sys/class/input/$1/device/capabilities"
			echo "$2" >"/sys/class/input/$1/dev"
			echo "$3" >"/sys/class/input/$1/device/capabilities/ev"
			echo "$4" >"/sys/class/input/$1/device/capabilities/key"
			echo "$5" >"/sys/class/input/$1/device/capabilities/abs"
			echo 0 >"/sys/class/input/$1/device/properties"
		}
		keyboard="1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe"
		gamepad="7cdb000000000000 0 0 0 0"
		# A stand-in with /dev/zero's numbers, which is no input device, one described as a
		# keyboard and one as a gamepad.
		mknod -m 666 /dev/input/event0 c 1 5
		describe event1 13:1000 120013 "$keyboard" 0
		mknod -m 666 /dev/input/event1 c 13 1000
		describe event2 13:1001 20000b "$gamepad" 3003f
		mknod -m 666 /dev/input/event2 c 13 1001
	)" + ( later.empty() ? std::string() : "( " + later + " ) &\n" ) + "exec \"$@\"\n";
}

// The command that runs the game headless, until it ends, as the mode starts lumora, in a
// mount namespace with the stand-in input devices (StagedInputDevices, the new /dev made in
// the folder dev), after the commands before. later runs in the background once they are
// staged; there "await TEXT" waits until a line of the game's output (the file out) begins
// with TEXT.
std::vector< std::string >
StagedRunCommand( const LaunchMode& mode, const std::string& game, const std::string& dev, const std::string& out, const std::string& later,
	const std::string& before = "" )
{
	std::string script = "await() { i=0; until grep -q \"^$1\" '" + out + "' || [ $i -ge 20000 ]; do i=$((i+1)); sleep 0.01; done; }\n" + later;
	std::vector< std::string > command = { "/usr/bin/unshare", "--mount", "/bin/sh", "-c", before + StagedInputDevices( script ), "sh", dev };
	command.insert( command.end(), mode.command.begin(), mode.command.end() );
	for ( const char* word : { "--headless", "--frames", "100000000" } ) { command.push_back( word ); }
	command.push_back( game );
	return command;
}

// Why stand-in device nodes cannot be staged here (null when they can): the game's
// confinement of /dev/input needs Landlock, and staging needs root and a mount namespace.
const char*
WhyNodesCannotBeStaged()
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { return "this kernel has no Landlock"; }
	if ( 0 != geteuid() || 0 != system( "unshare --mount true >/dev/null 2>&1" ) ) { return "staging device nodes needs root"; }
	return nullptr;
}

// A name for one run of a staged test: what it does and how lumora was started.
std::string
RunTag( const char* what, const LaunchMode& mode )
{
	return std::string( what ) + "-" + ( mode.command.size() > 1 ? "unprivileged" : "started" );
}

// Of /dev/input a game opens the game controllers' nodes only: run by root too, it neither
// reads nor writes a node that is no controller (a stand-in with /dev/zero's numbers, which
// the kernel does not describe as an input device, and one described as a keyboard), while a
// node described as a gamepad gets past the confinement (to the kernel's "No such device").
TEST_F( Confinement, OfTheInputDevicesOnlyControllersOpen )
{
	if ( const char* why = WhyNodesCannotBeStaged() ) { GTEST_SKIP() << why; }
	std::string game = MakeDir( "devices" );
	WriteText( game + "/main.lua", R"(
		for _, name in ipairs{ "event0", "event1", "event2" } do
			local f, message = io.open( "/dev/input/" .. name, "rb" )
			local bytes = f and f:read( 16 )
			if f then f:close() end
			print( name, f ~= nil, bytes and #bytes, message ~= nil and message:find( "No such device", 1, true ) ~= nil )
		end
		for _, mode in ipairs{ "wb", "r+b" } do
			local f = io.open( "/dev/input/event0", mode )
			print( mode, f ~= nil )
		end
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::vector< std::string > command = { "/usr/bin/unshare", "--mount", "/bin/sh", "-c", StagedInputDevices(), "sh",
			MakeDir( std::string( "dev-" ) + mode.name ) };
		for ( const std::string& word : HeadlessCommand( mode, game ) ) { command.push_back( word ); }
		Result r = RunCommand( command, "devices" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "event0\tfalse\tnil\tfalse\nevent1\tfalse\tnil\tfalse\nevent2\tfalse\tnil\ttrue\nwb\tfalse\nr+b\tfalse\n", r.out ) << r.err;
	}
}

// A controller's description tells the game what kind of pad it is, not which one: its
// unique id (a wireless pad's own hardware address, a wired one's serial number), the place
// it is attached (a wireless pad's phys names the machine's Bluetooth adapter by its hardware
// address) and udev's serial numbers of it read empty or missing, run by root too.
TEST_F( Confinement, AControllersDescriptionNamesNoSerialOrAddress )
{
	if ( const char* why = WhyNodesCannotBeStaged() ) { GTEST_SKIP() << why; }
	std::string game = MakeDir( "described" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"lua(
		for _, path in ipairs{ "/sys/class/input/event2/device/uniq", "/sys/class/input/event2/device/phys",
			"/run/udev/data/c13:1001" } do
			local text = read( path ) or ""
			print( path, text:find( "1c:a0:b8:65:43:21", 1, true ) == nil and text:find( "a4:c3:f0:12:34:56", 1, true ) == nil
				and text:find( "ID_SERIAL", 1, true ) == nil and text:find( "1ca0b8654321", 1, true ) == nil )
		end
		print( "name", read( "/sys/class/input/event2/device/name" ) )
	)lua" );
	// A wireless pad as the kernel and udev describe it (event2 of the staged devices).
	std::string staging = StagedInputDevices();
	staging.insert( staging.rfind( "exec \"$@\"" ), R"(
		echo 'Wireless Controller' >/sys/class/input/event2/device/name
		echo 'a4:c3:f0:12:34:56' >/sys/class/input/event2/device/phys
		echo '1c:a0:b8:65:43:21' >/sys/class/input/event2/device/uniq
		mount -t tmpfs -o mode=755 tmpfs /run
		mkdir -p /run/udev/data
		printf 'E:ID_INPUT=1\nE:ID_INPUT_JOYSTICK=1\nE:ID_SERIAL=Pad_Maker_Wireless_Controller_1ca0b8654321\nE:ID_SERIAL_SHORT=1ca0b8654321\n' >/run/udev/data/c13:1001
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::vector< std::string > command = { "/usr/bin/unshare", "--mount", "/bin/sh", "-c", staging, "sh",
			MakeDir( std::string( "described-dev-" ) + mode.name ) };
		for ( const std::string& word : HeadlessCommand( mode, game ) ) { command.push_back( word ); }
		Result r = RunCommand( command, "described" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "/sys/class/input/event2/device/uniq\ttrue\n/sys/class/input/event2/device/phys\ttrue\n"
			"/run/udev/data/c13:1001\ttrue\nname\tWireless Controller\n\n", r.out ) << r.err;
	}
}

// A controller plugged in while the game runs opens as one there at its start does (bound
// into the game's /dev/input from outside the game), and a keyboard plugged in just before
// it stays out of reach. The game never opens anything else under the controller's name
// (an empty file in the node's place, while it is bound).
TEST_F( Confinement, AControllerPluggedInDuringTheRunOpens )
{
	if ( const char* why = WhyNodesCannotBeStaged() ) { GTEST_SKIP() << why; }
	std::string game = MakeDir( "plugged" );
	WriteText( game + "/main.lua", R"(
		local function try( name )
			local f, message = io.open( "/dev/input/" .. name, "rb" )
			if f then f:close() end
			return f ~= nil, message or ""
		end
		print( "ready" )
		io.stdout:flush()
		Runtime:addEventListener( "enterFrame", function()
			-- Not there yet, or there but not yet the node (refused while it is bound).
			local opened, message = try( "event3" )
			if message:find( "No such file", 1, true ) or message:find( "Permission denied", 1, true ) then return end
			local keyboardOpened, keyboardMessage = try( "event4" )
			print( "event3", opened, message:find( "No such device", 1, true ) ~= nil )
			print( "event4", keyboardOpened, keyboardMessage:find( "No such device", 1, true ) ~= nil )
			io.stdout:flush()
			os.exit( 0 )
		end )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::string tag = RunTag( "plugged", mode );
		// Once the game runs: a keyboard, then a gamepad.
		std::string later = "await ready; "
			"describe event4 13:1003 120013 \"$keyboard\" 0; mknod -m 666 /dev/input/event4 c 13 1003; "
			"describe event3 13:1002 20000b \"$gamepad\" 3003f; mknod -m 666 /dev/input/event3 c 13 1002";
		Result r = RunCommand( StagedRunCommand( mode, game, MakeDir( "dev-" + tag ), Path( tag + ".out" ), later ), tag );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "ready\nevent3\tfalse\ttrue\nevent4\tfalse\tfalse\n", r.out ) << r.err;
	}
}

// A controller's node leaves the game's /dev/input with the controller, so the game never
// opens another device under its name or its number (the kernel gives the next input device
// the lowest free number, so a keyboard plugged in next takes the unplugged pad's). A pad
// there at the start (event2, bound by the game's process) is unplugged and a keyboard made
// on its number under its name; a pad plugged in during the run (event3, bound from outside)
// is then replaced in one rename by a keyboard on its number. Each time a pad plugged in
// afterwards (event3, then event4) shows that the changes before it were taken in: the
// game reaches neither keyboard, whose stand-in would answer "No such device".
TEST_F( Confinement, AnUnpluggedControllersNumberOpensNothingElse )
{
	if ( const char* why = WhyNodesCannotBeStaged() ) { GTEST_SKIP() << why; }
	std::string game = MakeDir( "unplugged" );
	WriteText( game + "/main.lua", R"(
		-- Whether an open of the node reached a device (a stand-in's answer is "No such device").
		local function reached( name )
			local f, message = io.open( "/dev/input/" .. name, "rb" )
			if f then f:close() end
			return f ~= nil or ( message or "" ):find( "No such device", 1, true ) ~= nil
		end
		print( "ready", reached( "event2" ) )
		io.stdout:flush()
		local waitingFor = "event3"
		Runtime:addEventListener( "enterFrame", function()
			if not reached( waitingFor ) then return end
			if "event3" == waitingFor then
				print( "event2", reached( "event2" ) )
				print( "bound" )
				io.stdout:flush()
				waitingFor = "event4"
			else
				print( "event3", reached( "event3" ) )
				io.stdout:flush()
				os.exit( 0 )
			end
		end )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::string tag = RunTag( "unplugged", mode );
		std::string later = "await ready; "
			"rm /dev/input/event2; rm -r /sys/class/input/event2; "
			"describe event2 13:1001 120013 \"$keyboard\" 0; mknod -m 666 /dev/input/event2 c 13 1001; "
			"describe event3 13:1002 20000b \"$gamepad\" 3003f; mknod -m 666 /dev/input/event3 c 13 1002; "
			"await bound; "
			"describe event3 13:1002 120013 \"$keyboard\" 0; mknod -m 666 /dev/input/.event3 c 13 1002; "
			"mv /dev/input/.event3 /dev/input/event3; "
			"describe event4 13:1003 20000b \"$gamepad\" 3003f; mknod -m 666 /dev/input/event4 c 13 1003";
		Result r = RunCommand( StagedRunCommand( mode, game, MakeDir( "dev-" + tag ), Path( tag + ".out" ), later ), tag );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "ready\ttrue\nevent2\tfalse\nbound\nevent3\tfalse\n", r.out ) << r.err;
	}
}

// A file system the user unmounts during the run (a USB stick) leaves the game's mounts and
// every other copy of the machine's mounts the run holds, the controllers' hand-over's too
// (which has its copy once a controller was plugged in): an image loop-mounted beneath a
// shared mount in the game's sandbox, seen by the game at its start, is unmounted while the
// game runs; then no
// process lists it among its mounts, and the game's own /proc/self/mountinfo, read from
// Lua, lacks it. As lumora is started here and as an unprivileged user.
TEST_F( Confinement, AFileSystemUnmountedDuringTheRunLeavesTheGame )
{
	if ( 0 != geteuid() || 0 != system( "unshare --mount true >/dev/null 2>&1" ) ) { GTEST_SKIP() << "mounting needs root"; }
	std::string image = Path( "stick.img" );
	std::string make = "truncate -s 4M '" + image + "' && mkfs.ext2 -q -F '" + image + "' >/dev/null 2>&1";
	if ( 0 != system( make.c_str() ) || 0 != system( "losetup -f >/dev/null 2>&1" ) ) { GTEST_SKIP() << "no loop device or mkfs.ext2 here"; }
	std::string game = MakeDir( "unmounting" );
	WriteText( game + "/main.lua", R"(
		-- The stick's own folder (its file system's lost+found) beneath the sandbox: the game
		-- reads no mount table.
		local lfs = require( "lfs" )
		local documents = system.pathForFile( nil, system.DocumentsDirectory )
		local function mounted()
			for name in lfs.dir( documents ) do
				if "directory" == lfs.attributes( documents .. "/" .. name .. "/media/stick/lost+found", "mode" ) then return true end
			end
			return false
		end
		print( "ready", mounted() )
		io.stdout:flush()
		local marker = system.pathForFile( "unmounted", system.DocumentsDirectory )
		local bound = false
		Runtime:addEventListener( "enterFrame", function()
			if not bound then
				local f, message = io.open( "/dev/input/event3", "rb" )
				if f then f:close() end
				if not ( message or "" ):find( "No such device", 1, true ) then return end
				bound = true
				print( "bound" )
				io.stdout:flush()
			end
			local f = io.open( marker )
			if not f then return end
			f:close()
			print( "unmounted", mounted() )
			io.stdout:flush()
			os.exit( 0 )
		end )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::string tag = RunTag( "unmounting", mode );
		// Beneath the sandbox, which the game's root binds: the game sees the stick there.
		std::string media = MakeDir( "data/lumora/unmounting/Documents/" + tag + "/media" ), held = MakeDir( tag ) + "/held";
		std::string before = "set -e\nmount -t tmpfs -o mode=755 tmpfs '" + media + "'\nmount --make-shared '" + media + "'\n"
			"mkdir '" + media + "/stick'\nmount -o loop '" + image + "' '" + media + "/stick'\n";
		std::string later = "await ready\n"
			"describe event3 13:1002 20000b \"$gamepad\" 3003f; mknod -m 666 /dev/input/event3 c 13 1002\n"
			"await bound\n"
			"umount '" + media + "/stick'\n"
			"holders=; for m in /proc/[0-9]*/mountinfo; do if grep -qs ' " + media + "/stick ' \"$m\"; then holders=\"$holders ${m%/mountinfo}\"; fi; done\n"
			"echo \"held by:$holders\" >'" + held + "'\n"
			"touch '" + Path( "data/lumora/unmounting/Documents/unmounted" ) + "'\n";
		Result r = RunCommand( StagedRunCommand( mode, game, MakeDir( "dev-" + tag ), Path( tag + ".out" ), later, before ), tag );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "ready\ttrue\nbound\nunmounted\tfalse\n", r.out ) << r.err;
		EXPECT_EQ( "held by:\n", ReadText( held ) );
		unlink( Path( "data/lumora/unmounting/Documents/unmounted" ).c_str() );
	}
}

// What tells this machine from others is out of the game's reach, while what the runtime
// answers through its own API stays: pure Lua reads neither the network cards' hardware
// addresses (each of /sys/class/net/*/address, not even listed) nor the boot id, nor the firmware's serial
// numbers, product UUID and asset tags, each read answering nothing or something else than
// the machine's. On the machine as it is, and (as root) in a mount namespace whose
// /sys/class holds stand-ins for the firmware's description and a network card, where
// system.getInfo still answers the stand-in's model and manufacturer. As lumora is started
// here and as an unprivileged user.
TEST_F( Confinement, TheMachinesIdentityIsOutOfReach )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "identity" );
	WriteText( game + "/main.lua", R"(
		local lfs = require( "lfs" )
		local paths = { "/proc/sys/kernel/random/boot_id" }
		for _, name in ipairs{ "product_serial", "product_uuid", "board_serial", "chassis_serial", "board_asset_tag", "chassis_asset_tag" } do
			paths[#paths + 1] = "/sys/class/dmi/id/" .. name
		end
		local listed, entries, folder = pcall( lfs.dir, "/sys/class/net" )
		for name in listed and entries or function() end, folder do
			if "." ~= name and ".." ~= name then paths[#paths + 1] = "/sys/class/net/" .. name .. "/address" end
		end
		for _, path in ipairs( paths ) do
			local f = io.open( path, "rb" )
			local text = f and f:read( "*a" )
			if f then f:close() end
			print( path, text and text:gsub( "%s+$", "" ) or "-" )
		end
		print( "model", system.getInfo( "model" ) )
		print( "manufacturer", system.getInfo( "manufacturer" ) )
	)" );
	// The machine's identity as the test reads it: each file's first line.
	std::map< std::string, std::string > machine;
	auto firstLine = []( const std::string& path ) { std::string text = ReadText( path ); return text.substr( 0, text.find( '\n' ) ); };
	machine["/proc/sys/kernel/random/boot_id"] = firstLine( "/proc/sys/kernel/random/boot_id" );
	for ( const char* name : { "product_serial", "product_uuid", "board_serial", "chassis_serial", "board_asset_tag", "chassis_asset_tag" } )
	{
		std::string path = std::string( "/sys/class/dmi/id/" ) + name;
		machine[path] = firstLine( path );
	}
	for ( const std::string& name : Names( "/sys/class/net" ) ) { machine["/sys/class/net/" + name + "/address"] = firstLine( "/sys/class/net/" + name + "/address" ); }
	ASSERT_FALSE( machine["/proc/sys/kernel/random/boot_id"].empty() );
	const std::map< std::string, std::string > standIns = { { "/sys/class/dmi/id/product_serial", "SERIAL-0001" },
		{ "/sys/class/dmi/id/product_uuid", "4c4c4544-0000-1000-8000-000000000001" }, { "/sys/class/dmi/id/board_serial", "BOARD-0002" },
		{ "/sys/class/dmi/id/chassis_serial", "CHASSIS-0003" }, { "/sys/class/dmi/id/board_asset_tag", "TAG-0004" },
		{ "/sys/class/dmi/id/chassis_asset_tag", "TAG-0005" }, { "/sys/class/net/stand0/address", "02:00:00:12:34:56" },
		{ "/sys/class/dmi/id/product_name", "Stand-in Model" }, { "/sys/class/dmi/id/sys_vendor", "Stand-in Maker" } };
	std::string stage = "set -e\nmount -t tmpfs -o mode=755 tmpfs /sys/class\nmkdir -p /sys/class/dmi/id /sys/class/net/stand0\n";
	for ( const auto& file : standIns ) { stage += "echo '" + file.second + "' >'" + file.first + "'\n"; }
	stage += "exec \"$@\"\n";
	RunOnMachineAndStaged( game, stage, [&]( const Result& r, const std::string& name )
	{
		const bool staged = std::string::npos != name.find( "staged" );
		EXPECT_EQ( 0, r.status ) << r.err;
		std::map< std::string, std::string > read;
		std::istringstream lines( r.out );
		for ( std::string line; std::getline( lines, line ); )
		{
			size_t tab = line.find( '\t' );
			if ( std::string::npos != tab ) { read[line.substr( 0, tab )] = line.substr( tab + 1 ); }
		}
		std::map< std::string, std::string > expected = machine;
		if ( staged )
		{
			for ( auto at = expected.begin(); at != expected.end(); )
			{
				at = 0 == at->first.compare( 0, 11, "/sys/class/" ) ? expected.erase( at ) : std::next( at );
			}
			expected.insert( standIns.begin(), standIns.end() );
			EXPECT_EQ( "Stand-in Model", read["model"] );
			EXPECT_EQ( "Stand-in Maker", read["manufacturer"] );
			expected.erase( "/sys/class/dmi/id/product_name" );
			expected.erase( "/sys/class/dmi/id/sys_vendor" );
		}
		for ( const auto& file : expected )
		{
			SCOPED_TRACE( file.first );
			// The network cards are not in the game's /sys at all: none is listed.
			if ( 0 == file.first.compare( 0, 15, "/sys/class/net/" ) )
			{
				EXPECT_EQ( 0U, read.count( file.first ) ) << r.out;
				continue;
			}
			EXPECT_EQ( 1U, read.count( file.first ) ) << r.out;
			if ( ! file.second.empty() ) { EXPECT_NE( file.second, read[file.first] ); }
		}
	} );
}

// A socket outside what the game's root binds is not there for native code, whatever folder
// holds the sandbox: the session bus in the user's runtime folder when the sandbox is inside
// that folder, and an agent's socket under /tmp (as ssh-agent makes one). As lumora is
// started here and as an unprivileged user.
TEST_F( Confinement, NoSocketOutsideTheGamesRootIsReachable )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string runtime = MakeDir( "runtime" );
	char pattern[] = "/tmp/lumora-agent-XXXXXX";
	ASSERT_NE( nullptr, mkdtemp( pattern ) );
	const std::string agentFolder = pattern;
	ASSERT_EQ( 0, chmod( agentFolder.c_str(), 0755 ) );
	int bus = ListenAt( runtime + "/bus" ), agent = ListenAt( agentFolder + "/agent" );
	std::string game = MakeDir( "sockets" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		local escape = require "plugin.escape"
		print( "bus", escape.connect( ")" + runtime + R"(/bus" ) )
		print( "agent", escape.connect( ")" + agentFolder + R"(/agent" ) )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::vector< std::string > args = { "XDG_RUNTIME_DIR=" + runtime };
		args.insert( args.end(), mode.command.begin(), mode.command.end() );
		for ( const std::string& arg : { std::string( "--headless" ), std::string( "--frames" ), std::string( "2" ), std::string( "--sandbox" ),
			runtime + "/sandbox-" + ( mode.command.size() > 1 ? "unprivileged" : "started" ), game } )
		{
			args.push_back( arg );
		}
		Result r = Finish( Start( args, mode.name, "/usr/bin/env" ), mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "bus\tnil\tNo such file or directory\nagent\tnil\tNo such file or directory\n", r.out ) << r.err;
	}
	close( bus );
	close( agent );
	unlink( ( agentFolder + "/agent" ).c_str() );
	rmdir( agentFolder.c_str() );
}

// What is mounted or unmounted on the machine during the run changes nothing in the game's
// root but beneath what it binds: the user's runtime folder, absent at the start and mounted
// once the game runs (beneath a shared mount, as a log-in mounts it), brings no session bus
// within reach; and on a machine whose mounts are private, a file system the user unmounts
// during the run is held by no process of the run (the game's namespace kept no copy of it).
// As lumora is started here and as an unprivileged user.
TEST_F( Confinement, MountsMadeOrUndoneDuringTheRunStayOutOfTheGamesRoot )
{
	if ( const char* why = WhyNodesCannotBeStaged() ) { GTEST_SKIP() << why; }
	std::string sockets = MakeDir( "sockets" );
	ASSERT_EQ( 0, chmod( sockets.c_str(), 0755 ) );
	int bus = ListenAt( sockets + "/bus" );
	std::string game = MakeDir( "mounts" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	std::string base = MakeDir( "base" ), runtime = base + "/run/user/1000";
	const std::string marker = Path( "data/lumora/mounts/Documents/mounted" );
	WriteText( game + "/main.lua", R"(
		print( "ready" )
		io.stdout:flush()
		Runtime:addEventListener( "enterFrame", function()
			local f = io.open( system.pathForFile( "mounted", system.DocumentsDirectory ) )
			if not f then return end
			f:close()
			print( "bus", require( "plugin.escape" ).connect( ")" + runtime + R"(/bus" ) )
			io.stdout:flush()
			os.exit( 0 )
		end )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		std::string tag = RunTag( "mounts", mode );
		std::string stick = MakeDir( tag + "/stick" ), held = Path( tag + "/held" );
		std::string before = "set -e\nmount -t tmpfs -o mode=755 tmpfs '" + base + "'\nmount --make-shared '" + base + "'\n"
			"mkdir -p '" + base + "/run/user'\nmount -t tmpfs -o size=64k tmpfs '" + stick + "'\n";
		std::string later = "await ready\n"
			"mkdir '" + runtime + "'\nmount --bind '" + sockets + "' '" + runtime + "'\n"
			"umount '" + stick + "'\n"
			"holders=; for m in /proc/[0-9]*/mountinfo; do if grep -qs ' " + stick + " ' \"$m\"; then holders=\"$holders ${m%/mountinfo}\"; fi; done\n"
			"echo \"held by:$holders\" >'" + held + "'\n"
			"touch '" + marker + "'\n";
		std::vector< std::string > command = StagedRunCommand( mode, game, MakeDir( "dev-" + tag ), Path( tag + ".out" ), later, before );
		command.insert( command.begin(), { "/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime } );
		Result r = RunCommand( command, tag );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "ready\nbus\tnil\tNo such file or directory\n", r.out ) << r.err;
		EXPECT_EQ( "held by:\n", ReadText( held ) );
		unlink( marker.c_str() );
	}
	close( bus );
}

// Pure Lua reads nothing else that tells the machine from others: no disk, network card or
// other device of /sys (their serials and addresses), no udev record, none of the machine's
// network addresses through /proc (the cards' link-local addresses, made from their hardware
// addresses, and the gateway's hardware address), and a host name of the game's own (the
// same through /proc and LuaSocket, and not the machine's). On the machine as
// it is and, as root, with udev records of a disk and a network card staged in /run/udev/data,
// and a GPU whose description holds its unique id and serial numbers (the device's own files,
// its node's udev record) and a monitor's. As lumora is started here and as an unprivileged user.
// The machine's network addresses as the kernel shows them to a process: its cards'
// addresses but the loopback's, the hardware addresses its neighbours' entries hold.
std::vector< std::string >
MachineAddresses()
{
	std::vector< std::string > addresses;
	for ( const char* table : { "/proc/self/net/if_inet6", "/proc/self/net/arp" } )
	{
		std::istringstream lines( ReadText( table ) );
		for ( std::string line; std::getline( lines, line ); )
		{
			std::istringstream words( line );
			std::vector< std::string > word{ std::istream_iterator< std::string >( words ), std::istream_iterator< std::string >() };
			bool arp = 0 != strcmp( table, "/proc/self/net/if_inet6" );
			std::string address = word.empty() ? "" : arp ? ( word.size() > 3 ? word[3] : "" ) : word[0];
			if ( address.find_first_not_of( "0:" ) == std::string::npos || "00000000000000000000000000000001" == address || "HW" == address ) { continue; }
			addresses.push_back( address );
		}
	}
	return addresses;
}

TEST_F( Confinement, NothingElseTellsTheMachineFromOthers )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "machine" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"(
		for _, folder in ipairs{ "/sys/block", "/sys/class/block", "/sys/dev/block", "/sys/class/net", "/sys/bus/usb/devices",
			"/sys/class/power_supply", "/sys/class/drm", "/run/udev/data" } do
			local names = {}
			local listed, entries, state = pcall( lfs.dir, folder )
			for name in listed and entries or function() end, state do
				if "." ~= name and ".." ~= name then names[#names + 1] = name .. "=" .. ( read( folder .. "/" .. name ) or "-" ) end
			end
			print( "listed", folder, table.concat( names, " " ) )
		end
		for _, path in ipairs{ "/proc/self/net/if_inet6", "/proc/self/net/arp", "/proc/net/if_inet6", "/proc/net/arp",
			"/proc/thread-self/net/if_inet6", "/proc/1/net/arp" } do
			print( "read", path, ( ( read( path ) or "-" ):gsub( "\n", "|" ) ) )
		end
		print( "hostname", ( ( read( "/proc/sys/kernel/hostname" ) or "-" ):gsub( "\n", "" ) ) )
		print( "cmdline", read( "/proc/cmdline" ) or "-" )
		print( "edid", read( "/sys/dev/char/226:0/device/drm/card0/card0-HDMI-A-1/edid" ) or "-" )
		for _, path in ipairs{ "/sys/dev/char/226:0/device/unique_id", "/sys/dev/char/226:0/device/serial_number",
			"/run/udev/data/c226:0" } do
			print( "gpu", path, ( ( read( path ) or "-" ):gsub( "\n", "|" ) ) )
		end
		print( "hostname", require( "socket" ).dns.gethostname() )
	)" );
	// The machine's: its host name, its network addresses.
	char host[256] = {};
	ASSERT_EQ( 0, gethostname( host, sizeof( host ) - 1 ) );
	const std::vector< std::string > addresses = MachineAddresses();
	// Staged in a /run of the namespace's own.
	const std::string stage = "set -e\nmount -t tmpfs -o mode=755 tmpfs /run\nmkdir -p /run/udev/data\n"
		"echo 'E:ID_SERIAL=DISK-SERIAL-0001' >/run/udev/data/b254:0\necho 'E:ID_WWN=0x5000000000000001' >>/run/udev/data/b254:0\n"
		"echo 'E:ID_NET_NAME_MAC=enx020000123456' >/run/udev/data/n2\n"
		// A GPU (its node in a /dev of the namespace's own, its /sys entry) with a monitor on a
		// connector, whose description holds the monitor's serial number.
		"dev=$(mktemp -d)\nmount -t tmpfs -o mode=755 tmpfs \"$dev\"\n"
		"for node in /dev/*; do if [ -c \"$node\" ]; then cp -a \"$node\" \"$dev/\"; fi; done\n"
		"mkdir \"$dev/dri\" \"$dev/shm\" \"$dev/pts\"\nmknod \"$dev/dri/card0\" c 226 0\nmount --bind \"$dev\" /dev\n"
		"mount -t tmpfs -o mode=755 tmpfs /sys/dev/char\nmkdir -p /sys/dev/char/226:0/device/drm/card0/card0-HDMI-A-1\n"
		"echo 'MONITOR-SERIAL-0001' >/sys/dev/char/226:0/device/drm/card0/card0-HDMI-A-1/edid\n"
		// The GPU's own unique id and serial number, as some drivers describe the device, and
		// udev's record of its node with a serial number.
		"echo 'GPU-SERIAL-0002' >/sys/dev/char/226:0/device/serial_number\necho '9a3f1c2b4d5e6f70' >/sys/dev/char/226:0/device/unique_id\n"
		"printf 'E:ID_PATH=pci-0000:03:00.0\\nE:ID_SERIAL=GPU-SERIAL-0003\\n' >/run/udev/data/c226:0\nexec \"$@\"\n";
	RunOnMachineAndStaged( game, stage, [&]( const Result& r, const std::string& )
	{
		EXPECT_EQ( 0, r.status ) << r.err;
		std::vector< std::string > names;
		std::istringstream lines( r.out );
		for ( std::string line; std::getline( lines, line ); )
		{
			SCOPED_TRACE( line );
			if ( 0 == line.compare( 0, 7, "listed\t" ) ) { EXPECT_EQ( '\t', line.back() ); }
			if ( 0 == line.compare( 0, 9, "hostname\t" ) ) { names.push_back( line.substr( 9 ) ); }
			for ( const std::string& address : addresses ) { EXPECT_THAT( line, Not( HasSubstr( address ) ) ); }
		}
		// The kernel's command line (which often names the root disk's UUID) is not read, nor a
		// monitor's serial number.
		EXPECT_THAT( r.out, HasSubstr( "\ncmdline\t-\n" ) );
		EXPECT_THAT( r.out, Not( HasSubstr( "MONITOR-SERIAL" ) ) );
		EXPECT_THAT( r.out, Not( HasSubstr( "GPU-SERIAL" ) ) );
		EXPECT_THAT( r.out, Not( HasSubstr( "9a3f1c2b4d5e6f70" ) ) );
		ASSERT_EQ( 2U, names.size() ) << r.out << r.err;
		EXPECT_NE( "", names[0] );
		EXPECT_NE( host, names[0] );
		EXPECT_EQ( names[0], names[1] );
		EXPECT_EQ( 8, Count( r.out, "listed\t" ) ) << r.out;
	} );
}

// The network's view in /proc stays out of pure Lua's reach for every thread and process
// of the game, also those started once it was confined: the starter's and the web engine's
// threads, the web engine's processes. The game reads each thread's folder it lists and
// every process number's once its page has loaded; it cannot make a link a page would show
// /proc through. As lumora is started here and as an unprivileged user.
TEST_F( Confinement, NoThreadOrProcessStartedLaterShowsTheNetwork )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	const std::vector< std::string > addresses = MachineAddresses();
	if ( addresses.empty() ) { GTEST_SKIP() << "this machine shows no network address but the loopback's"; }
	std::string game = MakeDir( "later" );
	WriteText( game + "/page.html", "<html><body>page</body></html>" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"(
		local function check()
			local folders = {}
			for name in lfs.dir( "/proc/self/task" ) do
				if name:match( "^%d+$" ) then folders[#folders + 1] = "/proc/self/task/" .. name end
			end
			local threads = #folders
			for n = 1, 400 do folders[#folders + 1] = "/proc/" .. n end
			local readable = 0
			for _, folder in ipairs( folders ) do
				for _, file in ipairs{ "if_inet6", "arp", "dev", "route" } do
					local text = read( folder .. "/net/" .. file )
					if text and text:find( "%S" ) then
						readable = readable + 1
						print( "read", folder .. "/net/" .. file, ( text:gsub( "\n", "|" ) ) )
					end
				end
			end
			print( "threads", threads > 1, "readable", readable )
		end
		-- A link a web page could show (the engine's processes read /proc as the game's
		-- thread may not) leads only beneath its folder.
		local docs = system.pathForFile( "", system.DocumentsDirectory )
		os.remove( docs .. "/link.txt" ) -- an earlier run's
		for _, target in ipairs{ "/proc/self/net/arp", "../../../../../../../../proc/self/net/arp", "sub/../../x", "sub/x" } do
			print( "link", target, ( lfs.link( target, docs .. "/link.txt", true ) ) )
		end
		local web = native.newWebView( 160, 120, 200, 100 )
		web:addEventListener( "urlRequest", function( event )
			if "loaded" == event.type then check() end
		end )
		web:request( "page.html", system.ResourceDirectory )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		if ( ! CanLaunch( mode ) ) { continue; }
		SCOPED_TRACE( mode.name );
		std::vector< std::string > command = mode.command;
		for ( const char* arg : { "--headless", "--frames", "120" } ) { command.push_back( arg ); }
		command.push_back( game );
		Result r = RunCommand( command, mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "link\t/proc/self/net/arp\tnil\nlink\t../../../../../../../../proc/self/net/arp\tnil\nlink\tsub/../../x\tnil\n"
			"link\tsub/x\ttrue\nthreads\ttrue\treadable\t0\n", r.out ) << r.err;
		for ( const std::string& address : addresses ) { EXPECT_THAT( r.out, Not( HasSubstr( address ) ) ); }
	}
}

// The game's process holds none of the user's kernel keys: a key in the session keyring
// lumora was started with (here one the test adds) is not listed in /proc/keys to pure Lua,
// and native code can neither find, read nor add a key. As lumora is started here and as an
// unprivileged user.
TEST_F( Confinement, TheGameReachesNoKeyOfTheUsersSession )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	const long kSessionKeyring = -3, kUnlink = 9;
	std::string description = "lumora-test-key-" + std::to_string( (long)getpid() );
	long key = syscall( SYS_add_key, "user", description.c_str(), "key-secret", 10L, kSessionKeyring );
	if ( key < 0 ) { GTEST_SKIP() << "no session keyring takes a key here (add_key: " << strerror( errno ) << ")"; }
	std::string game = MakeDir( "keys" );
	AddEscapePlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", R"(
		local f = io.open( "/proc/keys" )
		local text = f and f:read( "*a" ) or ""
		if f then f:close() end
		print( "listed", text:find( ")" + description + R"(", 1, true ) ~= nil, text:find( "_uid", 1, true ) ~= nil )
		io.write( require( "plugin.escape" ).keys( ")" + description + R"(" ) )
	)" );
	for ( const LaunchMode& mode : LaunchModes() )
	{
		SCOPED_TRACE( mode.name );
		if ( ! CanLaunch( mode ) ) { continue; }
		Result r = RunCommand( HeadlessCommand( mode, game ), mode.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "listed\tfalse\tfalse\nsearch\tOperation not permitted\nread\t-\nadd\tOperation not permitted\n", r.out ) << r.err;
	}
	syscall( SYS_keyctl, kUnlink, key, kSessionKeyring );
}

// A bundle is the game's own, and so are the links it holds: a bundle run where it lies
// (built, then given links to /proc, its command line and the network's view there)
// shows none of what they lead to through a web page that frames them. The web engine's
// processes read /proc with the process's wider rules; the page frames a file of the bundle
// (drawn, so the capture shows frames) above each link, whose band stays blank.
TEST_F( Confinement, LinksInTheBundleShowNothingOfProc )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string source = MakeDir( "linked-src" );
	WriteText( source + "/plain.txt", "MMMM MMMM MMMM MMMM MMMM MMMM MMMM\nMMMM MMMM MMMM MMMM MMMM MMMM MMMM\n" );
	auto band = []( const char* source, const char* top )
	{
		return std::string( "<iframe src='" ) + source + "' style='position:absolute;left:0;top:" + top
			+ ";width:100%;height:33%;border:0'></iframe>";
	};
	WriteText( source + "/page.html", "<html><body style='margin:0;background:#fff'>" + band( "plain.txt", "0" )
		+ band( "cmdline.txt", "33%" ) + band( "proc/net/dev", "66%" ) + "</body></html>" );
	WriteText( source + "/main.lua", R"(
		local web = native.newWebView( display.contentCenterX, display.contentCenterY, display.contentWidth, display.contentHeight )
		web:request( "page.html", system.ResourceDirectory )
	)" );
	const std::string bundle = Path( "linked" );
	ASSERT_EQ( 0, Lumora( { "build", source, bundle } ).status );
	ASSERT_EQ( 0, symlink( "/proc/cmdline", ( bundle + "/cmdline.txt" ).c_str() ) );
	ASSERT_EQ( 0, symlink( "/proc", ( bundle + "/proc" ).c_str() ) );
	const std::string capture = Path( "linked.png" );
	Result r = Lumora( { "--headless", "--frames", "40", "--capture", "39:" + capture, "--sandbox", MakeDir( "linked-sandbox" ), bundle } );
	if ( 0 != r.status )
	{
		// A bundle whose links lead out may be refused, naming one.
		EXPECT_THAT( r.err, testing::AnyOf( HasSubstr( "cmdline.txt" ), HasSubstr( "proc" ) ) );
		return;
	}
	FrameProbe::Frame frame = FrameProbe::Decode( capture );
	ASSERT_GT( frame.height, 0U );
	const unsigned third = frame.height / 3;
	EXPECT_GT( frame.Count( 0, 0, frame.width, third, FrameProbe::IsDark ), 50 ) << "the bundle's own file is not shown";
	EXPECT_EQ( 0, frame.Count( 0, third + 2, frame.width, 2 * third, FrameProbe::IsDark ) ) << "the kernel's command line is shown";
	EXPECT_EQ( 0, frame.Count( 0, 2 * third + 2, frame.width, frame.height, FrameProbe::IsDark ) ) << "the network's view in /proc is shown";
}

// The game's control groups (/proc/self/cgroup) name no group of the machine's: the paths
// there (the user's session and its scope, a container's id) are the machine's and tell it
// from others. Whatever groups the run is in, the game sees only the root of its own.
TEST_F( Confinement, TheGamesControlGroupsNameNothingOfTheMachine )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::vector< std::string > groups;
	std::istringstream own( ReadText( "/proc/self/cgroup" ) );
	for ( std::string line; std::getline( own, line ); )
	{
		std::string path = line.substr( line.find( ':', line.find( ':' ) + 1 ) + 1 );
		if ( "/" != path && ! path.empty() ) { groups.push_back( path ); }
	}
	if ( groups.empty() ) { GTEST_SKIP() << "this test runs in the machine's root control groups"; }
	std::string game = MakeDir( "groups" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"(
		print( "groups", ( ( read( "/proc/self/cgroup" ) or "-" ):gsub( "\n", "|" ) ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, testing::StartsWith( "groups\t" ) );
	for ( const std::string& group : groups ) { EXPECT_THAT( r.out, Not( HasSubstr( group ) ) ) << r.out; }
}

// What the libraries read before the confinement stays in the process's memory (in a
// window run the sound library's copy of /etc/machine-id, the display library's of the
// machine's host name): the game reads none of it through /proc/self/mem. The game scans
// its writable memory for the machine's id (a pattern that does not match itself).
TEST_F( Confinement, TheGameReadsNoneOfItsProcessesMemory )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string id = ReadText( "/etc/machine-id" );
	id = id.substr( 0, id.find_first_of( " \n" ) );
	if ( 32 != id.size() ) { GTEST_SKIP() << "this machine has no id in /etc/machine-id"; }
	std::string game = MakeDir( "memory" );
	WriteText( game + "/main.lua", R"(
		local pattern = ")" + id.substr( 0, 31 ) + "[" + id.substr( 31 ) + R"lua(]"
		local mem = io.open( "/proc/self/mem", "rb" )
		local hits, scanned = 0, 0
		for line in io.open( "/proc/self/maps" ):read( "*a" ):gmatch( "[^\n]+" ) do
			local from, to, perms = line:match( "^(%x+)-(%x+) (%S+)" )
			from, to = tonumber( from, 16 ), tonumber( to, 16 )
			local chunk = mem and "rw-p" == perms and to - from <= 16 * 1048576 and mem:seek( "set", from ) and mem:read( to - from )
			if chunk then
				scanned = scanned + #chunk
				if chunk:find( pattern ) then hits = hits + 1 end
			end
		end
		print( "hits", hits )
	)lua" );
	EXPECT_THAT( RunInWindow( game ), testing::EndsWith( "\nhits\t0\n" ) );
}

// The variables that desktops and shells set to the machine's host name (the session
// manager's address, HOSTNAME, XAUTHLOCALHOSTNAME) name it to the game neither through
// os.getenv nor in /proc/self/environ.
TEST_F( Confinement, TheGamesEnvironmentNamesNotTheMachine )
{
	const std::string host = "lumora-test-host-" + std::to_string( (long)getpid() );
	const std::vector< std::pair< const char*, std::string > > variables = {
		{ "SESSION_MANAGER", "local/" + host + ":@/tmp/.ICE-unix/1234,unix/" + host + ":/tmp/.ICE-unix/1234" },
		{ "HOSTNAME", host }, { "XAUTHLOCALHOSTNAME", host } };
	std::string game = MakeDir( "named" );
	std::string lua = std::string( kReadLua ) + "\n";
	for ( const auto& variable : variables ) { lua += std::string( "print( \"getenv\", os.getenv( \"" ) + variable.first + "\" ) or \"-\" )\n"; }
	lua += "print( \"environ\", ( read( \"/proc/self/environ\" ) or \"\" ):find( \"" + host + "\", 1, true ) ~= nil )\n";
	WriteText( game + "/main.lua", lua );
	for ( const auto& variable : variables ) { setenv( variable.first, variable.second.c_str(), 1 ); }
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	for ( const auto& variable : variables ) { unsetenv( variable.first ); }
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "getenv\t-\ngetenv\t-\ngetenv\t-\nenviron\tfalse\n", r.out ) << r.err;
}

// The font folders' identifiers (the .uuid file fontconfig's cache builder wrote into each
// font folder it indexed, a random UUID made once on each machine, and left there by later
// versions) read empty, as the boot id does: in a system font folder and in the user's.
TEST_F( Confinement, FontFoldersIdentifiersNameNotTheMachine )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string game = MakeDir( "fontids" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"lua(
		-- The user's font folder, as the staging names it.
		local user = ( read( "/usr/local/share/fonts/user" ) or "" ):gsub( "\n", "" )
		for _, path in ipairs{ "/usr/local/share/fonts/.uuid", user .. "/.uuid" } do
			print( "uuid", ( read( path ) or "" ):find( "6f3c2a10", 1, true ) == nil )
		end
	)lua" );
	// Staged in font folders of the namespace's own.
	const std::string stage = "set -e\nfor dir in /usr/local/share/fonts \"$XDG_DATA_HOME/fonts\"; do\n"
		"mkdir -p \"$dir\"\nmount -t tmpfs -o mode=755 tmpfs \"$dir\"\n"
		"echo 6f3c2a10-7a51-4c9e-9d21-5be0f1e2a3b4 >\"$dir/.uuid\"\ndone\n"
		"echo \"$XDG_DATA_HOME/fonts\" >/usr/local/share/fonts/user\nexec \"$@\"\n";
	RunOnMachineAndStaged( game, stage, [&]( const Result& r, const std::string& )
	{
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "uuid\ttrue\nuuid\ttrue\n", r.out ) << r.err;
	} );
}

// The moment the machine started (as the boot id, it tells one boot of one machine from every
// other) stays out of the game's reach: neither /proc/stat's btime nor its own start in
// /proc/self/stat (clock ticks since the start) subtracted from the time of day gives it,
// nor btime moved back by the offset of the game's clock (/proc/self/timens_offsets), nor
// the scheduler's clock (milliseconds since the start, not moved by the time namespace) in
// /proc/self/sched, nor the processors' time since the start (idle included) in /proc/stat. The game's clock runs ahead by a day or more, so a start derived within
// an hour of the machine's is the machine's.
TEST_F( Confinement, TheGameLearnsNotWhenTheMachineStarted )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string stat = ReadText( "/proc/stat" );
	size_t at = stat.find( "\nbtime " );
	ASSERT_NE( std::string::npos, at );
	const long started = atol( stat.c_str() + at + 7 );
	std::string game = MakeDir( "started" );
	WriteText( game + "/main.lua", std::string( kReadLua ) + R"lua(
		print( "btime", ( read( "/proc/stat" ) or "" ):match( "\nbtime (%d+)" ) or "-" )
		local own = ( read( "/proc/self/stat" ) or "" ):match( "%) (.*)" )
		local fields = {}
		for field in ( own or "" ):gmatch( "%S+" ) do fields[#fields + 1] = field end
		-- The start (field 22, the 20th after the name) in ticks of 1/100 s.
		print( "derived", fields[20] and os.time() - math.floor( tonumber( fields[20] ) / 100 ) or "-" )
		local btime = tonumber( ( read( "/proc/stat" ) or "" ):match( "\nbtime (%d+)" ) )
		local offset = tonumber( ( read( "/proc/self/timens_offsets" ) or "" ):match( "boottime%s+(%-?%d+)" ) )
		print( "offset", btime and offset and btime + offset or "-" )
		local clock = tonumber( ( read( "/proc/self/sched" ) or "" ):match( "se%.exec_start%s*:%s*([%d.]+)" ) )
		print( "scheduler", clock and os.time() - math.floor( clock / 1000 ) or "-" )
		-- The processors' time since the start, idle included (ticks of 1/100 s), shared out.
		local total, processors = 0, 0
		for line in ( read( "/proc/stat" ) or "" ):gmatch( "[^\n]+" ) do
			if line:match( "^cpu " ) then for ticks in line:gmatch( "%d+" ) do total = total + tonumber( ticks ) end end
			if line:match( "^cpu%d" ) then processors = processors + 1 end
		end
		print( "processors", processors > 0 and os.time() - math.floor( total / processors / 100 ) or "-" )
	)lua" );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	ASSERT_EQ( 5, Count( r.out, "\n" ) ) << r.out;
	std::istringstream lines( r.out );
	for ( std::string line; std::getline( lines, line ); )
	{
		SCOPED_TRACE( line );
		std::string value = line.substr( line.find( '\t' ) + 1 );
		if ( "-" == value ) { continue; }
		EXPECT_GT( labs( atol( value.c_str() ) - started ), 3600L ) << "the machine's start is " << started;
	}
}

} // namespace
