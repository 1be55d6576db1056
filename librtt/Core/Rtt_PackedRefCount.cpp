/*
 * Packs strong and weak counts into one heap word that is freed once neither kind of holder needs
 * it. If weak holders outlast the last strong reference, ReleaseStrong marks the word gone and
 * leaves freeing it to ReleaseWeak. WeakReference takes its count on construction or copy, hands
 * it over on move and returns it in Reset.
 */
#include "Core/Rtt_PackedRefCount.h"

#include "Core/Rtt_Allocator.h"

namespace Rtt
{

PackedRefCount::Word* PackedRefCount::New()
{
	Word* word = static_cast< Word* >( Rtt_Malloc( nullptr, sizeof( Word ) ) );
	*word = 0;
	return word;
}

U32 PackedRefCount::StrongCount( const Word* word )
{
	if ( ! word ) { return 0; }
	U32 strong = *word & kStrongMask;
	return kGone == strong ? 0 : strong;
}

bool PackedRefCount::RetainStrong( Word* word )
{
	if ( ! word ) { return false; }
	U32 strong = *word & kStrongMask;
	if ( kGone == strong || strong >= kMaxStrong ) { return false; }
	*word += 1;
	return true;
}

bool PackedRefCount::ReleaseStrong( Word* word )
{
	if ( ! word ) { return false; }
	U32 strong = *word & kStrongMask;
	if ( 0 == strong || kGone == strong ) { return false; }
	if ( strong > 1 )
	{
		*word -= 1;
		return false;
	}
	// Below kWeakUnit the weak count is zero. So 0x001 is freed here, while 0x201 becomes 0x2FF
	// and lives on for its two weak holders.
	if ( *word < kWeakUnit )
	{
		Rtt_Free( nullptr, word );
	}
	else
	{
		*word = ( *word & ~kStrongMask ) | kGone;
	}
	return true;
}

void PackedRefCount::RetainWeak( Word* word )
{
	if ( word && ( *word >> 8 ) < kMaxWeak ) { *word += kWeakUnit; }
}

bool PackedRefCount::ReleaseWeak( Word* word )
{
	if ( ! word ) { return false; }
	U32 weak = *word >> 8;
	if ( weak >= kMaxWeak ) { return false; } // saturated: the word stays
	U32 strong = *word & kStrongMask;
	// A live strong reference keeps the word: 0x101 drops to 0x001, whereas 0x1FF is freed.
	if ( weak <= 1 && ( 0 == strong || kGone == strong ) )
	{
		// The last holder, and no strong reference remains.
		Rtt_Free( nullptr, word );
		return true;
	}
	if ( weak > 0 ) { *word -= kWeakUnit; }
	return false;
}

void PackedRefCount::Invalidate( Word* word )
{
	// Sets the low byte and leaves the weak count alone: 0x203 becomes 0x2FF.
	if ( word ) { *word |= kGone; }
}

WeakReference WeakReference::Create()
{
	return WeakReference( PackedRefCount::New() );
}

WeakReference::WeakReference( PackedRefCount::Word* word )
:	fWord( word )
{
	PackedRefCount::RetainWeak( fWord );
}

WeakReference::WeakReference( const WeakReference& other )
:	fWord( other.fWord )
{
	PackedRefCount::RetainWeak( fWord );
}

WeakReference& WeakReference::operator=( const WeakReference& other )
{
	if ( fWord != other.fWord )
	{
		// Take the new count before letting the old word go.
		PackedRefCount::RetainWeak( other.fWord );
		Reset();
		fWord = other.fWord;
	}
	return *this;
}

WeakReference& WeakReference::operator=( WeakReference&& other ) noexcept
{
	if ( this != &other )
	{
		// The count held by other moves along with the pointer, so its word needs no retain or
		// release.
		Reset();
		fWord = other.fWord;
		other.fWord = nullptr;
	}
	return *this;
}

void WeakReference::Reset()
{
	if ( fWord )
	{
		PackedRefCount::ReleaseWeak( fWord );
		fWord = nullptr;
	}
}

} // namespace Rtt
