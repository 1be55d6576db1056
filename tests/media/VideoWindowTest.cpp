// The full-screen video player in a window: while it shows it takes the clicks and keys, and
// the game gets none of them, not even the release of the click or key that closed it.
#include "LeakCheck.h"
#include "SoundFiles.h"
#include "VideoFiles.h"
#include "WindowGame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ProgramRunner;
using testing::HasSubstr;
using testing::Not;

namespace
{

// A click closes the first video and Escape the second (released once the game runs
// again); then a click reaches the game, which ends on its release.
TEST_F( WindowGame, TheFullScreenPlayerTakesTheInputWhileItShows )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	VideoFiles::Spec spec;
	spec.seconds = 30.0;
	spec.fps = 5;
	spec.toneHz = 0.0;
	MakeDir( "game" );
	ASSERT_TRUE( VideoFiles::Write( Path( "game/clip.mp4" ), spec ) );
	int status = Run( R"(
		Runtime:addEventListener( "mouse", function( e )
			if e.type == "down" or e.type == "up" then print( "mouse", e.type ) end
			if e.type == "up" and played == 2 then os.exit( 0 ) end
		end )
		Runtime:addEventListener( "key", function( e ) print( "key", e.phase, e.keyName ) end )
		played = 0
		local function play()
			played = played + 1
			media.playVideo( "clip.mp4", system.ResourceDirectory, false, function( e )
				print( "completion", played )
				if played == 1 then
					play()
				else
					-- Signed once the game runs again.
					timer.performWithDelay( 1, function() sign( "closed2" ) end )
				end
			end )
			sign( "playing" .. played )
		end
		pointerSeen = play
	)", R"(
		wait_for playing1 || exit 1
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 1
		wait_for playing2 || exit 1
		xdotool keydown Escape
		wait_for closed2 || exit 1
		xdotool keyup Escape
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 1
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "completion\t1", "completion\t2", "mouse\tdown", "mouse\tup" } ),
		Lines( { "completion", "mouse", "key" } ) ) << fOut << fErr;
}

// os.exit in the chunk that made the first video, while the sound device for the video is
// still being opened on a thread of its own: the run ends with the game's status every time,
// whether the video is kept or already removed.
TEST_F( WindowGame, OsExitRightAfterTheFirstVideoEndsWithTheGamesStatus )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	struct Case { const char* name; const char* main; };
	const Case cases[] = {
		{ "kept", "local v = native.newVideo( 100, 100, 160, 120 )\n"
			"v:load( 'clip.mp4', system.ResourceDirectory )\n"
			"os.exit( 5 )\n" },
		{ "removed", "local v = native.newVideo( 100, 100, 160, 120 )\n"
			"v:load( 'clip.mp4', system.ResourceDirectory )\n"
			"v:removeSelf()\n"
			"os.exit( 5 )\n" },
	};
	for ( const Case& c : cases )
	{
		std::string game = MakeDir( c.name );
		WriteText( game + "/main.lua", c.main );
		ASSERT_TRUE( VideoFiles::Write( game + "/clip.mp4" ) );
		for ( int run = 1; run <= 3; run++ )
		{
			SCOPED_TRACE( testing::Message() << c.name << ", run " << run );
			Result r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
				LumoraPath(), "--size", "200x200", game }, "window", "/usr/bin/env" ), "window" );
			EXPECT_EQ( 5, r.status ) << r.err;
			EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
		}
	}
}

// The first video of a window run with sound loads the sound library and opens the game's
// output on a thread of its own while the video opens: loading waits for the system loader,
// which FFmpeg's libraries loading on the decoder's thread hold meanwhile, and the frame that
// started the sound used to wait for both. The tone is heard in the game's mix all the same.
TEST_F( WindowGame, TheFirstVideosSoundLoadsItsLibraryOffTheMainThread )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	ASSERT_TRUE( VideoFiles::Write( game + "/clip.mp4" ) );
	WriteText( game + "/main.lua", R"(
		local v = native.newVideo( 100, 100, 64, 48 )
		v:addEventListener( "video", function( e )
			if e.phase == "ready" then
				timer.performWithDelay( 1000, function() print( "played" ) os.exit( 0 ) end )
			end
		end )
		v:load( "clip.mp4", system.ResourceDirectory )
		v:play()
	)" );
	const std::string wav = Path( "out.wav" );
	// Preloaded into lumora only: the display's programs are not built with the sanitizers.
	Result r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
		"/usr/bin/env", std::string( "LD_PRELOAD=" ) + LUMORA_TEST_MODULE_REPORT,
		"ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ), LumoraPath(), "--size", "200x200",
		"--audio-out", wav, game }, "window", "/usr/bin/env" ), "window" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ( std::vector< std::string >{ "sound library opened on another thread", "played" } ),
		LinesStartingWith( r.out, { "sound library", "played" } ) ) << r.out << r.err;
	const SoundFiles::Mix mix = SoundFiles::ReadMix( ReadText( wav ) );
	ASSERT_FALSE( mix.Empty() );
	const long first = mix.FirstSounding( 500 );
	ASSERT_GE( first, 0 ) << "the tone is heard";
	EXPECT_GT( mix.Rms( first, first + mix.rate / 4 ), 3000.0 ) << "a tone of half the full scale";
}

// Sources that name no playable file give their view "failed" in a window as headless: a
// missing file, a folder, main.lua (compiled into the bundle), a URL without RemoteSource, a
// name out of the game's folder, a URL of another scheme as RemoteSource, a missing file of
// the Documents folder. The game goes on and ends with its own status.
TEST_F( WindowGame, AVideoThatDoesNotResolveFailsInAWindow )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	MakeDir( "game/clips" );
	ASSERT_TRUE( VideoFiles::Write( game + "/clips/clip.mp4" ) );
	WriteText( game + "/main.lua", R"(
		local sources = {
			{ "missing", "missing.mp4" },
			{ "folder", "clips" },
			{ "main", "main.lua" },
			{ "url", "http://127.0.0.1:9/clip.mp4" },
			{ "outside", "../../etc/passwd" },
			{ "scheme", "file:///etc/passwd", media.RemoteSource },
			{ "documents", "missing.mp4", system.DocumentsDirectory },
		}
		local left = #sources
		for _, s in ipairs( sources ) do
			local v = native.newVideo( 0, 0, 100, 100 )
			v:addEventListener( "video", function( e )
				print( s[1], e.phase )
				left = left - 1
				if left == 0 then
					timer.performWithDelay( 100, function() print( "still running" ) os.exit( 0 ) end )
				end
			end )
			v:load( s[2], s[3] )
		end
	)" );
	Result r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
		LumoraPath(), "--size", "200x200", game }, "window", "/usr/bin/env" ), "window" );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::vector< std::string > lines = LinesStartingWith( r.out, { "missing", "folder", "main", "url", "outside", "scheme",
		"documents", "still" } );
	std::sort( lines.begin(), lines.end() );
	EXPECT_EQ( ( std::vector< std::string >{ "documents\tfailed", "folder\tfailed", "main\tfailed", "missing\tfailed",
		"outside\tfailed", "scheme\tfailed", "still running", "url\tfailed" } ), lines ) << r.out << r.err;
	EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
}

} // namespace
