// The life of an object in the tree as Lua sees it: creation (insertion, notices, proxy,
// defaults), removal into the orphanage and return from it, and collection of orphans
// with their finalize listeners.
#include "DisplayTestSupport.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaProxyVTable.h"

#include <cstring>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

// A property table with the one method the start-up chunk's addEventListener relies on:
// _setHasListener( name, flag ), which keeps the object's listener bits.
class ListenerVTable : public LuaProxyVTable
{
	public:
		static const ListenerVTable& Instance()
		{
			// SetUp hands the address of this object to DisplayObject's static table, so it must
			// outlive the single fixture. A function-local static does, and all tests share it.
			static const ListenerVTable sTable;
			return sTable;
		}

		// The result is the number of values pushed on the Lua stack: 1 with the function for the
		// one known key, 0 with nothing pushed for another key or a null one.
		int ValueForKey( lua_State* L, const MLuaProxyable&, const char key[], bool ) const override
		{
			if ( key && 0 == strcmp( key, "_setHasListener" ) )
			{
				lua_pushcfunction( L, &SetHasListener );
				return 1;
			}
			return 0;
		}

		// Called from Lua as a method: argument 1 is the proxy table, 2 the event name, 3 the
		// flag. A missing flag reads as false and so clears the bit.
		static int SetHasListener( lua_State* L )
		{
			DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, 1 ) );
			if ( object )
			{
				object->SetHasListener( DisplayObject::ListenerMaskForName( lua_tostring( L, 2 ) ), lua_toboolean( L, 3 ) );
			}
			return 0;
		}
};

// Lua C functions are plain static functions without a fixture pointer, so they reach the running
// test through sFixture, which is set from SetUp to TearDown.
class LifecycleTest : public DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			// Installed before any test body creates an object, so that a proxy made there finds
			// _setHasListener when a script adds a listener.
			DisplayObject::SetProxyVTable( DisplayObject::kDisplayObjectProxy, &ListenerVTable::Instance() );
			MakeRuntime();
			sFixture = this;
			lua_register( L(), "reinsert", &Reinsert );
			lua_register( L(), "collect", &CollectAgain );
			lua_register( L(), "remove", &Remove );
			lua_register( L(), "newShape", &NewShape );
		}

		void TearDown() override
		{
			// The registered functions use sFixture without a null check, so no script may call
			// them from here on.
			sFixture = nullptr;
			DisplayFixture::TearDown();
			// The table is static state and would carry over into the next fixture. It is reset
			// after the base teardown, so it stays in place while that runs.
			DisplayObject::SetProxyVTable( DisplayObject::kDisplayObjectProxy, nullptr );
		}

		// Creates a shape the way display constructors do and leaves its proxy in global name.
		TestShape* Create( const char* name, GroupObject* parent = nullptr )
		{
			TestShape* shape = new TestShape( name );
			// The call leaves one value, the proxy table, on the Lua stack, and lua_setglobal pops
			// it, so the stack is level again. With a null parent the object goes to the current
			// stage.
			EXPECT_EQ( 1, LuaLibDisplay::InsertAndPushObject( L(), GetDisplay(), shape, parent ) );
			lua_setglobal( L(), name );
			return shape;
		}

		// reinsert( object ): puts the object at the end of the current stage.
		static int Reinsert( lua_State* L )
		{
			DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, 1 ) );
			if ( object ) { sFixture->Stage().InsertChild( sFixture->GetDisplay(), -1, object, false ); }
			return 0;
		}

		// collect(): a collection from inside a listener.
		static int CollectAgain( lua_State* L )
		{
			sFixture->GetDisplay().Collect( L );
			return 0;
		}

		// remove( object ): the group removal of the object from its parent.
		static int Remove( lua_State* L )
		{
			DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, 1 ) );
			GroupObject* parent = object ? object->GetParent() : nullptr;
			if ( parent ) { parent->RemoveChild( L, sFixture->GetDisplay(), object ); }
			return 0;
		}

		// newShape( name [, parent] ): a constructor as the display library has them.
		static int NewShape( lua_State* L )
		{
			GroupObject* parent = nullptr;
			// Without a table as second argument parent stays null, and the new shape lands on the
			// current stage.
			if ( lua_istable( L, 2 ) )
			{
				DisplayObject* p = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, 2 ) );
				parent = p ? p->AsGroupObject() : nullptr;
			}
			// The count of pushed values goes straight back to Lua, so the proxy becomes the
			// script's return value.
			return LuaLibDisplay::InsertAndPushObject( L, sFixture->GetDisplay(), new TestShape( lua_tostring( L, 1 ) ), parent );
		}

		DisplayObject* Global( const char* name )
		{
			lua_getglobal( L(), name );
			DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return object;
		}

		static LifecycleTest* sFixture;
};

LifecycleTest* LifecycleTest::sFixture = nullptr;

TEST_F( LifecycleTest, CreationInsertsThenNotifiesThenMakesTheProxyThenAppliesDefaults )
{
	TestGroup* parent = AddGroup( "parent" );
	// The two anchors differ from each other, so swapped axes would show, and 0.0 differs from the
	// 0.5 that the compatibility test finds when no default is applied.
	GetDisplay().GetDefaults().SetAnchorX( 0.0f );
	GetDisplay().GetDefaults().SetAnchorY( 1.0f );
	GetDisplay().GetDefaults().SetSkipsCulling( true );
	CallLog().clear();

	// The group needs a proxy table before a script can name it as the parent argument of
	// newShape.
	parent->InitProxy( L() );
	parent->GetProxy()->PushTable( L() );
	lua_setglobal( L(), "parent" );
	// Drops what making the parent's proxy logged, so that the expected list holds the calls
	// caused by newShape alone.
	CallLog().clear();

	// The leading newline puts the call on the second line of the chunk, which is why the creation
	// location below must read "test:2: " and not "test:1: ".
	Run( "\nobj = newShape( 'obj', parent )" );
	TestShape* shape = static_cast< TestShape* >( Global( "obj" ) );
	ASSERT_NE( nullptr, shape );
	EXPECT_EQ( ( std::vector< std::string >{
		"parent:InvalidateSelf(new)", "obj:AddedToParent", "obj:InitProxy", "obj:SetV1Compatibility" } ), CallLog() );

	EXPECT_EQ( parent, shape->GetParent() );
	EXPECT_EQ( "obj", ChildNames( *parent ) );
	EXPECT_FLOAT_EQ( 0.0f, shape->GetAnchorX() );
	EXPECT_FLOAT_EQ( 1.0f, shape->GetAnchorY() );
	EXPECT_TRUE( shape->IsProperty( DisplayObject::kSkipsCulling ) );
	EXPECT_FALSE( shape->IsProperty( DisplayObject::kSkipsHitTesting ) );
	EXPECT_FALSE( shape->IsV1Compatibility() );
	EXPECT_EQ( "true", Eval( "type( obj ) == 'table' and obj._proxy ~= nil" ) );
	ASSERT_NE( nullptr, shape->GetCreationLocation() );
	EXPECT_STREQ( "test:2: ", shape->GetCreationLocation() ) << "the Lua line that made it";

	// Placement comes after: the proxy and the defaults do not move the object.
	shape->Translate( 10.0f, 20.0f );
	EXPECT_FLOAT_EQ( 10.0f, shape->GetTransform().GetX() );
}

TEST_F( LifecycleTest, CompatibilityModeKeepsTheAnchorAndDefaultsToTheStage )
{
	GetDisplay().GetDefaults().SetV1Compatibility( true );
	GetDisplay().GetDefaults().SetAnchorX( 0.0f );
	TestShape* shape = Create( "obj" );
	EXPECT_EQ( &Stage(), shape->GetParent() );
	EXPECT_TRUE( shape->IsV1Compatibility() );
	EXPECT_TRUE( shape->GetTransform().IsV1Compatibility() );
	EXPECT_FLOAT_EQ( 0.5f, shape->GetAnchorX() ) << "no default anchors in compatibility mode";
}

TEST_F( LifecycleTest, RemovalParksTheObjectInTheOrphanageAndReturnBringsItBack )
{
	TestGroup* parent = AddGroup( "parent" );
	TestShape* shape = Create( "obj", parent );
	// Both kinds of focus are set first, the one for id 5 and the global one, so that the checks
	// after the removal have something to see cleared.
	Stage().SetFocus( shape, 5 );
	Stage().SetGlobalFocus( shape );
	CallLog().clear();

	Run( "remove( obj )" );
	EXPECT_EQ( ( std::vector< std::string >{ "parent:InvalidateChildren", "obj:RemovedFromParent", "obj:DidLeaveStage" } ),
		CallLog() ) << "the parent no longer lists the object when it hears of its removal";
	EXPECT_EQ( &GetDisplay().GetOrphanage(), shape->GetParent() );
	EXPECT_EQ( nullptr, Stage().GetGlobalFocus() );
	EXPECT_EQ( nullptr, Stage().GetFocus( 5 ) );
	EXPECT_EQ( 0u, shape->GetFocusId() );
	EXPECT_EQ( "true", Eval( "obj._proxy ~= nil" ) ) << "the proxy lives until collection";

	CallLog().clear();
	// The orphanage is still the parent at this point. InsertChild takes the shape out of it and
	// gives WillReturnToStage in place of the first-time notice.
	parent->InsertChild( GetDisplay(), -1, shape, false );
	EXPECT_EQ( ( std::vector< std::string >{ "parent:InvalidateSelf(new)", "obj:WillReturnToStage" } ), CallLog() )
		<< "back from the orphanage: no AddedToParent";

	// A move between two live groups brings no stage notices.
	TestGroup* other = AddGroup( "other" );
	CallLog().clear();
	other->InsertChild( GetDisplay(), -1, shape, false );
	// Both groups are invalidated, the old one for its children and the new one for itself, while
	// the shape logs nothing.
	EXPECT_EQ( ( std::vector< std::string >{ "parent:InvalidateChildren", "other:InvalidateSelf(new)" } ), CallLog() );
}

TEST_F( LifecycleTest, ObjectsHeldByADispatchWaitInTheHoldingGroup )
{
	TestShape* shape = Create( "obj" );
	// The flag is set by hand to act as a running dispatch. It sends the removed object to the
	// holding group instead of the orphanage.
	shape->SetProperty( DisplayObject::kIsHeldByDispatch, true );
	Run( "remove( obj )" );
	EXPECT_EQ( &GetDisplay().GetStageAux(), shape->GetParent() );
	GetDisplay().Collect( L() );
	EXPECT_EQ( &GetDisplay().GetStageAux(), shape->GetParent() ) << "collection leaves the holding group alone";
	EXPECT_EQ( "true", Eval( "obj._proxy ~= nil" ) );
}

TEST_F( LifecycleTest, CollectionFinalizesChildrenFirstLastChildFirstThenDeletes )
{
	// g { a, h { b, c } }
	TestGroup* g = AddGroup( "g" );
	TestShape* a = AddShape( "a", g );
	TestGroup* h = AddGroup( "h", g );
	TestShape* b = AddShape( "b", h );
	TestShape* c = AddShape( "c", h );
	// Destruction is logged just for shapes that ask for it, so the groups g and h show up below
	// as finalized but not as deleted.
	for ( TestShape* s : { a, b, c } ) { s->fLogDestruction = true; }
	g->InitProxy( L() );
	Stage().RemoveChild( L(), GetDisplay(), g );
	CallLog().clear();

	GetDisplay().Collect( L() );
	// Two passes. Finalizing starts from g's last child: h gives c, b, then h itself, then a, then
	// g. Deletion follows in forward order, a, b, c, and starts after the whole subtree has been
	// finalized.
	EXPECT_EQ( ( std::vector< std::string >{
		"c:FinalizeSelf", "b:FinalizeSelf", "h:FinalizeSelf", "a:FinalizeSelf", "g:FinalizeSelf",
		"a:deleted", "b:deleted", "c:deleted" } ), CallLog() );
	EXPECT_EQ( 0, GetDisplay().GetOrphanage().NumChildren() );
}

TEST_F( LifecycleTest, FinalizeListenersSeeTheObjectAndCutItsProxy )
{
	Create( "obj" );
	Run( "events = {}\n"
		"obj:addEventListener( 'finalize', function( e ) events[#events + 1] = e.name .. ':' .. tostring( e.target == obj ) end )\n"
		"remove( obj )" );
	GetDisplay().Collect( L() );
	// A single entry shows that the listener ran once, and "true" that the event's target is the
	// very table the script holds.
	EXPECT_EQ( "finalize:true", Eval( "table.concat( events, ',' )" ) );
	// rawget skips the metatable, so the check sees the table's own field and not a value supplied
	// by a lookup method.
	EXPECT_EQ( "nil", Eval( "rawget( obj, '_proxy' )" ) ) << "the table is cut loose";
	EXPECT_EQ( 0, GetDisplay().GetOrphanage().NumChildren() );
}

TEST_F( LifecycleTest, AFinalizeListenerThatReinsertsTheObjectKeepsItAlive )
{
	TestShape* shape = Create( "obj" );
	// A second orphan makes the collector go on after the first one has left the orphanage in the
	// middle of the pass. The count must still reach 0.
	Create( "other" );
	Run( "obj:addEventListener( 'finalize', function( e ) reinsert( e.target ) end )\n"
		"remove( obj ); remove( other )" );
	ASSERT_EQ( 2, GetDisplay().GetOrphanage().NumChildren() );

	GetDisplay().Collect( L() );
	EXPECT_EQ( 0, GetDisplay().GetOrphanage().NumChildren() );
	// ASSERT, not EXPECT: had the shape been deleted, the lines below would use a dangling
	// pointer.
	ASSERT_EQ( &Stage(), shape->GetParent() ) << "back in the tree, not deleted";
	// Surviving does not restore the link to Lua: the proxy is cut even though the object lives
	// on, so the rest of the test works through the C++ pointer.
	EXPECT_EQ( nullptr, shape->GetProxy() );

	// It can still be used, and removed and collected for good later.
	shape->Translate( 1.0f, 1.0f );
	Walk();
	shape->fLogDestruction = true;
	Stage().RemoveChild( L(), GetDisplay(), shape );
	CallLog().clear();
	GetDisplay().Collect( L() );
	// The listener went with the proxy, so nothing puts the shape back this time and it is
	// finalized and deleted in one collection.
	EXPECT_EQ( ( std::vector< std::string >{ "obj:FinalizeSelf", "obj:deleted" } ), CallLog() );
}

TEST_F( LifecycleTest, ACollectionInsideAFinalizeListenerReturnsAtOnce )
{
	Create( "a" );
	Create( "b" );
	Run( "depth = 0\n"
		"a:addEventListener( 'finalize', function() collect(); depth = depth + 1 end )\n"
		"remove( a ); remove( b )" );
	GetDisplay().Collect( L() );
	// The listener got past its nested collect() and ran once. A nested pass that finalized a
	// again would have raised the count above 1.
	EXPECT_EQ( "1", Eval( "depth" ) );
	EXPECT_EQ( 0, GetDisplay().GetOrphanage().NumChildren() );
	// The mark that turns nested calls away must be cleared when the outer collection ends, or
	// later collections would do nothing.
	EXPECT_FALSE( GetDisplay().IsCollecting() );
}

TEST_F( LifecycleTest, ListenerBitsFollowTheStartupChunksListeners )
{
	TestShape* shape = Create( "obj" );
	Run( "f = function() end\nobj:addEventListener( 'touch', f )\nobj:addEventListener( 'enterFrame', f )" );
	// The mask is compared whole, so a stray bit from 'enterFrame' would fail the test too.
	EXPECT_EQ( DisplayObject::kTouchListener, shape->GetListenerMask() ) << "names outside the table change nothing";
	Run( "obj:removeEventListener( 'touch', f )" );
	EXPECT_EQ( 0, shape->GetListenerMask() );
}

TEST_F( LifecycleTest, DispatchEventSetsTheTargetAndReportsHandling )
{
	TestShape* shape = Create( "obj" );
	Run( "obj:addEventListener( 'custom', function( e ) seen = ( e.target == obj ); return true end )" );

	struct CustomEvent : public MEvent
	{
		const char* Name() const override { return "custom"; }
	};
	// The listener's "return true" is what makes the event count as handled.
	EXPECT_TRUE( shape->DispatchEventHandled( L(), CustomEvent() ) );
	EXPECT_EQ( "true", Eval( "seen" ) );

	// Lives on the C++ stack and is never inserted or given a proxy, so the dispatch has no Lua
	// table to call. It must return 0 and leave the Lua stack at the same height.
	TestShape loose( "loose" );
	int top = lua_gettop( L() );
	EXPECT_EQ( 0, loose.DispatchEvent( L(), CustomEvent() ) );
	EXPECT_EQ( top, lua_gettop( L() ) ) << "no proxy: nothing pushed";
}

} // namespace
