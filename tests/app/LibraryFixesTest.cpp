// The embedded Lua libraries through the lumora program: scene changes that overlap or fail,
// callbacks that raise inside the timer and transition libraries, and finished tweens. Each
// game's output is compared with its expected log; scene changes are also checked on
// captured frames.
#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

using ProgramRunner::kGames;
using ProgramRunner::kExpected;

// The output without the engine's own error reports (their traceback lines depend on the
// libraries' internals); the games print what their unhandledError listeners receive. A
// report is its "ERROR:" line and the log lines of its message and traceback after it.
std::string
WithoutErrorReports( const std::string& out )
{
	std::string kept;
	size_t start = 0;
	bool inReport = false;
	while ( start < out.size() )
	{
		size_t end = out.find( '\n', start );
		end = ( std::string::npos == end ) ? out.size() : end + 1;
		const bool log = 0 == out.compare( start, 8, "lumora: " );
		const bool marked = 0 == out.compare( start, 14, "lumora: ERROR:" ) || 0 == out.compare( start, 16, "lumora: WARNING:" );
		if ( 0 == out.compare( start, 14, "lumora: ERROR:" ) ) { inReport = true; }
		else if ( ! log || marked ) { inReport = false; }
		if ( ! inReport ) { kept.append( out, start, end - start ); }
		start = end;
	}
	return kept;
}

class LibraryFixes : public ProgramRunner::LumoraProgram
{
};

TEST_F( LibraryFixes, GamesPrintWhatTheirExpectedLogsSay )
{
	struct Case { const char* name; const char* frames; bool errors; };
	const Case cases[] = {
		{ "scenerace", "95", false }, // a scene change taking over from a running one
		{ "scenefailure", "25", false }, // scenes that fail to load or to create
		{ "callbackerrors", "60", true }, // raising tween callbacks and timer listeners
		{ "raisedoneshot", "35", true }, // a one-shot timer whose listener raised stays finished
		{ "finishedtween", "20", false }, // completed tweens send no onCancel
		{ "nonfinitetween", "20", false }, // NaN and infinities end a transition before it starts
		{ "transitionargs", "20", false }, // arguments of the wrong type raise at the call
		{ "listenererrors", "10", true }, // raising touch, tap, key and frame listeners
		{ "listenermistakes", "1", false }, // listeners of the wrong type, targets of a game's own events
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string game = kGames + c.name;
		std::vector< std::string > args = { "--headless", "--frames", c.frames };
		std::string script = game + "/input.jsonl";
		if ( 0 == access( script.c_str(), R_OK ) ) { args.insert( args.end(), { "--script", script } ); }
		args.push_back( game );
		Result r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.name + ".log" ), c.errors ? WithoutErrorReports( r.out ) : r.out );
		EXPECT_EQ( "", r.err );
	}
}

TEST_F( LibraryFixes, OnlyTheSceneOfTheLastChangeIsOnScreen )
{
	// Frame 45: A (red) took over from a fade to C (green) over B (blue). Frame 90: B slid in
	// over a cross-fade to C that it interrupted.
	std::string first = Path( "45.png" ), last = Path( "90.png" );
	Result r = Lumora( { "--headless", "--frames", "91", "--capture", "45:" + first,
		"--capture", "90:" + last, kGames + "scenerace" } );
	ASSERT_EQ( 0, r.status ) << r.err;

	struct Case { std::string png; int r, g, b; };
	for ( const Case& c : { Case{ first, 255, 0, 0 }, Case{ last, 0, 0, 255 } } )
	{
		SCOPED_TRACE( c.png );
		std::string bytes = ReadText( c.png );
		Rtt::HostImage::Pixels pixels;
		std::string error;
		ASSERT_TRUE( Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error ) ) << error;
		ASSERT_GE( pixels.channels, 3u );
		const unsigned probes[][2] = { { 5, 5 }, { pixels.width / 2, pixels.height / 2 }, { pixels.width - 5, pixels.height - 5 } };
		for ( const auto& probe : probes )
		{
			const unsigned char* p = pixels.data.get() + ( (size_t)probe[1] * pixels.width + probe[0] ) * pixels.channels;
			SCOPED_TRACE( testing::Message() << probe[0] << "," << probe[1] << ": " << int( p[0] ) << " " << int( p[1] ) << " " << int( p[2] ) );
			EXPECT_NEAR( c.r, p[0], 2 );
			EXPECT_NEAR( c.g, p[1], 2 );
			EXPECT_NEAR( c.b, p[2], 2 );
		}
	}
}

} // namespace
