// Video end to end: native.newVideo and media.playVideo in headless lumora runs over MP4
// files that the tests encode first (a picture of one colour per half second, a tone): the
// events a game hears and when, the frame that shows at a time, the sound in --audio-out,
// the full-screen player's completion and its dismissal by the input script.
#include "FrameProbe.h"
#include "MediaProgram.h"
#include "VideoFiles.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ProgramRunner;

namespace
{

class VideoProgram : public MediaProgram
{
	protected:
		// A game folder with main.lua, the 2-second clip.mp4 and a broken.mp4 that is no video.
		std::string VideoGame( const std::string& main, const VideoFiles::Spec& spec = VideoFiles::Spec() )
		{
			std::string dir = Game( main, {} );
			EXPECT_TRUE( VideoFiles::Write( dir + "/clip.mp4", spec ) );
			WriteText( dir + "/broken.mp4", "this is not a video at all, only some text in a file" );
			return dir;
		}
};

// An http server on 127.0.0.1 answering from a thread of its own until Stop (or its end).
class LocalServer
{
	public:
		~LocalServer() { Stop(); }

		// Answers the port, -1 when none could be bound.
		int Start()
		{
			int port = server.bind_to_any_port( "127.0.0.1" );
			if ( port > 0 ) { fServing = std::thread( [this]() { server.listen_after_bind(); } ); }
			return port;
		}

		// Returns once no handler runs any more.
		void Stop()
		{
			server.stop();
			if ( fServing.joinable() ) { fServing.join(); }
		}

		httplib::Server server;

	private:
		std::thread fServing;
};

// Whether the pixel is within a compression's tolerance of the colour.
::testing::AssertionResult
Near( const FrameProbe::Frame& frame, unsigned x, unsigned y, const VideoFiles::Colour& c )
{
	std::string at = frame.At( x, y );
	int r = -1, g = -1, b = -1;
	if ( 3 != sscanf( at.c_str(), "%d,%d,%d", &r, &g, &b ) ) { return ::testing::AssertionFailure() << at; }
	bool near = std::abs( r - c.r ) <= 24 && std::abs( g - c.g ) <= 24 && std::abs( b - c.b ) <= 24;
	if ( near ) { return ::testing::AssertionSuccess(); }
	return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << at << ", not " << (int)c.r << "," << (int)c.g
		<< "," << (int)c.b;
}

const VideoFiles::Colour kRed = { 255, 0, 0 }, kBlue = { 0, 0, 255 }, kGreen = { 0, 255, 0 };

// The inline video: "ready" once although loaded twice, the picture letterboxed, "ended" at 2 s on the run's clock
// within a frame, play from the "ended" listener restarting at 0, the second end, the keys'
// read-backs, and a broken file's "failed". Frames show the colour of their time.
const char kInlineGame[] = R"LUA(
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
local v = native.newVideo( 160, 240, 320, 480 )
local started, ends = 0, 0
v:addEventListener( "video", function( e )
	if e.phase == "ended" then
		ends = ends + 1
		local late = system.getTimer() - started - 2000
		print( "ended", ends, math.abs( late ) <= 1000 / 30 + 1 and "on time" or late, v.isPaused )
		if ends == 1 then
			v:play()
			started = system.getTimer()
			print( "restart", string.format( "%.3f", v.currentTime ), v.isPaused )
		end
	else
		print( e.phase, e.target == v )
	end
end )
print( "before load", v.currentTime ~= v.currentTime, v.totalTime ~= v.totalTime )
v:load( "clip.mp4", system.ResourceDirectory )
v:load( "clip.mp4" )
print( "total", string.format( "%.1f", v.totalTime ), v.isPaused )
v.fillMode = "x"
print( "fillMode", v.fillMode )
v.fillMode = "zoomEven"
print( "fillMode", v.fillMode )
v.fillMode = "letterbox"
v.isToggleEnabled = true
print( "toggle", v.isToggleEnabled )
v.play = 5
v:play()
started = system.getTimer()

local broken = native.newVideo( 10, 10, 20, 20 )
broken:addEventListener( "video", function( e ) print( "broken", e.phase ) end )
broken:load( "broken.mp4" )
)LUA";

TEST_F( VideoProgram, AnInlineVideoReportsItsPhasesAndShowsTheFrameOfItsTime )
{
	const std::string game = VideoGame( kInlineGame );
	ProgramRunner::Result r;
	Run( game, 140, r, { "--capture", "10:" + Path( "early.png" ), "--capture", "31:" + Path( "one.png" ), "--capture",
		"40:" + Path( "later.png" ), "--capture", "80:" + Path( "again.png" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "before load\ttrue\ttrue\n"
		"total\t2.0\ttrue\n"
		"fillMode\tletterbox\n"
		"fillMode\tzoomEven\n"
		"toggle\ttrue\n"
		"ready\ttrue\n"
		"broken\tfailed\n"
		"ended\t1\ton time\ttrue\n"
		"restart\t0.000\tfalse\n"
		"ended\t2\ton time\ttrue\n", r.out );
	EXPECT_EQ( "", r.err );
	struct Shot { const char* file; VideoFiles::Colour colour; const char* what; };
	const Shot shots[] = {
		{ "early.png", kRed, "0.3 s: the first half second" },
		{ "one.png", kGreen, "1 s: the third half second" },
		{ "later.png", kGreen, "1.3 s" },
		{ "again.png", kBlue, "0.6 s after the restart at 2 s" },
	};
	for ( const Shot& s : shots )
	{
		SCOPED_TRACE( s.what );
		const FrameProbe::Frame f = FrameProbe::Decode( Path( s.file ) );
		EXPECT_TRUE( Near( f, 160, 240, s.colour ) );
		// Letterboxed: the 4:3 picture is 320 x 240 in the middle of the 320 x 480 view.
		EXPECT_TRUE( Near( f, 310, 125, s.colour ) );
		EXPECT_EQ( "0,0,0", f.At( 160, 110 ) ) << "the bar above the picture";
		EXPECT_EQ( "0,0,0", f.At( 160, 370 ) ) << "the bar below the picture";
	}
}

// The three fill modes on a 4:3 picture whose top quarter is yellow, in views three times as
// wide as high (300 x 100): letterbox fits the picture with black bars left and right;
// zoomEven fills the view and cuts the top and bottom, the yellow band with them; zoomStretch
// fills the view with the whole picture. Changing the mode after a frame showed changes what
// the next frame draws.
TEST_F( VideoProgram, EachFillModeCoversTheViewAsItSays )
{
	VideoFiles::Spec spec;
	spec.bandRows = 12;
	const std::string game = VideoGame( R"LUA(
local modes = { "letterbox", "zoomEven", "zoomStretch" }
local views = {}
for i, mode in ipairs( modes ) do
	local v = native.newVideo( 160, 80 * ( 2 * i - 1 ), 300, 100 )
	v.fillMode = i == 1 and "zoomStretch" or mode
	v:load( "clip.mp4" )
	views[i] = v
end
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 then views[1].fillMode = "letterbox" end
end )
)LUA", spec );
	ProgramRunner::Result r;
	Run( game, 8, r, { "--capture", "6:" + Path( "modes.png" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	const FrameProbe::Frame f = FrameProbe::Decode( Path( "modes.png" ) );
	const VideoFiles::Colour kYellow = { 255, 255, 0 };
	struct Probe { unsigned x, y; const VideoFiles::Colour* colour; const char* what; };
	const VideoFiles::Colour kBlack = { 0, 0, 0 };
	const Probe probes[] = {
		{ 30, 80, &kBlack, "letterbox: the bar left of the picture" },
		{ 290, 80, &kBlack, "letterbox: the bar right of the picture" },
		{ 160, 36, &kYellow, "letterbox: the picture's top quarter" },
		{ 160, 100, &kRed, "letterbox: the rest of the picture" },
		{ 30, 240, &kRed, "zoomEven: no bar on the left" },
		{ 160, 196, &kRed, "zoomEven: the top quarter is cut" },
		{ 290, 280, &kRed, "zoomEven: no bar on the right" },
		{ 30, 400, &kRed, "zoomStretch: no bar on the left" },
		{ 160, 356, &kYellow, "zoomStretch: the top quarter is kept" },
		{ 160, 430, &kRed, "zoomStretch: the rest of the picture" },
	};
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_TRUE( Near( f, p.x, p.y, *p.colour ) );
	}
}

// The video's sound plays through the audio kit into --audio-out, and isMuted silences it.
TEST_F( VideoProgram, TheSoundGoesToTheAudioOutputUnlessMuted )
{
	for ( bool muted : { false, true } )
	{
		SCOPED_TRACE( muted ? "muted" : "heard" );
		const std::string main = std::string( "local v = native.newVideo( 160, 240, 320, 480 )\n"
			"v:load( 'clip.mp4' )\nv.isMuted = " ) + ( muted ? "true" : "false" ) + "\nv:play()\n";
		const std::string game = VideoGame( main );
		ProgramRunner::Result r;
		SoundFiles::Mix mix = Run( game, 75, r );
		ASSERT_EQ( 0, r.status ) << r.err;
		ASSERT_FALSE( mix.Empty() );
		double rms = mix.Rms( mix.rate / 5, mix.rate );
		if ( muted ) { EXPECT_EQ( 0.0, rms ); }
		else { EXPECT_GT( rms, 3000.0 ) << "a tone of half the full scale"; }
		if ( ! muted )
		{
			long first = mix.FirstSounding( 500 );
			EXPECT_GE( first, 0 );
			EXPECT_LT( first, mix.rate / 10 ) << "the sound starts with the picture";
		}
	}
}

// media.playVideo: one completion at the end (about 2 s), one on the script's dismissal or
// Escape, a
// second playVideo ends the first without its completion, a missing file warns and a broken
// file completes at once.
TEST_F( VideoProgram, TheFullScreenPlayerCompletesOnceAtTheEndOrOnDismissal )
{
	const char main[] = R"LUA(
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
local mode = ...
local function done( name ) return function( e ) print( name, e.name, frame ) end end
media.playVideo( "x.mp4", system.ResourceDirectory, true, done( "missing" ) )
media.playVideo( "clip.mp4", system.ResourceDirectory, true, done( "first" ) )
timer.performWithDelay( 200, function()
	media.playVideo( "clip.mp4", system.ResourceDirectory, false, { completion = function( self, e ) done( "second" )( e ) end } )
end )
timer.performWithDelay( 3000, function()
	media.playVideo( "broken.mp4", system.ResourceDirectory, false, done( "broken" ) )
end )
)LUA";
	const std::string game = VideoGame( main );
	ProgramRunner::Result r;
	Run( game, 120, r, { "--capture", "30:" + Path( "shown.png" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The second starts in frame 7 (200 ms), its clock with its first frame shown in frame
	// 8, and ends 2 s later; the broken file started at 3 s completes on the next turn.
	EXPECT_EQ( "lumora: WARNING: main.lua:6: media.playVideo() could not load video from path 'x.mp4'\n"
		"second\tcompletion\t67\n"
		"broken\tcompletion\t91\n", r.out );
	const FrameProbe::Frame shown = FrameProbe::Decode( Path( "shown.png" ) );
	EXPECT_TRUE( Near( shown, 5, 240, kBlue ) ) << "the player covers the view, the picture fitted";
	EXPECT_EQ( "0,0,0", shown.At( 5, 5 ) ) << "the bar above the picture";

	// Dismissed by the script at frame 20: one completion then, none at the end.
	WriteText( Path( "input.jsonl" ), "{\"frame\":20,\"type\":\"video\",\"event\":\"dismiss\"}\n"
		"{\"frame\":25,\"type\":\"video\",\"event\":\"dismiss\"}\n" );
	WriteText( game + "/main.lua", "local frame = 0\n"
		"Runtime:addEventListener( 'enterFrame', function() frame = frame + 1 end )\n"
		"Runtime:addEventListener( 'key', function( e ) print( 'key', e.phase ) end )\n"
		"media.playVideo( 'clip.mp4', system.ResourceDirectory, false, function( e ) print( e.name, frame ) end )\n" );
	Run( game, 90, r, { "--script", Path( "input.jsonl" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "completion\t19\n", r.out );
	EXPECT_EQ( "lumora: script line 2: no full-screen video is showing\n", r.err );

	// Escape closes it as well, and the key does not reach the game meanwhile.
	WriteText( Path( "input.jsonl" ), "{\"frame\":15,\"type\":\"key\",\"phase\":\"down\",\"code\":41}\n" );
	Run( game, 30, r, { "--script", Path( "input.jsonl" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "completion\t14\n", r.out );
}

// The completion listener is read in a protected call: a table whose __index raises is
// reported as a listener's runtime error and the run goes on, and a table that inherits its
// method through __index gets the event.
TEST_F( VideoProgram, ACompletionTableWhoseLookupRaisesIsARuntimeError )
{
	const char main[] = R"LUA(
Runtime:addEventListener( "unhandledError", function( e )
	print( "fault", e.errorMessage:match( "no method %w+" ) or e.errorMessage )
	return true
end )
local raising = setmetatable( {}, { __index = function( _, k ) error( "no method " .. k, 0 ) end } )
media.playVideo( "broken.mp4", system.ResourceDirectory, false, raising )
timer.performWithDelay( 200, function()
	local inherited = setmetatable( {}, { __index = { completion = function( self, e ) print( "inherited", e.name ) end } } )
	media.playVideo( "broken.mp4", system.ResourceDirectory, false, inherited )
end )
timer.performWithDelay( 500, function() print( "still running" ) end )
)LUA";
	const std::string game = VideoGame( main );
	ProgramRunner::Result r;
	Run( game, 30, r );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "PANIC" ) ) << r.err;
	const size_t fault = r.out.find( "fault\tno method completion\n" );
	const size_t inherited = r.out.find( "inherited\tcompletion\n" );
	const size_t running = r.out.find( "still running\n" );
	EXPECT_NE( std::string::npos, fault ) << r.out << r.err;
	EXPECT_NE( std::string::npos, running ) << r.out << r.err;
	EXPECT_TRUE( fault < inherited && inherited < running ) << r.out << r.err;
}

} // namespace

namespace
{

// A focused field removed while the full-screen player shows: the player's close hands the
// keyboard to the game, not to the freed field (text typed then is a character event).
TEST_F( VideoProgram, AFieldRemovedUnderThePlayerNeverGetsTheKeyboardBack )
{
	const char main[] = R"LUA(
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
Runtime:addEventListener( "character", function( e ) print( "character", e.character, frame ) end )
local field = native.newTextField( 160, 100, 200, 40 )
field:addEventListener( "userInput", function( e ) print( "field", e.phase, frame ) end )
native.setKeyboardFocus( field )
media.playVideo( "clip.mp4", system.ResourceDirectory, false, function( e ) print( e.name, frame ) end )
timer.performWithDelay( 300, function()
	field:removeSelf()
	field = nil
	collectgarbage()
	print( "removed", frame )
end )
)LUA";
	const std::string game = VideoGame( main );
	WriteText( Path( "input.jsonl" ), "{\"frame\":15,\"type\":\"text\",\"text\":\"a\"}\n"
		"{\"frame\":20,\"type\":\"video\",\"event\":\"dismiss\"}\n"
		"{\"frame\":22,\"type\":\"text\",\"text\":\"z\"}\n"
		"{\"frame\":23,\"type\":\"key\",\"phase\":\"down\",\"code\":42}\n" );
	ProgramRunner::Result r;
	Run( game, 30, r, { "--script", Path( "input.jsonl" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "field\tbegan\t0\nremoved\t10\ncompletion\t19\ncharacter\tz\t21\n", r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace

namespace
{

// A remote video from a slow server: load() returns before the server answers (the server
// holds its first answer until the game, after load(), has left a sign and then run 30
// frames), and the clip's clock starts with its first decoded frame, so it ends 2 s after
// "ready" rather than 2 s after play().
TEST_F( VideoProgram, ARemoteVideoFromASlowServerHoldsNoFrameAndStartsWithItsFirstFrame )
{
	const std::string game = VideoGame( "" );
	const std::string clip = ReadText( game + "/clip.mp4" );
	const std::string signs = Path( "data/lumora/game/Documents" );
	auto exists = [&]( const char* name )
	{
		struct stat st;
		return 0 == stat( ( signs + "/" + name ).c_str(), &st );
	};
	// Waits for the sign (at most the tenths of a second given); answers whether it came.
	auto waitFor = [&]( const char* name, int tenths )
	{
		for ( int i = 0; i < tenths * 5 && ! exists( name ); i++ ) { usleep( 20000 ); }
		return exists( name );
	};
	std::atomic< int > answered( 0 );
	std::atomic< bool > loadReturnedFirst( false );
	LocalServer local;
	local.server.Get( "/clip.mp4", [&]( const httplib::Request&, httplib::Response& res )
	{
		if ( 0 == answered.load() )
		{
			// A load() that waits for this answer gives up after its 10-s network timeout,
			// well after the 5 s allowed here.
			loadReturnedFirst = waitFor( "loaded", 50 );
			if ( loadReturnedFirst ) { waitFor( "late", 200 ); }
		}
		++answered;
		res.set_content( clip, "video/mp4" );
	} );
	int port = local.Start();
	ASSERT_GT( port, 0 );
	WriteText( game + "/main.lua", R"LUA(
local frame = 0
local function sign( name )
	local f = assert( io.open( system.pathForFile( name, system.DocumentsDirectory ), "w" ) )
	f:write( name )
	f:close()
end
local v = native.newVideo( 160, 240, 320, 480 )
local readyAt
v:addEventListener( "video", function( e )
	if e.phase == "ready" then
		readyAt = frame
		print( "ready", frame > 30 )
	elseif e.phase == "ended" then
		local after = frame - readyAt
		print( "ended", math.abs( after - 60 ) <= 2 and "2 s after the first frame" or after )
		os.exit( 0 )
	else
		print( e.phase )
	end
end )
v:load( "http://127.0.0.1:)LUA" + std::to_string( port ) + R"LUA(/clip.mp4", media.RemoteSource )
sign( "loaded" )
v:play()
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 30 then sign( "late" ) end
end )
)LUA" );
	// Frames pass without waiting while the video opens: the game ends itself at "ended".
	ProgramRunner::Result r;
	Run( game, 100000, r );
	local.Stop();
	EXPECT_TRUE( loadReturnedFirst.load() ) << "load() waited for the server";
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ready\ttrue\nended\t2 s after the first frame\n", r.out );
}

} // namespace

namespace
{

// A live-like stream (MPEG-TS sent in chunks, so its length and duration are unknown) whose
// picture grows from 64 x 48 to 128 x 48 after one second keeps playing through the change
// and sends "ended" at its end, two seconds after its first frame.
TEST_F( VideoProgram, AStreamThatChangesSizeAndHasNoDurationPlaysToItsEnd )
{
	const std::string game = VideoGame( "" );
	VideoFiles::Spec first, second;
	first.seconds = second.seconds = 1.0;
	first.toneHz = second.toneHz = 0.0;
	first.container = second.container = "mpegts";
	first.segments = { kRed };
	second.segments = { kBlue };
	second.width = 128;
	second.start = 1.0;
	ASSERT_TRUE( VideoFiles::Write( Path( "a.ts" ), first ) );
	ASSERT_TRUE( VideoFiles::Write( Path( "b.ts" ), second ) );
	const std::string stream = ReadText( Path( "a.ts" ) ) + ReadText( Path( "b.ts" ) );
	LocalServer local;
	local.server.Get( "/live.ts", [&stream]( const httplib::Request&, httplib::Response& res )
	{
		res.set_chunked_content_provider( "video/mp2t", [&stream]( size_t offset, httplib::DataSink& sink )
		{
			size_t n = std::min< size_t >( 4096, stream.size() - offset );
			if ( n > 0 ) { sink.write( stream.data() + offset, n ); }
			if ( offset + n >= stream.size() ) { sink.done(); }
			return true;
		} );
	} );
	int port = local.Start();
	ASSERT_GT( port, 0 );
	WriteText( game + "/main.lua", R"LUA(
local frame = 0
local v = native.newVideo( 160, 240, 320, 480 )
local readyAt
v:addEventListener( "video", function( e )
	if e.phase == "ready" then
		readyAt = frame
		print( "ready", "duration unknown", v.totalTime ~= v.totalTime )
	elseif e.phase == "ended" then
		local after = frame - readyAt
		print( "ended", math.abs( after - 60 ) <= 3 and "2 s after the first frame" or after, v.currentTime > 1.9 )
		os.exit( 0 )
	else
		print( e.phase )
	end
end )
v:load( "http://127.0.0.1:)LUA" + std::to_string( port ) + R"LUA(/live.ts", media.RemoteSource )
v:play()
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
)LUA" );
	ProgramRunner::Result r;
	Run( game, 3000, r );
	local.Stop();
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ready\tduration unknown\ttrue\nended\t2 s after the first frame\ttrue\n", r.out ) << r.err;
}

} // namespace

namespace
{

// Whether the game's process has each of FFmpeg's main libraries and the video module mapped,
// read from its own memory maps at its third frame.
const std::string kMapsProbe = std::string( ProgramRunner::kMappedLua ) + R"LUA(
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame ~= 3 then return end
	for _, name in ipairs( { "libavcodec", "libavformat", "liblumora_video.so" } ) do
		print( name, mapped( { name } ) ~= "none" and "mapped" or "absent" )
	end
end )
)LUA";

// FFmpeg and its codec libraries are mapped only once a game loads a video: a game without
// one, or with a video view that never loads, starts without them.
TEST_F( VideoProgram, OnlyAGameThatLoadsAVideoMapsFFmpeg )
{
	struct Case { const char* what; const char* main; const char* state; };
	const Case cases[] = {
		{ "no video", "display.newRect( 160, 240, 100, 100 )\n", "absent" },
		{ "a view never loaded", "native.newVideo( 160, 240, 320, 480 )\n", "absent" },
		{ "a video played", "local v = native.newVideo( 160, 240, 320, 480 )\n"
			"v:addEventListener( 'video', function( e ) print( e.phase ) end )\n"
			"v:load( 'clip.mp4' )\nv:play()\n", "mapped" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		const std::string game = VideoGame( std::string( c.main ) + kMapsProbe );
		ProgramRunner::Result r;
		Run( game, 5, r );
		EXPECT_EQ( 0, r.status ) << r.err;
		std::string expected = std::string( "mapped" == std::string( c.state ) ? "ready\n" : "" ) + "libavcodec\t" + c.state
			+ "\nlibavformat\t" + c.state + "\nliblumora_video.so\t" + c.state + "\n";
		EXPECT_EQ( expected, r.out );
		EXPECT_EQ( "", r.err );
	}
}

// An installation without the video module: each video fails as a broken file does (the
// view's "failed", the player's completion, a remote view's "failed" without a connection),
// one warning names the module, and the game goes on.
TEST_F( VideoProgram, AMissingVideoModuleFailsEachVideoAsABrokenFileDoes )
{
	// lumora looks for its modules beside its own folder: an installation of it with an
	// empty module folder.
	MakeDir( "install/lib/lumora" );
	MakeDir( "install/bin" );
	const std::string program = Path( "install/bin/lumora" );
	if ( 0 != link( ProgramRunner::LumoraPath().c_str(), program.c_str() ) )
	{
		const std::string copy = "cp '" + ProgramRunner::LumoraPath() + "' '" + program + "'";
		ASSERT_EQ( 0, system( copy.c_str() ) );
	}
	const std::string game = VideoGame( R"LUA(
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 10 then print( "still running" ) end
end )
local v = native.newVideo( 160, 240, 320, 480 )
v:addEventListener( "video", function( e ) print( "local", e.phase, frame ) end )
v:load( "clip.mp4" )
v:play()
local remote = native.newVideo( 160, 240, 320, 480 )
remote:addEventListener( "video", function( e ) print( "remote", e.phase ) end )
remote:load( "http://127.0.0.1:9/clip.mp4", media.RemoteSource )
remote:play()
media.playVideo( "clip.mp4", system.ResourceDirectory, false, function( e ) print( "player", e.name, frame ) end )
)LUA" );
	ProgramRunner::Result r = Finish( Start( { "--headless", "--frames", "12", game }, "run", program ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The remote view fails when its worker has tried, at a frame of its own.
	std::vector< std::string > lines;
	std::istringstream out( r.out );
	for ( std::string line; std::getline( out, line ); ) { lines.push_back( line ); }
	std::sort( lines.begin(), lines.end() );
	EXPECT_EQ( ( std::vector< std::string >{ "local\tfailed\t0", "player\tcompletion\t0", "remote\tfailed", "still running" } ),
		lines ) << r.out;
	const std::string warning = "lumora: warning: video cannot be played or recorded: cannot load the module 'video': ";
	EXPECT_EQ( 0u, r.err.find( warning ) ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( warning, 1 ) ) << "one warning: " << r.err;
	EXPECT_NE( std::string::npos, r.err.find( "liblumora_video.so" ) ) << r.err;
}

// A remote clip with sound reads its picture and its sound through one connection: the
// server is asked for the clip by one opening (at most two requests: the index at the file's
// end is read, then the first samples again) and at most once more for the game's seek,
// never by an opening of the sound's own; the sound plays before and after the seek.
TEST_F( VideoProgram, ARemoteClipReadsPictureAndSoundThroughOneConnection )
{
	const std::string game = VideoGame( "" );
	const std::string clip = ReadText( game + "/clip.mp4" );
	std::mutex lock;
	std::vector< std::string > ranges;
	LocalServer local;
	local.server.Get( "/clip.mp4", [&]( const httplib::Request& req, httplib::Response& res )
	{
		{
			std::lock_guard< std::mutex > guard( lock );
			ranges.push_back( req.get_header_value( "Range" ) );
		}
		res.set_content( clip, "video/mp4" );
	} );
	int port = local.Start();
	ASSERT_GT( port, 0 );
	WriteText( game + "/main.lua", R"LUA(
local frame = 0
local v = native.newVideo( 160, 240, 320, 480 )
local readyAt
v:addEventListener( "video", function( e )
	if e.phase == "ready" then
		readyAt = frame
		print( "ready" )
	elseif e.phase == "ended" then
		print( "ended", string.format( "%.1f", v.currentTime ) )
		os.exit( 0 )
	end
end )
v:load( "http://127.0.0.1:)LUA" + std::to_string( port ) + R"LUA(/clip.mp4", media.RemoteSource )
v:play()
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if readyAt and frame == readyAt + 15 then v:seek( 1.0 ) end
end )
)LUA" );
	ProgramRunner::Result r;
	SoundFiles::Mix mix = Run( game, 3000, r );
	local.Stop();
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ready\nended\t2.0\n", r.out ) << r.err;
	std::string asked;
	for ( const std::string& range : ranges ) { asked += "[" + range + "] "; }
	EXPECT_LE( ranges.size(), 3u ) << "requests: " << asked;
	// The tone plays from the first frame, and after the seek (0.5 s later) to the end.
	long first = mix.FirstSounding( 500 );
	ASSERT_GE( first, 0 );
	EXPECT_GT( mix.Rms( first + mix.rate / 10, mix.rate / 5 ), 3000.0 ) << "before the seek";
	EXPECT_GT( mix.Rms( first + mix.rate * 6 / 10, mix.rate / 2 ), 3000.0 ) << "after the seek";
}

} // namespace
