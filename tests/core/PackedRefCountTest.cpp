// The packed strong/weak word: weak handle sharing and invalidation, and counts that
// never read as "gone" or spill into each other.
#include "Core/Rtt_PackedRefCount.h"

#include "Core/Rtt_Allocator.h"

#include <gtest/gtest.h>

using namespace Rtt;

TEST( WeakReference, CopiesShareOneWordAndTheLastHolderFreesIt )
{
	WeakReference owner = WeakReference::Create();
	PackedRefCount::Word* word = owner.GetWord();
	ASSERT_NE( nullptr, word );
	EXPECT_EQ( 256u, *word );
	{
		WeakReference a( owner );
		WeakReference b( a );
		WeakReference c;
		c = b;
		EXPECT_EQ( word, c.GetWord() );
		EXPECT_EQ( 4u * 256u, *word );
		EXPECT_TRUE( c.IsValid() );
	}
	EXPECT_EQ( 256u, *word ); // copied three times, released three times
	EXPECT_TRUE( owner.IsValid() );

	WeakReference self( owner );
	self = self; // changes nothing
	self = owner; // same word: changes nothing
	EXPECT_EQ( 2u * 256u, *word );
	// The last release frees the word (AddressSanitizer reports a leak or double free otherwise).
}

TEST( WeakReference, InvalidationReachesEveryHolder )
{
	WeakReference* owner = new WeakReference( WeakReference::Create() );
	WeakReference holders[3] = { WeakReference( *owner ), WeakReference( *owner ), WeakReference( *owner ) };
	for ( const WeakReference& h : holders ) { EXPECT_TRUE( h.IsValid() ); }

	owner->Invalidate();
	delete owner; // the owner goes first; holders keep the word
	for ( const WeakReference& h : holders )
	{
		EXPECT_FALSE( h.IsValid() );
		EXPECT_EQ( 3u, PackedRefCount::WeakCount( h.GetWord() ) );
	}

	WeakReference empty;
	EXPECT_FALSE( empty.IsValid() );
	empty.Invalidate(); // no word: nothing
	WeakReference moved( std::move( holders[0] ) );
	EXPECT_EQ( nullptr, holders[0].GetWord() );
	EXPECT_FALSE( moved.IsValid() );
}

TEST( WeakReference, AssigningLetsTheOldWordGo )
{
	WeakReference first = WeakReference::Create();
	WeakReference second = WeakReference::Create();
	WeakReference holder( first );
	PackedRefCount::Word* firstWord = first.GetWord();
	holder = second;
	EXPECT_EQ( 256u, *firstWord );
	EXPECT_EQ( 2u * 256u, *second.GetWord() );
	first.Reset(); // first's word is freed here, with no holder left
	EXPECT_EQ( nullptr, first.GetWord() );
}

TEST( PackedRefCount, StrongCountStopsBeforeTheGoneMark )
{
	PackedRefCount::Word* word = PackedRefCount::New();
	EXPECT_EQ( 0u, *word );
	WeakReference watcher( word );

	for ( U32 i = 1; i <= PackedRefCount::kMaxStrong; i++ ) { ASSERT_TRUE( PackedRefCount::RetainStrong( word ) ) << i; }
	EXPECT_EQ( 254u, PackedRefCount::StrongCount( word ) );
	EXPECT_FALSE( PackedRefCount::RetainStrong( word ) ); // the 255th is refused
	EXPECT_EQ( 254u, PackedRefCount::StrongCount( word ) );
	EXPECT_EQ( 1u, PackedRefCount::WeakCount( word ) ); // no spill into the weak count
	EXPECT_TRUE( watcher.IsValid() ); // never reads as gone while referenced

	for ( U32 i = 1; i < PackedRefCount::kMaxStrong; i++ ) { ASSERT_FALSE( PackedRefCount::ReleaseStrong( word ) ) << i; }
	EXPECT_TRUE( watcher.IsValid() );
	EXPECT_TRUE( PackedRefCount::ReleaseStrong( word ) ); // the last strong reference: delete the object
	EXPECT_FALSE( watcher.IsValid() ); // the holder sees it gone; it frees the word
	EXPECT_FALSE( PackedRefCount::ReleaseStrong( word ) ); // nothing left to release
	EXPECT_FALSE( PackedRefCount::RetainStrong( word ) ); // never revived
}

TEST( PackedRefCount, ReleaseStrongSequences )
{
	EXPECT_FALSE( PackedRefCount::ReleaseStrong( nullptr ) );

	// No strong reference to drop: refused, the weak count is untouched.
	PackedRefCount::Word* word = PackedRefCount::New();
	WeakReference holder( word );
	EXPECT_FALSE( PackedRefCount::ReleaseStrong( word ) );
	EXPECT_EQ( 256u, *word );
	holder.Reset(); // frees the word

	// Strong references only: the last release frees the word and answers true.
	word = PackedRefCount::New();
	PackedRefCount::RetainStrong( word );
	PackedRefCount::RetainStrong( word );
	EXPECT_FALSE( PackedRefCount::ReleaseStrong( word ) );
	EXPECT_EQ( 1u, *word );
	EXPECT_TRUE( PackedRefCount::ReleaseStrong( word ) );

	// The last weak holder leaves while a strong reference remains: the word stays for it.
	word = PackedRefCount::New();
	PackedRefCount::RetainStrong( word );
	{
		WeakReference h( word );
		EXPECT_TRUE( h.IsValid() );
	}
	EXPECT_EQ( 1u, *word );
	EXPECT_TRUE( PackedRefCount::ReleaseStrong( word ) );
}

TEST( PackedRefCount, WeakCountSaturatesInsteadOfWrapping )
{
	PackedRefCount::Word* word = PackedRefCount::New();
	*word = PackedRefCount::kMaxWeak << 8;
	PackedRefCount::RetainWeak( word );
	EXPECT_EQ( PackedRefCount::kMaxWeak, PackedRefCount::WeakCount( word ) );
	EXPECT_FALSE( PackedRefCount::ReleaseWeak( word ) ); // sticks: never freed by a holder
	EXPECT_EQ( PackedRefCount::kMaxWeak, PackedRefCount::WeakCount( word ) );
	Rtt_Free( nullptr, word );
}
