/*
 * Stores a products response as entries for the list getters, and adds the unknown identifiers and
 * a failure flag to the event table pushed to Lua.
 */
#include "Rtt_AppleProductList.h"

#include <lua.hpp>

namespace Rtt
{

AppleProductList::AppleProductList( const std::vector< HostStoreProduct >& products )
{
	for ( const HostStoreProduct& product : products )
	{
		// The two computed strings are kept because the getters hand out c_str() pointers into the
		// entry.
		fProducts.push_back( Entry{ product, product.LocalizedPrice(), product.CurrencyCode() } );
	}
}

AppleProductsLoadedEvent::AppleProductsLoadedEvent( AppleProductList* list, const std::vector< std::string >& invalid, bool failed )
:	ProductListEvent( list ),
	fInvalid( invalid ),
	fFailed( failed )
{
}

int
AppleProductsLoadedEvent::Push( lua_State* L ) const
{
	ProductListEvent::Push( L );
	lua_createtable( L, (int)fInvalid.size(), 0 );
	for ( size_t i = 0; i < fInvalid.size(); i++ )
	{
		lua_pushstring( L, fInvalid[i].c_str() );
		// Pops the string; fInvalid[0] lands at Lua index 1.
		lua_rawseti( L, -2, (int)i + 1 );
	}
	lua_setfield( L, -2, "invalidProducts" );
	if ( fFailed )
	{
		lua_pushboolean( L, 1 );
		lua_setfield( L, -2, "isError" );
	}
	return 1;
}

} // namespace Rtt
