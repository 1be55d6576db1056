/*
 * Turns store records into the values Lua scripts see. Transactions and payments are copied to the
 * heap and handed out as userdata, whose __index functions look a property up when the script
 * reads it; products are written out at once as plain tables. When a script passes a transaction
 * or payment back, ToTransaction and ToPayment check its metatable and return the copy inside.
 * RegisterRecordMetatables comes first, since the later pushes and checks name the metatables it
 * sets up.
 */
#include "AppleIAPRecords.h"

#include "File/Rtt_Base64.h"
#include "Lua/Rtt_Lua.h"

#include <cstdlib>
#include <cstring>

namespace Lumora
{
namespace AppleIAP
{

// Registering, pushing and checking a record all go through the same constant; if one of them used
// another name, the To functions would no longer recognise the objects pushed here.
const char kTransactionMetatable[] = "kAppleIAP-2444635A037B";
const char kPaymentMetatable[] = "kApplePayment-2444635A037B";

namespace
{

// The length is passed explicitly, so text with embedded zero bytes reaches Lua whole.
void
PushText( lua_State* L, const std::string& text )
{
	lua_pushlstring( L, text.data(), text.size() );
}

// Base64 without line breaks; nil for no bytes.
void
PushBase64( lua_State* L, const std::string& bytes )
{
	if ( bytes.empty() )
	{
		lua_pushnil( L );
		return;
	}
	size_t length = 0;
	char* text = Rtt_NewBase64Encode( bytes.data(), bytes.size(), false, &length );
	// Lua makes its own copy of the encoded text, so the buffer is released right after; free
	// accepts the null of a failed encoding, which reads as nil in Lua.
	if ( text ) { lua_pushlstring( L, text, length ); } else { lua_pushnil( L ); }
	free( text );
}

// A receipt the simulation keeps as Base64 text: pushed as it is, nil when empty.
void
PushOptionalText( lua_State* L, const std::string& text )
{
	if ( text.empty() ) { lua_pushnil( L ); } else { PushText( L, text ); }
}

// The cast itself checks nothing: T must be the type that was pushed under this metatable name.
template < typename T >
T*
Record( lua_State* L, int index, const char* metatable )
{
	return static_cast< T* >( Rtt::Lua::ToUserdata( L, index, metatable ) );
}

int
TransactionIndex( lua_State* L )
{
	const Rtt::HostStoreTransaction* t = ToTransaction( L, 1 );
	const char* key = lua_tostring( L, 2 );
	// Returning no result makes the property read as nil. This covers a foreign value as self and
	// a key that is neither string nor number; a numeric key such as 5 becomes "5" and matches no
	// name below.
	if ( ! t || ! key ) { return 0; }
	if ( 0 == strcmp( key, "type" ) ) { lua_pushliteral( L, "transaction" ); }
	else if ( 0 == strcmp( key, "state" ) ) { lua_pushstring( L, StateName( *t ) ); }
	else if ( 0 == strcmp( key, "errorType" ) ) { lua_pushstring( L, ErrorTypeName( *t ) ); }
	else if ( 0 == strcmp( key, "errorString" ) ) { if ( t->hasError ) { PushText( L, t->errorMessage ); } else { lua_pushnil( L ); } }
	else if ( 0 == strcmp( key, "productIdentifier" ) ) { PushText( L, t->productIdentifier ); }
	else if ( 0 == strcmp( key, "identifier" ) ) { PushText( L, t->identifier ); }
	else if ( 0 == strcmp( key, "date" ) ) { PushText( L, t->date ); }
	else if ( 0 == strcmp( key, "receipt" ) ) { PushOptionalText( L, t->receipt ); }
	else if ( t->hasOriginal && 0 == strcmp( key, "originalReceipt" ) ) { PushOptionalText( L, t->originalReceipt ); }
	else if ( t->hasOriginal && 0 == strcmp( key, "originalIdentifier" ) ) { PushText( L, t->originalIdentifier ); }
	else if ( t->hasOriginal && 0 == strcmp( key, "originalDate" ) ) { PushText( L, t->originalDate ); }
	else { return 0; } // "signature" and every other key: nil
	return 1;
}

int
PaymentIndex( lua_State* L )
{
	const Payment* p = ToPayment( L, 1 );
	const char* key = lua_tostring( L, 2 );
	if ( ! p || ! key ) { return 0; }
	// Below 12.2 the two discount keys fall through to the last branch and read as nil, not as
	// false or an empty table.
	bool discounts = Rtt::HostServices::Shared().OSVersionAtLeast( 12, 2 );
	if ( 0 == strcmp( key, "type" ) ) { lua_pushliteral( L, "payment" ); }
	else if ( 0 == strcmp( key, "productIdentifier" ) ) { PushText( L, p->productIdentifier ); }
	else if ( 0 == strcmp( key, "requestData" ) ) { PushBase64( L, p->requestData ); }
	else if ( 0 == strcmp( key, "quantity" ) ) { lua_pushinteger( L, p->quantity ); }
	else if ( 0 == strcmp( key, "applicationUsername" ) )
	{
		// Keeps "no username" (nil) apart from an empty one (""). A promotional offer bought
		// without an appAccountToken has the flag set and reads as "".
		if ( p->hasApplicationUsername ) { PushText( L, p->applicationUsername ); } else { lua_pushnil( L ); }
	}
	else if ( discounts && 0 == strcmp( key, "simulatesAskToBuyInSandbox" ) ) { lua_pushboolean( L, 0 ); }
	else if ( discounts && 0 == strcmp( key, "paymentDiscount" ) )
	{
		// Built anew on each read, so a script that changes the table does not alter the payment.
		// Without a discount it holds only the timestamp.
		lua_createtable( L, 0, 5 );
		if ( p->hasDiscount )
		{
			PushText( L, p->offerIdentifier );
			lua_setfield( L, -2, "identifier" );
			PushText( L, p->keyIdentifier );
			lua_setfield( L, -2, "keyIdentifier" );
			PushOptionalText( L, p->nonce ); // nil for a nonce that was no UUID
			lua_setfield( L, -2, "nonce" );
			PushText( L, p->signature );
			lua_setfield( L, -2, "signature" );
		}
		// The cast drops the fraction: 12.9 is read as 12.
		lua_pushinteger( L, (lua_Integer)p->timestamp );
		lua_setfield( L, -2, "timestamp" );
	}
	else { return 0; }
	return 1;
}

template < typename T >
void
PushRecord( lua_State* L, const T& record, const char* metatable )
{
	// The copy belongs to the userdata from here on: its finaliser deletes it.
	LumoraLuaPushUserdata( L, new T( record ), metatable );
}

} // namespace

void
RegisterRecordMetatables( lua_State* L )
{
	// Each finaliser is instantiated for the type that PushRecord allocates under the same
	// metatable, so delete runs on the right type.
	const luaL_Reg transaction[] = { { "__index", &TransactionIndex }, { "__gc", &DeleteHeldRecord< Rtt::HostStoreTransaction > },
		{ nullptr, nullptr } };
	const luaL_Reg payment[] = { { "__index", &PaymentIndex }, { "__gc", &DeleteHeldRecord< Payment > }, { nullptr, nullptr } };
	LumoraLuaInitializeMetatable( L, kTransactionMetatable, transaction );
	LumoraLuaInitializeMetatable( L, kPaymentMetatable, payment );
}

void
PushTransaction( lua_State* L, const Rtt::HostStoreTransaction& transaction )
{
	PushRecord( L, transaction, kTransactionMetatable );
}

void
PushPayment( lua_State* L, const Payment& payment )
{
	PushRecord( L, payment, kPaymentMetatable );
}

const Rtt::HostStoreTransaction*
ToTransaction( lua_State* L, int index )
{
	return Record< Rtt::HostStoreTransaction >( L, index, kTransactionMetatable );
}

const Payment*
ToPayment( lua_State* L, int index )
{
	return Record< Payment >( L, index, kPaymentMetatable );
}

// A failure splits in two: with an error whose code is kPaymentCancelled it is "cancelled", while
// any other code, or no error at all, gives "failed".
const char*
StateName( const Rtt::HostStoreTransaction& t )
{
	switch ( t.state )
	{
		case Rtt::HostStoreTransaction::kPurchasing: return "purchasing";
		case Rtt::HostStoreTransaction::kPurchased: return "purchased";
		case Rtt::HostStoreTransaction::kFailed:
			return ( t.hasError && Rtt::HostStoreTransaction::kPaymentCancelled == t.errorCode ) ? "cancelled" : "failed";
		case Rtt::HostStoreTransaction::kRestored: return "restored";
		case Rtt::HostStoreTransaction::kDeferred: return "deferred";
		default: return "unknown";
	}
}

const char*
ErrorTypeName( const Rtt::HostStoreTransaction& t )
{
	// Tested before the code, so errorCode counts only while hasError is set. A cancelled purchase
	// reads "cancelled" both here and as its state.
	if ( ! t.hasError ) { return "none"; }
	switch ( t.errorCode )
	{
		case Rtt::HostStoreTransaction::kClientInvalid: return "invalidClient";
		case Rtt::HostStoreTransaction::kPaymentCancelled: return "cancelled";
		case Rtt::HostStoreTransaction::kPaymentInvalid: return "invalidPayment";
		case Rtt::HostStoreTransaction::kPaymentNotAllowed: return "paymentNotAllowed";
		default: return "unknown";
	}
}

} // namespace AppleIAP
} // namespace Lumora

namespace
{

// Expects the target table on the stack top. Pushing the value moves the table to -2, and
// lua_setfield pops the value, leaving the table on top for the next call.
void
SetText( lua_State* L, const char* key, const std::string& value )
{
	lua_pushlstring( L, value.data(), value.size() );
	lua_setfield( L, -2, key );
}

void
SetInteger( lua_State* L, const char* key, lua_Integer value )
{
	lua_pushinteger( L, value );
	lua_setfield( L, -2, key );
}

void
SetPeriod( lua_State* L, const Rtt::HostStoreProduct::Period& period )
{
	SetInteger( L, "subscriptionPeriodNumberOfUnits", period.units );
	lua_pushstring( L, Rtt::HostStoreProduct::PeriodUnitName( period.unit ) );
	lua_setfield( L, -2, "subscriptionPeriodUnit" );
}

// The price fields of a product or of one of its offers, on the table at the stack top.
template < typename T >
void
SetPrice( lua_State* L, const T& priced )
{
	lua_pushnumber( L, priced.price );
	lua_setfield( L, -2, "price" );
	SetText( L, "localizedPrice", priced.LocalizedPrice() );
	SetText( L, "priceCurrencyCode", priced.CurrencyCode() );
}

} // namespace

// With a valid state exactly one table is left on the stack, empty for a null product, so callers
// can store it with lua_setfield or lua_rawseti straight away.
void
pushProductTable( lua_State* L, const Rtt::HostStoreProduct* product )
{
	if ( ! L ) { return; }
	// The 11 presizes the table for the case where all fields are set: seven basic ones, two for
	// the period, introductoryPrice and discounts.
	lua_createtable( L, 0, 11 );
	if ( ! product ) { return; }
	SetText( L, "productIdentifier", product->identifier );
	SetText( L, "title", product->title );
	SetText( L, "description", product->description );
	SetPrice( L, *product );
	SetText( L, "priceLocale", product->LocaleIdentifier() );
	const Rtt::HostServices& services = Rtt::HostServices::Shared();
	if ( services.OSVersionAtLeast( 11, 2 ) )
	{
		// A product with zero units gets no period fields, so scripts read nil for both.
		if ( product->subscriptionPeriod.units > 0 ) { SetPeriod( L, product->subscriptionPeriod ); }
		if ( product->hasIntroductoryPrice )
		{
			static const char* const kModes[] = { "PayAsYouGo", "PayUpFront", "FreeTrial" };
			const Rtt::HostStoreProduct::Offer& intro = product->introductoryPrice;
			lua_createtable( L, 0, 8 );
			SetPrice( L, intro );
			SetText( L, "priceLocale", intro.priceLocale );
			SetPeriod( L, intro.period );
			SetInteger( L, "numberOfPeriods", intro.numberOfPeriods );
			// A mode outside 0 to 2 falls back to the first name: 1 gives "PayUpFront", 7 gives
			// "PayAsYouGo".
			lua_pushstring( L, kModes[intro.paymentMode >= 0 && intro.paymentMode <= 2 ? intro.paymentMode : 0] );
			lua_setfield( L, -2, "paymentMode" );
			// Pops the finished offer table into the product table beneath it.
			lua_setfield( L, -2, "introductoryPrice" );
		}
	}
	if ( services.OSVersionAtLeast( 12, 2 ) )
	{
		// From 12.2 on the field is present even without offers, as an empty table, so scripts can
		// loop over it without a nil check.
		lua_createtable( L, (int)product->discounts.size(), 0 );
		for ( size_t i = 0; i < product->discounts.size(); ++i )
		{
			const Rtt::HostStoreProduct::Offer& discount = product->discounts[i];
			lua_createtable( L, 0, 4 );
			SetText( L, "offerIdentifier", discount.identifier );
			SetPrice( L, discount );
			// Lua arrays start at 1, so offer 0 goes to slot 1.
			lua_rawseti( L, -2, (int)i + 1 );
		}
		lua_setfield( L, -2, "discounts" );
	}
}
