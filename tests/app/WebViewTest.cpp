// The web view end to end: native.newWebView over the host's web engine in a headless run,
// its "urlRequest" events and the pages in captured frames at the object's place.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "WindowGame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;
using testing::HasSubstr;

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

// A server on the loopback that takes connections and answers nothing until it goes, or,
// given a page, answers every request with it.
class SilentServer
{
	public:
		explicit SilentServer( const std::string& page = "" )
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
			fThread = std::thread( [this, page]()
			{
				for ( ;; )
				{
					int c = accept( fSocket, nullptr, nullptr );
					if ( c < 0 ) { return; }
					if ( page.empty() )
					{
						fHeld.push_back( c );
						continue;
					}
					std::string request;
					char buffer[1024];
					ssize_t n = 0;
					while ( std::string::npos == request.find( "\r\n\r\n" ) && ( n = recv( c, buffer, sizeof( buffer ), 0 ) ) > 0 )
					{
						request.append( buffer, (size_t)n );
					}
					const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
						+ std::to_string( page.size() ) + "\r\nConnection: close\r\n\r\n" + page;
					if ( send( c, answer.data(), answer.size(), MSG_NOSIGNAL ) < 0 ) {}
					close( c );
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
			r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
				LumoraPath(), "--frames", "2000", c.game }, c.name, "/usr/bin/env" ), c.name );
		}
		else { r = Lumora( { "--headless", "--frames", "2000", c.game } ); }
		EXPECT_EQ( c.status, r.status ) << r.out << r.err;
		EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
		for ( const std::string& line : c.lines ) { EXPECT_NE( std::string::npos, r.out.find( line + "\n" ) ) << line << "\n" << r.out; }
	}
}

} // namespace

namespace
{

// A page that moves on to its next page as soon as it ran (a timer of 0, then location.href),
// for ever.
const char kLoopingPage[] = "<html><body style='margin:0;background:#00ff80'><a id='next' href='#'>next</a><script>"
	"var n = Number( location.search.slice( 1 ) ) || 0;"
	"document.getElementById( 'next' ).href = 'loop.html?' + ( n + 1 );"
	"setTimeout( function() { %s }, 0 );</script></body></html>";

std::string
LoopingPage( const char* move )
{
	std::string page = kLoopingPage;
	page.replace( page.find( "%s" ), 2, move );
	return page;
}

class WebPageLife : public LumoraProgram
{
	protected:
		// A window run of the game (its own frames, under a virtual display), or a headless
		// one; stopped after a minute either way (a run that hangs ends with 128 + SIGTERM).
		// The words of launcher come before lumora's (a program that starts it).
		Result RunGame( const std::string& game, bool window, const std::vector< std::string >& options,
			const std::vector< std::string >& launcher = {} )
		{
			std::vector< std::string > args = { "-u", "SDL_VIDEODRIVER", "timeout", "60" };
			if ( window ) { args.insert( args.end(), { XvfbRun(), "-a", "-s", "-screen 0 640x480x24" } ); }
			args.insert( args.end(), launcher.begin(), launcher.end() );
			args.push_back( LumoraPath() );
			if ( ! window ) { args.push_back( "--headless" ); }
			args.insert( args.end(), options.begin(), options.end() );
			args.push_back( game );
			return Finish( Start( args, "run", "/usr/bin/env" ) );
		}
};

// Three views whose pages keep moving on by themselves: a headless frame waits for the loads
// the game asked for, and for the pages' own navigations only within that wait, which they
// do not renew: the frames go on and the run reaches its last frame.
TEST_F( WebPageLife, PagesThatKeepNavigatingHoldNoFrameForEver )
{
	const std::string dir = MakeDir( "looping" );
	WriteText( dir + "/loop.html", LoopingPage( "location.href = document.getElementById( 'next' ).href;" ) );
	WriteText( dir + "/main.lua", R"LUA(
for i = 1, 3 do
	native.newWebView( 160, 100 * i, 200, 80 ):request( "loop.html", system.ResourceDirectory )
end
local frames = 0
Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
Runtime:addEventListener( "system", function( e ) if e.type == "applicationExit" then print( "frames", frames ) end end )
)LUA" );
	ScopedVariable wait( "LUMORA_TEST_PAGE_WAIT_SECONDS", "2" );
	Result r = RunGame( dir, false, { "--frames", "8" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "frames\t8\n" ) ) << r.out;
}

// Views removed by their own listener (display.remove or removeSelf, with and without
// collectgarbage) on their first event, on "loaded" and on their page's own link click, while
// their pages click on to the next page for ever: each listener hears nothing after its
// view's removal, headless and in a window, while a view kept beside them goes on hearing
// its page's clicks.
TEST_F( WebPageLife, ARemovedViewHearsNothingMore )
{
	const std::string dir = MakeDir( "removed" );
	WriteText( dir + "/loop.html", LoopingPage( "document.getElementById( 'next' ).click();" ) );
	WriteText( dir + "/main.lua", R"LUA(
local cases = {
	{ on = "other" },
	{ on = "loaded", collect = true },
	{ on = "link", collect = true, self = true },
}
local removed = 0
for i, c in ipairs( cases ) do
	local web = native.newWebView( 160, 60 * i, 200, 50 )
	web:addEventListener( "urlRequest", function( e )
		print( "heard", i, e.type )
		if e.type ~= c.on then return end
		if c.self then e.target:removeSelf() else display.remove( e.target ) end
		if c.collect then collectgarbage( "collect" ) end
		print( "removed", i )
		removed = removed + 1
	end )
	web:request( "loop.html", system.ResourceDirectory )
end
-- The kept view's clicks once all three are removed measure the time the others' pages had
-- to go on (the pages load in any order on a busy machine).
local kept, links = native.newWebView( 160, 300, 200, 50 ), 0
kept:addEventListener( "urlRequest", function( e )
	if e.type ~= "link" or removed < #cases then return end
	links = links + 1
	if links == 12 then
		print( "went on" )
		native.requestExit()
	end
end )
kept:request( "loop.html", system.ResourceDirectory )
)LUA" );
	// The kept view's page navigates for ever: a headless frame waits for it no longer than
	// this.
	ScopedVariable wait( "LUMORA_TEST_PAGE_WAIT_SECONDS", "1" );
	for ( bool window : { false, true } )
	{
		SCOPED_TRACE( window ? "window" : "headless" );
		if ( window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
		}
		Result r = RunGame( dir, window, { "--frames", "100000" } );
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		EXPECT_NE( std::string::npos, r.out.find( "went on\n" ) ) << r.out;
		for ( int i = 1; i <= 3; i++ )
		{
			const std::string removed = "removed\t" + std::to_string( i ) + "\n";
			const size_t at = r.out.find( removed );
			ASSERT_NE( std::string::npos, at ) << r.out;
			EXPECT_EQ( std::string::npos, r.out.find( "heard\t" + std::to_string( i ) + "\t", at ) ) << r.out;
		}
	}
}

// Forty views made in one frame once the engine is at work, then the run ends at once while
// the engine's thread still has their pages' calls queued: by os.exit (headless, four runs:
// the race it had was lost about every other run, and in a window), by the game's exit
// request and by SIGTERM. The engine's thread and its calls stop before exit()'s handlers and
// the screen, and the run ends cleanly with its status (a sanitizer build included).
TEST_F( WebPageLife, AnEndingWhileTheEngineWorksEndsCleanly )
{
	const std::string page = "<html><body style='background:#00ff80'>page</body></html>";
	const char kGame[] = R"LUA(
local first = native.newWebView( 160, 30, 200, 40 )
first:addEventListener( "urlRequest", function( e )
	if e.type ~= "loaded" then return end
	for i = 1, 40 do
		local view = native.newWebView( 20 + 7 * i, 200, 40, 40 )
		if i % 2 == 0 then view:load( "<html><body>" .. i .. "</body></html>" )
		else view:request( "page.html", system.ResourceDirectory ) end
	end
	print( "ends" )
	END
end )
first:request( "page.html", system.ResourceDirectory )
)LUA";
	struct Case { const char* name; const char* end; bool window; int status; };
	const Case cases[] = {
		{ "os.exit", "os.exit( 0 )", false, 0 },
		{ "os.exit again", "os.exit( 0 )", false, 0 },
		{ "os.exit a third time", "os.exit( 0 )", false, 0 },
		{ "os.exit a fourth time", "os.exit( 0 )", false, 0 },
		{ "os.exit, window", "os.exit( 0 )", true, 0 },
		{ "exit request, window", "native.requestExit()", true, 0 },
		{ "SIGTERM", "", false, 128 + SIGTERM },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		if ( c.window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
		}
		const std::string dir = MakeDir( "ending" + std::to_string( &c - cases ) );
		WriteText( dir + "/page.html", page );
		std::string game = kGame;
		game.replace( game.find( "END" ), 3, c.end );
		WriteText( dir + "/main.lua", game );
		Result r;
		if ( c.window || c.status != 128 + SIGTERM ) { r = RunGame( dir, c.window, { "--frames", "100000" } ); }
		else
		{
			pid_t pid = Start( { "--headless", "--frames", "100000", dir } );
			EXPECT_TRUE( WaitForOutput( "run", "ends\n" ) );
			kill( pid, SIGTERM );
			r = Finish( pid );
		}
		EXPECT_EQ( c.status, r.status ) << r.out << r.err;
		EXPECT_NE( std::string::npos, r.out.find( "ends\n" ) ) << r.out;
		EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
		EXPECT_EQ( std::string::npos, r.err.find( "did not stop" ) ) << r.err;
	}
}

// The web engine's own warnings, from lumora's process and from the engine's helper
// processes (its web process warns of a page's broken image; of a power profile it cannot
// read where the kernel refuses the game its namespaces; an accessibility bus), stay out of
// the run's standard error, headless, in a window and without the game's namespaces, while
// everything the game and lumora say is there as it was; LUMORA_WEB_DIAGNOSTICS=1 lets the
// engine's warnings through.
TEST_F( WebPageLife, TheWebEnginesOwnWarningsStayOutOfTheOutput )
{
	const std::string dir = MakeDir( "quiet" );
	WriteText( dir + "/config.lua", "application = { showRuntimeErrors = false }\n" );
	WriteText( dir + "/page.html", "<html><body><img src='nothere.png' width='40' height='40'>page</body></html>" );
	WriteText( dir + "/main.lua", R"LUA(
print( "the game's line" )
io.stderr:write( "the game's error line\n" )
local loads, frames = 0, nil
local function view( y )
	local web = native.newWebView( 160, y, 200, 100 )
	web:addEventListener( "urlRequest", function( e )
		if e.type ~= "loaded" then return end
		print( "loaded", y )
		loads = loads + 1
		if loads == 2 then frames = 0 end
	end )
	return web
end
view( 120 ):request( "page.html", system.ResourceDirectory )
view( 300 ):load( "<html><body><img src='nothere.png'>string</body></html>", system.ResourceDirectory )
Runtime:addEventListener( "enterFrame", function()
	if not frames then return end
	frames = frames + 1
	if frames == 10 then
		io.stderr:write( "the game's last error line\n" )
		os.exit( 0 )
	end
end )
error( "the game's own error" )
)LUA" );
	const std::string refuse = "echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"";
	const std::string refused = "lumora: warning: the game cannot run in a process namespace of its own (";
	struct Case { const char* name; bool window; std::vector< std::string > launcher; };
	const Case cases[] = {
		{ "headless", false, {} },
		{ "window", true, {} },
		{ "namespaces refused", false, { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", refuse } },
	};
	for ( const Case& c : cases )
	{
		if ( c.window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
		}
		if ( ! c.launcher.empty() && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": no user namespaces here\n";
			continue;
		}
		for ( const bool diagnostics : { false, true } )
		{
			SCOPED_TRACE( std::string( c.name ) + ( diagnostics ? ", diagnostics" : "" ) );
			ScopedVariable variable( "LUMORA_WEB_DIAGNOSTICS", diagnostics ? "1" : "" );
			Result r = RunGame( dir, c.window, { "--frames", "100000" }, c.launcher );
			EXPECT_EQ( 0, r.status ) << r.err;
			for ( const char* line : { "the game's line\n", "lumora: ERROR: Runtime error\nlumora: main.lua:25: the game's own error\n",
				"loaded\t120\n", "loaded\t300\n" } )
			{
				EXPECT_THAT( r.out, HasSubstr( line ) );
			}
			// lumora's own warning, then the game's lines, in its order.
			std::string err = r.err;
			if ( ! c.launcher.empty() )
			{
				EXPECT_THAT( err, testing::StartsWith( refused ) );
				err.erase( 0, err.find( '\n' ) + 1 );
			}
			EXPECT_THAT( err, testing::StartsWith( "the game's error line\n" ) );
			EXPECT_THAT( err, testing::EndsWith( "the game's last error line\n" ) );
			if ( ! diagnostics )
			{
				EXPECT_EQ( "the game's error line\nthe game's last error line\n", err );
				continue;
			}
			EXPECT_THAT( err, HasSubstr( "WARNING: trying to load platform resource 'missingImage'\n" ) );
			if ( ! c.launcher.empty() ) { EXPECT_THAT( err, HasSubstr( "pm_profile" ) ); }
		}
	}
}

// Views of every load kind (a page of the game with a picture and a fixed footer, an http
// page, an HTML string), made at the start and from a touch on frame 31, and a request that
// a later one in the same frame replaced: each shows its page in the first capture after its
// "loaded", in three runs at once.
TEST_F( WebPageLife, EveryViewShowsItsPageInTheCapturesAfterItsLoad )
{
	SilentServer server( "<html><body style='margin:0;background:#ff00ff'>http</body></html>" );
	ASSERT_NE( "", server.Url() );
	const std::string dir = MakeDir( "shown" );
	WriteText( dir + "/page.html", "<html><body style='margin:0;background:#00ff80'><img src='red.svg' width='60' height='60'>"
		"<div style='position:fixed;left:0;right:0;bottom:0;height:20px;background:#0000ff'></div></body></html>" );
	WriteText( dir + "/red.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'>"
		"<rect width='60' height='60' fill='#ff0000'/></svg>" );
	WriteText( dir + "/other.html", "<html><body style='margin:0;background:#00ffff'>other</body></html>" );
	WriteText( dir + "/input.jsonl", "{\"frame\":31,\"type\":\"touch\",\"phase\":\"began\",\"x\":5,\"y\":5,\"id\":1}\n"
		"{\"frame\":32,\"type\":\"touch\",\"phase\":\"ended\",\"x\":5,\"y\":5,\"id\":1}\n" );
	WriteText( dir + "/main.lua", "local server = '" + server.Url() + "'\n" + R"LUA(
display.setDefault( "background", 0, 0, 0 )
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
local kinds = {
	file = function( w ) w:request( "page.html", system.ResourceDirectory ) end,
	string = function( w ) w:load( "<html><body style='margin:0;background:#ffff00'>string</body></html>" ) end,
	http = function( w ) w:request( server ) end,
}
local function make( name, kind, x, y )
	local web = native.newWebView( x, y, 140, 100 )
	web:addEventListener( "urlRequest", function( e )
		if e.type == "loaded" then print( "loaded", name, frame ) end
	end )
	kinds[kind]( web )
	return web
end
make( "file", "file", 80, 60 )
make( "string", "string", 240, 60 )
make( "http", "http", 80, 180 )
local replaced, asked = native.newWebView( 240, 180, 140, 100 ), false
replaced:addEventListener( "urlRequest", function( e )
	if e.type ~= "loaded" then return end
	if not asked then
		asked = true
		replaced:request( "page.html", system.ResourceDirectory )
		replaced:request( "other.html", system.ResourceDirectory )
	elseif e.url:find( "other.html", 1, true ) then
		print( "loaded", "other", frame )
	end
end )
replaced:load( "<html><body>first</body></html>" )
Runtime:addEventListener( "touch", function( e )
	if e.phase ~= "began" then return end
	make( "later file", "file", 80, 300 )
	make( "later string", "string", 240, 300 )
	make( "later http", "http", 80, 420 )
end )
)LUA" );
	struct Probe { const char* view; int frame; int x, y; const char* rgb; const char* what; };
	const Probe probes[] = {
		{ "file", 3, 80, 60, "0,255,128", "the page" }, { "file", 3, 20, 25, "255,0,0", "its picture" },
		{ "file", 3, 80, 100, "0,0,255", "its footer" }, { "string", 3, 240, 60, "255,255,0", "the string" },
		{ "http", 3, 80, 180, "255,0,255", "the http page" }, { "other", 6, 240, 180, "0,255,255", "the page asked last" },
		{ "later file", 32, 80, 300, "0,255,128", "the page" }, { "later file", 32, 20, 265, "255,0,0", "its picture" },
		{ "later file", 32, 80, 340, "0,0,255", "its footer" }, { "later string", 32, 240, 300, "255,255,0", "the string" },
		{ "later http", 32, 80, 420, "255,0,255", "the http page" },
	};
	const int kRuns = 3;
	pid_t pids[kRuns];
	for ( int run = 0; run < kRuns; run++ )
	{
		const std::string tag = "run" + std::to_string( run );
		pids[run] = Start( { "--headless", "--frames", "40", "--size", "320x480", "--sandbox", MakeDir( "sandbox" + tag ),
			"--script", dir + "/input.jsonl", "--capture", "3:" + Path( tag + "-3.png" ), "--capture", "6:" + Path( tag + "-6.png" ),
			"--capture", "32:" + Path( tag + "-32.png" ), dir }, tag );
	}
	for ( int run = 0; run < kRuns; run++ )
	{
		SCOPED_TRACE( "run " + std::to_string( run ) );
		const std::string tag = "run" + std::to_string( run );
		Result r = Finish( pids[run], tag );
		EXPECT_EQ( 0, r.status ) << r.err;
		for ( const Probe& p : probes )
		{
			SCOPED_TRACE( std::string( p.view ) + ": " + p.what );
			// Its "loaded" came before the frame captured.
			const std::string loaded = std::string( "loaded\t" ) + p.view + "\t";
			const size_t at = r.out.find( loaded );
			if ( std::string::npos == at )
			{
				ADD_FAILURE() << "no " << loaded << "\n" << r.out;
				continue;
			}
			EXPECT_LT( atoi( r.out.c_str() + at + loaded.size() ), p.frame ) << r.out;
			EXPECT_EQ( p.rgb, Decode( Path( tag + "-" + std::to_string( p.frame ) + ".png" ) ).At( p.x, p.y ) );
		}
	}
}

// A game that leaks files until only a few descriptors are left, then makes a web view (the
// engine not started yet, or running with a page loaded): the view's load gets a urlRequest
// error (too many open files) and the run a warning, in a window as headless; once the game
// closed its files, the view loads its page; the run ends with the game's status. lumora
// runs with a limit of 256 descriptors. (With fewer than 3 left, a sanitizer build's own
// checks fail: they take a pipe.)
TEST_F( WebPageLife, AWebViewWithFewDescriptorsLeftAnswersAnError )
{
	const char kGame[] = R"LUA(
local data = system.pathForFile( "data.txt", system.ResourceDirectory )
local held = {}
-- Opens the data file until no descriptor is left, then closes free of them.
local function leaveFree( free )
	while true do
		local f = io.open( data, "r" )
		if not f then break end
		held[#held + 1] = f
	end
	for i = 1, free do
		held[#held]:close()
		held[#held] = nil
	end
end
local html = "<html><body style='background:#00ff80'>page</body></html>"
local function newView( name, loaded )
	local view = native.newWebView( 100, 100 + #name, 100, 50 )
	view:addEventListener( "urlRequest", function( e )
		if e.errorCode then
			print( name, "error", e.errorCode, e.errorMessage, e.url )
			for _, f in ipairs( held ) do f:close() end
			held = {}
			view:load( html )
		elseif e.type == "loaded" then
			print( name, "loaded" )
			loaded()
		end
	end )
	view:load( html )
end
local function done() os.exit( 7 ) end
if RUNNING then
	newView( "first", function() leaveFree( FREE ) newView( "second", done ) end )
else
	leaveFree( FREE )
	newView( "view", done )
end
)LUA";
	struct Case { const char* name; int free; bool running; bool window; };
	const Case cases[] = {
		{ "3 left", 3, false, false },
		{ "4 left", 4, false, false },
		{ "6 left", 6, false, false },
		{ "6 left, window", 6, false, true },
		{ "6 left, engine running", 6, true, false },
		{ "20 left, engine running, window", 20, true, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		if ( c.window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
		}
		const std::string dir = MakeDir( "few" + std::to_string( &c - cases ) );
		WriteText( dir + "/data.txt", "data\n" );
		std::string game = kGame;
		game.insert( 0, "local FREE, RUNNING = " + std::to_string( c.free ) + ", " + ( c.running ? "true" : "false" ) + "\n" );
		WriteText( dir + "/main.lua", game );
		Result r = RunGame( dir, c.window, { "--frames", "100000" }, { "prlimit", "--nofile=256" } );
		EXPECT_EQ( 7, r.status ) << r.out << r.err;
		const std::string name = c.running ? "second" : "view";
		EXPECT_EQ( std::string( c.running ? "first\tloaded\n" : "" ) + name + "\terror\t24\tToo many open files\tabout:blank\n"
			+ name + "\tloaded\n", r.out ) << r.err;
		EXPECT_NE( std::string::npos, r.err.find( "lumora: warning: the web view cannot load 'about:blank': too many files are open" ) )
			<< r.err;
		EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
	}
}

} // namespace
