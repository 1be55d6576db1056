#include "platform/host/native/Rtt_HostMediaPicker.h"

#include "platform/host/Rtt_HostLauncher.h"
#include "platform/host/services/Rtt_HostServices.h"

#include "platform/host/input/Rtt_HostMainQueue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
	if ( kCamera == source || UsesDialog() ) { return true; }
	return ! FixtureFolder().empty();
}

void
HostMediaPicker::SetWindowed( bool windowed )
{
	fWindowed = windowed;
	fHasZenity = false;
	const char* path = getenv( "PATH" );
	std::string dirs = path ? path : "";
	size_t start = 0;
	while ( windowed && ! fHasZenity && start <= dirs.size() )
	{
		size_t end = dirs.find( ':', start );
		if ( std::string::npos == end ) { end = dirs.size(); }
		std::string candidate = dirs.substr( start, end - start ) + "/zenity";
		fHasZenity = end > start && 0 == access( candidate.c_str(), X_OK );
		start = end + 1;
	}
}

void
HostMediaPicker::ShowDialog()
{
	int fd = HostLauncher::IsRunning() ? HostLauncher::SelectFile( kVideo == fRequest.kind ? 1 : 0 ) : -1;
	if ( fd < 0 )
	{
		fprintf( stderr, "lumora: the file selection could not be shown\n" );
		HostMainQueue::Main().Add( [this, generation = fGeneration]() {
			if ( generation == fGeneration ) { Finish( false, "" ); }
		} );
		return;
	}
	unsigned generation = fGeneration;
	std::string folder = fTemporaryDir;
	HostServices::Shared().Background( [this, fd, generation, folder]() -> HostServices::Operation {
		// The chosen file is copied into the temporary folder, where the game may read it.
		std::vector< char > message( 65536 );
		size_t got = 0;
		int file = HostLauncher::ReceiveWithFd( fd, message.data(), message.size(), got );
		close( fd );
		std::string copy;
		if ( file >= 0 && got > 0 && ! folder.empty() )
		{
			std::string chosen( message.data(), got );
			size_t slash = chosen.rfind( '/' );
			copy = folder + "/picked-" + std::to_string( generation ) + "-" + ( std::string::npos == slash ? chosen : chosen.substr( slash + 1 ) );
			FILE* out = fopen( copy.c_str(), "wb" );
			bool ok = nullptr != out;
			char buffer[65536];
			for ( ; ok; )
			{
				ssize_t n = read( file, buffer, sizeof( buffer ) );
				if ( n < 0 && EINTR == errno ) { continue; }
				if ( n <= 0 ) { ok = 0 == n; break; }
				ok = fwrite( buffer, 1, (size_t)n, out ) == (size_t)n;
			}
			if ( out && 0 != fclose( out ) ) { ok = false; }
			if ( ! ok )
			{
				remove( copy.c_str() );
				copy.clear();
			}
		}
		if ( file >= 0 ) { close( file ); }
		return [this, copy, generation]() {
			if ( generation == fGeneration ) { Finish( ! copy.empty(), copy ); }
		};
	} );
}

void
HostMediaPicker::Begin( const Request& request, Callback callback )
{
	if ( fCallback ) { Finish( false, "" ); }
	fRequest = request;
	fCallback = std::move( callback );
	++fGeneration;
	if ( kCamera != request.source && UsesDialog() )
	{
		ShowDialog();
		return;
	}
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
	++fGeneration;
	if ( callback ) { callback( picked, path ); }
}

void
HostMediaPicker::Reset()
{
	fCallback = nullptr;
	++fGeneration;
}

} // namespace Rtt
