// The HTTP transport of the network library: libcurl's multi interface, one multi handle
// per transport, driven by a transfer thread of the transport, which sends and receives at
// the network's speed whatever the frame rate: a body grows (and a download is written) on
// that thread. The main thread only hands what arrived to the delegates, once per turn of
// the host's main queue while transfers are live (see Pump): the delegate calls are made in
// request order and, per connection, in order (response, data, bytes sent, finish or
// failure), so that a delegate may cancel any connection, itself included.
#ifndef _NetworkTransport_H__
#define _NetworkTransport_H__

#include "NetworkCharset.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Lumora
{
namespace Network
{

using HeaderList = std::vector< std::pair< std::string, std::string > >;

// What to send and where a successful body goes.
struct HttpRequestSpec
{
	std::string url;
	std::string method = "GET";
	HeaderList headers; // sent as given (the caller left out Content-Length)
	bool hasBody = false; // sent only for PUT, POST and PATCH
	std::string body; // the encoded bytes, or
	std::string bodyFile; // a file whose contents are the body
	long timeoutSeconds = 30; // idle timeout: connecting, and no byte moving for this long
	bool followRedirects = true;
	std::string responseFile; // a 200 answer's body replaces this file; empty: in memory
};

// Runs a function on the turns of the host's main queue while it answers true: Schedule
// queues the next turn (once); the object going away drops the turn still queued.
class MainQueueTurns
{
	public:
		explicit MainQueueTurns( std::function< bool() > turn );
		~MainQueueTurns();

		MainQueueTurns( const MainQueueTurns& ) = delete;
		MainQueueTurns& operator=( const MainQueueTurns& ) = delete;

	public:
		void Schedule();

	private:
		std::function< bool() > fTurn;
		std::shared_ptr< MainQueueTurns* > fAlive;
		bool fScheduled;
};

class HttpConnection;

class HttpDelegate
{
	public:
		virtual ~HttpDelegate() = default;
		// A final response's status line and headers arrived (also each part of a
		// multipart load; the data of an earlier part is dropped).
		virtual void OnResponse( HttpConnection& ) {}
		virtual void OnData( HttpConnection& ) {}
		virtual void OnSent( HttpConnection&, int64_t /*sent*/, int64_t /*total*/ ) {}
		// The load ended: the body is in memory (GetData) or in the response file.
		virtual void OnFinished( HttpConnection& ) {}
		// The load failed; message is the error's description.
		virtual void OnFailed( HttpConnection&, int /*code*/, const std::string& /*message*/ ) {}
};

class HttpTransport;

class HttpConnection
{
	friend class HttpTransport;

	public:
		HttpConnection( HttpTransport& transport, HttpDelegate& delegate );
		~HttpConnection();

		HttpConnection( const HttpConnection& ) = delete;
		HttpConnection& operator=( const HttpConnection& ) = delete;

	public:
		// What the delegate calls made so far handed over (main thread).
		long GetStatus() const { return fStatus; }
		const HeaderList& GetResponseHeaders() const { return fResponseHeaders; }
		// The last value of a response header (name ignoring case), or null.
		const std::string* FindResponseHeader( const char* name ) const;
		// The body's length as the server announced it (-1: not announced): the bytes of
		// the body as sent, before any content coding is undone.
		int64_t GetExpectedLength() const { return fExpected; }
		// The body bytes received as sent (in the unit of GetExpectedLength), and the bytes
		// they decoded to.
		int64_t GetTransferred() const { return fTransferred; }
		int64_t GetReceived() const { return fReceived; }
		// The body, once finished (the transfer thread no longer touches it).
		const std::string& GetData() const { return fData; }
		// The body taken out of the finished connection, and whether it is well-formed UTF-8.
		std::string TakeData() { return std::move( fData ); }
		bool IsDataUtf8() const { return fUtf8.IsValid(); }
		// The body went to the response file (which now holds it).
		bool WroteFile() const { return fWroteFile; }
		// Neither finished, failed nor cancelled, as far as the delegate knows.
		bool IsLive() const { return fLive; }
		// The URL as logs show it: scheme, host, port and path (no user, query or fragment).
		const std::string& GetLogURL() const { return fLogURL; }

	private:
		bool Start( const HttpRequestSpec& spec, std::string& error );
		void Stop(); // ends the easy handle, the body file and the temporary file
		bool OpenTemporary();
		void DropTemporary();
		bool FinishTemporary( std::string& error );
		static size_t HeaderCallback( char* data, size_t size, size_t count, void* self );
		static size_t WriteCallback( char* data, size_t size, size_t count, void* self );
		static int ProgressCallback( void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow );

	private:
		HttpTransport& fTransport;
		HttpDelegate& fDelegate;
		std::string fLogURL;

		// The transfer thread's (set up on the main thread before the transfer is handed
		// over; the body and the file state are the main thread's again once it ended).
		void* fEasy; // CURL*
		void* fHeaderList; // curl_slist*
		void* fBodyFile; // FILE*
		std::string fResponseFile;
		std::string fTempPath;
		int fTempFd;
		bool fWroteFile;
		bool fFollowRedirects;
		std::string fData;
		Utf8Check fUtf8; // of fData
		HeaderList fPartHeaders; // of the response being read
		long fPartStatus;
		long fFinalStatus; // of the last final response read, -1 before one
		double fTimeout; // seconds without a byte moving before the load fails
		double fLastActivity; // monotonic seconds
		char fError[256];
		std::atomic< bool > fCancelled;

		// What the transfer thread has for the main thread: guarded by the transport's lock.
		struct Handover
		{
			long status = -1;
			HeaderList headers;
			int64_t expected = 0;
			int64_t received = 0;
			int64_t transferred = 0;
			int64_t sent = 0;
			bool responsePending = false;
			bool dataPending = false;
			bool done = false;
			int code = 0;
			std::string message;
		} fHandover;

		// The main thread's.
		bool fLive;
		long fStatus;
		HeaderList fResponseHeaders;
		int64_t fExpected;
		int64_t fReceived;
		int64_t fTransferred;
		int64_t fSendTotal;
		int64_t fReportedSent;
		double fWaitUntil; // monotonic seconds: the end of a headless run's waiting for it
		bool fWaitOver; // frames no longer wait for it
};

class HttpTransport
{
	public:
		HttpTransport();
		~HttpTransport(); // stops every connection without a delegate call

		HttpTransport( const HttpTransport& ) = delete;
		HttpTransport& operator=( const HttpTransport& ) = delete;

	public:
		// Starts a transfer; null with error set when the request cannot be built.
		std::shared_ptr< HttpConnection > Start( const HttpRequestSpec& spec, HttpDelegate& delegate, std::string& error );
		// Stops a transfer: no delegate call follows. Its temporary file is removed.
		void Cancel( HttpConnection& connection );
		void CancelAll();
		// One turn: the delegate calls for what the transfer thread received and sent since
		// the last turn, in request order. Answers whether transfers are still live. The
		// turn only hands over (no body is copied), so no frame waits for the network.
		// Where the main queue waits for work (headless runs), a turn first waits for the
		// transfers in flight at its start to end, each for kWaitLimit seconds at most in
		// all (then logged), so that answers land on the same frame, in the same order,
		// every run.
		bool Pump();
		static constexpr long kReceiveBuffer = 512 << 10; // the most one write callback takes
		static constexpr long kSendBuffer = 512 << 10; // the most one read of a body sends
		static constexpr double kWaitLimit = 5.0;
		size_t GetCount() const { return fConnections.size(); }
		// Whether every transfer started has ended on the transfer thread (its end may wait
		// for the next turn to be handed over).
		bool AllEnded();

		// The URL as logs show it (see HttpConnection::GetLogURL).
		static std::string LogURL( const std::string& url );
		// Replaces the file at path by data through a temporary file beside it and one
		// rename; false (the file untouched) on failure.
		static bool ReplaceFile( const std::string& path, const std::string& data );
		// Whether libcurl takes the text as an http or https URL.
		static bool IsValidURL( const std::string& url );
		// Whether text is an HTTP token (a method or a header name): letters, digits and
		// !#$%&'*+-.^_`|~, at least one. Anything else (a space, a line break) would change
		// the request line or start another header.
		static bool IsToken( const std::string& text );

	private:
		static void StopAllAtEnd();
		void StopThread(); // after it, no transfer moves and fMulti is cleaned up
		void Remove( HttpConnection& connection );
		void Deliver();
		void Settle();
		void Run(); // the transfer thread
		void Wake();
		// Transfer thread: ends a transfer and hands its end over.
		void Conclude( const std::shared_ptr< HttpConnection >& c, int code, std::string message );

	private:
		std::vector< std::shared_ptr< HttpConnection > > fConnections; // live ones, in request order
		MainQueueTurns fTurns; // hands over while there are transfers
		struct Step
		{
			std::shared_ptr< HttpConnection > connection;
			bool response, data, sent, done;
		};
		std::vector< Step > fSteps; // a turn's delegate calls (kept for its capacity)

		std::mutex fLock; // the commands, the connections' handovers
		std::condition_variable fChanged; // a transfer ended
		std::vector< std::pair< bool, std::shared_ptr< HttpConnection > > > fCommands; // add (true) or remove
		bool fStopping;
		void* fMulti; // CURLM*: the transfer thread's once it runs
		std::thread fThread;
		std::vector< std::shared_ptr< HttpConnection > > fTransfers; // the transfer thread's

		friend class HttpConnection;
};

} // namespace Network
} // namespace Lumora

#endif // _NetworkTransport_H__
