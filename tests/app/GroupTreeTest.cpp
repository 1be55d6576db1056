// Group insertion and removal through the lumora program: positions at and beyond the ends
// of the integer range, the stage and cycles, and trees far deeper than the engine nests,
// built from the top down and from the bottom up, drawn, hit-tested and collected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Sanitizer builds run several times slower: the time limit holds for the others.
#if defined( __SANITIZE_ADDRESS__ )
const bool kSanitized = true;
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

const std::string kGames = std::string( LUMORA_TEST_DATA ) + "/games/";
const std::string kExpected = std::string( LUMORA_TEST_DATA ) + "/expected/";

std::string
ReadFile( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

struct Outcome
{
	int status = -1;
	std::string out;
	std::string err;
};

class GroupTree : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = "/tmp/lumora-groups-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
		}

		void TearDown() override
		{
			std::string command = "rm -rf '" + fDir + "'";
			if ( 0 != system( command.c_str() ) ) {}
		}

		// Runs lumora headless on a game of the test data for a number of frames, with the
		// game's input.jsonl as its script when it has one. Cache and data directories are
		// private to the test; leak checking is off in the child as for the other runs of
		// the program (the software GL driver keeps allocations of its own).
		Outcome Lumora( const std::string& game, const char* frames ) const
		{
			std::vector< std::string > args = { "--headless", "--frames", frames };
			const std::string script = kGames + game + "/input.jsonl";
			if ( 0 == access( script.c_str(), R_OK ) ) { args.insert( args.end(), { "--script", script } ); }
			args.push_back( kGames + game );

			const char* bin = getenv( "LUMORA_BIN" );
			const std::string program = std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lumora";
			const std::string outPath = fDir + "/stdout.txt", errPath = fDir + "/stderr.txt";
			const std::string cache = fDir + "/cache", data = fDir + "/data";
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
				alarm( 120 ); // a run that never ends is stopped
				std::vector< char* > argv;
				argv.push_back( const_cast< char* >( program.c_str() ) );
				for ( const std::string& a : args ) { argv.push_back( const_cast< char* >( a.c_str() ) ); }
				argv.push_back( nullptr );
				execv( program.c_str(), argv.data() );
				_exit( 127 );
			}
			Outcome r;
			int status = 0;
			if ( pid > 0 && waitpid( pid, &status, 0 ) == pid )
			{
				r.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
			}
			r.out = ReadFile( outPath );
			r.err = ReadFile( errPath );
			return r;
		}

		std::string fDir;
};

// Takes the line starting with prefix out of text and answers the rest of that line
// (empty when there is none).
std::string
TakeLine( std::string& text, const std::string& prefix )
{
	std::istringstream in( text );
	std::string line, kept, found;
	while ( std::getline( in, line ) )
	{
		if ( found.empty() && 0 == line.compare( 0, prefix.size(), prefix ) ) { found = line.substr( prefix.size() ); }
		else { kept += line + "\n"; }
	}
	text = kept;
	return found;
}

TEST_F( GroupTree, PositionsBeyondTheIntegerRangeClampAndTheStageIsNeverInserted )
{
	// Every position from -2^63 to 2^64, the infinities and NaN for insert and remove;
	// the stage into groups, groups into themselves and their children.
	Outcome r = Lumora( "groupinsert", "2" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadFile( kExpected + "groupinsert.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( GroupTree, TreesDeeperThanTheLimitAreRefusedAndTheDeepestAllowedOnesRun )
{
	// 200 000 levels asked for both ways; the tree stops at the limit with an error, then
	// the deepest trees are drawn, touched, measured, removed and collected.
	Outcome r = Lumora( "deeptree", "4" );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	std::string seconds = TakeLine( r.out, "seconds\t" );
	EXPECT_EQ( ReadFile( kExpected + "deeptree.log" ), r.out );
	EXPECT_EQ( "", r.err );
	ASSERT_FALSE( seconds.empty() ) << "the first frame reports the processor time it took";
	if ( ! kSanitized )
	{
		EXPECT_LT( std::atof( seconds.c_str() ), 1.0 ) << "building the trees and drawing the first frame";
	}
}

} // namespace
