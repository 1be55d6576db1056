// The engine log: choice of output, one line per call on pipes, the terminal time stamp,
// the logging switch, and the game's print.
#include "Core/Rtt_LogSwitch.h"
#include "LogCapture.h"
#include "Lua/Rtt_LuaBaseLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;

namespace
{

// Checks the engine log at both ends: the bytes that reach a real pipe or terminal, and the text
// handed to the system log sink. Standard output is tested in a forked child, so the settings
// changed there end with it, while the parent reads back what was written. Sink tests run in the
// test process and gather text in the list shared with LogCapture.h; the fixture empties it first
// and puts the global log settings back afterwards. The print tests add a Lua state to the same
// fixture.
std::vector< std::string >& sEntries = LuaTest::Entries();

// Returns only when each copy of the writing side is closed, so a caller must first close its own.
std::string
ReadAll( int fd )
{
	std::string out;
	char buffer[4096];
	for ( ;; )
	{
		ssize_t n = read( fd, buffer, sizeof( buffer ) );
		if ( n > 0 ) { out.append( buffer, (size_t)n ); continue; }
		if ( n < 0 && EINTR == errno ) { continue; }
		break; // end of file, or EIO when a pty's child has gone
	}
	return out;
}

// Runs body in a child whose standard output is a pipe; answers what it wrote.
std::string
RunWithPipe( const std::function< void() >& body )
{
	int fds[2];
	if ( 0 != pipe( fds ) ) { return "pipe failed"; }
	// Text still buffered here would be copied by fork and written a second time, into the pipe,
	// by the child's own fflush.
	fflush( stdout );
	pid_t pid = fork();
	if ( 0 == pid )
	{
		close( fds[0] );
		dup2( fds[1], STDOUT_FILENO );
		body();
		fflush( stdout );
		// _exit skips exit handlers, so the child can't carry on with the test run; it doesn't
		// flush stdio either, hence the fflush before it.
		_exit( 0 );
	}
	// While the parent holds this end open, ReadAll would never see the end of file.
	close( fds[1] );
	// Read before waiting: a child that fills the pipe blocks until someone reads, and would never
	// exit.
	std::string out = ReadAll( fds[0] );
	close( fds[0] );
	int status = 0;
	waitpid( pid, &status, 0 );
	return out;
}

// The same with a terminal as standard output.
std::string
RunWithTerminal( const std::function< void() >& body )
{
	int master = -1;
	fflush( stdout );
	pid_t pid = forkpty( &master, nullptr, nullptr, nullptr );
	if ( 0 == pid )
	{
		body();
		fflush( stdout );
		_exit( 0 );
	}
	if ( pid < 0 ) { return "forkpty failed"; }
	std::string out = ReadAll( master );
	close( master );
	int status = 0;
	waitpid( pid, &status, 0 );
	return out;
}

// Log lines start with the program's name without its directory, so the expected text follows
// whatever the test binary is called.
std::string
Name()
{
	return program_invocation_short_name;
}

class LogTest : public ::testing::Test
{
	protected:
		void SetUp() override { sEntries.clear(); }
		void TearDown() override
		{
			Rtt_LogSetSystemLogSink( nullptr );
			Rtt_LogSetUseSystemLog( false );
			Rtt_LogSetOutputMode( kRtt_LogUndecided );
			Rtt_LogEnable();
		}
};

TEST_F( LogTest, OutputIsChosenFromTheEnvironmentAndTheUserDefault )
{
	struct Case { const char* underscore; bool useSystemLog; int mode; };
	// The last row shows that the user default wins over a value that alone would choose standard
	// output.
	const Case cases[] =
	{
		{ "/bin/bash", false, kRtt_LogToStandardOutput },
		{ nullptr, false, kRtt_LogToSystemLog },
		{ "/usr/bin/open", false, kRtt_LogToSystemLog },
		{ "/bin/bash", true, kRtt_LogToSystemLog },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.mode, Rtt_LogChooseOutputMode( c.underscore, c.useSystemLog ) )
			<< ( c.underscore ? c.underscore : "(none)" ) << " " << c.useSystemLog;
	}
}

TEST_F( LogTest, UseSystemLogSendsNothingToStandardOutput )
{
	std::string out = RunWithPipe( []()
	{
		// This value alone would choose standard output, so an empty pipe shows that the system
		// log setting overrode it.
		setenv( "_", "/bin/bash", 1 );
		Rtt_LogSetSystemLogSink( []( const char* text ) { fprintf( stderr, "%s", text ); } );
		Rtt_LogSetUseSystemLog( true );
		Rtt_Log( "hidden %d", 1 );
	} );
	EXPECT_EQ( "", out );

	// The child's settings never reached this process, so they are made again here.
	Rtt_LogSetSystemLogSink( &LuaTest::CaptureEntry );
	Rtt_LogSetUseSystemLog( true );
	EXPECT_EQ( kRtt_LogToSystemLog, Rtt_LogGetOutputMode() );
	Rtt_Log( "to the system log %d", 2 );
	ASSERT_EQ( 1u, sEntries.size() );
	EXPECT_EQ( "to the system log 2", sEntries[0] );
}

TEST_F( LogTest, EachCallIsOneLineOnAPipe )
{
	std::string out = RunWithPipe( []()
	{
		Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
		Rtt_Log( "first\nsecond" );
		Rtt_Log( "x%dy", 5 );
		Rtt_Log( "%s", "ends with newline\n" );
		Rtt_Log( "%s", "inner\n\nnewlines\n" );
		LumoraLog( "ERROR: %s\n%s%s\n", "Runtime error", "msg", "\nstack traceback:\n\t[C]: ?" );
	} );
	std::string n = Name() + ": ";
	// One trailing newline is dropped, inner ones become CR, and one newline ends the call:
	// "inner\n\nnewlines\n" arrives as "inner\r\rnewlines\n".
	EXPECT_EQ( n + "first\rsecond\n"
		+ n + "x5y\n"
		+ n + "ends with newline\n"
		+ n + "inner\r\rnewlines\n"
		+ n + "ERROR: Runtime error\rmsg\rstack traceback:\r\t[C]: ?\n", out );
}

TEST_F( LogTest, TerminalLinesStartWithTheTimeAndKeepTheirNewlines )
{
	std::string out = RunWithTerminal( []()
	{
		Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
		Rtt_Log( "one\ntwo" );
	} );
	// The terminal turns each newline into CR LF.
	std::regex line( "^[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}: " + Name() + ": one\r\ntwo\r\n$" );
	EXPECT_TRUE( std::regex_match( out, line ) ) << out;
}

TEST_F( LogTest, DisabledLoggingWritesNothing )
{
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( &LuaTest::CaptureEntry );
	Rtt_LogDisable();
	EXPECT_EQ( 0, Rtt_Log( "quiet" ) );
	LumoraLog( "quiet too" );
	Rtt_LogEnable();
	Rtt_Log( "loud" );
	ASSERT_EQ( 1u, sEntries.size() );
	EXPECT_EQ( "loud", sEntries[0] );
}

TEST_F( LogTest, LoggingKeepsErrno )
{
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( &LuaTest::CaptureEntry );
	// Set to a known value so that a library call inside the logging code that disturbs errno
	// shows up.
	errno = ENOENT;
	Rtt_Log( "x" );
	EXPECT_EQ( ENOENT, errno );
}

// ----------------------------------------------------------------------------
// print
// ----------------------------------------------------------------------------

class PrintTest : public LogTest
{
	protected:
		void SetUp() override
		{
			LogTest::SetUp();
			Rtt_LogSetSystemLogSink( &LuaTest::CaptureEntry );
			L = luaL_newstate();
			luaL_openlibs( L );
			lua_pushcfunction( L, &Rtt::LuaBaseLibrary::Open );
			lua_pushstring( L, Rtt::LuaBaseLibrary::kName );
			lua_call( L, 1, 0 );
		}
		void TearDown() override
		{
			lua_close( L );
			LogTest::TearDown();
		}
		lua_State* L = nullptr;
};

TEST_F( PrintTest, PrintJoinsTheTextsWithTabsAsOneSystemLogEntry )
{
	struct Case { const char* source; const char* entry; };
	// No arguments still make one entry, an empty one. A number from __tostring is accepted, as
	// Lua converts it to text, and 'a\0b' ends at the zero byte because the sink takes a C string.
	const Case cases[] =
	{
		{ "lumorabaselib.print( 1, nil, true )", "1\tnil\ttrue" },
		{ "lumorabaselib.print()", "" },
		{ "lumorabaselib.print( setmetatable( {}, { __tostring = function() return 12 end } ) )", "12" },
		{ "lumorabaselib.print( 'a\\0b' )", "a" },
	};
	for ( const Case& c : cases )
	{
		sEntries.clear();
		ASSERT_EQ( 0, luaL_dostring( L, c.source ) ) << lua_tostring( L, -1 );
		ASSERT_EQ( 1u, sEntries.size() ) << c.source;
		EXPECT_EQ( c.entry, sEntries[0] );
	}
}

TEST_F( PrintTest, PrintWritesToTheSystemLogWhateverTheOutput )
{
	Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
	ASSERT_EQ( 0, luaL_dostring( L, "lumorabaselib.print( 'hello' )" ) );
	ASSERT_EQ( 1u, sEntries.size() );
	EXPECT_EQ( "hello", sEntries[0] );
}

TEST_F( PrintTest, ToStringThatAnswersATableIsAnError )
{
	ASSERT_NE( 0, luaL_dostring( L, "lumorabaselib.print( setmetatable( {}, { __tostring = function() return {} end } ) )" ) );
	EXPECT_THAT( lua_tostring( L, -1 ), HasSubstr( "'tostring' must return a string to 'print'" ) );
	// The error comes before anything is sent, so no partial entry is left.
	EXPECT_TRUE( sEntries.empty() );
}

} // namespace
