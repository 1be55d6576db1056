/*
 * Builds a running engine for the display tests and records what it tells their objects. SetUp
 * registers the Lua chunks and the display and renderer factories before a Runtime exists, because
 * the Runtime and its display are made through them. Tests then drive the stage through Lua source
 * or by inserting objects directly. The objects' notices go to one shared log, and an override
 * that calls its base class logs first, so notices raised inside the base call come later in the
 * log.
 */
#include "DisplayTestSupport.h"

#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LuaContext.h"

#include <cstdlib>
#include <unistd.h>

using namespace Rtt;

namespace DisplayTest
{

namespace
{

// EmitterTest casts the display's renderer to TestRenderer without a check, so this factory must
// make that type or one derived from it.
Renderer*
NewTestRenderer( Rtt_Allocator* )
{
	return new TestRenderer;
}

void
Log( const std::string& name, const char* event )
{
	CallLog().push_back( name + ":" + event );
}

} // namespace

std::vector< std::string >&
CallLog()
{
	static std::vector< std::string > sLog;
	return sLog;
}

TestPlatform::TestPlatform( const char* resourceDir )
:	HostPlatform( resourceDir, nullptr, HostClock::kManualClock )
{
}

PlatformSurface*
TestPlatform::CreateScreenSurface() const
{
	// An adaptive size of 0 means unset: TestSurface then answers its plain width or height.
	return new TestSurface( surfaceWidth, surfaceHeight, adaptiveWidth, adaptiveHeight );
}

// ----------------------------------------------------------------------------

TestShape::~TestShape()
{
	if ( fLogDestruction ) { Log( fName, "deleted" ); }
}

void TestShape::DidLeaveStage() { Log( fName, "DidLeaveStage" ); }
void TestShape::WillReturnToStage() { Log( fName, "WillReturnToStage" ); }

void
TestShape::AddedToParent( lua_State* L, GroupObject* parent )
{
	Log( fName, "AddedToParent" );
	DisplayObject::AddedToParent( L, parent );
}

void
TestShape::RemovedFromParent( lua_State* L, GroupObject* parent )
{
	// The parent is read before the base class runs, so the entry shows whether it was still set
	// when the notice arrived.
	Log( fName, GetParent() ? "RemovedFromParent(still listed)" : "RemovedFromParent" );
	DisplayObject::RemovedFromParent( L, parent );
}

void
TestShape::InitProxy( lua_State* L )
{
	Log( fName, "InitProxy" );
	DisplayObject::InitProxy( L );
}

void
TestShape::FinalizeSelf( lua_State* L )
{
	Log( fName, "FinalizeSelf" );
	DisplayObject::FinalizeSelf( L );
}

void
TestShape::SetV1Compatibility( bool newValue )
{
	Log( fName, "SetV1Compatibility" );
	DisplayObject::SetV1Compatibility( newValue );
}

void
TestGroup::InvalidateSelf( bool isNewChild )
{
	Log( fName, isNewChild ? "InvalidateSelf(new)" : "InvalidateSelf(move)" );
	GroupObject::InvalidateSelf( isNewChild );
}

void
TestGroup::InvalidateChildren()
{
	Log( fName, "InvalidateChildren" );
	GroupObject::InvalidateChildren();
}

void
TestGroup::FinalizeSelf( lua_State* L )
{
	Log( fName, "FinalizeSelf" );
	GroupObject::FinalizeSelf( L );
}

void TestGroup::DidLeaveStage() { Log( fName, "DidLeaveStage" ); }
void TestGroup::WillReturnToStage() { Log( fName, "WillReturnToStage" ); }

std::string
ChildNames( const GroupObject& group )
{
	std::string names;
	for ( S32 i = 0; i < group.NumChildren(); i++ )
	{
		const DisplayObject& child = group.ChildAt( i );
		// An object that is neither test type has no fName and shows as "?": shape a, group b and
		// a plain object give "a,b,?". An empty group gives "".
		const TestShape* shape = dynamic_cast< const TestShape* >( &child );
		const TestGroup* g = dynamic_cast< const TestGroup* >( &child );
		if ( i > 0 ) { names += ","; }
		names += shape ? shape->fName : ( g ? g->fName : std::string( "?" ) );
	}
	return names;
}

// ----------------------------------------------------------------------------

void
DisplayFixture::SetUp()
{
	CallLog().clear();
	LuaContext::ResetRegistrations();
	EmbeddedChunks::RegisterModules(); // the start-up chunk, its modules and the chunk loader
	Runtime::SetDisplayFactory( &Display::New );
	Display::SetRendererFactory( &NewTestRenderer );

	// mkdtemp writes the final name over the X's, so the path must be a writable array. If it
	// fails, the assertion leaves SetUp with fResourceDir empty and no platform.
	char dir[] = LUMORA_SCRATCH_DIR "/lumora-display-XXXXXX";
	ASSERT_NE( nullptr, mkdtemp( dir ) );
	fResourceDir = dir;
	fPlatform.reset( new TestPlatform( fResourceDir.c_str() ) );
	fPlatform->GetClock().SetTicks( HostClock::MillisecondsToTicks( 1000.0 ) );
}

void
DisplayFixture::MakeRuntime()
{
	fRuntime.reset( new Runtime( *fPlatform ) );
	ASSERT_NE( nullptr, fRuntime->VMContext() );
	ASSERT_NE( nullptr, fRuntime->GetDisplay() );
	fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
}

void
DisplayFixture::TearDown()
{
	// The runtime was built on a reference to the platform, so it goes first.
	fRuntime.reset();
	fPlatform.reset();
	Runtime::SetDisplayFactory( nullptr );
	Display::SetRendererFactory( nullptr );
	LuaContext::ResetRegistrations();
	// Empty when SetUp failed to make the directory, so there is nothing to remove.
	if ( ! fResourceDir.empty() )
	{
		std::string command = "rm -rf '" + fResourceDir + "'";
		if ( 0 != system( command.c_str() ) ) { ADD_FAILURE() << "could not remove " << fResourceDir; }
	}
	// Cleared last because destroying the runtime can still add entries.
	CallLog().clear();
}

bool
DisplayFixture::InitializeWith( const std::string& contentTable, int orientation )
{
	int top = lua_gettop( L() );
	std::string source = "return " + contentTable;
	if ( 0 != luaL_loadbuffer( L(), source.data(), source.size(), "=content" ) || 0 != lua_pcall( L(), 0, 1, 0 ) )
	{
		ADD_FAILURE() << lua_tostring( L(), -1 );
		lua_settop( L(), top );
		return false;
	}
	// The table is on top of the stack, so lua_gettop gives its index. Restoring the saved top
	// afterwards drops it and anything left above it.
	bool result = GetDisplay().Initialize( L(), lua_gettop( L() ), (unsigned int)orientation, "glBackend", nullptr );
	lua_settop( L(), top );
	return result;
}

void
DisplayFixture::Run( const std::string& source )
{
	int status = luaL_loadbuffer( L(), source.data(), source.size(), "=test" );
	// A failed load and a failed call both leave one message on the stack, which the branch below
	// pops; success leaves nothing.
	if ( 0 == status ) { status = lua_pcall( L(), 0, 0, 0 ); }
	if ( 0 != status )
	{
		ADD_FAILURE() << "Lua error: " << lua_tostring( L(), -1 );
		lua_pop( L(), 1 );
	}
}

// Errors come back as text starting with "error: " and don't fail the test themselves, so the
// caller's comparison shows them. A nil value gives "nil".
std::string
DisplayFixture::Eval( const std::string& expression )
{
	std::string source = "return tostring( " + expression + " )";
	int status = luaL_loadbuffer( L(), source.data(), source.size(), "=eval" );
	if ( 0 == status ) { status = lua_pcall( L(), 0, 1, 0 ); }
	const char* text = lua_tostring( L(), -1 );
	std::string result = ( 0 == status ? "" : "error: " ) + std::string( text ? text : "" );
	lua_pop( L(), 1 );
	return result;
}

TestShape*
DisplayFixture::AddShape( const char* name, GroupObject* group, float w, float h )
{
	TestShape* shape = new TestShape( name, w, h );
	( group ? group : &Stage() )->Insert( -1, shape, false );
	return shape;
}

// The result can be passed as group to later calls to build nested trees.
TestGroup*
DisplayFixture::AddGroup( const char* name, GroupObject* group )
{
	TestGroup* g = new TestGroup( name );
	( group ? group : &Stage() )->Insert( -1, g, false );
	return g;
}

// Needs MakeRuntime or another runtime set-up first, since Stage() goes through fRuntime.
// Transforms are updated before Prepare, starting from a default Matrix as the stage has no parent
// here.
void
DisplayFixture::Walk()
{
	const Matrix unset;
	Stage().UpdateTransform( unset );
	Stage().Prepare( GetDisplay() );
}

} // namespace DisplayTest
