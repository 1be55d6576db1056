/*
 * Exposes the platform's in-app purchases to Lua as the store table. Open fills that table, its
 * metatable and the metatable of transactions; the functions look the provider up again on every
 * call, so no store pointer is kept here. init selects the active store and installs the
 * transaction listener, and until a store is active the other functions stop in ActiveStore, which
 * logs the reason. Listeners live in the store's two notifiers, one for transactions and one for
 * product lists.
 */
#include "Lua/Rtt_LuaLibStore.h"

#include "Events/Rtt_StoreEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Platform/Rtt_PlatformStore.h"
#include "Runtime/Rtt_MPlatform.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

const char kNotSupported[] = "the store API is not supported on this platform";
const char kNotLoaded[] = "an available store has not been loaded by store.init()";

// The active store; null after logging why there is none. warnWithoutProvider: whether a
// missing provider is warned about (init is silent).
PlatformStore*
ActiveStore( lua_State* L, bool warnWithoutProvider = true )
{
	PlatformStoreProvider* provider = LuaLibStore::GetProvider( L );
	if ( ! provider )
	{
		if ( warnWithoutProvider ) { Lua::Warning( L, "%s", kNotSupported ); }
		return nullptr;
	}
	PlatformStore* store = provider->GetActiveStore();
	// A missing provider only warns, while a provider whose store was never selected is logged as
	// an error; both give null, so callers need a single test.
	if ( ! store ) { Lua::Error( L, "%s", kNotLoaded ); }
	return store;
}

// init( [storeName,] listener )
int
Init( lua_State* L )
{
	PlatformStoreProvider* provider = LuaLibStore::GetProvider( L );
	if ( ! provider ) { return 0; }
	int type = lua_type( L, 1 );
	// The name is optional: init( listener ) leaves it null and reads the listener at index 1,
	// init( "x", listener ) reads it at index 2. A number counts as a name because lua_tostring
	// converts it.
	bool named = LUA_TSTRING == type || LUA_TNUMBER == type;
	const char* name = named ? lua_tostring( L, 1 ) : nullptr;
	int listener = named ? 2 : 1;
	// Selecting comes before fetching, so the notifier used below belongs to the store just
	// chosen.
	provider->SetActiveStore( name );
	PlatformStore* store = provider->GetActiveStore();
	if ( ! store ) { return 0; }
	ListenerNotifier& notifier = store->GetTransactionNotifier();
	if ( Lua::IsListener( L, listener, StoreTransactionEvent::kName ) )
	{
		// The listener is in place before observing starts, so a transaction reported at once
		// finds it. The other branch reverses this: observing stops before the listener goes.
		notifier.SetListener( L, listener );
		store->StartObservingTransactions();
	}
	else
	{
		store->StopObservingTransactions();
		notifier.ReleaseListener();
	}
	return 0;
}

// loadProducts( productIdentifiers [, listener] )
int
LoadProducts( lua_State* L )
{
	PlatformStore* store = ActiveStore( L );
	if ( ! store ) { return 0; }
	ListenerNotifier& notifier = store->GetProductListNotifier();
	// The listener is replaced or dropped before the request, so one left from an earlier call
	// does not receive this call's products.
	if ( Lua::IsListener( L, 2, ProductListEvent::kName ) ) { notifier.SetListener( L, 2 ); }
	else { notifier.ReleaseListener(); }
	if ( lua_istable( L, 1 ) ) { store->LoadProducts( L, 1 ); }
	else { Lua::Error( L, "store.loadProducts() requires a product identifiers table" ); }
	return 0;
}

// purchase( products )
int
Purchase( lua_State* L )
{
	PlatformStore* store = ActiveStore( L );
	if ( ! store ) { return 0; }
	int type = lua_type( L, 1 );
	// A single identifier given as a string is accepted as well as a table; the store gets the
	// stack index and reads the argument itself.
	if ( LUA_TTABLE == type || LUA_TSTRING == type ) { store->Purchase( L, 1 ); }
	else { Lua::Warning( L, "store.purchase() expected a table as first argument (got %s)", lua_typename( L, type ) ); }
	return 0;
}

// finishTransaction( transaction )
int
FinishTransaction( lua_State* L )
{
	PlatformStore* store = ActiveStore( L );
	if ( ! store ) { return 0; }
	PlatformStoreTransaction* transaction =
		static_cast< PlatformStoreTransaction* >( Lua::CheckUserdata( L, 1, StoreTransactionEvent::kTransactionMetatable ) );
	if ( transaction ) { store->FinishTransaction( transaction ); }
	return 0;
}

int
Restore( lua_State* L )
{
	// Nothing is returned to Lua, so the only sign of a missing store is the message ActiveStore
	// logs.
	if ( PlatformStore* store = ActiveStore( L ) ) { store->RestoreCompletedTransactions(); }
	return 0;
}

// LuaLibStore.__index( store, key )
int
Index( lua_State* L )
{
	const char* key = lua_tostring( L, 2 );
	bool isActive = key && 0 == strcmp( key, "isActive" );
	bool canMakePurchases = key && 0 == strcmp( key, "canMakePurchases" );
	bool canLoadProducts = key && 0 == strcmp( key, "canLoadProducts" );
	// Other keys give nil before the provider is looked up, so reading an unknown field logs
	// nothing.
	if ( ! isActive && ! canMakePurchases && ! canLoadProducts ) { return 0; }
	PlatformStoreProvider* provider = LuaLibStore::GetProvider( L );
	PlatformStore* store = provider ? provider->GetActiveStore() : nullptr;
	// Without a provider the answer is a quiet false; with a provider but no active store it is
	// false after an error.
	if ( provider && ! store ) { Lua::Error( L, "%s", kNotLoaded ); }
	bool result = false;
	if ( store )
	{
		result = isActive || ( canMakePurchases ? store->CanMakePurchases() : store->CanLoadProducts() );
	}
	lua_pushboolean( L, result );
	return 1;
}

// store.transaction.__index( transaction, key )
int
TransactionIndex( lua_State* L )
{
	const PlatformStoreTransaction* t =
		static_cast< const PlatformStoreTransaction* >( Lua::ToUserdata( L, 1, StoreTransactionEvent::kTransactionMetatable ) );
	const char* key = lua_tostring( L, 2 );
	if ( ! t || ! key ) { return 0; }
	// Stays null both for an unknown key and for a getter that has no text, and either way the
	// script reads nil.
	const char* text = nullptr;
	if ( 0 == strcmp( key, "state" ) ) { text = PlatformStoreTransaction::StringForState( t->GetState() ); }
	else if ( 0 == strcmp( key, "errorType" ) ) { text = PlatformStoreTransaction::StringForErrorType( t->GetErrorType() ); }
	else if ( 0 == strcmp( key, "errorString" ) ) { text = t->GetErrorString(); }
	else if ( 0 == strcmp( key, "productIdentifier" ) ) { text = t->GetProductIdentifier(); }
	else if ( 0 == strcmp( key, "receipt" ) ) { text = t->GetReceipt(); }
	else if ( 0 == strcmp( key, "signature" ) ) { text = t->GetSignature(); }
	else if ( 0 == strcmp( key, "identifier" ) ) { text = t->GetIdentifier(); }
	else if ( 0 == strcmp( key, "date" ) ) { text = t->GetDate(); }
	else if ( 0 == strcmp( key, "originalReceipt" ) ) { text = t->GetOriginalReceipt(); }
	else if ( 0 == strcmp( key, "originalIdentifier" ) ) { text = t->GetOriginalIdentifier(); }
	else if ( 0 == strcmp( key, "originalDate" ) ) { text = t->GetOriginalDate(); }
	if ( ! text ) { return 0; }
	// Lua copies the text, so the string stays valid after the transaction is deleted.
	lua_pushstring( L, text );
	return 1;
}

int
TransactionGC( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	if ( void** ud = static_cast< void** >( Lua::ToKind( L, 1, StoreTransactionEvent::kTransactionMetatable ) ) )
	{
		// The userdata block holds the pointer and owns the transaction. Clearing it after the
		// delete lets a second run find null, which delete ignores.
		delete static_cast< PlatformStoreTransaction* >( *ud );
		*ud = nullptr;
	}
	return 0;
}

} // namespace

const char LuaLibStore::kName[] = "store";
const char LuaLibStore::kMetatableName[] = "LuaLibStore";

PlatformStoreProvider*
LuaLibStore::GetProvider( lua_State* L )
{
	// The provider is looked up by the context's handle, so a state lacking either the platform or
	// the context counts as having no store.
	MPlatform* platform = LuaContext::GetPlatform( L );
	LuaContext* context = LuaContext::GetContext( L );
	return ( platform && context ) ? platform->GetStoreProvider( context->GetHandle() ) : nullptr;
}

int
LuaLibStore::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] = {
		{ "init", &Init },
		{ "loadProducts", &LoadProducts },
		{ "purchase", &Purchase },
		{ "finishTransaction", &FinishTransaction },
		{ "restore", &Restore },
		{ nullptr, nullptr },
	};
	// Lua consults __index only for keys absent from the table, so init, target and the rest never
	// reach Index.
	static const luaL_Reg kMeta[] = {
		{ "__index", &Index },
		{ nullptr, nullptr },
	};
	// luaL_register leaves each table on the stack: after both calls the library table is at -2
	// and the metatable at -1, where lua_setmetatable takes it.
	luaL_register( L, kName, kFunctions );
	luaL_register( L, kMetatableName, kMeta );
	lua_setmetatable( L, -2 );

	PlatformStoreProvider* provider = GetProvider( L );
	lua_newtable( L );
	if ( provider )
	{
		for ( const std::string& name : provider->GetAvailableStoreNames() )
		{
			if ( name.empty() ) { continue; }
			lua_pushboolean( L, 1 );
			// The set is keyed by name with true as the value, so a script tests
			// availableStores[name]; without a provider the table is there but empty.
			lua_setfield( L, -2, name.c_str() );
		}
	}
	lua_setfield( L, -2, "availableStores" );
	const char* target = provider ? provider->GetTargetedStoreName() : nullptr;
	lua_pushstring( L, target ? target : "none" );
	lua_setfield( L, -2, "target" );

	static const luaL_Reg kTransaction[] = {
		{ "__index", &TransactionIndex },
		{ "__gc", &TransactionGC },
		{ nullptr, nullptr },
	};
	Lua::InitializeMetatable( L, StoreTransactionEvent::kTransactionMetatable, kTransaction );
	return 1;
}

} // namespace Rtt
