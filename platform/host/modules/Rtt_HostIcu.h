// The interface of the ICU module (liblumora_icu.so): the store simulation's price
// formatting with ICU's locale data, so that a game that shows no price never loads ICU and
// its data library. The module shares no ICU type: these are the engine's own functions.
#ifndef _Rtt_HostIcu_H__
#define _Rtt_HostIcu_H__

#include <string>

namespace Rtt
{

struct HostIcu
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 1;

	// The amount in the currency style of the locale (such as "en_US@currency=USD"), UTF-8;
	// false when ICU has no currency format for the locale.
	bool ( *FormatCurrency )( double amount, const char* locale, std::string& outText );
	// The ISO 4217 code of the locale's currency; false when the locale has none.
	bool ( *CurrencyCode )( const char* locale, std::string& outCode );
};

// The module's entry "LumoraModule_icu": the table, or null when version is not the table's.
typedef const HostIcu* ( *HostIcuEntry )( int version );

} // namespace Rtt

#endif // _Rtt_HostIcu_H__
