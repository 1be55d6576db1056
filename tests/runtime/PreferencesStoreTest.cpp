// The preferences store of the platform: typed values kept per key in the sandbox, read
// back by later processes, written by several processes at once, and never half written
// when a process dies in the middle of a write.
#include "RuntimeTestSupport.h"

#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Rtt;
using RuntimeTest::TempDir;

namespace
{

// Forks child processes that write preferences through their own HostPlatform, then opens a new
// HostPlatform in the parent on the same sandbox path and checks what it reads. The sandbox
// directory is the only thing the two sides share besides a pipe in the kill test. A child has to
// be waited for before the parent's checks, or they would race with its writes. One test also
// opens the database with SQLite directly to plant rows that the platform then has to refuse.
class PreferencesStoreTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fLog.reset( new RuntimeTest::LogCapture );
			fSandbox = fDir.Path() + "/sandbox";
		}

		std::unique_ptr< HostPlatform > NewPlatform() const
		{
			return std::unique_ptr< HostPlatform >( new HostPlatform( fDir.Path().c_str(), fSandbox.c_str() ) );
		}

		// Runs body in a child process; answers its exit status.
		template < typename Body >
		pid_t Spawn( Body body ) const
		{
			// Only the parent gets past the branch below, holding the child's pid, or -1 if the
			// fork failed; Wait turns that -1 into a result of -1.
			pid_t pid = fork();
			if ( 0 == pid )
			{
				int status = body();
				// Leaves without running atexit handlers, static destructors or the rest of the
				// test body, so that only the parent goes on with the test and reports results.
				_exit( status );
			}
			return pid;
		}

		// Folds three outcomes into one number: -1 when there is nothing to wait for, the exit
		// code after a normal exit, and 128 plus the signal after a kill. SIGKILL is 9, so a
		// killed child gives 137.
		static int Wait( pid_t pid )
		{
			int status = 0;
			// A pid of 0 or -1 would make waitpid take some other child, so a failed fork is
			// turned away first.
			if ( pid <= 0 || waitpid( pid, &status, 0 ) != pid ) { return -1; }
			return WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
		}

		TempDir fDir;
		std::unique_ptr< RuntimeTest::LogCapture > fLog;
		std::string fSandbox;
};

TEST_F( PreferencesStoreTest, EveryTypeIsReadBackByTheNextProcess )
{
	// The written and the expected value are kept apart because the store may hand back another
	// type or a shorter text than it was given.
	struct Case { const char* key; PreferenceValue written; S32 type; PreferenceValue read; };
	// The explicit length keeps the inner zero; built from the plain literal, the string would end
	// after "a".
	const std::string withZero( "a\0b", 3 );
	// The unsigned values lie above the signed range of their width, so a mix-up of sign would
	// show: 200 taken as a signed byte is -56. The 64-bit number does not fit in 32 bits, and 0.1
	// has no exact binary form, so a rounded copy would differ.
	const Case cases[] =
	{
		{ "boolean", PreferenceValue( true ), PreferenceValue::kTypeBoolean, PreferenceValue( true ) },
		// A char-typed number reads back as an int.
		{ "int8", PreferenceValue( (S8)-5 ), PreferenceValue::kTypeSignedInt32, PreferenceValue( (S32)-5 ) },
		{ "int16", PreferenceValue( (S16)-1234 ), PreferenceValue::kTypeSignedInt16, PreferenceValue( (S16)-1234 ) },
		{ "int32", PreferenceValue( (S32)-70000 ), PreferenceValue::kTypeSignedInt32, PreferenceValue( (S32)-70000 ) },
		{ "int64", PreferenceValue( (S64)( ( 1LL << 40 ) + 3 ) ), PreferenceValue::kTypeSignedInt64,
			PreferenceValue( (S64)( ( 1LL << 40 ) + 3 ) ) },
		{ "uint8", PreferenceValue( (U8)200 ), PreferenceValue::kTypeUnsignedInt8, PreferenceValue( (U8)200 ) },
		{ "uint16", PreferenceValue( (U16)60000 ), PreferenceValue::kTypeUnsignedInt16, PreferenceValue( (U16)60000 ) },
		{ "uint32", PreferenceValue( (U32)4000000000u ), PreferenceValue::kTypeUnsignedInt32, PreferenceValue( (U32)4000000000u ) },
		{ "uint64", PreferenceValue( (U64)UINT64_MAX ), PreferenceValue::kTypeUnsignedInt64, PreferenceValue( (U64)UINT64_MAX ) },
		{ "float", PreferenceValue( 1.5f ), PreferenceValue::kTypeFloat, PreferenceValue( 1.5f ) },
		{ "double", PreferenceValue( 0.1 ), PreferenceValue::kTypeDouble, PreferenceValue( 0.1 ) },
		{ "text", PreferenceValue( "h\xC3\xA9llo" ), PreferenceValue::kTypeString, PreferenceValue( "h\xC3\xA9llo" ) },
		{ "empty", PreferenceValue( "" ), PreferenceValue::kTypeString, PreferenceValue( "" ) },
		// An inner zero byte keeps every byte; a last zero byte ends the text.
		{ "zero", PreferenceValue( SharedStringNew( withZero.data(), 3 ) ), PreferenceValue::kTypeString,
			PreferenceValue( SharedStringNew( withZero.data(), 3 ) ) },
		{ "lastZero", PreferenceValue( SharedStringNew( "ab\0", 3 ) ), PreferenceValue::kTypeString, PreferenceValue( "ab" ) },
	};

	// The fork copies the parent's memory, so the child can use the table by reference. It stores
	// the whole table with one SetPreferences call.
	pid_t writer = Spawn( [&]()
	{
		PreferenceSet set;
		for ( const Case& c : cases ) { set.AddValue( c.key, c.written ); }
		std::unique_ptr< HostPlatform > platform = NewPlatform();
		return platform->SetPreferences( "app", set ).IsSuccess() ? 0 : 1;
	} );
	ASSERT_EQ( 0, Wait( writer ) );

	std::unique_ptr< HostPlatform > platform = NewPlatform();
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.key );
		// The same type argument is passed for each key, yet the result has to carry the type
		// listed in the table, so the argument does not decide the answer.
		PreferenceLookupResult result = platform->GetPreference( "app", c.key, PreferenceValue::kTypeString );
		ASSERT_TRUE( result.IsSuccess() ) << result.GetMessageText();
		EXPECT_EQ( c.type, result.GetValue().GetType() );
		EXPECT_TRUE( result.GetValue().Equals( c.read ) );
		// Text is also compared through the held strings, beside Equals, so that bytes after an
		// inner zero count too.
		if ( PreferenceValue::kTypeString == c.type )
		{
			EXPECT_EQ( *SharedStringGet( c.read.ToString().GetValue() ), *SharedStringGet( result.GetValue().ToString().GetValue() ) );
		}
	}
}

TEST_F( PreferencesStoreTest, MissingKeysCategoriesAndUnsupportedRowsAnswerTheirMessages )
{
	std::unique_ptr< HostPlatform > platform = NewPlatform();
	// Nothing has been written yet, so a lookup in an unused sandbox has to answer "not found" and
	// not some error of access.
	PreferenceLookupResult missing = platform->GetPreference( "app", "never", PreferenceValue::kTypeString );
	EXPECT_TRUE( missing.IsFailure() );
	EXPECT_TRUE( missing.IsNotFound() );
	EXPECT_STREQ( "Preference not found.", missing.GetMessageText() );

	PreferenceSet set;
	set.AddValue( "k", PreferenceValue( 1.0 ) );
	// One key that gets stored and one that never does; the delete further down passes both in one
	// call.
	const char* keys[] = { "k", "absent" };
	const char* category = "Category name 'other' is not supported on this platform.";
	EXPECT_STREQ( category, platform->GetPreference( "other", "k", 0 ).GetMessageText() );
	EXPECT_STREQ( category, platform->SetPreferences( "other", set ).GetMessageText() );
	EXPECT_STREQ( category, platform->DeletePreferences( "other", keys, 2 ).GetMessageText() );
	EXPECT_STREQ( "Category name '' is not supported on this platform.", platform->GetPreference( nullptr, "k", 0 ).GetMessageText() );
	EXPECT_STREQ( "Preference key name cannot be nil.", platform->GetPreference( "app", nullptr, 0 ).GetMessageText() );
	EXPECT_STREQ( "Preference key name array cannot be null or empty.", platform->DeletePreferences( "app", keys, 0 ).GetMessageText() );
	EXPECT_STREQ( "Preference key name array cannot be null or empty.", platform->DeletePreferences( "app", nullptr, 1 ).GetMessageText() );

	// This write has to come before the direct SQLite access below, which relies on the database
	// file and its table being there.
	ASSERT_TRUE( platform->SetPreferences( "app", set ).IsSuccess() );
	EXPECT_TRUE( platform->DeletePreferences( "app", keys, 2 ).IsSuccess() ) << "absent keys are passed over";
	EXPECT_TRUE( platform->GetPreference( "app", "k", 0 ).IsNotFound() );

	// A row of a kind this store never writes.
	sqlite3* db = nullptr;
	ASSERT_EQ( SQLITE_OK, sqlite3_open( ( fSandbox + "/Library/Preferences/user-defaults.sqlite" ).c_str(), &db ) );
	// The second column is the type name that the message quotes. Outside a transaction SQLite
	// commits the statement at once, so the platform's next lookup can see the rows.
	ASSERT_EQ( SQLITE_OK, sqlite3_exec( db, "INSERT INTO defaults VALUES ('date', 'NSDate', 0), ('blank', '', 0)", nullptr, nullptr, nullptr ) );
	sqlite3_close( db );
	EXPECT_STREQ( "Preference value was found, but it cannot be returned because it is of unsupported type: NSDate",
		platform->GetPreference( "app", "date", 0 ).GetMessageText() );
	EXPECT_STREQ( "Preference value was found, but it cannot be returned because it is of unsupported type: unknown",
		platform->GetPreference( "app", "blank", 0 ).GetMessageText() );

	// Without a sandbox there is no store.
	HostPlatform bare( fDir.Path().c_str(), nullptr );
	EXPECT_STREQ( "Failed to access NSUserDefaults.", bare.SetPreferences( "app", set ).GetMessageText() );
}

TEST_F( PreferencesStoreTest, EightProcessesWritingAtOnceLoseNoCommittedValue )
{
	const int kProcesses = 8, kWrites = 25;
	std::vector< pid_t > children;
	for ( int p = 0; p < kProcesses; p++ )
	{
		children.push_back( Spawn( [&, p]()
		{
			// Opened after the fork, so each child has a platform of its own and no open database
			// handle crosses the fork.
			std::unique_ptr< HostPlatform > platform = NewPlatform();
			for ( int w = 0; w < kWrites; w++ )
			{
				PreferenceSet set;
				// Key and value both name the process and the write: process 3, write 7 stores
				// 3007 under "p3_7". With fewer than 1000 writes per process no two pairs share a
				// number.
				set.AddValue( ( "p" + std::to_string( p ) + "_" + std::to_string( w ) ).c_str(), PreferenceValue( (S32)( p * 1000 + w ) ) );
				// The one key that the processes fight over; it travels in the same set as the
				// private key.
				set.AddValue( "shared", PreferenceValue( (S32)( p * 1000 + w ) ) );
				if ( ! platform->SetPreferences( "app", set ).IsSuccess() ) { return 1; }
			}
			return 0;
		} ) );
	}
	// A child whose write was refused exits with 1 and shows up here. EXPECT keeps the loop going,
	// so the remaining children are still waited for.
	for ( pid_t child : children ) { EXPECT_EQ( 0, Wait( child ) ); }

	std::unique_ptr< HostPlatform > platform = NewPlatform();
	for ( int p = 0; p < kProcesses; p++ )
	{
		for ( int w = 0; w < kWrites; w++ )
		{
			std::string key = "p" + std::to_string( p ) + "_" + std::to_string( w );
			PreferenceLookupResult r = platform->GetPreference( "app", key.c_str(), 0 );
			ASSERT_TRUE( r.IsSuccess() ) << key;
			EXPECT_EQ( p * 1000 + w, r.GetValue().ToSignedInt32().GetValue() ) << key;
		}
	}
	// Each process writes its numbers in rising order, so whichever finished last left its own
	// last one, such as 5024 from process 5; the remainder by 1000 is then 24.
	S32 shared = platform->GetPreference( "app", "shared", 0 ).GetValue().ToSignedInt32().GetValue();
	EXPECT_EQ( kWrites - 1, shared % 1000 ) << "the last write of some process";
}

TEST_F( PreferencesStoreTest, AProcessKilledWhileWritingLeavesWholeWrites )
{
	// The child writes twenty keys per call, all with the call's number, and reports each
	// call that returned; it is killed at some point in the middle of its writes.
	const int kKeys = 20;
	int pipeFds[2];
	ASSERT_EQ( 0, pipe( pipeFds ) );
	pid_t writer = Spawn( [&]()
	{
		close( pipeFds[0] );
		std::unique_ptr< HostPlatform > platform = NewPlatform();
		const std::string padding( 4096, 'x' );
		// The loop has no end of its own: the child stops when it is killed, or returns early when
		// a write to the store or the pipe fails.
		for ( S32 n = 1; ; n++ )
		{
			PreferenceSet set;
			for ( int k = 0; k < kKeys; k++ ) { set.AddValue( ( "k" + std::to_string( k ) ).c_str(), PreferenceValue( n ) ); }
			set.AddValue( "padding", PreferenceValue( ( padding + std::to_string( n ) ).c_str() ) );
			if ( ! platform->SetPreferences( "app", set ).IsSuccess() ) { return 1; }
			// Reported only after SetPreferences has returned. Four bytes go through a pipe in one
			// piece, so the reader never gets half a number.
			if ( sizeof( n ) != write( pipeFds[1], &n, sizeof( n ) ) ) { return 2; }
		}
	} );
	// Without this the parent would itself hold a write end, and the draining loop below would
	// block instead of reaching the end of the pipe.
	close( pipeFds[1] );
	S32 acknowledged = 0;
	// Thirty reports show that the child is well under way. If it gave up early, read would answer
	// 0 and the assertion would stop the test.
	for ( int i = 0; i < 30; i++ )
	{
		ASSERT_EQ( (ssize_t)sizeof( acknowledged ), read( pipeFds[0], &acknowledged, sizeof( acknowledged ) ) );
	}
	kill( writer, SIGKILL );
	// Also shows that the child did not leave by itself with 1 or 2.
	EXPECT_EQ( 128 + SIGKILL, Wait( writer ) );
	// Calls that returned before the kill may have been reported after the last read.
	S32 more = 0;
	while ( (ssize_t)sizeof( more ) == read( pipeFds[0], &more, sizeof( more ) ) ) { acknowledged = more; }
	close( pipeFds[0] );

	std::unique_ptr< HostPlatform > platform = NewPlatform();
	PreferenceLookupResult first = platform->GetPreference( "app", "k0", 0 );
	ASSERT_TRUE( first.IsSuccess() ) << first.GetMessageText();
	// The number under k0 stands for the whole call. With 32 as the last report it may be 32, or
	// 33 if the kill fell between the commit and the report.
	S32 kept = first.GetValue().ToSignedInt32().GetValue();
	EXPECT_GE( kept, acknowledged ) << "every call that returned is kept";
	EXPECT_LE( kept, acknowledged + 1 ) << "at most the call that was under way";
	// A mix, such as 32 under one key and 33 under another, would mean that half a call was kept.
	for ( int k = 1; k < kKeys; k++ )
	{
		std::string key = "k" + std::to_string( k );
		EXPECT_EQ( kept, platform->GetPreference( "app", key.c_str(), 0 ).GetValue().ToSignedInt32().GetValue() ) << key;
	}
	EXPECT_EQ( std::string( 4096, 'x' ) + std::to_string( kept ),
		*SharedStringGet( platform->GetPreference( "app", "padding", 0 ).GetValue().ToString().GetValue() ) );

	// The store takes writes again.
	PreferenceSet set;
	// Whatever the killed process left behind must not keep a later writer out.
	set.AddValue( "after", PreferenceValue( true ) );
	EXPECT_TRUE( platform->SetPreferences( "app", set ).IsSuccess() );
}

} // namespace
