// The media library's pickers end to end: "picker" script lines answer photo and video
// picks from the game's fixture folder and the camera; picked photos become image objects
// or destination files by their ending; saved images land in the sandbox's photo album.
// Also the recorder in a window without a sound input device, and the popover anchor and arrow arithmetic of tablet pickers.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "WindowClose.h"
#include "WindowGame.h"

#include "platform/ios/Rtt_IPhoneMediaProvider.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
	for ( const std::string& name : Names( sandbox + "/Documents" ) )
	{
		EXPECT_EQ( std::string::npos, name.find( ".lumora-unfinished." ) ) << "a temporary file left: " << name;
	}
	// The two saved images, and the missing one not.
	EXPECT_TRUE( Exists( sandbox + "/Media/Photos/IMG_0001.png" ) );
	EXPECT_TRUE( Exists( sandbox + "/Media/Photos/IMG_0002.png" ) );
	EXPECT_FALSE( Exists( sandbox + "/Media/Photos/IMG_0003.png" ) );
}

// A game without pictures has nothing to pick from: hasSource answers false and a pick
// answers completed = false at once, without showing anything.
TEST_F( LumoraProgram, MediaPickersWithoutALibrary )
{
	const std::string dir = MakeDir( "game" );
	WriteText( dir + "/main.lua",
		"print( media.hasSource( media.PhotoLibrary ) )\n"
		"print( media.hasSource( media.Camera ) )\n"
		"local frame = 0\n"
		"Runtime:addEventListener( 'enterFrame', function() frame = frame + 1 end )\n"
		"media.selectPhoto( { listener = function( e ) print( 'photo', frame, e.completed ) end } )\n"
		"media.selectVideo( { listener = function( e ) print( 'video', frame, e.completed ) end } )\n" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "false\tfalse\ntrue\ttrue\nphoto\t1\tfalse\nvideo\t1\tfalse\n", r.out );
	EXPECT_EQ( "", r.err );
}

// The sandbox's photo album (Media/Photos) is the library, without any services.json. The
// library panel lists it (drawn over the scene, under a veil); a tap on a file's row picks
// it and a tap on Cancel cancels. Picks asked while one is open start nothing and answer
// completed = false, and the open pick still completes; the script's "picker" line picks
// from the same list, the album's files first.
TEST_F( LumoraProgram, MediaPickersLibraryPanelListsThePhotoAlbum )
{
	const std::string dir = MakeDir( "game" ), album = MakeDir( "sandbox/Media/Photos" );
	WriteText( album + "/a.png", ReadText( kGames + "pickers/picks/a.png" ) );
	WriteText( album + "/b.png", ReadText( kGames + "pickers/picks/b.png" ) );
	WriteText( album + "/notes.txt", "not a photo" );
	WriteText( dir + "/main.lua", R"(
		display.setDefault( "background", 1 )
		print( "library", media.hasSource( media.PhotoLibrary ) )
		local frame = 1
		Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
		local steps
		local function report( label, next )
			return function( e )
				print( frame, label, e.completed, e.target and ( e.target.width .. "x" .. e.target.height ) or "-" )
				if next then next() end
			end
		end
		steps = {
			function() media.selectPhoto( { listener = report( "tapped", function() steps[2]() end ) } ) end,
			function() media.selectPhoto( { listener = report( "cancelled", function() steps[3]() end ) } ) end,
			function() media.selectPhoto( { listener = report( "scripted" ) } ) end,
		}
		steps[1]()
		media.selectPhoto( { listener = report( "refused photo" ) } )
		media.selectVideo( { listener = report( "refused video" ) } )
		media.show( media.PhotoLibrary, report( "refused show" ) )
	)" );
	// 200 x 200 pixels: rows of 30 pixels in a box from y = 40, the title's, a.png's, b.png's
	// and Cancel's.
	WriteText( Path( "input.jsonl" ),
		"{\"frame\":4,\"type\":\"tap\",\"x\":100,\"y\":115}\n"
		"{\"frame\":7,\"type\":\"tap\",\"x\":100,\"y\":145}\n"
		"{\"frame\":10,\"type\":\"picker\",\"pick\":1}\n" );
	Result r = Lumora( { "--headless", "--frames", "12", "--size", "200x200", "--sandbox", Path( "sandbox" ), "--script",
		Path( "input.jsonl" ), "--capture", "3:" + Path( "panel.png" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "library\ttrue\ttrue\n"
		"2\trefused photo\tfalse\t-\n2\trefused video\tfalse\t-\n2\trefused show\tfalse\t-\n"
		"5\ttapped\ttrue\t5x4\n8\tcancelled\tfalse\t-\n10\tscripted\ttrue\t3x2\n", r.out ) << r.err;
	// One picker message for each pick that showed, none for the refused ones.
	EXPECT_EQ( 3U, LinesStartingWith( r.err, { "lumora: the photo picker (library) waits" } ).size() ) << r.err;
	// The panel: a light box over the white scene darkened by the veil.
	FrameProbe::Frame panel = FrameProbe::Decode( Path( "panel.png" ) );
	EXPECT_EQ( "153,153,153", panel.At( 5, 5 ) );
	EXPECT_EQ( "245,245,245", panel.At( 180, 85 ) );
	EXPECT_EQ( "245,245,245", panel.At( 180, 115 ) );
}

// A library longer than the view shows the rows it has room for; Down scrolls the rest into
// view (no further than the last file) and Escape cancels.
TEST_F( LumoraProgram, MediaPickersLibraryPanelScrolls )
{
	const std::string dir = MakeDir( "game" ), album = MakeDir( "sandbox/Media/Photos" );
	// Only d.png is 5 x 4.
	for ( const char* name : { "a", "b", "c", "e" } ) { WriteText( album + "/" + name + ".png", ReadText( kGames + "pickers/picks/a.png" ) ); }
	WriteText( album + "/d.png", ReadText( kGames + "pickers/picks/b.png" ) );
	WriteText( dir + "/main.lua", R"(
		local function pick( label, next )
			media.selectPhoto( { listener = function( e )
				print( label, e.completed, e.target and ( e.target.width .. "x" .. e.target.height ) or "-" )
				if next then next() end
			end } )
		end
		pick( "scrolled", function() pick( "escaped" ) end )
	)" );
	// 200 x 200 pixels: three file rows of 30 pixels from y = 55; three Downs show c, d, e.
	std::string script;
	for ( int frame = 3; frame <= 5; frame++ )
	{
		for ( const char* phase : { "down", "up" } )
		{
			script += "{\"frame\":" + std::to_string( frame ) + ",\"type\":\"key\",\"phase\":\"" + phase + "\",\"name\":\"down\"}\n";
		}
	}
	script += "{\"frame\":6,\"type\":\"tap\",\"x\":100,\"y\":100}\n"
		"{\"frame\":9,\"type\":\"key\",\"phase\":\"down\",\"name\":\"escape\"}\n";
	WriteText( Path( "input.jsonl" ), script );
	Result r = Lumora( { "--headless", "--frames", "12", "--size", "200x200", "--sandbox", Path( "sandbox" ), "--script",
		Path( "input.jsonl" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "scrolled\ttrue\t5x4\nescaped\tfalse\t-\n", r.out ) << r.err;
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
	std::string command = LeakCheck::ShellWords() + "PATH='" + bin + "':\"$PATH\" "
		"XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" ) + "' env -u SDL_VIDEODRIVER timeout 60 "
		"'" + XvfbRun() + "' -a -s '-screen 0 640x480x24' '" + LumoraPath() + "' --size 200x200 '" + game + "' >'" + Path( "out" )
		+ "' 2>'" + Path( "err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "out" ) ), err = ReadText( Path( "err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << out << err;
	EXPECT_NE( std::string::npos, out.find( "library\ttrue\ttrue\ncompleted\ttrue\t5\t4\n" ) ) << out << err;
	// The dialog opens in the sandbox's photo album.
	EXPECT_EQ( "--file-selection\n--title=Choose a photo\n--file-filter=Photos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG\n"
		"--filename=" + Path( "data/lumora/game/Media/Photos" ) + "/\n", ReadText( Path( "zenity-args" ) ) );
}

} // namespace

namespace
{

// A stub zenity that records its arguments and its process, then answers only after a
// long sleep (or, with a go file, once that file exists): the user who leaves the dialog
// open.
void
WriteStubZenity( const std::string& bin, const std::string& dir, const std::string& answer, const std::string& go = "" )
{
	WriteText( bin + "/zenity", "#!/bin/sh\n"
		"echo $$ >> '" + dir + "/zenity.pids'\n"
		"for a in \"$@\"; do echo \"$a\" >> '" + dir + "/zenity-args'; done\n"
		+ ( go.empty() ? std::string( "sleep 60 & echo $! > '" + dir + "/sleep.pid'; wait $!\n" )
			: "while [ ! -e '" + go + "' ]; do sleep 0.1; done\n" )
		+ "echo answered >> '" + dir + "/zenity.answered'\n"
		"echo '" + answer + "'\n" );
	chmod( ( bin + "/zenity" ).c_str(), 0755 );
}

// Whether the process is gone, waiting up to 10 s for it to end.
bool
Ends( pid_t pid )
{
	for ( int i = 0; i < 100; i++ )
	{
		if ( 0 != kill( pid, 0 ) ) { return true; }
		usleep( 100000 );
	}
	return false;
}

// In a window whose machine has no sound input device, recorders record nothing: one
// warning for the run however many try, isRecording answers false, and no file is left.
TEST_F( WindowGame, RecordersWithoutAnInputDeviceSayOnceThatTheyRecordNothing )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	fGameEnvironment = "ALSOFT_DRIVERS=null"; // OpenAL's null driver captures nothing
	int status = Run( R"(
		pointerSeen = function()
			local paths, recorders = {}, {}
			for i = 1, 2 do
				paths[i] = system.pathForFile( "silent" .. i .. ".aif", system.DocumentsDirectory )
				recorders[i] = media.newRecording( paths[i] )
				recorders[i]:startRecording()
			end
			local frames = 0
			Runtime:addEventListener( "enterFrame", function()
				frames = frames + 1
				if frames == 3 then recorders[1]:startRecording() end
				if frames ~= 6 then return end
				print( "recording", recorders[1]:isRecording(), recorders[2]:isRecording() )
				for i = 1, 2 do recorders[i]:stopRecording() end
				print( "files", io.open( paths[1] ) ~= nil, io.open( paths[2] ) ~= nil )
				os.exit( 0 )
			end )
		end
	)", "" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( 1, Count( fOut, "lumora: WARNING: media.newRecording: no sound input device could be opened: nothing is recorded\n" ) )
		<< fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "recording\tfalse\tfalse", "files\tfalse\tfalse" } ), Lines( { "recording", "files" } ) )
		<< fOut << fErr;
}

// Closing the window while the picker's dialog is open ends the run at once: the game hears
// applicationExit and lumora ends the dialog instead of waiting for its answer.
TEST_F( WindowGame, ClosingTheWindowEndsAnOpenPickerDialog )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string bin = MakeDir( "bin" );
	WriteStubZenity( bin, fDir, fDir + "/game/main.lua" );
	ScopedVariable path( "PATH", bin + ":" + ( getenv( "PATH" ) ? getenv( "PATH" ) : "/usr/bin:/bin" ) );
	std::thread closer( [this]() { SendCloseRequestWhenNamed( Path( "window.id" ) ); } );
	int status = Run( R"(
		Runtime:addEventListener( "system", function( e ) print( e.type ) end )
		pointerSeen = function()
			media.selectPhoto( { listener = function( e ) print( "completed", e.completed ) end } )
			sign( "picking" )
		end
	)", R"(
		wait_for picking || exit 1
		i=0
		while [ ! -s ")" + fDir + R"(/zenity.pids" ] && [ $i -lt 300 ]; do sleep 0.1; i=$(( i + 1 )); done
		echo "$DISPLAY $w" >"$1/window.tmp" && mv "$1/window.tmp" "$1/window.id"
	)" );
	closer.join();
	std::string pids = ReadText( Path( "zenity.pids" ) ), sleeper = ReadText( Path( "sleep.pid" ) );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "applicationStart", "applicationExit" } ), Lines( { "application", "completed" } ) )
		<< fOut << fErr;
	ASSERT_FALSE( pids.empty() ) << "the dialog never showed: " << fErr;
	// The run did not wait for the dialog's answer, and ended the dialog.
	EXPECT_EQ( "", ReadText( Path( "zenity.answered" ) ) );
	EXPECT_TRUE( Ends( (pid_t)std::stol( pids ) ) ) << "the dialog is still open";
	if ( ! sleeper.empty() ) { kill( (pid_t)std::stol( sleeper ), SIGKILL ); }
}

// A second pick while the dialog shows starts no second dialog and answers completed =
// false; the first completes with the file the user chose, copied once into tmp/. The
// dialog opens in the sandbox's photo album.
TEST_F( WindowGame, ASecondPickWhileTheDialogShowsIsRefused )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string bin = MakeDir( "bin" ), game = MakeDir( "game" );
	WriteText( game + "/chosen.png", ReadText( kGames + "pickers/picks/b.png" ) );
	WriteStubZenity( bin, fDir, game + "/chosen.png", Path( "go" ) );
	ScopedVariable path( "PATH", bin + ":" + ( getenv( "PATH" ) ? getenv( "PATH" ) : "/usr/bin:/bin" ) );
	int status = Run( R"(
		pointerSeen = function()
			media.selectPhoto( { listener = function( e )
				print( "first", e.completed, e.target and e.target.width, e.target and e.target.height )
				os.exit( 0 )
			end } )
			media.selectPhoto( { listener = function( e ) print( "second", e.completed ) sign( "refused" ) end } )
			media.selectVideo( { listener = function( e ) print( "video", e.completed ) end } )
		end
	)", R"(
		wait_for refused || exit 1
		sleep 0.5
		touch ")" + Path( "go" ) + R"("
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "second\tfalse", "video\tfalse", "first\ttrue\t5\t4" } ),
		Lines( { "first", "second", "video" } ) ) << fOut << fErr;
	EXPECT_EQ( 1U, LinesStartingWith( ReadText( Path( "zenity.pids" ) ), { "" } ).size() ) << "one dialog only";
	EXPECT_EQ( "--file-selection\n--title=Choose a photo\n--file-filter=Photos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG\n"
		"--filename=" + Path( "data/lumora/game/Media/Photos" ) + "/\n", ReadText( Path( "zenity-args" ) ) );
	std::vector< std::string > copies;
	if ( DIR* tmp = opendir( Path( "data/lumora/game/tmp" ).c_str() ) )
	{
		while ( dirent* entry = readdir( tmp ) )
		{
			if ( 0 == std::string( entry->d_name ).rfind( "picked-", 0 ) ) { copies.push_back( entry->d_name ); }
		}
		closedir( tmp );
	}
	EXPECT_EQ( 1U, copies.size() );
}

// Without a dialog program the library panel shows in the window: a click on a file's row
// picks it, a click on Cancel cancels.
TEST_F( WindowGame, TheLibraryPanelIsClickable )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string album = MakeDir( "data/lumora/game/Media/Photos" );
	WriteText( album + "/a.png", ReadText( kGames + "pickers/picks/a.png" ) );
	WriteText( album + "/b.png", ReadText( kGames + "pickers/picks/b.png" ) );
	// No zenity on lumora's PATH.
	fGameEnvironment = "PATH='" + MakeDir( "empty-bin" ) + "'";
	int status = Run( R"(
		pointerSeen = function()
			print( "library", media.hasSource( media.PhotoLibrary ) )
			media.selectPhoto( { listener = function( e )
				print( "picked", e.completed, e.target and e.target.width, e.target and e.target.height )
				media.selectPhoto( { listener = function( e )
					print( "cancelled", e.completed )
					os.exit( 0 )
				end } )
				sign( "again" )
			end } )
			sign( "picking" )
		end
	)", R"(
		wait_for picking || exit 1
		sleep 0.5
		xdotool mousemove --window "$w" 100 115 sleep 0.2 click 1
		wait_for again || exit 1
		sleep 0.5
		xdotool mousemove --window "$w" 100 145 sleep 0.2 click 1
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "library\ttrue\ttrue", "picked\ttrue\t5\t4", "cancelled\tfalse" } ),
		Lines( { "library", "picked", "cancelled" } ) ) << fOut << fErr;
}

} // namespace
