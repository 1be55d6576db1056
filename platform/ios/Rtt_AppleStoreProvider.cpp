/*
 * Carries store calls from Lua to the payment queue and brings the answers back as events. The
 * provider creates one store, the store reads identifiers off the Lua stack, and its manager
 * passes them to the queue. Results are scheduled on the store's two notifiers, one for product
 * lists and one for transactions. Transaction updates reach the manager as a queue observer, so
 * observing must be started first; product answers come through a callback and do not depend on
 * it.
 */
#include "Rtt_AppleStoreProvider.h"

#include "Rtt_AppleProductList.h"
#include "Rtt_AppleStoreTransaction.h"

#include "Events/Rtt_StoreEvents.h"
#include "Lua/Rtt_LuaContext.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>

namespace Rtt
{

namespace
{

// The text of a string or number at index; false for anything else.
bool
TextAt( lua_State* L, int index, std::string& text )
{
	// The type is checked first because lua_tolstring turns a number into a string in its stack
	// slot: 42 is read as "42" there, while a table the value was fetched from stays unchanged.
	// Taking the length keeps embedded zero bytes.
	int type = lua_type( L, index );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return false; }
	size_t length = 0;
	const char* value = lua_tolstring( L, index, &length );
	text.assign( value, length );
	return true;
}

} // namespace

// ----------------------------------------------------------------------------
// AppleStoreManager
// ----------------------------------------------------------------------------

AppleStoreManager::AppleStoreManager( AppleStore& owner, HostStoreSimulation& queue )
:	fOwner( owner ),
	fQueue( queue )
{
}

// The queue holds a pointer to this observer and the request callbacks capture this, so both ties
// are cut before the members go.
AppleStoreManager::~AppleStoreManager()
{
	fQueue.RemoveObserver( this );
	for ( int request : fRequests ) { fQueue.CancelRequest( request ); }
}

void
AppleStoreManager::StartObserving()
{
	// Registered exactly once; a new registration hears the unfinished transactions again.
	fQueue.RemoveObserver( this );
	fQueue.AddObserver( this );
}

// Ends transaction updates only; product requests under way are still answered.
void
AppleStoreManager::StopObserving()
{
	fQueue.RemoveObserver( this );
}

void
AppleStoreManager::LoadProducts( const std::vector< std::string >& identifiers )
{
	// The answer comes at a later turn, by when the request's number is known.
	std::shared_ptr< int > number = std::make_shared< int >( 0 );
	*number = fQueue.RequestProducts( identifiers, [this, number]( bool ok, const std::vector< HostStoreProduct >& products,
		const std::vector< std::string >& invalid, const std::string& )
	{
		// The number sits in a shared holder because the callback is built before RequestProducts
		// returns it. Once answered, the request must not be cancelled by the destructor.
		fRequests.erase( *number );
		ListenerNotifier& notifier = fOwner.GetProductListNotifier();
		if ( ! ok )
		{
			notifier.ScheduleDispatch( new AppleProductsLoadedEvent( nullptr, std::vector< std::string >(), true ) );
			return;
		}
		for ( const HostStoreProduct& product : products ) { fProducts[product.identifier] = product; }
		notifier.ScheduleDispatch( new AppleProductsLoadedEvent( new AppleProductList( products ), invalid, false ) );
	} );
	fRequests.insert( *number );
}

void
AppleStoreManager::Purchase( const std::vector< std::string >& identifiers )
{
	fQueue.AddPayments( identifiers );
}

void
AppleStoreManager::UpdatedTransactions( const std::vector< HostStoreTransaction >& transactions )
{
	for ( const HostStoreTransaction& t : transactions )
	{
		bool reported = HostStoreTransaction::kPurchased == t.state || HostStoreTransaction::kFailed == t.state
			|| HostStoreTransaction::kRestored == t.state;
		if ( ! reported ) { continue; } // purchasing and deferred produce nothing
		fOwner.GetTransactionNotifier().ScheduleDispatch( new StoreTransactionEvent( new AppleStoreTransaction( &t ) ) );
	}
}

// A failed restore travels as a transaction event, so the listener for purchases hears of it too.
void
AppleStoreManager::RestoreFailed( const std::string& message )
{
	fOwner.GetTransactionNotifier().ScheduleDispatch( new StoreTransactionEvent( new AppleStoreErrorTransaction( message ) ) );
}

// ----------------------------------------------------------------------------
// AppleStore
// ----------------------------------------------------------------------------

AppleStore::AppleStore( const LuaStateHandle& handle, HostStoreSimulation& queue )
:	PlatformStore( handle ),
	fQueue( queue ),
	fManager( new AppleStoreManager( *this, queue ) )
{
}

AppleStore::~AppleStore()
{
}

void
AppleStore::LoadProducts( lua_State* L, int index )
{
	// Anything but a table with at least one array element requests nothing, and no event follows.
	if ( ! lua_istable( L, index ) ) { return; }
	int count = (int)lua_objlen( L, index );
	if ( count < 1 ) { return; }
	std::vector< std::string > identifiers;
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, index, i );
		std::string text;
		// Entries that are not text are skipped and repeats dropped, keeping first-seen order: {
		// "a", 5, true, "a" } requests "a" and "5".
		if ( TextAt( L, -1, text ) && std::find( identifiers.begin(), identifiers.end(), text ) == identifiers.end() )
		{
			identifiers.push_back( text );
		}
		lua_pop( L, 1 );
	}
	fManager->LoadProducts( identifiers );
}

void
AppleStore::Purchase( lua_State* L, int index )
{
	std::vector< std::string > identifiers;
	std::string text;
	if ( lua_istable( L, index ) )
	{
		int count = (int)lua_objlen( L, index );
		for ( int i = 1; i <= count; i++ )
		{
			lua_rawgeti( L, index, i );
			// An entry may be a table with a productIdentifier field or plain text. Repeats are
			// kept, since they make up the quantity: { "a", { productIdentifier = "b" }, "a" }
			// passes on a, b, a, which is two of a and one of b.
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "productIdentifier" );
				if ( TextAt( L, -1, text ) ) { identifiers.push_back( text ); }
				lua_pop( L, 1 );
			}
			else if ( TextAt( L, -1, text ) )
			{
				identifiers.push_back( text );
			}
			lua_pop( L, 1 );
		}
	}
	else if ( TextAt( L, index, text ) )
	{
		identifiers.push_back( text );
	}
	fManager->Purchase( identifiers );
}

void
AppleStore::FinishTransaction( PlatformStoreTransaction* transaction )
{
	// A null transaction, one of another class, or one without a queued transaction behind it
	// gives null here and finishes nothing.
	const AppleStoreTransaction* t = dynamic_cast< const AppleStoreTransaction* >( transaction );
	const HostStoreTransaction* queued = t ? t->GetTransaction() : nullptr;
	if ( queued ) { fQueue.FinishTransaction( queued->identifier ); }
}

// ----------------------------------------------------------------------------
// AppleStoreProvider
// ----------------------------------------------------------------------------

const char AppleStoreProvider::kStoreName[] = "apple";

AppleStoreProvider::AppleStoreProvider( const LuaStateHandle& handle, HostStoreSimulation& queue )
:	PlatformStoreProvider( handle ),
	fQueue( queue ),
	fActiveStore()
{
	// Without a runtime behind the Lua state the name is not offered.
	if ( LuaContext::GetRuntime( handle.Dereference() ) ) { AddAvailableStoreName( kStoreName ); }
}

AppleStoreProvider::~AppleStoreProvider()
{
}

void
AppleStoreProvider::SetActiveStore( const char* storeName )
{
	// The first store made stays for the provider's lifetime, so pointers from GetActiveStore
	// remain valid that long. A call that made none can be repeated.
	if ( fActiveStore ) { return; }
	// A null or empty name selects the default store.
	const char* name = ( storeName && *storeName ) ? storeName : kStoreName;
	if ( IsStoreAvailable( name ) && LuaContext::GetRuntime( GetHandle().Dereference() ) )
	{
		fActiveStore.reset( new AppleStore( GetHandle(), fQueue ) );
	}
}

} // namespace Rtt
