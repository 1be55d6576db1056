// What the keeper writes on a terminal for one stream of the game's output: every control
// character but line feed and tab as \xHH, the C1 controls in UTF-8 too, and each byte of no
// valid UTF-8 sequence (lone C1 bytes, cut or overlong sequences, surrogates); other text,
// UTF-8 included, as it is, also when a piece of output ends within a character, which is
// then held until the next piece completes it or the stream ends.
#include "platform/host/process/Rtt_HostOutputRelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Rtt::HostOutputRelay;

namespace
{

// The text escaped as the relay receives it, in pieces.
std::string
Escaped( const std::vector< std::string >& pieces )
{
	std::string out;
	HostOutputRelay::Held held;
	for ( const std::string& piece : pieces ) { HostOutputRelay::Escape( piece.data(), piece.size(), out, held ); }
	HostOutputRelay::Escape( nullptr, 0, out, held );
	return out;
}

TEST( HostOutputRelay, ControlCharactersAreShownEscaped )
{
	struct Case
	{
		std::vector< std::string > pieces;
		std::string shown;
	};
	for ( const Case& c : std::vector< Case >{
		{ { "plain text\tand a tab\n" }, "plain text\tand a tab\n" },
		{ { "\x1b]52;c;dG91Y2g=\a" }, "\\x1b]52;c;dG91Y2g=\\x07" },
		{ { "\x1b]0;title\x1b\\" }, "\\x1b]0;title\\x1b\\" },
		{ { "\r\b\x7f" }, "\\x0d\\x08\\x7f" },
		{ { std::string( "a\0b", 3 ) }, "a\\x00b" },
		{ { "\xc2\x9b" "31m" }, "\\xc2\\x9b31m" },
		{ { "caf\xc3\xa9 \xc2\xa9 \xe2\x82\xac" }, "caf\xc3\xa9 \xc2\xa9 \xe2\x82\xac" },
		{ { "ab\xc2", "\x9d" "0;x" }, "ab\\xc2\\x9d0;x" },
		{ { "ab\xc2", "\xa9" }, "ab\xc2\xa9" },
		// Single bytes 0x80 to 0x9f: 8-bit CSI, OSC, DCS and string terminator.
		{ { "\x9b" "31m \x9d" "0;owned\x9c \x90q\x9c" }, "\\x9b31m \\x9d0;owned\\x9c \\x90q\\x9c" },
		// Bytes that begin nothing or break off a sequence; the byte that broke it off
		// counts on its own.
		{ { "\xc0\xaf \xff \xe2\x82x \xe2\xc2\x9b" }, "\\xc0\\xaf \\xff \\xe2\\x82x \\xe2\\xc2\\x9b" },
		// Overlong, surrogate and past U+10FFFF, at the second byte.
		{ { "\xe0\x9f\x80 \xed\xa0\x80 \xf4\x90\x80\x80" },
			"\\xe0\\x9f\\x80 \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80" },
		{ { "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf" }, "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf" },
		// A euro sign and an emoji split across pieces come whole.
		{ { "\xe2", "\x82", "\xac", "!\xf0\x9f", "\x98\x80" }, "\xe2\x82\xac!\xf0\x9f\x98\x80" },
		{ { "end\xc2" }, "end\\xc2" },
		{ { "end\xf0\x9f\x98" }, "end\\xf0\\x9f\\x98" } } )
	{
		SCOPED_TRACE( c.shown );
		EXPECT_EQ( c.shown, Escaped( c.pieces ) );
	}
}

} // namespace
