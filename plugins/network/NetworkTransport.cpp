#include "NetworkTransport.h"

#include "NetworkCharset.h"

#include "Core/Rtt_Teardown.h"
#include "input/Rtt_HostMainQueue.h"
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostCurl.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include <new>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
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

// A new temporary path beside target: named as every unfinished write lumora makes in the
// sandbox (HostSandboxFiles::TemporaryName), which no game's file is and which the next
// run's start removes when a run killed during the download left it. "" with errno set when
// no name could be drawn.
std::string
TemporaryBeside( const std::string& target )
{
	const size_t slash = target.find_last_of( '/' );
	const std::string name = Rtt::HostSandboxFiles::TemporaryName( slash == std::string::npos ? target : target.substr( slash + 1 ) );
	if ( name.empty() )
	{
		errno = EAGAIN;
		return std::string();
	}
	return DirectoryOf( target ) + "/" + name;
}

// A new file of a temporary name beside target, made exclusively with mode 0600, locked and
// open for writing: beside it so that the final rename stays on one file system and is
// atomic.
int
CreateTemporaryBeside( const std::string& target, std::string& path )
{
	path = TemporaryBeside( target );
	int fd = path.empty() ? -1 : open( path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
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
	path = TemporaryBeside( target );
	if ( path.empty() ) { return false; }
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

// The last value of the header named name (ignoring case) in headers, or null.
const std::string*
FindHeader( const HeaderList& headers, const char* name )
{
	const std::string* found = nullptr;
	for ( const auto& h : headers )
	{
		if ( 0 == strcasecmp( h.first.c_str(), name ) ) { found = &h.second; }
	}
	return found;
}

} // namespace

// ----------------------------------------------------------------------------

HttpConnection::HttpConnection( HttpTransport& transport, HttpDelegate& delegate )
:	fTransport( transport ),
	fDelegate( delegate ),
	fLogURL(),
	fEasy( nullptr ),
	fHeaderList( nullptr ),
	fBodyFile( nullptr ),
	fResponseFile(),
	fTempPath(),
	fTempFd( -1 ),
	fWroteFile( false ),
	fFollowRedirects( true ),
	fData(),
	fPartHeaders(),
	fPartStatus( -1 ),
	fFinalStatus( -1 ),
	fTimeout( 30.0 ),
	fLastActivity( 0.0 ),
	fError(),
	fCancelled( false ),
	fHandover(),
	fLive( false ),
	fStatus( -1 ),
	fResponseHeaders(),
	fExpected( 0 ),
	fReceived( 0 ),
	fTransferred( 0 ),
	fSendTotal( 0 ),
	fReportedSent( 0 ),
	fWaitUntil( 0.0 ),
	fWaitOver( false )
{
}

HttpConnection::~HttpConnection()
{
	Stop();
}

const std::string*
HttpConnection::FindResponseHeader( const char* name ) const
{
	return FindHeader( fResponseHeaders, name );
}

bool
HttpConnection::Start( const HttpRequestSpec& spec, std::string& error )
{
	if ( ! Curl() ) { error = "Network requests cannot be made: " + sCurlProblem; return false; }
	// Every field that reaches the request's head as text is checked here too, whoever
	// built the request: a line break in it would end a line and start another.
	if ( ! HttpTransport::IsToken( spec.method ) ) { error = "The request method is not a valid HTTP method."; return false; }
	for ( const auto& h : spec.headers )
	{
		if ( ! HttpTransport::IsToken( h.first ) || std::string::npos != h.second.find_first_of( std::string( "\r\n\0", 3 ) ) )
		{
			error = "A request header is not a valid HTTP header.";
			return false;
		}
	}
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
	Curl()->easy_setopt( easy, CURLOPT_UPLOAD_BUFFERSIZE, HttpTransport::kSendBuffer );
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
	bool emptyPost = false;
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
	else if ( 0 == strcasecmp( method.c_str(), "POST" ) )
	{
		// A POST without a body is still a POST: an empty one (Content-Length 0), with no form
		// type made up for it.
		Curl()->easy_setopt( easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)0 );
		Curl()->easy_setopt( easy, CURLOPT_COPYPOSTFIELDS, "" );
		emptyPost = true;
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
	if ( emptyPost && ! FindHeader( spec.headers, "Content-Type" ) ) { listed = listed && append( "Content-Type:" ); }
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
	// On the transfer thread, as are the other callbacks.
	HttpConnection* c = static_cast< HttpConnection* >( self );
	if ( c->fCancelled.load( std::memory_order_relaxed ) ) { return 0; } // ends the transfer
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
		bool followed = c->fFollowRedirects && FindHeader( c->fPartHeaders, "Location" )
			&& ( s == 301 || s == 302 || s == 303 || s == 307 || s == 308 );
		if ( s >= 200 && ! followed )
		{
			int64_t expected = -1;
			if ( const std::string* length = FindHeader( c->fPartHeaders, "Content-Length" ) )
			{
				char* end = nullptr;
				long long v = strtoll( length->c_str(), &end, 10 );
				if ( end != length->c_str() && v >= 0 ) { expected = v; }
			}
			c->fFinalStatus = s;
			// A later part of the same load replaces what an earlier one delivered.
			if ( c->fTempFd >= 0 ) { c->DropTemporary(); }
			c->fData.clear();
			c->fUtf8.Reset();
			// A body of announced length grows in place (a wrong announcement only costs
			// the growth it would have had anyway, here on the transfer thread).
			if ( expected > 0 && expected <= ( (int64_t)1 << 30 ) && c->fResponseFile.empty() )
			{
				try { c->fData.reserve( (size_t)expected ); } catch ( const std::bad_alloc& ) {}
			}
			std::lock_guard< std::mutex > lock( c->fTransport.fLock );
			Handover& h = c->fHandover;
			h.status = s;
			h.headers.swap( c->fPartHeaders );
			h.expected = expected;
			h.received = 0;
			h.transferred = 0;
			h.responsePending = true;
			h.dataPending = false;
			c->fPartHeaders.clear();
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
	if ( c->fCancelled.load( std::memory_order_relaxed ) ) { return 0; }
	size_t n = size * count;
	if ( c->fTempFd < 0 && c->fFinalStatus == 200 && ! c->fResponseFile.empty() )
	{
		if ( ! c->OpenTemporary() ) { return 0; } // ends the transfer with a write error
	}
	if ( c->fTempFd >= 0 )
	{
		if ( ! WriteAll( c->fTempFd, data, n ) ) { return 0; }
	}
	else
	{
		// Growing the body copies it at times: here, never on the main thread.
		try { c->fData.append( data, n ); } catch ( const std::bad_alloc& ) { return 0; }
		c->fUtf8.Feed( data, n );
	}
	c->fLastActivity = MonotonicSeconds();
	std::lock_guard< std::mutex > lock( c->fTransport.fLock );
	c->fHandover.received += (int64_t)n;
	c->fHandover.dataPending = true;
	return n;
}

int
HttpConnection::ProgressCallback( void* self, int64_t, int64_t dlNow, int64_t, int64_t ulNow )
{
	HttpConnection* c = static_cast< HttpConnection* >( self );
	if ( c->fCancelled.load( std::memory_order_relaxed ) ) { return 1; } // ends the transfer
	std::lock_guard< std::mutex > lock( c->fTransport.fLock );
	Handover& h = c->fHandover;
	if ( ulNow != h.sent || dlNow != h.transferred ) { c->fLastActivity = MonotonicSeconds(); }
	h.sent = ulNow;
	// libcurl counts the body as it came, before any content coding is undone: the unit
	// of the announced length.
	h.transferred = dlNow;
	return 0;
}

// ----------------------------------------------------------------------------

HttpTransport::HttpTransport()
:	fConnections(),
	fTurns( [this]() { return Pump(); } ),
	fSteps(),
	fLock(),
	fChanged(),
	fCommands(),
	fStopping( false ),
	fMulti( nullptr ),
	fThread(),
	fTransfers()
{
}

namespace
{

// The transports whose transfer thread runs. Never destroyed: exit() may come while any
// of them lives.
std::mutex&
LiveLock()
{
	static std::mutex* sLock = new std::mutex;
	return *sLock;
}

std::vector< HttpTransport* >&
Live()
{
	static std::vector< HttpTransport* >* sLive = new std::vector< HttpTransport* >;
	return *sLive;
}

} // namespace

// An ending from inside the run (os.exit, a Lua panic, a signal) skips the transports'
// destructors: the run's ending stops each thread (its transfers end as a cancel ends them,
// temporary files included). Registered as the first thread starts.
void
HttpTransport::StopAllAtEnd()
{
	std::lock_guard< std::mutex > lock( LiveLock() );
	for ( HttpTransport* transport : Live() ) { transport->StopThread(); }
	Live().clear();
}

void
HttpTransport::StopThread()
{
	if ( ! fThread.joinable() ) { return; }
	{
		std::lock_guard< std::mutex > lock( fLock );
		fStopping = true;
	}
	Wake();
	fThread.join();
}

HttpTransport::~HttpTransport()
{
	CancelAll();
	{
		std::lock_guard< std::mutex > lock( LiveLock() );
		Live().erase( std::remove( Live().begin(), Live().end(), this ), Live().end() );
	}
	if ( fThread.joinable() ) { StopThread(); }
	else if ( fMulti )
	{
		Curl()->multi_cleanup( (CURLM*)fMulti );
	}
}

std::shared_ptr< HttpConnection >
HttpTransport::Start( const HttpRequestSpec& spec, HttpDelegate& delegate, std::string& error )
{
	auto connection = std::make_shared< HttpConnection >( *this, delegate );
	if ( ! connection->Start( spec, error ) ) { return nullptr; }
	if ( ! fMulti ) { fMulti = Curl()->multi_init(); } // libcurl is open: the connection started
	if ( ! fMulti ) { error = "The transport is not available."; return nullptr; }
	if ( ! fThread.joinable() )
	{
		static std::once_flag sAtEnd;
		std::call_once( sAtEnd, []() { Rtt::Teardown::Add( Rtt::Teardown::kNetwork, []( int& ) { HttpTransport::StopAllAtEnd(); } ); } );
		try { fThread = std::thread( [this]() { Run(); } ); }
		catch ( const std::system_error& ) { error = "The transfer could not be started."; return nullptr; }
		std::lock_guard< std::mutex > lock( LiveLock() );
		Live().push_back( this );
	}
	connection->fLive = true;
	{
		std::lock_guard< std::mutex > lock( fLock );
		fCommands.emplace_back( true, connection );
	}
	Wake();
	fConnections.push_back( connection );
	fTurns.Schedule();
	return connection;
}

void
HttpTransport::Wake()
{
	if ( fMulti ) { Curl()->multi_wakeup( (CURLM*)fMulti ); }
}

void
HttpTransport::Remove( HttpConnection& connection )
{
	connection.fLive = false;
	auto it = std::find_if( fConnections.begin(), fConnections.end(),
		[&]( const std::shared_ptr< HttpConnection >& c ) { return c.get() == &connection; } );
	if ( it == fConnections.end() ) { return; }
	std::shared_ptr< HttpConnection > c = std::move( *it );
	fConnections.erase( it );
	bool ended = false;
	{
		std::lock_guard< std::mutex > lock( fLock );
		ended = c->fHandover.done;
		// The transfer thread ends it (and removes its temporary file) at once: its
		// callbacks refuse more data from now on.
		if ( ! ended )
		{
			c->fCancelled.store( true );
			fCommands.emplace_back( false, c );
		}
	}
	if ( ! ended ) { Wake(); }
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

bool
HttpTransport::AllEnded()
{
	std::lock_guard< std::mutex > lock( fLock );
	for ( const auto& c : fConnections ) { if ( ! c->fHandover.done ) { return false; } }
	return true;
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
	if ( fConnections.empty() ) { return false; }
	if ( Rtt::HostMainQueue::Main().WaitsForWork() ) { Settle(); }
	Deliver();
	return ! fConnections.empty();
}

void
HttpTransport::Conclude( const std::shared_ptr< HttpConnection >& c, int code, std::string message )
{
	if ( c->fEasy ) { Curl()->multi_remove_handle( (CURLM*)fMulti, (CURL*)c->fEasy ); }
	c->Stop();
	{
		std::lock_guard< std::mutex > lock( fLock );
		HttpConnection::Handover& h = c->fHandover;
		if ( h.status < 0 ) { h.status = c->fFinalStatus; }
		h.done = true;
		h.code = code;
		h.message = std::move( message );
	}
	fChanged.notify_all();
}

// The transfer thread: takes the transfers the main thread starts and cancels, and moves
// every one of them as fast as the network lets it; what arrives waits in each connection
// for the main thread's next turn.
void
HttpTransport::Run()
{
	CURLM* multi = (CURLM*)fMulti;
	std::vector< std::pair< bool, std::shared_ptr< HttpConnection > > > commands;
	for ( ;; )
	{
		bool stopping = false;
		{
			std::lock_guard< std::mutex > lock( fLock );
			commands.swap( fCommands );
			stopping = fStopping;
		}
		for ( auto& command : commands )
		{
			std::shared_ptr< HttpConnection >& c = command.second;
			if ( command.first )
			{
				if ( CURLM_OK == Curl()->multi_add_handle( multi, (CURL*)c->fEasy ) ) { fTransfers.push_back( c ); }
				else { Conclude( c, CURLE_FAILED_INIT, "The transfer could not be started." ); }
				continue;
			}
			auto it = std::find( fTransfers.begin(), fTransfers.end(), c );
			if ( it == fTransfers.end() ) { continue; }
			fTransfers.erase( it );
			Conclude( c, CURLE_ABORTED_BY_CALLBACK, "cancelled" );
		}
		commands.clear();
		if ( stopping ) { break; }

		int running = 0;
		Curl()->multi_perform( multi, &running );
		int left = 0;
		while ( CURLMsg* m = Curl()->multi_info_read( multi, &left ) )
		{
			if ( m->msg != CURLMSG_DONE ) { continue; }
			void* p = nullptr;
			Curl()->easy_getinfo( m->easy_handle, CURLINFO_PRIVATE, &p );
			auto it = std::find_if( fTransfers.begin(), fTransfers.end(),
				[&]( const std::shared_ptr< HttpConnection >& c ) { return c.get() == p; } );
			if ( it == fTransfers.end() ) { continue; }
			std::shared_ptr< HttpConnection > c = std::move( *it );
			fTransfers.erase( it );
			CURLcode code = m->data.result;
			std::string message;
			if ( CURLE_OK == code )
			{
				long status = 0;
				Curl()->easy_getinfo( (CURL*)c->fEasy, CURLINFO_RESPONSE_CODE, &status );
				if ( c->fFinalStatus < 0 ) { c->fFinalStatus = status; }
				if ( c->fTempFd >= 0 && ! c->FinishTemporary( message ) ) { code = CURLE_WRITE_ERROR; }
			}
			else
			{
				message = Describe( code, c->fError );
			}
			Conclude( c, (int)code, std::move( message ) );
		}
		// Transfers idle for their timeout fail as timed out.
		double now = MonotonicSeconds();
		for ( size_t i = 0; i < fTransfers.size(); )
		{
			std::shared_ptr< HttpConnection > c = fTransfers[i];
			if ( now - c->fLastActivity < c->fTimeout ) { i++; continue; }
			fTransfers.erase( fTransfers.begin() + (long)i );
			Conclude( c, CURLE_OPERATION_TIMEDOUT, Describe( CURLE_OPERATION_TIMEDOUT, nullptr ) );
		}
		// Until the sockets have something, a command comes, or a timeout is due to be
		// looked at.
		int ready = 0;
		Curl()->multi_poll( multi, nullptr, 0, 250, &ready );
	}
	for ( const auto& c : fTransfers )
	{
		Curl()->multi_remove_handle( multi, (CURL*)c->fEasy );
		c->Stop();
	}
	fTransfers.clear();
	Curl()->multi_cleanup( multi );
}

// The delegate calls for what the transfer thread brought since the last turn, in request
// order: responses, data, bytes sent, then the ends.
void
HttpTransport::Deliver()
{
	std::vector< Step > steps;
	steps.swap( fSteps ); // kept for its memory; a delegate call cannot start another turn
	steps.clear();
	{
		std::lock_guard< std::mutex > lock( fLock );
		for ( const auto& c : fConnections )
		{
			HttpConnection::Handover& h = c->fHandover;
			Step step = { c, false, false, false, false };
			if ( h.responsePending )
			{
				h.responsePending = false;
				step.response = true;
				c->fStatus = h.status;
				c->fResponseHeaders.swap( h.headers );
				h.headers.clear();
				c->fExpected = h.expected;
				c->fReceived = 0;
				c->fTransferred = 0;
			}
			if ( h.dataPending || h.received != c->fReceived || h.transferred != c->fTransferred )
			{
				h.dataPending = false;
				step.data = c->fStatus >= 0;
				c->fReceived = h.received;
				c->fTransferred = h.transferred;
			}
			if ( h.sent != c->fReportedSent )
			{
				step.sent = true;
				c->fReportedSent = h.sent;
			}
			if ( h.done )
			{
				step.done = true;
				if ( h.status >= 0 ) { c->fStatus = h.status; }
			}
			if ( step.response || step.data || step.sent || step.done ) { steps.push_back( std::move( step ) ); }
		}
	}
	for ( const Step& s : steps )
	{
		HttpConnection& c = *s.connection;
		if ( c.IsLive() && s.response ) { c.fDelegate.OnResponse( c ); }
		if ( c.IsLive() && s.data ) { c.fDelegate.OnData( c ); }
		if ( c.IsLive() && s.sent ) { c.fDelegate.OnSent( c, c.fReportedSent, c.fSendTotal ); }
	}
	for ( const Step& s : steps )
	{
		HttpConnection& c = *s.connection;
		if ( ! s.done || ! c.IsLive() ) { continue; }
		Remove( c );
		HttpConnection::Handover& h = c.fHandover; // the transfer thread is done with it
		if ( CURLE_OK == h.code ) { c.fDelegate.OnFinished( c ); }
		else { c.fDelegate.OnFailed( c, h.code, h.message ); }
	}
	steps.clear();
	if ( fSteps.capacity() < steps.capacity() ) { fSteps.swap( steps ); }
}

// Headless runs: waits until the transfers in flight have ended, each for at most its
// share of kWaitLimit.
void
HttpTransport::Settle()
{
	std::unique_lock< std::mutex > lock( fLock );
	for ( ;; )
	{
		bool pending = false;
		double now = MonotonicSeconds();
		double next = now + kWaitLimit;
		for ( const auto& c : fConnections )
		{
			if ( c->fWaitOver || c->fHandover.done ) { continue; }
			if ( now < c->fWaitUntil )
			{
				pending = true;
				next = std::min( next, c->fWaitUntil );
				continue;
			}
			c->fWaitOver = true;
			fprintf( stderr, "lumora: the network transfer of %s did not end within %g seconds; frames go on without waiting for it\n",
				c->GetLogURL().c_str(), kWaitLimit );
		}
		if ( ! pending ) { break; }
		fChanged.wait_for( lock, std::chrono::duration< double >( next - now ) );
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
HttpTransport::IsToken( const std::string& text )
{
	static const char kMarks[] = "!#$%&'*+-.^_`|~";
	if ( text.empty() ) { return false; }
	for ( unsigned char ch : text )
	{
		bool alnum = ( ch >= '0' && ch <= '9' ) || ( ch >= 'a' && ch <= 'z' ) || ( ch >= 'A' && ch <= 'Z' );
		if ( ! alnum && ! ( ch && strchr( kMarks, ch ) ) ) { return false; }
	}
	return true;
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
