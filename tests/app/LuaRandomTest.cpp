// math.random and math.randomseed: the game's numbers come from a generator of its own, so
// they depend only on what the game does, not on what the GL driver or the engine drew from
// the C library's generator (a driver's first run with an empty shader cache does). The
// sequence starts as after randomseed( 1 ), a seed repeats its sequence, and the functions
// take Lua 5.1's argument forms and raise its errors.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

using namespace ProgramRunner;

namespace
{

const char kGame[] = R"LUA(
local first = { math.random(), math.random( 10 ), math.random( 5, 9 ) }
print( "first", string.format( "%.14g %d %d", first[1], first[2], first[3] ) )
math.randomseed( 1 )
local again = { math.random(), math.random( 10 ), math.random( 5, 9 ) }
print( "as seed 1", first[1] == again[1] and first[2] == again[2] and first[3] == again[3] )
local function draws( seed )
	math.randomseed( seed )
	local t = {}
	for i = 1, 20 do t[i] = math.random( 1000000 ) end
	return table.concat( t, " " )
end
print( "seed repeats", draws( 42 ) == draws( 42 ), "seeds differ", draws( 42 ) ~= draws( 43 ) )
local inRange = true
for _ = 1, 1000 do
	local r, u, lu = math.random(), math.random( 3 ), math.random( -2, 2 )
	inRange = inRange and r >= 0 and r < 1 and u >= 1 and u <= 3 and u % 1 == 0 and lu >= -2 and lu <= 2 and lu % 1 == 0
end
local wide = math.random( -2^31, 2^31 - 1 )
local huge = math.random( 2^40 )
print( "in range", inRange, wide >= -2^31 and wide < 2^31, huge >= 1 and huge < 2^31 )
local calls = {
	{ "random( 0 )", function() return math.random( 0 ) end },
	{ "random( 3, 1 )", function() return math.random( 3, 1 ) end },
	{ "random( 1, 2, 3 )", function() return math.random( 1, 2, 3 ) end },
	{ "random( 'x' )", function() return math.random( "x" ) end },
	{ "randomseed()", function() return math.randomseed() end },
	{ "randomseed( {} )", function() return math.randomseed( {} ) end },
}
for _, c in ipairs( calls ) do
	local ok, message = pcall( c[2] )
	print( c[1], ok, ( tostring( message ):gsub( "^[^:]*:%d+: ", "" ) ) )
end
)LUA";

TEST_F( LumoraProgram, TheGamesRandomNumbersDependOnlyOnTheGame )
{
	const std::string game = MakeDir( "random" );
	WriteText( game + "/main.lua", kGame );
	// The test's own cache folder starts empty: the first run compiles the driver's shaders
	// afresh, the second finds them cached.
	Result cold = Lumora( { "--headless", "--frames", "2", game } );
	Result warm = Lumora( { "--headless", "--frames", "2", game } );
	EXPECT_EQ( 0, cold.status ) << cold.err;
	EXPECT_EQ( cold.out, warm.out );
	const char* const expected[] = {
		"as seed 1\ttrue\n",
		"seed repeats\ttrue\tseeds differ\ttrue\n",
		"in range\ttrue\ttrue\ttrue\n",
		"random( 0 )\tfalse\tbad argument #1 to 'random' (interval is empty)\n",
		"random( 3, 1 )\tfalse\tbad argument #2 to 'random' (interval is empty)\n",
		"random( 1, 2, 3 )\tfalse\twrong number of arguments\n",
		"random( 'x' )\tfalse\tbad argument #1 to 'random' (number expected, got string)\n",
		"randomseed()\tfalse\tbad argument #1 to 'randomseed' (number expected, got no value)\n",
		"randomseed( {} )\tfalse\tbad argument #1 to 'randomseed' (number expected, got table)\n",
	};
	for ( const char* line : expected ) { EXPECT_NE( std::string::npos, warm.out.find( line ) ) << line << warm.out; }
}

} // namespace
