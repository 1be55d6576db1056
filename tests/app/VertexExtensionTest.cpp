// Vertex extensions end to end: a game defines extensions with graphics.defineVertexExtension,
// binds them to the fills of shapes and the stroke of a line, and writes per-vertex and
// per-instance values through obj.fillExtendedData and line.extendedData. What it prints
// (definitions and their refusals, attribute details, instance counts, the bounds of the
// data sized to each geometry, the warnings of misuse, and a removed shape's proxy) is
// compared with its expected log. The stock program draws no extension attribute, so the
// frame only shows that shapes with bound extensions still draw as before.
#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

// "r,g,b" of the pixel at (x, y) of a PNG file, or "outside".
std::string
PixelAt( const std::string& path, unsigned x, unsigned y )
{
	std::string bytes = ReadText( path );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	if ( ! Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error ) ) { return "undecodable: " + error; }
	if ( x >= pixels.width || y >= pixels.height || pixels.channels < 3 ) { return "outside"; }
	const unsigned char* p = pixels.data.get() + ( (size_t)y * pixels.width + x ) * pixels.channels;
	return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] );
}

class VertexExtension : public ProgramRunner::LumoraProgram
{
};

TEST_F( VertexExtension, GameDefinesBindsAndWritesExtensions )
{
	const std::string game = ProgramRunner::kGames + "vertexextension";
	const std::string first = Path( "first.png" ), last = Path( "last.png" );
	Result r = Lumora( { "--headless", "--frames", "12", "--capture", "1:" + first, "--capture", "12:" + last, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "vertexextension.log" ), r.out );
	EXPECT_EQ( "", r.err );

	struct Probe { const char* what; unsigned x, y; const char* first; const char* last; } probes[] =
	{
		{ "square with a per-vertex extension, removed later", 40, 40, "255,0,0", "0,0,0" },
		{ "circle with a per-vertex extension", 120, 40, "0,255,0", "0,255,0" },
		{ "square drawn as two instances", 200, 40, "0,0,255", "0,0,255" },
		{ "line", 60, 100, "255,255,255", "255,255,255" },
		{ "appended line segment", 130, 100, "255,255,255", "255,255,255" },
		{ "beyond the line", 150, 100, "0,0,0", "0,0,0" },
	};
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_EQ( p.first, PixelAt( first, p.x, p.y ) );
		EXPECT_EQ( p.last, PixelAt( last, p.x, p.y ) );
	}
}

// Plug-ins register extensions through the exported C functions; the game then binds them
// by name like its own. Refused descriptions answer 0 and register nothing.
TEST_F( VertexExtension, PluginsRegisterAndUnregisterExtensions )
{
	MakeDir( "game/lumora-plugins" );
	ASSERT_EQ( 0, system( ( "cp '" + std::string( LUMORA_TEST_PLUGIN ) + "' '" + Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ) + "'" ).c_str() ) );
	ProgramRunner::WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		print( "register", sotest.registerExtension( "plugged" ) )
		print( "same name again", sotest.registerExtension( "plugged" ) )
		print( "no description", sotest.registerExtension( "other", "null" ) )
		print( "no attributes", sotest.registerExtension( "other", "empty" ) )
		print( "wrong size", sotest.registerExtension( "other", "size" ) )
		print( "no name", sotest.registerExtension( nil ) )
		print( "refused names are free", sotest.unregisterExtension( "other" ) )
		print( "name taken for Lua", graphics.defineVertexExtension{ name = "plugged", { name = "x", type = "float" } } )
		local kept = display.newRect( 40, 40, 20, 20 )
		kept.fillExtension = "plugged"
		local details = kept.fillExtendedData.getAttributeDetails( "glow" )
		print( "bound", details.type, details.components, details.offset )
		print( "unregister", sotest.unregisterExtension( "plugged" ) )
		print( "unregister again", sotest.unregisterExtension( "plugged" ) )
		print( "bound data stays", kept.fillExtendedData.getAttributeDetails( "glow" ).components )
		local late = display.newRect( 80, 40, 20, 20 )
		late.fillExtension = "plugged"
		print( "late", late.fillExtendedData )
		print( "name free for Lua", graphics.defineVertexExtension{ name = "plugged", { name = "x", type = "float" } } )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "register\t1\n"
		"same name again\t0\n"
		"no description\t0\n"
		"no attributes\t0\n"
		"lumora: ERROR: Data Type - invalid binary version for extension structure; size value isn't valid\n"
		"wrong size\t0\n"
		"no name\t0\n"
		"refused names are free\t0\n"
		"name taken for Lua\tfalse\n"
		"bound\tfloat\t2\t0\n"
		"unregister\t1\n"
		"unregister again\t0\n"
		"bound data stays\t2\n"
		"lumora: WARNING: main.lua:19: Unable to find attribute `plugged`\n"
		"late\tnil\n"
		"name free for Lua\ttrue\n", r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace
