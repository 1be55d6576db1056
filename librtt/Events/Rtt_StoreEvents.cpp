/*
 * Hands store results to Lua and manages who owns them. Both events delete what they hold when
 * destroyed. A product list is only read by Push, so it can be pushed repeatedly, whereas a
 * transaction moves into a userdata on the first push.
 */
#include "Events/Rtt_StoreEvents.h"

#include "Lua/Rtt_Lua.h"
#include "Platform/Rtt_PlatformStore.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// Expects the target table on top of the stack. A null value becomes an empty string, because
// setting nil would leave the key absent.
void
SetString( lua_State* L, const char* key, const char* value )
{
	lua_pushstring( L, value ? value : "" );
	lua_setfield( L, -2, key );
}

} // namespace

const char ProductListEvent::kName[] = "productList";

ProductListEvent::~ProductListEvent()
{
	delete fList;
}

int
ProductListEvent::Push( lua_State* L ) const
{
	Lua::NewEvent( L, kName );
	// A null list still gives an empty "products" table, so scripts can iterate without a nil
	// check.
	int count = fList ? fList->GetCount() : 0;
	lua_createtable( L, count, 0 );
	for ( int i = 0; i < count; i++ )
	{
		lua_createtable( L, 0, 7 );
		SetString( L, "title", fList->GetTitle( i ) );
		SetString( L, "description", fList->GetDescription( i ) );
		lua_pushnumber( L, fList->GetPrice( i ) );
		lua_setfield( L, -2, "price" );
		SetString( L, "localizedPrice", fList->GetLocalizedPrice( i ) );
		SetString( L, "productIdentifier", fList->GetProductIdentifier( i ) );
		SetString( L, "priceLocale", fList->GetPriceLocale( i ) );
		SetString( L, "priceCurrencyCode", fList->GetPriceCurrencyCode( i ) );
		// Lua arrays start at 1, so product 0 is stored at index 1. This also pops the product
		// table, leaving "products" on top for the next round.
		lua_rawseti( L, -2, i + 1 );
	}
	lua_setfield( L, -2, "products" );
	return 1;
}

const char StoreTransactionEvent::kName[] = "storeTransaction";
const char StoreTransactionEvent::kTransactionMetatable[] = "store.transaction";

StoreTransactionEvent::~StoreTransactionEvent()
{
	// Still set only if no push has handed the transaction over; otherwise this deletes null,
	// which does nothing.
	delete fTransaction;
}

int
StoreTransactionEvent::Push( lua_State* L ) const
{
	Lua::NewEvent( L, kName );
	// A second push of the same event finds null here and gives a table without "transaction".
	if ( fTransaction )
	{
		Lua::PushUserdata( L, fTransaction, kTransactionMetatable );
		fTransaction = nullptr; // the userdata's __gc deletes it
		lua_setfield( L, -2, "transaction" );
	}
	return 1;
}

} // namespace Rtt
