// The user's locale on this machine, read from the environment (LC_ALL, LC_MESSAGES, LANG;
// LANGUAGE for the preferred languages). Without one, or with the "C" or "POSIX" locale,
// the locale is en_US.
#ifndef _Rtt_HostLocale_H__
#define _Rtt_HostLocale_H__

#include <string>

namespace Rtt
{

class HostLocale
{
	public:
		// "en_US", "en", "US" for "en_US.UTF-8@euro".
		static std::string Identifier();
		static std::string LanguageCode();
		static std::string CountryCode();
		// The first preferred language in the "en-US" form.
		static std::string PreferredLanguage();
};

} // namespace Rtt

#endif // _Rtt_HostLocale_H__
