// Status and lookup results, preferences and preference sets.
#include "Preferences/Rtt_Preference.h"
#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Rtt;

namespace
{

// Exercises status and lookup results, single preferences and preference sets through their public
// methods. The tests are mostly tables of cases walked by a loop, with a trace that names the
// failing row. Set tests add and remove entries and then compare the whole set with Contents,
// which flattens it into ordered key and text pairs, so that one comparison covers keys, values,
// order and count. Sharing of strings is checked by comparing addresses, since equal characters
// would not tell a shared string from a copied one.
typedef PreferenceValue PV;

// Keys and values of a set in index order, values as text.
std::vector<std::pair<std::string, std::string>> Contents( const PreferenceSet& set )
{
	// The kind of a value is lost here: an integer 1 and the text "1" give the same pair. Tests
	// that care about the kind compare PV values instead.
	std::vector<std::pair<std::string, std::string>> out;
	for ( int32_t i = 0; i < set.GetCount(); i++ )
	{
		// The pointer is used without a check because i stays within 0 and GetCount() - 1; outside
		// that range GetByIndex answers null.
		const Preference* p = set.GetByIndex( i );
		out.emplace_back( p->GetKeyName(), *p->GetValue().ToString().GetValue() );
	}
	return out;
}

typedef std::vector<std::pair<std::string, std::string>> Pairs;

} // anonymous namespace

TEST( StatusResult, MessageIsKeptOnlyWhenNotEmpty )
{
	// hasMessage is separate from text because an empty string handed over as a shared object is
	// kept as that object. That row reads as "" like the others, yet must not answer the common
	// empty string.
	const struct { StatusResult result; bool success; const char* text; bool hasMessage; } cases[] =
	{
		{ StatusResult( true, "" ), true, "", false },
		{ StatusResult( false, (const char*)nullptr ), false, "", false },
		{ StatusResult( false, SharedStringPtr() ), false, "", false },
		{ StatusResult::MakeSuccess(), true, "", false },
		{ StatusResult::MakeSuccess( "careful" ), true, "careful", true },
		{ StatusResult::MakeFailure( "boom" ), false, "boom", true },
		{ StatusResult::MakeFailure( SharedStringNew( "shared" ) ), false, "shared", true },
		{ StatusResult::MakeSuccess( SharedStringNew( "" ) ), true, "", true },
		{ StatusResult::SuccessResult(), true, "", false },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.text );
		EXPECT_EQ( c.success, c.result.IsSuccess() );
		EXPECT_EQ( ! c.success, c.result.IsFailure() );
		ASSERT_NE( nullptr, c.result.GetMessageText() );
		EXPECT_STREQ( c.text, c.result.GetMessageText() );
		SharedStringPtr message = c.result.GetMessageString();
		// A null here would be dereferenced two lines down, so the test stops instead of going on.
		ASSERT_NE( nullptr, SharedStringGet( message ) );
		EXPECT_EQ( c.text, *message );
		// Without a message every result answers the one shared empty string.
		EXPECT_EQ( ! c.hasMessage, message.Get() == StatusResult::EmptyMessageString().Get() );
	}
}

TEST( PreferenceLookupResult, FactoriesAndTheSharedNotFoundResult )
{
	PreferenceLookupResult notFound = PreferenceLookupResult::NotFoundResult();
	EXPECT_TRUE( notFound.IsFailure() );
	EXPECT_TRUE( notFound.IsNotFound() );
	EXPECT_STREQ( "Preference not found.", notFound.GetMessageText() );
	// A failed lookup still carries a value, the default boolean false, so the value alone cannot
	// tell a missing preference from one stored as false.
	EXPECT_TRUE( PV( false ) == notFound.GetValue() );
	// The earlier copy and a fresh call answer the same string object, so the message is not built
	// again for a lookup that finds nothing.
	EXPECT_EQ( PreferenceLookupResult::NotFoundResult().GetMessageString().Get(), notFound.GetMessageString().Get() );

	// Failure and not-found are separate facts: "store unavailable" is a failure with notFound
	// false. The four-argument constructor takes the flag as given, and even lets a failure carry
	// a value such as "x".
	const struct { PreferenceLookupResult result; bool success; bool notFound; const char* text; PV value; } cases[] =
	{
		{ PreferenceLookupResult::MakeSuccess( PV( int32_t( 9 ) ) ), true, false, "", PV( int32_t( 9 ) ) },
		{ PreferenceLookupResult::MakeFailure( "store unavailable" ), false, false, "store unavailable", PV() },
		{ PreferenceLookupResult::MakeFailure( SharedStringNew( "shared" ) ), false, false, "shared", PV() },
		{ PreferenceLookupResult( false, "", PV( "x" ), true ), false, true, "", PV( "x" ) },
		{ PreferenceLookupResult( true, SharedStringNew( "note" ), PV( 2.0 ), false ), true, false, "note", PV( 2.0 ) },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.text );
		EXPECT_EQ( c.success, c.result.IsSuccess() );
		EXPECT_EQ( c.notFound, c.result.IsNotFound() );
		EXPECT_STREQ( c.text, c.result.GetMessageText() );
		EXPECT_TRUE( c.value == c.result.GetValue() );
	}

	// Assigning a lookup result carries the not-found flag over.
	PreferenceLookupResult r = PreferenceLookupResult::MakeSuccess( PV( true ) );
	r = notFound;
	// r began as a success holding true, so these checks catch an assignment that leaves the old
	// flag or the old status behind.
	EXPECT_TRUE( r.IsNotFound() );
	EXPECT_TRUE( r.IsFailure() );
}

TEST( Preference, KeysAndValues )
{
	// A preference made without a value holds boolean false, and a null key of either form becomes
	// the empty key. The casts on the null rows choose which constructor is under test.
	const struct { Preference preference; const char* key; PV value; } cases[] =
	{
		{ Preference( "volume" ), "volume", PV( false ) },
		{ Preference( (const char*)nullptr ), "", PV( false ) },
		{ Preference( SharedStringPtr() ), "", PV( false ) },
		{ Preference( "level", PV( int32_t( 3 ) ) ), "level", PV( int32_t( 3 ) ) },
		{ Preference( SharedStringNew( "name" ), PV( "Ann" ) ), "name", PV( "Ann" ) },
		{ Preference( SharedStringPtr(), PV( 0.5 ) ), "", PV( 0.5 ) },
	};
	for ( const auto& c : cases )
	{
		ASSERT_NE( nullptr, c.preference.GetKeyName() );
		EXPECT_STREQ( c.key, c.preference.GetKeyName() );
		EXPECT_NE( nullptr, SharedStringGet( c.preference.GetKeyNameString() ) );
		EXPECT_TRUE( c.value == c.preference.GetValue() ) << c.key;
	}
}

TEST( PreferenceSet, AddNeverReplaces )
{
	PreferenceSet set;
	EXPECT_TRUE( set.AddValue( "b", PV( "1" ) ) );
	EXPECT_TRUE( set.AddValue( "a", PV( "2" ) ) );
	EXPECT_FALSE( set.AddValue( "b", PV( "3" ) ) );
	EXPECT_FALSE( set.Add( Preference( "a", PV( "4" ) ) ) );
	EXPECT_TRUE( set.AddValue( SharedStringNew( "B" ), PV( "5" ) ) ); // keys are case-sensitive
	EXPECT_TRUE( set.AddValue( (const char*)nullptr, PV( "6" ) ) ); // the empty key
	EXPECT_FALSE( set.AddValue( "", PV( "7" ) ) );
	// Seven adds, three refused, four stored: the refused ones change neither value nor position.
	// The extra parentheses keep the commas inside the braces from being read as separators of
	// macro arguments.
	EXPECT_EQ( ( Pairs{ { "b", "1" }, { "a", "2" }, { "B", "5" }, { "", "6" } } ), Contents( set ) );

	// Update gives a present key its new value in place and appends a new one.
	set.Update( "a", PV( "8" ) );
	set.Update( SharedStringNew( "c" ), PV( "9" ) );
	EXPECT_EQ( ( Pairs{ { "b", "1" }, { "a", "8" }, { "B", "5" }, { "", "6" }, { "c", "9" } } ), Contents( set ) );
}

// A copy (made, assigned, or stored by a set) shares the strings of what it copies instead of
// copying them; text given as characters is copied once, when it is first taken. Each case
// makes its copies, checks what else the copy keeps, and answers the strings that must be
// the same object in the original and the copy.
TEST( PreferenceStrings, CopiesShareTheirStrings )
{
	// The addresses are void pointers so that string objects and plain character pointers fit in
	// the same list.
	struct Same { const char* what; const void* original; const void* copy; };
	struct Case { const char* name; std::function< std::vector< Same >() > copy; };
	const Case cases[] =
	{
		{ "status result copied and assigned", []
		{
			SharedStringPtr text = SharedStringNew( "disk full" );
			StatusResult original = StatusResult::MakeFailure( text );
			StatusResult copy( original );
			// Starts as a success without a message, so the assignment has to replace both the
			// status and the text.
			StatusResult assigned = StatusResult::MakeSuccess();
			assigned = original;
			std::vector< Same > same = { { "message", text.Get(), original.GetMessageString().Get() } };
			for ( const StatusResult* r : { &copy, &assigned } )
			{
				EXPECT_TRUE( r->IsFailure() );
				// Comparing two character pointers with EXPECT_EQ compares addresses, not text,
				// which is what is wanted here.
				EXPECT_EQ( text->c_str(), r->GetMessageText() );
				same.push_back( { "copy's message", text.Get(), r->GetMessageString().Get() } );
			}
			return same;
		} },
		{ "status result from characters", []
		{
			char buffer[] = "mutable";
			StatusResult fromChars( false, buffer );
			// Overwriting the buffer after construction shows that the characters were copied: a
			// result that had kept the pointer would now read "Xutable".
			buffer[0] = 'X';
			EXPECT_STREQ( "mutable", fromChars.GetMessageText() );
			StatusResult copyOfChars( fromChars );
			return std::vector< Same >{ { "message", fromChars.GetMessageText(), copyOfChars.GetMessageText() } };
		} },
		{ "value result assigned", []
		{
			PreferenceValueResult failure = PreferenceValueResult::MakeFailure( "bad" );
			EXPECT_TRUE( failure.IsFailure() );
			EXPECT_TRUE( PV() == failure.GetValue() );
			SharedStringPtr text = SharedStringNew( "value" );
			PreferenceValueResult success = PreferenceValueResult::MakeSuccess( PV( text ) );
			// Assigns in both directions across this case. Success over failure must drop the
			// message "bad"; further down, failure over success must put the value back to boolean
			// false.
			failure = success;
			EXPECT_TRUE( failure.IsSuccess() );
			EXPECT_STREQ( "", failure.GetMessageText() );
			SharedStringPtr message = SharedStringNew( "why" );
			PreferenceValueResult withMessage = PreferenceValueResult::MakeFailure( message );
			success = withMessage;
			EXPECT_TRUE( success.IsFailure() );
			EXPECT_TRUE( PV() == success.GetValue() );
			return std::vector< Same >{ { "value", text.Get(), failure.GetValue().ToString().GetValue().Get() },
				{ "message", message.Get(), success.GetMessageString().Get() } };
		} },
		{ "preference copied", []
		{
			SharedStringPtr key = SharedStringNew( "k" );
			SharedStringPtr text = SharedStringNew( "v" );
			Preference p( key, PV( text ) );
			Preference copy( p );
			// The addresses are taken before the copy gets a new value, because afterwards its
			// value no longer refers to the string "v".
			std::vector< Same > same = { { "key", key.Get(), p.GetKeyNameString().Get() },
				{ "copy's key", key.Get(), copy.GetKeyNameString().Get() },
				{ "copy's value", text.Get(), copy.GetValue().ToString().GetValue().Get() } };
			// Setting a value on the copy leaves the original's value alone.
			copy.SetValue( PV( int16_t( 4 ) ) );
			EXPECT_TRUE( PV( int16_t( 4 ) ) == copy.GetValue() );
			EXPECT_TRUE( PV( "v" ) == p.GetValue() );
			char buffer[] = "typed";
			Preference fromChars( buffer );
			buffer[0] = 'X';
			EXPECT_STREQ( "typed", fromChars.GetKeyName() );
			return same;
		} },
		{ "preference added to a set", []
		{
			SharedStringPtr key = SharedStringNew( "k" );
			Preference original( key, PV( "v" ) );
			PreferenceSet set;
			EXPECT_TRUE( set.Add( original ) );
			Preference* stored = set.GetByKey( "k" );
			EXPECT_NE( nullptr, stored );
			// ASSERT macros return void and cannot be used in a lambda that returns a vector, so a
			// null result leaves by hand. The empty list then gives the loop nothing to compare,
			// and the failure is already recorded above.
			if ( ! stored ) { return std::vector< Same >(); }
			// The set keeps a Preference object of its own, and only the strings inside it are
			// shared with the original.
			EXPECT_NE( &original, stored );
			return std::vector< Same >{ { "key", key.Get(), stored->GetKeyNameString().Get() },
				{ "value", original.GetValue().ToString().GetValue().Get(), stored->GetValue().ToString().GetValue().Get() } };
		} },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// The lambda's local objects are gone once it returns, so the addresses in the list serve
		// as identities and must not be dereferenced here.
		for ( const Same& same : c.copy() )
		{
			SCOPED_TRACE( same.what );
			// Two null pointers would compare equal, so a missing string has to be ruled out
			// before the comparison means anything.
			EXPECT_NE( nullptr, same.original );
			EXPECT_EQ( same.original, same.copy );
		}
	}
}

TEST( PreferenceSet, LookupsByIndexAndKey )
{
	PreferenceSet set;
	set.AddValue( "Volume", PV( int32_t( 1 ) ) );
	set.AddValue( "volume", PV( int32_t( 2 ) ) );

	// "volum" rules out a match by prefix and "VOLUME" a match that ignores case. A null key is
	// answered as not found.
	const struct { const char* key; const char* found; } keys[] =
	{
		{ "Volume", "Volume" },
		{ "volume", "volume" },
		{ "VOLUME", nullptr },
		{ "volum", nullptr },
		{ "", nullptr },
		{ nullptr, nullptr },
	};
	for ( const auto& c : keys )
	{
		Preference* p = set.GetByKey( c.key );
		// A null character pointer must not be streamed, so the failure message prints a
		// replacement for it.
		EXPECT_EQ( c.found != nullptr, set.Contains( c.key ) ) << ( c.key ? c.key : "(null)" );
		if ( c.found )
		{
			ASSERT_NE( nullptr, p );
			EXPECT_STREQ( c.found, p->GetKeyName() );
		}
		else
		{
			EXPECT_EQ( nullptr, p );
		}
	}

	EXPECT_STREQ( "Volume", set.GetByIndex( 0 )->GetKeyName() );
	EXPECT_STREQ( "volume", set.GetByIndex( 1 )->GetKeyName() );
	// Two entries make 0 and 1 the valid indexes, so 2 is the first one past the end.
	for ( int32_t index : { -1, 2, 100 } )
	{
		EXPECT_EQ( nullptr, set.GetByIndex( index ) ) << index;
		EXPECT_FALSE( set.RemoveByIndex( index ) ) << index;
	}
	EXPECT_EQ( 2, set.GetCount() );
}

TEST( PreferenceSet, RemovalKeepsTheOrderOfTheRest )
{
	// removeKey chooses the path: with a key the entry is removed by key and removeIndex is
	// ignored, with a null key it is removed by index.
	const struct { const char* removeKey; int32_t removeIndex; bool removed; Pairs left; } cases[] =
	{
		{ "a", -1, true, { { "b", "2" }, { "c", "3" } } },
		{ "b", -1, true, { { "a", "1" }, { "c", "3" } } },
		{ "c", -1, true, { { "a", "1" }, { "b", "2" } } },
		{ "d", -1, false, { { "a", "1" }, { "b", "2" }, { "c", "3" } } },
		{ nullptr, 0, true, { { "b", "2" }, { "c", "3" } } },
		{ nullptr, 1, true, { { "a", "1" }, { "c", "3" } } },
		{ nullptr, 2, true, { { "a", "1" }, { "b", "2" } } },
	};
	for ( const auto& c : cases )
	{
		PreferenceSet set;
		set.AddValue( "a", PV( "1" ) );
		set.AddValue( "b", PV( "2" ) );
		set.AddValue( "c", PV( "3" ) );
		bool removed = c.removeKey ? set.Remove( c.removeKey ) : set.RemoveByIndex( c.removeIndex );
		EXPECT_EQ( c.removed, removed );
		EXPECT_EQ( c.left, Contents( set ) );

		// The index follows the items: a removed key is gone and can be added again at the end.
		for ( const auto& kv : c.left )
		{
			// Contents reads by position, so lookups by key are checked separately. Removing "a"
			// moves "b" from index 1 to 0, and its key must still lead to it.
			EXPECT_TRUE( set.Contains( kv.first.c_str() ) );
		}
		if ( c.removed )
		{
			EXPECT_EQ( 2, set.GetCount() );
			EXPECT_TRUE( set.AddValue( "z", PV( "0" ) ) );
			EXPECT_STREQ( "z", set.GetByIndex( 2 )->GetKeyName() );
		}
	}
}

TEST( PreferenceSet, ClearEmptiesBothTheItemsAndTheIndex )
{
	PreferenceSet set;
	set.AddValue( "a", PV( true ) );
	set.AddValue( "b", PV( false ) );
	set.Clear();
	EXPECT_EQ( 0, set.GetCount() );
	EXPECT_FALSE( set.Contains( "a" ) );
	// AddValue refuses a key it still knows, so this success shows that the key was forgotten and
	// not just the item.
	EXPECT_TRUE( set.AddValue( "a", PV( "again" ) ) );
	EXPECT_EQ( ( Pairs{ { "a", "again" } } ), Contents( set ) );
}

TEST( PreferenceSet, CopyAndAssignment )
{
	PreferenceSet source;
	source.AddValue( "a", PV( "1" ) );
	source.AddValue( "c", PV( "3" ) );

	PreferenceSet copy( source );
	EXPECT_EQ( ( Pairs{ { "a", "1" }, { "c", "3" } } ), Contents( copy ) );
	// The copy owns its own preferences, sharing only the strings.
	EXPECT_NE( source.GetByIndex( 0 ), copy.GetByIndex( 0 ) );
	EXPECT_EQ( source.GetByIndex( 0 )->GetKeyNameString().Get(), copy.GetByIndex( 0 )->GetKeyNameString().Get() );
	copy.GetByKey( "a" )->SetValue( PV( "changed" ) );
	EXPECT_EQ( ( Pairs{ { "a", "1" }, { "c", "3" } } ), Contents( source ) );

	// Assignment empties the target first, then copies in the source's order and values.
	PreferenceSet target;
	target.AddValue( "c", PV( "old c" ) );
	target.AddValue( "b", PV( "old b" ) );
	// The target held "c" before "b", and "c" is also in the source. Ending with "a", "c" and the
	// value "3" shows that neither the old order nor the old value survives.
	target = source;
	EXPECT_EQ( ( Pairs{ { "a", "1" }, { "c", "3" } } ), Contents( target ) );
	EXPECT_FALSE( target.Contains( "b" ) );

	// Assigning a set to itself keeps its preferences.
	PreferenceSet& same = target;
	// As assignment empties its target before copying, a set assigned to itself would end up empty
	// if that case were not told apart.
	target = same;
	EXPECT_EQ( ( Pairs{ { "a", "1" }, { "c", "3" } } ), Contents( target ) );

	PreferenceSet empty;
	target = empty;
	EXPECT_EQ( 0, target.GetCount() );
	EXPECT_FALSE( target.Contains( "a" ) );
}
