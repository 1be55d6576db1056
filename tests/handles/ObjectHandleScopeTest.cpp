// Handle scopes: storing and resolving by kind, the end of a scope, the slot limit,
// reserved slots, the group rule, nesting, keys and unwinding through Lua errors.
#include "Handles/Rtt_ObjectHandleScope.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

using namespace Rtt;

namespace
{

// Creates the kind on the first call and hands back the same record from then on. Registered
// returns the kind it is given and may be called repeatedly, so each call can go through it.
ObjectHandleKind&
RendererKind()
{
	static ObjectHandleKind sKind( "Renderer" );
	return ObjectHandleKind::Registered( sKind );
}

// A stand-in display object: the group query reads its flag.
struct FakeObject
{
	bool isGroup;
	int id;
};

// Casts without checking, so while this query is installed an object stored under the display
// object kind has to be a FakeObject.
bool
FakeGroupQuery( void* object )
{
	return static_cast< FakeObject* >( object )->isGroup;
}

// Guards the two pieces of process-wide state the tests touch: the chain of live scopes and the
// group query. Both must be as they were found when a test ends, or the next one starts from the
// wrong state.
class ObjectHandleScopeTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			ASSERT_EQ( nullptr, ObjectHandleScope::Innermost() ) << "a previous test left a scope live";
			// SetGroupQuery answers the query it replaces, which is kept for TearDown to put back.
			fPreviousQuery = ObjectHandleScope::SetGroupQuery( &FakeGroupQuery );
		}

		void TearDown() override
		{
			ObjectHandleScope::SetGroupQuery( fPreviousQuery );
			// Scopes local to the test body are destroyed before this runs, so one that is still
			// live here was left behind by the test.
			EXPECT_EQ( nullptr, ObjectHandleScope::Innermost() );
		}

		ObjectHandleKind& Display() { return GetDisplayObjectHandleKind(); }
		ObjectHandleKind& Group() { return GetGroupObjectHandleKind(); }

		FakeObject fShape{ false, 1 };
		FakeObject fGroup{ true, 2 };
		ObjectHandleScope::GroupQuery fPreviousQuery = nullptr;
};

TEST_F( ObjectHandleScopeTest, StoredObjectsResolveOnlyForTheirKind )
{
	ObjectHandleScope scope;
	// Constructing a scope does not link it; the first Store does, which is why Innermost is
	// checked after the stores.
	EXPECT_FALSE( scope.IsLive() );

	int renderer = 0;
	ObjectHandle shape = scope.Store( &fShape, Display() );
	// Stored as a display object, but the query answers true for it, so the slot records the group
	// kind instead.
	ObjectHandle group = scope.Store( &fGroup, Display() );
	ObjectHandle rend = scope.Store( &renderer, RendererKind() );
	ASSERT_NE( nullptr, shape );
	ASSERT_NE( nullptr, group );
	ASSERT_NE( nullptr, rend );
	EXPECT_TRUE( scope.IsLive() );
	EXPECT_EQ( &scope, ObjectHandleScope::Innermost() );

	struct Case { ObjectHandle handle; const ObjectHandleKind* kind; void* expected; };
	const Case cases[] =
	{
		{ shape, &Display(), &fShape },
		{ shape, &Group(), nullptr },
		{ shape, &RendererKind(), nullptr },
		{ group, &Group(), &fGroup },
		{ group, &Display(), nullptr }, // a group carries the group kind only
		{ rend, &RendererKind(), &renderer },
		{ rend, &Display(), nullptr },
		{ nullptr, &Display(), nullptr },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, ObjectHandleScope::Resolve( c.handle, *c.kind ) ) << c.kind->GetName();
	}

	// The handle is not the object's address, nor the slot's.
	EXPECT_NE( static_cast< const void* >( &fShape ), shape );
	EXPECT_EQ( &Display(), scope.KindOf( &fShape ) );
	EXPECT_EQ( &Group(), scope.KindOf( &fGroup ) );
	// KindOf looks up an object by its address; the fixture itself was never stored, so there is
	// no kind to answer.
	EXPECT_EQ( nullptr, scope.KindOf( this ) );
}

TEST_F( ObjectHandleScopeTest, HandlesStopResolvingWhenTheScopeEnds )
{
	// Declared outside the block so that the handle's value outlives the scope that issued it.
	ObjectHandle kept = nullptr;
	{
		ObjectHandleScope scope;
		kept = scope.Store( &fShape, Display() );
		ASSERT_EQ( &fShape, ObjectHandleScope::Resolve( kept, Display() ) );
	}
	EXPECT_EQ( nullptr, ObjectHandleScope::Innermost() );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( kept, Display() ) );

	// An explicit close does the same, and the next Store opens the scope afresh.
	ObjectHandleScope scope;
	ObjectHandle first = scope.Store( &fShape, Display() );
	// Taken before Close, because the scope gets another key when the next Store opens it again.
	U64 firstKey = scope.GetKey();
	scope.Close();
	EXPECT_FALSE( scope.IsLive() );
	EXPECT_EQ( 0u, scope.GetCount() );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( first, Display() ) );

	ObjectHandle second = scope.Store( &fShape, Display() );
	EXPECT_NE( firstKey, scope.GetKey() );
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( second, Display() ) );
	// The old handle carries the old key, so it stays dead even though the same scope is live
	// again and holds the same object.
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( first, Display() ) );
}

TEST_F( ObjectHandleScopeTest, AScopeHoldsEightObjects )
{
	// One object more than there are slots, for the store that must be refused. Zeroing makes
	// isGroup false, so the group rule leaves each of them a display object.
	FakeObject objects[ObjectHandleScope::kSlotCount + 1] = {};
	ObjectHandleScope scope;
	std::vector< ObjectHandle > handles;
	for ( int i = 0; i < ObjectHandleScope::kSlotCount; i++ )
	{
		objects[i].id = i;
		handles.push_back( scope.Store( &objects[i], Display() ) );
		ASSERT_NE( nullptr, handles.back() ) << "store " << i;
	}
	// A full scope answers null rather than reusing a slot. Reservations draw on the same slots
	// and are refused too, and the loop below shows that the earlier handles are unharmed.
	EXPECT_EQ( nullptr, scope.Store( &objects[ObjectHandleScope::kSlotCount], Display() ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::ReserveSlot() );
	EXPECT_EQ( (U32)ObjectHandleScope::kSlotCount, scope.GetCount() );

	for ( int i = 0; i < ObjectHandleScope::kSlotCount; i++ )
	{
		EXPECT_EQ( &objects[i], ObjectHandleScope::Resolve( handles[i], Display() ) );
	}
}

TEST_F( ObjectHandleScopeTest, GroupRuleNeedsTheQueryAndTheDisplayObjectKind )
{
	ObjectHandleScope scope;

	// Another kind is kept as given, even for a group.
	ObjectHandle asRenderer = scope.Store( &fGroup, RendererKind() );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( asRenderer, RendererKind() ) );

	// Stored under the group kind directly.
	ObjectHandle asGroup = scope.Store( &fGroup, Group() );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( asGroup, Group() ) );

	// A null object is never asked about.
	ObjectHandle none = scope.Store( nullptr, Display() );
	// A null object still takes a slot and gets a handle. A handle that is not null therefore does
	// not prove that there is an object behind it.
	EXPECT_NE( nullptr, none );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( none, Display() ) );

	// Without the display code's query nothing counts as a group.
	ObjectHandleScope::SetGroupQuery( nullptr );
	// The kind is settled for each Store: fGroup now sits in this scope as a renderer, as a group
	// and as a plain display object, each in a slot of its own.
	ObjectHandle plain = scope.Store( &fGroup, Display() );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( plain, Display() ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( plain, Group() ) );
}

TEST_F( ObjectHandleScopeTest, ReservedSlotsResolveOnceFilled )
{
	// No live scope: nothing to reserve in.
	EXPECT_EQ( nullptr, ObjectHandleScope::ReserveSlot() );

	ObjectHandleScope scope;
	// This store also makes the scope live, which ReserveSlot needs: it takes no scope argument
	// and works on the innermost live one.
	ObjectHandle ordinary = scope.Store( &fShape, Display() );
	ObjectHandle parentSlot = ObjectHandleScope::ReserveSlot();
	ObjectHandle childSlot = ObjectHandleScope::ReserveSlot();
	ObjectHandle emptySlot = ObjectHandleScope::ReserveSlot();
	ASSERT_NE( nullptr, parentSlot );
	ASSERT_NE( nullptr, childSlot );
	// The lowest bit of the unmasked value marks a reserved slot. Slot addresses are aligned and
	// leave that bit zero, so it is free to carry the mark.
	EXPECT_EQ( 1u, scope.Unmask( parentSlot ) & 1u );
	EXPECT_EQ( 0u, scope.Unmask( ordinary ) & 1u );

	// Unfilled: no object for any kind.
	for ( const ObjectHandleKind* kind : { &Display(), &Group(), &RendererKind() } )
	{
		EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( parentSlot, *kind ) );
	}

	// An ordinary handle lacks the mark and is refused; otherwise filling could swap the object
	// behind a handle already given out.
	EXPECT_FALSE( scope.FillSlot( ordinary, &fGroup, Group() ) );
	EXPECT_FALSE( scope.FillSlot( nullptr, &fGroup, Group() ) );
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( ordinary, Display() ) );

	EXPECT_TRUE( scope.FillSlot( parentSlot, &fGroup, Group() ) );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( parentSlot, Group() ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( parentSlot, Display() ) );

	// The group rule applies to a filled slot too.
	EXPECT_TRUE( scope.FillSlot( childSlot, &fGroup, Display() ) );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( childSlot, Group() ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( childSlot, Display() ) );

	// Filling with no object (a root has no parent) succeeds and still resolves to nothing.
	EXPECT_TRUE( scope.FillSlot( emptySlot, nullptr, Group() ) );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( emptySlot, Group() ) );

	// A filled slot can be filled again.
	EXPECT_TRUE( scope.FillSlot( childSlot, &fShape, Display() ) );
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( childSlot, Display() ) );
}

TEST_F( ObjectHandleScopeTest, ReservationsCountAgainstTheSlotLimit )
{
	ObjectHandleScope scope;
	ASSERT_NE( nullptr, scope.Store( &fShape, Display() ) );
	// Starts at 1 because the store above took the first slot: one store and seven reservations
	// make eight.
	for ( int i = 1; i < ObjectHandleScope::kSlotCount; i++ )
	{
		EXPECT_NE( nullptr, ObjectHandleScope::ReserveSlot() ) << "reservation " << i;
	}
	EXPECT_EQ( nullptr, ObjectHandleScope::ReserveSlot() );
	EXPECT_EQ( nullptr, scope.Store( &fGroup, Display() ) );
}

TEST_F( ObjectHandleScopeTest, NestedScopes )
{
	ObjectHandleScope outer;
	ObjectHandle outerHandle = outer.Store( &fShape, Display() );
	ObjectHandle outerSlot = ObjectHandleScope::ReserveSlot();
	{
		ObjectHandleScope inner;
		// not used
		EXPECT_EQ( &outer, ObjectHandleScope::Innermost() ); // not live before its first handle
		ObjectHandle innerHandle = inner.Store( &fGroup, Display() );
		EXPECT_EQ( &inner, ObjectHandleScope::Innermost() );
		EXPECT_NE( outer.GetKey(), inner.GetKey() );

		// Handles of both resolve while both are live.
		EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( outerHandle, Display() ) );
		EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( innerHandle, Group() ) );

		// Reservations go to the innermost scope; the outer scope's slot cannot be filled
		// through the inner one.
		ObjectHandle innerSlot = ObjectHandleScope::ReserveSlot();
		// The stored group and the reservation just made; the outer scope's two slots are not
		// counted here.
		EXPECT_EQ( 2u, inner.GetCount() );
		EXPECT_FALSE( inner.FillSlot( outerSlot, &fGroup, Group() ) );
		EXPECT_FALSE( outer.FillSlot( innerSlot, &fGroup, Group() ) );
		EXPECT_TRUE( inner.FillSlot( innerSlot, &fGroup, Group() ) );
		EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( innerSlot, Group() ) );

		// Closing unlinks the inner scope at once, so the outer one is innermost again before the
		// block ends. The destructor then runs on a scope that is already closed.
		inner.Close();
		EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( innerHandle, Group() ) );
		EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( innerSlot, Group() ) );
		EXPECT_EQ( &outer, ObjectHandleScope::Innermost() );
	}
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( outerHandle, Display() ) );
	EXPECT_EQ( &outer, ObjectHandleScope::Innermost() );
}

TEST_F( ObjectHandleScopeTest, AScopeClosedOutOfOrderLeavesTheOthersLinked )
{
	// Scopes made on the heap (as hook-driven callers do) may end in any order.
	ObjectHandleScope* outer = new ObjectHandleScope;
	ObjectHandleScope* inner = new ObjectHandleScope;
	// Scopes link in the order of their first Store, not of their construction, so this order
	// makes inner the innermost.
	ObjectHandle outerHandle = outer->Store( &fShape, Display() );
	ObjectHandle innerHandle = inner->Store( &fGroup, Group() );

	// Ends the scope that is not at the head of the chain. It has to be taken out from behind
	// inner, or inner would go on pointing at freed memory.
	delete outer;
	EXPECT_EQ( inner, ObjectHandleScope::Innermost() );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( outerHandle, Display() ) );
	EXPECT_EQ( &fGroup, ObjectHandleScope::Resolve( innerHandle, Group() ) );

	delete inner;
	EXPECT_EQ( nullptr, ObjectHandleScope::Innermost() );
}

TEST_F( ObjectHandleScopeTest, ScopesAtTheSameAddressGetDifferentKeys )
{
	// Raw storage lets two scopes live at the same address one after the other, which ordinary
	// locals would not guarantee. The alignment is required for placement new.
	alignas( ObjectHandleScope ) unsigned char storage[sizeof( ObjectHandleScope )];

	ObjectHandleScope* first = new ( storage ) ObjectHandleScope;
	ObjectHandle old = first->Store( &fShape, Display() );
	// Unmask takes the scope's own key off the handle, so it has to be called while the first
	// scope still exists.
	uintptr_t oldSlot = first->Unmask( old );
	U64 oldKey = first->GetKey();
	// Placement new has no matching delete here; calling the destructor is what ends the scope and
	// frees the storage for the next one.
	first->~ObjectHandleScope();

	ObjectHandleScope* second = new ( storage ) ObjectHandleScope;
	ObjectHandle fresh = second->Store( &fShape, Display() );
	// With the same slot in both handles, the key is all that can tell the old handle from the new
	// one.
	ASSERT_EQ( oldSlot, second->Unmask( fresh ) ) << "both handles name the same slot";
	EXPECT_NE( oldKey, second->GetKey() );
	// A key of zero would mask nothing, and the handle would be the slot's plain address.
	EXPECT_NE( 0u, second->GetKey() );
	EXPECT_NE( old, fresh );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( old, Display() ) );
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( fresh, Display() ) );
	// Without this call the scope would stay linked after its storage on the stack is gone.
	second->~ObjectHandleScope();
}

TEST_F( ObjectHandleScopeTest, ForgedValuesResolveToNothing )
{
	ObjectHandleScope scope;
	ObjectHandle handle = scope.Store( &fShape, Display() );
	uintptr_t slot = scope.Unmask( handle );
	U64 key = scope.GetKey();

	struct Case { const char* name; uintptr_t unmasked; };
	// One slot is in use, so slot itself is the single address that may resolve. The cases miss it
	// from inside the slot, from one slot after, from one slot before, and from places outside the
	// scope.
	const Case cases[] =
	{
		{ "middle of the slot", slot + sizeof( void* ) },
		{ "unused next slot", slot + sizeof( ObjectHandleScope::Slot ) },
		{ "before the slots", slot - sizeof( ObjectHandleScope::Slot ) },
		{ "zero", 0 },
		{ "object address", reinterpret_cast< uintptr_t >( &fShape ) },
	};
	for ( const Case& c : cases )
	{
		// Masking is an exclusive or with the key, so applying the key here makes Resolve see
		// exactly c.unmasked. For the zero case the forged handle is the key itself.
		ObjectHandle forged = reinterpret_cast< ObjectHandle >( c.unmasked ^ key );
		EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( forged, Display() ) ) << c.name;
		EXPECT_EQ( nullptr, scope.SlotAt( c.unmasked ) ) << c.name;
	}
	// The unmasked address itself is not a handle.
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( reinterpret_cast< ObjectHandle >( slot ), Display() ) );
	// A reserved-looking value past the used slots fills nothing.
	uintptr_t pastReserved = ( slot + sizeof( ObjectHandleScope::Slot ) ) | 1u;
	// The low bit makes the value look reserved, so the refusal has to come from the slot not
	// being in use.
	EXPECT_FALSE( scope.FillSlot( reinterpret_cast< ObjectHandle >( pastReserved ^ key ), &fShape, Display() ) );
}

// ----------------------------------------------------------------------------
// Unwinding through Lua errors
// ----------------------------------------------------------------------------

FakeObject sLuaObject{ false, 7 };

// Stores an object, publishes its handle as the global "handle" and raises a Lua error:
// the error unwinds through the scope.
int
StoreThenRaise( lua_State* L )
{
	// not used
	ObjectHandleScope scope;
	ObjectHandle handle = scope.Store( &sLuaObject, GetDisplayObjectHandleKind() );
	// Light userdata holds just the pointer's value, so the handle can be read back after the
	// scope is gone. The cast is needed because Lua takes a pointer that is not const.
	lua_pushlightuserdata( L, const_cast< void* >( handle ) );
	lua_setglobal( L, "handle" );
	// luaL_error does not return, so no later statement here could close the scope.
	return luaL_error( L, "raised inside the scope" );
}

// Holds a scope across a protected call that fails: the scope lives on, so the handle
// still resolves; answers that as a boolean.
int
StoreThenCatch( lua_State* L )
{
	ObjectHandleScope scope;
	ObjectHandle handle = scope.Store( &sLuaObject, GetDisplayObjectHandleKind() );
	// Calls a copy of the first argument. lua_pcall removes that copy and, on failure, leaves one
	// error message in its place.
	lua_pushvalue( L, 1 );
	int status = lua_pcall( L, 0, 0, 0 );
	// Removes the message after a failure; after a success there is nothing to pop, since no
	// results were asked for.
	lua_pop( L, status ? 1 : 0 );
	// The status is part of the answer so that a call that did not fail cannot pass for a caught
	// error.
	lua_pushboolean( L, status != 0 && &sLuaObject == ObjectHandleScope::Resolve( handle, GetDisplayObjectHandleKind() ) );
	return 1;
}

class ObjectHandleScopeLuaTest : public ObjectHandleScopeTest
{
	protected:
		void SetUp() override
		{
			// The base set-up comes first, so the group query is in place before Lua code can
			// store anything. TearDown goes the other way round and closes the state before the
			// query is put back.
			ObjectHandleScopeTest::SetUp();
			L = luaL_newstate();
			ASSERT_NE( nullptr, L );
			// The scripts use pcall, assert and error, which come from the standard libraries.
			luaL_openlibs( L );
			lua_register( L, "storeThenRaise", &StoreThenRaise );
			lua_register( L, "storeThenCatch", &StoreThenCatch );
		}

		void TearDown() override
		{
			lua_close( L );
			ObjectHandleScopeTest::TearDown();
		}

		// Reads back the handle that StoreThenRaise published. lua_touserdata answers null for a
		// value that is not userdata, so null means that nothing was published.
		ObjectHandle GlobalHandle()
		{
			lua_getglobal( L, "handle" );
			ObjectHandle h = lua_touserdata( L, -1 );
			lua_pop( L, 1 );
			return h;
		}

		lua_State* L = nullptr;
};

TEST_F( ObjectHandleScopeLuaTest, ALuaErrorThroughTheScopeEndsItsHandles )
{
	// A live outer scope makes the check stronger: after the error the chain must lead back to it,
	// not merely be empty.
	ObjectHandleScope outer;
	ObjectHandle outerHandle = outer.Store( &fShape, Display() );

	// luaL_dostring answers 0 on success and leaves the chunk's result, here the caught message,
	// on top of the stack.
	ASSERT_EQ( 0, luaL_dostring( L, "local ok, message = pcall(storeThenRaise); assert(not ok); return message" ) )
		<< lua_tostring( L, -1 );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, -1 ), "raised inside the scope" ) );
	lua_pop( L, 1 );

	ObjectHandle inner = GlobalHandle();
	// Resolving null also answers null, so without this check the next one could pass with no
	// handle published at all.
	ASSERT_NE( nullptr, inner );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( inner, Display() ) );
	EXPECT_EQ( &outer, ObjectHandleScope::Innermost() );
	EXPECT_EQ( &fShape, ObjectHandleScope::Resolve( outerHandle, Display() ) );
}

TEST_F( ObjectHandleScopeLuaTest, AnErrorCaughtInsideTheScopeLeavesItLive )
{
	ASSERT_EQ( 0, luaL_dostring( L, "return storeThenCatch(function() error('inner failure') end)" ) )
		<< lua_tostring( L, -1 );
	EXPECT_TRUE( lua_toboolean( L, -1 ) );
	lua_pop( L, 1 );
	// The C function returned normally this time, so its scope ended through the destructor.
	EXPECT_EQ( nullptr, ObjectHandleScope::Innermost() );
}

TEST_F( ObjectHandleScopeTest, AnExceptionThroughTheScopeEndsItsHandles )
{
	// Kept outside the try block, so the handle can still be tested after unwinding has destroyed
	// the scope.
	ObjectHandle kept = nullptr;
	try
	{
		ObjectHandleScope scope;
		kept = scope.Store( &fShape, Display() );
		throw std::runtime_error( "unwind" );
	}
	catch ( const std::runtime_error& )
	{
	}
	EXPECT_EQ( nullptr, ObjectHandleScope::Innermost() );
	EXPECT_EQ( nullptr, ObjectHandleScope::Resolve( kept, Display() ) );
}

} // namespace
