// Script errors: the traceback log, the unhandledError event, the runtime-error alert and
// its configuration, exitOnError, and the protected calls that report them.
#include "RuntimeTestSupport.h"

#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Rtt;
using RuntimeTest::RuntimeFixture;

namespace
{

// The usual test here registers a "custom" listener that raises an error, dispatches the event,
// and then looks at the log, at the alerts the platform recorded and at the Lua stack, which has
// to be empty again.
class ErrorReporting : public RuntimeFixture
{
	protected:
		// Dispatches a "custom" event to the Runtime listeners through the engine.
		void DispatchCustom()
		{
			lua_State* L = fRuntime->VMState();
			LumoraLuaNewEvent( L, "custom" );
			LumoraLuaDispatchRuntimeEvent( L, 0 );
		}

		// The reports of the kind whose next log line begins with first: a report is one
		// log line per part (its kind, then each line of the message and the traceback).
		int Reports( const std::string& kind, const std::string& first ) const
		{
			const std::vector< std::string >& lines = fLog->Lines();
			int n = 0;
			// Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty
			// log.
			for ( size_t i = 0; i + 1 < lines.size(); ++i )
			{
				// The kind line must match entirely, with its newline, while the line after it
				// only has to start with the given text. A "Runtime error" line followed by "bad
				// thing" and a newline therefore counts for "bad thing".
				if ( lines[i] == "ERROR: " + kind + "\n" && 0 == lines[i + 1].compare( 0, first.size(), first ) ) { ++n; }
			}
			return n;
		}
};

TEST_F( ErrorReporting, ListenerErrorLogsMessageAndTracebackAndShowsTheAlert )
{
	// The listener calls explode() without returning its result. A tail call would drop the
	// listener's frame, and with it the name that the traceback is expected to show.
	Run( R"(
		local function explode() error( "boom" ) end
		Runtime:addEventListener( "custom", function() explode() end )
	)" );
	DispatchCustom();

	EXPECT_EQ( 1, fLog->Count( "ERROR: Runtime error\n" ) ) << fLog->All();
	EXPECT_TRUE( fLog->Contains( "boom" ) );
	EXPECT_TRUE( fLog->Contains( "stack traceback:" ) );
	EXPECT_TRUE( fLog->Contains( "explode" ) ) << "the traceback names the failing function";

	ASSERT_EQ( 1u, fPlatform->GetRuntimeErrorAlerts().size() );
	const HostPlatform::RuntimeErrorAlert& alert = fPlatform->GetRuntimeErrorAlerts()[0];
	EXPECT_EQ( "Runtime error", alert.errorType );
	// The alert splits the report: the message goes in one field, and the trace, starting at its
	// heading, in the other.
	EXPECT_THAT( alert.message, ::testing::HasSubstr( "boom" ) );
	EXPECT_THAT( alert.stackTrace, ::testing::StartsWith( "\nstack traceback:" ) );
	EXPECT_EQ( std::string::npos, alert.stackTrace.find( "boom" ) ) << "the message is not repeated in the trace";
	EXPECT_FALSE( fRuntime->IsInErrorHandler() );
}

TEST_F( ErrorReporting, EnterFrameListenerErrorIsReportedEveryFrameAndFramesGoOn )
{
	Run( "Runtime:addEventListener( 'enterFrame', function( e ) error( 'frame ' .. e.frame ) end )" );
	Start();
	Advance( 66 );
	// Three frames give three reports and three alerts; repeats are not merged, and an error in
	// one frame does not stop the next.
	EXPECT_EQ( 3u, fRuntime->GetFrameCount() );
	EXPECT_EQ( 3, fLog->Count( "ERROR: Runtime error\n" ) );
	EXPECT_TRUE( fLog->Contains( "frame 2" ) );
	EXPECT_EQ( 3u, fPlatform->GetRuntimeErrorAlerts().size() );
	// Anything left behind by a failed listener would pile up with each frame.
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

TEST_F( ErrorReporting, RunawayRecursionIsReportedLikeAnyError )
{
	// The addition keeps the recursive call from being a tail call, which would loop forever
	// without using up the stack. Returning true from the unhandledError listener holds back the
	// alert, leaving the log as the evidence.
	Run( R"(
		local function deeper( n ) return 1 + deeper( n + 1 ) end
		Runtime:addEventListener( "unhandledError", function() return true end )
		Runtime:addEventListener( "custom", function() deeper( 1 ) end )
	)" );
	DispatchCustom();
	EXPECT_EQ( 1, fLog->Count( "ERROR: Runtime error\n" ) ) << fLog->All();
	EXPECT_TRUE( fLog->Contains( "stack overflow" ) );
	EXPECT_EQ( 0, lua_gettop( L() ) );
	EXPECT_FALSE( fRuntime->IsInErrorHandler() );
}

TEST_F( ErrorReporting, UnhandledErrorListenerDecidesAboutTheAlert )
{
	struct Case { const char* answer; size_t alerts; };
	// Only the boolean true holds back the alert. The number 1 counts as true in Lua conditions,
	// yet the alert is still shown.
	const Case cases[] = { { "true", 0 }, { "false", 1 }, { "nil", 1 }, { "1", 1 } };
	for ( const Case& c : cases )
	{
		// Each case starts from a new fixture, with no listeners, alerts or log lines of the case
		// before. The framework has already called SetUp once and calls TearDown after the loop,
		// so the calls pair up.
		TearDown();
		SetUp();
		// The answer is spliced into the listener's source as a literal. Level 0 in error() leaves
		// out the position prefix, so the message is exactly "bad thing".
		Run( std::string( R"(
			seen = nil
			Runtime:addEventListener( "unhandledError", function( e )
				seen = e.errorMessage .. "|" .. tostring( e.stackTrace ~= nil )
				return )" ) + c.answer + R"(
			end )
			Runtime:addEventListener( "custom", function() error( "bad thing", 0 ) end )
		)" );
		DispatchCustom();
		EXPECT_EQ( c.alerts, fPlatform->GetRuntimeErrorAlerts().size() ) << "listener answers " << c.answer;
		EXPECT_EQ( "bad thing|true", Eval( "seen" ) );
		EXPECT_EQ( 1, Reports( "Runtime error", "bad thing" ) ) << "logged all the same";
	}
}

TEST_F( ErrorReporting, ErrorInsideUnhandledErrorListenerIsNotOfferedAgain )
{
	Run( R"(
		offered = 0
		Runtime:addEventListener( "unhandledError", function( e )
			offered = offered + 1
			error( "handler failed" )
		end )
		Runtime:addEventListener( "custom", function() error( "first" ) end )
	)" );
	// The error raised inside the listener comes back while the guard is up. It is logged with the
	// recursion message but not handed to the listener again, so the count stays at 1.
	DispatchCustom();
	EXPECT_EQ( "1", Eval( "offered" ) );
	EXPECT_TRUE( fLog->Contains( "ERROR: Preventing recursive custom error handler call!" ) );
	EXPECT_TRUE( fLog->Contains( "handler failed" ) );
	EXPECT_FALSE( fRuntime->IsInErrorHandler() );

	// The guard is released: the next error is offered again.
	DispatchCustom();
	EXPECT_EQ( "2", Eval( "offered" ) );
}

TEST_F( ErrorReporting, ShowRuntimeErrorsConfigurationAndLineInformation )
{
	struct Case { U16 flags; size_t alerts; };
	// One flag tells whether the setting was given, the other holds its value. Given without the
	// value flag therefore means false, which differs from not given at all.
	const Case cases[] =
	{
		{ 0, 1 }, // no key: an error raised with a line shows the alert
		{ Runtime::kShowRuntimeErrorsSet, 0 }, // showRuntimeErrors = false
		{ Runtime::kShowRuntimeErrorsSet | Runtime::kShowRuntimeErrors, 1 },
	};
	for ( const Case& c : cases )
	{
		TearDown();
		SetUp();
		fRuntime->SetFlags( c.flags, true );
		// Indexing nil raises the error in the Lua VM itself, with the chunk and line at the front
		// of the message.
		Run( "Runtime:addEventListener( 'custom', function() local t = nil; return t.x end )" );
		DispatchCustom();
		EXPECT_EQ( c.alerts, fPlatform->GetRuntimeErrorAlerts().size() ) << "flags " << c.flags;
	}
}

TEST_F( ErrorReporting, ReportsWithoutALuaFunctionShowOnlySyntaxErrors )
{
	struct Case { const char* type; size_t alerts; };
	// The handler is called directly with no Lua function running, so there is no line to point
	// to. In that case just the syntax error gets an alert, though each kind is logged.
	const Case cases[] = { { "Runtime error", 0 }, { "Syntax error", 1 }, { "Generic error", 0 } };
	for ( const Case& c : cases )
	{
		// Only the alerts are cleared between cases. The log keeps growing, which does no harm
		// because Reports looks for each case's own kind.
		fPlatform->ClearRuntimeErrorAlerts();
		lua_pushstring( L(), "reported from native code" );
		Lua::TracebackHandler( L(), c.type, false );
		// Drops whatever the handler left, so the next message starts on an empty stack.
		lua_settop( L(), 0 );
		EXPECT_EQ( c.alerts, fPlatform->GetRuntimeErrorAlerts().size() ) << c.type;
		EXPECT_EQ( 1, Reports( c.type, "reported from native code" ) ) << fLog->All();
	}
}

TEST_F( ErrorReporting, NonStringErrorValuesAreReportedByTheirType )
{
	// A table has no text to log, so the report names its type instead. The failure still counts
	// as one unhandled error.
	Run( "Runtime:addEventListener( 'custom', function() error( { code = 7 } ) end )" );
	DispatchCustom();
	EXPECT_EQ( 1, Reports( "Runtime error", "(error object is a table value)" ) ) << fLog->All();
	EXPECT_EQ( 1u, fRuntime->GetUnhandledErrorCount() );
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

int
CustomHandler( lua_State* L )
{
	// Leaves a global behind as proof that it ran, which the test reads back with Eval.
	lua_pushboolean( L, 1 );
	lua_setglobal( L, "customHandlerRan" );
	return 0;
}

TEST_F( ErrorReporting, CustomErrorHandlerReplacesTheAlert )
{
	Run( "Runtime:addEventListener( 'custom', function() error( 'x' ) end )" );
	LumoraLuaSetErrorHandler( &CustomHandler );
	EXPECT_EQ( &CustomHandler, LumoraLuaGetErrorHandler() );
	DispatchCustom();
	// The setter takes no Lua state, so the handler is not tied to this runtime and would stay in
	// force for later tests. It is taken out before the checks.
	LumoraLuaSetErrorHandler( nullptr );
	EXPECT_EQ( "true", Eval( "customHandlerRan" ) );
	EXPECT_EQ( 0u, fPlatform->GetRuntimeErrorAlerts().size() );
}

// ----------------------------------------------------------------------------
// Protected calls of the context
// ----------------------------------------------------------------------------

int
LoadFailingChunk( lua_State* L )
{
	// The chunk takes its first argument through "..." and repeats it in the error, which shows
	// that the arguments arrived. The size leaves out the terminating zero, and the "=" makes Lua
	// use the chunk name as written in messages.
	static const char kSource[] = "local a = ...\nerror( 'runtime failure ' .. tostring( a ) )";
	return luaL_loadbuffer( L, kSource, sizeof( kSource ) - 1, "=chunk" );
}

int
LoadBrokenChunk( lua_State* L )
{
	// Fails while compiling, so no function is pushed; Lua leaves an error message that begins
	// with the chunk name.
	static const char kSource[] = "this is not lua";
	return luaL_loadbuffer( L, kSource, sizeof( kSource ) - 1, "=broken" );
}

int
LoadRecordingChunk( lua_State* L )
{
	// Joins all its arguments into one global, so their number and order can be checked after the
	// call.
	static const char kSource[] = "received = table.concat( { ... }, ',' )";
	return luaL_loadbuffer( L, kSource, sizeof( kSource ) - 1, "=recording" );
}

int
PushTwoArguments( lua_State* L )
{
	// The return value is the number of values pushed, as for a Lua C function.
	lua_pushstring( L, "a" );
	lua_pushinteger( L, 2 );
	return 2;
}

TEST_F( ErrorReporting, DoBufferReportsARuntimeErrorOnce )
{
	int status = fRuntime->VMContext()->DoBuffer( &LoadFailingChunk, &PushTwoArguments );
	EXPECT_EQ( LUA_ERRRUN, status );
	// The "a" is the first of the two pushed arguments. One log entry and one alert show that the
	// failure is not reported a second time on the way out.
	EXPECT_EQ( 1, fLog->Count( "runtime failure a" ) ) << fLog->All();
	EXPECT_EQ( 1u, fPlatform->GetRuntimeErrorAlerts().size() );
	EXPECT_EQ( 0, lua_gettop( L() ) );
}

TEST_F( ErrorReporting, DoBufferPassesArgumentsAndLeavesLoadFailuresUnreported )
{
	EXPECT_EQ( 0, fRuntime->VMContext()->DoBuffer( &LoadRecordingChunk, &PushTwoArguments ) );
	EXPECT_EQ( "a,2", Eval( "received" ) );
	EXPECT_EQ( 0, lua_gettop( L() ) );

	// A chunk that does not compile is left to the caller: nothing is logged, and the load message
	// stays on the stack for the caller to pop.
	EXPECT_EQ( LUA_ERRSYNTAX, fRuntime->VMContext()->DoBuffer( &LoadBrokenChunk, &PushTwoArguments ) );
	ASSERT_EQ( 1, lua_gettop( L() ) ) << "only the load message, no arguments";
	EXPECT_THAT( lua_tostring( L(), -1 ), ::testing::HasSubstr( "broken" ) );
	lua_settop( L(), 0 );
	EXPECT_FALSE( fLog->Contains( "ERROR:" ) );
}

TEST_F( ErrorReporting, DoFileRunsFilesAndReportsTheirErrors )
{
	fDir->Write( "ok.lua", "local x = ...; return x * 2, 'done'" );
	fDir->Write( "syntax.lua", "return +" );
	fDir->Write( "fails.lua", "error( 'file failure' )" );
	LuaContext* context = fRuntime->VMContext();

	// Arguments are pushed before DoFile, and its second parameter is their number. The script
	// returns 21 x 2 = 42 and 'done', and with false as the last argument both results stay on the
	// stack.
	lua_pushinteger( L(), 21 );
	EXPECT_EQ( 0, context->DoFile( ( fDir->Path() + "/ok.lua" ).c_str(), 1, false ) );
	ASSERT_EQ( 2, lua_gettop( L() ) );
	EXPECT_EQ( 42, lua_tointeger( L(), 1 ) );
	lua_settop( L(), 0 );

	struct Case { const char* file; int status; const char* logged; };
	// A file that cannot be opened has its own status and is reported as a generic error, apart
	// from syntax and runtime failures.
	const Case cases[] =
	{
		{ "syntax.lua", LUA_ERRSYNTAX, "ERROR: Syntax error" },
		{ "fails.lua", LUA_ERRRUN, "file failure" },
		{ "missing.lua", LUA_ERRFILE, "ERROR: Generic error" },
	};
	for ( const Case& c : cases )
	{
		// The same runtime serves all three cases, so the log is emptied to let the count of 1
		// apply to this file alone.
		fLog->Clear();
		lua_pushinteger( L(), 1 );
		EXPECT_EQ( c.status, context->DoFile( ( fDir->Path() + "/" + c.file ).c_str(), 1, true ) ) << c.file;
		EXPECT_EQ( 1, fLog->Count( c.logged ) ) << c.file << ": " << fLog->All();
		EXPECT_EQ( 0, lua_gettop( L() ) ) << c.file;
	}
}

TEST_F( ErrorReporting, ContextDoCallLeavesTheErrorValueAndRefusesAMissingFunction )
{
	// Called directly, DoCall returns the status and leaves the error value on the stack for the
	// caller to remove.
	luaL_loadstring( L(), "error( 'x', 0 )" );
	EXPECT_EQ( LUA_ERRRUN, LuaContext::DoCall( L(), 0, 0 ) );
	ASSERT_EQ( 1, lua_gettop( L() ) );
	lua_settop( L(), 0 );

	// Two arguments and no function: refused instead of calling below the stack.
	lua_pushinteger( L(), 1 );
	lua_pushinteger( L(), 2 );
	// Calling with two arguments needs three values on the stack, but there are just two. The
	// arguments are replaced by a single value, and the status 2 in the log is Lua's LUA_ERRRUN.
	EXPECT_EQ( LUA_ERRRUN, LuaContext::DoCall( L(), 2, 0 ) );
	EXPECT_EQ( 1, lua_gettop( L() ) );
	EXPECT_TRUE( fLog->Contains( "Lua Runtime Error: lua_pcall failed with status: 2" ) );
	lua_settop( L(), 0 );
}

// ----------------------------------------------------------------------------
// Start-up chunk failures
// ----------------------------------------------------------------------------

int
LoadSyntaxErrorStartup( lua_State* L, const char* name )
{
	// Fails on loading, before there is anything to run.
	return luaL_loadstring( L, "this is not lua" );
}

int
LoadRuntimeErrorStartup( lua_State* L, const char* name )
{
	// Compiles without trouble and fails only when the chunk is run, which covers the other point
	// at which start-up can go wrong.
	return luaL_loadstring( L, "error( 'startup failed' )" );
}

TEST_F( ErrorReporting, FailingStartupChunkIsReportedOnceAndInitializationGoesOn )
{
	struct Case { LuaContext::ChunkLoader loader; const char* logged; };
	const Case cases[] =
	{
		{ &LoadSyntaxErrorStartup, "ERROR: Syntax error" },
		{ &LoadRuntimeErrorStartup, "ERROR: Runtime error" },
	};
	for ( const Case& c : cases )
	{
		// The old runtime goes first and the log is cleared after it, so messages from its
		// shutdown are not counted. The start-up chunk has to be set before Initialize, which runs
		// it.
		fRuntime.reset();
		fLog->Clear();
		LuaContext::SetStartupChunk( c.loader, "init" );
		fRuntime.reset( new Runtime( *fPlatform ) );
		fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
		EXPECT_EQ( 1, fLog->Count( c.logged ) ) << fLog->All();
		// The system library is there even though the start-up chunk failed, so initialization did
		// not stop at the error.
		EXPECT_EQ( "function", Eval( "type( system.getTimer )" ) );
		EXPECT_EQ( 0, lua_gettop( L() ) );
	}
}

// ----------------------------------------------------------------------------
// exitOnError
// ----------------------------------------------------------------------------

TEST_F( ErrorReporting, ExitOnErrorEndsTheProcessWithFailureAfterFlushingTheLog )
{
	int fds[2];
	ASSERT_EQ( 0, pipe( fds ) );
	// Text still buffered at the fork would exist in both processes, and the child's copy would
	// end up in the pipe.
	fflush( stdout );
	pid_t pid = fork();
	ASSERT_GE( pid, 0 );
	if ( 0 == pid )
	{
		close( fds[0] );
		// From here on the child's standard output goes into the pipe. The next two lines send the
		// log there instead of to the test's sink.
		dup2( fds[1], STDOUT_FILENO );
		Rtt_LogSetSystemLogSink( nullptr );
		Rtt_LogSetOutputMode( kRtt_LogToStandardOutput );
		fRuntime->SetFlags( Runtime::kIsLuaExitOnErrorEnabled, true );
		Run( "Runtime:addEventListener( 'custom', function() error( 'fatal script error' ) end )" );
		DispatchCustom();
		// The 7 cannot be mistaken for the expected exit status of 1, and _exit keeps the child
		// from running the test program's own exit work.
		_exit( 7 ); // not reached when the error ended the process
	}
	// The parent must close its write end, or the read loop would never see the end of the output.
	close( fds[1] );
	std::string output;
	char buffer[4096];
	ssize_t n;
	// Reads to the end before waiting for the child: a child blocked on a full pipe would never
	// exit, and waitpid would hang.
	while ( ( n = read( fds[0], buffer, sizeof( buffer ) ) ) > 0 ) { output.append( buffer, (size_t)n ); }
	close( fds[0] );
	int status = 0;
	ASSERT_EQ( pid, waitpid( pid, &status, 0 ) );
	// Rules out death by a signal, for which WEXITSTATUS has no meaning.
	ASSERT_TRUE( WIFEXITED( status ) );
	EXPECT_EQ( 1, WEXITSTATUS( status ) );
	EXPECT_THAT( output, ::testing::HasSubstr( "fatal script error" ) );
	// Output to a pipe is normally held in a buffer, so finding the final lines here shows that
	// the log was flushed before the process ended.
	EXPECT_THAT( output, ::testing::HasSubstr( "Exiting Application due to trapped Lua script error." ) );
}

} // namespace
