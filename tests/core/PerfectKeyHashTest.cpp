// The collision-free key table: every key finds its own index, anything else -1,
// including keys shorter than the shared prefix, and lists no table can serve.
#include "Core/Rtt_PerfectKeyHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// A key's position here is the answer Lookup must give, so inserting or moving an entry also
// changes the literal 12 and 16 expected below for contentBounds and stageBounds.
const char* const kDisplayKeys[] =
{
	"x", "y", "xScale", "yScale", "rotation", "alpha", "isVisible", "isHitTestable",
	"width", "height", "contentWidth", "contentHeight", "contentBounds#", "anchorX", "anchorY",
	"parent", "stageBounds#", "maskX", "maskY", "maskScaleX", "maskScaleY", "maskRotation",
	"isHitTestMasked", "blendMode", "fill", "stroke", "strokeWidth", "path", "effect",
	"_properties", "toFront", "toBack", "removeSelf", "setMask", "translate", "scale",
	"rotate", "localToContent", "contentToLocal", "addEventListener", "removeEventListener",
	"dispatchEvent", "anchorChildren", "numChildren", "insert", "remove", "_defaultAnchorX",
	"isVisibleChildren", "strokeColor", "fillColor", "name", "tag",
};
const U32 kDisplayKeyCount = sizeof( kDisplayKeys ) / sizeof( kDisplayKeys[0] );

// The text a key is matched as: one trailing punctuation character dropped.
std::string Stored( const char* key )
{
	std::string s( key );
	// Only the last character is examined, so "contentBounds#" becomes "contentBounds" while
	// "_properties" keeps its underscore. The empty check must come first because back() on an
	// empty string is undefined, and the cast keeps negative char values away from ispunct.
	if ( ! s.empty() && ispunct( (unsigned char)s.back() ) ) { s.pop_back(); }
	return s;
}

void ExpectEveryKeyFindsItself( const PerfectKeyHash& hash, const char* const* keys, U32 count )
{
	for ( U32 i = 0; i < count; i++ )
	{
		// The temporary string lives until the end of this full expression, long enough for Lookup
		// to read its characters.
		EXPECT_EQ( (S32)i, hash.Lookup( Stored( keys[i] ).c_str() ) ) << keys[i];
	}
}

} // namespace

TEST( PerfectKeyHash, EveryKeyOfAListFindsItsIndex )
{
	struct Case { U32 seedIndex; U32 charCount; };
	const Case starts[] = { { 0, 1 }, { 12, 14 }, { 33, 15 }, { 19, 40 } }; // 40: beyond the longest key
	for ( const Case& c : starts )
	{
		PerfectKeyHash hash( nullptr, kDisplayKeys, kDisplayKeyCount, c.seedIndex, c.charCount );
		EXPECT_TRUE( hash.IsPerfect() ) << "seed " << c.seedIndex << " chars " << c.charCount;
		// The list has 52 keys, so the accepted table sizes run from 59 to 254.
		EXPECT_GE( hash.GetTableSize(), kDisplayKeyCount + 7 );
		EXPECT_LE( hash.GetTableSize(), 254u );
		EXPECT_GE( hash.GetSeedIndex(), c.seedIndex );
		ExpectEveryKeyFindsItself( hash, kDisplayKeys, kDisplayKeyCount );
	}
}

TEST( PerfectKeyHash, UnknownEmptyAndMarkedKeys )
{
	PerfectKeyHash hash( nullptr, kDisplayKeys, kDisplayKeyCount );
	// Marked spellings are unknown because the stored text has no '#'. The last entry uses bytes
	// above 127, which are negative where char is signed.
	const char* unknown[] =
	{
		nullptr, "", "contentBounds#", "stageBounds#", "widt", "widths", "X", "z",
		"isHitTestMaskedX", "m", "ma", "mas", // shorter than or around a shared prefix
		"\xE9\xE9\xE9",
	};
	for ( const char* key : unknown ) { EXPECT_EQ( -1, hash.Lookup( key ) ) << ( key ? key : "<null>" ); }

	EXPECT_EQ( 12, hash.Lookup( "contentBounds" ) ); // stored without its '#'
	EXPECT_EQ( 16, hash.Lookup( "stageBounds" ) );
	EXPECT_STREQ( "stageBounds", hash.GetKey( 16 ) );
	// This compares addresses, not text: GetKeys must return the very array passed in, '#' marks
	// included, although GetKey returns the stored form.
	EXPECT_EQ( kDisplayKeys, hash.GetKeys() ); // the caller's list kept as given
}

TEST( PerfectKeyHash, OneKeyTable )
{
	const char* const keys[] = { "width#" };
	// With a single key the requested start values 7 and 9 are not kept: seed index 0 and one
	// character are reported instead.
	PerfectKeyHash hash( nullptr, keys, 1, 7, 9 );
	EXPECT_EQ( 1u, hash.GetTableSize() );
	EXPECT_EQ( 0u, hash.GetSeedIndex() );
	EXPECT_EQ( 1u, hash.GetCharCount() );
	EXPECT_EQ( 0, hash.Lookup( "width" ) );
	// "w" and "widthx" begin like the stored key, so matching one character is not enough; the
	// whole text has to agree.
	for ( const char* other : { "width#", "w", "widthx", "height", "" } )
	{
		EXPECT_EQ( -1, hash.Lookup( other ) ) << other;
	}
}

TEST( PerfectKeyHash, LongSharedPrefix )
{
	const char* const keys[] = { "strokeWidth", "strokeColor", "stroke", "strokeAlpha", "s" };
	PerfectKeyHash hash( nullptr, keys, 5 );
	// The prefix is not common to the whole list: "s" is shorter than it and must still be found.
	EXPECT_EQ( 6u, hash.GetPrefixLength() ); // "stroke" is shared by four of them
	ExpectEveryKeyFindsItself( hash, keys, 5 );
	for ( const char* other : { "st", "strok", "strokeWidthX", "t" } ) { EXPECT_EQ( -1, hash.Lookup( other ) ) << other; }
}

TEST( PerfectKeyHash, ListsWithoutAPerfectTableStillLookUp )
{
	// Duplicate keys always collide; the first index answers.
	const char* const duplicated[] = { "a", "b", "a" };
	PerfectKeyHash dup( nullptr, duplicated, 3 );
	EXPECT_FALSE( dup.IsPerfect() );
	EXPECT_EQ( 0, dup.Lookup( "a" ) );
	EXPECT_EQ( 1, dup.Lookup( "b" ) );
	EXPECT_EQ( -1, dup.Lookup( "c" ) );

	// More keys than any table holds.
	std::vector< std::string > names;
	for ( int i = 0; i < 260; i++ ) { names.push_back( "key" + std::to_string( i ) ); }
	std::vector< const char* > keys;
	// The pointers refer to text inside names, so names must be filled completely first: growing
	// the vector could move its strings and leave earlier pointers dangling.
	for ( const std::string& n : names ) { keys.push_back( n.c_str() ); }
	PerfectKeyHash big( nullptr, keys.data(), (U32)keys.size() );
	EXPECT_FALSE( big.IsPerfect() );
	ExpectEveryKeyFindsItself( big, keys.data(), (U32)keys.size() );
	// The names run from key0 to key259, so this is the first one missing.
	EXPECT_EQ( -1, big.Lookup( "key260" ) );
}
