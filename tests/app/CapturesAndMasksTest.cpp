// Captures and masks as a game uses them, through the real lumora: groups saved and
// captured in the frame that made, moved or filled them show what they hold; captures asked
// to go to the photo library land in the sandbox's album beside what media.save puts
// there; a mask canvas masks the square it is set on.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::Result;

const char* const kBlack = "0,0,0";
const char* const kRed = "255,0,0";
const char* const kGreen = "0,255,0";
const char* const kBlue = "0,0,255";
const char* const kYellow = "255,255,0";
const char* const kMagenta = "255,0,255";

class CapturesAndMasks : public ProgramRunner::LumoraProgram
{
	protected:
		// A game of main.lua in a 320 x 480 content area, one pixel a unit.
		std::string WriteGame( const std::string& name, const std::string& main ) const
		{
			const std::string game = MakeDir( name );
			ProgramRunner::WriteText( game + "/config.lua",
				"application = { content = { width = 320, height = 480, scale = 'letterbox' } }\n" );
			ProgramRunner::WriteText( game + "/main.lua", main );
			return game;
		}
};

int
AlphaAt( const Frame& frame, unsigned x, unsigned y )
{
	if ( frame.channels < 4 || x >= frame.width || y >= frame.height ) { return 255; }
	return frame.pixels[( (size_t)y * frame.width + x ) * frame.channels + 3];
}

// A saved picture's expected size and pixels ("" colour: transparent there).
struct Picture
{
	const char* file;
	unsigned width, height;
	struct Pixel
	{
		unsigned x, y;
		const char* rgb;
	} pixels[3];
};

void
ExpectPicture( const std::string& path, const Picture& p )
{
	SCOPED_TRACE( p.file );
	const Frame f = Decode( path );
	ASSERT_EQ( p.width, f.width );
	ASSERT_EQ( p.height, f.height );
	for ( const Picture::Pixel& px : p.pixels )
	{
		if ( ! px.rgb ) { continue; }
		SCOPED_TRACE( std::to_string( px.x ) + "," + std::to_string( px.y ) );
		if ( '\0' == *px.rgb )
		{
			EXPECT_EQ( 0, AlphaAt( f, px.x, px.y ) );
			continue;
		}
		EXPECT_EQ( px.rgb, f.At( px.x, px.y ) );
		EXPECT_EQ( 255, AlphaAt( f, px.x, px.y ) );
	}
}

// Every group is changed and saved in the frame of its change, before that frame is drawn
// (one before the first frame): the pictures hold the group as it stands at the call, and
// so do the image objects that display.capture and display.captureBounds answer.
TEST_F( CapturesAndMasks, GroupsSavedInTheFrameOfTheirChangeHoldTheirPixels )
{
	const std::string game = WriteGame( "sameframe", R"LUA(
		local function square( parent, x, y, r, g, b )
			local o = display.newRect( parent, x, y, 40, 40 )
			o:setFillColor( r, g, b )
			return o
		end
		local later = display.newGroup()
		square( later, 0, 0, 0, 1, 0 )
		later.x, later.y = 200, 60
		local grown = display.newGroup()
		grown.x, grown.y = 200, 160
		local parent = display.newGroup()
		local child = display.newGroup()
		parent:insert( child )
		square( child, 0, 0, 1, 0, 1 )
		child.x, child.y = 100, 160

		-- Made before the first frame: red and blue squares with a gap, 40..140 x 40..80.
		local made = display.newGroup()
		square( made, 0, 0, 1, 0, 0 )
		square( made, 60, 0, 0, 0, 1 )
		made.x, made.y = 60, 60
		display.save( made, "made.png" )
		local copy = display.capture( made )
		copy.x, copy.y = 90, 400
		local area = display.captureBounds( made.contentBounds )
		area.x, area.y = 230, 400
		print( "capture", copy.contentWidth, copy.contentHeight, "captureBounds", area.contentWidth, area.contentHeight )

		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames ~= 2 then return end
			-- Moved now: 240..280 x 40..80.
			later.x = 260
			display.save( later, "moved.png" )
			-- Given its child now: 180..220 x 140..180.
			square( grown, 0, 0, 1, 1, 0 )
			display.save( grown, "grown.png" )
			-- Its parent moved now: 80..120 x 240..280.
			parent.y = 100
			display.save( child, "nested.png" )
		end )
	)LUA" );
	const std::string sandbox = MakeDir( "sandbox" );
	const std::string shot = Path( "frame3.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--size", "320x480", "--sandbox", sandbox,
		"--capture", "3:" + shot, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "capture\t100\t40\tcaptureBounds\t100\t40\n", r.out );
	EXPECT_EQ( "", r.err );

	const std::string documents = sandbox + "/Documents/";
	const Picture pictures[] =
	{
		{ "made.png", 100, 40, { { 10, 20, kRed }, { 50, 20, "" }, { 90, 20, kBlue } } },
		{ "moved.png", 40, 40, { { 20, 20, kGreen }, { 2, 2, kGreen }, { 37, 37, kGreen } } },
		{ "grown.png", 40, 40, { { 20, 20, kYellow }, { 2, 37, kYellow }, { 37, 2, kYellow } } },
		{ "nested.png", 40, 40, { { 20, 20, kMagenta }, { 2, 2, kMagenta }, { 37, 37, kMagenta } } },
	};
	for ( const Picture& p : pictures ) { ExpectPicture( documents + p.file, p ); }

	// The capture's image spans 40..140 and the captureBounds image 180..280, both around
	// y = 400.
	const Frame f = Decode( shot );
	const FrameProbe::Probe probes[] =
	{
		{ "capture, left square", 50, 400, kRed, kRed },
		{ "capture, gap", 90, 400, kBlack, kBlack },
		{ "capture, right square", 130, 400, kBlue, kBlue },
		{ "captureBounds, left square", 190, 400, kRed, kRed },
		{ "captureBounds, right square", 270, 400, kBlue, kBlue },
	};
	FrameProbe::ExpectProbes( f, f, probes );
}

// display.capture with saveToPhotoLibrary, display.captureBounds( b, true ) and
// display.captureScreen( true ) add their pictures to the sandbox's photo album, upright,
// numbered on from what is there, as media.save does; no warning while saving works, and
// captureScreen's warning when the album cannot be written.
TEST_F( CapturesAndMasks, CapturesSavedToThePhotoLibraryLandInTheAlbum )
{
	const std::string game = WriteGame( "library", R"LUA(
		display.setStatusBar( display.HiddenStatusBar )
		local top = display.newRect( 160, 20, 320, 40 )
		top:setFillColor( 1, 0, 0 )
		local bottom = display.newRect( 160, 460, 320, 40 )
		bottom:setFillColor( 0, 0, 1 )
		local marker = display.newRect( 60, 200, 40, 40 )
		marker:setFillColor( 0, 1, 0 )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames ~= 2 then return end
			local shots = {
				display.capture( marker, { saveToPhotoLibrary = true } ),
				display.captureBounds( { xMin = 0, yMin = 0, xMax = 320, yMax = 80 }, true ),
				display.captureScreen( true ),
			}
			for _, shot in ipairs( shots ) do shot:removeSelf() end
			display.save( marker, "marker.png" )
			media.save( "marker.png", system.DocumentsDirectory )
			print( "saved" )
		end )
	)LUA" );

	const std::string sandbox = MakeDir( "sandbox" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--sandbox", sandbox, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "saved\n", r.out );
	EXPECT_EQ( "", r.err );

	const std::string album = sandbox + "/Media/Photos/";
	const Picture pictures[] =
	{
		{ "IMG_0001.png", 40, 40, { { 20, 20, kGreen }, { 1, 1, kGreen }, { 38, 38, kGreen } } },
		// The top row of the screen comes first.
		{ "IMG_0002.png", 320, 80, { { 160, 10, kRed }, { 160, 60, kBlack }, { 60, 70, kBlack } } },
		{ "IMG_0003.png", 320, 480, { { 160, 10, kRed }, { 60, 200, kGreen }, { 160, 470, kBlue } } },
		// media.save's copy comes after them.
		{ "IMG_0004.png", 40, 40, { { 20, 20, kGreen }, { 1, 1, kGreen }, { 38, 38, kGreen } } },
	};
	for ( const Picture& p : pictures ) { ExpectPicture( album + p.file, p ); }
	EXPECT_EQ( ( std::vector< std::string >{ "IMG_0001.png", "IMG_0002.png", "IMG_0003.png", "IMG_0004.png" } ),
		ProgramRunner::Names( album ) );

	// An album that cannot be made (a file stands where its folder goes): the captures
	// still answer their images, and captureScreen says that it could not save.
	const std::string blocked = MakeDir( "blocked" );
	std::ofstream( blocked + "/Media" ) << "not a folder\n";
	Result b = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--sandbox", blocked, game } );
	ASSERT_EQ( 0, b.status ) << b.err;
	EXPECT_EQ( 1L, ProgramRunner::Count( b.out, "display.captureScreen() unable to capture screen" ) ) << b.out;
	EXPECT_NE( std::string::npos, b.out.find( "saved\n" ) ) << b.out;
}

// A mask canvas masks what it is set on, as graphics.newMask of its name in the
// virtual-textures directory and as the texture object itself: a disc drawn into it shows
// the square's centre and hides its corners; a bar over its top half shows the top only.
TEST_F( CapturesAndMasks, AMaskCanvasMasksTheSquareItIsSetOn )
{
	const std::string game = WriteGame( "maskcanvas", R"LUA(
		local function maskCanvas( shape )
			local tex = graphics.newTexture( { type = "maskCanvas", width = 100, height = 100 } )
			shape:setFillColor( 1 )
			tex:draw( shape )
			tex:invalidate()
			return tex
		end
		local round = maskCanvas( display.newCircle( 0, 0, 40 ) )
		local top = maskCanvas( display.newRect( 0, -25, 100, 50 ) )

		local a = display.newRect( 70, 100, 100, 100 )
		a:setFillColor( 1, 0, 0 )
		local mask = graphics.newMask( round.filename, round.baseDir )
		print( "newMask", type( mask ) )
		a:setMask( mask )
		local b = display.newRect( 230, 100, 100, 100 )
		b:setFillColor( 0, 1, 0 )
		b:setMask( round )
		local c = display.newRect( 70, 260, 100, 100 )
		c:setFillColor( 0, 0, 1 )
		c:setMask( top )

		print( "unknown name", ( graphics.newMask( "lumora://FBOgo_99", system.VirtualTexturesDirectory ) ) )
	)LUA" );
	const std::string shot = Path( "frame2.png" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--capture", "2:" + shot, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "newMask\tuserdata\n"
		"lumora: WARNING: main.lua:24: there is no texture named 'lumora://FBOgo_99' to make a mask of\n"
		"unknown name\tnil\n", r.out );
	EXPECT_EQ( "", r.err );

	// Square a spans 20..120 x 50..150, b 180..280 x 50..150, c 20..120 x 210..310.
	const Frame f = Decode( shot );
	const FrameProbe::Probe probes[] =
	{
		{ "newMask: centre", 70, 100, kRed, kRed },
		{ "newMask: top-left corner", 24, 54, kBlack, kBlack },
		{ "newMask: bottom-right corner", 116, 146, kBlack, kBlack },
		{ "texture object: centre", 230, 100, kGreen, kGreen },
		{ "texture object: top-right corner", 276, 54, kBlack, kBlack },
		{ "top bar: upper half", 70, 230, kBlue, kBlue },
		{ "top bar: lower half", 70, 290, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f, f, probes );
}

// A mask canvas drawn and invalidated in a frame masks the captures and saves made later in
// that frame, the first of them included: its white top-left quarter shows the red square's
// top-left quarter, the rest is left out (transparent in the file, black on the screen).
TEST_F( CapturesAndMasks, AMaskCanvasDrawnInAFrameMasksThatFramesCaptures )
{
	const std::string game = WriteGame( "maskcanvasframe", R"LUA(
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames ~= 2 then return end
			local tex = graphics.newTexture( { type = "maskCanvas", width = 48, height = 48 } )
			local quarter = display.newRect( -12, -12, 24, 24 )
			quarter:setFillColor( 1 )
			tex:draw( quarter )
			tex:invalidate()
			local group = display.newGroup()
			local square = display.newRect( group, 100, 100, 48, 48 )
			square:setFillColor( 1, 0, 0 )
			square:setMask( graphics.newMask( tex.filename, tex.baseDir ) )
			display.save( group, "saved.png" )
			local copy = display.capture( group )
			copy.x, copy.y = 200, 300
			group.isVisible = false
		end )
	)LUA" );
	const std::string sandbox = MakeDir( "sandbox" );
	const std::string shot = Path( "frame3.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--size", "320x480", "--sandbox", sandbox,
		"--capture", "3:" + shot, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.out );
	EXPECT_EQ( "", r.err );

	ExpectPicture( sandbox + "/Documents/saved.png",
		{ "saved.png", 48, 48, { { 12, 12, kRed }, { 36, 12, "" }, { 12, 36, "" } } } );
	// The capture spans 176..224 x 276..324.
	const Frame f = Decode( shot );
	const FrameProbe::Probe probes[] =
	{
		{ "capture: top left", 188, 288, kRed, kRed },
		{ "capture: top right", 212, 288, kBlack, kBlack },
		{ "capture: bottom left", 188, 312, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f, f, probes );
}

} // namespace
