/*
 * Gives the store bases their neutral behaviour: a provider without an active or targeted store, a
 * lookup in the names its derived class added, and the texts for transaction states and error
 * types.
 */
#include "Platform/Rtt_PlatformStore.h"

#include <cstring>

namespace Rtt
{

PlatformStoreProvider::PlatformStoreProvider( const LuaStateHandle& handle )
:	fHandle( handle ),
	fAvailableStoreNames()
{
}

PlatformStoreProvider::~PlatformStoreProvider()
{
}

void
PlatformStoreProvider::SetActiveStore( const char* )
{
}

PlatformStore*
PlatformStoreProvider::GetActiveStore() const
{
	return nullptr;
}

const char*
PlatformStoreProvider::GetTargetedStoreName() const
{
	return nullptr;
}

bool
PlatformStoreProvider::IsStoreAvailable( const char* storeName ) const
{
	if ( ! storeName || '\0' == *storeName ) { return false; }
	for ( const std::string& name : fAvailableStoreNames )
	{
		if ( name == storeName ) { return true; }
	}
	return false;
}

PlatformStore::PlatformStore( const LuaStateHandle& handle )
:	fTransactionNotifier( handle, true ),
	fProductListNotifier( handle, false )
{
}

PlatformStore::~PlatformStore()
{
}

const char*
PlatformStoreTransaction::StringForState( int state )
{
	static const char* const kNames[] = { "purchasing", "purchased", "failed", "restored", "cancelled", "refunded" };
	// The table has no entry for state 0, hence the shift by one: state 3 reads kNames[2],
	// "failed", while 0 and 7 give "undefined".
	return ( state >= 1 && state <= 6 ) ? kNames[state - 1] : "undefined";
}

const char*
PlatformStoreTransaction::StringForErrorType( int errorType )
{
	static const char* const kNames[] = { "none", "unknown", "invalidClient", "cancelled", "invalidPayment",
		"paymentNotAllowed", "restoreFailed" };
	// No shift here, as 0 has its own text: 3 gives "cancelled", and 7 gives the same "unknown" as
	// 1.
	return ( errorType >= 0 && errorType <= 6 ) ? kNames[errorType] : "unknown";
}

} // namespace Rtt
