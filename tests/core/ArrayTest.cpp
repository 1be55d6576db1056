// Growable arrays: growth rule, insertion and removal, the storage operations, the
// element-sized array and the owning pointer array.
#include "Core/Rtt_Array.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Rtt;

// Checks the array family from the growth rule upwards: the typed Array, the untyped ArrayStorage
// functions that take the element size on each call, the SizedArray whose element size is set at
// run time, and the owning PtrArray. Growth is tested both through appends and by calling the
// capacity function directly. The storage tests work on a bare struct whose length the caller
// maintains, so they depend on setting it before each shift. Cases that must end the process run
// as death tests.
TEST( ArrayGrowth, AppendingOneAtATimeGivesTheCapacitySequence )
{
	Array< S32 > a;
	std::vector< S32 > capacities;
	for ( S32 i = 0; i < 300; i++ )
	{
		a.Append( i );
		if ( capacities.empty() || capacities.back() != a.Capacity() ) { capacities.push_back( a.Capacity() ); }
	}
	// Capacity doubles up to 128, then grows in steps of 64: 128, 192, 256, 320. The last step
	// happens when element 257 is appended, and 320 is enough for all 300.
	EXPECT_EQ( ( std::vector< S32 >{ 8, 16, 32, 64, 128, 192, 256, 320 } ), capacities );
	for ( S32 i = 0; i < 300; i++ ) { ASSERT_EQ( i, a[i] ); } // contents survive every move
}

TEST( ArrayGrowth, AppendingAnElementOfTheArrayItselfSurvivesGrowth )
{
	Array< S32 > a;
	a.Append( 7 );
	for ( int i = 0; i < 40; i++ ) { a.Append( a[a.Length() - 1] + 1 ); } // crosses 8, 16, 32
	// The inserted value is read from the array's own last element, which the insert itself moves
	// from index 40 to 41. The 40 appends counted up from 7, so 47 must arrive at the front.
	a.Insert( 0, a[a.Length() - 1] );
	EXPECT_EQ( 47, a[0] );
	EXPECT_EQ( 47, a[a.Length() - 1] );
	EXPECT_EQ( 42, a.Length() );
}

TEST( ArrayGrowth, GrownCapacityRule )
{
	// The expected values follow one rule: take the largest of capacity, wanted and 4, then add
	// that amount again, but at most 64. So 3 gives 4 + 4 = 8, a wanted 50 gives 50 + 50 = 100,
	// and a wanted 1000 gives 1000 + 64 = 1064.
	struct Case { S32 capacity; S32 wanted; S32 expected; };
	const Case cases[] =
	{
		{ 0, 0, 8 }, // at least 4, then doubled
		{ 3, 0, 8 },
		{ 10, 0, 20 },
		{ 64, 0, 128 },
		{ 100, 0, 164 }, // steps of 64 above 64
		{ 8, 50, 100 }, // the wanted count wins when larger
		{ 8, 1000, 1064 },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, ArrayStorageGrownCapacity( c.capacity, c.wanted ) ) << c.capacity << "," << c.wanted;
	}
}

TEST( ArrayGrowth, CapacityOverflowFailsFast )
{
	// Adding the 64 step to 0x7FFFFFF0 gives 0x80000030, which no longer fits a signed 32-bit
	// count.
	EXPECT_DEATH( ArrayStorageGrownCapacity( 0x7FFFFFF0, 0 ), "FATAL: array capacity overflow" );
}

TEST( Array, InsertAndRemoveKeepOrder )
{
	struct Step { S32 insertAt; S32 value; };
	const Step steps[] =
	{
		{ -1, 1 }, // append
		{ -1, 3 },
		{ 1, 2 }, // inside
		{ 0, 0 }, // front
		{ 99, 4 }, // past the end appends
	};
	Array< S32 > a;
	// The contents go from 1 to 1,3, then 1,2,3, then 0,1,2,3 and finally 0,1,2,3,4, so each value
	// ends up equal to its index.
	for ( const Step& s : steps ) { a.Insert( s.insertAt, s.value ); }
	ASSERT_EQ( 5, a.Length() );
	for ( S32 i = 0; i < 5; i++ ) { EXPECT_EQ( i, a[i] ); }

	EXPECT_EQ( 2, a.Remove( 1, 2 ) ); // removes 1, 2
	ASSERT_EQ( 3, a.Length() );
	EXPECT_EQ( 0, a[0] );
	EXPECT_EQ( 3, a[1] );
	EXPECT_EQ( 4, a[2] );

	// Only one element remains from index 2, so the request for 10 removes 1, and the return value
	// reports the real number.
	EXPECT_EQ( 1, a.Remove( 2, 10 ) ); // clipped to the end
	EXPECT_EQ( 0, a.Remove( 5 ) ); // outside: nothing
	EXPECT_EQ( 0, a.Remove( -1 ) );
	EXPECT_EQ( 2, a.Length() );
	EXPECT_EQ( 1, a.Find( 3 ) );
	EXPECT_EQ( -1, a.Find( 4 ) );
}

TEST( Array, CopiesAreIndependentAndReserveKeepsContents )
{
	Array< S32 > a;
	for ( S32 i = 0; i < 10; i++ ) { a.Append( i * i ); }
	Array< S32 > b( a );
	b[0] = -1;
	EXPECT_EQ( 0, a[0] );
	EXPECT_EQ( a.Length(), b.Length() );
	EXPECT_EQ( b.Length(), b.Capacity() ); // a copy holds exactly its length

	a.Reserve( 1000 );
	EXPECT_GE( a.Capacity(), 1000 );
	for ( S32 i = 0; i < 10; i++ ) { EXPECT_EQ( i * i, a[i] ); }

	Array< S32 > empty;
	b = empty;
	EXPECT_EQ( 0, b.Length() );
}

TEST( ArrayStorage, ShiftRefusesMovesOutsideTheBuffer )
{
	// ArrayStorage knows nothing of its element type, so each call here must be given the same
	// element size, and the buffer has to be released explicitly at the end.
	ArrayStorage s;
	ArrayStorageInit( &s, nullptr );
	ArrayStorageAllocate( &s, 6, sizeof( S32 ) );
	S32* items = static_cast< S32* >( s.items );
	for ( S32 i = 0; i < 4; i++ ) { items[i] = i + 1; }
	s.length = 4;

	struct Case { S32 index; S32 delta; bool ok; };
	const Case refused[] =
	{
		{ 1, 3, false }, // 4 + 3 > capacity 6
		{ 1, -2, false }, // would start before element 0
		{ 5, 1, false }, // index past the length
		{ -1, 1, false },
	};
	for ( const Case& c : refused )
	{
		EXPECT_EQ( c.ok, ArrayStorageShift( &s, c.index, c.delta, sizeof( S32 ) ) ) << c.index << "," << c.delta;
	}

	// The elements from index 1 to the length move up by two: 2, 3, 4 go from slots 1..3 to 3..5.
	// Element 0 stays.
	ASSERT_TRUE( ArrayStorageShift( &s, 1, 2, sizeof( S32 ) ) ); // opens a gap at 1..2
	EXPECT_EQ( 4, s.length ); // the caller owns the length
	EXPECT_EQ( 1, items[0] );
	EXPECT_EQ( 2, items[3] );
	EXPECT_EQ( 4, items[5] );
	// The shift moves elements only up to the current length, so the length must cover slots 3..5
	// first; with 4, the values 3 and 4 would be left behind.
	s.length = 6;
	ASSERT_TRUE( ArrayStorageShift( &s, 3, -2, sizeof( S32 ) ) ); // closes it again
	s.length = 4;
	for ( S32 i = 0; i < 4; i++ ) { EXPECT_EQ( i + 1, items[i] ); }
	ArrayStorageDestroy( &s );
	EXPECT_EQ( nullptr, s.items );
}

TEST( ArrayStorage, ResizeGrowsByTheRuleAndZeroFills )
{
	struct Case { S32 startLength; S32 newLength; bool grew; S32 capacity; };
	const Case cases[] =
	{
		{ 0, 1, true, 8 }, // max(1, 4) + 4
		{ 0, 10, true, 20 },
		{ 0, 100, true, 164 },
		{ 3, 2, false, 8 }, // smaller: the length stays
	};
	for ( const Case& c : cases )
	{
		ArrayStorage s;
		ArrayStorageInit( &s, nullptr );
		if ( c.startLength )
		{
			ArrayStorageResize( &s, sizeof( U32 ), c.startLength );
			for ( S32 i = 0; i < c.startLength; i++ ) { static_cast< U32* >( s.items )[i] = 0xFFFFFFFFu; }
		}
		EXPECT_EQ( c.grew, ArrayStorageResize( &s, sizeof( U32 ), c.newLength ) );
		// The capacity for 10 is 10 + 10 and for 100 it is 100 + 64. In the last case the first
		// resize to 3 already gave 4 + 4 = 8, and asking for 2 changes nothing.
		EXPECT_EQ( c.capacity, s.capacity );
		EXPECT_EQ( c.newLength > c.startLength ? c.newLength : c.startLength, s.length );
		for ( S32 i = c.startLength; i < s.length; i++ ) { EXPECT_EQ( 0u, static_cast< U32* >( s.items )[i] ); }
		ArrayStorageDestroy( &s );
	}

	// Raising the length within the capacity zero-fills too.
	Array< U32 > a;
	a.Append( 5 );
	a.Append( 6 );
	a.SetLength( 1 );
	// Slot 1 still held the 6 from before the length was cut, so the zero proves that it is
	// cleared when it comes back into use.
	a.SetLength( 2 );
	EXPECT_EQ( 0u, a[1] );
}

TEST( SizedArray, WriteAppendAndCopyOfLast )
{
	struct Pair { S16 a; S16 b; };
	SizedArray s( nullptr, sizeof( Pair ) );
	s.AppendCopyOfLast(); // empty: nothing
	EXPECT_EQ( 0, s.Length() );

	Pair p1{ 1, 2 };
	s.Append( &p1 );
	Pair two[2] = { { 3, 4 }, { 5, 6 } };
	// Writing two elements at index 3 of a one-element array makes the length 3 + 2 = 5.
	s.Write( 3, two, 2 ); // past the end: the gap at 1..2 is zero
	ASSERT_EQ( 5, s.Length() );
	EXPECT_EQ( 1, static_cast< Pair* >( s.At( 0 ) )->a );
	EXPECT_EQ( 0, static_cast< Pair* >( s.At( 1 ) )->a );
	EXPECT_EQ( 0, static_cast< Pair* >( s.At( 2 ) )->b );
	EXPECT_EQ( 6, static_cast< Pair* >( s.At( 4 ) )->b );

	s.AppendCopyOfLast();
	ASSERT_EQ( 6, s.Length() );
	EXPECT_EQ( 5, static_cast< Pair* >( s.At( 5 ) )->a );
	EXPECT_EQ( 6, static_cast< Pair* >( s.At( 5 ) )->b );
	EXPECT_EQ( nullptr, s.At( 6 ) );

	// Unlike ArrayStorageResize, which keeps the length when asked for less, this shortens the
	// array.
	s.Resize( 2 );
	EXPECT_EQ( 2, s.Length() );
	s.ClampLength();
	EXPECT_LE( s.Length(), s.Capacity() );
}

TEST( ElementLayoutBase, ByteSizeIsFixedOnce )
{
	struct Case { S32 kind; S32 count; size_t bytes; };
	// Kinds 0, 1 and 2 take 1, 4 and 4 bytes per item. Kind 7 yields 0 bytes although SetByteSize
	// returns true, so the check that the size is fixed is skipped for it.
	const Case cases[] = { { 0, 10, 10 }, { 1, 10, 40 }, { 2, 3, 12 }, { 7, 10, 0 } };
	for ( const Case& c : cases )
	{
		ElementLayoutBase layout( nullptr, c.kind );
		EXPECT_TRUE( layout.SetByteSize( c.count ) );
		EXPECT_EQ( c.bytes, layout.GetByteSize() ) << "kind " << c.kind;
		if ( c.bytes )
		{
			EXPECT_FALSE( layout.SetByteSize( c.count * 2 ) ); // already fixed
			EXPECT_EQ( c.bytes, layout.GetByteSize() );
		}
	}
}

namespace
{

// Counts live instances, so both a missed delete and a double delete show up as a wrong total.
struct Counted
{
	static int sLive;
	Counted() { ++sLive; }
	~Counted() { --sLive; }
};
int Counted::sLive = 0;

} // namespace

TEST( PtrArray, DeletesWhatItOwns )
{
	{
		// The inner block makes the array's destructor run before the final count is checked.
		PtrArray< Counted > a;
		for ( int i = 0; i < 20; i++ ) { a.Append( new Counted ); }
		EXPECT_EQ( 20, Counted::sLive );
		a.Remove( 0, 5 );
		EXPECT_EQ( 15, Counted::sLive );
		// Release hands the object over without deleting it: the length falls to 14 while 15
		// objects stay alive, and the caller must delete this one.
		Counted* kept = a.Release( 0 );
		EXPECT_EQ( 14, a.Length() );
		EXPECT_EQ( 15, Counted::sLive );
		delete kept;
		EXPECT_EQ( nullptr, a.Release( 99 ) );
	}
	EXPECT_EQ( 0, Counted::sLive );
}

TEST( Allocation, FailuresEndTheProcess )
{
	EXPECT_DEATH( Rtt_CheckedMultiply( SIZE_MAX / 2, 3 ), "FATAL: allocation size overflow" );
	// The heap refuses; under AddressSanitizer the sanitizer stops the process itself.
	EXPECT_DEATH( { void* p = Rtt_Malloc( nullptr, SIZE_MAX - 4096 ); Rtt_Free( nullptr, p ); },
		"out of memory|allocation-size-too-big|requested allocation size" );
}
