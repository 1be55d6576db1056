// Containers and snapshots through the lumora program.
//
// Containers: children clipped to the container's rectangle (also when the rectangle
// follows the anchor instead of the children, and after a resize from Lua), nothing drawn
// for a container without area, and touches that only reach a child where the point is
// inside both the child and its container.
//
// Snapshots: the group rendered into the snapshot's fill the right way up, kept until
// invalidated, canvas objects appended or discarded, the clear colour, and a filter effect
// on the fill; the game's log holds the property reads and writes (a read-only key warns, a
// fill offered to a snapshot is refused).
//
// Canvas textures: objects drawn into the texture shown as a rectangle's fill, kept and
// redrawn by invalidate("cache"), new objects drawn over the existing pixels by
// invalidate(); the log holds the names, sizes and property writes.
//
// Capture textures: screen regions copied by capture objects shown as fills the right way
// up, edge rows and columns included; the fill keeps the old pixels once the capture
// object is gone; a region centred on the screen's corner copies only its on-screen
// quarter; a scaled capture object copies the texture's pixel size; a released texture's
// object does nothing.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

// Runs a game of the test data for 5 frames on a 320 x 480 surface (one pixel per content
// unit), capturing frames 2 and 5, and checks its log against the expected one.
class OffscreenGame : public ProgramRunner::LumoraProgram
{
	protected:
		void RunAndProbe( const std::string& game, const char* script, const FrameProbe::Probe* probes, size_t count )
		{
			const std::string before = Path( "before.png" ), after = Path( "after.png" );
			std::vector< std::string > args = { "--headless", "--frames", "5", "--size", "320x480", "--capture",
				"2:" + before, "--capture", "5:" + after };
			if ( script ) { args.insert( args.end(), { "--script", kGames + game + "/" + script } ); }
			args.push_back( kGames + game );
			Result r = Lumora( args );
			ASSERT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( ReadText( kExpected + game + ".log" ), r.out );
			EXPECT_EQ( "", r.err );
			const FrameProbe::Frame first = Decode( before ), last = Decode( after );
			for ( size_t i = 0; i < count; i++ )
			{
				SCOPED_TRACE( probes[i].what );
				EXPECT_EQ( probes[i].before, first.At( probes[i].x, probes[i].y ) );
				EXPECT_EQ( probes[i].after, last.At( probes[i].x, probes[i].y ) );
			}
		}
};

class Containers : public OffscreenGame
{
};

class Snapshots : public OffscreenGame
{
};

class CanvasTextures : public OffscreenGame
{
};

class CaptureTextures : public OffscreenGame
{
};

const char* const kRed = "255,0,0";
const char* const kGreen = "0,255,0";
const char* const kBlue = "0,0,255"; // the background
const char* const kWhite = "255,255,255";
const char* const kYellow = "255,255,0";
const char* const kCyan = "0,255,255";
const char* const kMagenta = "255,0,255";

TEST_F( Containers, ChildrenAreClippedToTheContainersRectangle )
{
	// The first container spans 110..210 x 190..290 (after the resize, y 230..250); its red
	// bar spans 60..260 x 220..260. The second spans 60..120 x 60..120 with its green square
	// at 20..100 x 20..100. The third, 0 wide at (260, 400), hides its yellow square.
	const FrameProbe::Probe probes[] = {
		{ "bar inside the container", 160, 240, kRed, kRed },
		{ "bar near the container's right edge", 208, 240, kRed, kRed },
		{ "bar just beyond the right edge", 212, 240, kBlue, kBlue },
		{ "bar far outside the container", 240, 240, kBlue, kBlue },
		{ "bar left of the container", 80, 240, kBlue, kBlue },
		{ "container off the bar", 160, 280, kBlue, kBlue },
		{ "bar above the resized rectangle", 160, 225, kRed, kBlue },
		{ "bar inside the resized rectangle", 160, 245, kRed, kRed },
		{ "square inside the moved rectangle", 80, 80, kGreen, kGreen },
		{ "square before the moved rectangle", 40, 40, kBlue, kBlue },
		{ "moved rectangle beyond the square", 110, 110, kBlue, kBlue },
		{ "square of the container without width", 260, 400, kBlue, kBlue },
	};
	RunAndProbe( "containers", "input.jsonl", probes, sizeof( probes ) / sizeof( probes[0] ) );
}

TEST_F( Snapshots, GroupsAreRenderedIntoTheFillWhenInvalidated )
{
	// Each snapshot is 120 x 80 (the inverted one 100 x 60) around the position named in
	// the game.
	const FrameProbe::Probe probes[] = {
		{ "plain: upper child, changed without invalidate", 50, 40, kRed, kRed },
		{ "plain: lower child", 50, 80, kGreen, kGreen },
		{ "plain: transparent right half", 110, 60, kBlue, kBlue },
		{ "redrawn: child changed with invalidate", 240, 60, kRed, kWhite },
		{ "append: canvas object, then kept in the group", 50, 200, kYellow, kRed },
		{ "append: redrawn with the new clear colour", 110, 200, kYellow, kCyan },
		{ "discard: canvas object drawn once", 210, 200, kYellow, kRed },
		{ "discard: not cleared", 270, 200, kYellow, kYellow },
		{ "inverted red", 160, 340, kCyan, kCyan },
	};
	RunAndProbe( "snapshots", nullptr, probes, sizeof( probes ) / sizeof( probes[0] ) );
}

TEST_F( CanvasTextures, DrawnObjectsShowInTheTexturesFill )
{
	// Both fills are 100 x 100, around (80, 80) and (240, 80).
	const FrameProbe::Probe probes[] = {
		{ "cached: kept object redrawn", 55, 80, kRed, kGreen },
		{ "cached: background", 105, 80, kYellow, kYellow },
		{ "added: kept object not redrawn", 215, 80, kRed, kRed },
		{ "added: new object over the pixels", 265, 55, kYellow, kGreen },
		{ "added: background", 265, 105, kYellow, kYellow },
	};
	RunAndProbe( "canvases", nullptr, probes, sizeof( probes ) / sizeof( probes[0] ) );
}

TEST_F( CaptureTextures, ScreenRegionsShowInTheFillFromTheNextFrame )
{
	// The quadrants region spans 30..129 x 30..129 and its fill 190..289 x 30..129; the
	// corner fill spans 140..179 x 280..319 (its lower-right quarter holds the copy of
	// 0..19 x 0..19); the scaled fill spans 215..264 x 225..274.
	const FrameProbe::Probe probes[] = {
		{ "source: top-left quarter", 50, 50, kYellow, kWhite },
		{ "source: top-right quarter", 110, 50, kRed, kWhite },
		{ "fill: top-left quarter", 210, 50, kYellow, kYellow },
		{ "fill: top-right quarter", 270, 50, kRed, kRed },
		{ "fill: bottom half", 240, 110, kGreen, kGreen },
		{ "fill: top row", 270, 30, kRed, kRed },
		{ "fill: bottom row", 240, 129, kGreen, kGreen },
		{ "fill: left column", 190, 50, kYellow, kYellow },
		{ "fill: right column", 289, 110, kGreen, kGreen },
		{ "corner: on-screen quarter", 170, 310, kMagenta, kMagenta },
		{ "scaled: centre", 240, 250, kCyan, kCyan },
		{ "scaled: edge", 216, 226, kCyan, kCyan },
	};
	RunAndProbe( "capturetextures", nullptr, probes, sizeof( probes ) / sizeof( probes[0] ) );
}

} // namespace
