/*
 * Runs one HTTP request over the shared transport and reports its outcome once, through the
 * completion given to Start. A started connection holds a reference to itself until it finishes,
 * fails or is cancelled, so the caller need not keep it.
 */
#include "LegacyConnection.h"

#include <cmath>

namespace Lumora
{
namespace Network
{

std::shared_ptr< LegacyConnection >
LegacyConnection::Start( HttpTransport& transport, const LegacyRequest& request, Completion completion, std::string& error )
{
	HttpRequestSpec spec;
	spec.url = request.url;
	spec.method = request.method;
	spec.headers = request.headers;
	spec.hasBody = request.hasBody;
	spec.body = request.body;
	spec.timeoutSeconds = 30;
	if ( request.hasBody && std::isfinite( request.timeout ) && request.timeout > 0.0 )
	{
		// Rounded and held between 1 second and a day: 0.4 gives 1, 2.5 gives 3, 100000 gives
		// 86400. Requests without a body keep the 30 seconds.
		spec.timeoutSeconds = std::max( 1L, std::lround( std::min( request.timeout, 86400.0 ) ) );
	}
	auto connection = std::make_shared< LegacyConnection >();
	connection->fTransport = &transport;
	connection->fCompletion = std::move( completion );
	connection->fUrl = request.url.empty() ? request.filePath : request.url;
	connection->fFilePath = request.filePath;
	connection->fConnection = transport.Start( spec, *connection, error );
	if ( ! connection->fConnection ) { return nullptr; }
	connection->fSelf = connection;
	return connection;
}

void
LegacyConnection::Cancel()
{
	// Keeps the object alive until the function returns, as fSelf may be the last reference.
	std::shared_ptr< LegacyConnection > keep = fSelf;
	if ( fConnection && fConnection->IsLive() ) { fTransport->Cancel( *fConnection ); }
	fCompletion = nullptr;
	fSelf.reset();
}

void
LegacyConnection::Complete( const LegacyResult& result )
{
	std::shared_ptr< LegacyConnection > keep = fSelf;
	fSelf.reset();
	// Taken out of the member before the call, so a second Complete finds nothing to run.
	Completion completion = std::move( fCompletion );
	fCompletion = nullptr;
	if ( completion ) { completion( result ); }
}

void
LegacyConnection::OnFinished( HttpConnection& c )
{
	LegacyResult result;
	result.url = fUrl;
	result.status = c.GetStatus() > 0 ? c.GetStatus() : -1;
	// Only a missing status is an error; a 404 is passed on with isError false.
	result.isError = result.status <= 0;
	if ( ! fFilePath.empty() )
	{
		// An unwritable destination is not reported apart: the result still names it.
		HttpTransport::ReplaceFile( fFilePath, c.GetData() );
		result.response = fFilePath;
	}
	else
	{
		result.response = c.GetData();
	}
	Complete( result );
}

void
LegacyConnection::OnFailed( HttpConnection&, int, const std::string& message )
{
	LegacyResult result;
	result.url = fUrl;
	result.response = message;
	result.status = -1;
	result.isError = true;
	Complete( result );
}

} // namespace Network
} // namespace Lumora
