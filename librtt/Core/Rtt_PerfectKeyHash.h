// A collision-free hash over a fixed list of key names, built once and then read-only.
// Property tables switch on the index that Lookup answers.
//
// A key ending in one punctuation character (for example "width#") is stored and
// matched without it. Construction searches seeds, table sizes and character counts
// from the given starting point (then, failing that, from seed 0 and one character); a list for which no collision-free table exists (more
// than 247 keys, or duplicate keys) is reported once on standard error and then looked
// up by a plain scan, so Lookup still answers the right index.
#ifndef _Rtt_PerfectKeyHash_H__
#define _Rtt_PerfectKeyHash_H__

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Types.h"

namespace Rtt
{

class PerfectKeyHash
{
	public:
		enum
		{
			kSeedCount = 34,
			kMaxTableSize = 254,
		};

		static const U32 kSeeds[kSeedCount];

	public:
		PerfectKeyHash( Rtt_Allocator* allocator, const char* const keys[], U32 keyCount,
			U32 seedIndex = 0, U32 charCount = 1 );
		PerfectKeyHash( const PerfectKeyHash& ) = delete;
		PerfectKeyHash& operator=( const PerfectKeyHash& ) = delete;
		~PerfectKeyHash();

	public:
		// Index of key in the caller's list (0-based), or -1 for an unknown, null or empty key.
		S32 Lookup( const char* key ) const;

		// False when no collision-free table was found (lookups then scan the keys).
		bool IsPerfect() const { return nullptr != fSlots; }

		U32 GetSeedIndex() const { return fSeedIndex; }
		U32 GetCharCount() const { return fCharCount; }
		U32 GetPrefixLength() const { return fPrefixLength; }
		U32 GetTableSize() const { return fTableSize; }
		U32 GetKeyCount() const { return fKeyCount; }
		const char* const* GetKeys() const { return fKeys; }

		// The key as stored and matched (without its trailing punctuation).
		const char* GetKey( S32 index ) const;

	private:
		U32 SlotOf( const char* key, U32 seedIndex, U32 charCount, U32 tableSize ) const;
		// Whether the characters the hash reads at charCount differ between every two keys.
		bool Separates( U32 charCount ) const;
		bool Search( U32 startSeed, U32 startCharCount, U32 maxLength, U32* scratch );
		bool TryBuild( U32 seedIndex, U32 charCount, U32 tableSize, U32* slotsScratch );

	private:
		U32 fSeedIndex;
		U32 fCharCount;
		U32 fPrefixLength;
		U32 fKeyCount;
		const char* const* fKeys;
		char** fKeyCopies;
		U32 fTableSize;
		S16* fSlots;
		Rtt_Allocator* fAllocator;
};

} // namespace Rtt

#endif // _Rtt_PerfectKeyHash_H__
