// What the keeper writes on a terminal for the game's output: every control character but
// line feed and tab as \xHH, the C1 controls in UTF-8 too, also when a piece of output ends
// between their two bytes; other text, UTF-8 included, as it is.
#include "platform/host/Rtt_HostOutputRelay.h"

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
	int carry = -1;
	for ( const std::string& piece : pieces ) { HostOutputRelay::Escape( piece.data(), piece.size(), out, carry ); }
	HostOutputRelay::Escape( nullptr, 0, out, carry );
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
		{ { "end\xc2" }, "end\xc2" } } )
	{
		SCOPED_TRACE( c.shown );
		EXPECT_EQ( c.shown, Escaped( c.pieces ) );
	}
}

} // namespace
