#include "platform/host/audio/Rtt_HostSoundAccess.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

// What PrepareEnvironment found; sUsesDevices false: nothing.
bool sUsesDevices = false;
bool sHasServer = false; // named, or its socket found
std::vector< std::string > sSockets;

bool
IsSocket( const std::string& path )
{
	struct stat st;
	return ! path.empty() && 0 == stat( path.c_str(), &st ) && S_ISSOCK( st.st_mode );
}

bool
IsFile( const std::string& path )
{
	struct stat st;
	return ! path.empty() && 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode );
}

std::string
AbsoluteVariable( const char* name )
{
	const char* value = getenv( name );
	return value && '/' == value[0] ? std::string( value ) : std::string();
}

// The client's folder of settings: $XDG_CONFIG_HOME/pulse, else ~/.config/pulse.
std::string
ClientConfigFolder()
{
	std::string config = AbsoluteVariable( "XDG_CONFIG_HOME" );
	if ( ! config.empty() ) { return config + "/pulse"; }
	std::string home = AbsoluteVariable( "HOME" );
	return home.empty() ? std::string() : home + "/.config/pulse";
}

// The server the client would reach when no server is named: the user's (in the runtime
// folder), else the machine's.
std::string
DefaultSocket()
{
	std::string runtime = AbsoluteVariable( "PULSE_RUNTIME_PATH" );
	if ( runtime.empty() )
	{
		std::string xdg = AbsoluteVariable( "XDG_RUNTIME_DIR" );
		if ( ! xdg.empty() ) { runtime = xdg + "/pulse"; }
	}
	if ( ! runtime.empty() && IsSocket( runtime + "/native" ) ) { return runtime + "/native"; }
	const char* machine = "/var/run/pulse/native";
	return IsSocket( machine ) ? machine : std::string();
}

// The cookies the client reads, in its order: the one named, the user's, the older place in
// the home folder.
std::vector< std::string >
Cookies()
{
	std::vector< std::string > cookies;
	std::string named = AbsoluteVariable( "PULSE_COOKIE" );
	if ( ! named.empty() ) { cookies.push_back( named ); }
	std::string folder = ClientConfigFolder();
	if ( ! folder.empty() ) { cookies.push_back( folder + "/cookie" ); }
	std::string home = AbsoluteVariable( "HOME" );
	if ( ! home.empty() ) { cookies.push_back( home + "/.pulse-cookie" ); }
	return cookies;
}

} // namespace

std::vector< std::string >
HostSoundAccess::LocalSockets( const std::string& servers )
{
	std::vector< std::string > sockets;
	size_t at = 0;
	while ( at < servers.size() )
	{
		at = servers.find_first_not_of( " \t\n", at );
		if ( std::string::npos == at ) { break; }
		size_t end = std::min( servers.find_first_of( " \t\n", at ), servers.size() );
		std::string server = servers.substr( at, end - at );
		at = end;
		if ( '{' == server[0] )
		{
			size_t close = server.find( '}' );
			if ( std::string::npos == close ) { continue; }
			server.erase( 0, close + 1 );
		}
		if ( 0 == server.compare( 0, 5, "unix:" ) ) { server.erase( 0, 5 ); }
		if ( ! server.empty() && '/' == server[0] ) { sockets.push_back( server ); }
	}
	return sockets;
}

void
HostSoundAccess::PrepareEnvironment( bool usesDevices )
{
	sUsesDevices = usesDevices;
	sHasServer = false;
	sSockets.clear();
	if ( ! usesDevices ) { return; }
	// A server named by the user is kept; else the one the client would find, named, since
	// the game's root has no runtime folder to look in.
	const char* named = getenv( "PULSE_SERVER" );
	if ( named && named[0] )
	{
		sHasServer = true;
		sSockets = LocalSockets( named );
	}
	else
	{
		std::string socket = DefaultSocket();
		if ( ! socket.empty() )
		{
			sHasServer = true;
			sSockets.push_back( socket );
			HostEnvironment::Set( "PULSE_SERVER", "unix:" + socket );
		}
		else
		{
			// None: the client, reached also through ALSA's settings (which route its default
			// device to the server when one runs), gives up at once and quietly, rather than
			// looking for the runtime folder in the user's home, which the game may not make,
			// and saying so on the terminal.
			HostEnvironment::Set( "PULSE_SERVER", "" );
		}
	}
}

void
HostSoundAccess::AllowIn( HostConfinement& confinement )
{
	if ( ! sUsesDevices ) { return; }
	for ( const std::string& socket : sSockets ) { confinement.Allow( socket, HostConfinement::kRead ); }
	// The cookie, where the server asks for one: those there now (the sound library's first
	// look at the server, before the confinement, made the user's where there was none, as
	// every client of the server does). The client opens the one PULSE_COOKIE names for
	// writing first, which a bound file refuses as a read-only file system, not as a file it
	// may not write, so in the game's root it reads the user's in its usual places.
	for ( const std::string& cookie : Cookies() )
	{
		if ( IsFile( cookie ) ) { confinement.Allow( cookie, HostConfinement::kRead ); }
	}
	if ( sHasServer ) { return; }

	// No server: ALSA's playback, capture and control nodes and its timer (not the MIDI
	// sequencer's or the cards' firmware interfaces), the driver's description of the cards,
	// and the user's ALSA settings (the system's are allowed to every run).
	if ( DIR* d = opendir( "/dev/snd" ) )
	{
		while ( struct dirent* e = readdir( d ) )
		{
			const char* name = e->d_name;
			if ( 0 == strncmp( name, "pcmC", 4 ) || 0 == strncmp( name, "controlC", 8 ) || 0 == strcmp( name, "timer" ) )
			{
				confinement.Allow( std::string( "/dev/snd/" ) + name, HostConfinement::kDevice );
			}
		}
		closedir( d );
	}
	confinement.Allow( "/proc/asound", HostConfinement::kRead );
	std::string home = AbsoluteVariable( "HOME" );
	if ( ! home.empty() ) { confinement.Allow( home + "/.asoundrc", HostConfinement::kRead ); }
	std::string config = AbsoluteVariable( "XDG_CONFIG_HOME" );
	if ( config.empty() && ! home.empty() ) { config = home + "/.config"; }
	if ( ! config.empty() ) { confinement.Allow( config + "/alsa/asoundrc", HostConfinement::kRead ); }
}

} // namespace Rtt
