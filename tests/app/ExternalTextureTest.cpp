// Textures whose pixels a plug-in supplies: the test plug-in (copied into the game's
// plug-ins directory) pushes textures of the three pixel formats through the exported C
// functions; refused callback blocks push nothing. The game shows them as images and as a
// rect's fill, reads their keys, has one fetched again after new pixels and releases
// another, which the plug-in is told about once.
#include "FrameProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class ExternalTexture : public ProgramRunner::LumoraProgram
{
};

TEST_F( ExternalTexture, PluginPixelsShowOnImagesAndFills )
{
	const std::string game = MakeDir( "game" );
	MakeDir( "game/lumora-plugins" );
	const std::string data = std::string( LUMORA_TEST_DATA ) + "/games/externaltexture/";
	for ( const char* file : { "main.lua", "config.lua" } ) { WriteText( game + "/" + file, ReadText( data + file ) ); }
	WriteText( game + "/lumora-plugins/Lumora_plugin_sotest.so", ReadText( LUMORA_TEST_PLUGIN ) );

	const std::string first = Path( "first.png" ), seventh = Path( "seventh.png" );
	Result r = Lumora( { "--headless", "--frames", "16", "--capture", "1:" + first, "--capture", "7:" + seventh, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "externaltexture.log" ), r.out );

	// Each image stretches four pixels over 120 points: a colour's own quarter at either end.
	const Frame f1 = Decode( first ), f7 = Decode( seventh );
	const FrameProbe::Probe probes[] =
	{
		// New pixels after invalidate: cyan and white.
		{ "four bytes, left", 30, 60, "255,0,0", "0,255,255" },
		{ "four bytes, right", 130, 60, "0,0,255", "255,255,255" },
		{ "rect filled with it, left", 190, 60, "255,0,0", "0,255,255" },
		{ "rect filled with it, right", 290, 60, "0,0,255", "255,255,255" },
		{ "three bytes, left", 30, 140, "0,255,0", "0,255,0" },
		{ "three bytes, right", 130, 140, "255,255,0", "255,255,0" },
		{ "no format callback, left", 30, 220, "255,255,255", "255,255,255" },
		{ "no format callback, right", 130, 220, "255,0,255", "255,0,255" },
		{ "nothing drawn", 160, 400, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( f1, f7, probes );
}

} // namespace
