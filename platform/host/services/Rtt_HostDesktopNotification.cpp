#include "Rtt_HostDesktopNotification.h"

#include "platform/host/Rtt_HostHelperProcess.h"

#include <glib-unix.h>
#include <libnotify/notify.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The game's end of the helper's socket (-1: no helper).
int sHelper = -1;
pid_t sHelperPid = -1;

// Messages both ways: a 32-bit length and that many bytes. To the helper: the key (8
// bytes) then the application's name, the title and the body, each ended by a zero byte.
// From it: 'R' and the problem ("" when shown) in answer to each, or 'O' and the key of a
// notification the user opened.
const uint32_t kMaxMessage = 1 << 20;

bool
WriteMessage( int fd, const std::string& bytes )
{
	uint32_t size = (uint32_t)bytes.size();
	std::string message( reinterpret_cast< const char* >( &size ), sizeof( size ) );
	message += bytes;
	const char* p = message.data();
	size_t left = message.size();
	while ( left > 0 )
	{
		ssize_t n = send( fd, p, left, MSG_NOSIGNAL );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		p += n;
		left -= (size_t)n;
	}
	return true;
}

bool
ReadAll( int fd, void* data, size_t size )
{
	char* p = static_cast< char* >( data );
	while ( size > 0 )
	{
		ssize_t n = read( fd, p, size );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		p += n;
		size -= (size_t)n;
	}
	return true;
}

// --- the helper ----------------------------------------------------------------------------

struct Helper
{
	int fd;
	GMainLoop* loop;
	bool initialized;
};

struct ActionData
{
	Helper* helper;
	unsigned long long key;
};

void
OnDefaultAction( NotifyNotification*, char*, gpointer data )
{
	ActionData* a = static_cast< ActionData* >( data );
	std::string message( 1, 'O' );
	message.append( reinterpret_cast< const char* >( &a->key ), sizeof( a->key ) );
	WriteMessage( a->helper->fd, message );
}

void
FreeActionData( gpointer data )
{
	delete static_cast< ActionData* >( data );
}

// The notification object lives until the service reports it closed.
void
OnClosed( NotifyNotification* n, gpointer )
{
	g_object_unref( n );
}

// Shows the notification of a message; answers the problem ("" when shown).
std::string
ShowMessage( Helper& helper, const std::string& message )
{
	unsigned long long key = 0;
	if ( message.size() < sizeof( key ) ) { return "a bad request"; }
	memcpy( &key, message.data(), sizeof( key ) );
	std::vector< std::string > texts;
	std::string current;
	for ( size_t i = sizeof( key ); i < message.size(); i++ )
	{
		if ( '\0' == message[i] ) { texts.push_back( current ); current.clear(); }
		else { current += message[i]; }
	}
	if ( 3 != texts.size() || ! current.empty() ) { return "a bad request"; }
	const std::string& app = texts[0];
	if ( ! helper.initialized ) { helper.initialized = notify_init( app.c_str() ); }
	if ( ! helper.initialized ) { return "the notification library did not start"; }
	NotifyNotification* n = notify_notification_new( texts[1].empty() ? app.c_str() : texts[1].c_str(), texts[2].c_str(), nullptr );
	notify_notification_add_action( n, "default", "Open", &OnDefaultAction, new ActionData{ &helper, key }, &FreeActionData );
	g_signal_connect( n, "closed", G_CALLBACK( &OnClosed ), nullptr );
	GError* error = nullptr;
	if ( ! notify_notification_show( n, &error ) )
	{
		std::string problem = error && error->message ? error->message : "unknown error";
		if ( error ) { g_error_free( error ); }
		g_object_unref( n );
		return problem;
	}
	return std::string();
}

gboolean
OnRequest( gint fd, GIOCondition, gpointer data )
{
	Helper& helper = *static_cast< Helper* >( data );
	uint32_t size = 0;
	std::string message;
	if ( ! ReadAll( fd, &size, sizeof( size ) ) || size > kMaxMessage ) { g_main_loop_quit( helper.loop ); return G_SOURCE_REMOVE; }
	message.resize( size );
	if ( ! ReadAll( fd, &message[0], size ) ) { g_main_loop_quit( helper.loop ); return G_SOURCE_REMOVE; }
	if ( ! WriteMessage( fd, "R" + ShowMessage( helper, message ) ) ) { g_main_loop_quit( helper.loop ); return G_SOURCE_REMOVE; }
	return G_SOURCE_CONTINUE;
}

// The helper's life: requests until lumora ends.
[[noreturn]] void
Serve( int fd )
{
	Helper helper = { fd, g_main_loop_new( nullptr, FALSE ), false };
	g_unix_fd_add( fd, (GIOCondition)( G_IO_IN | G_IO_HUP | G_IO_ERR ), &OnRequest, &helper );
	g_main_loop_run( helper.loop );
	if ( helper.initialized ) { notify_uninit(); }
	_exit( 0 );
}

} // namespace

bool
HostDesktopNotification::StartHelper()
{
	if ( sHelper >= 0 ) { return true; }
	// The helper keeps standard error and its socket only, and ends with lumora.
	int fd = -1;
	pid_t pid = ForkHelperProcess( fd );
	if ( pid < 0 ) { return false; }
	if ( 0 == pid ) { Serve( fd ); }
	sHelper = fd;
	sHelperPid = pid;
	return true;
}

void
HostDesktopNotification::StopHelper()
{
	if ( sHelper >= 0 )
	{
		close( sHelper );
		sHelper = -1;
	}
	if ( sHelperPid > 0 )
	{
		// It ends when it sees its socket closed; one stuck on the bus is ended after a second.
		int status = 0;
		const struct timespec tick = { 0, 10 * 1000 * 1000 };
		for ( int i = 0; i < 100 && 0 == waitpid( sHelperPid, &status, WNOHANG ); i++ ) { nanosleep( &tick, nullptr ); }
		if ( 0 == waitpid( sHelperPid, &status, WNOHANG ) )
		{
			kill( sHelperPid, SIGKILL );
			while ( waitpid( sHelperPid, &status, 0 ) < 0 && EINTR == errno ) {}
		}
		sHelperPid = -1;
	}
}

void
HostDesktopNotification::DisownHelper()
{
	sHelperPid = -1;
}

HostDesktopNotification::HostDesktopNotification( const std::string& appName, Opened opened )
:	fAppName( appName.empty() ? std::string( "lumora" ) : appName ),
	fOpened( std::move( opened ) )
{
}

HostDesktopNotification::~HostDesktopNotification()
{
	fOpened = nullptr;
}

bool
HostDesktopNotification::Read( bool wait )
{
	if ( sHelper < 0 ) { return false; }
	for ( ;; )
	{
		pollfd p = { sHelper, POLLIN, 0 };
		int ready = poll( &p, 1, wait ? -1 : 0 );
		if ( ready < 0 && EINTR == errno ) { continue; }
		if ( ready <= 0 ) { return ready == 0; }
		char buffer[4096];
		ssize_t n = read( sHelper, buffer, sizeof( buffer ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 )
		{
			close( sHelper );
			sHelper = -1;
			return false;
		}
		fReceived.append( buffer, (size_t)n );
		bool whole = false;
		for ( ;; )
		{
			uint32_t size = 0;
			if ( fReceived.size() < sizeof( size ) ) { break; }
			memcpy( &size, fReceived.data(), sizeof( size ) );
			if ( fReceived.size() < sizeof( size ) + size ) { break; }
			std::string message = fReceived.substr( sizeof( size ), size );
			fReceived.erase( 0, sizeof( size ) + size );
			unsigned long long key = 0;
			if ( ! message.empty() && 'R' == message[0] ) { fReplies.push_back( message.substr( 1 ) ); }
			else if ( 1 + sizeof( key ) == message.size() && 'O' == message[0] )
			{
				memcpy( &key, message.data() + 1, sizeof( key ) );
				fOpenedKeys.push_back( key );
			}
			whole = true;
		}
		if ( whole || ! wait ) { return true; }
	}
}

bool
HostDesktopNotification::Show( unsigned long long key, const std::string& title, const std::string& body, std::string& problem )
{
	std::string message( reinterpret_cast< const char* >( &key ), sizeof( key ) );
	const std::string* texts[] = { &fAppName, &title, &body };
	for ( const std::string* text : texts )
	{
		message += text->substr( 0, text->find( '\0' ) );
		message += '\0';
	}
	if ( sHelper < 0 || ! WriteMessage( sHelper, message ) )
	{
		problem = "the notification helper is not running";
		return false;
	}
	while ( fReplies.empty() )
	{
		if ( ! Read( true ) && fReplies.empty() )
		{
			problem = "the notification helper ended";
			return false;
		}
	}
	problem = fReplies.front();
	fReplies.erase( fReplies.begin() );
	return problem.empty();
}

void
HostDesktopNotification::Pump()
{
	if ( sHelper >= 0 ) { Read( false ); }
	std::vector< unsigned long long > keys;
	keys.swap( fOpenedKeys );
	for ( unsigned long long key : keys ) { Open( key ); }
}

} // namespace Rtt
