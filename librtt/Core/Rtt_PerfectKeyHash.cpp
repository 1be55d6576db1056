/*
 * Searches by trial for a seed, table size and character count that send each key of a list to a
 * slot of its own. The constructor stores trimmed copies, measures the prefix to skip and runs
 * Search, whose first successful TryBuild fills fSlots with key indices and records the
 * parameters. Lookup hashes through the same SlotOf with those parameters, then confirms the match
 * with one string comparison. If no table is found, fSlots stays null and Lookup scans the copies.
 */
#include "Core/Rtt_PerfectKeyHash.h"

#include "Core/Rtt_String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Rtt
{

const U32 PerfectKeyHash::kSeeds[kSeedCount] =
{
	0x11, 0x1505, 0x6b95, 0x7207, 0x73ab, 0x7a59, 0x867d, 0x8f83, 0x9ca3, 0x9e8f,
	0xa65d, 0xb663, 0xc685, 0xd3eb, 0xde41, 0xe1c1, 0xfebd, 0x1003f, 0x10a0f, 0x11989,
	0x12973, 0x14a97, 0x15bd1, 0x16d7b, 0x708d, 0x9301, 0xa8c1, 0xba0d, 0xec4d, 0xf9cd,
	0x100b1, 0x10ec1, 0x11d31, 0x12c01,
};

namespace
{

U32 RotateRight( U32 v, U32 n )
{
	// n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined.
	return ( v >> n ) | ( v << ( 32 - n ) );
}

U32 CommonPrefix( const char* a, const char* b )
{
	U32 n = 0;
	while ( a[n] && a[n] == b[n] ) { ++n; }
	return n;
}

// Calls each( c ) for the charCount characters of key that its hash mixes.
template < typename F >
inline void ForEachHashedChar( const char* key, U32 prefixLength, U32 charCount, F each )
{
	U32 pos = 0;

	// Skip the prefix all keys may share. Past the end, pos rests on the terminator of a
	// one-character key; an empty key stays at 0 so nothing beyond it is read.
	for ( U32 i = 0; i < prefixLength; i++ )
	{
		// With a prefix length of 4, "abc" reaches its terminator after three steps and the fourth
		// sets pos to 1, so mixing starts at 'b'.
		if ( '\0' == key[pos] ) { pos = ( '\0' == key[0] ) ? 0 : 1; }
		else { ++pos; }
	}

	for ( U32 i = 0; i < charCount; i++ )
	{
		// Wraps to the start of the key: "ab" read from position 1 for three characters gives b,
		// a, b.
		if ( '\0' == key[pos] ) { pos = 0; }
		each( key[pos] );
		++pos;
	}
}

} // namespace

PerfectKeyHash::PerfectKeyHash( Rtt_Allocator* allocator, const char* const keys[], U32 keyCount,
	U32 seedIndex, U32 charCount )
:	fSeedIndex( seedIndex < kSeedCount ? seedIndex : 0 ),
	fCharCount( charCount > 0 ? charCount : 1 ),
	fPrefixLength( 0 ),
	fKeyCount( keys ? keyCount : 0 ),
	fKeys( keys ),
	fKeyCopies( nullptr ),
	fTableSize( 0 ),
	fSlots( nullptr ),
	fAllocator( allocator )
{
	if ( 0 == fKeyCount ) { return; }

	// Copies without one trailing punctuation character.
	fKeyCopies = static_cast< char** >( Rtt_Calloc( allocator, fKeyCount, sizeof( char* ) ) );
	U32 maxLength = 0;
	for ( U32 i = 0; i < fKeyCount; i++ )
	{
		// A null entry is stored as an empty string, which keeps later indices in step with the
		// caller's list.
		const char* key = keys[i] ? keys[i] : "";
		size_t n = strlen( key );
		if ( n > 0 && ispunct( (unsigned char)key[n - 1] ) ) { --n; }
		char* copy = static_cast< char* >( Rtt_Malloc( allocator, n + 1 ) );
		memcpy( copy, key, n );
		copy[n] = '\0';
		fKeyCopies[i] = copy;
		if ( n > maxLength ) { maxLength = (U32)n; }
	}

	// Takes the longest prefix shared by some pair, not by the whole list: "width", "widthMax" and
	// "x" give 5.
	for ( U32 i = 0; i < fKeyCount; i++ )
	{
		for ( U32 j = i + 1; j < fKeyCount; j++ )
		{
			U32 n = CommonPrefix( fKeyCopies[i], fKeyCopies[j] );
			if ( n > fPrefixLength ) { fPrefixLength = n; }
		}
	}

	if ( 1 == fKeyCount )
	{
		// With one slot, any hash modulo 1 is 0, and the comparison in Lookup decides.
		fSeedIndex = 0;
		fCharCount = 1;
		fTableSize = 1;
		fSlots = static_cast< S16* >( Rtt_Malloc( allocator, sizeof( S16 ) ) );
		fSlots[0] = 0;
		return;
	}

	U32* scratch = static_cast< U32* >( Rtt_Calloc( allocator, fKeyCount, sizeof( U32 ) ) );
	bool built = Search( fSeedIndex, fCharCount, maxLength, scratch );
	if ( ! built && ( fSeedIndex > 0 || fCharCount > 1 ) )
	{
		// The given starting point is only a hint: widen to every seed and character count.
		built = Search( 0, 1, maxLength, scratch );
	}
	Rtt_Free( allocator, scratch );

	if ( ! built )
	{
		fTableSize = 0;
		fprintf( stderr, "WARNING: PerfectKeyHash: no collision-free table for %u keys (first \"%s\"); "
			"lookups scan the list\n", fKeyCount, fKeyCopies[0] );
	}
}

PerfectKeyHash::~PerfectKeyHash()
{
	if ( fKeyCopies )
	{
		for ( U32 i = 0; i < fKeyCount; i++ ) { Rtt_Free( fAllocator, fKeyCopies[i] ); }
		Rtt_Free( fAllocator, fKeyCopies );
	}
	Rtt_Free( fAllocator, fSlots );
}

U32 PerfectKeyHash::SlotOf( const char* key, U32 seedIndex, U32 charCount, U32 tableSize ) const
{
	U32 h = kSeeds[seedIndex];
	ForEachHashedChar( key, fPrefixLength, charCount, [&h]( char c )
	{
		// The cast to signed char makes the hash the same whether plain char is signed or not;
		// byte 0xE9 is mixed as 0xFFFFFFE9.
		h = ( h ^ (U32)(S32)(signed char)c ) + RotateRight( h, 6 );
	} );
	return h % tableSize;
}

bool PerfectKeyHash::Separates( U32 charCount ) const
{
	std::vector< std::string > read( fKeyCount );
	for ( U32 i = 0; i < fKeyCount; i++ )
	{
		std::string& chars = read[i];
		ForEachHashedChar( fKeyCopies[i], fPrefixLength, charCount, [&chars]( char c ) { chars += c; } );
	}
	// Sorting puts equal strings side by side, where adjacent_find detects them.
	std::sort( read.begin(), read.end() );
	return read.end() == std::adjacent_find( read.begin(), read.end() );
}

bool PerfectKeyHash::Search( U32 startSeed, U32 startCharCount, U32 maxLength, U32* scratch )
{
	// The smallest table tried has seven slots more than there are keys, so 247 keys just fit and
	// 248 do not.
	if ( fKeyCount + 7 > kMaxTableSize ) { return false; }

	// Mixing wraps around the key, so a character count above the longest key still works.
	U32 lastCharCount = maxLength > startCharCount ? maxLength : startCharCount;
	for ( U32 k = startCharCount; k <= lastCharCount; k++ )
	{
		// Keys that read the same characters hash alike under every seed and table size.
		if ( ! Separates( k ) ) { continue; }
		// Ten keys try sizes 17, 28 and so on up to 248. Since the loop stops after the first size
		// above 243, no size exceeds kMaxTableSize.
		for ( U32 size = fKeyCount + 7; ; size += 11 )
		{
			for ( U32 s = startSeed; s < kSeedCount; s++ )
			{
				if ( TryBuild( s, k, size, scratch ) ) { return true; }
			}
			if ( size > 243 ) { break; }
		}
	}
	return false;
}

bool PerfectKeyHash::TryBuild( U32 seedIndex, U32 charCount, U32 tableSize, U32* slots )
{
	// Slots are checked for collisions before anything is allocated, so failed trials leave the
	// object untouched.
	for ( U32 i = 0; i < fKeyCount; i++ )
	{
		slots[i] = SlotOf( fKeyCopies[i], seedIndex, charCount, tableSize );
		for ( U32 j = 0; j < i; j++ )
		{
			if ( slots[j] == slots[i] ) { return false; }
		}
	}

	fSlots = static_cast< S16* >( Rtt_Malloc( fAllocator, tableSize * sizeof( S16 ) ) );
	for ( U32 i = 0; i < tableSize; i++ ) { fSlots[i] = -1; }
	for ( U32 i = 0; i < fKeyCount; i++ ) { fSlots[slots[i]] = (S16)i; }
	fSeedIndex = seedIndex;
	fCharCount = charCount;
	fTableSize = tableSize;
	return true;
}

S32 PerfectKeyHash::Lookup( const char* key ) const
{
	if ( Rtt_StringIsEmpty( key ) || 0 == fKeyCount ) { return -1; }

	if ( ! fSlots )
	{
		for ( U32 i = 0; i < fKeyCount; i++ )
		{
			// For duplicate keys the scan answers the first index.
			if ( 0 == strcmp( fKeyCopies[i], key ) ) { return (S32)i; }
		}
		return -1;
	}

	S32 index = fSlots[SlotOf( key, fSeedIndex, fCharCount, fTableSize )];
	// An unknown key can land in an occupied slot, hence the comparison. The argument is not
	// trimmed: a key listed as "width#" is found as "width".
	if ( index >= 0 && 0 == strcmp( fKeyCopies[index], key ) ) { return index; }
	return -1;
}

const char* PerfectKeyHash::GetKey( S32 index ) const
{
	return ( index >= 0 && (U32)index < fKeyCount ) ? fKeyCopies[index] : nullptr;
}

} // namespace Rtt
