/*
 * Routes the engine log into file-level storage, builds a host platform and runtime for each test,
 * and runs Lua text in that runtime. SetUp builds the temporary directory, log capture, platform
 * and runtime in that order, and TearDown undoes them in reverse. The log sink is a plain
 * function, so captures share one set of lines under one mutex, and only one capture can be in use
 * at a time. Lua helpers turn load and run errors into test failures and leave the stack as they
 * found it.
 */
#include "RuntimeTestSupport.h"

#include "Log/Rtt_Log.h"
#include "tests/app/PlatformLine.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace RuntimeTest
{

namespace
{

std::mutex sLogMutex;
std::vector< std::string > sLines;
std::string sPlatformLine;

// The start-up platform line differs from machine to machine: it is kept apart.
void
CaptureSink( const char* text )
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	if ( PlatformLine::IsPlatformLine( text ) ) { sPlatformLine = text; }
	else { sLines.push_back( text ); }
}

} // namespace

LogCapture::LogCapture()
{
	// Clearing comes before the sink is installed, so lines left by an earlier capture are not
	// mixed with new ones.
	Clear();
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( &CaptureSink );
}

LogCapture::~LogCapture()
{
	Rtt_LogSetSystemLogSink( nullptr );
	Rtt_LogSetOutputMode( kRtt_LogUndecided );
}

const std::vector< std::string >&
LogCapture::Lines() const
{
	return sLines;
}

std::string
LogCapture::StartupPlatformLine() const
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	return sPlatformLine;
}

std::string
LogCapture::All() const
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	std::string all;
	for ( const std::string& line : sLines ) { all += line; all += "\n"; }
	return all;
}

bool
LogCapture::Contains( const std::string& text ) const
{
	// All() takes the mutex itself; it is not recursive, so a caller must not already hold it.
	return All().find( text ) != std::string::npos;
}

int
LogCapture::Count( const std::string& text ) const
{
	std::string all = All();
	int n = 0;
	// The search resumes one character on, so overlapping matches count: "aa" occurs twice in
	// "aaa".
	for ( size_t pos = all.find( text ); pos != std::string::npos; pos = all.find( text, pos + 1 ) ) { ++n; }
	return n;
}

void
LogCapture::Clear()
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	sLines.clear();
	sPlatformLine.clear();
}

// Dispatch walks a copy of the listener list, so a listener that removes itself does not make the
// loop skip the next one.
const char kStartupSource[] = R"LUA(
print = lumorabaselib.print
local listeners = {}
Runtime = {}
function Runtime:addEventListener( name, listener )
	local list = listeners[name]
	if not list then list = {}; listeners[name] = list end
	list[#list + 1] = listener
	return true
end
function Runtime:removeEventListener( name, listener )
	local list = listeners[name] or {}
	for i = 1, #list do
		if rawequal( list[i], listener ) then table.remove( list, i ); return true end
	end
	return false
end
function Runtime:dispatchEvent( event )
	local result = false
	local list = listeners[event.name]
	if list then
		local copy = { unpack( list ) }
		for i = 1, #copy do
			local l = copy[i]
			local r
			if type( l ) == "function" then r = l( event ) else r = l[event.name]( l, event ) end
			if r then result = r end
		end
	end
	return result
end
)LUA";

int
LoadStartupChunk( lua_State* L, const char* chunkName )
{
	// The size leaves out the terminating zero. The chunk is only loaded here, not run.
	return luaL_loadbuffer( L, kStartupSource, sizeof( kStartupSource ) - 1, chunkName );
}

// ----------------------------------------------------------------------------

TempDir::TempDir()
{
	// A writable array is needed because mkdtemp replaces the X characters in place.
	char pattern[] = LUMORA_SCRATCH_DIR "/lumora-runtime-XXXXXX";
	const char* p = mkdtemp( pattern );
	fPath = p ? p : "";
}

TempDir::~TempDir()
{
	if ( ! fPath.empty() )
	{
		std::string command = "rm -rf '" + fPath + "'";
		if ( 0 != system( command.c_str() ) ) { /* best effort */ }
	}
}

std::string
TempDir::Make( const char* relative ) const
{
	std::string path = fPath + "/" + relative;
	mkdir( path.c_str(), 0755 );
	return path;
}

void
TempDir::Write( const char* relative, const std::string& contents ) const
{
	// Binary mode keeps the bytes as given; the parent directory must already exist.
	std::ofstream out( fPath + "/" + relative, std::ios::binary );
	out << contents;
}

// ----------------------------------------------------------------------------

void
RuntimeFixture::SetUp()
{
	Rtt::LuaContext::ResetRegistrations();
	Rtt::LuaContext::SetStartupChunk( &LoadStartupChunk, "init" );

	fDir.reset( new TempDir );
	fLog.reset( new LogCapture );
	std::string resources = fDir->Make( "resources" );
	std::string sandbox = fDir->Make( "sandbox" );
	fPlatform.reset( new Rtt::HostPlatform( resources.c_str(), sandbox.c_str(), Rtt::HostClock::kManualClock ) );
	fPlatform->GetClock().SetTicks( Rtt::HostClock::MillisecondsToTicks( 1000.0 ) );
	fRuntime.reset( new Rtt::Runtime( *fPlatform ) );
	ASSERT_NE( nullptr, fRuntime->VMContext() );
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
}

void
RuntimeFixture::TearDown()
{
	// The runtime was built on the platform, so it goes first; the log capture outlives both and
	// still receives what they print while closing.
	fRuntime.reset();
	fPlatform.reset();
	fLog.reset();
	fDir.reset();
	Rtt::LuaContext::ResetRegistrations();
}

void
RunLua( lua_State* L, const std::string& source )
{
	int status = luaL_loadbuffer( L, source.data(), source.size(), "=test" );
	if ( 0 == status ) { status = lua_pcall( L, 0, 0, 0 ); }
	if ( 0 != status )
	{
		ADD_FAILURE() << "Lua error: " << lua_tostring( L, -1 );
		lua_pop( L, 1 );
	}
}

std::string
EvalLua( lua_State* L, const std::string& expression )
{
	// The wrapper accepts an expression, not a statement: "1 + 1" becomes "return tostring( 1 + 1
	// )" and answers "2".
	std::string source = "return tostring( " + expression + " )";
	int status = luaL_loadbuffer( L, source.data(), source.size(), "=eval" );
	if ( 0 == status ) { status = lua_pcall( L, 0, 1, 0 ); }
	// The text is copied before the pop, since Lua owns the string and may collect it afterwards.
	std::string result = lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "";
	lua_pop( L, 1 );
	if ( 0 != status ) { ADD_FAILURE() << "Lua error: " << result; }
	return result;
}

void
RuntimeFixture::Run( const std::string& source )
{
	RunLua( fRuntime->VMState(), source );
}

std::string
RuntimeFixture::Eval( const std::string& expression )
{
	return EvalLua( fRuntime->VMState(), expression );
}

double
RuntimeFixture::EvalNumber( const std::string& expression )
{
	// Text that does not begin with a number, such as "nil", converts to 0.
	return strtod( Eval( expression ).c_str(), nullptr );
}

void
RuntimeFixture::Start( bool loaded )
{
	fRuntime->SetFlags( Rtt::Runtime::kIsApplicationLoaded, loaded );
	fRuntime->BeginRunLoop();
}

} // namespace RuntimeTest
