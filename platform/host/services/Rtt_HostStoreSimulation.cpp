#include "Rtt_HostStoreSimulation.h"

#include "File/Rtt_Base64.h"
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostIcu.h"
#include "platform/host/native/Rtt_HostPresentedView.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

// Makes script lines and lumora.services reach the store before its first use.
HostServices::Definition< HostStoreSimulation > sDefinition;

const char* const kPaymentOutcomes[] = { "approve", "fail", "cancel", "defer", "wait" };
const char* const kRequestOutcomes[] = { "succeed", "fail" };
const char* const kRestoreOutcomes[] = { "succeed", "fail", "wait" };
const char* const kRefreshOutcomes[] = { "succeed", "fail", "wait" };
const char* const kProductTypes[] = { "consumable", "nonConsumable", "subscription" };
const char* const kPeriodUnits[] = { "day", "week", "month", "year" };
const char* const kPaymentModes[] = { "payAsYouGo", "payUpFront", "freeTrial" };

template < size_t N >
bool
OneOf( const Json& value, const char* const ( &names )[N] )
{
	if ( ! value.is_string() ) { return false; }
	for ( const char* name : names )
	{
		if ( value.get< std::string >() == name ) { return true; }
	}
	return false;
}

template < size_t N >
std::string
Names( const char* const ( &names )[N] )
{
	std::string text;
	for ( size_t i = 0; i < N; i++ ) { text += ( i ? ( i + 1 == N ? " or \"" : ", \"" ) : "\"" ) + std::string( names[i] ) + "\""; }
	return text;
}

template < size_t N >
int
IndexOf( const Json& value, const char* const ( &names )[N] )
{
	for ( size_t i = 0; i < N; i++ )
	{
		if ( value.is_string() && value.get< std::string >() == names[i] ) { return (int)i; }
	}
	return 0;
}

bool
IsDelay( const Json& value )
{
	return value.is_number() && std::isfinite( value.get< double >() ) && value.get< double >() >= 0.0;
}

bool
IsCount( const Json& value )
{
	return value.is_number_integer() && value.get< long long >() >= 1 && value.get< long long >() <= 1000;
}

// Checks the keys of an object against a table of key, check and what the value must be.
struct KeyCheck
{
	const char* key;
	bool ( *check )( const Json& value );
	const char* needs;
};

template < size_t N >
bool
CheckKeys( const Json& object, const std::string& name, const KeyCheck ( &keys )[N], std::string& problem )
{
	if ( ! object.is_object() )
	{
		problem = "\"" + name + "\" must be a JSON object";
		return false;
	}
	for ( const auto& item : object.items() )
	{
		const KeyCheck* found = nullptr;
		for ( const KeyCheck& k : keys )
		{
			if ( item.key() == k.key ) { found = &k; }
		}
		if ( ! found )
		{
			problem = "unknown key \"" + name + "." + item.key() + "\"";
			return false;
		}
		if ( ! found->check( item.value() ) )
		{
			problem = "\"" + name + "." + item.key() + "\" must be " + found->needs;
			return false;
		}
	}
	return true;
}

bool IsLocale( const Json& value ) { return value.is_string() && ! value.get< std::string >().empty(); }
bool IsIdentifier( const Json& value ) { return IsLocale( value ); }
bool IsUnit( const Json& value ) { return OneOf( value, kPeriodUnits ); }
bool IsPaymentMode( const Json& value ) { return OneOf( value, kPaymentModes ); }

const char kLocaleNeeds[] = "a locale such as \"en_US@currency=USD\"";

bool
IsPeriod( const Json& value )
{
	static const KeyCheck kKeys[] = { { "units", &IsCount, "" }, { "unit", &IsUnit, "" } };
	std::string problem;
	return CheckKeys( value, "period", kKeys, problem ) && value.contains( "unit" );
}

const char kPeriodNeeds[] = "{ \"units\": 1 to 1000, \"unit\": \"day\", \"week\", \"month\" or \"year\" }";

bool
CheckOffers( const Json& product, std::string& problem )
{
	auto intro = product.find( "introductoryPrice" );
	if ( intro != product.end() )
	{
		static const KeyCheck kKeys[] = {
			{ "price", &IsDelay, "a number, 0 or more" }, { "priceLocale", &IsLocale, kLocaleNeeds },
			{ "period", &IsPeriod, kPeriodNeeds }, { "numberOfPeriods", &IsCount, "an integer from 1 to 1000" },
			{ "paymentMode", &IsPaymentMode, "\"payAsYouGo\", \"payUpFront\" or \"freeTrial\"" } };
		if ( ! CheckKeys( *intro, "products.introductoryPrice", kKeys, problem ) ) { return false; }
	}
	auto discounts = product.find( "discounts" );
	if ( discounts != product.end() )
	{
		if ( ! discounts->is_array() )
		{
			problem = "\"products.discounts\" must be a list";
			return false;
		}
		static const KeyCheck kKeys[] = {
			{ "identifier", &IsIdentifier, "a non-empty string" }, { "price", &IsDelay, "a number, 0 or more" },
			{ "priceLocale", &IsLocale, kLocaleNeeds } };
		for ( const Json& discount : *discounts )
		{
			if ( ! CheckKeys( discount, "products.discounts", kKeys, problem ) ) { return false; }
			if ( ! discount.contains( "identifier" ) )
			{
				problem = "every discount needs an \"identifier\" string";
				return false;
			}
		}
	}
	return true;
}

HostStoreProduct::Period
PeriodFromJson( const Json& value )
{
	HostStoreProduct::Period period;
	if ( value.is_object() )
	{
		period.units = value.value( "units", 1 );
		period.unit = IndexOf( value.value( "unit", Json() ), kPeriodUnits );
	}
	return period;
}

// ICU's locale data, through the ICU module opened on the first price shown: a game that
// shows no price never loads ICU. Null when the module is missing (reported once).
const HostIcu*
Icu()
{
	static const HostIcu* sIcu = []() -> const HostIcu*
	{
		std::string problem;
		const HostIcu* icu = HostModule::Open< const HostIcu >( "icu", HostIcu::kVersion, problem );
		if ( ! icu ) { fprintf( stderr, "lumora: warning: prices are shown without their locale's format: %s\n", problem.c_str() ); }
		return icu;
	}();
	return sIcu;
}

// The currency a locale names with its keyword ("de_DE@currency=eur;collation=phonebook"
// names "EUR"); "" when it names none. What is known of a locale without ICU's data.
std::string
CurrencyKeyword( const std::string& localeName )
{
	size_t at = localeName.find( '@' );
	while ( std::string::npos != at && at + 1 < localeName.size() )
	{
		size_t end = localeName.find( ';', at + 1 );
		std::string keyword = localeName.substr( at + 1, std::string::npos == end ? std::string::npos : end - at - 1 );
		std::transform( keyword.begin(), keyword.end(), keyword.begin(), []( char c ) { return (char)toupper( (unsigned char)c ); } );
		const std::string key = "CURRENCY=";
		if ( 0 == keyword.compare( 0, key.size(), key ) )
		{
			std::string code = keyword.substr( key.size() );
			bool letters = 3 == code.size() && std::all_of( code.begin(), code.end(), []( char c ) { return c >= 'A' && c <= 'Z'; } );
			return letters ? code : std::string();
		}
		at = end;
	}
	return std::string();
}

// The price in the locale's currency style. Without the ICU module, the currency the locale
// names and the amount with two decimals ("USD 0.99"), or the amount alone.
std::string
FormatPrice( double price, const std::string& localeName )
{
	std::string text;
	if ( Icu() && Icu()->FormatCurrency( price, localeName.c_str(), text ) ) { return text; }
	char amount[64];
	snprintf( amount, sizeof( amount ), "%.2f", price );
	std::string currency = Icu() ? std::string() : CurrencyKeyword( localeName );
	return currency.empty() ? std::string( amount ) : currency + " " + amount;
}

std::string
CurrencyOf( const std::string& localeName )
{
	std::string code;
	if ( ! Icu() ) { return CurrencyKeyword( localeName ); }
	return Icu()->CurrencyCode( localeName.c_str(), code ) ? code : std::string();
}

// A section of outcome, delay and one more field (a message or an error code).
template < size_t N >
bool
CheckOutcomeSection( const Json& section, const char* name, const char* const ( &outcomes )[N], std::string& problem )
{
	if ( ! section.is_object() )
	{
		problem = "\"" + std::string( name ) + "\" must be a JSON object";
		return false;
	}
	for ( const auto& item : section.items() )
	{
		const std::string& key = item.key();
		const Json& value = item.value();
		bool ok = true;
		if ( "outcome" == key ) { ok = OneOf( value, outcomes ); }
		else if ( "delay" == key ) { ok = IsDelay( value ); }
		else if ( "message" == key ) { ok = value.is_string(); }
		else if ( "errorCode" == key ) { ok = value.is_number_integer(); }
		else
		{
			problem = "unknown key \"" + std::string( name ) + "." + key + "\"";
			return false;
		}
		if ( ! ok )
		{
			static const std::map< std::string, std::string > kKinds = {
				{ "delay", "a number of milliseconds, 0 or more" }, { "message", "a string" }, { "errorCode", "an integer" } };
			auto kind = kKinds.find( key );
			problem = "\"" + std::string( name ) + "." + key + "\" must be " + ( kind != kKinds.end() ? kind->second : Names( outcomes ) );
			return false;
		}
	}
	return true;
}

bool
CheckProduct( const Json& product, std::string& problem )
{
	if ( ! product.is_object() || ! product.contains( "identifier" ) || ! product["identifier"].is_string()
		|| product["identifier"].get< std::string >().empty() )
	{
		problem = "every product needs an \"identifier\" string";
		return false;
	}
	for ( const auto& item : product.items() )
	{
		const std::string& key = item.key();
		const Json& value = item.value();
		std::string needs;
		if ( "identifier" == key ) { continue; }
		if ( "title" == key || "description" == key ) { if ( ! value.is_string() ) { needs = "a string"; } }
		else if ( "priceLocale" == key )
		{
			if ( ! value.is_string() || value.get< std::string >().empty() ) { needs = "a locale such as \"en_US@currency=USD\""; }
		}
		else if ( "price" == key ) { if ( ! IsDelay( value ) ) { needs = "a number, 0 or more"; } }
		else if ( "type" == key ) { if ( ! OneOf( value, kProductTypes ) ) { needs = Names( kProductTypes ); } }
		else if ( "subscriptionPeriod" == key ) { if ( ! IsPeriod( value ) ) { needs = kPeriodNeeds; } }
		else if ( "introductoryPrice" == key || "discounts" == key ) { continue; }
		else
		{
			problem = "unknown key \"products." + key + "\"";
			return false;
		}
		if ( ! needs.empty() )
		{
			problem = "\"products." + key + "\" must be " + needs;
			return false;
		}
	}
	return CheckOffers( product, problem );
}

HostStoreProduct
ProductFromJson( const Json& value )
{
	HostStoreProduct p;
	p.identifier = value.value( "identifier", "" );
	p.title = value.value( "title", "" );
	p.description = value.value( "description", "" );
	p.price = value.value( "price", 0.0 );
	p.priceLocale = value.value( "priceLocale", p.priceLocale );
	p.type = value.value( "type", p.type );
	p.subscriptionPeriod = PeriodFromJson( value.value( "subscriptionPeriod", Json() ) );
	auto intro = value.find( "introductoryPrice" );
	if ( intro != value.end() && intro->is_object() )
	{
		p.hasIntroductoryPrice = true;
		p.introductoryPrice.price = intro->value( "price", 0.0 );
		p.introductoryPrice.priceLocale = intro->value( "priceLocale", p.priceLocale );
		p.introductoryPrice.period = PeriodFromJson( intro->value( "period", Json() ) );
		p.introductoryPrice.numberOfPeriods = intro->value( "numberOfPeriods", 1 );
		p.introductoryPrice.paymentMode = IndexOf( intro->value( "paymentMode", Json() ), kPaymentModes );
	}
	auto discounts = value.find( "discounts" );
	if ( discounts != value.end() && discounts->is_array() )
	{
		for ( const Json& d : *discounts )
		{
			HostStoreProduct::Offer offer;
			offer.identifier = d.value( "identifier", "" );
			offer.price = d.value( "price", 0.0 );
			offer.priceLocale = d.value( "priceLocale", p.priceLocale );
			p.discounts.push_back( offer );
		}
	}
	return p;
}

std::string
ErrorMessage( int code )
{
	switch ( code )
	{
		case HostStoreTransaction::kClientInvalid: return "The client may not make this payment (simulated store)";
		case HostStoreTransaction::kPaymentCancelled: return "The payment was cancelled (simulated store)";
		case HostStoreTransaction::kPaymentInvalid: return "The payment is not valid (simulated store)";
		case HostStoreTransaction::kPaymentNotAllowed: return "Payments are not allowed (simulated store)";
		case HostStoreTransaction::kProductNotAvailable: return "The product is not available in the store (simulated store)";
		default: return "The payment failed (simulated store)";
	}
}

// A receipt an earlier run kept with line breaks, on one line.
std::string
OneLine( std::string text )
{
	text.erase( std::remove_if( text.begin(), text.end(), []( char c ) { return '\r' == c || '\n' == c; } ), text.end() );
	return text;
}

// The number of an identifier the store gave ("1000000000000042": 42); 0 for another.
long long
IdentifierNumber( const std::string& id )
{
	if ( 16 != id.size() || 0 != id.compare( 0, 7, "1000000" ) || id.find_first_not_of( "0123456789" ) != std::string::npos ) { return 0; }
	return atoll( id.c_str() + 7 );
}

// Identifiers reserved on disk ahead of those given: a restore tells them at once.
const long long kReserve = 1000;

const char*
StateName( int state )
{
	static const char* const kNames[] = { "purchasing", "purchased", "failed", "restored", "deferred" };
	return ( state >= 0 && state <= 4 ) ? kNames[state] : "unknown";
}

} // namespace

// ----------------------------------------------------------------------------

std::string
HostStoreProduct::LocalizedPrice() const
{
	return FormatPrice( price, priceLocale );
}

std::string
HostStoreProduct::CurrencyCode() const
{
	return CurrencyOf( priceLocale );
}

std::string
HostStoreProduct::Offer::LocalizedPrice() const
{
	return FormatPrice( price, priceLocale );
}

std::string
HostStoreProduct::Offer::CurrencyCode() const
{
	return CurrencyOf( priceLocale );
}

const char*
HostStoreProduct::PeriodUnitName( int unit )
{
	return ( unit >= 0 && unit <= 3 ) ? kPeriodUnits[unit] : "day";
}

Json
HostStoreTransaction::ToJson() const
{
	Json value = {
		{ "identifier", identifier }, { "productIdentifier", productIdentifier }, { "quantity", quantity },
		{ "state", StateName( state ) }, { "date", date }, { "receipt", receipt }, { "finished", finished } };
	if ( hasError )
	{
		value["errorCode"] = errorCode;
		value["errorMessage"] = errorMessage;
	}
	if ( hasOriginal )
	{
		value["originalIdentifier"] = originalIdentifier;
		value["originalDate"] = originalDate;
		value["originalReceipt"] = originalReceipt;
	}
	return value;
}

HostStoreTransaction
HostStoreTransaction::FromJson( const Json& value )
{
	HostStoreTransaction t;
	if ( ! value.is_object() ) { return t; }
	// Typed reads: a hand-edited or damaged state file gives defaults, never an abort.
	typedef HostServiceSimulation S;
	t.identifier = S::TextOf( value, "identifier", "" );
	t.productIdentifier = S::TextOf( value, "productIdentifier", "" );
	t.quantity = std::max( 1, S::IntegerOf( value, "quantity", 1 ) );
	std::string state = S::TextOf( value, "state", "purchasing" );
	for ( int i = 0; i <= kDeferred; i++ )
	{
		if ( state == StateName( i ) ) { t.state = i; }
	}
	t.date = S::TextOf( value, "date", "" );
	t.receipt = OneLine( S::TextOf( value, "receipt", "" ) );
	t.finished = S::FlagOf( value, "finished", false );
	t.hasError = value.contains( "errorCode" );
	t.errorCode = S::IntegerOf( value, "errorCode", 0 );
	t.errorMessage = S::TextOf( value, "errorMessage", "" );
	t.hasOriginal = value.contains( "originalIdentifier" );
	t.originalIdentifier = S::TextOf( value, "originalIdentifier", "" );
	t.originalDate = S::TextOf( value, "originalDate", "" );
	t.originalReceipt = OneLine( S::TextOf( value, "originalReceipt", "" ) );
	return t;
}

// ----------------------------------------------------------------------------

HostStoreSimulation::HostStoreSimulation( HostServices& services )
:	HostServiceSimulation( services, kName ),
	fObservers(),
	fPayments( Json::array() ),
	fRequests(),
	fNextRequest( 1 ),
	fReceiptFailed( false ),
	fReceiptRetry( false ),
	fWaitingRestores( 0 ),
	fWaitingRefreshes(),
	fCodeSheetPresentations( 0 ),
	fCodeSheetDismissed(),
	fCodeSheetOpen( false ),
	fTransactions(),
	fTransactionIndex(),
	fTransactionsLoaded( false ),
	fNextIdentifier( 1 ),
	fKeptFloor( 1 ),
	fAskedFloor( 1 ),
	fLoadedNext( 1 ),
	fWaitingForFloor(),
	fStateUnwritable( false ),
	fTransactionsChanged( false ),
	fReceiptChanged( false ),
	fReceiptText(),
	fHasReceiptText( false ),
	fReceiptSnapshot(),
	fReceiptSnapshots( 0 ),
	fReceiptAwaited( 0 ),
	fReceiptConfirmed( 0 ),
	fReceiptFile( 0 ),
	fProductIndex(),
	fIndexedProducts( nullptr ),
	fIndexedProductCount( 0 )
{
	// The state file is read meanwhile, off the main thread; the payments are due as from now.
	const double due = Services().EngineMs() + Delay( "payment" );
	Services().After( 0.0, [this, due]() { DecideLeftPayments( due ); } );
}

void
HostStoreSimulation::DecideLeftPayments( double due )
{
	// A window's frames go on until the state is read; a headless run waits for it here,
	// so that it decides them at the same frame every run.
	if ( ! IsStateLoaded() && ! Services().WaitsForBackground() )
	{
		Services().After( 0.0, [this, due]() { DecideLeftPayments( due ); } );
		return;
	}
	// Payments a killed run left being decided (those the file held, not this run's) are
	// decided now, as configured.
	try { Load(); }
	catch ( const Json::exception& ) { fTransactions.clear(); fTransactionIndex.clear(); fLeftPayments.clear(); }
	std::vector< std::string > left;
	left.swap( fLeftPayments );
	std::string outcome = Outcome( "payment", "approve" );
	for ( const std::string& id : left )
	{
		if ( "wait" != outcome )
		{
			const int errorCode = Config().value( "payment", Json::object() ).value( "errorCode", 0 );
			if ( due <= Services().EngineMs() ) { Decide( id, outcome, errorCode ); }
			else { Services().After( due - Services().EngineMs(), [this, id, outcome, errorCode]() { Decide( id, outcome, errorCode ); } ); }
		}
	}
}

HostStoreSimulation::~HostStoreSimulation()
{
}

bool
HostStoreSimulation::CheckSettings( const Json& section, std::string& problem )
{
	for ( const auto& item : section.items() )
	{
		const std::string& key = item.key();
		const Json& value = item.value();
		if ( "available" == key || "canMakePayments" == key )
		{
			if ( ! value.is_boolean() )
			{
				problem = "\"" + key + "\" must be true or false";
				return false;
			}
		}
		else if ( "products" == key )
		{
			if ( ! value.is_array() )
			{
				problem = "\"products\" must be a list";
				return false;
			}
			for ( const Json& product : value )
			{
				if ( ! CheckProduct( product, problem ) ) { return false; }
			}
		}
		else if ( "productRequest" == key ) { if ( ! CheckOutcomeSection( value, "productRequest", kRequestOutcomes, problem ) ) { return false; } }
		else if ( "payment" == key ) { if ( ! CheckOutcomeSection( value, "payment", kPaymentOutcomes, problem ) ) { return false; } }
		else if ( "restore" == key ) { if ( ! CheckOutcomeSection( value, "restore", kRestoreOutcomes, problem ) ) { return false; } }
		else if ( "receiptRefresh" == key )
		{
			if ( ! CheckOutcomeSection( value, "receiptRefresh", kRefreshOutcomes, problem ) ) { return false; }
		}
		else
		{
			problem = "unknown key \"" + key + "\"";
			return false;
		}
	}
	return true;
}

bool
HostStoreSimulation::IsAvailable() const
{
	return Config().value( "available", true );
}

bool
HostStoreSimulation::CanMakePayments() const
{
	return Config().value( "canMakePayments", true );
}

bool
HostStoreSimulation::FindProduct( const std::string& identifier, HostStoreProduct& found ) const
{
	auto products = Config().find( "products" );
	if ( products == Config().end() || ! products->is_array() ) { return false; }
	// Looked up by identifier (the first product of each), not by a walk of the list: a
	// purchase of many products stays linear in their number.
	if ( fIndexedProducts != &*products || fIndexedProductCount != products->size() )
	{
		fProductIndex.clear();
		for ( size_t i = 0; i < products->size(); i++ )
		{
			const Json& product = ( *products )[i];
			if ( product.is_object() ) { fProductIndex.emplace( product.value( "identifier", "" ), i ); }
		}
		fIndexedProducts = &*products;
		fIndexedProductCount = products->size();
	}
	auto at = fProductIndex.find( identifier );
	if ( at == fProductIndex.end() ) { return false; }
	found = ProductFromJson( ( *products )[at->second] );
	return true;
}

bool
HostStoreSimulation::IsLasting( const std::string& identifier ) const
{
	HostStoreProduct product;
	return FindProduct( identifier, product ) && "consumable" != product.type;
}

double
HostStoreSimulation::Delay( const char* section ) const
{
	auto it = Config().find( section );
	return ( it != Config().end() && it->is_object() ) ? it->value( "delay", 0.0 ) : 0.0;
}

std::string
HostStoreSimulation::Outcome( const char* section, const char* fallback ) const
{
	auto it = Config().find( section );
	return ( it != Config().end() && it->is_object() ) ? it->value( "outcome", fallback ) : std::string( fallback );
}

bool
HostStoreSimulation::TypeState( Json& state )
{
	static const SettingType kState[] = { { "transactions", kList }, { "nextTransaction", kNumber } };
	static const SettingType kTransaction[] = {
		{ "identifier", kText }, { "productIdentifier", kText }, { "quantity", kNumber }, { "state", kText },
		{ "date", kText }, { "receipt", kText }, { "finished", kFlag }, { "errorCode", kNumber },
		{ "errorMessage", kText }, { "originalIdentifier", kText }, { "originalDate", kText },
		{ "originalReceipt", kText } };
	bool dropped = KeepTyped( state, kState );
	auto transactions = state.find( "transactions" );
	if ( transactions != state.end() ) { dropped = KeepTypedObjects( *transactions, kTransaction ) || dropped; }
	return dropped;
}

namespace
{

// The end of the string whose opening quote is at at; npos when the text cannot go on as
// JSON before it closes (a raw control character, such as a line's end, or the text's end).
size_t
EndOfString( const std::string& text, size_t at )
{
	for ( size_t i = at + 1, n = text.size(); i < n; i++ )
	{
		const unsigned char c = (unsigned char)text[i];
		if ( c < 0x20 ) { return std::string::npos; }
		if ( '"' == c ) { return i + 1; }
		if ( '\\' == c && ( ++i >= n || (unsigned char)text[i] < 0x20 ) ) { return std::string::npos; }
	}
	return std::string::npos;
}

// The end of the JSON object or list that starts at at, when the text from there is JSON up
// to that end; npos at the first byte after which it cannot be (damage), or at the text's end.
// The syntax is followed as a parser does, so a damaged record is found at once, near its
// damage (a lost quote no longer turns the rest of the text inside out), and the scan of each
// record costs its own length.
size_t
EndOfValidValue( const std::string& text, size_t at )
{
	enum Expect { kValue, kValueOrClose, kKey, kKeyOrClose, kColon, kCommaOrClose };
	std::vector< char > open; // '{' or '[' of each level
	Expect expect = kValue;
	for ( size_t i = at, n = text.size(); i < n; )
	{
		const char c = text[i];
		if ( ' ' == c || '\t' == c || '\n' == c || '\r' == c )
		{
			++i;
			continue;
		}
		bool closes = false;
		switch ( expect )
		{
			case kKey:
			case kKeyOrClose:
				if ( '}' == c && kKeyOrClose == expect ) { closes = true; break; }
				if ( '"' != c ) { return std::string::npos; }
				i = EndOfString( text, i );
				if ( std::string::npos == i ) { return i; }
				expect = kColon;
				continue;
			case kColon:
				if ( ':' != c ) { return std::string::npos; }
				++i;
				expect = kValue;
				continue;
			case kValue:
			case kValueOrClose:
				if ( ']' == c && kValueOrClose == expect ) { closes = true; break; }
				if ( '{' == c || '[' == c )
				{
					if ( open.size() >= 256 ) { return std::string::npos; }
					open.push_back( c );
					expect = '{' == c ? kKeyOrClose : kValueOrClose;
					++i;
					continue;
				}
				if ( open.empty() ) { return std::string::npos; } // a record is an object or a list
				if ( '"' == c )
				{
					i = EndOfString( text, i );
					if ( std::string::npos == i ) { return i; }
				}
				else
				{
					// A number or a literal: its characters (the parser checks their order).
					const size_t start = i;
					while ( i < n && ( isalnum( (unsigned char)text[i] ) || '-' == text[i] || '+' == text[i] || '.' == text[i] ) ) { ++i; }
					if ( start == i ) { return std::string::npos; }
				}
				expect = kCommaOrClose;
				continue;
			case kCommaOrClose:
				if ( ',' == c )
				{
					expect = '{' == open.back() ? kKey : kValue;
					++i;
					continue;
				}
				if ( ( '}' == c && '{' == open.back() ) || ( ']' == c && '[' == open.back() ) ) { closes = true; break; }
				return std::string::npos;
		}
		if ( ! closes ) { return std::string::npos; }
		open.pop_back();
		++i;
		if ( open.empty() ) { return i; }
		expect = kCommaOrClose;
	}
	return std::string::npos;
}

} // namespace

bool
HostStoreSimulation::Salvage( const std::string& text, Json& state, std::string& kept )
{
	// Each transaction that still parses on its own is kept, wherever the damage is; one a
	// stray byte or the file's cut damaged is left out (it stays in the damaged copy). Every
	// object is tried from its own start: after a damaged one (the whole state is one too)
	// the search goes on from the next brace, so a record after the damage is found afresh
	// rather than read through the damaged one's scan. A record that parses is skipped whole.
	Json transactions = Json::array();
	for ( size_t at = text.find( '{' ); std::string::npos != at; at = text.find( '{', at ) )
	{
		const size_t end = EndOfValidValue( text, at );
		if ( std::string::npos == end )
		{
			++at;
			continue;
		}
		Json value = Json::parse( text.begin() + (long)at, text.begin() + (long)end, nullptr, false );
		if ( value.is_object() && value.contains( "identifier" ) )
		{
			transactions.push_back( std::move( value ) );
			at = end;
		}
		else { ++at; } // the state's root, or what does not parse after all
	}
	// No identifier the file may hold is given again: the counter goes past every
	// identifier's digits found anywhere in it.
	long long next = 1;
	for ( size_t at = text.find( "\"1000000" ); std::string::npos != at; at = text.find( "\"1000000", at + 1 ) )
	{
		if ( at + 17 < text.size() && '"' == text[at + 17]
			&& std::all_of( text.begin() + (long)at + 1, text.begin() + (long)at + 17, []( char c ) { return c >= '0' && c <= '9'; } ) )
		{
			next = std::max( next, atoll( text.c_str() + at + 8 ) + 1 );
		}
	}
	size_t counter = text.find( "\"nextTransaction\"" );
	counter = std::string::npos == counter ? counter : text.find_first_of( "0123456789", counter );
	if ( std::string::npos != counter ) { next = std::max( next, atoll( text.c_str() + counter ) ); }
	next = std::min( next, 999999999LL );
	if ( transactions.empty() && next <= 1 ) { return false; }
	state["transactions"] = transactions;
	state["nextTransaction"] = next;
	kept = std::to_string( transactions.size() ) + ( 1 == transactions.size() ? " transaction" : " transactions" );
	return true;
}

std::vector< HostStoreTransaction >&
HostStoreSimulation::Load()
{
	if ( fTransactionsLoaded ) { return fTransactions; }
	fTransactionsLoaded = true;
	fTransactions.clear();
	fTransactionIndex.clear();
	auto it = State().find( "transactions" );
	// Past the loaded counter and every identifier the transactions held (see PrepareState).
	fNextIdentifier = std::max( fNextIdentifier, fLoadedNext );
	if ( it == State().end() || ! it->is_array() ) { return fTransactions; }
	for ( const Json& value : *it )
	{
		fTransactions.push_back( HostStoreTransaction::FromJson( value ) );
		const std::string& id = fTransactions.back().identifier;
		if ( HostStoreTransaction::kPurchasing == fTransactions.back().state ) { fLeftPayments.push_back( id ); }
		fTransactionIndex.emplace( id, fTransactions.size() - 1 );
		fNextIdentifier = std::max( fNextIdentifier, IdentifierNumber( id ) + 1 );
	}
	return fTransactions;
}

void
HostStoreSimulation::PrepareState( Json& state, const StateWriter& write )
{
	// Past the counter and past every identifier the transactions hold, so that none is
	// given twice even when the counter was lost (a damaged file).
	long long next = 1;
	auto counter = state.find( "nextTransaction" );
	if ( counter != state.end() && counter->is_number_integer() ) { next = std::max( next, counter->get< long long >() ); }
	auto list = state.find( "transactions" );
	if ( list != state.end() && list->is_array() )
	{
		for ( const Json& t : *list ) { next = std::max( next, IdentifierNumber( TextOf( t, "identifier", "" ) ) + 1 ); }
	}
	fLoadedNext = next;
	// A block is reserved on disk before any is given: what a restore tells the game at once
	// is never given again, even after a crash on a full disk. Without room, nothing is
	// reserved, and identifiers wait for a write that keeps them.
	state["nextTransaction"] = next + kReserve;
	const bool kept = write( state );
	// Only a full disk may let a later write keep the state; anything else (a read-only
	// folder, a file left as it is) keeps nothing of the run. Read on the main thread once
	// the load is joined.
	fStateUnwritable = ! kept && ! HostServices::IsRoomError( errno );
	fAskedFloor = kept ? next + kReserve : next;
	fKeptFloor = fAskedFloor;
	state["nextTransaction"] = fAskedFloor;
}

void
HostStoreSimulation::OnRunEnd()
{
	fCodeSheetView.reset();
	if ( Services().GetStateRoot().empty() ) { return; }
	try { Load(); }
	catch ( const Json::exception& ) { return; }
	if ( fAskedFloor == fNextIdentifier ) { return; }
	fAskedFloor = fNextIdentifier;
	fKeptFloor = std::min( fKeptFloor, fAskedFloor );
	State()["nextTransaction"] = fAskedFloor;
	SaveState();
}

void
HostStoreSimulation::OnRunWritten()
{
	// The last write's answer is not run: a receipt that waited for it is written here.
	if ( fReceiptAwaited == fReceiptSnapshots && fReceiptFile < fReceiptSnapshots && ! StateWriteFailed( false ) )
	{
		fReceiptConfirmed = fReceiptSnapshots;
		WriteReceiptFile();
	}
}

void
HostStoreSimulation::Reserve()
{
	const bool kept = ! KeepsNothing();
	fAskedFloor = fNextIdentifier + ( kept ? kReserve : 0 );
	State()["nextTransaction"] = fAskedFloor;
	SaveState();
	if ( kept ) { KeepFloor( fAskedFloor ); }
}

void
HostStoreSimulation::KeepFloor( long long floor )
{
	WhenSaved( [this, floor]( bool written )
	{
		if ( ! written )
		{
			// Tried again with the next write, unless a later reserve took over.
			if ( floor == fAskedFloor && ! CheckStateUnwritable() ) { KeepFloor( floor ); }
			return;
		}
		fKeptFloor = std::max( fKeptFloor, floor );
		while ( ! fWaitingForFloor.empty() && fWaitingForFloor.front().first < fKeptFloor )
		{
			std::function< void() > deliver = std::move( fWaitingForFloor.front().second );
			fWaitingForFloor.erase( fWaitingForFloor.begin() );
			deliver();
		}
	} );
}

bool
HostStoreSimulation::CheckStateUnwritable()
{
	if ( ! fStateUnwritable && ! StateWriteFailed( true ) ) { return false; }
	fStateUnwritable = true;
	std::vector< std::pair< long long, std::function< void() > > > waiting;
	waiting.swap( fWaitingForFloor );
	for ( auto& w : waiting ) { w.second(); }
	return true;
}

void
HostStoreSimulation::WhenKept( long long last, std::function< void() > deliver )
{
	if ( KeepsNothing() || ( fWaitingForFloor.empty() && last < fKeptFloor ) )
	{
		deliver();
		return;
	}
	fWaitingForFloor.emplace_back( last, std::move( deliver ) );
}

void
HostStoreSimulation::Store()
{
	// Written into the state once per turn, at its save, however many changed.
	fTransactionsChanged = true;
	SaveState();
}

bool
HostStoreSimulation::IsKept( const HostStoreTransaction& t ) const
{
	return ! t.finished || ( IsLasting( t.productIdentifier ) && HostStoreTransaction::kPurchased == t.state );
}

void
HostStoreSimulation::SyncTransactions()
{
	if ( ! fTransactionsChanged ) { return; }
	fTransactionsChanged = false;
	// The forgotten ones leave the queue here too.
	Json list = Json::array();
	std::vector< HostStoreTransaction > kept;
	kept.reserve( fTransactions.size() );
	for ( HostStoreTransaction& t : fTransactions )
	{
		if ( ! IsKept( t ) ) { continue; }
		list.push_back( t.ToJson() );
		kept.push_back( std::move( t ) );
	}
	fTransactions.swap( kept );
	fTransactionIndex.clear();
	for ( size_t i = 0; i < fTransactions.size(); i++ ) { fTransactionIndex.emplace( fTransactions[i].identifier, i ); }
	State()["transactions"] = list;
}

HostStoreTransaction*
HostStoreSimulation::Find( const std::string& identifier )
{
	std::vector< HostStoreTransaction >& all = Load();
	auto at = fTransactionIndex.find( identifier );
	return at != fTransactionIndex.end() && at->second < all.size() ? &all[at->second] : nullptr;
}

std::string
HostStoreSimulation::NextIdentifier()
{
	Load();
	const long long next = fNextIdentifier++;
	// The reserve on disk is renewed before it runs out.
	if ( fNextIdentifier + kReserve / 2 > fAskedFloor ) { Reserve(); }
	char text[32];
	snprintf( text, sizeof( text ), "1000000%09lld", next );
	return text;
}

std::string
HostStoreSimulation::Receipt( const HostStoreTransaction& t ) const
{
	Json receipt = {
		{ "simulated", true },
		{ "note", "made by the local store simulation; no store issued it" },
		{ "transactionIdentifier", t.identifier },
		{ "productIdentifier", t.productIdentifier },
		{ "quantity", t.quantity },
		{ "purchaseDate", t.date } };
	// On one line, as the store gives receipts; text that is not UTF-8 gets U+FFFD.
	std::string text = receipt.dump( -1, ' ', false, Json::error_handler_t::replace );
	return Rtt_Base64EncodedString( text.data(), text.size() );
}

int
HostStoreSimulation::RequestProducts( const std::vector< std::string >& identifiers, ProductsAnswer answer )
{
	int request = fNextRequest++;
	fRequests[request] = std::move( answer );
	Services().After( Delay( "productRequest" ), [this, request, identifiers]()
	{
		auto it = fRequests.find( request );
		if ( it == fRequests.end() ) { return; }
		ProductsAnswer answer = std::move( it->second );
		fRequests.erase( it );
		std::vector< HostStoreProduct > products;
		std::vector< std::string > invalid;
		if ( "fail" == Outcome( "productRequest", "succeed" ) )
		{
			auto section = Config().find( "productRequest" );
			std::string message = section != Config().end() ? section->value( "message", "" ) : std::string();
			Log( "the product request failed" );
			answer( false, products, invalid, message.empty() ? "The product request failed (simulated store)" : message );
			return;
		}
		for ( const std::string& identifier : identifiers )
		{
			HostStoreProduct product;
			if ( FindProduct( identifier, product ) ) { products.push_back( product ); }
			else { invalid.push_back( identifier ); }
		}
		answer( true, products, invalid, std::string() );
	} );
	return request;
}

void
HostStoreSimulation::CancelRequest( int request )
{
	fRequests.erase( request );
}

void
HostStoreSimulation::AddObserver( HostStoreObserver* observer )
{
	if ( ! observer || std::find( fObservers.begin(), fObservers.end(), observer ) != fObservers.end() ) { return; }
	fObservers.push_back( observer );
	// The transactions left unfinished (by this run or an earlier one) are reported to it.
	Services().After( 0.0, [this, observer]()
	{
		std::vector< HostStoreTransaction > unfinished;
		for ( const HostStoreTransaction& t : Load() )
		{
			bool done = HostStoreTransaction::kPurchased == t.state || HostStoreTransaction::kFailed == t.state
				|| HostStoreTransaction::kRestored == t.state;
			if ( done && ! t.finished && ! fUnkeptIdentifiers.count( t.identifier ) ) { unfinished.push_back( t ); }
		}
		if ( ! unfinished.empty() ) { Report( unfinished, observer ); }
	} );
}

void
HostStoreSimulation::RemoveObserver( HostStoreObserver* observer )
{
	fObservers.erase( std::remove( fObservers.begin(), fObservers.end(), observer ), fObservers.end() );
}

void
HostStoreSimulation::Report( const std::vector< HostStoreTransaction >& transactions, HostStoreObserver* only )
{
	// An observer may remove itself (or another) while it hears: each is looked up again.
	// What it heard already (the decision of a payment and then the replay of unfinished
	// ones, or two registrations in a frame) it does not hear again.
	std::vector< HostStoreObserver* > observers = fObservers;
	for ( HostStoreObserver* observer : observers )
	{
		if ( only && observer != only ) { continue; }
		if ( std::find( fObservers.begin(), fObservers.end(), observer ) == fObservers.end() ) { continue; }
		std::set< std::pair< std::string, int > >& heard = fHeard[observer];
		std::vector< HostStoreTransaction > news;
		for ( const HostStoreTransaction& t : transactions )
		{
			if ( heard.insert( std::make_pair( t.identifier, t.state ) ).second ) { news.push_back( t ); }
		}
		if ( ! news.empty() ) { observer->UpdatedTransactions( news ); }
	}
}

void
HostStoreSimulation::AddPayment( const std::string& productIdentifier, int quantity )
{
	HostStorePayment payment;
	payment.productIdentifier = productIdentifier;
	payment.quantity = quantity;
	AddPayment( payment );
}

void
HostStoreSimulation::AddPayments( const std::vector< std::string >& productIdentifiers )
{
	// Counted through each product's place, so that a long list costs its length.
	std::vector< std::pair< std::string, int > > counted;
	std::unordered_map< std::string, size_t > places;
	for ( const std::string& identifier : productIdentifiers )
	{
		auto placed = places.emplace( identifier, counted.size() );
		if ( placed.second ) { counted.emplace_back( identifier, 1 ); } else { ++counted[placed.first->second].second; }
	}
	for ( const auto& c : counted ) { AddPayment( c.first, c.second ); }
}

void
HostStoreSimulation::AddPayment( const HostStorePayment& payment )
{
	const std::string& productIdentifier = payment.productIdentifier;
	HostStoreTransaction t;
	t.identifier = NextIdentifier();
	t.productIdentifier = productIdentifier;
	t.quantity = std::max( 1, payment.quantity );
	t.state = HostStoreTransaction::kPurchasing;
	t.date = HostServices::FormatDate( Services().Now() );
	Json recorded = { { "productIdentifier", productIdentifier }, { "quantity", t.quantity } };
	if ( payment.hasApplicationUsername ) { recorded["applicationUsername"] = payment.applicationUsername; }
	if ( payment.hasDiscount )
	{
		recorded["discount"] = { { "identifier", payment.offerIdentifier }, { "keyIdentifier", payment.keyIdentifier },
			{ "nonce", payment.nonce }, { "signature", payment.signature }, { "timestamp", payment.timestamp } };
	}
	fPayments.push_back( recorded );
	std::vector< HostStoreTransaction >& all = Load();
	all.push_back( t );
	fTransactionIndex[t.identifier] = all.size() - 1;
	Store();
	Log( "payment %s: %d x %s", t.identifier.c_str(), t.quantity, productIdentifier.c_str() );
	if ( payment.hasDiscount )
	{
		Log( "payment %s: promotional offer \"%s\" taken; its signature is not checked", t.identifier.c_str(),
			payment.offerIdentifier.c_str() );
	}

	std::string id = t.identifier;
	// A product the catalogue does not list is never sold: a misspelt identifier shows in
	// testing as the store's answer for it.
	HostStoreProduct listed;
	bool known = FindProduct( productIdentifier, listed );
	std::string outcome = CanMakePayments() && known ? Outcome( "payment", "approve" ) : std::string( "fail" );
	int errorCode = ! CanMakePayments() ? (int)HostStoreTransaction::kPaymentNotAllowed
		: ! known ? (int)HostStoreTransaction::kProductNotAvailable
		: Config().value( "payment", Json::object() ).value( "errorCode", 0 );
	if ( ! known ) { Log( "payment %s: the catalogue has no product \"%s\"", id.c_str(), productIdentifier.c_str() ); }
	// The game hears of the transaction once no later run can give its identifier again.
	fUnkeptIdentifiers.insert( id );
	AfterIdentifiersKept( true, [this, t]()
	{
		fUnkeptIdentifiers.erase( t.identifier );
		Report( { t } );
		// Decided meanwhile: heard now, and in the receipt, which left it out until now.
		const HostStoreTransaction* now = Find( t.identifier );
		if ( now && now->state != t.state ) { Report( { *now } ); }
		if ( now && HostStoreTransaction::kPurchased == now->state ) { WriteReceipt(); }
	} );
	if ( "wait" == outcome ) { return; }
	Services().After( Delay( "payment" ), [this, id, outcome, errorCode]() { Decide( id, outcome, errorCode ); } );
}

void
HostStoreSimulation::AfterIdentifiersKept( bool later, std::function< void() > deliver )
{
	if ( KeepsNothing() )
	{
		// Nothing is kept without a sandbox, nor in a state file left as it is (the run ends
		// with status 4 saying so): the game hears its transactions all the same.
		if ( later ) { Services().After( 0.0, deliver ); } else { deliver(); }
		return;
	}
	// Until the counter past them is written (a full disk), the transactions stay where
	// they are, and the write is tried again each turn.
	WhenSaved( [this, deliver]( bool written )
	{
		if ( written || CheckStateUnwritable() ) { deliver(); }
		else { AfterIdentifiersKept( false, deliver ); }
	} );
}

void
HostStoreSimulation::Decide( const std::string& identifier, const std::string& outcome, int errorCode )
{
	HostStoreTransaction* t = Find( identifier );
	if ( ! t || ( HostStoreTransaction::kPurchasing != t->state && HostStoreTransaction::kDeferred != t->state ) ) { return; }
	t->date = HostServices::FormatDate( Services().Now() );
	if ( "approve" == outcome )
	{
		t->state = HostStoreTransaction::kPurchased;
		t->receipt = Receipt( *t );
	}
	else if ( "defer" == outcome )
	{
		t->state = HostStoreTransaction::kDeferred;
	}
	else
	{
		t->state = HostStoreTransaction::kFailed;
		t->hasError = true;
		t->errorCode = "cancel" == outcome ? (int)HostStoreTransaction::kPaymentCancelled : errorCode;
		t->errorMessage = ErrorMessage( t->errorCode );
	}
	HostStoreTransaction decided = *t;
	Store();
	if ( HostStoreTransaction::kPurchased == decided.state ) { WriteReceipt(); }
	Log( "payment %s: %s", identifier.c_str(), StateName( decided.state ) );
	// Not before its identifier is kept (then it is heard as it is by then).
	if ( fUnkeptIdentifiers.count( identifier ) ) { return; }
	// A deferred payment waits on: the queue reports nothing observers act on.
	Report( { decided } );
}

void
HostStoreSimulation::FinishTransaction( const std::string& identifier )
{
	HostStoreTransaction* t = Find( identifier );
	if ( ! t || t->finished ) { return; }
	bool done = HostStoreTransaction::kPurchased == t->state || HostStoreTransaction::kFailed == t->state
		|| HostStoreTransaction::kRestored == t->state;
	if ( ! done ) { return; }
	t->finished = true;
	Store();
}

void
HostStoreSimulation::RestoreCompletedTransactions()
{
	std::string outcome = Outcome( "restore", "succeed" );
	if ( "wait" == outcome )
	{
		++fWaitingRestores;
		return;
	}
	auto section = Config().find( "restore" );
	std::string message = section != Config().end() && section->is_object() ? section->value( "message", "" ) : std::string();
	// The answer comes through the main queue, behind what is already queued there (an init's
	// joining of the queue in the same turn), as the payment queue's answers do.
	Services().After( Delay( "restore" ), [this, outcome, message]()
	{
		Services().Main( [this, outcome, message]() { FinishRestore( "succeed" == outcome, message ); } );
	} );
}

void
HostStoreSimulation::FinishRestore( bool ok, const std::string& message )
{
	if ( ! ok )
	{
		Log( "the restore failed" );
		std::string text = message.empty() ? "The restore failed (simulated store)" : message;
		std::vector< HostStoreObserver* > observers = fObservers;
		for ( HostStoreObserver* observer : observers )
		{
			if ( std::find( fObservers.begin(), fObservers.end(), observer ) != fObservers.end() ) { observer->RestoreFailed( text ); }
		}
		return;
	}
	// Each finished purchase of a lasting product comes back as a new restored transaction.
	std::vector< HostStoreTransaction >& all = Load();
	std::vector< HostStoreTransaction > restored;
	const size_t before = all.size();
	for ( size_t i = 0; i < before; i++ )
	{
		const HostStoreTransaction t = all[i];
		if ( ! t.finished || HostStoreTransaction::kPurchased != t.state || ! IsLasting( t.productIdentifier ) ) { continue; }
		HostStoreTransaction r;
		r.identifier = NextIdentifier();
		r.productIdentifier = t.productIdentifier;
		r.quantity = t.quantity;
		r.state = HostStoreTransaction::kRestored;
		r.date = HostServices::FormatDate( Services().Now() );
		r.receipt = Receipt( r );
		r.hasOriginal = true;
		r.originalIdentifier = t.identifier;
		r.originalDate = t.date;
		r.originalReceipt = t.receipt;
		restored.push_back( r );
		all.push_back( r );
		fTransactionIndex[r.identifier] = all.size() - 1;
	}
	Store();
	Log( "restored %d purchase(s)", (int)restored.size() );
	// Told at once when their identifiers are below the floor kept on disk, else (a full
	// disk) once a write keeps them, with the restore's end after them.
	for ( const HostStoreTransaction& r : restored ) { fUnkeptIdentifiers.insert( r.identifier ); }
	WhenKept( restored.empty() ? 0 : fNextIdentifier - 1, [this, restored]()
	{
		for ( const HostStoreTransaction& r : restored ) { fUnkeptIdentifiers.erase( r.identifier ); }
		if ( ! restored.empty() ) { WriteReceipt(); }
		if ( ! restored.empty() ) { Report( restored ); }
		std::vector< HostStoreObserver* > observers = fObservers;
		for ( HostStoreObserver* observer : observers )
		{
			if ( std::find( fObservers.begin(), fObservers.end(), observer ) != fObservers.end() ) { observer->RestoreCompleted(); }
		}
	} );
}

std::string
HostStoreSimulation::ReceiptPath() const
{
	std::string folder = Folder();
	return folder.empty() ? folder : folder + "/receipt.json";
}

void
HostStoreSimulation::WriteReceipt()
{
	if ( ReceiptPath().empty() ) { return; }
	// Made when read or at the turn's save. Its file follows the state: it is written once the
	// state holding its purchases is, so that the receipt never lists a purchase that a
	// restore in a later run would not bring back (a state that cannot be written leaves the
	// receipt as it was too).
	fReceiptChanged = true;
	fHasReceiptText = false;
	SaveState();
	const unsigned long long next = fReceiptSnapshots + 1;
	if ( fReceiptAwaited != next )
	{
		fReceiptAwaited = next;
		AwaitStateForReceipt( next );
	}
}

void
HostStoreSimulation::AwaitStateForReceipt( unsigned long long snapshot )
{
	WhenSaved( [this, snapshot]( bool written )
	{
		// A later receipt is awaited by its own answer.
		if ( snapshot != fReceiptSnapshots ) { return; }
		if ( ! written )
		{
			AwaitStateForReceipt( snapshot );
			return;
		}
		fReceiptConfirmed = snapshot;
		WriteReceiptFile();
	} );
}

void
HostStoreSimulation::WriteReceiptFile()
{
	const std::string path = ReceiptPath();
	std::string refusal;
	if ( path.empty() || HostServices::WriteFileAtomically( path, fReceiptSnapshot, &refusal ) )
	{
		fReceiptFile = fReceiptConfirmed;
		fReceiptFailed = false;
		if ( fReceiptAwaited == fReceiptConfirmed ) { fReceiptChanged = false; }
		if ( ! path.empty() ) { Services().NoteWritten( path ); }
	}
	else if ( ! refusal.empty() )
	{
		// Something other than a file (a pipe, a folder) in its place is left as it is: the
		// receipt waits for the next change, and the run's end says it was not written.
		if ( ! fReceiptFailed )
		{
			fprintf( stderr, "lumora: warning: the simulated %s service cannot write '%s': %s; its changes are not saved\n",
				Name().c_str(), path.c_str(), refusal.c_str() );
		}
		fReceiptFailed = true;
		Services().NoteUnwritten( Name(), path, refusal );
	}
	else
	{
		// Written again at the next turns until it can be (a full disk), as long as no later
		// receipt waits for its state.
		if ( ! fReceiptFailed ) { Log( "the receipt could not be written to %s; it is written again", path.c_str() ); }
		fReceiptFailed = true;
		if ( ! fReceiptRetry )
		{
			fReceiptRetry = true;
			Services().After( 0.0, [this]()
			{
				fReceiptRetry = false;
				if ( fReceiptConfirmed == fReceiptSnapshots && fReceiptFile < fReceiptConfirmed ) { WriteReceiptFile(); }
			} );
		}
	}
}

std::string
HostStoreSimulation::ReceiptText()
{
	if ( fHasReceiptText ) { return fReceiptText; }
	// What a receipt lists: the purchases the queue still keeps (the unfinished ones and
	// the lasting products).
	Json purchases = Json::array();
	for ( const HostStoreTransaction& t : Load() )
	{
		if ( HostStoreTransaction::kPurchased != t.state && HostStoreTransaction::kRestored != t.state ) { continue; }
		if ( ! IsKept( t ) || fUnkeptIdentifiers.count( t.identifier ) ) { continue; }
		Json p = { { "transactionIdentifier", t.identifier }, { "productIdentifier", t.productIdentifier },
			{ "quantity", t.quantity }, { "purchaseDate", t.date } };
		if ( t.hasOriginal ) { p["originalTransactionIdentifier"] = t.originalIdentifier; }
		purchases.push_back( p );
	}
	Json receipt = {
		{ "simulated", true },
		{ "note", "made by the local store simulation; no store issued it" },
		{ "date", HostServices::FormatDate( Services().Now() ) },
		{ "purchases", purchases } };
	fReceiptText = receipt.dump( 1, '\t', false, Json::error_handler_t::replace ) + "\n";
	fHasReceiptText = true;
	return fReceiptText;
}

bool
HostStoreSimulation::ReadReceipt( std::string& bytes )
{
	std::string path = ReceiptPath();
	if ( path.empty() ) { return false; }
	if ( fReceiptChanged )
	{
		bytes = ReceiptText();
		return true;
	}
	// Not blocking on a pipe left in the file's place; what is no regular file is no receipt.
	std::string problem;
	return 0 == HostServices::ReadRegularFile( path, bytes, kMaxStateBytes, problem );
}

HostServiceSimulation::Json
HostStoreSimulation::Snapshot()
{
	SyncTransactions();
	// The receipt of the transactions this state holds, written once the state is.
	if ( fReceiptAwaited > fReceiptSnapshots )
	{
		fReceiptSnapshot = ReceiptText();
		fReceiptSnapshots = fReceiptAwaited;
	}
	return State();
}

void
HostStoreSimulation::RefreshReceipt( RefreshAnswer answer )
{
	std::string outcome = IsAvailable() ? Outcome( "receiptRefresh", "succeed" ) : std::string( "fail" );
	if ( "wait" == outcome )
	{
		fWaitingRefreshes.push_back( std::move( answer ) );
		return;
	}
	const Json section = Config().value( "receiptRefresh", Json::object() );
	int code = IsAvailable() ? section.value( "errorCode", 0 ) : 0;
	std::string message = IsAvailable() ? section.value( "message", "" ) : std::string( "The store is not available (simulated store)" );
	std::shared_ptr< RefreshAnswer > held = std::make_shared< RefreshAnswer >( std::move( answer ) );
	Services().After( Delay( "receiptRefresh" ), [this, held, outcome, code, message]()
	{
		fWaitingRefreshes.push_back( std::move( *held ) );
		FinishRefresh( "succeed" == outcome, code, message );
	} );
}

void
HostStoreSimulation::FinishRefresh( bool ok, int errorCode, const std::string& message )
{
	if ( fWaitingRefreshes.empty() ) { return; }
	RefreshAnswer answer = std::move( fWaitingRefreshes.front() );
	fWaitingRefreshes.erase( fWaitingRefreshes.begin() );
	if ( ok ) { WriteReceipt(); }
	Log( ok ? "the receipt was refreshed" : "the receipt refresh failed" );
	if ( ! answer ) { return; }
	if ( ok ) { answer( true, 0, std::string() ); }
	else { answer( false, errorCode, message.empty() ? std::string( "The receipt refresh failed (simulated store)" ) : message ); }
}

bool
HostStoreSimulation::PresentCodeRedemptionSheet( std::function< void() > dismissed, bool drawn )
{
	if ( fCodeSheetOpen ) { return false; }
	fCodeSheetOpen = true;
	fCodeSheetDismissed = std::move( dismissed );
	++fCodeSheetPresentations;
	Log( "the offer-code redemption sheet is presented" );
	if ( drawn )
	{
		fCodeSheetView.reset( new HostPresentedView( "Store: offer code (simulated)", [this]() { DismissCodeRedemptionSheet(); } ) );
	}
	return true;
}

bool
HostStoreSimulation::DismissCodeRedemptionSheet()
{
	if ( ! fCodeSheetOpen ) { return false; }
	fCodeSheetOpen = false;
	fCodeSheetView.reset();
	Log( "the offer-code redemption sheet is dismissed" );
	std::function< void() > dismissed = std::move( fCodeSheetDismissed );
	fCodeSheetDismissed = nullptr;
	if ( dismissed ) { dismissed(); }
	return true;
}

bool
HostStoreSimulation::StorePurchase( const Json& line, std::string& error )
{
	auto identifier = line.find( "productIdentifier" );
	if ( identifier == line.end() || ! identifier->is_string() )
	{
		error = "\"storePurchase\" needs a \"productIdentifier\" string";
		return false;
	}
	HostStoreProduct product;
	if ( ! FindProduct( identifier->get< std::string >(), product ) )
	{
		error = "the catalogue has no product \"" + identifier->get< std::string >() + "\"";
		return false;
	}
	HostStorePayment payment;
	payment.productIdentifier = product.identifier;
	// Every observer is asked; one that keeps the payment keeps it out of the queue.
	bool add = true;
	std::vector< HostStoreObserver* > observers = fObservers;
	for ( HostStoreObserver* observer : observers )
	{
		if ( std::find( fObservers.begin(), fObservers.end(), observer ) == fObservers.end() ) { continue; }
		if ( ! observer->ShouldAddStorePayment( payment, product ) ) { add = false; }
	}
	if ( add ) { AddPayment( payment ); }
	else { Log( "the purchase of %s started on the store waits for the game", product.identifier.c_str() ); }
	return true;
}

bool
HostStoreSimulation::OnEvent( const Json& line, std::string& error )
{
	std::string event = line["event"].get< std::string >();
	if ( "storePurchase" == event ) { return StorePurchase( line, error ); }
	if ( "dismissCodeRedemptionSheet" == event )
	{
		if ( ! DismissCodeRedemptionSheet() )
		{
			error = "the offer-code redemption sheet is not presented";
			return false;
		}
		return true;
	}
	if ( "receiptRefreshed" == event || "receiptRefreshFailed" == event )
	{
		auto message = line.find( "message" );
		auto code = line.find( "errorCode" );
		if ( ( message != line.end() && ! message->is_string() ) || ( code != line.end() && ! code->is_number_integer() ) )
		{
			error = "\"message\" must be a string and \"errorCode\" an integer";
			return false;
		}
		if ( fWaitingRefreshes.empty() )
		{
			error = "no receipt refresh is waiting";
			return false;
		}
		FinishRefresh( "receiptRefreshed" == event, code != line.end() ? code->get< int >() : 0,
			message != line.end() ? message->get< std::string >() : std::string() );
		return true;
	}
	if ( "restoreFailed" == event || "restoreCompleted" == event )
	{
		auto message = line.find( "message" );
		if ( message != line.end() && ! message->is_string() )
		{
			error = "\"message\" must be a string";
			return false;
		}
		if ( fWaitingRestores > 0 ) { --fWaitingRestores; }
		FinishRestore( "restoreCompleted" == event, message != line.end() ? message->get< std::string >() : std::string() );
		return true;
	}
	static const char* const kDecisions[] = { "approve", "fail", "cancel", "defer" };
	if ( ! OneOf( line["event"], kDecisions ) )
	{
		error = "the simulated store takes \"approve\", \"fail\", \"cancel\", \"defer\", \"restoreFailed\", \"restoreCompleted\", "
			"\"storePurchase\", \"receiptRefreshed\", \"receiptRefreshFailed\" or \"dismissCodeRedemptionSheet\", not \"" + event + "\"";
		return false;
	}
	auto product = line.find( "productIdentifier" );
	if ( product != line.end() && ! product->is_string() )
	{
		error = "\"productIdentifier\" must be a string";
		return false;
	}
	auto code = line.find( "errorCode" );
	if ( code != line.end() && ! code->is_number_integer() )
	{
		error = "\"errorCode\" must be an integer";
		return false;
	}
	// The oldest payment (of that product) still being decided.
	for ( const HostStoreTransaction& t : Load() )
	{
		bool waiting = HostStoreTransaction::kPurchasing == t.state || HostStoreTransaction::kDeferred == t.state;
		if ( ! waiting || ( product != line.end() && t.productIdentifier != product->get< std::string >() ) ) { continue; }
		// A payment decided by the line is no longer decided by the configuration.
		Decide( t.identifier, event, code != line.end() ? code->get< int >() : (int)HostStoreTransaction::kUnknown );
		return true;
	}
	error = "no payment" + ( product != line.end() ? " of \"" + product->get< std::string >() + "\"" : std::string() ) + " is waiting";
	return false;
}

HostServiceSimulation::Json
HostStoreSimulation::Recorded()
{
	SyncTransactions();
	Json copy = State();
	copy["payments"] = fPayments;
	copy["codeRedemptionSheet"] = { { "presentations", fCodeSheetPresentations }, { "open", fCodeSheetOpen } };
	return copy;
}

void
HostStoreSimulation::OnReset()
{
	fPayments = Json::array();
	fHeard.clear();
	fTransactions.clear();
	fTransactionIndex.clear();
	fTransactionsLoaded = false;
	fTransactionsChanged = false;
	fUnkeptIdentifiers.clear();
	fWaitingForFloor.clear();
	// The file is gone: the next identifiers wait for a new reserve.
	fAskedFloor = fKeptFloor = fNextIdentifier;
	fLeftPayments.clear();
	fReceiptChanged = false;
	fHasReceiptText = false;
	// A receipt still waiting for its state is not written after the reset.
	fReceiptSnapshot.clear();
	fReceiptAwaited = fReceiptConfirmed = fReceiptFile = ++fReceiptSnapshots;
	fWaitingRestores = 0;
	fCodeSheetPresentations = 0;
	std::string receipt = ReceiptPath();
	if ( ! receipt.empty() ) { remove( receipt.c_str() ); }
}

} // namespace Rtt
