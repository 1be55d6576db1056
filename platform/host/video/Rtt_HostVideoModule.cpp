/*
 * Asks the host's module loader for the video module at this build's interface version on each
 * call, and passes its pointer and error text through.
 */
#include "Rtt_HostVideoModule.h"

#include "platform/host/modules/Rtt_VideoModule.h"
#include "platform/host/Rtt_HostModule.h"

#include <atomic>
#include <cstdio>

namespace Rtt
{

namespace HostVideoModule
{

VideoModule*
Get( std::string& error )
{
	static std::atomic< bool > sReported( false );
	VideoModule* module = HostModule::Open< VideoModule >( "video", VideoModule::kVersion, error );
	// Of several threads failing together, exchange lets one print.
	if ( ! module && ! sReported.exchange( true ) )
	{
		fprintf( stderr, "lumora: warning: video cannot be played or recorded: %s\n", error.c_str() );
	}
	return module;
}

} // namespace HostVideoModule

} // namespace Rtt
