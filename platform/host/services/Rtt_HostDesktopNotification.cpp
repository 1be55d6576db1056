#include "Rtt_HostDesktopNotification.h"

#include "platform/host/process/Rtt_HostHelperProcess.h"
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostNotifier.h"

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
	HostNotifier* notifier; // null when the notification module is missing
	std::string problem; // why it is missing
};

// The default action of a notification: its key goes to the game.
void
OnOpened( void* context, unsigned long long key )
{
	std::string message( 1, 'O' );
	message.append( reinterpret_cast< const char* >( &key ), sizeof( key ) );
	WriteMessage( static_cast< Helper* >( context )->fd, message );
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
	if ( ! helper.notifier ) { return helper.problem; }
	const std::string& app = texts[0];
	return helper.notifier->Show( app, key, texts[1].empty() ? app : texts[1], texts[2], &OnOpened, &helper );
}

// Reads one request from the game (false when the socket is closed or the request bad).
bool
ReadRequest( int fd, std::string& message )
{
	uint32_t size = 0;
	if ( ! ReadAll( fd, &size, sizeof( size ) ) || size > kMaxMessage ) { return false; }
	message.resize( size );
	return ReadAll( fd, &message[0], size );
}

// Answers one request; false when the game is gone.
bool
OnRequest( void* context )
{
	Helper& helper = *static_cast< Helper* >( context );
	std::string message;
	return ReadRequest( helper.fd, message ) && WriteMessage( helper.fd, "R" + ShowMessage( helper, message ) );
}

// The helper's life: requests until lumora ends. The helper opens the notification module
// as it starts, beside the game's start rather than in the way of its first notification;
// the game's own process never loads the library.
[[noreturn]] void
Serve( int fd )
{
	Helper helper = { fd, nullptr, std::string() };
	std::string error;
	HostNotifierEntry entry = reinterpret_cast< HostNotifierEntry >( HostModule::Entry( "notify", error ) );
	helper.notifier = entry ? entry() : nullptr;
	if ( ! helper.notifier )
	{
		// Each request is answered with the reason, which the game reports.
		helper.problem = "the notification library did not start: " + error;
		while ( OnRequest( &helper ) ) {}
	}
	else
	{
		helper.notifier->Run( fd, &OnRequest, &helper );
		helper.notifier->Finish();
	}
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

int
HostDesktopNotification::HelperChannel()
{
	return sHelper;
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
