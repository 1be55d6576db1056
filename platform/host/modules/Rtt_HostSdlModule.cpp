/*
 * Keeps the window module's table in one atomic pointer, which Open fills and Sdl dereferences
 * unchecked.
 */
#include "platform/host/modules/Rtt_HostSdlModule.h"

#include "platform/host/Rtt_HostModule.h"

#include <atomic>

namespace Rtt
{

namespace
{

std::atomic< const HostSdl* > sSdl( nullptr );

} // namespace

const HostSdl*
HostSdlModule::Open( std::string& outError )
{
	if ( const HostSdl* sdl = sSdl.load() ) { return sdl; }
	const HostSdl* sdl = HostModule::Open< const HostSdl >( "sdl", HostSdl::kVersion, outError );
	// A failure leaves sSdl null, so the next Open asks HostModule again.
	if ( sdl ) { sSdl.store( sdl ); }
	return sdl;
}

bool
HostSdlModule::IsOpen()
{
	return nullptr != sSdl.load();
}

const HostSdl&
Sdl()
{
	return *sSdl.load();
}

} // namespace Rtt
