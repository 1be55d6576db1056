// What the keeper writes on a terminal for one stream of the game's output: every control
// character but line feed and tab as \xHH, the C1 controls in UTF-8 too, the characters that
// move the text around them, and each byte of no valid UTF-8 sequence (lone C1 bytes, cut or
// overlong sequences, surrogates); other text, UTF-8 included, as it is, also when a piece of
// output ends within a character, which is then held until the next piece completes it or
// the stream ends. For a terminal of one byte a character, no byte from 0x80 to 0x9f passes.
#include "platform/host/process/Rtt_HostOutputRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

using Rtt::HostOutputRelay;

namespace
{

// The text escaped as the relay receives it, in pieces, for a UTF-8 terminal or an 8-bit one.
std::string
Escaped( const std::vector< std::string >& pieces, bool utf8 = true )
{
	std::string out;
	HostOutputRelay::Held held;
	for ( const std::string& piece : pieces ) { HostOutputRelay::Escape( piece.data(), piece.size(), out, held, utf8 ); }
	HostOutputRelay::Escape( nullptr, 0, out, held, utf8 );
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
		{ { "end\xf0\x9f\x98" }, "end\\xf0\\x9f\\x98" },
		// What moves the text around it: an override, marks, an isolate, the line and
		// paragraph separators, also split across pieces; their neighbours pass.
		{ { "\xe2\x80\xaetxt.exe \xe2\x80\x8f\xd8\x9c \xe2\x81\xa6" }, "\\xe2\\x80\\xaetxt.exe \\xe2\\x80\\x8f\\xd8\\x9c \\xe2\\x81\\xa6" },
		{ { "a\xe2\x80", "\xa8" "b\xe2\x80\xa9" }, "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9" },
		{ { "\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa" }, "\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa" } } )
	{
		SCOPED_TRACE( c.shown );
		EXPECT_EQ( c.shown, Escaped( c.pieces ) );
	}
}

// For a terminal of one byte a character, a UTF-8 character holding a byte from 0x80 to 0x9f
// (which it takes for a C1 control: c3 9d for an OSC) is shown escaped whole, also split
// across pieces; one without such a byte passes as it is.
TEST( HostOutputRelay, EightBitTerminalsGetNoC1Byte )
{
	struct Case
	{
		std::vector< std::string > pieces;
		std::string shown;
	};
	for ( const Case& c : std::vector< Case >{
		{ { "\xc3\x9d" "0;title\xc3\x9c" }, "\\xc3\\x9d0;title\\xc3\\x9c" },
		{ { "\xe2\x80\x9b" "31m \xe2\x82\xac \xf0\x9f\x98\x80" }, "\\xe2\\x80\\x9b31m \\xe2\\x82\\xac \\xf0\\x9f\\x98\\x80" },
		{ { "\xe2", "\x80", "\x9b!" }, "\\xe2\\x80\\x9b!" },
		{ { "caf\xc3\xa9 \xc2\xa9 \xe4\xb8\xad \xf0\xa0\xa0\xa0" }, "caf\xc3\xa9 \xc2\xa9 \xe4\xb8\xad \xf0\xa0\xa0\xa0" },
		{ { "\x9b" "31m \xc2\x9b \xe2\x80\xae\n" }, "\\x9b31m \\xc2\\x9b \\xe2\\x80\\xae\n" } } )
	{
		SCOPED_TRACE( c.shown );
		std::string shown = Escaped( c.pieces, false );
		EXPECT_EQ( c.shown, shown );
		EXPECT_TRUE( std::none_of( shown.begin(), shown.end(), []( char b ) { return (unsigned char)b >= 0x80 && (unsigned char)b <= 0x9f; } ) );
	}
}

// A locale name that is not installed here: a UTF-8 one, as a user's settings may name it.
std::string
UninstalledUtf8Locale()
{
	for ( const char* name : { "en_US.UTF-8", "xx_XX.UTF-8" } )
	{
		locale_t locale = newlocale( LC_CTYPE_MASK, name, (locale_t)0 );
		if ( ! locale ) { return name; }
		freelocale( locale );
	}
	return std::string();
}

// The terminal's character set is the one of the locale the C library loads from LC_ALL,
// else LC_CTYPE, else LANG (an empty variable counts as unset): a UTF-8 name of a locale that
// is not installed leaves the C locale, which is no UTF-8 terminal.
TEST( HostOutputRelay, TheLoadedLocaleTellsAUtf8Terminal )
{
	const std::string missing = UninstalledUtf8Locale();
	ASSERT_FALSE( missing.empty() ) << "every locale tried is installed";
	struct Case
	{
		const char* all;
		const char* ctype;
		const char* lang;
		bool utf8;
	};
	const char* const kNames[] = { "LC_ALL", "LC_CTYPE", "LANG" };
	std::vector< std::pair< std::string, const char* > > before;
	for ( const char* name : kNames ) { before.emplace_back( name, getenv( name ) ? strdup( getenv( name ) ) : nullptr ); }
	for ( const Case& c : std::vector< Case >{
		{ nullptr, nullptr, "C.UTF-8", true },
		{ nullptr, nullptr, "C.utf8", true },
		{ nullptr, "C.UTF-8", "C", true },
		{ "", "", "C.UTF-8", true },
		{ nullptr, nullptr, missing.c_str(), false },
		{ missing.c_str(), nullptr, "C.UTF-8", false },
		{ "C", nullptr, "C.UTF-8", false },
		{ nullptr, "POSIX", "C.UTF-8", false },
		{ nullptr, nullptr, nullptr, false } } )
	{
		SCOPED_TRACE( std::string( c.all ? c.all : "-" ) + " " + ( c.ctype ? c.ctype : "-" ) + " " + ( c.lang ? c.lang : "-" ) );
		const char* values[] = { c.all, c.ctype, c.lang };
		for ( size_t i = 0; i < 3; i++ )
		{
			if ( values[i] ) { setenv( kNames[i], values[i], 1 ); }
			else { unsetenv( kNames[i] ); }
		}
		EXPECT_EQ( c.utf8, HostOutputRelay::LocaleIsUtf8() );
	}
	for ( const auto& variable : before )
	{
		if ( variable.second ) { setenv( variable.first.c_str(), variable.second, 1 ); }
		else { unsetenv( variable.first.c_str() ); }
		free( const_cast< char* >( variable.second ) );
	}
	setlocale( LC_ALL, "C" );
}

} // namespace
