/*
 * Gets the HostSdl object from the module 'sdl' on the first successful Open and keeps its pointer
 * for the whole process. Sdl dereferences that pointer unchecked, so Open must have succeeded
 * before it is called.
 */
#include "Rtt_HostSdlModule.h"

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
	void* entry = HostModule::Entry( "sdl", outError );
	const HostSdl* sdl = entry ? reinterpret_cast< HostSdlEntry >( entry )( HostSdl::kVersion ) : nullptr;
	if ( entry && ! sdl ) { outError = "the module 'sdl' belongs to another build"; }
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
