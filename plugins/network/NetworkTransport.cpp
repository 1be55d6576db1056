#include "NetworkTransport.h"

#include "NetworkCharset.h"

#include "input/Rtt_HostMainQueue.h"
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostCurl.h"

#include <new>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lumora
{
namespace Network
{

namespace
{

// Why libcurl could not be had, once Curl answered null.
std::string sCurlProblem;

// libcurl, through the transfer module opened on the first transfer or URL check: a game
// that makes no request never loads it. Null when the module is missing (reported once).
const Rtt::HostCurl*
Curl()
{
	static const Rtt::HostCurl* sCurl = []() -> const Rtt::HostCurl*
	{
		void* entry = Rtt::HostModule::Entry( "curl", sCurlProblem );
		const Rtt::HostCurl* curl = entry ? reinterpret_cast< Rtt::HostCurlEntry >( entry )( Rtt::HostCurl::kVersion ) : nullptr;
		if ( entry && ! curl ) { sCurlProblem = "the module 'curl' belongs to another build, or libcurl did not start"; }
		if ( ! curl ) { fprintf( stderr, "lumora: warning: network requests cannot be made: %s\n", sCurlProblem.c_str() ); }
		return curl;
	}();
	return sCurl;
}

std::string
NewUUID()
{
	unsigned char b[16] = {};
	if ( getrandom( b, sizeof( b ), 0 ) != (ssize_t)sizeof( b ) )
	{
		for ( unsigned char& c : b ) { c = (unsigned char)( rand() & 0xff ); }
	}
	b[6] = (unsigned char)( ( b[6] & 0x0f ) | 0x40 );
	b[8] = (unsigned char)( ( b[8] & 0x3f ) | 0x80 );
	char text[37];
	snprintf( text, sizeof( text ), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
		b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15] );
	return text;
}

// The description of a failed transfer, worded as the URL-loading service of the engine's
// other platforms words the common cases.
std::string
Describe( CURLcode code, const char* detail )
{
	switch ( code )
	{
		case CURLE_OPERATION_TIMEDOUT: return "The request timed out.";
		case CURLE_COULDNT_CONNECT: return "Could not connect to the server.";
		case CURLE_UNSUPPORTED_PROTOCOL: return "unsupported URL";
		case CURLE_PEER_FAILED_VERIFICATION:
		case CURLE_SSL_CONNECT_ERROR:
		case CURLE_SSL_CACERT_BADFILE:
		case CURLE_SSL_CERTPROBLEM:
			return "An SSL error has occurred and a secure connection to the server cannot be made.";
		default: break;
	}
	return ( detail && *detail ) ? std::string( detail ) : std::string( Curl()->easy_strerror( code ) );
}

double
MonotonicSeconds()
{
	struct timespec ts = {};
	clock_gettime( CLOCK_MONOTONIC, &ts );
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1.0e9;
}

std::string
DirectoryOf( const std::string& target )
{
	size_t slash = target.find_last_of( '/' );
	return slash == std::string::npos ? std::string( "." ) : target.substr( 0, slash );
}

// Whether name is one of ours: "download-" and a UUID.
bool
IsTemporaryName( const char* name )
{
	static const char kPrefix[] = "download-";
	if ( 0 != strncmp( name, kPrefix, sizeof( kPrefix ) - 1 ) ) { return false; }
	const char* uuid = name + sizeof( kPrefix ) - 1;
	if ( 36 != strlen( uuid ) ) { return false; }
	for ( int i = 0; i < 36; i++ )
	{
		bool dash = i == 8 || i == 13 || i == 18 || i == 23;
		if ( dash ? uuid[i] != '-' : ! isxdigit( (unsigned char)uuid[i] ) ) { return false; }
	}
	return true;
}

// Removes the temporary files that a run which ended without cleaning up (killed) left in
// dir. A run holds a lock on each temporary file it writes for as long as it is open, so
// one that can be locked is nobody's. Each directory is looked through once per run.
void
RemoveStaleTemporaries( const std::string& dir )
{
	static std::set< std::string > sSwept;
	if ( ! sSwept.insert( dir ).second ) { return; }
	DIR* d = opendir( dir.c_str() );
	if ( ! d ) { return; }
	while ( struct dirent* e = readdir( d ) )
	{
		if ( ! IsTemporaryName( e->d_name ) ) { continue; }
		int fd = openat( dirfd( d ), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
		if ( fd < 0 ) { continue; }
		struct stat st = {};
		if ( 0 == fstat( fd, &st ) && S_ISREG( st.st_mode ) && 0 == flock( fd, LOCK_EX | LOCK_NB ) )
		{
			unlinkat( dirfd( d ), e->d_name, 0 );
		}
		close( fd );
	}
	closedir( d );
}

// A new file "download-<UUID>" beside target, made exclusively with mode 0600, locked and
// open for writing: beside it so that the final rename stays on one file system and is
// atomic.
int
CreateTemporaryBeside( const std::string& target, std::string& path )
{
	path = DirectoryOf( target ) + "/download-" + NewUUID();
	int fd = open( path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
	if ( fd < 0 ) { path.clear(); }
	else { flock( fd, LOCK_EX ); }
	return fd;
}

// A new file with no name in the directory of target, locked and open for writing: a run
// that ends in any way, killed too, leaves nothing of it. -1 where the file system has no
// such files.
int
CreateUnnamedBeside( const std::string& target )
{
	int fd = open( DirectoryOf( target ).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600 );
	if ( fd >= 0 ) { flock( fd, LOCK_EX ); }
	return fd;
}

// Gives the unnamed file fd a temporary name beside target; false (errno set) on failure.
bool
NameUnnamed( int fd, const std::string& target, std::string& path )
{
	path = DirectoryOf( target ) + "/download-" + NewUUID();
	char self[64];
	snprintf( self, sizeof( self ), "/proc/self/fd/%d", fd );
	if ( 0 == linkat( AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW ) ) { return true; }
	if ( 0 == linkat( fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH ) ) { return true; }
	path.clear();
	return false;
}

bool
WriteAll( int fd, const char* data, size_t n )
{
	size_t done = 0;
	while ( done < n )
	{
		ssize_t w = write( fd, data + done, n - done );
		if ( w < 0 && errno == EINTR ) { continue; }
		if ( w <= 0 ) { return false; }
		done += (size_t)w;
	}
	return true;
}

bool
SendsBody( const std::string& method )
{
	return 0 == strcasecmp( method.c_str(), "POST" ) || 0 == strcasecmp( method.c_str(), "PUT" )
		|| 0 == strcasecmp( method.c_str(), "PATCH" );
}

} // namespace

// ----------------------------------------------------------------------------

HttpConnection::HttpConnection( HttpTransport& transport, HttpDelegate& delegate )
:	fTransport( transport ),
	fDelegate( delegate ),
	fEasy( nullptr ),
	fHeaderList( nullptr ),
	fBodyFile( nullptr ),
	fResponseFile(),
	fTempPath(),
	fTempFd( -1 ),
	fWroteFile( false ),
	fFollowRedirects( true ),
	fData(),
	fResponseHeaders(),
	fPartHeaders(),
	fStatus( -1 ),
	fPartStatus( -1 ),
	fExpected( 0 ),
	fReceived( 0 ),
	fSent( 0 ),
	fSendTotal( 0 ),
	fReportedSent( 0 ),
	fTimeout( 30.0 ),
	fLastActivity( 0.0 ),
	fWaitUntil( 0.0 ),
	fWaitOver( false ),
	fResponsePending( false ),
	fDataPending( false ),
	fPaused( false ),
	fError(),
	fLogURL()
{
}

HttpConnection::~HttpConnection()
{
	Stop();
}

const std::string*
HttpConnection::FindResponseHeader( const char* name ) const
{
	const std::string* found = nullptr;
	for ( const auto& h : fResponseHeaders )
	{
		if ( 0 == strcasecmp( h.first.c_str(), name ) ) { found = &h.second; }
	}
	return found;
}

bool
HttpConnection::Start( const HttpRequestSpec& spec, std::string& error )
{
	if ( ! Curl() ) { error = "Network requests cannot be made: " + sCurlProblem; return false; }
	CURL* easy = Curl()->easy_init();
	if ( ! easy ) { error = "The transfer could not be created."; return false; }
	fEasy = easy;
	fLogURL = HttpTransport::LogURL( spec.url );
	fResponseFile = spec.responseFile;
	fFollowRedirects = spec.followRedirects;

	Curl()->easy_setopt( easy, CURLOPT_URL, spec.url.c_str() );
	Curl()->easy_setopt( easy, CURLOPT_PROTOCOLS_STR, "http,https" );
	Curl()->easy_setopt( easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https" );
	Curl()->easy_setopt( easy, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L );
	Curl()->easy_setopt( easy, CURLOPT_MAXREDIRS, 16L );
	Curl()->easy_setopt( easy, CURLOPT_SSL_VERIFYPEER, 1L );
	Curl()->easy_setopt( easy, CURLOPT_SSL_VERIFYHOST, 2L );
	// OpenSSL's convention: SSL_CERT_FILE, when set, replaces the system's store.
	const char* caFile = getenv( "SSL_CERT_FILE" );
	if ( caFile && *caFile )
	{
		Curl()->easy_setopt( easy, CURLOPT_CAINFO, caFile );
		Curl()->easy_setopt( easy, CURLOPT_CAPATH, (const char*)nullptr );
	}
	Curl()->easy_setopt( easy, CURLOPT_NOSIGNAL, 1L );
	Curl()->easy_setopt( easy, CURLOPT_ACCEPT_ENCODING, "" );
	// The idle timeout is measured here (see HttpTransport::Pump); libcurl's own checks,
	// a second later, only back it up.
	long timeout = std::max( 1L, spec.timeoutSeconds );
	fTimeout = (double)timeout;
	fLastActivity = MonotonicSeconds();
	fWaitUntil = fLastActivity + HttpTransport::kWaitLimit;
	Curl()->easy_setopt( easy, CURLOPT_BUFFERSIZE, HttpTransport::kReceiveBuffer );
	Curl()->easy_setopt( easy, CURLOPT_CONNECTTIMEOUT, timeout + 1 );
	Curl()->easy_setopt( easy, CURLOPT_LOW_SPEED_LIMIT, 1L );
	Curl()->easy_setopt( easy, CURLOPT_LOW_SPEED_TIME, timeout + 1 );
	Curl()->easy_setopt( easy, CURLOPT_ERRORBUFFER, fError );
	Curl()->easy_setopt( easy, CURLOPT_PRIVATE, this );
	Curl()->easy_setopt( easy, CURLOPT_HEADERFUNCTION, &HeaderCallback );
	Curl()->easy_setopt( easy, CURLOPT_HEADERDATA, this );
	Curl()->easy_setopt( easy, CURLOPT_WRITEFUNCTION, &WriteCallback );
	Curl()->easy_setopt( easy, CURLOPT_WRITEDATA, this );
	Curl()->easy_setopt( easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback );
	Curl()->easy_setopt( easy, CURLOPT_XFERINFODATA, this );
	Curl()->easy_setopt( easy, CURLOPT_NOPROGRESS, 0L );

	const std::string& method = spec.method;
	if ( 0 == strcasecmp( method.c_str(), "HEAD" ) ) { Curl()->easy_setopt( easy, CURLOPT_NOBODY, 1L ); }
	else if ( 0 != strcasecmp( method.c_str(), "GET" ) && 0 != strcasecmp( method.c_str(), "POST" ) )
	{
		Curl()->easy_setopt( easy, CURLOPT_CUSTOMREQUEST, method.c_str() );
	}

	bool sendsBody = spec.hasBody && SendsBody( method );
	if ( sendsBody && ! spec.bodyFile.empty() )
	{
		FILE* f = fopen( spec.bodyFile.c_str(), "rb" );
		struct stat st = {};
		if ( ! f || 0 != fstat( fileno( f ), &st ) )
		{
			if ( f ) { fclose( f ); }
			error = "The body file could not be read.";
			return false;
		}
		fBodyFile = f;
		fSendTotal = (int64_t)st.st_size;
		Curl()->easy_setopt( easy, CURLOPT_UPLOAD, 1L );
		Curl()->easy_setopt( easy, CURLOPT_READDATA, f );
		Curl()->easy_setopt( easy, CURLOPT_INFILESIZE_LARGE, (curl_off_t)st.st_size );
		if ( 0 != strcasecmp( method.c_str(), "PUT" ) ) { Curl()->easy_setopt( easy, CURLOPT_CUSTOMREQUEST, method.c_str() ); }
	}
	else if ( sendsBody )
	{
		fSendTotal = (int64_t)spec.body.size();
		Curl()->easy_setopt( easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)spec.body.size() );
		Curl()->easy_setopt( easy, CURLOPT_COPYPOSTFIELDS, spec.body.data() );
		if ( 0 != strcasecmp( method.c_str(), "POST" ) ) { Curl()->easy_setopt( easy, CURLOPT_CUSTOMREQUEST, method.c_str() ); }
	}

	// Appended at the tail: curl_slist_append walks from the node it is given to the end.
	curl_slist* list = nullptr;
	curl_slist* tail = nullptr;
	std::string line;
	auto append = [&]( const std::string& text )
	{
		curl_slist* grown = Curl()->slist_append( tail, text.c_str() );
		if ( ! grown ) { return false; }
		if ( ! list ) { list = grown; }
		tail = tail ? tail->next : grown;
		return true;
	};
	bool listed = true;
	for ( const auto& h : spec.headers )
	{
		line.assign( h.first );
		if ( h.second.empty() ) { line += ';'; }
		else { line.append( ": " ).append( h.second ); }
		listed = listed && append( line );
	}
	listed = listed && append( "Expect:" ); // no waiting for "100 Continue"
	fHeaderList = list;
	if ( ! listed ) { error = "The request headers could not be stored."; return false; }
	Curl()->easy_setopt( easy, CURLOPT_HTTPHEADER, list );
	return true;
}

void
HttpConnection::Stop()
{
	DropTemporary();
	if ( fEasy )
	{
		Curl()->easy_cleanup( (CURL*)fEasy );
		fEasy = nullptr;
	}
	if ( fHeaderList )
	{
		Curl()->slist_free_all( (curl_slist*)fHeaderList );
		fHeaderList = nullptr;
	}
	if ( fBodyFile )
	{
		fclose( (FILE*)fBodyFile );
		fBodyFile = nullptr;
	}
}

bool
HttpConnection::OpenTemporary()
{
	RemoveStaleTemporaries( DirectoryOf( fResponseFile ) );
	fTempFd = CreateUnnamedBeside( fResponseFile );
	if ( fTempFd < 0 ) { fTempFd = CreateTemporaryBeside( fResponseFile, fTempPath ); }
	return fTempFd >= 0;
}

void
HttpConnection::DropTemporary()
{
	if ( fTempFd >= 0 )
	{
		close( fTempFd );
		fTempFd = -1;
	}
	if ( ! fTempPath.empty() )
	{
		unlink( fTempPath.c_str() );
		fTempPath.clear();
	}
}

bool
HttpConnection::FinishTemporary( std::string& error )
{
	// One rename over the target: it is never missing, and never half written. An unnamed
	// file gets its temporary name only now; the lock stays until the rename is done.
	bool ok = ( ! fTempPath.empty() || NameUnnamed( fTempFd, fResponseFile, fTempPath ) )
		&& 0 == rename( fTempPath.c_str(), fResponseFile.c_str() );
	int saved = ok ? 0 : errno;
	if ( ok ) { fTempPath.clear(); }
	ok = 0 == close( fTempFd ) && ok;
	fTempFd = -1;
	if ( ok )
	{
		fWroteFile = true;
		return true;
	}
	error = strerror( saved ? saved : errno );
	DropTemporary();
	return false;
}

size_t
HttpConnection::HeaderCallback( char* data, size_t size, size_t count, void* self )
{
	HttpConnection* c = static_cast< HttpConnection* >( self );
	size_t n = size * count;
	c->fLastActivity = MonotonicSeconds();
	std::string line( data, n );
	if ( 0 == line.compare( 0, 5, "HTTP/" ) )
	{
		c->fPartHeaders.clear();
		size_t space = line.find( ' ' );
		c->fPartStatus = space == std::string::npos ? -1 : strtol( line.c_str() + space + 1, nullptr, 10 );
		return n;
	}
	std::string trimmed = Trim( line );
	if ( trimmed.empty() )
	{
		// The end of a response's head: informational ones and redirects being followed
		// are not the answer.
		long s = c->fPartStatus;
		bool hasLocation = false;
		for ( const auto& h : c->fPartHeaders ) { hasLocation = hasLocation || 0 == strcasecmp( h.first.c_str(), "Location" ); }
		bool followed = c->fFollowRedirects && hasLocation && ( s == 301 || s == 302 || s == 303 || s == 307 || s == 308 );
		if ( s >= 200 && ! followed )
		{
			c->fStatus = s;
			c->fResponseHeaders.swap( c->fPartHeaders );
			c->fPartHeaders.clear();
			c->fExpected = -1;
			if ( const std::string* length = c->FindResponseHeader( "Content-Length" ) )
			{
				char* end = nullptr;
				long long v = strtoll( length->c_str(), &end, 10 );
				if ( end != length->c_str() && v >= 0 ) { c->fExpected = v; }
			}
			c->fReceived = 0;
			c->fResponsePending = true;
			// A later part of the same load replaces what an earlier one delivered.
			if ( c->fTempFd >= 0 ) { c->DropTemporary(); }
			c->fData.clear();
			c->fUtf8.Reset();
			// A body of announced length grows in place (a wrong announcement only costs
			// the growth it would have had anyway).
			if ( c->fExpected > 0 && c->fExpected <= ( (int64_t)1 << 30 ) && c->fResponseFile.empty() )
			{
				try { c->fData.reserve( (size_t)c->fExpected ); } catch ( const std::bad_alloc& ) {}
			}
		}
		return n;
	}
	size_t colon = trimmed.find( ':' );
	if ( colon != std::string::npos )
	{
		c->fPartHeaders.emplace_back( Trim( trimmed.substr( 0, colon ) ), Trim( trimmed.substr( colon + 1 ) ) );
	}
	return n;
}

size_t
HttpConnection::WriteCallback( char* data, size_t size, size_t count, void* self )
{
	HttpConnection* c = static_cast< HttpConnection* >( self );
	size_t n = size * count;
	if ( c->fTransport.TurnSpent() )
	{
		// libcurl keeps this data and hands it over again once unpaused.
		c->fPaused = true;
		c->fLastActivity = MonotonicSeconds();
		return CURL_WRITEFUNC_PAUSE;
	}
	if ( c->fTempFd < 0 && c->fStatus == 200 && ! c->fResponseFile.empty() )
	{
		if ( ! c->OpenTemporary() ) { return 0; } // ends the transfer with a write error
	}
	if ( c->fTempFd >= 0 )
	{
		if ( ! WriteAll( c->fTempFd, data, n ) ) { return 0; }
	}
	else
	{
		c->fData.append( data, n );
		c->fUtf8.Feed( data, n );
	}
	c->fTransport.fTurnBytes += n;
	c->fReceived += (int64_t)n;
	c->fDataPending = true;
	c->fLastActivity = MonotonicSeconds();
	return n;
}

int
HttpConnection::ProgressCallback( void* self, int64_t, int64_t, int64_t, int64_t ulNow )
{
	HttpConnection* c = static_cast< HttpConnection* >( self );
	if ( ulNow != c->fSent ) { c->fLastActivity = MonotonicSeconds(); }
	c->fSent = ulNow;
	return 0;
}

// ----------------------------------------------------------------------------

HttpTransport::HttpTransport()
:	fMulti( nullptr ),
	fConnections(),
	fTurns( [this]() { return Pump(); } ),
	fTurnBounded( true ),
	fTurnDeadline( 0.0 ),
	fTurnBytes( 0 )
{
}

HttpTransport::~HttpTransport()
{
	CancelAll();
	if ( fMulti ) { Curl()->multi_cleanup( (CURLM*)fMulti ); }
}

std::shared_ptr< HttpConnection >
HttpTransport::Start( const HttpRequestSpec& spec, HttpDelegate& delegate, std::string& error )
{
	auto connection = std::make_shared< HttpConnection >( *this, delegate );
	if ( ! connection->Start( spec, error ) ) { return nullptr; }
	if ( ! fMulti ) { fMulti = Curl()->multi_init(); } // libcurl is open: the connection started
	if ( ! fMulti ) { error = "The transport is not available."; return nullptr; }
	if ( CURLM_OK != Curl()->multi_add_handle( (CURLM*)fMulti, (CURL*)connection->fEasy ) )
	{
		error = "The transfer could not be started.";
		return nullptr;
	}
	fConnections.push_back( connection );
	fTurns.Schedule();
	return connection;
}

void
HttpTransport::Remove( HttpConnection& connection )
{
	if ( connection.fEasy ) { Curl()->multi_remove_handle( (CURLM*)fMulti, (CURL*)connection.fEasy ); }
	connection.Stop();
	auto it = std::find_if( fConnections.begin(), fConnections.end(),
		[&]( const std::shared_ptr< HttpConnection >& c ) { return c.get() == &connection; } );
	if ( it != fConnections.end() ) { fConnections.erase( it ); }
}

void
HttpTransport::Cancel( HttpConnection& connection )
{
	Remove( connection );
}

void
HttpTransport::CancelAll()
{
	while ( ! fConnections.empty() )
	{
		std::shared_ptr< HttpConnection > last = fConnections.back();
		Remove( *last );
	}
}

MainQueueTurns::MainQueueTurns( std::function< bool() > turn )
:	fTurn( std::move( turn ) ),
	fAlive( std::make_shared< MainQueueTurns* >( this ) ),
	fScheduled( false )
{
}

MainQueueTurns::~MainQueueTurns()
{
	*fAlive = nullptr;
}

void
MainQueueTurns::Schedule()
{
	if ( fScheduled ) { return; }
	fScheduled = true;
	std::weak_ptr< MainQueueTurns* > alive = fAlive;
	Rtt::HostMainQueue::Main().Add( [alive]()
	{
		std::shared_ptr< MainQueueTurns* > link = alive.lock();
		if ( ! link || ! *link ) { return; }
		MainQueueTurns* turns = *link;
		turns->fScheduled = false;
		if ( turns->fTurn() ) { turns->Schedule(); }
	} );
}

bool
HttpTransport::Pump()
{
	if ( ! fMulti ) { return false; }
	if ( Rtt::HostMainQueue::Main().WaitsForWork() )
	{
		Settle();
	}
	else
	{
		Drive( true );
		Deliver();
	}
	return ! fConnections.empty();
}

bool
HttpTransport::TurnSpent() const
{
	return fTurnBounded && ( fTurnBytes >= kTurnBytes || MonotonicSeconds() > fTurnDeadline );
}

void
HttpTransport::Drive( bool bounded )
{
	fTurnBounded = bounded;
	fTurnDeadline = MonotonicSeconds() + kTurnBudget;
	fTurnBytes = 0;
	// The transfers held back at the last turn go first (a copy: unpausing delivers data
	// at once, and a delegate call cannot run meanwhile, but keep the walk independent).
	std::vector< std::shared_ptr< HttpConnection > > paused;
	for ( const auto& c : fConnections ) { if ( c->fPaused ) { paused.push_back( c ); } }
	for ( const auto& c : paused )
	{
		if ( ! c->IsLive() ) { continue; }
		c->fPaused = false;
		Curl()->easy_pause( (CURL*)c->fEasy, CURLPAUSE_CONT );
	}
	// One drive a turn: driving again while data comes would read little more, and the
	// transfers it pauses once the budget is spent starve when many run at once.
	int running = 0;
	Curl()->multi_perform( (CURLM*)fMulti, &running );
}

// The delegate calls for what the drives brought: responses, data, bytes sent, then the
// ends of the finished and timed-out transfers.
void
HttpTransport::Deliver()
{
	// The finished transfers, collected before any delegate call can change the list.
	std::vector< std::pair< HttpConnection*, CURLcode > > done;
	int left = 0;
	while ( CURLMsg* m = Curl()->multi_info_read( (CURLM*)fMulti, &left ) )
	{
		if ( m->msg != CURLMSG_DONE ) { continue; }
		void* p = nullptr;
		Curl()->easy_getinfo( m->easy_handle, CURLINFO_PRIVATE, &p );
		if ( p ) { done.emplace_back( static_cast< HttpConnection* >( p ), m->data.result ); }
	}
	// Transfers idle for their timeout fail as timed out.
	double now = MonotonicSeconds();
	for ( const auto& c : fConnections )
	{
		bool listed = std::any_of( done.begin(), done.end(), [&]( const std::pair< HttpConnection*, CURLcode >& d ) { return d.first == c.get(); } );
		if ( ! listed && now - c->fLastActivity >= c->fTimeout ) { done.emplace_back( c.get(), CURLE_OPERATION_TIMEDOUT ); }
	}

	std::vector< std::shared_ptr< HttpConnection > > snapshot = fConnections;
	for ( const auto& c : snapshot )
	{
		if ( c->IsLive() && c->fResponsePending ) { c->fResponsePending = false; c->fDelegate.OnResponse( *c ); }
		if ( c->IsLive() && c->fDataPending ) { c->fDataPending = false; c->fDelegate.OnData( *c ); }
		if ( c->IsLive() && c->fSent != c->fReportedSent )
		{
			c->fReportedSent = c->fSent;
			c->fDelegate.OnSent( *c, c->fSent, c->fSendTotal );
		}
	}
	for ( const auto& d : done )
	{
		auto it = std::find_if( snapshot.begin(), snapshot.end(),
			[&]( const std::shared_ptr< HttpConnection >& c ) { return c.get() == d.first; } );
		if ( it == snapshot.end() || ! (*it)->IsLive() ) { continue; }
		std::shared_ptr< HttpConnection > c = *it;
		CURLcode code = d.second;
		std::string message;
		if ( CURLE_OK == code )
		{
			long status = 0;
			Curl()->easy_getinfo( (CURL*)c->fEasy, CURLINFO_RESPONSE_CODE, &status );
			if ( c->fStatus < 0 ) { c->fStatus = status; }
			if ( c->fTempFd >= 0 && ! c->FinishTemporary( message ) ) { code = CURLE_WRITE_ERROR; }
		}
		else
		{
			message = Describe( code, c->fError );
		}
		c->DropTemporary();
		Remove( *c );
		if ( CURLE_OK == code ) { c->fDelegate.OnFinished( *c ); }
		else { c->fDelegate.OnFailed( *c, (int)code, message ); }
	}
}

void
HttpTransport::Settle()
{
	std::vector< std::weak_ptr< HttpConnection > > awaited;
	for ( const auto& c : fConnections ) { if ( ! c->fWaitOver ) { awaited.push_back( c ); } }
	for ( ;; )
	{
		Drive( false );
		Deliver();
		bool pending = false;
		double now = MonotonicSeconds();
		for ( const auto& weak : awaited )
		{
			std::shared_ptr< HttpConnection > c = weak.lock();
			if ( ! c || ! c->IsLive() || c->fWaitOver ) { continue; }
			if ( now < c->fWaitUntil ) { pending = true; continue; }
			c->fWaitOver = true;
			fprintf( stderr, "lumora: the network transfer of %s did not end within %g seconds; frames go on without waiting for it\n",
				c->GetLogURL().c_str(), kWaitLimit );
		}
		if ( ! pending ) { break; }
		int ready = 0;
		Curl()->multi_poll( (CURLM*)fMulti, nullptr, 0, 10, &ready );
	}
}

std::string
HttpTransport::LogURL( const std::string& url )
{
	const Rtt::HostCurl* curl = Curl();
	CURLU* u = curl ? curl->url() : nullptr;
	std::string result;
	if ( u && CURLUE_OK == curl->url_set( u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME ) )
	{
		char* scheme = nullptr;
		char* host = nullptr;
		char* port = nullptr;
		char* path = nullptr;
		curl->url_get( u, CURLUPART_SCHEME, &scheme, 0 );
		curl->url_get( u, CURLUPART_HOST, &host, 0 );
		curl->url_get( u, CURLUPART_PORT, &port, 0 );
		curl->url_get( u, CURLUPART_PATH, &path, 0 );
		result = std::string( scheme ? scheme : "" ) + "://" + ( host ? host : "" ) + ( port ? std::string( ":" ) + port : "" )
			+ ( path ? path : "/" );
		curl->free( scheme );
		curl->free( host );
		curl->free( port );
		curl->free( path );
	}
	else
	{
		// Unparsed text keeps only what precedes a query or fragment and any user part.
		result = url.substr( 0, url.find_first_of( "?#" ) );
		size_t at = result.find( '@' );
		size_t scheme = result.find( "://" );
		if ( at != std::string::npos && scheme != std::string::npos && at > scheme ) { result.erase( scheme + 3, at - scheme - 2 ); }
	}
	if ( u ) { curl->url_cleanup( u ); }
	return result;
}

bool
HttpTransport::ReplaceFile( const std::string& path, const std::string& data )
{
	std::string temporary;
	int fd = CreateTemporaryBeside( path, temporary );
	if ( fd < 0 ) { return false; }
	bool ok = WriteAll( fd, data.data(), data.size() );
	ok = ( 0 == close( fd ) ) && ok;
	ok = ok && 0 == rename( temporary.c_str(), path.c_str() );
	if ( ! ok ) { unlink( temporary.c_str() ); }
	return ok;
}

bool
HttpTransport::IsValidURL( const std::string& url )
{
	// Without libcurl every URL passes here: the request then fails with the reason.
	const Rtt::HostCurl* curl = Curl();
	if ( ! curl ) { return true; }
	CURLU* u = curl->url();
	bool ok = u && CURLUE_OK == curl->url_set( u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME );
	if ( u ) { curl->url_cleanup( u ); }
	return ok;
}

} // namespace Network
} // namespace Lumora
