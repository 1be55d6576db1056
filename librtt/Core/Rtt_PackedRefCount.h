// A shared 32-bit word of strong and weak counts, and the weak handle over it.
//
// Layout: the low 8 bits count strong references (0..254); the value 0xFF there means
// the referent is gone. The upper 24 bits count weak holders in units of 256.
//
// The counts are kept in range: a 255th strong reference is refused (it would read as
// "gone"), releasing a strong reference that does not exist changes nothing, and a weak
// count that reaches its 24-bit limit sticks (the word is then never freed) instead of
// wrapping. Main thread only: nothing here is atomic.
#ifndef _Rtt_PackedRefCount_H__
#define _Rtt_PackedRefCount_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class PackedRefCount
{
	public:
		typedef U32 Word;

		enum : U32
		{
			kStrongMask = 0xFFu,
			kGone = 0xFFu, // low byte of a word whose referent is gone
			kMaxStrong = 0xFEu,
			kWeakUnit = 0x100u,
			kMaxWeak = 0xFFFFFFu,
		};

	public:
		// A new heap word holding 0: no strong reference yet (each owner, the first
		// included, calls RetainStrong) and no weak holder.
		static Word* New();

		// Adds one strong reference. Answers false, changing nothing, when the referent is
		// gone or already has kMaxStrong strong references.
		static bool RetainStrong( Word* word );

		// Drops one strong reference. When it was the last one: answers true (the caller
		// then deletes the object) and frees the word, or, while weak holders remain,
		// marks it gone so that they answer not valid. A null word, or one with no strong
		// reference to drop, answers false and changes nothing.
		static bool ReleaseStrong( Word* word );

		// Weak counting used by WeakReference. ReleaseWeak answers true when it freed the word.
		static void RetainWeak( Word* word );
		static bool ReleaseWeak( Word* word );

		// Marks the referent gone; holders answer not valid from then on.
		static void Invalidate( Word* word );

		// True while the referent has not been marked gone.
		static bool IsAlive( const Word* word ) { return word && kGone != ( *word & kStrongMask ); }

		static U32 StrongCount( const Word* word );
		static U32 WeakCount( const Word* word ) { return word ? *word >> 8 : 0; }
};

// A handle that holds one weak count on a PackedRefCount word (or nothing).
class WeakReference
{
	public:
		// A handle on a new word with one weak count (the owner's handle).
		static WeakReference Create();

	public:
		WeakReference() : fWord( nullptr ) {}
		// Shares word, adding one weak count (nothing for null).
		explicit WeakReference( PackedRefCount::Word* word );
		WeakReference( const WeakReference& other );
		WeakReference( WeakReference&& other ) noexcept : fWord( other.fWord ) { other.fWord = nullptr; }
		WeakReference& operator=( const WeakReference& other );
		WeakReference& operator=( WeakReference&& other ) noexcept;
		~WeakReference() { Reset(); }

	public:
		// A word is held and its referent has not gone.
		bool IsValid() const { return PackedRefCount::IsAlive( fWord ); }

		// Marks the referent gone for every holder.
		void Invalidate() { PackedRefCount::Invalidate( fWord ); }

		// Lets go of the word.
		void Reset();

		PackedRefCount::Word* GetWord() const { return fWord; }

	private:
		PackedRefCount::Word* fWord;
};

} // namespace Rtt

#endif // _Rtt_PackedRefCount_H__
