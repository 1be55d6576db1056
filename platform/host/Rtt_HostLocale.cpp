/*
 * Derives language and country identifiers from environment variables, reading them again at each
 * call. The first three methods share one lookup of the POSIX variables, while the preferred
 * language falls back on it.
 */
#include "Rtt_HostLocale.h"

#include <cstdlib>

namespace Rtt
{

namespace
{

// "ll_CC" from a POSIX locale name, without its codeset and modifier.
std::string
LocaleName()
{
	for ( const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" } )
	{
		const char* value = getenv( variable );
		if ( ! value || ! *value ) { continue; }
		std::string name( value );
		name = name.substr( 0, name.find_first_of( ".@" ) );
		// A "C" locale ends the search: with LC_ALL=C.UTF-8, LANG is not consulted and the answer
		// is en_US.
		if ( name.empty() || "C" == name || "POSIX" == name ) { break; }
		return name;
	}
	return "en_US";
}

} // namespace

std::string
HostLocale::Identifier()
{
	return LocaleName();
}

std::string
HostLocale::LanguageCode()
{
	std::string name = LocaleName();
	return name.substr( 0, name.find( '_' ) );
}

std::string
HostLocale::CountryCode()
{
	std::string name = LocaleName();
	size_t underscore = name.find( '_' );
	return underscore == std::string::npos ? std::string() : name.substr( underscore + 1 );
}

std::string
HostLocale::PreferredLanguage()
{
	std::string first;
	if ( const char* languages = getenv( "LANGUAGE" ) )
	{
		first = languages;
		first = first.substr( 0, first.find( ':' ) );
		first = first.substr( 0, first.find_first_of( ".@" ) );
	}
	// LANGUAGE is a colon-separated list: "de_DE:en" gives "de_DE" here and "de-DE" after the
	// loop.
	if ( first.empty() || "C" == first || "POSIX" == first ) { first = LocaleName(); }
	for ( char& c : first )
	{
		if ( '_' == c ) { c = '-'; }
	}
	return first;
}

} // namespace Rtt
