// Group insertion and removal through the lumora program: positions at and beyond the ends
// of the integer range, the stage and cycles, trees far deeper than the engine nests,
// built from the top down and from the bottom up, drawn, hit-tested and collected, and
// groups of hundreds of thousands of children.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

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

		// Runs the large group game's part for three frames (the removed group is collected
		// at the end of the first) and checks that it ends cleanly with the lines expected.
		void ExpectLargeGroupPart( const std::string& part, const std::string& expected ) const;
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
	// The time it took is bench/objects/deep-tree.sh's.
	EXPECT_FALSE( seconds.empty() ) << "the first frame reports the processor time it took";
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

// A group of 200 000 children appended and read back in order (forward, backward and at
// random), then removed; and a group of 150 000 given 100 000 toBack calls on random
// children, read back against a model as it goes and at the end, then removed. The part
// to run is set before this in the game.
const char kLargeGroupLua[] = R"LUA(
local seed = 7
local function rand( n )
	seed = ( seed * 1103515245 + 12345 ) % 2147483648
	return 1 + math.floor( seed / 65536 ) % n
end

local g = display.newGroup()
local made = {}

-- The first index where the group differs from list, in order and then at 20 000 random
-- indexes, or nil.
local function differs( list )
	if g.numChildren ~= #list then return "count " .. g.numChildren end
	for i = 1, #list do
		if g[i] ~= list[i] then return i end
	end
	for _ = 1, 20000 do
		local i = rand( #list )
		if g[i] ~= list[i] then return i end
	end
	return nil
end

if part == "append" then
	local n = 200000
	for i = 1, n do made[i] = display.newGroup(); g:insert( made[i] ) end
	print( "appended", g.numChildren, "first difference", differs( made ) )
	local wrong = nil
	for i = n, 1, -1 do
		if g[i] ~= made[i] then wrong = i; break end
	end
	print( "read backward, first difference", wrong )
else
	local n, calls = 150000, 100000
	for i = 1, n do made[i] = display.newGroup(); g:insert( made[i] ) end
	-- toBack on random children. The model: the children called, the last called first,
	-- then those never called in their first order.
	local lastCall, calledAt = {}, {}
	local function model( upTo )
		local list = {}
		for t = upTo, 1, -1 do
			local child = calledAt[t]
			if lastCall[child] == t then list[#list + 1] = child end
		end
		for i = 1, n do
			if not lastCall[made[i]] then list[#list + 1] = made[i] end
		end
		return list
	end
	local wrongFirst = nil
	for t = 1, calls do
		local child = made[rand( n )]
		child:toBack()
		lastCall[child], calledAt[t] = t, child
		if not wrongFirst and g[1] ~= child then wrongFirst = t end
		if t % 25000 == 0 then print( "calls", t, "first difference", differs( model( t ) ) ) end
	end
	print( "g[1] after each call, first wrong", wrongFirst )
end

g:removeSelf()
g, made = nil, nil
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		collectgarbage()
		print( "removed", display.getCurrentStage().numChildren )
	end
end )
)LUA";

void
GroupTree::ExpectLargeGroupPart( const std::string& part, const std::string& expected ) const
{
	const std::string game = MakeDir( part );
	ProgramRunner::WriteText( game + "/main.lua", "local part = \"" + part + "\"\n" + kLargeGroupLua );
	Result r = Lumora( { "--headless", "--frames", "3", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( expected, r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( GroupTree, TwoHundredThousandChildrenAppendedReadBackInOrderAndTheGroupRemoved )
{
	ExpectLargeGroupPart( "append",
		"appended\t200000\tfirst difference\tnil\n"
		"read backward, first difference\tnil\n"
		"removed\t0\n" );
}

TEST_F( GroupTree, AHundredThousandRandomMovesToTheBackKeepTheOrderOfAModelAndTheGroupRemoved )
{
	ExpectLargeGroupPart( "toback",
		"calls\t25000\tfirst difference\tnil\n"
		"calls\t50000\tfirst difference\tnil\n"
		"calls\t75000\tfirst difference\tnil\n"
		"calls\t100000\tfirst difference\tnil\n"
		"g[1] after each call, first wrong\tnil\n"
		"removed\t0\n" );
}

} // namespace
