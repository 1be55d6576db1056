// Custom effects end to end: games define filters with graphics.defineEffect, put them on
// rectangles through fill.effect and change their parameters from Lua; the frames lumora
// saves are probed pixel by pixel, and what the games print (answers of defineEffect,
// undefineEffect and listEffects, and the errors logged for refused definitions) is
// compared with their expected logs.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::WriteText;
using ProgramRunner::Result;

class ShaderEffects : public ProgramRunner::LumoraProgram
{
};

const char* const kBlack = "0,0,0";

// The definition, undefinition and listing rules, including the refusals (no table, no
// category, no name, cyclic tables, names too long, an effect already built, built-in
// names) and the clamping of vertex parameter indices.
TEST_F( ShaderEffects, DefineUndefineAndListFollowTheirRules )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/effectdefs";
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "effectdefs.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( ShaderEffects, CustomFiltersDrawAsTheirKernelsSayAndTakeNewParametersNextFrame )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/shadereffects";
	const std::string before = Path( "before.png" ), after = Path( "after.png" );
	Result r = Lumora( { "--headless", "--frames", "6", "--capture", "1:" + before, "--capture", "2:" + after, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "shadereffects.log" ), r.out );

	const Frame f1 = Decode( before ), f2 = Decode( after );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 320u, f2.width );

	// Frame 1 as defined; frame 2 drawn right after its enterFrame listener's writes.
	const FrameProbe::Probe probes[] =
	{
		// The tint filter's vertex kernel moves the 100 x 100 square at (110..210, 50..150)
		// 20 to the right.
		{ "left of the moved square", 120, 100, kBlack, kBlack },
		{ "moved right edge", 225, 100, "255,255,255", "51,255,255" },
		// Red is the intensity uniform (1, then 0.2), green the fill's, blue 0 on the left
		// half of the texture and 1 on the right half.
		{ "left half", 150, 100, "255,255,0", "51,255,0" },
		{ "right half", 200, 100, "255,255,255", "51,255,255" },
		// Blue is the per-vertex level (0.4, then 1).
		{ "vertex parameter", 160, 250, "0,0,102", "0,0,255" },
		// A kernel that does not compile: the default program draws the magenta fill.
		{ "broken kernel", 160, 380, "255,0,255", "255,0,255" },
		{ "outside", 10, 470, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f1, f2, probes );
}

// A filter that reads the time keeps an otherwise static scene redrawing: red is the
// fraction of the total time, so frames 10 and 20 differ and both show the object (a
// rectangle's fill, a line's stroke).
TEST_F( ShaderEffects, AnEffectUsingTimeKeepsTheSceneRedrawing )
{
	for ( const char* name : { "timeeffect", "timeline" } )
	{
		SCOPED_TRACE( name );
		const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/" + name;
		const std::string f10Path = Path( std::string( name ) + "10.png" ), f20Path = Path( std::string( name ) + "20.png" );
		Result r = Lumora( { "--headless", "--frames", "22", "--capture", "10:" + f10Path, "--capture", "20:" + f20Path, game } );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "", r.out );
		EXPECT_EQ( "", r.err );

		const Frame f10 = Decode( f10Path ), f20 = Decode( f20Path );
		ASSERT_EQ( 320u, f10.width );
		ASSERT_EQ( 320u, f20.width );
		const std::string a = f10.At( 160, 240 ), b = f20.At( 160, 240 );
		EXPECT_NE( a, b );
		for ( const std::string& pixel : { a, b } )
		{
			EXPECT_EQ( ",0,0", pixel.substr( pixel.find( ',' ) ) ) << pixel;
		}
		EXPECT_EQ( kBlack, f10.At( 10, 10 ) );
	}
}

} // namespace

namespace
{

// The red channel of the pixel at (x, y).
int
Red( const Frame& frame, unsigned x, unsigned y )
{
	const std::string pixel = frame.At( x, y );
	return pixel == "outside" ? -1 : std::stoi( pixel.substr( 0, pixel.find( ',' ) ) );
}

// Multi-pass effects: two single-pass blurs (1/4, 1/2, 1/4 along x, and along y) and graphs
// of them on pictures of a white square (texels 4..11 of 32 on both axes, top left); each
// picture is drawn one texel to a pixel in one row, 34 pixels apart. A pixel left of the
// square lights up only when the x pass ran, one above it only when the y pass ran, the one
// diagonally off its corner only when both ran, one after the other.
TEST_F( ShaderEffects, GraphsRenderTheirPassesOffscreenAndFallBackOnBadNodes )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/shadergraph";
	const std::string first = Path( "first.png" ), second = Path( "second.png" );
	Result r = Lumora( { "--headless", "--frames", "6", "--capture", "1:" + first, "--capture", "2:" + second, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "shadergraph.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( first ), f2 = Decode( second );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 320u, f2.width );

	// Ranges allow for the pictures' sampling a little off the texel centres.
	struct Range { int low, high; };
	const Range kDark = { 0, 10 }, kQuarter = { 50, 95 }, kSixteenth = { 10, 30 }, kWhite = { 245, 255 };
	struct Case
	{
		const char* what;
		unsigned x; // the picture's left edge
		Range left, above, corner, centre; // pixels (3, 7), (7, 3), (3, 3), (7, 7) of the picture
	};
	const Case cases[] =
	{
		{ "no effect", 0, kDark, kDark, kDark, kWhite },
		{ "x pass alone", 34, kQuarter, kDark, kDark, kWhite },
		{ "y pass alone", 68, kDark, kQuarter, kDark, kWhite },
		{ "graph of the x pass then the y pass", 102, kQuarter, kQuarter, kSixteenth, kWhite },
		// The cyclic input is the default shader (the picture itself): x and y passes still.
		{ "cyclic graph", 170, kQuarter, kQuarter, kSixteenth, kWhite },
		// The node naming its own graph is the default shader: the x pass alone is left.
		{ "graph using itself", 204, kQuarter, kDark, kDark, kWhite },
		{ "node of an unknown effect", 238, kDark, kDark, kDark, kWhite },
		// Two x passes and two y passes each reach 5/16 one texel out.
		{ "graph nested in a graph", 272, { 70, 100 }, { 70, 100 }, { 15, 40 }, kWhite },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		const std::pair< const char*, std::pair< unsigned, unsigned > > probes[] =
		{
			{ "left", { 3, 7 } }, { "above", { 7, 3 } }, { "corner", { 3, 3 } }, { "centre", { 7, 7 } },
		};
		const Range ranges[] = { c.left, c.above, c.corner, c.centre };
		for ( size_t i = 0; i < 4; i++ )
		{
			for ( const Frame* f : { &f1, &f2 } )
			{
				const int red = Red( *f, c.x + probes[i].second.first, probes[i].second.second );
				EXPECT_GE( red, ranges[i].low ) << probes[i].first;
				EXPECT_LE( red, ranges[i].high ) << probes[i].first;
			}
		}
	}

	// fill.effect.horizontal.spread = 2 on one of two uses of blur2: its x pass reaches two
	// texels out from frame 2 on; the other use keeps its own parameters.
	const unsigned widened = 136, kept = 102;
	EXPECT_LE( Red( f1, widened + 2, 7 ), kDark.high );
	EXPECT_GE( Red( f2, widened + 2, 7 ), kQuarter.low );
	EXPECT_GE( Red( f2, widened + 2, 3 ), kSixteenth.low );
	EXPECT_LE( Red( f2, kept + 2, 7 ), kDark.high );

	// Two texels above the square only the second y pass reaches (1/16): the nested graph's
	// paint input took the outer y pass.
	EXPECT_GE( Red( f1, 272 + 7, 2 ), kSixteenth.low );

	// Two paint textures: red samples the first as it is, green the second after the x pass.
	for ( const Frame* f : { &f1, &f2 } )
	{
		const std::string left = f->At( 34 + 3, 47 );
		const int green = std::stoi( left.substr( left.find( ',' ) + 1 ) );
		EXPECT_LE( Red( *f, 34 + 3, 47 ), kDark.high ) << left;
		EXPECT_GE( green, kQuarter.low ) << left;
		EXPECT_LE( green, kQuarter.high ) << left;
		EXPECT_EQ( "255,255,0", f->At( 34 + 7, 47 ) );
	}

	// A pass whose spread is per-vertex data (2) gets it written into its quad's vertices.
	for ( const Frame* f : { &f1, &f2 } )
	{
		EXPECT_GE( Red( *f, 2, 47 ), kQuarter.low );
		EXPECT_LE( Red( *f, 2, 47 ), kQuarter.high );
		EXPECT_LE( Red( *f, 1, 47 ), kDark.high );
	}
}

} // namespace

namespace
{

// display.setDefault( "isShaderCompilerVerbose", true ): the compiler's messages (naming the
// undeclared identifier) replace the hint, and the object still draws.
TEST_F( ShaderEffects, AVerboseCompilerPrintsTheKernelsErrors )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/verbosekernel";
	const std::string framePath = Path( "frame.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--capture", "1:" + framePath, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( 0u, r.out.find( "verbose before\tfalse\nverbose after\ttrue\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "An error occurred in the fragment kernel of the effect 'filter.custom.broken'." ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "undefinedThing" ) ) << r.out;
	EXPECT_EQ( std::string::npos, r.out.find( "To see errors" ) ) << r.out;
	EXPECT_EQ( "255,0,255", Decode( framePath ).At( 160, 240 ) );
}

} // namespace

namespace
{

// A plug-in (the test plug-in, copied into the game's plug-ins directory) registers a shell
// transform and two effect data types through the exported C functions: the transform
// reads the effect's details, the data types add a parameter kept in each use's own block,
// are called around the draws (one skipping the effect's own) and when a use ends. Bad
// records and repeated names are refused; an unregistered transform is no longer found.
TEST_F( ShaderEffects, PluginShellTransformsAndDataTypesReachEffects )
{
	const std::string game = MakeDir( "game" );
	MakeDir( "game/lumora-plugins" );
	const std::string data = std::string( LUMORA_TEST_DATA ) + "/games/shaderplugin/";
	for ( const char* file : { "main.lua", "config.lua" } ) { WriteText( game + "/" + file, ReadText( data + file ) ); }
	WriteText( game + "/lumora-plugins/Lumora_plugin_sotest.so", ReadText( LUMORA_TEST_PLUGIN ) );

	const std::string first = Path( "first.png" ), fifth = Path( "fifth.png" );
	Result r = Lumora( { "--headless", "--frames", "8", "--capture", "1:" + first, "--capture", "5:" + fifth, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "shaderplugin.log" ), r.out );

	const Frame f1 = Decode( first ), f5 = Decode( fifth );
	const FrameProbe::Probe probes[] =
	{
		// TINT, defined by the transform from the "tint" detail, is green.
		{ "transform with details", 160, 60, "0,255,0", "0,255,0" },
		// Blue is the effect's own parameter (0.5); in frame 5 the effect is gone.
		{ "data type with parameters", 160, 160, "0,0,128", "255,0,0" },
		{ "data type skipping the draw", 160, 260, kBlack, kBlack },
		// An unknown data type is left out: the default kernel draws the yellow fill.
		{ "unknown data type", 160, 360, "255,255,0", "255,255,0" },
		// Defined after the transform was unregistered: built without it.
		{ "after unregistering", 160, 440, kBlack, "255,255,255" },
	};
	FrameProbe::ExpectProbes( f1, f5, probes );
}

} // namespace

namespace
{

// The definition keys besides the kernels. Red of the clock effects is four times the total
// time the kernel sees: by frame 20 it saturates, except under the modulo time transform;
// an unknown transform function is ignored with a warning. Bad details, data types and
// vertex extensions are logged and left out. An effect that reads a vertex extension is
// refused for a rectangle without it and draws the per-vertex weight on one that has it.
TEST_F( ShaderEffects, DefinitionKeysTransformTimeAndNameRegisteredExtras )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/effectkeys";
	const std::string early = Path( "early.png" ), late = Path( "late.png" );
	Result r = Lumora( { "--headless", "--frames", "22", "--capture", "3:" + early, "--capture", "20:" + late, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "effectkeys.log" ), r.out );

	const Frame f3 = Decode( early ), f20 = Decode( late );
	const std::string clock3 = f3.At( 40, 40 );
	EXPECT_NE( "255,0,0", clock3 );
	EXPECT_EQ( clock3, f3.At( 100, 40 ) ) << "the same time before the modulo wraps";
	EXPECT_EQ( "255,0,0", f20.At( 40, 40 ) );
	EXPECT_EQ( "255,0,0", f20.At( 160, 40 ) ) << "unknown function: no transform";
	const int modulo = Red( f20, 100, 40 );
	EXPECT_GT( modulo, 0 );
	EXPECT_LT( modulo, 250 );

	EXPECT_EQ( "255,255,255", f3.At( 40, 120 ) ) << "refused: drawn without the effect";
	EXPECT_EQ( "153,0,255", f3.At( 100, 120 ) ) << "red is the weight 0.6";
}

} // namespace

namespace
{

// A kernel may declare a parameter's uniform with another type than the parameter's (`vec4`
// for a scalar): GL refuses to set it, so it reads 0, and the error that refusal leaves must
// not cost the frame. The captured frame is saved and shows both kernels: red is the
// parameter (1) where the declaration matches, 0 where it does not; green is 1 in both.
TEST_F( ShaderEffects, AParameterDeclaredWithAnotherTypeReadsZeroAndTheFrameIsStillSaved )
{
	struct Kernel
	{
		const char* name;
		const char* declared;
		const char* red;
		int x;
	};
	const Kernel kernels[] = { { "matched", "float", "u_UserData0", 80 }, { "mismatched", "vec4", "u_UserData0.x", 240 } };
	std::string main;
	for ( const Kernel& k : kernels )
	{
		main += std::string( "assert( graphics.defineEffect( { category = \"filter\", name = \"" ) + k.name +
			"\",\n\tuniformData = { { name = \"amount\", default = 1, min = 0, max = 1, index = 0 } },\n" +
			"\tfragment = \"uniform P_DEFAULT " + k.declared + " u_UserData0;\\n" +
			"P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return vec4( " + k.red + ", 1.0, 0.0, 1.0 ); }\" } ) )\n" +
			"display.newRect( " + std::to_string( k.x ) + ", 240, 100, 100 ).fill.effect = \"filter.custom." + k.name + "\"\n";
	}
	MakeDir( "uniformtype" );
	WriteText( Path( "uniformtype/main.lua" ), main );
	const std::string frame = Path( "uniformtype.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--capture", "2:" + frame, Path( "uniformtype" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	const Frame f = Decode( frame );
	ASSERT_EQ( 320u, f.width );
	EXPECT_EQ( "255,255,0", f.At( 80, 240 ) );
	EXPECT_EQ( "0,255,0", f.At( 240, 240 ) );
	EXPECT_EQ( kBlack, f.At( 160, 240 ) );
}

} // namespace
