// The HTTP transport of the network library: libcurl's multi interface, one multi handle
// per transport, driven from the host's main queue once per turn while transfers are live
// (without blocking, but in headless runs: see Pump). libcurl's callbacks only record what
// arrived; the delegate calls are made after each drive, in order (response, data, bytes
// sent, finish or failure), on the main thread, so that a delegate may cancel any
// connection, itself included.
#ifndef _NetworkTransport_H__
#define _NetworkTransport_H__

#include "NetworkCharset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
		long GetStatus() const { return fStatus; }
		const HeaderList& GetResponseHeaders() const { return fResponseHeaders; }
		// The last value of a response header (name ignoring case), or null.
		const std::string* FindResponseHeader( const char* name ) const;
		int64_t GetExpectedLength() const { return fExpected; }
		int64_t GetReceived() const { return fReceived; }
		const std::string& GetData() const { return fData; }
		// The body taken out of the finished connection, and whether it is well-formed UTF-8.
		std::string TakeData() { return std::move( fData ); }
		bool IsDataUtf8() const { return fUtf8.IsValid(); }
		// The body went to the response file (which now holds it).
		bool WroteFile() const { return fWroteFile; }
		bool IsLive() const { return fEasy != nullptr; }
		// The URL as logs show it: scheme, host, port and path (no user, query or fragment).
		const std::string& GetLogURL() const { return fLogURL; }

	private:
		bool Start( const HttpRequestSpec& spec, std::string& error );
		void Stop(); // removes the transfer and its temporary file
		bool OpenTemporary();
		void DropTemporary();
		bool FinishTemporary( std::string& error );
		static size_t HeaderCallback( char* data, size_t size, size_t count, void* self );
		static size_t WriteCallback( char* data, size_t size, size_t count, void* self );
		static int ProgressCallback( void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow );

	private:
		HttpTransport& fTransport;
		HttpDelegate& fDelegate;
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
		HeaderList fResponseHeaders;
		HeaderList fPartHeaders; // of the response being read
		long fStatus;
		long fPartStatus;
		int64_t fExpected;
		int64_t fReceived;
		int64_t fSent;
		int64_t fSendTotal;
		int64_t fReportedSent;
		double fTimeout; // seconds without a byte moving before the load fails
		double fLastActivity; // monotonic seconds
		double fWaitUntil; // monotonic seconds: the end of a headless run's waiting for it
		bool fWaitOver; // frames no longer wait for it
		bool fResponsePending;
		bool fDataPending;
		bool fPaused; // held back until the next turn: this turn's budget for data is spent
		char fError[256];
		std::string fLogURL;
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
		// One turn: the transfers take in what has arrived, then the delegate calls. Answers
		// whether transfers are still live. A turn's work is bounded: taking in data stops
		// once kTurnBytes were taken in or kTurnBudget seconds went (the transfers that
		// still have some go on at the next turn), so that no frame waits for the network.
		// Where the main queue waits for work (headless runs), a turn instead waits for the
		// transfers in flight at its start to end, each for kWaitLimit seconds at most in
		// all (then logged), so that answers land on the same frame every run.
		bool Pump();
		static constexpr double kTurnBudget = 0.004;
		static constexpr size_t kTurnBytes = 8 << 20;
		static constexpr long kReceiveBuffer = 256 << 10; // the most one write callback takes
		static constexpr double kWaitLimit = 5.0;
		size_t GetCount() const { return fConnections.size(); }
		// The body bytes the last turn took in.
		size_t GetTurnBytes() const { return fTurnBytes; }

		// The URL as logs show it (see HttpConnection::GetLogURL).
		static std::string LogURL( const std::string& url );
		// Replaces the file at path by data through a temporary file beside it and one
		// rename; false (the file untouched) on failure.
		static bool ReplaceFile( const std::string& path, const std::string& data );
		// Whether libcurl takes the text as an http or https URL.
		static bool IsValidURL( const std::string& url );

	private:
		void Remove( HttpConnection& connection );
		void Drive( bool bounded );
		bool TurnSpent() const;
		void Deliver();
		void Settle();

	private:
		void* fMulti; // CURLM*
		std::vector< std::shared_ptr< HttpConnection > > fConnections;
		MainQueueTurns fTurns; // drives the transfers while there are any
		bool fTurnBounded; // data past the turn's budget waits for the next turn
		double fTurnDeadline; // monotonic seconds
		size_t fTurnBytes;

		friend class HttpConnection;
};

} // namespace Network
} // namespace Lumora

#endif // _NetworkTransport_H__
