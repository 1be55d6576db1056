/*
 * Answers what the engine asks of the device: where plug-ins lie, whether a URL opens, whether the
 * idle timer runs, and a few system facts. URLs are parsed before they reach the opener, whose
 * answer is passed back. The idle timer is just a remembered flag, and system keys not handled
 * here go on to ApplePlatform.
 */
#include "Rtt_IPhonePlatformBase.h"

#include "Log/Rtt_Log.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

const char IPhonePlatformBase::kPluginsFolderName[] = "lumora-plugins";

IPhonePlatformBase::IPhonePlatformBase( const char* bundleResourcePath, const char* sandboxRoot )
:	ApplePlatform( bundleResourcePath, sandboxRoot ),
	fURLOpener(),
	fIdleTimerDisabled( false )
{
}

IPhonePlatformBase::~IPhonePlatformBase()
{
}

std::string
IPhonePlatformBase::PluginsDirectory( const char* filename ) const
{
	const std::string& resources = GetBundle().GetResourcePath();
	// Without a resource path the answer is empty; joining anyway would give "/lumora-plugins", a
	// folder at the root of the file system.
	if ( resources.empty() ) { return std::string(); }
	std::string path = resources + "/" + kPluginsFolderName;
	return filename ? path + "/" + filename : path;
}

bool
IPhonePlatformBase::OpenURL( const char* url ) const
{
	if ( ! url ) { return false; }
	std::string scheme;
	if ( ! HostURLOpener::Parse( url, scheme ) ) { return false; }
	std::string rebuilt, error;
	// A mailto URL that cannot be rebuilt is refused here, with the reason in the log, before the
	// opener sees it.
	if ( "mailto" == scheme && ! HostURLOpener::RebuildMailto( url, rebuilt, error ) )
	{
		Rtt_Log( "WARNING: system.openURL(): the mailto URL is refused: %s\n", error.c_str() );
		return false;
	}
	WarnOfNoProgram( url, "system.openURL()" );
	return fURLOpener.Open( url );
}

int
IPhonePlatformBase::CanOpenURL( const char* url ) const
{
	std::string scheme;
	// -1 stands for no usable URL (null or not parsable); a parsable one gives 1 or 0.
	if ( ! url || ! HostURLOpener::Parse( url, scheme ) ) { return -1; }
	WarnOfNoProgram( url, "system.canOpenURL()" );
	return fURLOpener.CanOpen( url ) ? 1 : 0;
}

void
IPhonePlatformBase::WarnOfNoProgram( const char* url, const char* function ) const
{
	if ( fURLOpener.IsEnabled() && HostURLOpener::IsAllowedURL( url ) && ! fURLOpener.HasProgram() )
	{
		Rtt_Log( "WARNING: %s: no program opens URLs on this machine (xdg-open is not installed)\n", function );
	}
}

void
IPhonePlatformBase::SetIdleTimer( bool enabled ) const
{
	// Stored inverted; the field is mutable because the interface method is const.
	fIdleTimerDisabled = ! enabled;
}

bool
IPhonePlatformBase::GetIdleTimer() const
{
	return ! fIdleTimerDisabled;
}

int
IPhonePlatformBase::PushSystemInfo( lua_State* L, const char* key ) const
{
	if ( ! L ) { return 0; }
	if ( key && 0 == strcmp( key, "appName" ) )
	{
		lua_pushstring( L, GetBundle().GetDisplayName().c_str() );
	}
	else if ( key && 0 == strcmp( key, "appVersionString" ) )
	{
		lua_pushstring( L, GetBundle().GetVersion().c_str() );
	}
	else if ( key && ( 0 == strcmp( key, "darkMode" ) || 0 == strcmp( key, "reduceMotion" )
		|| 0 == strcmp( key, "reduceTransparency" ) || 0 == strcmp( key, "differentiateWithoutColor" ) ) )
	{
		// This machine has no such accessibility or appearance settings.
		lua_pushboolean( L, 0 );
	}
	else
	{
		// A null key also ends here, and the base class decides how many values are pushed.
		return ApplePlatform::PushSystemInfo( L, key );
	}
	return 1;
}

} // namespace Rtt
