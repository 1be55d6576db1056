// The private hash map over a Lua state of its own, its iterator (also while elements are
// removed), shared states and allocators; and the process-wide audio-session object.
#include "Platform/Rtt_AudioSessionInterface.h"
#include "Platform/Rtt_LuaStateHashMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace Rtt;

namespace
{

typedef LuaStateHashMapEntry Entry;

// Closes the Lua state along with the map, so this owner suits a map that has a state to itself.
// Maps that share a state are held by raw pointers instead, because the state may be closed just
// once, with the last of them.
struct MapDeleter
{
	void operator()( LuaStateHashMap* map ) const { LuaStateHashMap::DestroyAndCloseState( map ); }
};
typedef std::unique_ptr< LuaStateHashMap, MapDeleter > MapPtr;

TEST( LuaStateHashMapTest, EveryKeyKindKeepsEveryValueKind )
{
	MapPtr owner( LuaStateHashMap::Create() );
	LuaStateHashMap* map = owner.get();
	ASSERT_NE( nullptr, map );
	int target = 0;
	// Serves as both a value and a key. What counts is the address, and the int behind it is not
	// read back through the map.
	void* pointer = &target;

	// Absent keys.
	EXPECT_EQ( nullptr, LuaStateHashMap::GetStringForStringKey( map, "none" ) );
	EXPECT_EQ( nullptr, LuaStateHashMap::GetPointerForNumberKey( map, 1.5 ) );
	EXPECT_EQ( 0, LuaStateHashMap::GetNumberForPointerKey( map, pointer ) );
	EXPECT_EQ( 0, LuaStateHashMap::GetIntegerForIntegerKey( map, 7 ) );
	EXPECT_FALSE( LuaStateHashMap::ContainsStringKey( map, "none" ) );
	Entry missing = LuaStateHashMap::FindStringKey( map, "none" );
	EXPECT_TRUE( Entry::IsNull( &missing ) );
	EXPECT_TRUE( LuaStateHashMap::IsEmpty( map ) );

	// Each key kind with each value kind.
	const char* interned = LuaStateHashMap::SetStringForStringKey( map, "value", "s-string" );
	// The returned address is kept as well as checked, because a later lookup must hand out the
	// same pointer as its keyText.
	EXPECT_STREQ( "s-string", interned );
	LuaStateHashMap::SetPointerForStringKey( map, pointer, "s-pointer" );
	LuaStateHashMap::SetNumberForStringKey( map, 2.5, "s-number" );
	LuaStateHashMap::SetIntegerForStringKey( map, 42, "s-integer" );
	LuaStateHashMap::SetStringForPointerKey( map, "p", pointer );
	// The setters take the value before the key, so this stores -1.25 under 3.75. Swapped numbers
	// would still compile, and the getter for 3.75 below is what tells them apart.
	LuaStateHashMap::SetNumberForNumberKey( map, -1.25, 3.75 );
	LuaStateHashMap::SetPointerForIntegerKey( map, pointer, 9 );
	// The text has a zero byte in the middle, so its length of 3 is passed along. Measured as a C
	// string it would end after "a".
	LuaStateHashMap::SetStringWithLengthForIntegerKey( map, "a\0b", 3, 10 );
	LuaStateHashMap::SetStringForNumberKey( map, nullptr, 4.0 ); // a null string is stored empty
	LuaStateHashMap::SetIntegerForStringKeyWithLength( map, 5, "k\0x", 3 );

	EXPECT_STREQ( "value", LuaStateHashMap::GetStringForStringKey( map, "s-string" ) );
	EXPECT_EQ( pointer, LuaStateHashMap::GetPointerForStringKey( map, "s-pointer" ) );
	EXPECT_EQ( 2.5, LuaStateHashMap::GetNumberForStringKey( map, "s-number" ) );
	EXPECT_EQ( 42, LuaStateHashMap::GetIntegerForStringKey( map, "s-integer" ) );
	EXPECT_STREQ( "p", LuaStateHashMap::GetStringForPointerKey( map, pointer ) );
	EXPECT_EQ( -1.25, LuaStateHashMap::GetNumberForNumberKey( map, 3.75 ) );
	EXPECT_EQ( pointer, LuaStateHashMap::GetPointerForIntegerKey( map, 9 ) );
	size_t length = 0;
	// memcmp looks at all three bytes, where a C string comparison would stop at the zero byte and
	// miss a lost "b".
	EXPECT_EQ( 0, memcmp( "a\0b", LuaStateHashMap::GetStringForIntegerKey( map, 10, &length ), 3 ) );
	EXPECT_EQ( 3u, length );
	EXPECT_STREQ( "", LuaStateHashMap::GetStringForNumberKey( map, 4.0 ) );
	EXPECT_EQ( 5, LuaStateHashMap::GetIntegerForStringKeyWithLength( map, "k\0x", 3 ) );
	EXPECT_EQ( 0, LuaStateHashMap::GetIntegerForStringKey( map, "k" ) ) << "the length is part of the key";
	EXPECT_EQ( nullptr, LuaStateHashMap::GetStringForStringKey( map, "s-number" ) ) << "a number is no string";
	// Four "s-" keys, the pointer, 3.75, 9, 10, 4.0 and the three-byte key make ten. Looking up
	// absent keys, as above with "none" and here with "k", must not have created entries.
	EXPECT_EQ( 10u, LuaStateHashMap::Count( map ) );
	EXPECT_EQ( interned, LuaStateHashMap::FindStringKey( map, "s-string" ).keyText ) << "the interned copy";

	// Null maps, null string keys and NaN keys do nothing.
	EXPECT_EQ( nullptr, LuaStateHashMap::SetStringForStringKey( nullptr, "v", "k" ) );
	EXPECT_EQ( nullptr, LuaStateHashMap::SetStringForStringKey( map, "v", nullptr ) );
	// Lua raises an error when a table is assigned to at a NaN key, and this call runs outside a
	// protected call. The map has to turn such a key away before it gets to the table.
	LuaStateHashMap::SetIntegerForNumberKey( map, 1, NAN );
	EXPECT_FALSE( LuaStateHashMap::ContainsNumberKey( map, NAN ) );
	EXPECT_EQ( 10u, LuaStateHashMap::Count( map ) );

	LuaStateHashMap::RemoveStringKey( map, "s-string" );
	EXPECT_FALSE( LuaStateHashMap::ContainsStringKey( map, "s-string" ) );
	EXPECT_EQ( 9u, LuaStateHashMap::Count( map ) );
	LuaStateHashMap::Clear( map );
	EXPECT_TRUE( LuaStateHashMap::IsEmpty( map ) );
}

TEST( LuaStateHashMapTest, RemovingDuringIterationVisitsEveryOtherElementOnce )
{
	// Elements are counted from 0 and removed when the count divides evenly, so the first one goes
	// in each case. Of 250 elements, a step of 2 removes 125, a step of 3 removes 84 (0, 3, up to
	// 249) and a step of 1 removes them all.
	struct Case { const char* name; int removeEvery; };
	const Case cases[] = { { "every second", 2 }, { "every one", 1 }, { "every third", 3 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		MapPtr owner( LuaStateHashMap::Create() );
		LuaStateHashMap* map = owner.get();
		// Integer keys 1 to 200 and the texts key0 to key49 make 250 elements of two key kinds.
		// Their printed forms cannot collide, since "7" differs from "key7".
		for ( lua_Integer i = 1; i <= 200; i++ ) { LuaStateHashMap::SetIntegerForIntegerKey( map, i * 10, i ); }
		for ( int i = 0; i < 50; i++ )
		{
			LuaStateHashMap::SetIntegerForStringKey( map, 1000 + i, ( "key" + std::to_string( i ) ).c_str() );
		}

		// A multiset keeps repeats, so its size is the number of visits. Copied into a set, it
		// gives the number of distinct keys, and both being 250 rules out skipped and repeated
		// elements.
		std::multiset< std::string > visited;
		std::set< std::string > kept;
		int n = 0;
		Entry e = LuaStateHashMap::GetIteratorAtBegin( map );
		// The iterator already stands on the first element, so the loop opens by testing atEnd.
		// Calling Next first would skip that element.
		for ( bool more = ! e.atEnd; more; more = Entry::Next( &e ) )
		{
			// An integer key gives a null key string, which selects the second form. The text is
			// copied into a std::string here because the entry's key is gone after Remove.
			std::string key = Entry::GetKeyString( &e ) ? Entry::GetKeyString( &e )
				: std::to_string( Entry::GetKeyInteger( &e ) );
			visited.insert( key );
			EXPECT_TRUE( Entry::Exists( &e ) );
			if ( 0 == ( n++ % c.removeEvery ) )
			{
				// The entry has no key after this, yet the Next in the loop header must still
				// carry on from the same place.
				Entry::Remove( &e );
				EXPECT_EQ( nullptr, Entry::GetKeyString( &e ) ) << "the removed key is gone from the entry";
			}
			else
			{
				kept.insert( key );
			}
		}
		EXPECT_EQ( 250u, visited.size() );
		EXPECT_EQ( 250u, std::set< std::string >( visited.begin(), visited.end() ).size() ) << "each once";
		EXPECT_EQ( kept.size(), LuaStateHashMap::Count( map ) );
		EXPECT_EQ( 1 == c.removeEvery, LuaStateHashMap::IsEmpty( map ) );
	}
}

TEST( LuaStateHashMapTest, IteratorsReadWriteAndCompare )
{
	MapPtr owner( LuaStateHashMap::Create() );
	LuaStateHashMap* map = owner.get();
	LuaStateHashMap::SetNumberForStringKey( map, 1.0, "a" );

	Entry found = LuaStateHashMap::FindStringKey( map, "a" );
	ASSERT_FALSE( Entry::IsNull( &found ) );
	EXPECT_EQ( LUA_TSTRING, Entry::GetKeyType( &found ) );
	EXPECT_EQ( 1.0, Entry::GetCachedValueNumber( &found ) );
	// Writes through to the map and refreshes the entry's own cached value, changing the type from
	// number to string on the way. The two checks below cover one side each.
	Entry::SetStringAtIterator( &found, "now text" );
	EXPECT_STREQ( "now text", LuaStateHashMap::GetStringForStringKey( map, "a" ) );
	EXPECT_EQ( LUA_TSTRING, Entry::GetCachedValueType( &found ) );

	// A change made through the map shows through re-reading accessors only.
	LuaStateHashMap::SetIntegerForStringKey( map, 8, "a" );
	EXPECT_STREQ( "now text", Entry::GetCachedValueString( &found ) );
	EXPECT_EQ( 8, Entry::GetValueInteger( &found ) );
	EXPECT_EQ( nullptr, Entry::GetValueString( &found ) );

	Entry begin = LuaStateHashMap::GetIteratorAtBegin( map );
	EXPECT_TRUE( Entry::IsEqual( &begin, &found ) );
	Entry end = LuaStateHashMap::GetIteratorAtEnd( map );
	EXPECT_FALSE( Entry::IsEqual( &begin, &end ) );
	// The map holds one element, so a single step runs off the end. It returns false and leaves
	// the entry equal to the end iterator, without a key.
	EXPECT_FALSE( Entry::Next( &begin ) );
	EXPECT_TRUE( Entry::IsEqual( &begin, &end ) );
	EXPECT_EQ( nullptr, Entry::GetKeyString( &begin ) );

	// An iterator whose key went with a purge stops instead of failing. (A string key's
	// text lives only as long as the key is in the map, so the stale key here is a number.)
	LuaStateHashMap::SetIntegerForNumberKey( map, 1, 0.5 );
	Entry stale = LuaStateHashMap::FindNumberKey( map, 0.5 );
	LuaStateHashMap::Purge( map );
	EXPECT_FALSE( Entry::Exists( &stale ) );
	EXPECT_FALSE( Entry::Next( &stale ) );

	Entry none = LuaStateHashMap::GetIteratorAtBegin( nullptr );
	EXPECT_TRUE( Entry::IsNull( &none ) );
	EXPECT_FALSE( Entry::Next( &none ) );

	// Starts as four null pointers, so a slot that was not written can be recognised. With a
	// capacity of 1 only keys[0] may be filled, by either key, as Lua tables have no defined
	// order.
	const char* keys[4] = {};
	LuaStateHashMap::SetIntegerForStringKey( map, 1, "x" );
	LuaStateHashMap::SetIntegerForStringKey( map, 2, "y" );
	EXPECT_EQ( 2u, LuaStateHashMap::GetKeysString( map, keys, 1 ) ) << "the count of all keys";
	EXPECT_TRUE( keys[0] && ( 0 == strcmp( keys[0], "x" ) || 0 == strcmp( keys[0], "y" ) ) );
	EXPECT_EQ( nullptr, keys[1] ) << "no more than the capacity";
}

// Bytes handed out and not yet given back, as seen by CountingAllocator. Being static it outlives
// a test, so the test sets it to 0 before creating a map.
size_t sAllocated = 0;

// Follows the contract of lua_Alloc: a new size of 0 frees the block, anything else allocates or
// resizes. Growing a block from 16 to 40 bytes adds 24 to the count, and a first allocation of 40
// adds 40. If realloc fails, the old block is still valid, so the count stays as it was.
void*
CountingAllocator( void*, void* p, size_t oldSize, size_t newSize )
{
	if ( 0 == newSize )
	{
		if ( p ) { sAllocated -= oldSize; }
		free( p );
		return nullptr;
	}
	void* q = realloc( p, newSize );
	if ( q ) { sAllocated = sAllocated - ( p ? oldSize : 0 ) + newSize; }
	return q;
}

TEST( LuaStateHashMapTest, MapsSharingAStateAndAnAllocator )
{
	sAllocated = 0;
	LuaStateHashMap* first = LuaStateHashMap::CreateWithAllocator( &CountingAllocator, nullptr );
	ASSERT_NE( nullptr, first );
	EXPECT_GT( sAllocated, 0u );
	LuaStateHashMap* second = LuaStateHashMap::CreateSharingState( first );
	ASSERT_NE( nullptr, second );
	EXPECT_EQ( LuaStateHashMap::GetLuaState( first ), LuaStateHashMap::GetLuaState( second ) );

	LuaStateHashMap::SetIntegerForStringKey( first, 1, "k" );
	LuaStateHashMap::SetIntegerForStringKey( second, 2, "k" );
	EXPECT_EQ( 1, LuaStateHashMap::GetIntegerForStringKey( first, "k" ) ) << "each map has its own table";
	// Gives up the first map but leaves the shared state open, which the second map still needs.
	// Closing the state has to wait for the last map, and only then can the byte count reach 0.
	LuaStateHashMap::Destroy( first );
	EXPECT_EQ( 2, LuaStateHashMap::GetIntegerForStringKey( second, "k" ) );
	LuaStateHashMap::DestroyAndCloseState( second );
	EXPECT_EQ( 0u, sAllocated ) << "state and records went back to the allocator";

	EXPECT_EQ( nullptr, LuaStateHashMap::CreateSharingState( nullptr ) );
	LuaStateHashMap::Destroy( nullptr );
	LuaStateHashMap::Version v = LuaStateHashMap::GetLinkedVersion();
	EXPECT_EQ( 2, v.minor );
}

// These two counters are not reset, so the exact numbers in the test count from the start of the
// process.
int sSessionsMade = 0;
int sSessionsReleased = 0;

AudioSessionInterface*
MakeSession()
{
	++sSessionsMade;
	return new AudioSessionInterface();
}

void
ReleaseSession( AudioSessionInterface* session )
{
	++sSessionsReleased;
	delete session;
}

TEST( AudioSessionInterfaceTest, OneInstanceUntilReleased )
{
	// A session left from earlier in the process would be handed out by GetInstance without
	// calling the test's factory, so it is dropped before the factory is set.
	AudioSessionInterface::ReleaseInstance();
	AudioSessionInterface::SetFactory( &MakeSession, &ReleaseSession );
	AudioSessionInterface* a = AudioSessionInterface::GetInstance();
	EXPECT_EQ( a, AudioSessionInterface::GetInstance() );
	EXPECT_EQ( 1, sSessionsMade );
	EXPECT_TRUE( a->IsAudioSessionActive() );
	EXPECT_FALSE( a->InInterruption() );
	EXPECT_FALSE( a->SupportsBackgroundAudio() );
	AudioSessionInterface::ReleaseInstance();
	EXPECT_EQ( 1, sSessionsReleased );
	AudioSessionInterface::GetInstance();
	EXPECT_EQ( 2, sSessionsMade ) << "a new one after the release";
	// The second session is released while ReleaseSession is still set, so the object made with
	// new in MakeSession meets its matching delete. The factory is cleared only afterwards.
	AudioSessionInterface::ReleaseInstance();
	AudioSessionInterface::SetFactory( nullptr, nullptr );
}

} // namespace
