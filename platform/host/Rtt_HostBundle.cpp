/*
 * Looks up resources by joining a name to the stored resource path and asking the file system on
 * every call, so each answer reflects the disk at that moment.
 */
#include "Rtt_HostBundle.h"

#include "platform/host/process/Rtt_HostSandbox.h"

#include <sys/stat.h>

namespace Rtt
{

HostBundle::HostBundle( const char* resourcePath )
:	fResourcePath(),
	fIdentifier(),
	fDisplayName(),
	fVersion()
{
	SetResourcePath( resourcePath );
}

void
HostBundle::SetResourcePath( const char* path )
{
	fResourcePath = HostSandbox::TrimTrailingSlashes( path );
}

std::string
HostBundle::PathForResource( const char* name ) const
{
	if ( fResourcePath.empty() || ! name || ! *name ) { return std::string(); }
	std::string path = fResourcePath + "/" + name;
	struct stat st;
	// stat follows symbolic links and accepts directories too, so a non-empty answer means only
	// that something exists at the path.
	return 0 == stat( path.c_str(), &st ) ? path : std::string();
}

bool
HostBundle::OpenNestedBundle( const char* name, const char* type, std::string& outPath ) const
{
	if ( fResourcePath.empty() ) { return false; }
	std::string path = fResourcePath + "/" + name + "." + type;
	struct stat st;
	if ( 0 != stat( path.c_str(), &st ) || ! S_ISDIR( st.st_mode ) ) { return false; }
	outPath = path;
	return true;
}

} // namespace Rtt
