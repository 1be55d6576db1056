#include "AppleIAPLibrary.h"

#include "AppleIAPRecords.h"

#include "Events/Rtt_LumoraEvent.h"
#include "File/Rtt_Base64.h"
#include "Log/Rtt_Log.h"
#include "LumoraRuntime.h"
#include "platform/host/Rtt_HostScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Lumora
{
namespace AppleIAP
{

namespace
{

const char kModuleName[] = "plugin.apple.iap";
const char kObserverMetatable[] = "AppleIAP-FF02A024808F";
const char kStoreMetatable[] = "LuaLibStore";
// The offer-code redemption sheet's name on the root view controller's record.
const char kCodeSheetView[] = "plugin.apple.iap.codeRedemptionSheet";

Rtt::HostServices&
Services()
{
	return Rtt::HostServices::Shared();
}

Rtt::HostStoreSimulation&
Store()
{
	return Services().Get< Rtt::HostStoreSimulation >();
}

// A listener reference that one answer owns. Dropped without being dispatched (the run
// ended first), it frees its record without touching Lua.
struct Listener
{
	explicit Listener( LumoraLuaRef r ) : ref( r ) {}
	~Listener() { LumoraLuaDeleteRef( nullptr, ref ); }
	Listener( const Listener& ) = delete;
	Listener& operator=( const Listener& ) = delete;

	// Dispatches the event on the stack top and releases the reference.
	void Dispatch( lua_State* L )
	{
		LumoraLuaRef r = ref;
		ref = nullptr;
		struct Release
		{
			lua_State* L;
			LumoraLuaRef ref;
			~Release() { LumoraLuaDeleteRef( L, ref ); }
		} release{ L, r };
		LumoraLuaDispatchEvent( L, r, 0 );
	}

	LumoraLuaRef ref;
};

// The module's observer of the simulated payment queue: the listeners the game set and the
// products that product lists delivered.
class Observer : public Rtt::HostStoreObserver, public std::enable_shared_from_this< Observer >
{
	public:
		explicit Observer( lua_State* L ) : fL( L ) {}

		~Observer() override
		{
			Stop();
			LumoraLuaDeleteRef( fL, fTransactionListener );
			LumoraLuaDeleteRef( fL, fDeferredListener );
		}

	public:
		void Start()
		{
			Stop();
			Store().AddObserver( this );
			fAttached = true;
		}

		void Stop()
		{
			if ( fAttached ) { Store().RemoveObserver( this ); }
			fAttached = false;
		}


		// Replaces the transaction listener (null: none); answers the new generation, which
		// the operations that init queues compare with the current one.
		unsigned SetTransactionListener( lua_State* L, LumoraLuaRef listener )
		{
			LumoraLuaDeleteRef( L, fTransactionListener );
			fTransactionListener = listener;
			return ++fGeneration;
		}
		unsigned GetGeneration() const { return fGeneration; }

		void SetDeferredListener( lua_State* L, LumoraLuaRef listener )
		{
			LumoraLuaDeleteRef( L, fDeferredListener );
			fDeferredListener = listener;
		}

		std::map< std::string, Rtt::HostStoreProduct >& LoadedProducts() { return fLoadedProducts; }

		// Queues the event for the transaction listener held when it runs; fill sets the
		// event's fields (the event is on the stack top). With a generation, the event is
		// dropped when the listener was set again in between.
		void Send( const char* name, std::function< void( lua_State* ) > fill, unsigned generation = 0 )
		{
			std::weak_ptr< Observer > weak = shared_from_this();
			Services().Deliver( [weak, name, fill, generation]( lua_State* L )
			{
				std::shared_ptr< Observer > self = weak.lock();
				if ( ! self || ! self->fTransactionListener ) { return; }
				if ( generation && generation != self->fGeneration ) { return; }
				LumoraLuaNewEvent( L, name );
				fill( L );
				LumoraLuaDispatchEvent( L, self->fTransactionListener, 0 );
			} );
		}

	public:
		void UpdatedTransactions( const std::vector< Rtt::HostStoreTransaction >& transactions ) override
		{
			for ( const Rtt::HostStoreTransaction& t : transactions )
			{
				bool reported = Rtt::HostStoreTransaction::kPurchased == t.state || Rtt::HostStoreTransaction::kFailed == t.state
					|| Rtt::HostStoreTransaction::kRestored == t.state;
				if ( ! reported ) { continue; }
				Send( "storeTransaction", [t]( lua_State* L )
				{
					PushTransaction( L, t );
					lua_setfield( L, -2, "transaction" );
				} );
			}
		}

		void RestoreFailed( const std::string& message ) override
		{
			Send( "storeTransaction", [message]( lua_State* L ) { PushRestore( L, "failed", &message ); } );
		}

		void RestoreCompleted() override
		{
			Send( "storeTransaction", []( lua_State* L ) { PushRestore( L, "restoreCompleted", nullptr ); } );
		}

		// With a deferred-purchases listener the payment waits for proceedToPayment; the
		// listener held when the event is delivered hears it.
		bool ShouldAddStorePayment( const Payment& payment, const Rtt::HostStoreProduct& product ) override
		{
			if ( ! fDeferredListener ) { return true; }
			std::weak_ptr< Observer > weak = shared_from_this();
			Services().Deliver( [weak, payment, product]( lua_State* L )
			{
				std::shared_ptr< Observer > self = weak.lock();
				if ( ! self || ! self->fDeferredListener ) { return; }
				LumoraLuaNewEvent( L, "appStorePurchase" );
				pushProductTable( L, &product );
				lua_setfield( L, -2, "product" );
				PushPayment( L, payment );
				lua_setfield( L, -2, "payment" );
				LumoraLuaDispatchEvent( L, self->fDeferredListener, 0 );
			} );
			return false;
		}

	private:
		// The restore forms of "storeTransaction": failed (with the message) or completed.
		static void PushRestore( lua_State* L, const char* state, const std::string* message )
		{
			lua_createtable( L, 0, 5 );
			lua_pushliteral( L, "restore" );
			lua_setfield( L, -2, "type" );
			lua_pushstring( L, state );
			lua_setfield( L, -2, "state" );
			lua_pushboolean( L, message ? 1 : 0 );
			lua_setfield( L, -2, LumoraEventIsErrorKey() );
			if ( message )
			{
				lua_pushliteral( L, "restoreFailed" );
				lua_setfield( L, -2, "errorType" );
				lua_pushlstring( L, message->data(), message->size() );
				lua_setfield( L, -2, "errorString" );
			}
			lua_setfield( L, -2, "transaction" );
		}

	private:
		lua_State* fL;
		LumoraLuaRef fTransactionListener = nullptr;
		LumoraLuaRef fDeferredListener = nullptr;
		std::map< std::string, Rtt::HostStoreProduct > fLoadedProducts;
		bool fAttached = false;
		unsigned fGeneration = 0;
};

using ObserverHandle = std::shared_ptr< Observer >;

// The observer of the running library function (its first upvalue); a Lua error once it was
// finalized.
Observer&
ToObserver( lua_State* L )
{
	ObserverHandle* handle = static_cast< ObserverHandle* >( LumoraLuaToUserdata( L, lua_upvalueindex( 1 ) ) );
	if ( ! handle || ! *handle ) { luaL_error( L, "plugin.apple.iap is no longer available" ); }
	return **handle;
}

// The text of a string or number at index; false for other values.
bool
Text( lua_State* L, int index, std::string& text )
{
	int type = lua_type( L, index );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return false; }
	lua_pushvalue( L, index );
	size_t length = 0;
	const char* s = lua_tolstring( L, -1, &length );
	text.assign( s, length );
	lua_pop( L, 1 );
	return true;
}

// The field's text; "" when it is absent or neither string nor number.
std::string
FieldText( lua_State* L, int index, const char* key )
{
	lua_getfield( L, index, key );
	std::string text;
	Text( L, -1, text );
	lua_pop( L, 1 );
	return text;
}

// A UUID's canonical text (upper-case hex digits in groups of 8-4-4-4-12); "" when the text
// is no UUID.
std::string
UUIDText( const std::string& text )
{
	static const size_t kDashes[] = { 8, 13, 18, 23 };
	if ( 36 != text.size() ) { return std::string(); }
	std::string canonical( text );
	for ( size_t i = 0; i < canonical.size(); ++i )
	{
		bool dash = std::find( std::begin( kDashes ), std::end( kDashes ), i ) != std::end( kDashes );
		char& c = canonical[i];
		if ( dash ) { if ( '-' != c ) { return std::string(); } continue; }
		if ( ! isxdigit( (unsigned char)c ) ) { return std::string(); }
		c = (char)toupper( (unsigned char)c );
	}
	return canonical;
}

int
init( lua_State* L )
{
	Observer& observer = ToObserver( L );
	int type = lua_type( L, 1 );
	int index = ( LUA_TSTRING == type || LUA_TNUMBER == type ) ? 2 : 1;
	observer.SetTransactionListener( L, nullptr );
	observer.Stop();
	if ( ! LumoraLuaIsListener( L, index, "storeTransaction" ) ) { return 0; }
	unsigned generation = observer.SetTransactionListener( L, LumoraLuaNewRef( L, index ) );

	// After this call: first the observer joins the queue, then "init" follows, unless a
	// later init came in between.
	std::weak_ptr< Observer > weak = observer.shared_from_this();
	Services().Main( [weak, generation]()
	{
		std::shared_ptr< Observer > self = weak.lock();
		if ( self && self->GetGeneration() == generation ) { self->Start(); }
	} );
	observer.Send( "init", []( lua_State* L )
	{
		lua_pushboolean( L, 0 );
		lua_setfield( L, -2, LumoraEventIsErrorKey() );
	}, generation );
	return 0;
}

int
loadProducts( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) || ! LumoraLuaIsListener( L, 2, "productList" ) )
	{
		Rtt_Log( "Apple IAP: ERROR check parameters! Expect table and listener, got '%s' and '%s'\n", luaL_typename( L, 1 ),
			luaL_typename( L, 2 ) );
		return 0;
	}
	std::vector< std::string > identifiers;
	std::unordered_set< std::string > named;
	for ( int i = 1, n = (int)lua_objlen( L, 1 ); i <= n; ++i )
	{
		lua_rawgeti( L, 1, i );
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			size_t length = 0;
			const char* s = lua_tolstring( L, -1, &length );
			std::string identifier( s, length );
			if ( named.insert( identifier ).second ) { identifiers.push_back( identifier ); }
		}
		lua_pop( L, 1 );
	}

	std::shared_ptr< Listener > listener = std::make_shared< Listener >( LumoraLuaNewRef( L, 2 ) );
	std::weak_ptr< Observer > weak = ToObserver( L ).shared_from_this();
	Store().RequestProducts( identifiers, [weak, listener]( bool ok, const std::vector< Rtt::HostStoreProduct >& products,
		const std::vector< std::string >& invalid, const std::string& )
	{
		Services().Deliver( [weak, listener, ok, products, invalid]( lua_State* L )
		{
			LumoraLuaNewEvent( L, "productList" );
			if ( ok )
			{
				std::shared_ptr< Observer > self = weak.lock();
				lua_createtable( L, (int)products.size(), 0 );
				for ( size_t i = 0; i < products.size(); ++i )
				{
					if ( self ) { self->LoadedProducts()[products[i].identifier] = products[i]; }
					pushProductTable( L, &products[i] );
					lua_rawseti( L, -2, (int)i + 1 );
				}
				lua_setfield( L, -2, "products" );
				lua_createtable( L, (int)invalid.size(), 0 );
				for ( size_t i = 0; i < invalid.size(); ++i )
				{
					lua_pushlstring( L, invalid[i].data(), invalid[i].size() );
					lua_rawseti( L, -2, (int)i + 1 );
				}
				lua_setfield( L, -2, "invalidProducts" );
			}
			else
			{
				lua_pushboolean( L, 1 );
				lua_setfield( L, -2, LumoraEventIsErrorKey() );
			}
			listener->Dispatch( L );
		} );
	} );
	return 0;
}

int
purchase( lua_State* L )
{
	std::vector< std::string > identifiers;
	auto add = [&identifiers]( const std::string& identifier ) { identifiers.push_back( identifier ); };
	std::string text;
	if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "productIdentifier" );
		if ( LUA_TSTRING == lua_type( L, -1 ) && Text( L, -1, text ) ) { add( text ); }
		lua_pop( L, 1 );
		for ( int i = 1, n = (int)lua_objlen( L, 1 ); i <= n; ++i )
		{
			lua_rawgeti( L, 1, i );
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "productIdentifier" );
				if ( LUA_TSTRING == lua_type( L, -1 ) && Text( L, -1, text ) ) { add( text ); }
				lua_pop( L, 1 );
			}
			else if ( Text( L, -1, text ) )
			{
				add( text );
			}
			lua_pop( L, 1 );
		}
	}
	else if ( LUA_TSTRING == lua_type( L, 1 ) && Text( L, 1, text ) )
	{
		add( text );
	}
	// A product never loaded is bought through its identifier.
	Store().AddPayments( identifiers );
	return 0;
}

int
purchasePromotionalOffer( lua_State* L )
{
	if ( ! Services().OSVersionAtLeast( 12, 2 ) ) { return 0; }
	if ( ! lua_istable( L, 1 ) )
	{
		Rtt_Log( "Invalid parameters. Expected a table.\n" );
		return 0;
	}
	Payment payment;
	payment.productIdentifier = FieldText( L, 1, "productIdentifier" );
	payment.offerIdentifier = FieldText( L, 1, "offerIdentifier" );
	payment.keyIdentifier = FieldText( L, 1, "keyIdentifier" );
	payment.signature = FieldText( L, 1, "signature" );
	payment.nonce = UUIDText( FieldText( L, 1, "nonce" ) );
	payment.applicationUsername = FieldText( L, 1, "appAccountToken" );
	payment.hasApplicationUsername = true;
	lua_getfield( L, 1, "timestamp" );
	payment.timestamp = LUA_TNUMBER == lua_type( L, -1 ) ? lua_tonumber( L, -1 ) : 0.0;
	lua_pop( L, 1 );
	payment.hasDiscount = true;
	if ( ! ToObserver( L ).LoadedProducts().count( payment.productIdentifier ) ) { return 0; }
	Store().AddPayment( payment );
	return 0;
}

int
finishTransaction( lua_State* L )
{
	if ( const Rtt::HostStoreTransaction* t = ToTransaction( L, 1 ) ) { Store().FinishTransaction( t->identifier ); }
	return 0;
}

int
restore( lua_State* )
{
	Store().RestoreCompletedTransactions();
	return 0;
}

int
deferStorePurchases( lua_State* L )
{
	Observer& observer = ToObserver( L );
	observer.SetDeferredListener( L, LumoraLuaIsListener( L, 1, "appStorePurchase" ) ? LumoraLuaNewRef( L, 1 ) : nullptr );
	return 0;
}

int
proceedToPayment( lua_State* L )
{
	const Payment* payment = ToPayment( L, 1 );
	if ( payment ) { Store().AddPayment( *payment ); }
	lua_pushboolean( L, payment ? 1 : 0 );
	return 1;
}

// The sheet is the system's: the simulated store records it, and it stands on the root view
// controller's record until the store dismisses it.
int
presentCodeRedemptionSheet( lua_State* L )
{
	bool available = Services().OSVersionAtLeast( 14 );
	if ( available )
	{
		LumoraRuntime* runtime = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
		LumoraAppViewController* root = runtime ? runtime->appViewController() : nullptr;
		// In a window the sheet is drawn, and the player closes it.
		const Rtt::HostScreen* screen = runtime ? static_cast< const Rtt::HostScreen* >( runtime->appWindow() ) : nullptr;
		const bool drawn = screen && Rtt::HostScreen::kWindow == screen->GetMode();
		bool shown = Store().PresentCodeRedemptionSheet( [runtime]()
		{
			// The context outlives the store's runs: it belongs to the engine view.
			LumoraAppViewController* record = runtime ? runtime->appViewController() : nullptr;
			if ( record ) { record->dismissViewController( kCodeSheetView ); }
		}, drawn );
		if ( shown && root ) { root->presentViewController( kCodeSheetView ); }
	}
	lua_pushboolean( L, available ? 1 : 0 );
	return 1;
}

// The receipt's bytes; false when there is none.
bool
ReadReceipt( std::string& bytes )
{
	return Store().ReadReceipt( bytes );
}

int
receiptRawData( lua_State* L )
{
	std::string bytes;
	if ( ReadReceipt( bytes ) ) { lua_pushlstring( L, bytes.data(), bytes.size() ); } else { lua_pushnil( L ); }
	return 1;
}

int
receiptBase64Data( lua_State* L )
{
	std::string bytes;
	if ( ! ReadReceipt( bytes ) )
	{
		lua_pushnil( L );
		return 1;
	}
	size_t length = 0;
	char* text = Rtt_NewBase64Encode( bytes.data(), bytes.size(), false, &length );
	if ( text ) { lua_pushlstring( L, text, length ); } else { lua_pushnil( L ); }
	free( text );
	return 1;
}

// No receipt-decoding component exists on this host.
int
receiptDecrypted( lua_State* L )
{
	lua_pushnil( L );
	return 1;
}

int
receiptAvailable( lua_State* L )
{
	std::string bytes;
	lua_pushboolean( L, ReadReceipt( bytes ) ? 1 : 0 );
	return 1;
}

// The refresh runs with or without a listener; only a listener hears how it went.
int
receiptRequest( lua_State* L )
{
	std::shared_ptr< Listener > listener;
	if ( LumoraLuaIsListener( L, 1, "receiptRequest" ) ) { listener = std::make_shared< Listener >( LumoraLuaNewRef( L, 1 ) ); }
	Store().RefreshReceipt( [listener]( bool ok, int code, const std::string& message )
	{
		if ( ! listener ) { return; }
		Services().Deliver( [listener, ok, code, message]( lua_State* L )
		{
			LumoraLuaNewEvent( L, "receiptRequest" );
			lua_pushboolean( L, ok ? 0 : 1 );
			lua_setfield( L, -2, LumoraEventIsErrorKey() );
			if ( ! ok )
			{
				lua_pushinteger( L, code );
				lua_setfield( L, -2, LumoraEventErrorCodeKey() );
				lua_pushlstring( L, message.data(), message.size() );
				lua_setfield( L, -2, "errorMessage" );
			}
			listener->Dispatch( L );
		} );
	} );
	return 0;
}

// LuaLibStore.__index (with the observer userdata as its upvalue): the library's read-only
// properties.
int
StoreIndex( lua_State* L )
{
	const char* key = lua_tostring( L, 2 );
	if ( ! key ) { return 0; }
	if ( 0 == strcmp( key, "target" ) ) { lua_pushliteral( L, "apple" ); }
	else if ( 0 == strcmp( key, "isActive" ) )
	{
		// From version 14 on: whether the queue has any observer (the store library's
		// counts too); before, always.
		lua_pushboolean( L, ! Services().OSVersionAtLeast( 14 ) || Store().HasObservers() );
	}
	else if ( 0 == strcmp( key, "canMakePurchases" ) ) { lua_pushboolean( L, Store().IsAvailable() && Store().CanMakePayments() ); }
	else if ( 0 == strcmp( key, "canLoadProducts" ) ) { lua_pushboolean( L, 1 ); }
	else { return 0; }
	return 1;
}

const luaL_Reg kFunctions[] =
{
	{ "init", &init },
	{ "loadProducts", &loadProducts },
	{ "purchase", &purchase },
	{ "purchasePromotionalOffer", &purchasePromotionalOffer },
	{ "finishTransaction", &finishTransaction },
	{ "restore", &restore },
	{ "deferStorePurchases", &deferStorePurchases },
	{ "proceedToPayment", &proceedToPayment },
	{ "presentCodeRedemptionSheet", &presentCodeRedemptionSheet },
	{ "receiptRawData", &receiptRawData },
	{ "receiptBase64Data", &receiptBase64Data },
	{ "receiptDecrypted", &receiptDecrypted },
	{ "receiptAvailable", &receiptAvailable },
	{ "receiptRequest", &receiptRequest },
	{ nullptr, nullptr }
};

int
SimulatorStub( lua_State* )
{
	Rtt_Log( "WARNING, Apple IAP Plugin won't work in Simulator\n" );
	return 0;
}

// Whether system.getInfo( "environment" ) answers "simulator".
bool
InSimulator( lua_State* L )
{
	lua_getglobal( L, "system" );
	bool simulator = false;
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "getInfo" );
		if ( lua_isfunction( L, -1 ) )
		{
			lua_pushliteral( L, "environment" );
			if ( 0 == LumoraLuaDoCall( L, 1, 1 ) )
			{
				simulator = LUA_TSTRING == lua_type( L, -1 ) && 0 == strcmp( lua_tostring( L, -1 ), "simulator" );
			}
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
	return simulator;
}

} // namespace

} // namespace AppleIAP
} // namespace Lumora

// Found by the plug-in loader's search of the executable for require "plugin.apple.iap".
LUMORA_API int
luaopen_plugin_apple_iap( lua_State* L )
{
	using namespace Lumora::AppleIAP;
	if ( InSimulator( L ) )
	{
		LumoraLuaWarning( L, "IAP plugin would not work in Lumora Simulator.\n" );
		luaL_register( L, kModuleName, kFunctions );
		for ( const luaL_Reg* f = kFunctions; f->name; ++f )
		{
			lua_pushcfunction( L, &SimulatorStub );
			lua_setfield( L, -2, f->name );
		}
		lua_pushliteral( L, "apple" );
		lua_setfield( L, -2, "target" );
		for ( const char* key : { "isActive", "canMakePurchases", "canLoadProducts" } )
		{
			lua_pushboolean( L, 0 );
			lua_setfield( L, -2, key );
		}
		return 1;
	}

	RegisterRecordMetatables( L );
	LumoraLuaInitializeGCMetatable( L, kObserverMetatable, &DeleteHeldRecord< ObserverHandle > );
	lua_State* main = LumoraLuaGetLumoraThread( L );
	LumoraLuaPushUserdata( L, new ObserverHandle( std::make_shared< Observer >( main ? main : L ) ), kObserverMetatable );
	lua_pushvalue( L, -1 );
	luaL_openlib( L, kModuleName, kFunctions, 1 ); // observer, library
	lua_insert( L, -2 ); // library, observer

	// The metatable shared with the engine's store library (made here when the store
	// library has not made it); its __index becomes this module's.
	const luaL_Reg none[] = { { nullptr, nullptr } };
	luaL_register( L, kStoreMetatable, none ); // library, observer, metatable
	lua_insert( L, -2 ); // library, metatable, observer
	lua_pushcclosure( L, &StoreIndex, 1 );
	lua_setfield( L, -2, "__index" );
	lua_setmetatable( L, -2 );
	return 1;
}
