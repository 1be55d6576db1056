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
