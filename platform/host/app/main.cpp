// lumora: builds and runs games.
//   lumora [run] [--headless] [--frames N] [--size WxH] [--capture N:FILE.png]... [--script FILE] [--sandbox DIR] GAME
//   lumora build SRC BUNDLE
// GAME is a bundle (a directory holding resource.lumora-archive) or a game folder holding
// main.lua, which is first built into a bundle in the cache directory.
#include "File/Rtt_FileSystem.h"
#include "Rtt_BundleBuilder.h"
#include "Rtt_GameRunner.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Rtt::BundleBuilder;
using Rtt::GameRunner;

namespace
{

// The private bundle of a game folder; removed at exit, also when the game calls os.exit.
std::string sPrivateBundle;

void
RemovePrivateBundle()
{
	if ( ! sPrivateBundle.empty() )
	{
		Rtt_DeleteDirectory( sPrivateBundle.c_str() );
		sPrivateBundle.clear();
	}
}

int
Usage()
{
	fprintf( stderr,
		"usage: lumora [run] [--headless] [--frames N] [--size WxH] [--capture N:FILE.png]... [--script FILE] [--sandbox DIR] GAME\n"
		"       lumora build SRC BUNDLE\n" );
	return GameRunner::kUsage;
}

// A whole positive number.
bool
ParseFrames( const char* text, long& frames )
{
	if ( ! text || ! *text ) { return false; }
	errno = 0;
	char* end = nullptr;
	long n = strtol( text, &end, 10 );
	if ( 0 != errno || '\0' != *end || n < 1 ) { return false; }
	frames = n;
	return true;
}

// WxH with both sides whole numbers from 1 to kMaxSide.
bool
ParseSize( const char* text, int& width, int& height )
{
	const long kMaxSide = 16384;
	if ( ! text || ! *text ) { return false; }
	errno = 0;
	char* end = nullptr;
	long w = strtol( text, &end, 10 );
	if ( 0 != errno || end == text || ( 'x' != *end && 'X' != *end ) ) { return false; }
	const char* second = end + 1;
	long h = strtol( second, &end, 10 );
	if ( 0 != errno || end == second || '\0' != *end ) { return false; }
	if ( w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || '-' == *second || '+' == *second ) { return false; }
	width = (int)w;
	height = (int)h;
	return true;
}

// N:FILE with N a whole number above 0 and a non-empty file name.
bool
ParseCapture( const char* text, long& frame, std::string& path )
{
	if ( ! text ) { return false; }
	const char* colon = strchr( text, ':' );
	if ( ! colon || '\0' == colon[1] ) { return false; }
	std::string number( text, colon - text );
	if ( ! ParseFrames( number.c_str(), frame ) ) { return false; }
	path = colon + 1;
	return true;
}

std::string
BaseName( const std::string& path )
{
	std::string p = path;
	while ( p.size() > 1 && '/' == p.back() ) { p.pop_back(); }
	size_t slash = p.find_last_of( '/' );
	std::string name = ( slash == std::string::npos ) ? p : p.substr( slash + 1 );
	return ( name.empty() || name == "." || name == ".." || name == "/" ) ? "game" : name;
}

// The directory under which game folders are built before they run.
std::string
CacheRoot()
{
	std::string base;
	if ( const char* cache = getenv( "XDG_CACHE_HOME" ) )
	{
		if ( '/' == cache[0] ) { base = cache; }
	}
	if ( base.empty() )
	{
		const char* home = getenv( "HOME" );
		base = ( home && '/' == home[0] ) ? std::string( home ) + "/.cache" : std::string( Rtt_TempDirectoryPath() );
	}
	return base + "/lumora/bundles";
}

int
Build( int argc, char* argv[] )
{
	if ( 2 != argc ) { return Usage(); }
	return BundleBuilder::Build( argv[0], argv[1] ) ? 0 : 1;
}

int
Run( int argc, char* argv[] )
{
	GameRunner::Options options;
	std::string game;
	for ( int i = 0; i < argc; i++ )
	{
		const char* arg = argv[i];
		if ( 0 == strcmp( arg, "--headless" ) )
		{
			options.headless = true;
		}
		else if ( 0 == strcmp( arg, "--frames" ) || 0 == strncmp( arg, "--frames=", 9 ) )
		{
			const char* value = ( '=' == arg[8] ) ? arg + 9 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! ParseFrames( value, options.frames ) )
			{
				fprintf( stderr, "lumora: --frames takes a whole number above 0\n" );
				return Usage();
			}
		}
		else if ( 0 == strcmp( arg, "--size" ) || 0 == strncmp( arg, "--size=", 7 ) )
		{
			const char* value = ( '=' == arg[6] ) ? arg + 7 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! ParseSize( value, options.width, options.height ) )
			{
				fprintf( stderr, "lumora: --size takes WxH, whole numbers from 1 to 16384\n" );
				return Usage();
			}
		}
		else if ( 0 == strcmp( arg, "--capture" ) || 0 == strncmp( arg, "--capture=", 10 ) )
		{
			const char* value = ( '=' == arg[9] ) ? arg + 10 : ( i + 1 < argc ? argv[++i] : nullptr );
			long frame = 0;
			std::string path;
			if ( ! ParseCapture( value, frame, path ) )
			{
				fprintf( stderr, "lumora: --capture takes N:FILE.png with a frame number above 0\n" );
				return Usage();
			}
			options.captures.emplace_back( frame, path );
		}
		else if ( 0 == strcmp( arg, "--script" ) || 0 == strncmp( arg, "--script=", 9 ) )
		{
			const char* value = ( '=' == arg[8] ) ? arg + 9 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return Usage(); }
			options.script = value;
		}
		else if ( 0 == strcmp( arg, "--sandbox" ) || 0 == strncmp( arg, "--sandbox=", 10 ) )
		{
			const char* value = ( '=' == arg[9] ) ? arg + 10 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return Usage(); }
			options.sandbox = value;
		}
		else if ( '-' == arg[0] && '\0' != arg[1] )
		{
			fprintf( stderr, "lumora: unknown option '%s'\n", arg );
			return Usage();
		}
		else if ( game.empty() )
		{
			game = arg;
		}
		else
		{
			return Usage();
		}
	}
	if ( game.empty() ) { return Usage(); }

	if ( ! Rtt_IsDirectory( game.c_str() ) )
	{
		fprintf( stderr, "lumora: '%s' is not a directory\n", game.c_str() );
		return GameRunner::kLoadFailure;
	}

	char real[PATH_MAX];
	std::string appId = BaseName( realpath( game.c_str(), real ) ? real : game );
	std::string archive = game + "/" + BundleBuilder::kArchiveName;
	std::string mainSource = game + "/main.lua";
	if ( Rtt_FileExists( archive.c_str() ) || ! Rtt_FileExists( mainSource.c_str() ) )
	{
		return GameRunner::Run( game, appId, options );
	}

	// A game folder: built afresh into a private bundle that goes away after the run.
	std::string root = CacheRoot();
	if ( ! Rtt_MakeDirectory( root.c_str() ) )
	{
		fprintf( stderr, "lumora: cannot make the cache directory '%s'\n", root.c_str() );
		return GameRunner::kLoadFailure;
	}
	std::string pattern = root + "/" + appId + "-XXXXXX";
	std::vector< char > buffer( pattern.begin(), pattern.end() );
	buffer.push_back( '\0' );
	if ( ! Rtt_MakeTempDirectory( buffer.data() ) )
	{
		fprintf( stderr, "lumora: cannot make a directory in '%s'\n", root.c_str() );
		return GameRunner::kLoadFailure;
	}
	sPrivateBundle = buffer.data();
	atexit( &RemovePrivateBundle );
	if ( ! BundleBuilder::Build( game, sPrivateBundle ) ) { return GameRunner::kLuaError; }
	return GameRunner::Run( sPrivateBundle, appId, options );
}

} // namespace

int
main( int argc, char* argv[] )
{
	if ( argc >= 2 && 0 == strcmp( argv[1], "build" ) )
	{
		return Build( argc - 2, argv + 2 );
	}
	int first = ( argc >= 2 && 0 == strcmp( argv[1], "run" ) ) ? 2 : 1;
	return Run( argc - first, argv + first );
}
