// Runs the lumora program in a child process for the end-to-end tests: standard output and
// error go to files in a private directory, as do its cache and data directories.
#ifndef _ProgramRunner_H__
#define _ProgramRunner_H__

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace LumoraTest
{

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

inline std::string
LumoraPath()
{
	const char* bin = getenv( "LUMORA_BIN" );
	return std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lumora";
}

struct Result
{
	int status = -1;
	std::string out;
	std::string err;
};

// Runs lumora with the arguments; its output files, cache and data directories are under dir.
// Leak checking is off in the child (sanitizer builds only): the software GL driver's compiled
// shader code keeps allocations that are reported with no frame in any library, and a run that
// ends through os.exit skips every destructor. Engine leaks are checked by the in-process tests.
inline Result
RunLumora( const std::string& dir, const std::vector< std::string >& args )
{
	std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
	std::string cache = dir + "/cache", data = dir + "/data";
	std::string program = LumoraPath();
	pid_t pid = fork();
	if ( 0 == pid )
	{
		int out = open( outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
		int err = open( errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
		if ( out < 0 || err < 0 ) { _exit( 126 ); }
		dup2( out, STDOUT_FILENO );
		dup2( err, STDERR_FILENO );
		setenv( "XDG_CACHE_HOME", cache.c_str(), 1 );
		setenv( "XDG_DATA_HOME", data.c_str(), 1 );
		const char* asan = getenv( "ASAN_OPTIONS" );
		std::string asanOptions = std::string( asan ? asan : "" ) + ( asan && *asan ? ":" : "" ) + "detect_leaks=0";
		setenv( "ASAN_OPTIONS", asanOptions.c_str(), 1 );
		alarm( 120 ); // a hung run ends the child, not the test
		std::vector< char* > argv;
		argv.push_back( const_cast< char* >( program.c_str() ) );
		for ( const std::string& a : args ) { argv.push_back( const_cast< char* >( a.c_str() ) ); }
		argv.push_back( nullptr );
		execv( program.c_str(), argv.data() );
		_exit( 127 );
	}
	Result r;
	int status = 0;
	if ( pid > 0 && waitpid( pid, &status, 0 ) == pid )
	{
		r.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
	}
	r.out = ReadText( outPath );
	r.err = ReadText( errPath );
	return r;
}

// A test with a private directory under /tmp, removed afterwards.
class ProgramTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = "/tmp/lumora-app-XXXXXX";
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

		// Runs lumora with the arguments; its cache and data directories are private to the test.
		Result Lumora( const std::vector< std::string >& args ) const { return RunLumora( fDir, args ); }

		std::string fDir;
};

} // namespace LumoraTest

#endif // _ProgramRunner_H__
