/*
 * Connects engine objects to the Lua tables that scripts hold. Building a proxy makes a userdata
 * and a table that refers to it, and a registry reference keeps both alive; PushObject has this
 * done on first use. Script reads and writes arrive in Index and NewIndex, which find the proxy
 * through the table's raw field and ask its property tables. Either side can end the link:
 * Invalidate starts from the proxy and its table, Finalize from the collected userdata, and both
 * detach the object through ReleaseObject.
 */
#include "Lua/Rtt_LuaProxy.h"

#include "Lua/Rtt_LuaLibSystem.h"

#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxyConstant.h"
#include "Lua/Rtt_LuaProxyVTable.h"
#include "Lua/Rtt_MLuaProxyable.h"

namespace Rtt
{

const char LuaProxy::kProxyMetatableName[] = "Proxy";

namespace
{

const char kProxyField[] = "_proxy";
const char kClassField[] = "_class";

// The pointer held by a "Proxy" userdata, or null for anything else.
LuaProxy*
ProxyFromUserdata( lua_State* L, int index )
{
	return static_cast< LuaProxy* >( Lua::ToUserdata( L, index, LuaProxy::kProxyMetatableName ) );
}

} // namespace

// ----------------------------------------------------------------------------

void
LuaProxy::InitializeMetatable( lua_State* L )
{
	Lua::InitializeGCMetatable( L, kProxyMetatableName, &Finalize );
}

void
LuaProxy::OpenLibrary( lua_State* L, Runtime& )
{
	OpenLibrary( L );
}

void
LuaProxy::OpenLibrary( lua_State* L )
{
	InitializeMetatable( L );
	LuaProxyConstant::InitializeMetatable( L );

	LuaLibSystem::PushTable( L );
	static const luaL_Reg kFunctions[] =
	{
		{ "__proxyindex", &Index },
		{ "__proxynewindex", &NewIndex },
		{ "__proxyregister", &Register },
		{ nullptr, nullptr }
	};
	for ( const luaL_Reg* f = kFunctions; f->name; ++f )
	{
		lua_pushcfunction( L, f->func );
		lua_setfield( L, -2, f->name );
	}
	lua_pop( L, 1 );
}

bool
LuaProxy::IsProxy( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) ) { return false; }
	// The push below shifts relative indices: -1 would then name the key instead of the table.
	index = Lua::Normalize( L, index );
	lua_pushstring( L, kProxyField );
	lua_rawget( L, index );
	// Any userdata counts here, while ToProxy also checks the metatable, so a table can pass this
	// test and still yield a null proxy.
	bool result = lua_isuserdata( L, -1 );
	lua_pop( L, 1 );
	return result;
}

LuaProxy*
LuaProxy::ToProxy( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) )
	{
		luaL_error( L, "ERROR: table expected. If this is a function call, you might have used '.' instead of ':'" );
		return nullptr;
	}
	index = Lua::Normalize( L, index );
	lua_pushstring( L, kProxyField );
	lua_rawget( L, index );
	LuaProxy* proxy = ProxyFromUserdata( L, -1 );
	lua_pop( L, 1 );
	return proxy;
}

MLuaProxyable*
LuaProxy::ToObject( lua_State* L, int index )
{
	LuaProxy* proxy = ToProxy( L, index );
	return proxy ? proxy->Object() : nullptr;
}

LuaProxy*
LuaProxy::CheckProxy( lua_State* L, int index )
{
	return static_cast< LuaProxy* >( Lua::CheckUserdata( L, index, kProxyMetatableName ) );
}

int
LuaProxy::Index( lua_State* L )
{
	LuaProxy* proxy = ToProxy( L, 1 );
	MLuaProxyable* object = proxy ? proxy->Object() : nullptr;
	// With no object attached nothing is pushed, which Lua reads as nil.
	if ( ! object ) { return 0; }

	if ( lua_isnoneornil( L, 2 ) )
	{
		return luaL_error( L, "ERROR: nil key supplied for property lookup." );
	}
	// Only real strings become a key. For object[1] the property tables get null, and the number
	// itself is looked up in the class below.
	const char* key = ( LUA_TSTRING == lua_type( L, 2 ) ) ? lua_tostring( L, 2 ) : nullptr;

	int n = proxy->Delegate().ValueForKey( L, *object, key );
	// The object's own table answers first, so an extension only supplies keys that table leaves
	// unanswered. NewIndex asks in the opposite order.
	if ( 0 == n && proxy->GetExtensionDelegate() )
	{
		n = proxy->GetExtensionDelegate()->ValueForKey( L, *object, key );
	}
	if ( 0 == n )
	{
		// The class table: metamethods apply, and non-string keys reach it too.
		lua_getfield( L, 1, kClassField );
		if ( lua_istable( L, -1 ) || lua_isuserdata( L, -1 ) )
		{
			lua_pushvalue( L, 2 );
			lua_gettable( L, -2 );
		}
		else
		{
			lua_pushnil( L );
		}
		// The class lookup counts as one value even when it gave nil.
		n = 1;
	}
	return n;
}

int
LuaProxy::NewIndex( lua_State* L )
{
	LuaProxy* proxy = ToProxy( L, 1 );
	MLuaProxyable* object = proxy ? proxy->Object() : nullptr;
	if ( ! object ) { return 0; }

	// The key's text from a copy: converting a number in place would change the key
	// that the raw store below uses.
	lua_pushvalue( L, 2 );
	// The pointer belongs to the string on the stack, so the copy has to stay there while the
	// setters run. For object[5] they see the text "5", while index 2 still holds the number.
	const char* key = ( LUA_TSTRING == lua_type( L, -1 ) || LUA_TNUMBER == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
	int keyCopy = lua_gettop( L );

	bool handled = false;
	if ( proxy->GetExtensionDelegate() )
	{
		handled = proxy->GetExtensionDelegate()->SetValueForKey( L, *object, key, 3 );
	}
	if ( ! handled )
	{
		handled = proxy->Delegate().SetValueForKey( L, *object, key, 3 );
	}
	// Drops the copy and whatever a setter left above it: with three arguments the copy is at 4,
	// and the top goes back to 3.
	lua_settop( L, keyCopy - 1 );

	if ( ! handled )
	{
		// A field of the game's own: stored in the proxy table, where ordinary lookup finds
		// it without reaching __index again.
		lua_pushvalue( L, 2 );
		lua_pushvalue( L, 3 );
		lua_rawset( L, 1 );
	}
	return 0;
}

int
LuaProxy::Register( lua_State* L )
{
	bool result = false;
	// lua_isstring accepts numbers too, so a class registered under 7 is stored as "7". The copy
	// keeps the caller's argument from being converted in place.
	if ( lua_isstring( L, 1 ) && lua_istable( L, 2 ) )
	{
		lua_pushvalue( L, 1 );
		const char* name = lua_tostring( L, -1 ); // a number becomes its text
		lua_pushvalue( L, 2 );
		lua_setfield( L, LUA_REGISTRYINDEX, name );
		lua_pop( L, 1 );
		result = true;
	}
	lua_pushboolean( L, result );
	return 1;
}

int
LuaProxy::Finalize( lua_State* L )
{
	LuaProxy* proxy = ProxyFromUserdata( L, 1 );
	if ( proxy )
	{
		// The userdata stays in the heap until its memory is reclaimed: clear it so that a
		// resurrected reference cannot reach the deleted proxy.
		*static_cast< void** >( lua_touserdata( L, 1 ) ) = nullptr;
		// The object is told before the delete, while the proxy it may refer to still exists.
		proxy->ReleaseObject();
		delete proxy;
	}
	return 0;
}

int
LuaProxy::PushObject( lua_State* L, MLuaProxyable* object )
{
	LuaProxy* proxy = nullptr;
	if ( object )
	{
		proxy = object->GetProxy();
		if ( ! proxy )
		{
			object->InitProxy( L );
			// Asked again because InitProxy need not make a proxy; a null result ends as nil.
			proxy = object->GetProxy();
		}
	}
	if ( proxy ) { proxy->PushTable( L ); } else { lua_pushnil( L ); }
	return 1;
}

bool
LuaProxy::DispatchEventHandled( lua_State* L, MLuaProxyable& object, const MEvent& event )
{
	int top = lua_gettop( L );
	PushObject( L, &object );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_settop( L, top );
		return false;
	}
	lua_getfield( L, -1, "dispatchEvent" );
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_settop( L, top );
		return false;
	}
	lua_insert( L, -2 ); // dispatchEvent, table
	// With top at 3, the function is at 4, the object's table at 5 and the event at 6, so an event
	// that pushes one value gives narg 2.
	int narg = 1 + event.Push( L );
	// The receiving object is the event's target, as for any display-object dispatch.
	if ( narg > 1 && lua_istable( L, top + 3 ) )
	{
		lua_pushvalue( L, top + 2 );
		lua_setfield( L, top + 3, "target" );
	}
	// A failed call short-circuits the test, so the stack top is read as a result only after a
	// call that succeeded.
	bool handled = ( 0 != LuaContext::DoCall( L, narg, 1 ) ) || lua_toboolean( L, -1 );
	lua_settop( L, top );
	return handled;
}

// ----------------------------------------------------------------------------

LuaProxy::LuaProxy( lua_State* L, MLuaProxyable& object, const LuaProxyVTable& vtable, const char* className )
:	fObject( &object ),
	fDelegate( &vtable ),
	fExtensionDelegate( nullptr ),
	fTableRef( LUA_NOREF )
{
	// CreateTable expects this userdata on the stack top. After the pop below it lives on through
	// the table's _proxy field, and the table through the registry reference.
	Lua::PushUserdata( L, this, kProxyMetatableName );
	CreateTable( L, className );
	lua_pop( L, 1 );
}

LuaProxy::~LuaProxy()
{
}

void
LuaProxy::CreateTable( lua_State* L, const char* className )
{
	int userdata = lua_gettop( L );
	lua_createtable( L, 0, 2 );
	// Taken while the new table is on the stack top, which is the value AcquireTableRef refers to.
	// A reference already held stays with its earlier table.
	if ( LUA_NOREF == fTableRef ) { AcquireTableRef( L ); }

	lua_pushvalue( L, userdata );
	lua_setfield( L, -2, kProxyField );

	// The class is looked up once, here: registering another table under the same name later does
	// not change existing proxies.
	if ( className ) { lua_getfield( L, LUA_REGISTRYINDEX, className ); } else { lua_pushnil( L ); }
	lua_setfield( L, -2, kClassField );

	Lua::PushRuntime( L );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "_proxy" );
		if ( lua_istable( L, -1 ) )
		{
			// The stack holds userdata, table, Runtime and its _proxy, so -3 is the new table.
			// Without a Runtime table or that field, the proxy table gets no metatable.
			lua_setmetatable( L, -3 );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
	lua_settop( L, userdata );
}

int
LuaProxy::PushTable( lua_State* L ) const
{
	lua_rawgeti( L, LUA_REGISTRYINDEX, fTableRef );
	return 1;
}

void
LuaProxy::AcquireTableRef( lua_State* L )
{
	if ( LUA_NOREF == fTableRef )
	{
		// luaL_ref pops what it stores, so a copy is given and the caller's value stays.
		lua_pushvalue( L, -1 );
		fTableRef = luaL_ref( L, LUA_REGISTRYINDEX );
	}
}

void
LuaProxy::ReleaseTableRef( lua_State* L )
{
	// luaL_unref ignores LUA_NOREF, so a second release has no effect.
	luaL_unref( L, LUA_REGISTRYINDEX, fTableRef );
	fTableRef = LUA_NOREF;
}

void
LuaProxy::Invalidate( lua_State* L )
{
	// A table that scripts still hold becomes an ordinary one, and fields the game stored in it
	// remain. The registry reference is kept until ReleaseTableRef.
	if ( LUA_NOREF != fTableRef && LUA_REFNIL != fTableRef )
	{
		PushTable( L );
		if ( lua_istable( L, -1 ) )
		{
			lua_pushnil( L );
			lua_setmetatable( L, -2 );
			lua_pushstring( L, kProxyField );
			lua_pushnil( L );
			lua_rawset( L, -3 );
			lua_pushstring( L, kClassField );
			lua_pushnil( L );
			lua_rawset( L, -3 );
		}
		lua_pop( L, 1 );
	}
	ReleaseObject();
}

void
LuaProxy::ReleaseObject()
{
	MLuaProxyable* object = fObject;
	// Cleared before the object is told, so a nested call finds null and does not notify it twice.
	fObject = nullptr;
	if ( object ) { object->ReleaseProxy(); }
}

} // namespace Rtt
