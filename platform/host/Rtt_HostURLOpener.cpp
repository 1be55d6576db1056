#include "Rtt_HostURLOpener.h"

#include "Rtt_HostLauncher.h"

#include <cctype>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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
	if ( ! text || ! isalpha( (unsigned char)text[0] ) ) { return false; }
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
	return "http" == scheme || "https" == scheme || "mailto" == scheme;
}

bool
HostURLOpener::IsAllowedURL( const char* url )
{
	std::string scheme;
	if ( ! Parse( url, scheme ) || ! IsAllowedScheme( scheme ) ) { return false; }
	if ( "mailto" != scheme ) { return true; }
	const char* query = strchr( url, '?' );
	while ( query && *query )
	{
		const char* name = query + 1;
		size_t length = strcspn( name, "=&" );
		std::string field( name, length );
		for ( char& c : field ) { c = (char)tolower( (unsigned char)c ); }
		// A name written with escapes is none of these, and is refused like any other.
		if ( "to" != field && "cc" != field && "bcc" != field && "subject" != field && "body" != field ) { return false; }
		query = strchr( name, '&' );
	}
	return true;
}

bool
HostURLOpener::CanOpen( const char* url ) const
{
	return fEnabled && IsAllowedURL( url );
}

bool
HostURLOpener::Open( const char* url ) const
{
	if ( ! CanOpen( url ) ) { return false; }
	return fLauncher ? fLauncher( url ) : LaunchDesktopOpener( url );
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
