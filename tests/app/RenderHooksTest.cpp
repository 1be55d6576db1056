// Plug-ins extend the renderer through the exported C functions: the test plug-in (copied
// into the game's plug-ins directory) registers state blocks, a custom command and an
// effect data type whose draw callback writes the blocks, adds vertex component writers and
// draws the object itself; a vertex extension it registered feeds an effect. The game
// prints what the callbacks saw (block changes and restores in registration order, the
// command's uniform writes, the refusals of bad arguments and of handles kept past their
// call) and the frames show the effects.
#include "FrameProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using FrameProbe::Decode;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class RenderHooks : public ProgramRunner::LumoraProgram
{
};

TEST_F( RenderHooks, PluginBlocksCommandsAndWritersShowInTheFrame )
{
	const std::string game = MakeDir( "game" );
	MakeDir( "game/lumora-plugins" );
	const std::string data = std::string( LUMORA_TEST_DATA ) + "/games/renderhooks/";
	for ( const char* file : { "main.lua", "config.lua" } ) { WriteText( game + "/" + file, ReadText( data + file ) ); }
	WriteText( game + "/lumora-plugins/Lumora_plugin_sotest.so", ReadText( LUMORA_TEST_PLUGIN ) );

	const std::string first = Path( "first.png" ), redrawn = Path( "redrawn.png" );
	Result r = Lumora( { "--headless", "--frames", "11", "--capture", "1:" + first, "--capture", "7:" + redrawn, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "renderhooks.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const FrameProbe::Probe probes[] =
	{
		{ "vertex extension read by the effect", 60, 60, "255,255,0", "255,255,0" },
		{ "blue rect with red, green (last) and user-value writers", 160, 60, "255,128,255", "255,128,255" },
		{ "blue rect drawn without the hooks", 260, 60, "0,0,255", "0,0,255" },
		{ "state block carried to a uniform by the command", 160, 160, "0,255,255", "0,255,255" },
		{ "nothing drawn", 160, 400, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( Decode( first ), Decode( redrawn ), probes );
}

} // namespace
