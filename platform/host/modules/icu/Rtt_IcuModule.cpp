// The ICU module: currency formats and currency codes of locales, from ICU's locale data.
#include "platform/host/modules/Rtt_HostIcu.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <memory>

namespace
{

bool
FormatCurrency( double amount, const char* locale, std::string& outText )
{
	UErrorCode status = U_ZERO_ERROR;
	// The locale string may carry the currency as a keyword: en_US@currency=EUR keeps the US
	// number style but shows euros.
	std::unique_ptr< icu::NumberFormat > format( icu::NumberFormat::createCurrencyInstance( icu::Locale( locale ), status ) );
	if ( U_FAILURE( status ) || ! format ) { return false; }
	icu::UnicodeString formatted;
	format->format( amount, formatted );
	// toUTF8String appends, so the old content is cleared first; a failure above leaves the
	// caller's text untouched.
	outText.clear();
	formatted.toUTF8String( outText );
	return true;
}

bool
CurrencyCode( const char* locale, std::string& outCode )
{
	UErrorCode status = U_ZERO_ERROR;
	UChar code[8] = { 0 };
	// For en_US the length is 3 and outCode becomes USD; a locale without a currency gives a
	// failure status or no length, and outCode keeps its content.
	int32_t length = ucurr_forLocale( locale, code, 8, &status );
	if ( U_FAILURE( status ) || length <= 0 ) { return false; }
	outCode.clear();
	icu::UnicodeString( code, length ).toUTF8String( outCode );
	return true;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::HostIcu*
LumoraModule_icu( int version )
{
	if ( Rtt::HostIcu::kVersion != version ) { return nullptr; }
	static const Rtt::HostIcu sIcu = { &FormatCurrency, &CurrencyCode };
	return &sIcu;
}
