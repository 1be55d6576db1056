// The matrix helpers of the exported graphics interface, called by the test plug-in from a
// game: column-major results (row r, column c at index 4c + r), and refusals of degenerate
// parameters and null pointers.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

// Adds nothing to the shared fixture; the separate name gives these tests their own suite.
class PluginMatrix : public ProgramRunner::LumoraProgram
{
};

TEST_F( PluginMatrix, MatricesAreColumnMajorAndBadParametersAreRefused )
{
	MakeDir( "game/lumora-plugins" );
	// The library is copied byte for byte, as both helpers open files in binary mode. The game
	// loads it as "plugin.sotest" from its own plug-ins directory.
	ProgramRunner::WriteText( Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ), ReadText( LUMORA_TEST_PLUGIN ) );
	// Lua tables start at 1, so row r, column c is m[4c + r + 1]; translate keeps its offsets 1,
	// 2, 3 in the last column. A result that is no table is printed as it is, which is how a
	// refusal shows as 0.
	ProgramRunner::WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		local function show( what, m )
			if type( m ) ~= "table" then print( what, m ) return end
			local parts = {}
			for i = 1, 16 do parts[i] = string.format( "%.4g", m[i] == 0 and 0 or m[i] ) end -- no "-0"
			print( what, table.concat( parts, " " ) )
		end
		local translate = { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1 }
		local scale = { 2,0,0,0, 0,3,0,0, 0,0,4,0, 0,0,0,1 }
		local function multiply( a, b )
			local args = {}
			for i = 1, 16 do args[i], args[16 + i] = a[i], b[i] end
			return sotest.matrix( "multiply", unpack( args ) )
		end
		show( "translate x scale", multiply( translate, scale ) )
		show( "scale x translate", multiply( scale, translate ) )
		show( "view", sotest.matrix( "view", 0, 0, 0.5, 0, 0, 0, 0, 1, 0 ) )
		show( "view up along the view", sotest.matrix( "view", 0, 0, 0.5, 0, 0, 0, 0, 0, 1 ) )
		show( "view eye at the centre", sotest.matrix( "view", 0, 0, 0, 0, 0, 0, 0, 1, 0 ) )
		show( "ortho", sotest.matrix( "ortho", 0, 320, 480, 0, -1, 1 ) )
		show( "ortho without width", sotest.matrix( "ortho", 5, 5, 480, 0, -1, 1 ) )
		show( "perspective", sotest.matrix( "perspective", math.pi / 2, 1, 1, 3 ) )
		show( "perspective without field of view", sotest.matrix( "perspective", 0, 1, 1, 3 ) )
		show( "null pointers", sotest.matrix( "null" ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", Path( "game" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// In the second product the scale also acts on the offsets: 2*1, 3*2, 4*3 give 2 6 12. For
	// ortho, 2/320 is 0.00625 and 2/(0 - 480) is -0.004167. For perspective with near 1 and far 3,
	// (3 + 1)/(1 - 3) is -2 and 2*3*1/(1 - 3) is -3.
	EXPECT_EQ(
		"translate x scale\t2 0 0 0 0 3 0 0 0 0 4 0 1 2 3 1\n"
		"scale x translate\t2 0 0 0 0 3 0 0 0 0 4 0 2 6 12 1\n"
		"view\t1 0 0 0 0 1 0 0 0 0 1 0 0 0 -0.5 1\n"
		"view up along the view\t0\n"
		"view eye at the centre\t0\n"
		"ortho\t0.00625 0 0 0 0 -0.004167 0 0 0 0 -1 0 -1 1 0 1\n"
		"ortho without width\t0\n"
		"perspective\t1 0 0 0 0 1 0 0 0 0 -2 -1 0 0 -3 0\n"
		"perspective without field of view\t0\n"
		"null pointers\t0\n",
		r.out );
}

} // namespace
