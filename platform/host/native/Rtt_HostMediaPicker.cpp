#include "platform/host/native/Rtt_HostMediaPicker.h"

#include "platform/host/services/Rtt_HostServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

std::string
LowerExtension( const std::string& name )
{
	size_t dot = name.rfind( '.' );
	if ( std::string::npos == dot ) { return ""; }
	std::string ext = name.substr( dot + 1 );
	for ( char& c : ext ) { c = (char)std::tolower( (unsigned char)c ); }
	return ext;
}

bool
IsKind( const std::string& name, HostMediaPicker::Kind kind )
{
	static const char* const kPhotos[] = { "png", "jpg", "jpeg" };
	static const char* const kVideos[] = { "mp4", "m4v", "mov" };
	std::string ext = LowerExtension( name );
	if ( HostMediaPicker::kPhoto == kind ) { return std::find( std::begin( kPhotos ), std::end( kPhotos ), ext ) != std::end( kPhotos ); }
	return std::find( std::begin( kVideos ), std::end( kVideos ), ext ) != std::end( kVideos );
}

} // namespace

HostMediaPicker&
HostMediaPicker::Shared()
{
	static HostMediaPicker sPicker;
	return sPicker;
}

std::string
HostMediaPicker::FixtureFolder() const
{
	const nlohmann::json& section = HostServices::Shared().Section( "pickers" );
	auto it = section.is_object() ? section.find( "folder" ) : section.end();
	if ( it == section.end() || ! it->is_string() || fResourceDir.empty() ) { return ""; }
	const std::string& folder = it->get_ref< const std::string& >();
	// The folder lies inside the resource folder.
	if ( folder.empty() || '/' == folder[0] || std::string::npos != folder.find( ".." ) ) { return ""; }
	std::string path = fResourceDir + "/" + folder;
	struct stat st;
	return ( 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode ) ) ? path : "";
}

std::vector< std::string >
HostMediaPicker::Files( Kind kind ) const
{
	std::vector< std::string > names;
	std::string folder = FixtureFolder();
	if ( folder.empty() ) { return names; }
	if ( DIR* dir = opendir( folder.c_str() ) )
	{
		while ( dirent* entry = readdir( dir ) )
		{
			std::string name = entry->d_name;
			struct stat st;
			std::string path = folder + "/" + name;
			if ( '.' != name[0] && IsKind( name, kind ) && 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode ) )
			{
				names.push_back( name );
			}
		}
		closedir( dir );
	}
	std::sort( names.begin(), names.end() );
	for ( std::string& name : names ) { name = folder + "/" + name; }
	return names;
}

bool
HostMediaPicker::IsAvailable( int source ) const
{
	if ( kCamera == source ) { return true; }
	return ! FixtureFolder().empty();
}

void
HostMediaPicker::Begin( const Request& request, Callback callback )
{
	if ( fCallback ) { Finish( false, "" ); }
	fRequest = request;
	fCallback = std::move( callback );
	static const char* const kSources[] = { "library", "camera", "saved photos" };
	int source = ( request.source >= 0 && request.source <= 2 ) ? request.source : 0;
	if ( kVideo == request.kind )
	{
		fprintf( stderr, "lumora: the video picker (%s, quality %d, maximum duration %d) waits for a \"picker\" script line\n",
			kSources[source], request.quality, request.maxDuration );
	}
	else
	{
		fprintf( stderr, "lumora: the photo picker (%s) waits for a \"picker\" script line\n", kSources[source] );
	}
}

bool
HostMediaPicker::Answer( int pick, bool cancel, std::string& message )
{
	if ( ! fCallback )
	{
		message = "no picker is showing";
		return false;
	}
	if ( cancel )
	{
		Finish( false, "" );
		return true;
	}
	if ( kCamera == fRequest.source )
	{
		Finish( true, "" );
		return true;
	}
	std::vector< std::string > files = Files( fRequest.kind );
	if ( pick < 1 || (size_t)pick > files.size() )
	{
		message = "the picker has no file " + std::to_string( pick );
		return false;
	}
	Finish( true, files[pick - 1] );
	return true;
}

void
HostMediaPicker::Finish( bool picked, const std::string& path )
{
	Callback callback;
	callback.swap( fCallback );
	if ( callback ) { callback( picked, path ); }
}

void
HostMediaPicker::Reset()
{
	fCallback = nullptr;
}

} // namespace Rtt
