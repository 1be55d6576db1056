// The media library's pickers end to end: "picker" script lines answer photo and video
// picks from the game's fixture folder and the camera; picked photos become image objects
// or destination files by their ending; saved images land in the sandbox's photo album.
// Also the popover anchor and arrow arithmetic of tablet pickers.
#include "ProgramRunner.h"

#include "platform/ios/Rtt_IPhoneMediaProvider.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <sys/stat.h>

using namespace ProgramRunner;

namespace
{

bool
Exists( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st );
}

TEST_F( LumoraProgram, MediaPickersAnswerScriptedPicks )
{
	const std::string game = kGames + "pickers", sandbox = Path( "sandbox" );
	Result r = Lumora( { "--headless", "--frames", "24", "--sandbox", sandbox, "--script", game + "/input.jsonl", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "pickers.log" ), r.out );
	EXPECT_EQ( ReadText( kExpected + "pickers.err" ), r.err );
	EXPECT_TRUE( Exists( sandbox + "/Documents/out.JPG" ) );
	EXPECT_FALSE( Exists( sandbox + "/Documents/out.gif" ) );
	EXPECT_FALSE( Exists( sandbox + "/Documents/out.JPG.lumora-tmp" ) );
	// The two saved images, and the missing one not.
	EXPECT_TRUE( Exists( sandbox + "/Media/Photos/IMG_0001.png" ) );
	EXPECT_TRUE( Exists( sandbox + "/Media/Photos/IMG_0002.png" ) );
	EXPECT_FALSE( Exists( sandbox + "/Media/Photos/IMG_0003.png" ) );
}

// A game without a fixture folder has no library: picks there end without an event.
TEST_F( LumoraProgram, MediaPickersWithoutALibrary )
{
	const std::string dir = MakeDir( "game" );
	WriteText( dir + "/main.lua",
		"print( media.hasSource( media.PhotoLibrary ) )\n"
		"print( media.hasSource( media.Camera ) )\n"
		"media.selectPhoto( { listener = function( e ) print( 'heard', e.completed ) end } )\n" );
	Result r = Lumora( { "--headless", "--frames", "3", dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "false\tfalse\ntrue\ttrue\n", r.out );
	EXPECT_EQ( "", r.err );
}

TEST( MediaPickerPopover, AnchorAndArrowDirections )
{
	lua_State* L = luaL_newstate();
	ASSERT_TRUE( L );
	struct Case { const char* options; float x, y, w, h; int arrows; };
	const Case cases[] = {
		{ "return { origin = { xMin = 10, yMin = 20, xMax = 110, yMax = 70 }, permittedArrowDirections = { 'up', 'left' } }",
			5, 10, 50, 25, 5 },
		{ "return { permittedArrowDirections = 'sideways' }", 0, 0, 0.5f, 0.5f, 15 },
		{ "return { permittedArrowDirections = 'down' }", 0, 0, 0.5f, 0.5f, 2 },
		{ "return { permittedArrowDirections = 6 }", 0, 0, 0.5f, 0.5f, 6 },
		{ "return { permittedArrowDirections = {} }", 0, 0, 0.5f, 0.5f, 15 },
		{ "return { permittedArrowDirections = { 'any', 'nowhere' } }", 0, 0, 0.5f, 0.5f, 15 },
		{ "return { origin = { xMax = 41 } }", 0, 0, 20.5f, 0.5f, 15 },
		{ "return 7", 0, 0, 0.5f, 0.5f, 15 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.options );
		ASSERT_EQ( 0, luaL_dostring( L, c.options ) );
		Rtt::Rect r = Rtt::IPhoneMediaProvider::PopoverAnchor( L, lua_gettop( L ), nullptr, 2.0f );
		EXPECT_FLOAT_EQ( c.x, r.xMin );
		EXPECT_FLOAT_EQ( c.y, r.yMin );
		EXPECT_FLOAT_EQ( c.w, r.xMax );
		EXPECT_FLOAT_EQ( c.h, r.yMax );
		EXPECT_EQ( c.arrows, Rtt::IPhoneMediaProvider::PopoverArrows( L, lua_gettop( L ) ) );
		lua_settop( L, 0 );
	}
	lua_close( L );
}

} // namespace

namespace
{

// In a window the library pick is zenity's file selection, started by the launcher: a stub
// zenity first on the PATH answers with a photo, which completes the pick as an image.
TEST_F( LumoraProgram, MediaPickerInAWindowUsesZenity )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string game = MakeDir( "game" ), bin = MakeDir( "bin" );
	// The photo lies in the game's folder, which the confined game may read.
	const std::string photo = kGames + "pickers/picks/b.png";
	std::string copy = game + "/chosen.png";
	WriteText( copy, ReadText( photo ) );
	WriteText( bin + "/zenity", "#!/bin/sh\n"
		"for a in \"$@\"; do echo \"$a\" >> '" + Path( "zenity-args" ) + "'; done\n"
		"echo '" + copy + "'\n" );
	chmod( ( bin + "/zenity" ).c_str(), 0755 );
	WriteText( game + "/main.lua",
		"print( 'library', media.hasSource( media.PhotoLibrary ) )\n"
		"media.selectPhoto( { listener = function( e )\n"
		"  print( 'completed', e.completed, e.target and e.target.width, e.target and e.target.height )\n"
		"  os.exit( 0 )\n"
		"end } )\n" );
	std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" PATH='" + bin + "':\"$PATH\" "
		"XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" ) + "' env -u SDL_VIDEODRIVER timeout 60 "
		"xvfb-run -a -s '-screen 0 640x480x24' '" + LumoraPath() + "' --size 200x200 '" + game + "' >'" + Path( "out" )
		+ "' 2>'" + Path( "err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "out" ) ), err = ReadText( Path( "err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << out << err;
	EXPECT_NE( std::string::npos, out.find( "library\ttrue\ttrue\ncompleted\ttrue\t5\t4\n" ) ) << out << err;
	EXPECT_EQ( "--file-selection\n--title=Choose a photo\n--file-filter=Photos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG\n",
		ReadText( Path( "zenity-args" ) ) );
}

} // namespace
