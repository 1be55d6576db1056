// Runs the lumora program for the end-to-end tests: a private directory per test (also the
// program's cache and data directories), the program started with arguments and its
// standard output and error captured, and the test data's game folders and expected logs.
#ifndef _ProgramRunner_H__
#define _ProgramRunner_H__

#include "LeakCheck.h"
#include "PlatformLine.h"
#include "bench/LumoraRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ProgramRunner
{

// Lua defining mapped( names ): those of the names that the game's process maps (read from
// its own /proc/self/maps), joined by spaces, or "none". Tests of what a game loads use it.
inline const char kMappedLua[] = R"LUA(
local function mapped( names )
	local f = assert( io.open( "/proc/self/maps", "r" ) )
	local maps = f:read( "*a" )
	f:close()
	local found = {}
	for _, name in ipairs( names ) do
		if maps:find( name, 1, true ) then found[#found + 1] = name end
	end
	return #found > 0 and table.concat( found, " " ) or "none"
end
)LUA";

// threadClock() for a game's measurements (the benchmarks' own).
using LumoraRun::kThreadClockLua;

inline std::string
ReadText( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

inline void
WriteText( const std::string& path, const std::string& text )
{
	std::ofstream out( path, std::ios::binary );
	out << text;
}

// How many times part occurs in text, without overlaps.
inline size_t
Occurrences( const std::string& text, const std::string& part )
{
	size_t n = 0;
	for ( size_t at = text.find( part ); std::string::npos != at; at = text.find( part, at + part.size() ) ) { ++n; }
	return n;
}

// The names in a directory ("." and ".." left out), sorted.
inline std::vector< std::string >
Names( const std::string& dir )
{
	std::vector< std::string > names;
	if ( DIR* d = opendir( dir.c_str() ) )
	{
		while ( struct dirent* e = readdir( d ) )
		{
			std::string name = e->d_name;
			if ( name != "." && name != ".." ) { names.push_back( name ); }
		}
		closedir( d );
	}
	std::sort( names.begin(), names.end() );
	return names;
}

// How many times the text holds the part (not overlapping).
inline long
Count( const std::string& text, const std::string& part )
{
	long n = 0;
	for ( size_t at = text.find( part ); at != std::string::npos; at = text.find( part, at + part.size() ) ) { n++; }
	return n;
}

// A mono 16-bit WAV of a 440 Hz tone.
inline std::string
ToneWav( double seconds )
{
	const uint32_t rate = 44100;
	const uint32_t frames = (uint32_t)( seconds * rate );
	auto le = []( uint32_t v, int bytes )
	{
		std::string s;
		for ( int i = 0; i < bytes; i++ ) { s += (char)( ( v >> ( 8 * i ) ) & 0xFF ); }
		return s;
	};
	std::string data;
	for ( uint32_t i = 0; i < frames; i++ )
	{
		int16_t v = (int16_t)( 8000.0 * std::sin( 2.0 * M_PI * 440.0 * i / rate ) );
		data += le( (uint16_t)v, 2 );
	}
	return "RIFF" + le( 36 + (uint32_t)data.size(), 4 ) + "WAVEfmt " + le( 16, 4 ) + le( 1, 2 ) + le( 1, 2 ) + le( rate, 4 )
		+ le( rate * 2, 4 ) + le( 2, 2 ) + le( 16, 2 ) + "data" + le( (uint32_t)data.size(), 4 ) + data;
}

// A program of the build (lumora, lumorac, ...).
inline std::string
ProgramPath( const char* name )
{
	const char* bin = getenv( "LUMORA_BIN" );
	return std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/" + name;
}

inline std::string
LumoraPath()
{
	return ProgramPath( "lumora" );
}

// xvfb-run, started with the same arguments: the status is the command's, never xvfb-run's
// own clean-up's (see the script).
inline std::string
XvfbRun()
{
	return LUMORA_SOURCE_DIR "/tests/app/xvfb-run-status";
}

// An environment variable set for the programs started while it lives (they inherit the
// test's environment), then put back as it was.
class ScopedVariable
{
	public:
		ScopedVariable( const char* name, const std::string& value ) : fName( name )
		{
			const char* old = getenv( name );
			fHad = nullptr != old;
			if ( fHad ) { fOld = old; }
			setenv( name, value.c_str(), 1 );
		}
		~ScopedVariable()
		{
			if ( fHad ) { setenv( fName.c_str(), fOld.c_str(), 1 ); }
			else { unsetenv( fName.c_str() ); }
		}
		ScopedVariable( const ScopedVariable& ) = delete;
		ScopedVariable& operator=( const ScopedVariable& ) = delete;

	private:
		std::string fName;
		std::string fOld;
		bool fHad = false;
};

const std::string kGames = std::string( LUMORA_TEST_DATA ) + "/games/";
const std::string kExpected = std::string( LUMORA_TEST_DATA ) + "/expected/";

struct Result
{
	int status = -1; // the exit status, or 128 + the signal that ended the program
	long peakKilobytes = 0; // the program's largest resident set
	std::string out; // without the start-up platform line
	std::string err;
	std::string platformLine; // the start-up platform line, "" when none was printed
};

// Growth checks: a game prints "RESULT <number>" (the processor time of the work measured),
// and the least of three runs is the one the machine's load disturbed least.
// The number after "RESULT " in the output; -1 when there is none.
inline double
ResultOf( const Result& r )
{
	size_t at = r.out.find( "RESULT " );
	return at == std::string::npos ? -1.0 : atof( r.out.c_str() + at + 7 );
}

// The least positive of three rounds' results (-1 when none was positive).
inline double
LeastOfThree( const std::function< double( int round ) >& run )
{
	double best = -1.0;
	for ( int round = 0; round < 3; round++ )
	{
		double t = run( round );
		if ( t > 0.0 && ( best < 0.0 || t < best ) ) { best = t; }
	}
	return best;
}

class LumoraProgram : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-app-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
		}

		void TearDown() override
		{
			std::string command = "rm -rf '" + fDir + "'";
			if ( 0 != system( command.c_str() ) ) {}
		}

		std::string Path( const std::string& relative ) const { return fDir + "/" + relative; }

		std::string MakeDir( const std::string& relative ) const
		{
			std::string path = Path( relative );
			std::string command = "mkdir -p '" + path + "'";
			EXPECT_EQ( 0, system( command.c_str() ) );
			return path;
		}

		// A lumora whose module folder holds only the modules named in keep: bin/lumora beside
		// lib/lumora/ in a folder of the test (hard links, so that the program looks for its
		// modules there). Without moduleFolder, the copy has no lib/lumora/ beside it at all.
		std::string LumoraWithoutModules( const std::vector< std::string >& keep = {}, bool moduleFolder = true ) const
		{
			const std::string root = moduleFolder ? "no-modules" : "no-module-folder";
			std::string program = MakeDir( root + "/bin" ) + "/lumora";
			std::string modules = moduleFolder ? MakeDir( root + "/lib/lumora" ) : std::string();
			std::string built = LumoraPath().substr( 0, LumoraPath().rfind( "/bin/" ) ) + "/lib/lumora/";
			auto place = []( const std::string& from, const std::string& to )
			{
				if ( 0 != link( from.c_str(), to.c_str() ) )
				{
					std::string command = "cp '" + from + "' '" + to + "'";
					EXPECT_EQ( 0, system( command.c_str() ) );
				}
			};
			place( LumoraPath(), program );
			for ( const std::string& name : keep )
			{
				place( built + "liblumora_" + name + ".so", modules + "/liblumora_" + name + ".so" );
			}
			return program;
		}

		// Starts lumora with the arguments and answers its process id; Finish waits for it.
		// Its cache and data directories are private to the test; tag names the files that
		// receive its standard output and error (tag.out, tag.err). Leak checking (sanitizer
		// builds only) is on unless fCheckLeaks is off (LeakCheck.h); a leak fails the run.
		pid_t Start( const std::vector< std::string >& args, const std::string& tag = "run",
			const std::string& program = LumoraPath() ) const
		{
			std::string outPath = Path( tag + ".out" ), errPath = Path( tag + ".err" );
			std::string cache = Path( "cache" ), data = Path( "data" );
			// Emptied before Start returns: a wait for the output of this run never reads
			// what an earlier run with the same tag printed.
			int out = open( outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
			int err = open( errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
			pid_t pid = fork();
			if ( 0 == pid )
			{
				if ( out < 0 || err < 0 ) { _exit( 126 ); }
				dup2( out, STDOUT_FILENO );
				dup2( err, STDERR_FILENO );
				setenv( "XDG_CACHE_HOME", cache.c_str(), 1 );
				setenv( "XDG_DATA_HOME", data.c_str(), 1 );
				LeakCheck::Apply( fCheckLeaks );
				alarm( 240 ); // a hung run ends the child, not the test
				std::vector< char* > argv;
				argv.push_back( const_cast< char* >( program.c_str() ) );
				for ( const std::string& a : args ) { argv.push_back( const_cast< char* >( a.c_str() ) ); }
				argv.push_back( nullptr );
				execv( program.c_str(), argv.data() );
				_exit( 127 );
			}
			if ( out >= 0 ) { close( out ); }
			if ( err >= 0 ) { close( err ); }
			return pid;
		}

		Result Finish( pid_t pid, const std::string& tag = "run" ) const
		{
			Result r;
			int status = 0;
			struct rusage usage = {};
			if ( pid > 0 && wait4( pid, &status, 0, &usage ) == pid )
			{
				r.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
				r.peakKilobytes = usage.ru_maxrss;
			}
			r.out = ReadText( Path( tag + ".out" ) );
			r.platformLine = PlatformLine::Take( r.out );
			r.err = ReadText( Path( tag + ".err" ) );
			return r;
		}

		// The tools a window run needs: missing ones skip the test on a developer machine,
		// and fail it where CI is set (CI installs them). The caller returns when the test
		// failed or was skipped.
		void NeedTools( std::initializer_list< const char* > tools ) const
		{
			for ( const char* tool : tools )
			{
				std::string command = std::string( "command -v " ) + tool + " >/dev/null 2>&1";
				if ( 0 == system( command.c_str() ) ) { continue; }
				if ( getenv( "CI" ) ) { FAIL() << tool << " is not installed"; }
				GTEST_SKIP() << tool << " is not installed";
			}
		}

		// Waits (a minute at most) until the run started with the tag printed the text.
		bool WaitForOutput( const std::string& tag, const std::string& text ) const
		{
			for ( int i = 0; i < 6000; i++ )
			{
				if ( ReadText( Path( tag + ".out" ) ).find( text ) != std::string::npos ) { return true; }
				usleep( 10000 );
			}
			return false;
		}

		// Runs lumora to its end.
		Result Lumora( const std::vector< std::string >& args ) const
		{
			return Finish( Start( args ) );
		}

		std::string fDir;
		// Off only for a run that cannot end leak-free, with a comment saying why.
		bool fCheckLeaks = true;
};

} // namespace ProgramRunner

#endif // _ProgramRunner_H__
