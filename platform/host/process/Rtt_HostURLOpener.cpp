/*
 * Checks a URL, brings it into the form that is handed on and starts a program to open it. Open
 * asks CanOpen first, then passes the Normalize result, not the caller's text, to the set launcher
 * or, without one, to the desktop path. Web URLs go through unchanged once Parse and the scheme
 * check accept them, while mailto URLs are decoded, checked field by field and written anew. The
 * search of the path for desktop programs happens once per process, and its answer is kept.
 */
#include "platform/host/process/Rtt_HostURLOpener.h"

#include "platform/host/process/Rtt_HostLauncher.h"

#include "Core/Rtt_URLText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Rtt
{

HostURLOpener::HostURLOpener()
:	fEnabled( false ),
	fLauncher()
{
}

bool
HostURLOpener::Parse( const char* text, std::string& outScheme )
{
	// The null test must come first, since the later tests read the text.
	if ( ! text || ! isalpha( (unsigned char)text[0] ) || URLTextRefusal( text, strlen( text ) ) ) { return false; }
	const char* p = text;
	while ( isalnum( (unsigned char)*p ) || '+' == *p || '-' == *p || '.' == *p ) { ++p; }
	if ( ':' != *p ) { return false; }
	for ( const char* c = p + 1; *c; ++c )
	{
		unsigned char u = (unsigned char)*c;
		if ( u <= 0x20 || 0x7f == u || strchr( "\"<>\\^`{|}", u ) ) { return false; }
	}
	outScheme.assign( text, p - text );
	for ( char& c : outScheme ) { c = (char)tolower( (unsigned char)c ); }
	return true;
}

bool
HostURLOpener::IsAllowedScheme( const std::string& scheme )
{
	// The comparison is exact, so the scheme must come lowercased, as Parse leaves it.
	return "http" == scheme || "https" == scheme || "mailto" == scheme;
}

bool
HostURLOpener::IsAllowedURL( const char* url )
{
	return ! Normalize( url ).empty();
}

std::string
HostURLOpener::Normalize( const char* url )
{
	std::string scheme;
	// Refusal is told by an empty string, which no accepted URL can be: it holds at least a scheme
	// and a colon.
	if ( ! Parse( url, scheme ) || ! IsAllowedScheme( scheme ) ) { return std::string(); }
	if ( "mailto" != scheme ) { return url; }
	std::string rebuilt, error;
	return RebuildMailto( url, rebuilt, error ) ? rebuilt : std::string();
}

bool
HostURLOpener::IsMailAddress( const std::string& text )
{
	if ( text.empty() || text.size() > 320 || '-' == text[0] ) { return false; }
	for ( char c : text )
	{
		unsigned char u = (unsigned char)c;
		if ( u <= 0x20 || 0x7f == u || strchr( "?&;:,\"'<>()[]\\", u ) ) { return false; }
	}
	size_t at = text.find( '@' );
	// Exactly one '@' with text on both sides: "a@b" passes (at is 1, size 3), "a@" fails because
	// 2 < 2 is false.
	return std::string::npos != at && at > 0 && at + 1 < text.size() && std::string::npos == text.find( '@', at + 1 );
}

namespace
{

int
HexValue( char c )
{
	if ( c >= '0' && c <= '9' ) { return c - '0'; }
	if ( c >= 'a' && c <= 'f' ) { return c - 'a' + 10; }
	if ( c >= 'A' && c <= 'F' ) { return c - 'A' + 10; }
	return -1;
}

// The text with its %XX escapes decoded; false for a broken escape or a NUL.
bool
PercentDecode( const std::string& text, std::string& out )
{
	out.clear();
	for ( size_t i = 0; i < text.size(); i++ )
	{
		char c = text[i];
		if ( '%' == c )
		{
			// Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
			// has size 3 and gives 4 * 16 + 1 = 65, 'A'.
			if ( i + 2 >= text.size() ) { return false; }
			int high = HexValue( text[i + 1] );
			int low = HexValue( text[i + 2] );
			if ( high < 0 || low < 0 ) { return false; }
			c = (char)( high * 16 + low );
			// Steps over the digits, so the decoded byte is not read again: "%2541" becomes "%41",
			// not "A".
			i += 2;
		}
		if ( '\0' == c ) { return false; }
		out += c;
	}
	return true;
}

// The text with every byte but letters, digits, "-._~" and '@' as a %XX escape.
std::string
PercentEncode( const std::string& text )
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string out;
	for ( char c : text )
	{
		unsigned char u = (unsigned char)c;
		// strchr also matches the terminating NUL, so a NUL byte would pass unescaped;
		// PercentDecode has already refused those.
		if ( isalnum( u ) || strchr( "-._~@", u ) ) { out += c; }
		else
		{
			out += '%';
			out += kHex[u >> 4];
			out += kHex[u & 15];
		}
	}
	return out;
}

// Splits the decoded list of addresses on ',' into out (each checked); an empty list adds
// nothing. False, with the reason, when one is no address.
bool
TakeAddresses( const std::string& list, std::vector< std::string >& out, std::string& outError )
{
	if ( list.empty() ) { return true; }
	size_t start = 0;
	for ( ;; )
	{
		size_t comma = list.find( ',', start );
		std::string address = list.substr( start, std::string::npos == comma ? std::string::npos : comma - start );
		// An empty piece is no address either, so "a@b," fails at its second round. Addresses
		// taken before the failure stay in out, and the caller drops them.
		if ( ! HostURLOpener::IsMailAddress( address ) )
		{
			outError = "'" + address + "' is not a mail address";
			return false;
		}
		out.push_back( address );
		if ( std::string::npos == comma ) { return true; }
		start = comma + 1;
	}
}

} // namespace

bool
HostURLOpener::RebuildMailto( const char* url, std::string& out, std::string& outError )
{
	// out stays empty on every failure, as it is filled only after all fields passed.
	out.clear();
	std::string scheme;
	if ( ! Parse( url, scheme ) || "mailto" != scheme )
	{
		outError = "not a mailto URL";
		return false;
	}
	std::string text( url + scheme.size() + 1 );
	size_t question = text.find( '?' );
	std::string decoded;
	std::vector< std::string > addresses;
	// The split at '?' comes before decoding, so an escaped "%3F" stays within the address, where
	// IsMailAddress refuses it.
	if ( ! PercentDecode( text.substr( 0, question ), decoded ) )
	{
		outError = "a broken escape in the addresses";
		return false;
	}
	if ( ! TakeAddresses( decoded, addresses, outError ) ) { return false; }
	std::string fields;
	size_t start = std::string::npos == question ? text.size() : question + 1;
	while ( start < text.size() )
	{
		// Split before decoding as well: "subject=a%26b" is one field with the value "a&b", and
		// its '&' is escaped again on the way out.
		size_t amp = text.find( '&', start );
		std::string pair = text.substr( start, std::string::npos == amp ? std::string::npos : amp - start );
		// Moved on before the empty pair is skipped, or "&&" would loop forever.
		start = std::string::npos == amp ? text.size() : amp + 1;
		if ( pair.empty() ) { continue; }
		size_t equals = pair.find( '=' );
		std::string name, value;
		// A field without '=' is all name, with an empty value.
		if ( ! PercentDecode( pair.substr( 0, equals ), name )
			|| ! PercentDecode( std::string::npos == equals ? std::string() : pair.substr( equals + 1 ), value ) )
		{
			outError = "a broken escape in the fields";
			return false;
		}
		for ( char& c : name ) { c = (char)tolower( (unsigned char)c ); }
		if ( "to" == name || "cc" == name || "bcc" == name )
		{
			std::vector< std::string > list;
			if ( ! TakeAddresses( value, list, outError ) ) { return false; }
			std::string joined;
			for ( const std::string& a : list ) { joined += ( joined.empty() ? "" : "," ) + a; }
			value = joined;
		}
		else if ( "subject" != name && "body" != name )
		{
			outError = "the field '" + name + "' is not one of to, cc, bcc, subject and body";
			return false;
		}
		// The name needs no escaping, being one of the five known words by now. A comma joining
		// addresses in a field becomes "%2C"; those before the '?' stay plain.
		fields += ( fields.empty() ? "?" : "&" ) + name + "=" + PercentEncode( value );
	}
	out = "mailto:";
	for ( size_t i = 0; i < addresses.size(); i++ ) { out += ( i ? "," : "" ) + PercentEncode( addresses[i] ); }
	out += fields;
	return true;
}

bool
HostURLOpener::HasProgram() const
{
	return fLauncher || DesktopProgramIsOnPath( "xdg-open" );
}

bool
HostURLOpener::DesktopProgramIsOnPath( const char* name )
{
	static const char* const kPrograms[] = { "xdg-open", "xdg-email" };
	// The launcher, which starts them, has the same search path.
	static const std::vector< bool > sFound = []()
	{
		const char* path = getenv( "PATH" );
		std::string folders = path ? path : "/usr/bin:/bin";
		std::vector< bool > found( sizeof( kPrograms ) / sizeof( kPrograms[0] ), false );
		// The <= lets the last folder end the loop: its colon is set to size(), so start becomes
		// size() + 1.
		for ( size_t start = 0; start <= folders.size(); )
		{
			size_t colon = folders.find( ':', start );
			if ( std::string::npos == colon ) { colon = folders.size(); }
			std::string folder = folders.substr( start, colon - start );
			start = colon + 1;
			// Only absolute folders: the launcher's working directory is not the game's.
			if ( folder.empty() || '/' != folder[0] ) { continue; }
			for ( size_t i = 0; i < found.size(); i++ )
			{
				std::string program = folder + "/" + kPrograms[i];
				struct stat st;
				// A folder can carry the execute permission too, hence the test for a regular
				// file.
				if ( 0 == stat( program.c_str(), &st ) && S_ISREG( st.st_mode ) && 0 == access( program.c_str(), X_OK ) ) { found[i] = true; }
			}
		}
		return found;
	}();
	for ( size_t i = 0; i < sFound.size(); i++ )
	{
		if ( 0 == strcmp( name, kPrograms[i] ) ) { return sFound[i]; }
	}
	return false;
}

bool
HostURLOpener::CanOpen( const char* url ) const
{
	// The program search comes last, so a disabled opener or a refused URL does not trigger it.
	return fEnabled && IsAllowedURL( url ) && HasProgram();
}

bool
HostURLOpener::Open( const char* url ) const
{
	if ( ! CanOpen( url ) ) { return false; }
	std::string handed = Normalize( url );
	return fLauncher ? fLauncher( handed ) : LaunchDesktopOpener( handed );
}

bool
HostURLOpener::LaunchDesktopOpener( const std::string& url )
{
	// A confined game starts no program itself: the launcher, started before the
	// confinement, starts the opener.
	if ( HostLauncher::IsRunning() ) { return HostLauncher::OpenURL( url ); }

	// The URL starts with its scheme's letter, so the opener never reads it as an option.
	const char* argv[] = { "xdg-open", url.c_str(), nullptr };
	pid_t pid = 0;
	// posix_spawnp returns an error number, not -1, so anything but 0 is a failure.
	if ( 0 != posix_spawnp( &pid, "xdg-open", nullptr, nullptr, const_cast< char* const* >( argv ), environ ) )
	{
		return false;
	}
	// The opener may run as long as the browser it starts: it is reaped on a thread of its
	// own, so that the game's frames never wait for it and no zombie stays.
	std::thread( [pid]()
	{
		int status = 0;
		waitpid( pid, &status, 0 );
	} ).detach();
	return true;
}

} // namespace Rtt
