// The web view end to end: native.newWebView over the host's web engine in a headless run,
// its "urlRequest" events and the pages in captured frames at the object's place.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
