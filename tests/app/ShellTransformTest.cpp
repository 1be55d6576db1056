// Shell transforms: the find/insert-after and find/replace rules on their own (a table of
// texts, including the loop limit), and end to end through lumora, where a game defines
// transforms with graphics.defineShellTransform and effects that name them; the saved frame
// shows the rewritten shell's colours, and the game's log the answers and errors.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include "Display/Shader/Rtt_ShellTransform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Rtt::ShellTransform;

std::string
Repeat( const std::string& s, int n )
{
	std::string result;
	for ( int i = 0; i < n; i++ ) { result += s; }
	return result;
}

TEST( ShellTransformRules, RewriteTheirShellsInPriorityOrderAndStopLooping )
{
	const std::string error = ShellTransform::kTooManyLoops;
	struct Case
	{
		const char* what;
		std::vector< ShellTransform::Rule > insertAfter;
		std::vector< ShellTransform::Rule > replace;
		std::string text;
		std::string expected;
	};
	const Case cases[] =
	{
		{ "insert after the first match", { { "b", "X", 0 } }, {}, "abcb", "abXcb" },
		{ "insert at the end of the text", { { "cb", "X", 0 } }, {}, "abcb", "abcbX" },
		{ "empty find inserts at the start", { { "", "X", 0 } }, {}, "abc", "Xabc" },
		{ "find not there", { { "z", "X", 0 } }, {}, "abc", "abc" },
		{ "find longer than the text", { { "abcd", "X", 0 } }, {}, "abc", "abc" },
		{ "inserts run by ascending priority", { { "bY", "Z", 2 }, { "b", "Y", 1 } }, {}, "ab", "abYZ" },
		{ "equal priorities keep their order", { { "b", "Y", 0 }, { "b", "Z", 0 } }, {}, "ab", "abZY" },
		{ "replace every match", {}, { { "a", "b", 0 } }, "a.a.a", "b.b.b" },
		{ "replace with nothing", {}, { { "ab", "", 0 } }, "xabyab", "xy" },
		{ "replaces run by ascending priority", {}, { { "c", "d", 1 }, { "a", "c", 0 } }, "a", "d" },
		{ "inserts run before replaces", { { "a", "b", 0 } }, { { "ab", "X", 0 } }, "a", "X" },
		// The loop limit: 11 matches in a row at one position, or 100 matches in all.
		{ "same position: the 11th match is the error", {}, { { "a", "aa", 0 } }, "a", error + Repeat( "a", 10 ) },
		{ "new positions: the 100th match is the error", {}, { { "a", "ba", 0 } }, "a", Repeat( "b", 99 ) + error },
		{ "empty find: ten inserts, then the error", {}, { { "", "x", 0 } }, "ab", error + Repeat( "x", 10 ) + "ab" },
		{ "99 separate matches are all replaced", {}, { { "a", "b", 0 } }, Repeat( "a", 99 ), Repeat( "b", 99 ) },
		{ "the 100th separate match is the error", {}, { { "a", "b", 0 } }, Repeat( "a", 100 ), Repeat( "b", 99 ) + error },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		ShellTransform transform;
		transform.AddEntry( { "fragmentSource", c.insertAfter, c.replace } );
		std::string text = c.text;
		EXPECT_TRUE( transform.Rewrite( "fragmentSource", text ) );
		EXPECT_EQ( c.expected, text );

		// Only the named source is rewritten.
		std::string other = c.text;
		EXPECT_FALSE( transform.Rewrite( "vertexSource", other ) );
		EXPECT_FALSE( transform.Rewrite( nullptr, other ) );
		EXPECT_EQ( c.text, other );
	}
}

TEST( ShellTransformRules, EntriesForTheSameSourceApplyInTurn )
{
	ShellTransform transform;
	transform.AddEntry( { "vertexSource", {}, { { "a", "b", 0 } } } );
	transform.AddEntry( { "fragmentSource", {}, { { "b", "z", 0 } } } );
	transform.AddEntry( { "vertexSource", {}, { { "b", "c", 0 } } } );
	std::string vertex = "ab", fragment = "ab";
	EXPECT_TRUE( transform.Rewrite( "vertexSource", vertex ) );
	EXPECT_TRUE( transform.Rewrite( "fragmentSource", fragment ) );
	EXPECT_EQ( "cc", vertex );
	EXPECT_EQ( "az", fragment );
}

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class ShellTransforms : public ProgramRunner::LumoraProgram
{
};

TEST_F( ShellTransforms, RewriteTheShellsOfTheEffectsThatNameThem )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/shelltransform";
	const std::string f1Path = Path( "f1.png" ), f2Path = Path( "f2.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--capture", "1:" + f1Path, "--capture", "2:" + f2Path, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "shelltransform.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( f1Path ), f2 = Decode( f2Path );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 320u, f2.width );
	const FrameProbe::Probe probes[] =
	{
		// The kernel's (1, SHELL_GREEN, 0): green 0.8 from the inserts in priority order,
		// red and blue swapped by the replace rule. Without them the kernel would not
		// compile and the green fill would show.
		{ "transformed shell", 160, 100, "0,204,255", "0,204,255" },
		// The looping rule's error directive: the default program draws the magenta fill
		// instead of the kernel's blue.
		{ "loop limit", 160, 300, "255,0,255", "255,0,255" },
		// Effects whose transform is unknown, or whose key is not a string, draw their
		// kernel's yellow untransformed.
		{ "no transforms registered", 40, 440, "255,255,0", "255,255,0" },
		{ "key not a string", 80, 440, "255,255,0", "255,255,0" },
		{ "unknown transform", 120, 440, "255,255,0", "255,255,0" },
		{ "outside", 10, 10, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( f1, f2, probes );
}

} // namespace
