// The engine string: hashes, path rules, trimming, borrowed values, and the C-string helpers.
#include "Core/Rtt_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Rtt;

namespace
{

// nullptr in a table stands for "unset".
std::string Value( const String& s )
{
	// Keeps unset apart from an empty string, and avoids building a std::string from a null
	// pointer, which is undefined.
	return s.GetString() ? s.GetString() : "<unset>";
}

} // namespace

TEST( StringHash, KnownValuesAndSignExtendedBytes )
{
	struct Case { const char* text; U32 h32; U64 h64; };
	// The values follow FNV-1, which multiplies by the prime before mixing in the byte. For "a",
	// 0x811C9DC5 times 0x01000193 keeps the low 32 bits 0x050C5D1F, and XOR with 0x61 gives
	// 0x050C5D7E. Swapping the two steps would change every non-empty row.
	const Case cases[] =
	{
		{ nullptr, 0x811C9DC5u, 0xCBF29CE484222325ull }, // unset: the offset basis
		{ "", 0x811C9DC5u, 0xCBF29CE484222325ull },
		{ "a", 0x050C5D7Eu, 0xAF63BD4C8601B7BEull },
		{ "foobar", 0x31F0B262u, 0x340D8765A4DDA9C2ull },
		// 0xE9 mixes in as 0xFFFFFFE9 (an unsigned byte would give 0x050C5DF6).
		{ "\xE9", 0xFAF3A2F6u, 0x509C42B379FE4836ull },
		{ "caf\xC3\xA9", 0xD682F171u, 0xCEEAAEB38A06FEF1ull },
	};
	for ( const Case& c : cases )
	{
		String s;
		s.Set( c.text );
		EXPECT_EQ( c.h32, s.Hash() ) << ( c.text ? c.text : "<unset>" );
		EXPECT_EQ( c.h64, s.Hash64() ) << ( c.text ? c.text : "<unset>" );
		// The static form must agree with the member, including for null, which hashes like an
		// empty string.
		EXPECT_EQ( c.h32, String::Hash( c.text ) );
	}
}

TEST( StringPath, AppendPathComponent )
{
	struct Case { const char* base; const char* component; const char* expected; };
	// Joining leaves one separator between the parts unless the component brings more of its own.
	// An empty or unset base adds none, so "b" stays relative, but a base of "/" must still give
	// "/b" even though stripping its separator leaves nothing. A null component changes nothing,
	// while an empty one still ends the path with a separator.
	const Case cases[] =
	{
		{ "a", "b", "a/b" },
		{ "a/", "/b", "a/b" },
		{ "a", "/b", "a/b" },
		{ "a/", "b", "a/b" },
		{ "", "b", "b" },
		{ nullptr, "b", "b" },
		{ nullptr, "/b", "/b" },
		{ "a//", "//b", "a//b" }, // every trailing separator goes, the text is kept whole
		{ "a", "", "a/" },
		{ "a/", "", "a/" },
		{ "a", nullptr, "a" },
		{ "/", "b", "/b" },
		{ "dir/sub", "file.txt", "dir/sub/file.txt" },
	};
	for ( const Case& c : cases )
	{
		String s( c.base );
		s.AppendPathComponent( c.component );
		EXPECT_EQ( c.expected, Value( s ) ) << "base " << ( c.base ? c.base : "<unset>" ) << " + "
			<< ( c.component ? c.component : "<null>" );
	}
}

TEST( StringPath, AppendSeparatorRemoveAndLastComponent )
{
	struct Case { const char* text; const char* withSeparator; const char* removed; const char* last; };
	// In "a/b//" the trailing separators do not count as an empty component: removal drops them
	// together with "b", leaving "a". Text without a separator is left whole by removal, and "/a"
	// shrinks to an empty string rather than to "/".
	const Case cases[] =
	{
		{ "a/b/c", "a/b/c/", "a/b", "c" },
		{ "a/b//", "a/b//", "a", "b" },
		{ "abc", "abc/", "abc", "abc" },
		{ "/a", "/a/", "", "a" },
		{ "", "", "", nullptr },
		{ nullptr, "", "<unset>", nullptr }, // a separator on an unset String leaves it set and empty
	};
	for ( const Case& c : cases )
	{
		String s1( c.text );
		s1.AppendPathSeparator();
		EXPECT_EQ( c.withSeparator, Value( s1 ) ) << ( c.text ? c.text : "<unset>" );

		String s2( c.text );
		s2.RemoveLastPathComponent();
		EXPECT_EQ( c.removed, Value( s2 ) ) << ( c.text ? c.text : "<unset>" );

		String s3( c.text );
		// For "a/b//" the expected answer is "b" without its separators, so a plain pointer into
		// the untouched text would not do: it would read "b//".
		const char* last = s3.GetLastPathComponent();
		if ( c.last ) { ASSERT_NE( nullptr, last ); EXPECT_STREQ( c.last, last ); }
		else { EXPECT_EQ( nullptr, last ); }
	}
}

TEST( StringTrim, LeftRightBoth )
{
	struct Case { const char* text; const char* set; const char* left; const char* right; const char* both; };
	// The second string is a set of characters, not a sequence, so a space and a tab are stripped
	// in any mix. Trimming stops at the first character outside the set, which keeps the inner
	// space of "ab c".
	const Case cases[] =
	{
		{ "  ab c \t", " \t", "ab c \t", "  ab c", "ab c" },
		{ "xxyxx", "x", "yxx", "xxy", "y" },
		{ "    ", " ", "", "", "" }, // everything removed: an owned empty string
		{ "abc", "", "abc", "abc", "abc" }, // empty set changes nothing
		{ "abc", nullptr, "abc", "abc", "abc" },
		{ nullptr, " ", "<unset>", "<unset>", "<unset>" },
	};
	for ( const Case& c : cases )
	{
		// The trims modify the String in place, so each one needs a fresh copy of the text.
		String l( c.text ), r( c.text ), b( c.text );
		l.TrimLeft( c.set );
		r.TrimRight( c.set );
		b.Trim( c.set );
		// The unset row streams a null pointer here; gtest prints that as (null).
		EXPECT_EQ( c.left, Value( l ) ) << c.text;
		EXPECT_EQ( c.right, Value( r ) ) << c.text;
		EXPECT_EQ( c.both, Value( b ) ) << c.text;
	}
}

TEST( StringValue, BorrowedTextIsNeverWritten )
{
	// A writable array rather than a literal, so that a stray write would show up as changed text
	// in the checks below.
	char buffer[] = "base";
	String s;
	s.SetReference( buffer );
	EXPECT_EQ( buffer, s.GetString() ); // the value is the borrowed pointer itself

	// The first change has to move the text into a buffer the String owns; writing in place would
	// also run past the five bytes of the array.
	s.Append( "/x" );
	EXPECT_STREQ( "base/x", s.GetString() );
	EXPECT_STREQ( "base", buffer );
	EXPECT_NE( buffer, s.GetString() );

	String t;
	t.SetReference( buffer );
	// Trimming only shortens the text, so ending it early in place would look right from the
	// String's side; the check on buffer catches that.
	t.TrimRight( "e" );
	EXPECT_STREQ( "bas", t.GetString() );
	EXPECT_STREQ( "base", buffer );

	String u;
	u.SetReference( buffer );
	u.AppendPathComponent( "y" );
	EXPECT_STREQ( "base/y", u.GetString() );
	EXPECT_STREQ( "base", buffer );
}

TEST( StringValue, SetAppendAndReserve )
{
	String s( "hello" );
	// Freeing the old buffer before reading the argument would leave the argument dangling, as it
	// points to that same buffer.
	s.Set( s.GetString() ); // its own buffer: kept as is
	EXPECT_STREQ( "hello", s.GetString() );

	// The source now overlaps the destination, so it must be read before the old text is released
	// or overwritten.
	s.Set( s.GetString() + 2 ); // text inside the owned buffer
	EXPECT_STREQ( "llo", s.GetString() );

	// If the buffer is reallocated to grow, the argument's old address goes stale, so the source
	// needs care here too.
	s.Append( s.GetString() ); // appending itself
	EXPECT_STREQ( "llollo", s.GetString() );

	// Null makes the String unset, which is a different state from holding "".
	s.Set( nullptr );
	EXPECT_FALSE( s.IsSet() );
	s.Append( "x" ); // unset counts as empty
	EXPECT_STREQ( "x", s.GetString() );

	char* p = s.Reserve( 3 );
	// Only three characters are copied and no terminator, so Reserve must already have placed one
	// after them. It also discards the old "x" and makes the length 3 at once.
	memcpy( p, "abc", 3 );
	EXPECT_STREQ( "abc", s.GetString() );
	EXPECT_EQ( 3u, s.GetLength() );
}

TEST( StringValue, CopiesAreIndependent )
{
	String a( "one" );
	String b( a );
	b.Append( "two" );
	EXPECT_STREQ( "one", a.GetString() );
	EXPECT_STREQ( "onetwo", b.GetString() );

	String c;
	c = b;
	// Changing the source after the assignment shows that c holds its own text and not a shared
	// buffer.
	b.Set( "changed" );
	EXPECT_STREQ( "onetwo", c.GetString() );

	String d( std::move( c ) );
	EXPECT_STREQ( "onetwo", d.GetString() );
	// A move must leave the source unset, not merely empty.
	EXPECT_FALSE( c.IsSet() );
}

TEST( CStringHelpers, NullSafeComparisons )
{
	struct Case { const char* a; const char* b; int sign; int signNoCase; };
	// Null sorts before every string, even the empty one, and equals only null. "ABC" sorts before
	// "abc" because capitals have lower character codes, until case is ignored.
	const Case cases[] =
	{
		{ nullptr, nullptr, 0, 0 },
		{ nullptr, "", -1, -1 },
		{ "", nullptr, 1, 1 },
		{ "abc", "abd", -1, -1 },
		{ "ABC", "abc", -1, 0 },
		{ "b", "a", 1, 1 },
	};
	// Only the sign of a comparison is relied on, since its size may vary between libraries. For
	// example, 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
	auto sign = []( int v ) { return ( v > 0 ) - ( v < 0 ); };
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.sign, sign( Rtt_StringCompare( c.a, c.b ) ) );
		EXPECT_EQ( c.signNoCase, sign( Rtt_StringCompareNoCase( c.a, c.b ) ) );
	}
}

TEST( CStringHelpers, PrefixSuffixAndEmpty )
{
	struct Case { const char* text; const char* affix; bool ends; bool endsNoCase; bool starts; };
	// An empty affix matches any text that is set, while null on either side never matches. In the
	// fourth row the affix has 9 characters against 3, so the lengths must be compared before
	// stepping back from the end of the text.
	const Case cases[] =
	{
		{ "image.PNG", ".png", false, true, false },
		{ "image.png", ".png", true, true, false },
		{ "image.png", "image", false, false, true },
		{ "png", "image.png", false, false, false }, // affix longer than text
		{ "abc", "", true, true, true },
		{ nullptr, "a", false, false, false },
		{ "a", nullptr, false, false, false },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.ends, Rtt_StringEndsWith( c.text, c.affix ) );
		EXPECT_EQ( c.endsNoCase, Rtt_StringEndsWithNoCase( c.text, c.affix ) );
		EXPECT_EQ( c.starts, Rtt_StringStartsWith( c.text, c.affix ) );
	}
	EXPECT_TRUE( Rtt_StringIsEmpty( nullptr ) );
	EXPECT_TRUE( Rtt_StringIsEmpty( "" ) );
	EXPECT_FALSE( Rtt_StringIsEmpty( " " ) );
}

TEST( StringArray, ElementsAndRange )
{
	StringArray array( nullptr );
	// Reserve sets the length itself, not just the capacity, so the three elements can be read
	// immediately.
	array.Reserve( 3 );
	EXPECT_EQ( 3, array.GetLength() );
	EXPECT_EQ( nullptr, array.GetElement( 0 ) ); // reserved elements are empty

	array.SetElement( 0, "zero" );
	array.SetElement( 2, "two" );
	// Index 3 is one past the end and -1 lies before the start; both writes are dropped without
	// growing the array.
	array.SetElement( 3, "ignored" );
	array.SetElement( -1, "ignored" );
	EXPECT_STREQ( "zero", array.GetElement( 0 ) );
	EXPECT_EQ( nullptr, array.GetElement( 1 ) );
	EXPECT_STREQ( "two", array.GetElement( 2 ) );
	EXPECT_EQ( nullptr, array.GetElement( 3 ) );
	EXPECT_EQ( nullptr, array.GetElement( -1 ) );

	array.Reserve( 1 ); // replaces the contents
	EXPECT_EQ( 1, array.GetLength() );
	EXPECT_EQ( nullptr, array.GetElement( 0 ) );
}

TEST( FixedArray, FilledAndBounded )
{
	U32Array words( nullptr, 5, 0xDEADBEEFu );
	// A second element width checks that filling and indexing step by the size of the element.
	U16Array halves( nullptr, 2, 7 );
	EXPECT_EQ( 5u, words.Count() );
	for ( U32 i = 0; i < words.Count(); i++ ) { EXPECT_EQ( 0xDEADBEEFu, *words.At( i ) ); }
	*words.At( 4 ) = 1;
	EXPECT_EQ( 1u, *words.At( 4 ) );
	EXPECT_TRUE( words.IsValidIndex( 4 ) );
	EXPECT_FALSE( words.IsValidIndex( 5 ) );
	// At answers null from the count onward, so a caller with an unchecked index must test the
	// pointer before using it.
	EXPECT_EQ( nullptr, words.At( 5 ) );
	EXPECT_EQ( 7, *halves.At( 1 ) );
	EXPECT_EQ( nullptr, halves.At( 2 ) );
}
