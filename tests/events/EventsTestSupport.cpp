/*
 * Gives the event tests a runtime on a hand-driven clock, fake objects to put in events, and a way
 * to compare Lua values as text. SetUp() installs the startup chunk, then creates the log capture,
 * the platform and, unless the test opts out, the runtime; TearDown() releases them in the
 * opposite order. An event goes through PushedFields(), which pushes it and has TableFields() and
 * Describe() turn its table into strings. Captured log lines and the vtables' records are static,
 * so they outlive a single fixture.
 */
#include "EventsTestSupport.h"

#include "Log/Rtt_Log.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LuaContext.h"

#include <cstdio>
#include <cstring>
#include <mutex>

using namespace Rtt;

namespace EventsTest
{

namespace
{

std::mutex sLogMutex;
// Static because the sink is a plain function with no pointer to a LogCapture. Every capture
// therefore shares this buffer, and creating one empties it.
std::vector< std::string > sLines;

void
CaptureSink( const char* text )
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	sLines.push_back( text );
}

int
LoadInit( lua_State* L, const char* name )
{
	return EmbeddedChunks::Load( L, name );
}

} // namespace

// The prefix keeps types apart: the number 1 is "n:1" and the string 1 is "s:1". Numbers get 14
// significant digits, so the double 0.1 reads "n:0.1".
std::string
Describe( lua_State* L, int index )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TSTRING: return std::string( "s:" ) + lua_tostring( L, index );
		case LUA_TNUMBER:
		{
			char buffer[64];
			snprintf( buffer, sizeof( buffer ), "n:%.14g", lua_tonumber( L, index ) );
			return buffer;
		}
		case LUA_TBOOLEAN: return lua_toboolean( L, index ) ? "b:true" : "b:false";
		case LUA_TTABLE: return "table";
		case LUA_TUSERDATA: return "userdata";
		case LUA_TLIGHTUSERDATA: return "light";
		case LUA_TFUNCTION: return "function";
		case LUA_TNIL: return "nil";
		default: return "other";
	}
}

Fields
TableFields( lua_State* L, int index )
{
	Fields fields;
	// Pushing the key below would shift a relative index, so it is made absolute first: -1 with 5
	// values on the stack becomes 5. Pseudo-indices are left as they are.
	if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = lua_gettop( L ) + 1 + index; }
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		// Converts a copy of the key, because lua_tostring changes a number to a string in place
		// and that would confuse the next lua_next.
		lua_pushvalue( L, -2 );
		std::string key = lua_tostring( L, -1 );
		lua_pop( L, 1 );
		fields[key] = Describe( L, -1 );
		lua_pop( L, 1 );
	}
	return fields;
}

Fields
PushedFields( lua_State* L, const MEvent& event )
{
	int top = lua_gettop( L );
	int n = event.Push( L );
	EXPECT_EQ( 1, n ) << event.Name();
	EXPECT_EQ( top + 1, lua_gettop( L ) ) << event.Name();
	Fields fields;
	if ( lua_istable( L, -1 ) ) { fields = TableFields( L, -1 ); } else { ADD_FAILURE() << "no table"; }
	// Restores the height even when Push() left too few or too many values, so one failure doesn't
	// upset later pushes.
	lua_settop( L, top );
	return fields;
}

// ----------------------------------------------------------------------------

LogCapture::LogCapture()
{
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

bool
LogCapture::Contains( const std::string& text ) const
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	for ( const std::string& line : sLines )
	{
		if ( line.find( text ) != std::string::npos ) { return true; }
	}
	return false;
}

void
LogCapture::Clear()
{
	std::lock_guard< std::mutex > lock( sLogMutex );
	sLines.clear();
}

// ----------------------------------------------------------------------------

const TestVTable&
TestVTable::Instance()
{
	static const TestVTable sTable;
	return sTable;
}

// Records each read, including those of unknown keys. The records live in the shared instance, so
// counts carry over between tests unless they are cleared. Returning 0 means that nothing was
// pushed for the key.
int
TestVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool ) const
{
	++reads;
	readKeys.push_back( key ? key : "(null)" );
	const TestObject& o = static_cast< const TestObject& >( object );
	if ( key && 0 == strcmp( key, "kind" ) ) { lua_pushstring( L, o.fKind.c_str() ); return 1; }
	if ( key && 0 == strcmp( key, "value" ) ) { lua_pushnumber( L, o.fValue ); return 1; }
	return 0;
}

bool
TestVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	TestObject& o = static_cast< TestObject& >( object );
	if ( key && 0 == strcmp( key, "value" ) )
	{
		o.fValue = lua_tonumber( L, valueIndex );
		return true;
	}
	return key && 0 == strcmp( key, "kind" ); // read only: swallowed
}

const ExtensionVTable&
ExtensionVTable::Instance()
{
	static const ExtensionVTable sTable;
	return sTable;
}

int
ExtensionVTable::ValueForKey( lua_State* L, const MLuaProxyable&, const char key[], bool ) const
{
	if ( key && 0 == strcmp( key, "extra" ) ) { lua_pushstring( L, "from extension" ); return 1; }
	return 0;
}

bool
ExtensionVTable::SetValueForKey( lua_State*, MLuaProxyable&, const char key[], int ) const
{
	if ( key && 0 == strcmp( key, "extra" ) ) { written.push_back( key ); return true; }
	return false;
}

TestObject::~TestObject()
{
	if ( fProxy && fL )
	{
		LuaProxy* proxy = fProxy;
		proxy->Invalidate( fL );
		proxy->ReleaseTableRef( fL );
	}
}

void
TestObject::InitProxy( lua_State* L )
{
	if ( ! fProxy )
	{
		// Kept because the destructor needs the same state to invalidate the proxy and release its
		// table reference.
		fL = L;
		fProxy = new LuaProxy( L, *this, TestVTable::Instance(), "DisplayObject" );
	}
}

void
FakeDevice::PushTo( lua_State* L ) const
{
	lua_pushfstring( L, "device:%s", fDescriptor ? fDescriptor : "" );
}

void
FakeAxis::PushTo( lua_State* L ) const
{
	lua_pushstring( L, "axis" );
}

// ----------------------------------------------------------------------------

void
EventsFixture::SetUp()
{
	LuaContext::ResetRegistrations();
	LuaContext::SetStartupChunk( &LoadInit, "init" );

	fLog.reset( new LogCapture );
	fPlatform.reset( new HostPlatform( "/tmp", nullptr, HostClock::kManualClock ) );
	// Set before the runtime is made, so engine time counts from here: a clock at 1250 reads as
	// 250.
	fPlatform->GetClock().SetTicks( HostClock::MillisecondsToTicks( 1000.0 ) );
	if ( fMakeRuntimeInSetUp ) { MakeRuntime(); }
}

void
EventsFixture::MakeRuntime()
{
	fRuntime.reset( new Runtime( *fPlatform ) );
	ASSERT_NE( nullptr, fRuntime->VMContext() );
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
	// Drops what startup logged, so a test sees only its own lines.
	fLog->Clear();
}

void
EventsFixture::TearDown()
{
	// The runtime was built on the platform, so it goes first. The log goes last and still
	// captures what shutdown writes.
	fRuntime.reset();
	fPlatform.reset();
	fLog.reset();
	Runtime::SetDisplayFactory( nullptr );
	LuaContext::ResetRegistrations();
}

void
EventsFixture::Run( const std::string& source )
{
	int status = luaL_loadbuffer( L(), source.data(), source.size(), "=test" );
	if ( 0 == status ) { status = lua_pcall( L(), 0, 0, 0 ); }
	if ( 0 != status )
	{
		ADD_FAILURE() << "Lua error: " << lua_tostring( L(), -1 );
		lua_pop( L(), 1 );
	}
}

std::string
EventsFixture::Eval( const std::string& expression )
{
	std::string source = "return tostring( " + expression + " )";
	int status = luaL_loadbuffer( L(), source.data(), source.size(), "=eval" );
	if ( 0 == status ) { status = lua_pcall( L(), 0, 1, 0 ); }
	// Success and failure both leave one value on the stack, the result or the message, so a
	// single pop fits both.
	std::string result = ( 0 == status ? "" : "error: " ) + std::string( lua_tostring( L(), -1 ) ? lua_tostring( L(), -1 ) : "" );
	lua_pop( L(), 1 );
	return result;
}

} // namespace EventsTest
