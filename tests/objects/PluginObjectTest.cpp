// In-process checks of plug-in display objects: the byte layout of method streams, the
// bounded record lookup, and what the objects hold (stream, handle kinds, stream holders)
// where a game cannot look.
#include "DisplayTestSupport.h"

#include "objects/LumoraObjects.h"
#include "objects/Rtt_ObjectMethodStream.h"
#include "objects/Rtt_PluginDisplayObject.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Scene.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "Lua/Rtt_LuaProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Counts the allocations of the process, for the per-frame checks.
static std::atomic< long > sAllocations( 0 );

// Replaces the global operator new for the whole test program, so allocations of the engine and
// the standard containers are counted alike; direct malloc calls are not.
void*
operator new( size_t size )
{
	sAllocations++;
	// malloc may answer null for zero bytes, which the next line would take for exhaustion, so at
	// least one byte is requested.
	void* p = malloc( size ? size : 1 );
	if ( ! p ) { throw std::bad_alloc(); }
	return p;
}

// Memory from the replaced operator new comes from malloc, so both the plain and the sized delete
// must hand it to free.
void operator delete( void* p ) noexcept { free( p ); }
void operator delete( void* p, size_t ) noexcept { free( p ); }

using namespace Rtt;

namespace
{

// Before and After are compared by address in the stream test and are not called there; they stand
// for two distinguishable callbacks.
void Before() {}
void After() {}

// A list record with room for the largest description, and bytes after it that no form
// of fewer than 32 bytes may copy.
struct AnyRecord
{
	// The head must stay the first member with the description right behind it, because the list
	// passes pointers to heads and the description is read from the bytes that follow.
	LumoraObjectMethod head;
	unsigned char description[32];
};

// Lays out two 8-byte callback pointers at offsets 0 and 8 and the flag at 16 to 19; bytes 20 to
// 31 keep the 0xEE filler. The caller links the list itself, since next starts as null.
AnyRecord
MakeRecord( uint16_t id, uint32_t flag )
{
	AnyRecord r;
	memset( &r, 0xEE, sizeof( r ) );
	r.head.next = nullptr;
	r.head.method = id;
	LumoraObjectCallback before = &Before, after = &After;
	memcpy( r.description, &before, 8 );
	memcpy( r.description + 8, &after, 8 );
	memcpy( r.description + 16, &flag, 4 );
	return r;
}

class PluginObjects : public DisplayTest::DisplayFixture
{
	protected:
		// The base fixture and the runtime come first because L() must be a working state before
		// push is registered in it. sFixture is needed because a Lua C function receives no this
		// pointer.
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{}" ) );
			sFixture = this;
			lua_register( L(), "push", &PushFromLua );
		}

		void TearDown() override
		{
			sFixture = nullptr;
			DisplayFixture::TearDown();
		}

		// push( kind, ... ): the plug-in push of kind ("Rect", "Group", ...) with the
		// fixture's params and user data, the remaining values as arguments.
		static int PushFromLua( lua_State* L )
		{
			// The kind is copied into a std::string before its stack slot is removed, since Lua
			// may collect a string that nothing refers to any more.
			const std::string kind = luaL_checkstring( L, 1 );
			lua_remove( L, 1 );
			// Any kind not named here falls through to the Rect push, so a misspelt kind gives a
			// rectangle and no error.
			int ( *push )( lua_State*, void*, const LumoraObjectPushParams* ) =
				kind == "Group" ? &LumoraObjectsPushGroup : kind == "Text" ? &LumoraObjectsPushText : kind == "Container" ? &LumoraObjectsPushContainer
				: kind == "Sprite" ? &LumoraObjectsPushSprite : kind == "Emitter" ? &LumoraObjectsPushEmitter : kind == "Circle" ? &LumoraObjectsPushCircle
				: &LumoraObjectsPushRect;
			push( L, sFixture->fUserData, &sFixture->fParams );
			// Returns whatever the push left on the stack. This relies on the push consuming its
			// arguments: the rejected sprite test expects 0 results after passing two numbers.
			return lua_gettop( L );
		}

		// Answers the C++ object behind a Lua global, or null if the cast fails, and leaves the
		// Lua stack as it was. The pointer is borrowed and must not be used once the object has
		// been finalized.
		DisplayObject* ObjectOf( const char* global )
		{
			lua_getglobal( L(), global );
			DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return object;
		}

		static PluginObjects* sFixture;
		// Starts zeroed, so useRef is 0 and a test supplies source.methods; tests that share a
		// built stream set useRef to 1 and source.ref instead.
		LumoraObjectPushParams fParams = {};
		void* fUserData = nullptr;
};

PluginObjects* PluginObjects::sFixture = nullptr;

TEST_F( PluginObjects, StreamsCopyEachDescriptionBySizeInIdOrder )
{
	// Listed as 20 (result form), 1 (bookend), 7 (single), 4 (message), 6 (property).
	std::vector< AnyRecord > list = { MakeRecord( 20, 0x14 ), MakeRecord( 1, 0x01 ), MakeRecord( 7, 0x07 ),
		MakeRecord( 4, 0x04 ), MakeRecord( 6, 0x06 ) };
	// Linking waits until the vector is complete, because the next pointers point into its
	// elements and would dangle if it grew.
	for ( size_t i = 0; i + 1 < list.size(); i++ ) { list[i].head.next = &list[i + 1].head; }
	const int top = lua_gettop( L() );
	ASSERT_TRUE( ObjectMethodStream::Build( L(), &list[0].head ) );
	ASSERT_EQ( top + 1, lua_gettop( L() ) );
	const U8* stream = static_cast< const U8* >( lua_touserdata( L(), -1 ) );
	// One count byte, five id bytes and five records of 32 bytes make 166 bytes. Records have a
	// fixed size whatever their form, so a record's position follows from the position of its id.
	ASSERT_EQ( 5u * 33u + 1u, lua_objlen( L(), -1 ) );
	const U8 ids[] = { 5, 1, 4, 6, 7, 20 };
	EXPECT_EQ( 0, memcmp( ids, stream, sizeof( ids ) ) );

	// Pairs each stream position with its place in the unsorted list and the size of its form.
	// Position 0 is id 1, listed second, a bookend of 24 bytes; position 4 is id 20, listed first,
	// a result form of 32 bytes.
	const struct { size_t list; size_t size; } kExpected[] = { { 1, 24 }, { 3, 16 }, { 4, 32 }, { 2, 8 }, { 0, 32 } };
	for ( size_t i = 0; i < 5; i++ )
	{
		// The records start after the 6 bytes of count and ids; id 7, at position 3, therefore
		// begins at offset 102.
		const U8* record = stream + 6 + 32 * i;
		SCOPED_TRACE( i );
		EXPECT_EQ( record, ObjectMethodStream::Find( stream, ids[1 + i] ) );
		EXPECT_EQ( 0, memcmp( record, list[kExpected[i].list].description, kExpected[i].size ) );
		// The rest of the record is not the description's: a shorter form copies no more.
		if ( kExpected[i].size < 32 ) { EXPECT_NE( 0xEE, record[kExpected[i].size] ); }
	}

	BookendRecord bookend;
	ASSERT_TRUE( ObjectMethodStream::Read( stream, 1, bookend ) );
	EXPECT_EQ( reinterpret_cast< LumoraObjectCallback >( &Before ), bookend.before );
	EXPECT_EQ( reinterpret_cast< LumoraObjectCallback >( &After ), bookend.after );
	EXPECT_EQ( 1u, bookend.skipBase );
	lua_settop( L(), top );
}

TEST_F( PluginObjects, LookupComparesAtMostAsManyIdsAsTheIdItself )
{
	// Ids 1, 2, 4 and then a (malformed) 3: a search for 3 stops after three id bytes.
	U8 stream[1 + 4 + 4 * 32] = { 4, 1, 2, 4, 3 };
	EXPECT_EQ( nullptr, ObjectMethodStream::Find( stream, 3 ) );
	EXPECT_EQ( stream + 5 + 2 * 32, ObjectMethodStream::Find( stream, 4 ) );
	EXPECT_EQ( stream + 5, ObjectMethodStream::Find( stream, 1 ) );
	// The id bytes are left in place, so the null answer shows that the count alone decides how
	// far the lookup reads.
	stream[0] = 0;
	EXPECT_EQ( nullptr, ObjectMethodStream::Find( stream, 1 ) );
}

// What the creation callback saw.
struct Creation
{
	int calls = 0;
	bool resolvesAsGroup = false;
	bool resolvesAsObject = false;
	// This flag and hadProxy start as true so that the expectations of false fail if the callback
	// never runs.
	bool hadParent = true;
	bool hadProxy = true;
	LumoraObjectHandle handle = nullptr;
};
Creation sCreation;

// Resolves the handle as both kinds, because a handle answers only for the kind it was stored
// with, and records the object's state during the call. The user data it writes back is the
// address of sCreation, which the test later finds in the object's fields.
void
OnCreate( LumoraObjectHandle handle, void** userData )
{
	sCreation.calls++;
	sCreation.handle = handle;
	DisplayObject* group = static_cast< DisplayObject* >( ObjectHandleScope::Resolve( handle, GetGroupObjectHandleKind() ) );
	DisplayObject* object = static_cast< DisplayObject* >( ObjectHandleScope::Resolve( handle, GetDisplayObjectHandleKind() ) );
	sCreation.resolvesAsGroup = nullptr != group;
	sCreation.resolvesAsObject = nullptr != object;
	DisplayObject* o = group ? group : object;
	sCreation.hadParent = o && o->GetParent();
	sCreation.hadProxy = o && o->GetProxy();
	*userData = &sCreation;
}

// Returns the record by value; the caller must keep its copy alive while fParams points at the
// head. The callback is cast to the generic type, so its real signature has to match what the
// method id calls for.
LumoraObjectSingleMethod
CreateMethod()
{
	LumoraObjectSingleMethod m = {};
	m.head.method = kLumoraObjectCreate;
	m.callback = reinterpret_cast< LumoraObjectCallback >( &OnCreate );
	return m;
}

TEST_F( PluginObjects, TheCreationCallbackSeesAnUnplacedObjectOfItsHandleKind )
{
	const LumoraObjectSingleMethod create = CreateMethod();
	fParams.source.methods = &create.head;
	const struct { const char* kind; const char* args; bool group; } kCases[] =
	{
		{ "Rect", "1, 2, 3, 4", false }, { "Circle", "1, 2, 3", false }, { "Group", "", true }, { "Container", "5, 6", true },
		{ "Emitter", "{ textureFileName = 'quad.png', maxParticles = 4, particleLifespan = 1 }", false },
	};
	const std::string copy = "cp '" LUMORA_SOURCE_DIR "/tests/shapes/data/quad.png' '" + fResourceDir + "/'";
	ASSERT_EQ( 0, system( copy.c_str() ) );
	for ( const auto& c : kCases )
	{
		SCOPED_TRACE( c.kind );
		// Resetting in each round keeps the call count at 1 per kind and prevents a result of the
		// previous kind from passing for this one.
		sCreation = Creation();
		Run( std::string( "made = push( '" ) + c.kind + "'" + ( *c.args ? ", " : "" ) + c.args + " )" );
		EXPECT_EQ( 1, sCreation.calls );
		EXPECT_EQ( c.group, sCreation.resolvesAsGroup );
		EXPECT_EQ( ! c.group, sCreation.resolvesAsObject );
		EXPECT_FALSE( sCreation.hadParent );
		EXPECT_FALSE( sCreation.hadProxy );
		// The handle was saved by the callback and is resolved here after the push has returned,
		// when its scope is closed.
		EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( sCreation.handle, GetDisplayObjectHandleKind() ) )
			<< "the handle dies with the callback";
		PluginObjectFields* fields = PluginObjectFields::From( ObjectOf( "made" ) );
		ASSERT_NE( nullptr, fields );
		EXPECT_EQ( &sCreation, fields->fUserData ) << "the callback's user data is the object's";
		EXPECT_EQ( &Stage(), ObjectOf( "made" )->GetParent() );
	}
}

TEST_F( PluginObjects, StreamsStayHeldWhileObjectsUseThem )
{
	// A stream of its own: the object's registry reference names it.
	LumoraObjectBookendMethod translate = {};
	translate.head.method = kLumoraObjectTranslate;
	translate.skipBase = 1;
	fParams.source.methods = &translate.head;
	Run( "own = push( 'Rect', 0, 0, 10, 10 )" );
	PluginObjectFields* own = PluginObjectFields::From( ObjectOf( "own" ) );
	ASSERT_NE( nullptr, own );
	ASSERT_NE( LUA_NOREF, own->fStreamRef );
	// The object keeps a raw pointer into Lua userdata, so something reachable must hold that
	// userdata; for a stream of its own it is this registry reference.
	lua_rawgeti( L(), LUA_REGISTRYINDEX, own->fStreamRef );
	EXPECT_EQ( own->fStream, lua_touserdata( L(), -1 ) );
	lua_pop( L(), 1 );

	// A shared stream: both objects use the very bytes; releasing the plug-in's
	// reference and collecting leaves them usable (the engine's registry entry holds it).
	const int ref = LumoraObjectsBuildMethodStream( L(), &translate.head );
	ASSERT_GE( ref, 0 );
	// A weak table tells whether the stream is still held by anyone.
	Run( "watch = setmetatable( {}, { __mode = 'v' } )" );
	lua_getglobal( L(), "watch" );
	lua_rawgeti( L(), LUA_REGISTRYINDEX, ref );
	lua_rawseti( L(), -2, 1 );
	lua_pop( L(), 1 );
	fParams = LumoraObjectPushParams();
	fParams.useRef = 1;
	fParams.source.ref = ref;
	Run( "a = push( 'Rect', 0, 0, 10, 10 ) b = push( 'Circle', 0, 0, 5 )" );
	PluginObjectFields* a = PluginObjectFields::From( ObjectOf( "a" ) );
	PluginObjectFields* b = PluginObjectFields::From( ObjectOf( "b" ) );
	ASSERT_TRUE( a && b );
	EXPECT_EQ( a->fStream, b->fStream );
	// An object on a shared stream takes no registry reference of its own, so it has none to
	// release when it is finalized.
	EXPECT_EQ( LUA_NOREF, a->fStreamRef );
	// Gives up the plug-in's reference and forces a full collection, so the translate calls below
	// would read freed memory if nothing else held the stream.
	luaL_unref( L(), LUA_REGISTRYINDEX, ref );
	lua_gc( L(), LUA_GCCOLLECT, 0 );
	Run( "a:translate( 5, 5 ) b:translate( 5, 5 )" );
	EXPECT_EQ( "0 0", Eval( "a.x .. ' ' .. b.x" ) ) << "skipBase of the shared stream still applies";
	EXPECT_EQ( kLumoraObjectTranslate, a->fStream[1] );

	// Once the objects that used it are finalized, nothing holds the stream any more.
	EXPECT_EQ( "true", Eval( "tostring( watch[1] ~= nil )" ) );
	// The order matters: removeSelf takes the objects off the stage, ReleaseOrphans finalizes
	// them, and only then can the collection find the stream unheld.
	Run( "a:removeSelf() b:removeSelf() a, b = nil, nil" );
	GetDisplay().ReleaseOrphans( L() );
	lua_gc( L(), LUA_GCCOLLECT, 0 );
	EXPECT_EQ( "false", Eval( "tostring( watch[1] ~= nil )" ) ) << "the shared stream was collected";
}

TEST_F( PluginObjects, ARejectedSpriteLeavesTheNextConstructorPlain )
{
	const LumoraObjectSingleMethod create = CreateMethod();
	fParams.source.methods = &create.head;
	sCreation = Creation();
	// Two numbers are no valid sprite arguments, so the push fails. A factory left pending by that
	// failure would be picked up by the next constructor, which is why a plain rectangle is made
	// right after it.
	Run( "results = select( '#', push( 'Sprite', 1, 2 ) ) plain = display.newRect( 0, 0, 5, 5 )" );
	EXPECT_EQ( "0", Eval( "results" ) );
	EXPECT_EQ( 0, sCreation.calls );
	ASSERT_NE( nullptr, ObjectOf( "plain" ) );
	EXPECT_EQ( nullptr, PluginObjectFields::From( ObjectOf( "plain" ) ) );
	EXPECT_FALSE( GetDisplay().HasPendingObjectFactory() );
}

void NoOp() {}

// A stream with no-op callbacks around every display-object operation of the frame walk,
// hit testing and transforms.
int
BuildEverywhereStream( lua_State* L )
{
	const uint16_t kIds[] = { 1, 2, 3, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20, 21 };
	std::vector< AnyRecord > list;
	for ( uint16_t id : kIds )
	{
		// The record is zeroed and only its two callback slots are filled, so skipBase is 0 in the
		// bookend records and the engine's own operations still run between the callbacks.
		AnyRecord r = {};
		r.head.method = id;
		const LumoraObjectCallback noop = reinterpret_cast< LumoraObjectCallback >( &NoOp );
		memcpy( r.description, &noop, 8 );
		memcpy( r.description + 8, &noop, 8 );
		list.push_back( r );
	}
	for ( size_t i = 0; i + 1 < list.size(); i++ ) { list[i].head.next = &list[i + 1].head; }
	// The list is local and disappears on return; this works because building copies the
	// descriptions into the stream. The answer is a registry reference, as source.ref expects.
	return LumoraObjectsBuildMethodStream( L, &list[0].head );
}

TEST_F( PluginObjects, FramesOfPluginObjectsAllocateNoMoreThanTheEnginesOwn )
{
	fParams.useRef = 1;
	fParams.source.ref = BuildEverywhereStream( L() );
	ASSERT_GE( fParams.source.ref, 0 );
	// Measures ten frames over 1000 objects made by the given Lua expression. A single extra
	// allocation per object and frame would show up as 10000, so even a rare one in a callback
	// path is visible.
	auto allocationsOfFrames = [this]( const char* make )
	{
		Run( std::string( "objects = {} for i = 1, 1000 do objects[i] = " ) + make + " end" );
		std::vector< DisplayObject* > objects;
		for ( S32 i = 0; i < Stage().NumChildren(); i++ ) { objects.push_back( &Stage().ChildAt( i ) ); }
		auto frame = [&]( int n )
		{
			for ( DisplayObject* o : objects ) { o->Translate( 0.5f, 0.25f ); o->Rotate( 1.0f ); o->Scale( 1.0f, 1.0f, false ); }
			GetDisplay().Render();
			for ( DisplayObject* o : objects ) { o->HitTest( float( n ), 1.0f ); o->CanHitTest(); }
		};
		// Two frames run uncounted so that buffers which are set up or grown on first use do not
		// enter the measurement.
		frame( 0 );
		frame( 1 );
		const long before = sAllocations;
		for ( int n = 2; n < 12; n++ ) { frame( n ); }
		const long count = sAllocations - before;
		// Clears the stage before the next measurement, which collects all of the stage's children
		// and would otherwise include these.
		Run( "for i = 1, #objects do objects[i]:removeSelf() end objects = nil" );
		lua_gc( L(), LUA_GCCOLLECT, 0 );
		return count;
	};
	// The result is dropped on purpose: without this run the engine's measurement would carry
	// one-time costs that the plug-in's run, coming later, does not have.
	allocationsOfFrames( "display.newRect( i % 300, i % 400, 8, 8 )" ); // the display's one-time allocations
	const long engine = allocationsOfFrames( "display.newRect( i % 300, i % 400, 8, 8 )" );
	const long plugin = allocationsOfFrames( "push( 'Rect', i % 300, i % 400, 8, 8 )" );
	EXPECT_EQ( engine, plugin );
}

// Scale hands the callbacks its absolute flag as 0 or 1.
std::vector< int > sAbsolute;

void
OnScale( LumoraObjectHandle, void*, float, float, int absolute )
{
	sAbsolute.push_back( absolute );
}

TEST_F( PluginObjects, ScaleHandsTheAbsoluteFlagAsZeroOrOne )
{
	LumoraObjectBookendMethod scale = {};
	scale.head.method = kLumoraObjectScale;
	scale.before = reinterpret_cast< LumoraObjectCallback >( &OnScale );
	fParams.source.methods = &scale.head;
	Run( "scaled = push( 'Rect', 0, 0, 10, 10 )" );
	DisplayObject* o = ObjectOf( "scaled" );
	ASSERT_NE( nullptr, o );
	// Drops anything logged while the object was constructed, leaving just the two calls below.
	sAbsolute.clear();
	// The absolute call sets the scales to 2 and 3; the relative one multiplies them by 2 and 1,
	// which gives the 4 and 3 read back from Lua.
	o->Scale( 2.0f, 3.0f, true );
	o->Scale( 2.0f, 1.0f, false );
	EXPECT_EQ( ( std::vector< int >{ 1, 0 } ), sAbsolute );
	EXPECT_EQ( "4 3", Eval( "scaled.xScale .. ' ' .. scaled.yScale" ) );
}

void
LogGroupChange( LumoraObjectHandle, void* )
{
	DisplayTest::CallLog().push_back( "group callback" );
}

// A separate function because the insertion callback takes an additional int; it logs the same
// text as LogGroupChange so that one comparison catches both.
void
LogGroupInsert( LumoraObjectHandle, void*, int )
{
	DisplayTest::CallLog().push_back( "group callback" );
}

// Destroying a plug-in group destroys its children in index order through their own
// destructors, and no callback of the group runs on the way.
TEST_F( PluginObjects, DestroyingAGroupDestroysItsChildrenWithoutCallbacks )
{
	LumoraObjectBookendMethod removed = {};
	removed.head.method = kLumoraObjectDidRemoveChild;
	removed.before = reinterpret_cast< LumoraObjectCallback >( &LogGroupChange );
	LumoraObjectBookendMethod inserted = {};
	inserted.head.method = kLumoraObjectDidInsertChild;
	inserted.head.next = &removed.head;
	inserted.before = reinterpret_cast< LumoraObjectCallback >( &LogGroupInsert );
	fParams.source.methods = &inserted.head;
	Run( "group = push( 'Group' )" );
	GroupObject* group = ObjectOf( "group" )->AsGroupObject();
	ASSERT_NE( nullptr, group );
	for ( const char* name : { "c0", "c1", "c2" } )
	{
		// The group takes over the child: nothing here deletes it, and its logged destruction
		// comes from the destruction of the group.
		DisplayTest::TestShape* child = new DisplayTest::TestShape( name );
		child->fLogDestruction = true;
		group->Insert( -1, child, false );
	}
	EXPECT_EQ( 3u, DisplayTest::CallLog().size() ) << "the group's insertion callbacks ran";
	DisplayTest::CallLog().clear();

	Run( "group:removeSelf() group = nil" );
	GetDisplay().ReleaseOrphans( L() );
	std::vector< std::string > kept;
	for ( const std::string& entry : DisplayTest::CallLog() )
	{
		// The log can hold other calls of the shapes, so only deletions and group callbacks are
		// kept; a removal callback during destruction would appear between the deletions and fail
		// the comparison.
		if ( entry.find( "deleted" ) != std::string::npos || entry == "group callback" ) { kept.push_back( entry ); }
	}
	EXPECT_EQ( ( std::vector< std::string >{ "c0:deleted", "c1:deleted", "c2:deleted" } ), kept );
}

// What the finalize callback and the Lua finalize listener see of the object's own stream.
struct StreamWatch
{
	lua_State* L = nullptr;
	int ref = LUA_NOREF;
	const void* stream = nullptr;
	std::vector< std::string > log;
	// Tells whether the registry slot still holds this very stream. After a release the slot holds
	// something else, or another userdata if it was reused, and the pointer comparison fails in
	// either case.
	bool Held() const
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, ref );
		const bool held = lua_touserdata( L, -1 ) == stream;
		lua_pop( L, 1 );
		return held;
	}
};
StreamWatch sWatch;

void
OnFinalize( LumoraObjectHandle, void* )
{
	sWatch.log.push_back( std::string( "finalize callback, stream held " ) + ( sWatch.Held() ? "yes" : "no" ) );
}

int
OnFinalizeEvent( lua_State* )
{
	sWatch.log.push_back( std::string( "finalize event, stream held " ) + ( sWatch.Held() ? "yes" : "no" ) );
	return 0;
}

TEST_F( PluginObjects, AnObjectLetsGoOfItsStreamAfterItsFinalization )
{
	LumoraObjectSingleMethod finalize = {};
	finalize.head.method = kLumoraObjectFinalizeSelf;
	finalize.callback = reinterpret_cast< LumoraObjectCallback >( &OnFinalize );
	fParams.source.methods = &finalize.head;
	lua_register( L(), "onFinalizeEvent", &OnFinalizeEvent );
	Run( "doomed = push( 'Rect', 0, 0, 5, 5 ) doomed:addEventListener( 'finalize', onFinalizeEvent )" );
	PluginObjectFields* fields = PluginObjectFields::From( ObjectOf( "doomed" ) );
	ASSERT_NE( nullptr, fields );
	sWatch = StreamWatch();
	sWatch.L = L();
	// The reference and the pointer are copied out now because the object's fields are gone by the
	// time of the last check.
	sWatch.ref = fields->fStreamRef;
	sWatch.stream = fields->fStream;
	ASSERT_TRUE( sWatch.Held() );

	Run( "doomed:removeSelf() doomed = nil" );
	GetDisplay().ReleaseOrphans( L() );
	// Fixes the order too: the plug-in's finalize callback runs before the Lua finalize event, and
	// the reference is released after both.
	EXPECT_EQ( ( std::vector< std::string >{ "finalize callback, stream held yes", "finalize event, stream held yes" } ),
		sWatch.log );
	EXPECT_FALSE( sWatch.Held() ) << "the registry reference was released";
}

// Invalidating an object redraws the scene of its stage; an object on no stage has none.
TEST_F( PluginObjects, InvalidateMarksOnlyTheSceneOfTheObjectsStage )
{
	GroupObject loose( GetDisplay().GetAllocator(), nullptr );
	Run( "placed = display.newRect( 0, 0, 5, 5 )" );
	GetDisplay().Render();
	Scene& scene = GetDisplay().GetScene();
	ASSERT_TRUE( scene.IsValid() );
	{
		// Handles stored in this scope are valid until the block ends, so both invalidations must
		// happen inside it.
		ObjectHandleScope scope;
		LumoraObjectHandle looseHandle = scope.Store( static_cast< DisplayObject* >( &loose ), GetDisplayObjectHandleKind() );
		// The call answers 1 because the handle resolves, even though there is no scene to mark;
		// the null handle at the end answers 0.
		EXPECT_EQ( 1, LumoraObjectInvalidate( looseHandle ) );
		EXPECT_TRUE( scene.IsValid() ) << "no stage, nothing marked";
		LumoraObjectHandle placed = scope.Store( ObjectOf( "placed" ), GetDisplayObjectHandleKind() );
		EXPECT_EQ( 1, LumoraObjectInvalidate( placed ) );
		EXPECT_FALSE( scene.IsValid() );
	}
	EXPECT_EQ( 0, LumoraObjectInvalidate( nullptr ) );
}

// Reordering the children of a plug-in group whose insertion record skips the group's own
// operation marks nothing for redraw; the group's own operation does.
TEST_F( PluginObjects, ReorderingWithoutTheGroupsOwnInsertionMarksNothing )
{
	LumoraObjectBookendMethod skip = {};
	skip.head.method = kLumoraObjectDidInsertChild;
	skip.skipBase = 1;
	// The second list holds a record for another operation, so its group is still a plug-in object
	// but inserts in the engine's way.
	LumoraObjectSingleMethod none = {};
	none.head.method = kLumoraObjectFinalizeSelf;
	for ( const LumoraObjectMethod* methods : { &skip.head, &none.head } )
	{
		SCOPED_TRACE( methods == &skip.head ? "skipped" : "the group's own" );
		fParams.source.methods = methods;
		Run( "g = push( 'Group' ) a = display.newRect( g, 0, 0, 5, 5 ) b = display.newRect( g, 0, 0, 5, 5 )" );
		GetDisplay().Render();
		ASSERT_TRUE( GetDisplay().GetScene().IsValid() );
		GroupObject* g = ObjectOf( "g" )->AsGroupObject();
		// Moves b from index 1 to 0. The children are reordered in both rounds; the scene stays
		// valid only when the record skips the group's own operation.
		g->Insert( 0, ObjectOf( "b" ), false );
		EXPECT_EQ( ObjectOf( "b" ), &g->ChildAt( 0 ) );
		EXPECT_EQ( methods == &skip.head, GetDisplay().GetScene().IsValid() );
		Run( "g:removeSelf() g = nil" );
	}
}

} // namespace
