// The platform's own HTTP service for native callers, apart from the network library: one
// request over the shared transport whose result (URL, response text or destination path,
// status, error flag) goes to a completion function, as the runtime's plain
// "networkRequest" event carries it.
#ifndef _LegacyConnection_H__
#define _LegacyConnection_H__

#include "NetworkTransport.h"

#include <functional>
#include <memory>
#include <string>

namespace Lumora
{
namespace Network
{

struct LegacyRequest
{
	std::string url;
	std::string method = "GET";
	HeaderList headers;
	bool hasBody = false;
	std::string body; // UTF-8 text
	// Seconds: a request with a body fails with "The request timed out." when nothing
	// arrives for this long (0 or less: the transport's 30 s); one without a body always
	// has the transport's 30 s.
	double timeout = 30.0;
	std::string filePath; // where the body goes; the response text is then this path
};

struct LegacyResult
{
	std::string url;
	std::string response; // the body as text, the destination path, or the error message
	long status = -1; // the HTTP status; -1 on failure
	bool isError = true; // status 0 or less
};

class LegacyConnection : public HttpDelegate, public std::enable_shared_from_this< LegacyConnection >
{
	public:
		using Completion = std::function< void( const LegacyResult& ) >;

		// Starts loading; the connection keeps itself alive until its completion has run.
		// Null with error set when the request cannot be made.
		static std::shared_ptr< LegacyConnection > Start( HttpTransport& transport, const LegacyRequest& request,
			Completion completion, std::string& error );

		// Stops loading: the completion is not called.
		void Cancel();

	public:
		LegacyConnection() = default;
		void OnFinished( HttpConnection& c ) override;
		void OnFailed( HttpConnection& c, int code, const std::string& message ) override;

	private:
		void Complete( const LegacyResult& result );

	private:
		HttpTransport* fTransport = nullptr;
		std::shared_ptr< HttpConnection > fConnection;
		std::shared_ptr< LegacyConnection > fSelf; // held while loading
		Completion fCompletion;
		std::string fUrl;
		std::string fFilePath;
};

} // namespace Network
} // namespace Lumora

#endif // _LegacyConnection_H__
