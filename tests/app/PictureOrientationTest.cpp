// Every way a game makes a picture, through the real lumora, headless and in a window: the
// game (data/games/orientation) shows each picture in a cell of its own and saves some to
// files; every fixture differs top from bottom and left from right, so a picture turned
// over or mirrored anywhere on its way shows its quarters in the wrong places.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

// What the quarters of a picture must show.
enum Look
{
	kQuads,   // red and green over blue and yellow
	kTopLeft, // red in the top-left quarter, black elsewhere (a mask)
	kRamp,    // red growing towards the top, green towards the right
};

struct Cell
{
	const char* name;
	Look look;
};

// In the game's order: cell n is the n-th, five to a row of 64 pixels from the top left.
const Cell kCells[] =
{
	{ "rects", kQuads },
	{ "image", kQuads },
	{ "capture in the frame of the group", kQuads },
	{ "captureBounds in the frame of the group", kQuads },
	{ "captureScreen in the frame of the group", kQuads },
	{ "snapshot", kQuads },
	{ "snapshot canvas", kQuads },
	{ "canvas texture", kQuads },
	{ "mask canvas", kTopLeft },
	{ "mask file", kTopLeft },
	{ "image sheet frame", kQuads },
	{ "sprite frame", kQuads },
	{ "image fill", kQuads },
	{ "composite fill", kTopLeft },
	{ "capture texture", kQuads },
	{ "position effect", kRamp },
	{ "position effect in a snapshot", kRamp },
	{ "position effect in a canvas", kRamp },
	{ "position effect captured", kRamp },
	{ "plug-in texture", kQuads },
	{ "plug-in image", kQuads },
	{ "capture in a later frame", kQuads },
	{ "captureBounds in a later frame", kQuads },
	{ "captureScreen in a later frame", kQuads },
	{ "saved file", kQuads },
};

// Files the game wrote (under the sandbox), with the middle of the picture in them.
struct File
{
	const char* path;
	Look look;
	unsigned x, y;
};

const File kFiles[] =
{
	{ "Documents/quads.png", kQuads, 24, 24 },
	{ "Documents/ramp.png", kRamp, 24, 24 },
	{ "Media/Photos/IMG_0001.png", kQuads, 24, 24 },  // display.capture
	{ "Media/Photos/IMG_0002.png", kQuads, 24, 24 },  // display.captureBounds
	{ "Media/Photos/IMG_0003.png", kQuads, 32, 32 },  // display.captureScreen: the first cell
};

std::string
Named( const std::string& rgb )
{
	static const struct { const char* name; int r, g, b; } kColours[] =
	{
		{ "red", 255, 0, 0 }, { "green", 0, 255, 0 }, { "blue", 0, 0, 255 }, { "yellow", 255, 255, 0 },
		{ "black", 0, 0, 0 },
	};
	int r = -1, g = -1, b = -1;
	if ( 3 != sscanf( rgb.c_str(), "%d,%d,%d", &r, &g, &b ) ) { return rgb; }
	for ( const auto& c : kColours )
	{
		if ( abs( r - c.r ) < 40 && abs( g - c.g ) < 40 && abs( b - c.b ) < 40 ) { return c.name; }
	}
	return rgb;
}

// The picture centred on (x, y) with quarters 2 d wide: its quarters named top left, top
// right, bottom left, bottom right, or for a ramp where red and green grow.
std::string
Quarters( const Frame& f, unsigned x, unsigned y, unsigned d, Look look )
{
	const std::string q[4] = { f.At( x - d, y - d ), f.At( x + d, y - d ), f.At( x - d, y + d ), f.At( x + d, y + d ) };
	if ( kRamp != look ) { return Named( q[0] ) + " " + Named( q[1] ) + " / " + Named( q[2] ) + " " + Named( q[3] ); }

	int c[4][3] = {};
	for ( int i = 0; i < 4; i++ )
	{
		if ( 3 != sscanf( q[i].c_str(), "%d,%d,%d", &c[i][0], &c[i][1], &c[i][2] ) ) { return q[i]; }
	}
	const bool redUp = c[0][0] > c[2][0] && c[1][0] > c[3][0];
	const bool redDown = c[0][0] < c[2][0] && c[1][0] < c[3][0];
	const bool greenRight = c[1][1] > c[0][1] && c[3][1] > c[2][1];
	const bool greenLeft = c[1][1] < c[0][1] && c[3][1] < c[2][1];
	return std::string( redUp ? "red up" : redDown ? "red down" : "red flat" ) + ", "
		+ ( greenRight ? "green right" : greenLeft ? "green left" : "green flat" );
}

std::string
Expected( Look look )
{
	switch ( look )
	{
		case kQuads: return "red green / blue yellow";
		case kTopLeft: return "red black / black black";
		case kRamp: return "red up, green right";
	}
	return "";
}

class PictureOrientation : public ProgramRunner::LumoraProgram
{
	protected:
		// The game with its fixtures and plug-ins.
		std::string MakeGame() const
		{
			const std::string game = MakeDir( "game" );
			const std::string data = ProgramRunner::kGames + "orientation/";
			for ( const char* file : { "main.lua", "config.lua" } ) { WriteText( game + "/" + file, ReadText( data + file ) ); }
			MakeDir( "game/lumora-plugins" );
			WriteText( game + "/lumora-plugins/Lumora_plugin_sotest.so", ReadText( LUMORA_TEST_PLUGIN ) );
			WriteText( game + "/lumora-plugins/Lumora_plugin_objtest.so", ReadText( LUMORA_OBJECTS_PLUGIN ) );

			auto quad = []( unsigned x, unsigned y, unsigned side, unsigned char* p )
			{
				static const unsigned char kColours[4][4] =
				{
					{ 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 },
				};
				const unsigned char* c = kColours[2 * ( y * 2 / side ) + x * 2 / side];
				for ( int i = 0; i < 4; i++ ) { p[i] = c[i]; }
			};
			std::vector< unsigned char > quads( 64 * 64 * 4 ), topLeft( 64 * 64 * 4 ), mask( 64 * 64 ), sheet( 64 * 32 * 4 );
			for ( unsigned y = 0; y < 64; y++ )
			{
				for ( unsigned x = 0; x < 64; x++ )
				{
					quad( x, y, 64, &quads[( y * 64 + x ) * 4] );
					const unsigned char level = ( x < 32 && y < 32 ) ? 255 : 0;
					mask[y * 64 + x] = level;
					unsigned char* t = &topLeft[( y * 64 + x ) * 4];
					t[0] = t[1] = t[2] = level;
					t[3] = 255;
					if ( y < 32 )
					{
						unsigned char* s = &sheet[( y * 64 + x ) * 4];
						if ( x < 32 ) { s[0] = 255; s[1] = 0; s[2] = 255; s[3] = 255; }
						else { quad( x - 32, y, 32, s ); }
					}
				}
			}
			const struct { const char* name; unsigned w, h, channels; const std::vector< unsigned char >& pixels; } kImages[] =
			{
				{ "quad.png", 64, 64, 4, quads }, { "topleft.png", 64, 64, 4, topLeft }, { "mask.png", 64, 64, 1, mask },
				{ "sheet.png", 64, 32, 4, sheet },
			};
			for ( const auto& image : kImages )
			{
				const Rtt::HostImage::WriteResult written = Rtt::HostImage::WriteImage( ( game + "/" + image.name ).c_str(),
					Rtt::HostImage::kPngFile, image.w, image.h, image.channels, image.pixels.data(), 0, false, 1.0f );
				EXPECT_TRUE( written.ok ) << image.name << ": " << written.message;
			}
			return game;
		}

		// The game's third frame (frame.png) and files (sandbox/...), headless or in a window.
		void Check( bool window )
		{
			const std::string game = MakeGame();
			const std::string sandbox = MakeDir( "sandbox" );
			const std::string shot = Path( "frame.png" );
			std::vector< std::string > args = { "--frames", "3", "--size", "320x480", "--sandbox", sandbox,
				"--capture", "3:" + shot, game };
			Result r;
			if ( window )
			{
				args.insert( args.begin(), { "-u", "SDL_VIDEODRIVER", "timeout", "120", ProgramRunner::XvfbRun(), "-a", "-s",
					"-screen 0 640x480x24", ProgramRunner::LumoraPath() } );
				r = Finish( Start( args, "run", "/usr/bin/env" ) );
			}
			else
			{
				args.insert( args.begin(), "--headless" );
				r = Lumora( args );
			}
			ASSERT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( "", r.err );

			std::string names;
			for ( size_t i = 0; i < sizeof( kCells ) / sizeof( kCells[0] ); i++ )
			{
				names += "cell\t" + std::to_string( i + 1 ) + "\t" + kCells[i].name + "\n";
			}
			std::string placed;
			for ( size_t at = r.out.find( "cell\t" ); std::string::npos != at; at = r.out.find( "\ncell\t", at + 1 ) )
			{
				if ( '\n' == r.out[at] ) { ++at; }
				placed += r.out.substr( at, r.out.find( '\n', at ) + 1 - at );
			}
			EXPECT_EQ( names, placed ) << "every case placed its picture";

			const Frame f = Decode( shot );
			ASSERT_EQ( 320u, f.width );
			ASSERT_EQ( 480u, f.height );
			for ( size_t i = 0; i < sizeof( kCells ) / sizeof( kCells[0] ); i++ )
			{
				const unsigned x = 32 + 64 * ( i % 5 ), y = 32 + 64 * ( i / 5 );
				EXPECT_EQ( Expected( kCells[i].look ), Quarters( f, x, y, 12, kCells[i].look ) ) << kCells[i].name;
			}
			for ( const File& file : kFiles )
			{
				const Frame picture = Decode( sandbox + "/" + file.path );
				EXPECT_EQ( Expected( file.look ), Quarters( picture, file.x, file.y, 12, file.look ) ) << file.path;
			}
		}
};

TEST_F( PictureOrientation, EveryPictureStandsAsDrawnHeadless )
{
	Check( false );
}

TEST_F( PictureOrientation, EveryPictureStandsAsDrawnInAWindow )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	Check( true );
}

} // namespace
