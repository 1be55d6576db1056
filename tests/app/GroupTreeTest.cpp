// Group insertion and removal through the lumora program: positions at and beyond the ends
// of the integer range, the stage and cycles, and trees far deeper than the engine nests,
// built from the top down and from the bottom up, drawn, hit-tested and collected.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class GroupTree : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs lumora headless on a game of the test data for a number of frames, with the
		// game's input.jsonl as its script when it has one.
		Result RunGame( const std::string& game, const char* frames ) const
		{
			std::vector< std::string > args = { "--headless", "--frames", frames };
			const std::string script = kGames + game + "/input.jsonl";
			if ( 0 == access( script.c_str(), R_OK ) ) { args.insert( args.end(), { "--script", script } ); }
			args.push_back( kGames + game );
			return Lumora( args );
		}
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
	Result r = RunGame( "groupinsert", "2" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "groupinsert.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( GroupTree, TreesDeeperThanTheLimitAreRefusedAndTheDeepestAllowedOnesRun )
{
	// 200 000 levels asked for both ways; the tree stops at the limit with an error, then
	// the deepest trees are drawn, touched, measured, removed and collected.
	Result r = RunGame( "deeptree", "4" );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	std::string seconds = TakeLine( r.out, "seconds\t" );
	EXPECT_EQ( ReadText( kExpected + "deeptree.log" ), r.out );
	EXPECT_EQ( "", r.err );
	ASSERT_FALSE( seconds.empty() ) << "the first frame reports the processor time it took";
	if ( ! kSanitized )
	{
		EXPECT_LT( std::atof( seconds.c_str() ), 1.0 ) << "building the trees and drawing the first frame";
	}
}

TEST_F( GroupTree, ChildrenTakenOutEveryWayKeepTheGroupsOrder )
{
	// 3000 children taken out first to last, last to first, at random by object, by index
	// between moves to the front and the back, into another group, and from the middle
	// out: after each way the group lists what a plain Lua list of them holds. Then seeded
	// random steps of every kind on groups of up to 6000 children, each emptied at the end,
	// compared with such a list as they go.
	Result r = RunGame( "groupremoval", "3" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "groupremoval.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace
