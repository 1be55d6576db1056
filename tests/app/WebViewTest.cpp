// The web view end to end: native.newWebView over the host's web engine in a headless run,
// its "urlRequest" events and the pages in captured frames at the object's place.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "WindowGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;

namespace
{

// A page requested relative to the resources, a same-page jump that loads nothing, a page
// it moves to, back() reporting "history", an HTML string with its base, a missing file's
// error, and a scripted tap on a link reporting "link". The view covers 60..260 x 70..170.
TEST_F( LumoraProgram, TheWebViewShowsPagesAndReportsEveryNavigation )
{
	const std::string game = kGames + "webview";
	Result r = Lumora( { "--headless", "--frames", "90", "--script", game + "/input.jsonl", "--capture",
		"6:" + Path( "a.png" ), "--capture", "14:" + Path( "b.png" ), "--capture", "26:" + Path( "s.png" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "webview.log" ), r.out );
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
	struct Shot { const char* file; const char* inside; const char* what; };
	const Shot shots[] = {
		{ "a.png", "0,255,128", "a.html" },
		{ "b.png", "255,0,128", "b.html" },
		{ "s.png", "255,255,0", "the HTML string" },
	};
	for ( const Shot& s : shots )
	{
		SCOPED_TRACE( s.what );
		const Frame f = Decode( Path( s.file ) );
		EXPECT_EQ( s.inside, f.At( 160, 120 ) );
		EXPECT_EQ( s.inside, f.At( 62, 72 ) );
		EXPECT_EQ( "0,0,255", f.At( 58, 120 ) ) << "left of the view";
		EXPECT_EQ( "0,0,255", f.At( 160, 175 ) ) << "below the view";
	}
}

} // namespace

namespace
{

const char kFormPage[] = "<html><body style='margin:0;background:#00ff80'><form action='next.html' method='get'>"
	"<input name='q' style='position:absolute;left:0;top:0;width:180px;height:60px;font-size:30px;border:0'>"
	"</form></body></html>";

// A click on a page's form field gives the page the keyboard: typed text and Return send
// the form with the text (the game's key listener hears none of it); a page without a
// background shows the scene through its transparent base; a page the policy refuses leaves
// nothing loading (no frame waits for it).
TEST_F( LumoraProgram, TheWebViewTakesTheKeyboardOnceClicked )
{
	const std::string dir = MakeDir( "form" );
	WriteText( dir + "/form.html", kFormPage );
	WriteText( dir + "/next.html", "<html><body style='background:#ff0080'>sent</body></html>" );
	WriteText( dir + "/clear.html", "<html><body style='margin:0;background:transparent'>&nbsp;</body></html>" );
	WriteText( dir + "/main.lua", R"LUA(
display.setDefault( "background", 0, 0, 1 )
local function name( url ) return url and url:match( "[^/]*$" ) or "nil" end
local web = native.newWebView( 160, 120, 200, 100 )
web:addEventListener( "urlRequest", function( e ) print( "urlRequest", name( e.url ), e.type ) end )
web:request( "form.html", system.ResourceDirectory )
Runtime:addEventListener( "key", function( e ) print( "key", e.keyName ) end )
Runtime:addEventListener( "character", function( e ) print( "character", e.character ) end )
local clear = native.newWebView( 160, 320, 200, 100 )
clear.hasBackground = false
clear:request( "clear.html", system.ResourceDirectory )
local refused = {}
for i, url in ipairs( { "mailto:a@example.com", "data:text/html,hi", "file:///etc/hostname" } ) do
	refused[i] = native.newWebView( 30, 450, 20, 20 )
	refused[i]:addEventListener( "urlRequest", function( e ) print( "refused", i, e.type ) end )
	refused[i]:request( url )
end
)LUA" );
	WriteText( dir + "/input.jsonl", "{\"frame\":6,\"type\":\"tap\",\"x\":100,\"y\":90}\n"
		"{\"frame\":8,\"type\":\"text\",\"text\":\"abc\"}\n"
		"{\"frame\":10,\"type\":\"key\",\"phase\":\"down\",\"code\":40}\n" );
	Result r = Lumora( { "--headless", "--frames", "20", "--script", dir + "/input.jsonl", "--capture",
		"5:" + Path( "clear.png" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\tnext.html?q=abc\tform\n" ) ) << r.out;
	EXPECT_EQ( std::string::npos, r.out.find( "key\t" ) ) << r.out;
	EXPECT_EQ( std::string::npos, r.out.find( "character\t" ) ) << r.out;
	const Frame f = Decode( Path( "clear.png" ) );
	EXPECT_EQ( "0,0,255", f.At( 160, 320 ) ) << "the scene through the page";
	EXPECT_EQ( "0,255,128", Decode( Path( "clear.png" ) ).At( 240, 150 ) ) << "the form page";
}

// An HTML string loaded without a base (or with a base that is no URL, a bare name) shows
// and reports "loaded" as about:blank, a page of an origin of its own: it reaches no file of
// the game (its picture from the bundle stays out), while the same string with the resource
// folder as its base shows that picture.
TEST_F( LumoraProgram, AnHtmlStringWithoutABaseShowsAsABlankPageOfItsOwn )
{
	const std::string dir = MakeDir( "nobase" );
	WriteText( dir + "/blue.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'>"
		"<rect width='60' height='60' fill='#0000ff'/></svg>" );
	WriteText( dir + "/main.lua", R"LUA(
display.setDefault( "background", 0, 0, 0 )
local picture = "file://" .. system.pathForFile( "blue.svg", system.ResourceDirectory )
local html = "<html><body style='margin:0;background:#ff8000'>"
	.. "<div style='position:absolute;left:0;top:0;width:60px;height:60px;background:url(" .. picture .. ")'></div>"
	.. "</body></html>"
for i, base in ipairs( { false, system.ResourceDirectory, "pages" } ) do
	local web = native.newWebView( 160, 60 + ( i - 1 ) * 120, 200, 100 )
	web:addEventListener( "urlRequest", function( e )
		print( "urlRequest", i, e.url:match( "^[a-z]+:" ), e.url == "about:blank", e.type )
	end )
	if base then web:load( html, base ) else web:load( html ) end
end
)LUA" );
	Result r = Lumora( { "--headless", "--frames", "8", "--size", "320x480", "--capture", "6:" + Path( "page.png" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\t1\tabout:\ttrue\tother\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\t1\tabout:\ttrue\tloaded\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\t2\tfile:\tfalse\tloaded\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\t3\tabout:\ttrue\tother\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "urlRequest\t3\tabout:\ttrue\tloaded\n" ) ) << r.out;
	const Frame f = Decode( Path( "page.png" ) );
	// The first view covers 60..260 x 10..110, the second 60..260 x 130..230.
	EXPECT_EQ( "255,128,0", f.At( 200, 60 ) ) << "the page without a base";
	EXPECT_EQ( "255,128,0", f.At( 90, 40 ) ) << "without the game's picture";
	EXPECT_EQ( "255,128,0", f.At( 200, 180 ) ) << "the page with the resource folder as base";
	EXPECT_EQ( "0,0,255", f.At( 90, 160 ) ) << "with the game's picture";
	// The third covers 60..260 x 250..350.
	EXPECT_EQ( "255,128,0", f.At( 200, 300 ) ) << "the page with a bare name as base";
	EXPECT_EQ( "255,128,0", f.At( 90, 280 ) ) << "without the game's picture either";
}

// Two loads asked for in one frame, a request and an HTML string, in either order: the last
// one asked for is the page shown and the only one that loads, and nothing is left loading
// (a headless run does not wait for the replaced one).
TEST_F( LumoraProgram, OfTwoLoadsInOneFrameTheLastWins )
{
	const std::string dir = MakeDir( "twoloads" );
	WriteText( dir + "/a.html", "<html><body style='background:#00ff80'>a</body></html>" );
	WriteText( dir + "/main.lua", R"LUA(
display.setDefault( "background", 0, 0, 1 )
local html = "<html><body style='margin:0;background:#ffff00'>s</body></html>"
local orders = {
	{ "request, load", function( w ) w:request( "a.html", system.ResourceDirectory ) w:load( html ) end },
	{ "load, request", function( w ) w:load( html ) w:request( "a.html", system.ResourceDirectory ) end },
}
for i, order in ipairs( orders ) do
	local web = native.newWebView( 160, 120 * i, 200, 100 )
	web:addEventListener( "urlRequest", function( e )
		if e.type == "loaded" then print( order[1], e.url:match( "[^/]*$" ), e.type ) end
	end )
	order[2]( web )
end
)LUA" );
	Result r = Lumora( { "--headless", "--frames", "8", "--capture", "6:" + Path( "two.png" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
	std::vector< std::string > lines = LinesStartingWith( r.out, { "request, load", "load, request" } );
	std::sort( lines.begin(), lines.end() );
	const std::vector< std::string > expected = { "load, request\ta.html\tloaded", "request, load\tabout:blank\tloaded" };
	EXPECT_EQ( expected, lines ) << r.out;
	const Frame f = Decode( Path( "two.png" ) );
	EXPECT_EQ( "255,255,0", f.At( 160, 120 ) ) << "the HTML string asked for last";
	EXPECT_EQ( "0,255,128", f.At( 160, 240 ) ) << "the page requested last";
}

// A server on the loopback that takes connections and answers nothing until it goes.
class SilentServer
{
	public:
		SilentServer()
		{
			fSocket = socket( AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0 );
			sockaddr_in address = {};
			address.sin_family = AF_INET;
			address.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
			socklen_t length = sizeof( address );
			if ( fSocket < 0 || 0 != bind( fSocket, (sockaddr*)&address, sizeof( address ) ) || 0 != listen( fSocket, 64 )
				|| 0 != getsockname( fSocket, (sockaddr*)&address, &length ) )
			{
				return;
			}
			fPort = ntohs( address.sin_port );
			fThread = std::thread( [this]()
			{
				for ( ;; )
				{
					int c = accept( fSocket, nullptr, nullptr );
					if ( c < 0 ) { return; }
					fHeld.push_back( c );
				}
			} );
		}

		~SilentServer()
		{
			if ( fSocket >= 0 ) { shutdown( fSocket, SHUT_RDWR ); }
			if ( fThread.joinable() ) { fThread.join(); }
			if ( fSocket >= 0 ) { close( fSocket ); }
			for ( int c : fHeld ) { close( c ); }
		}

		// Its URL; "" when it could not listen.
		std::string Url() const { return fPort ? "http://127.0.0.1:" + std::to_string( fPort ) + "/" : ""; }

	private:
		int fSocket = -1;
		int fPort = 0;
		std::thread fThread;
		std::vector< int > fHeld;
};

// A page whose server never answers holds a headless run once, for the whole wait, and is
// reported once; the frames after it go on without waiting for it again.
TEST_F( LumoraProgram, APageThatNeverLoadsHoldsTheRunOnce )
{
	SilentServer server;
	ASSERT_NE( "", server.Url() );
	const std::string dir = MakeDir( "silent" );
	WriteText( dir + "/main.lua", "local web = native.newWebView( 160, 120, 200, 100 )\n"
		"web:request( '" + server.Url() + "' )\n"
		"local frames = 0\n"
		"Runtime:addEventListener( 'enterFrame', function() frames = frames + 1 end )\n"
		"Runtime:addEventListener( 'system', function( e ) if e.type == 'applicationExit' then print( 'frames', frames ) end end )\n" );
	// The run's wait for the page, 30 seconds, lowered to 1 for the test (a slow engine then often reports the load's start after the wait ran out).
	ScopedVariable wait( "LUMORA_TEST_PAGE_WAIT_SECONDS", "1" );
	Result r = Lumora( { "--headless", "--frames", "6", dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "frames\t6\n" ) ) << r.out;
	const std::string message = "did not finish loading within 1 second\n";
	const size_t first = r.err.find( message );
	EXPECT_NE( std::string::npos, first ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( message, first + 1 ) ) << "reported once: " << r.err;
}

// Sixty web views made in one frame, whose pages never load, hold a headless run's first
// frame while it waits for them; SIGTERM then ends the run at that frame's edge, as it ends
// any run (status 143), without waiting the pages' time out first.
TEST_F( LumoraProgram, SigtermEndsARunThatWaitsForManyWebPages )
{
	SilentServer server;
	ASSERT_NE( "", server.Url() );
	const std::string dir = MakeDir( "many" );
	WriteText( dir + "/main.lua", "for i = 1, 60 do\n"
		"\tlocal web = native.newWebView( 160, 8 * i, 200, 8 )\n"
		"\tweb:request( '" + server.Url() + "' .. i )\n"
		"end\n"
		"print( 'made' )\n" );
	pid_t pid = Start( { "--headless", "--frames", "100", dir } );
	ASSERT_TRUE( WaitForOutput( "run", "made\n" ) );
	kill( pid, SIGTERM );
	Result r = Finish( pid );
	EXPECT_EQ( 128 + SIGTERM, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
}

} // namespace

namespace
{

// Each web view's own "urlRequest" listener removes its view and collects garbage at once,
// on the first event of a load, of a request, of a request made on a later frame, on the
// end of a load and on a failure: the engine, still inside the page's report, finds the
// view alive, the run goes on and ends cleanly. Another view's listener ends the run.
const char kRemovingGame[] = R"LUA(
local cases = {
	{ name = "load", start = function( w ) w:load( "<html><body>s</body></html>" ) end, on = "other" },
	{ name = "request", start = function( w ) w:request( "a.html", system.ResourceDirectory ) end, on = "other" },
	{ name = "loaded", start = function( w ) w:request( "a.html", system.ResourceDirectory ) end, on = "loaded" },
	{ name = "later", start = function( w ) w:request( "a.html", system.ResourceDirectory ) end, on = "other", page = "b.html" },
	{ name = "failed", start = function( w ) w:request( "missing.html", system.ResourceDirectory ) end, on = "failed" },
}
local left = #cases
local laterView
for i, c in ipairs( cases ) do
	local web = native.newWebView( 160, 40 * i, 200, 30 )
	web:addEventListener( "urlRequest", function( e )
		local page = e.url and e.url:match( "[^/]*$" ) or ""
		local kind = e.errorCode and "failed" or e.type
		if c.page and kind == "loaded" and page == "a.html" then laterView = web end
		if kind ~= c.on or ( c.page and page ~= c.page ) then return end
		display.remove( e.target )
		collectgarbage( "collect" )
		print( "removed", c.name )
		left = left - 1
	end )
	c.start( web )
end
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	if laterView then
		laterView:request( "b.html", system.ResourceDirectory )
		laterView = nil
	end
	if left == 0 then
		frames = frames + 1
		if frames == 3 then
			print( "went on" )
			native.requestExit()
		end
	end
end )
)LUA";

TEST_F( LumoraProgram, AWebViewRemovedAndCollectedByItsOwnListenerIsFreedAfterTheCall )
{
	const std::string dir = MakeDir( "removing" );
	WriteText( dir + "/a.html", "<html><body style='background:#00ff80'>a</body></html>" );
	WriteText( dir + "/b.html", "<html><body style='background:#ff0080'>b</body></html>" );
	WriteText( dir + "/main.lua", kRemovingGame );
	const std::string exitDir = MakeDir( "exiting" );
	WriteText( exitDir + "/main.lua", R"LUA(
local web = native.newWebView( 160, 120, 200, 100 )
web:addEventListener( "urlRequest", function( e )
	display.remove( e.target )
	print( "exits" )
	os.exit( 3 )
end )
web:load( "<html><body>s</body></html>" )
)LUA" );
	const std::vector< std::string > removed = { "removed\tload", "removed\trequest", "removed\tloaded",
		"removed\tlater", "removed\tfailed", "went on" };
	struct Case { const char* name; bool window; std::string game; int status; std::vector< std::string > lines; };
	const Case cases[] = {
		{ "headless", false, dir, 0, removed },
		{ "window", true, dir, 0, removed },
		{ "headless, os.exit", false, exitDir, 3, { "exits" } },
		{ "window, os.exit", true, exitDir, 3, { "exits" } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r;
		if ( c.window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
			r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", "xvfb-run", "-a", "-s", "-screen 0 640x480x24",
				LumoraPath(), "--frames", "2000", c.game }, c.name, "/usr/bin/env" ), c.name );
		}
		else { r = Lumora( { "--headless", "--frames", "2000", c.game } ); }
		EXPECT_EQ( c.status, r.status ) << r.out << r.err;
		EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
		for ( const std::string& line : c.lines ) { EXPECT_NE( std::string::npos, r.out.find( line + "\n" ) ) << line << "\n" << r.out; }
	}
}

} // namespace
