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
	void* entry = HostModule::Entry( "video", error );
	VideoModule* module = nullptr;
	if ( entry )
	{
		typedef VideoModule* ( *Entry )( int version );
		module = reinterpret_cast< Entry >( entry )( VideoModule::kVersion );
		if ( ! module ) { error = "the module 'video' belongs to another build"; }
	}
	if ( ! module && ! sReported.exchange( true ) )
	{
		fprintf( stderr, "lumora: warning: video cannot be played or recorded: %s\n", error.c_str() );
	}
	return module;
}

} // namespace HostVideoModule

} // namespace Rtt
