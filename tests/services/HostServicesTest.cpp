// The simulated services' shared layer: services.json (bundle, then Documents key by key,
// malformed files ignored with one warning), the clock and dates, the main, delayed and
// background queues, persisted state, script routing, the control module and the delivery
// to Lua.
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/services/Rtt_HostServiceLua.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "Core/Rtt_PackedRefCount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Rtt;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// Every file this process syncs, by device and inode: the state writes must reach the disk
// before their rename does. The calls go on to the kernel unchanged.
namespace
{
// Guards gSynced, because the two sync functions below can be called on any thread of the process
// while a test asks for a path.
std::mutex gSyncedLock;
// Keyed by device and inode instead of by path: a rename keeps the inode, so a file synced under
// its temporary name is still found under its final one.
std::set< std::pair< dev_t, ino_t > > gSynced;

// A descriptor that fstat refuses leaves the set as it was; the sync call itself still goes on and
// reports its own error to the caller.
void
RecordSync( int fd )
{
	struct stat st;
	if ( 0 != fstat( fd, &st ) ) { return; }
	std::lock_guard< std::mutex > lock( gSyncedLock );
	gSynced.insert( { st.st_dev, st.st_ino } );
}

// Looks the path up at the time of the question, so it has to be asked while the file exists; a
// missing path answers false. A folder has an inode too and can be asked for in the same way.
bool
WasSynced( const std::string& path )
{
	struct stat st;
	if ( 0 != stat( path.c_str(), &st ) ) { return false; }
	std::lock_guard< std::mutex > lock( gSyncedLock );
	return gSynced.count( { st.st_dev, st.st_ino } ) > 0;
}
} // anonymous namespace

// Takes the place of the C library's function for code linked into this test, which needs the same
// name, C linkage and signature. It enters the kernel through syscall, since a call by name would
// come back here without end. syscall returns -1 and sets errno as the library's function does.
extern "C" int
fdatasync( int fd )
{
	RecordSync( fd );
	return (int)syscall( SYS_fdatasync, fd );
}

// Replaced along with fdatasync, so a file is recorded whichever of the two calls the writing code
// picks.
extern "C" int
fsync( int fd )
{
	RecordSync( fd );
	return (int)syscall( SYS_fsync, fd );
}

namespace
{

// A file that cannot be opened gives an empty string, which Json::parse then rejects with an
// exception, so a missing state file fails the test that reads it.
std::string
ReadText( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

// Replaces what the file held but makes no folders, so the folder must exist. The stream closes on
// return, and a reader that opens the file afterwards sees the whole text.
void
WriteText( const std::string& path, const std::string& text )
{
	std::ofstream out( path, std::ios::binary );
	out << text;
}

// Records the lines it is sent; refuses events named "refuse".
class EchoSimulation : public HostServiceSimulation
{
	public:
		// One name serves three purposes: the "service" value of a line, the key for Define and
		// Reset, and the folder under Library/Services that holds the state.
		static constexpr const char* kName = "echo";
		explicit EchoSimulation( HostServices& services ) : HostServiceSimulation( services, kName ), resets( 0 ) {}

		// The text put in error comes back to whoever called Dispatch. An accepted line is kept
		// for the test and counted in the state, where the control module's state call can read
		// it.
		bool OnEvent( const Json& line, std::string& error ) override
		{
			// The key is read without a check, because Dispatch turns away a line that lacks an
			// "event" string before it gets here.
			if ( "refuse" == line["event"] )
			{
				error = "refused";
				return false;
			}
			lines.push_back( line );
			// Changes the state in memory only; without a SaveState or SaveEntry call nothing
			// marks it for the file.
			State()["count"] = (int)lines.size();
			return true;
		}
		// Counts the calls and clears nothing, so an empty state after Reset is the registry's
		// doing and not this class's.
		void OnReset() override { ++resets; }

		std::vector< Json > lines;
		int resets;
};

// Gives each test its own folder tree, main queue and registry. Nothing queued runs until the test
// itself calls Pump or RunTurn, which lets a test look at the moment between the call and the
// turn.
class Services : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			// mkdtemp writes the unique name over the X's, so this must be a writable array and
			// not a pointer to a literal.
			char pattern[] = LUMORA_SCRATCH_DIR "/services-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
			mkdir( ( fDir + "/bundle" ).c_str(), 0755 );
			mkdir( ( fDir + "/sandbox" ).c_str(), 0755 );
			// mkdir makes one level at a time, hence sandbox before Documents. Library/Services is
			// left out on purpose of the layout: the persistence test finds its state file there
			// without having made the folder.
			mkdir( ( fDir + "/sandbox/Documents" ).c_str(), 0755 );
			fServices.reset( new HostServices( fQueue ) );
		}

		void TearDown() override
		{
			// The registry goes before the folder it writes to is removed.
			fServices.reset();
			std::string command = "rm -rf '" + fDir + "'";
			// The empty branch only consumes the result, which some C libraries warn about when
			// ignored; a folder that stays behind does not fail the test.
			if ( 0 != system( command.c_str() ) ) {}
		}

		// Configure, with what it printed on standard error.
		std::string Configure()
		{
			::testing::internal::CaptureStderr();
			// The capture covers this one call. Captures of the same stream cannot be nested, so a
			// test that captures standard error itself has to call Configure before it starts.
			fServices->Configure( fDir + "/bundle", fDir + "/sandbox" );
			return ::testing::internal::GetCapturedStderr();
		}

		std::string fDir;
		// Declared before fServices, which is built on it: members are destroyed in reverse order,
		// so the queue outlives the registry.
		HostMainQueue fQueue;
		std::unique_ptr< HostServices > fServices;
};

// The merge goes down into nested objects. The Documents file names only store.delay.restore, so
// the bundle's store.delay.payment of 5 and canMakePayments survive beside the new 2.
TEST_F( Services, TheDocumentsFileOverridesTheBundlesKeyByKey )
{
	WriteText( fDir + "/bundle/services.json",
		R"({ "osVersion": "13.4", "store": { "canMakePayments": false, "products": [ 1 ], "delay": { "payment": 5 } },
		     "tracking": { "answer": "authorized" } })" );
	WriteText( fDir + "/sandbox/Documents/services.json", R"({ "store": { "delay": { "restore": 2 } }, "now": "2026-03-01 10:00:00 +0000" })" );
	EXPECT_EQ( "", Configure() );
	EXPECT_EQ( "13.4", fServices->OSVersion() );
	// The comparison includes the version itself: 13.4 is below 14 but satisfies 13, 4.
	EXPECT_FALSE( fServices->OSVersionAtLeast( 14 ) );
	EXPECT_TRUE( fServices->OSVersionAtLeast( 13, 4 ) );
	// Held as const, so a lookup cannot add a key to the settings, as the non-const operator
	// would.
	const Json& store = fServices->Section( "store" );
	EXPECT_EQ( false, store["canMakePayments"] );
	EXPECT_EQ( 5, store["delay"]["payment"] );
	EXPECT_EQ( 2, store["delay"]["restore"] );
	EXPECT_EQ( "authorized", fServices->Section( "tracking" )["answer"] );
	// A section nobody wrote answers an empty object and not null, so callers can look for keys in
	// it without a check.
	EXPECT_TRUE( fServices->Section( "none" ).is_object() && fServices->Section( "none" ).empty() );

	// The clock: "now" plus engine time.
	double engine = 0.0;
	fServices->SetEngineClock( [&engine]() { return engine; } );
	EXPECT_EQ( "2026-03-01 10:00:00 +0000", HostServices::FormatDate( fServices->Now() ) );
	// Engine time is in milliseconds: 61500 is 61.5 seconds, which moves 10:00:00 to 10:01:01,
	// with the half second cut off.
	engine = 61500.0;
	EXPECT_EQ( "2026-03-01 10:01:01 +0000", HostServices::FormatDate( fServices->Now() ) );

	// The end of the run forgets the settings.
	fServices->Close();
	// 17.0 is the version when no file sets one. The section is asked for anew, because the
	// reference taken above belongs to the settings from before the close.
	EXPECT_EQ( "17.0", fServices->OSVersion() );
	EXPECT_TRUE( fServices->Section( "store" ).empty() );
}

TEST_F( Services, AMalformedFileGetsOneWarningNamingItAndIsIgnored )
{
	struct Case { const char* text; const char* problem; };
	// Each row breaks one rule. The two dates fail differently: "yesterday" has no date form at
	// all, while "2026-13-01" has the form but names a thirteenth month.
	const Case cases[] = {
		{ "{ \"store\": ", "not valid JSON (line 1)" },
		{ "[ 1, 2 ]", "the settings must be a JSON object" },
		{ "{ \"store\": 3 }", "the section \"store\" must be a JSON object" },
		{ "{ \"osVersion\": 17 }", "\"osVersion\" must be a version" },
		{ "{ \"osVersion\": \"seventeen\" }", "\"osVersion\" must be a version" },
		{ "{ \"now\": \"yesterday\" }", "\"now\" must be a date" },
		{ "{ \"now\": \"2026-13-01\" }", "\"now\" must be a date" },
	};
	WriteText( fDir + "/bundle/services.json", R"({ "store": { "available": true } })" );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.text );
		// A new registry for each row, so settings or warnings of the row before cannot hide a
		// failure.
		fServices.reset( new HostServices( fQueue ) );
		WriteText( fDir + "/sandbox/Documents/services.json", c.text );
		std::string err = Configure();
		EXPECT_THAT( err, HasSubstr( "lumora: warning: " + fDir + "/sandbox/Documents/services.json: " + c.problem ) );
		// Each warning ends in a newline, so counting newlines counts warnings.
		EXPECT_EQ( 1u, (size_t)std::count( err.begin(), err.end(), '\n' ) ) << err;
		// The bundle's settings hold; nothing of the bad file was taken.
		EXPECT_EQ( true, fServices->Section( "store" )["available"] );
		// The bundle sets no version here, so anything but the default would have come from the
		// rejected file.
		EXPECT_EQ( "17.0", fServices->OSVersion() );
	}
}

TEST_F( Services, DatesReadAndWrite )
{
	struct Case { const char* text; double seconds; };
	// The seconds can be checked by hand: 2026-01-01 is 56 years of 365 days plus 14 leap days
	// after 1970, which is 20454 days or 1767225600 seconds; 12:30:05 adds 45005.
	const Case cases[] = {
		{ "1970-01-01 00:00:00 +0000", 0.0 },
		{ "2026-01-01T12:30:05Z", 1767270605.0 },
		{ "2026-01-01", 1767225600.0 },
	};
	for ( const Case& c : cases )
	{
		// Starts at -1 so that the first row, whose answer is 0, shows that ParseDate really wrote
		// the value.
		double seconds = -1.0;
		EXPECT_TRUE( HostServices::ParseDate( c.text, seconds ) ) << c.text;
		EXPECT_EQ( c.seconds, seconds ) << c.text;
	}
	// Refused are the empty text, a year alone, trailing characters, an offset other than zero and
	// an hour past the end of the day.
	for ( const char* bad : { "", "2026", "2026-01-01X", "2026-01-01 12:00:00 +0200", "2026-02-01 25:00:00 +0000" } )
	{
		double seconds = 0.0;
		EXPECT_FALSE( HostServices::ParseDate( bad, seconds ) ) << bad;
	}
	// The fraction is dropped and not rounded: .9 of a second still prints as 05.
	EXPECT_EQ( "2026-01-01 12:30:05 +0000", HostServices::FormatDate( 1767270605.9 ) );
}

TEST_F( Services, QueuesRunAtTheirTurnsInOrder )
{
	double engine = 0.0;
	fServices->SetEngineClock( [&engine]() { return engine; } );
	std::vector< std::string > ran;
	// The operation queues another while it runs; that one must wait for the following turn, or an
	// operation that queues itself again would keep a turn from ending.
	fServices->Main( [&]() { ran.push_back( "main" ); fServices->Main( [&]() { ran.push_back( "main again" ); } ); } );
	// Queued before the one at 50 to show that the due time decides first, and the order of
	// queuing only between equal times.
	fServices->After( 100.0, [&]() { ran.push_back( "at 100 (second)" ); } );
	// Even with a delay of 0, an operation added during a pump waits for the next pump.
	fServices->After( 50.0, [&]() { ran.push_back( "at 50" ); fServices->After( 0.0, [&]() { ran.push_back( "added at 50" ); } ); } );
	fServices->After( 100.0, [&]() { ran.push_back( "at 100 (third)" ); } );
	// A delay below 0 counts as due at once.
	fServices->After( -5.0, [&]() { ran.push_back( "now" ); } );
	EXPECT_TRUE( ran.empty() ) << "nothing runs inside the call that queued it";

	// Pump runs due operations itself, before the main queue has its turn, so "now" comes ahead of
	// "main" although it was queued last.
	fServices->Pump();
	fQueue.RunTurn();
	EXPECT_EQ( ( std::vector< std::string >{ "now", "main" } ), ran );
	ran.clear();
	// The clock jumps past 50 to 100, so three operations fall due in the same pump and must still
	// run in the order of their times.
	engine = 100.0;
	fServices->Pump();
	fQueue.RunTurn();
	EXPECT_EQ( ( std::vector< std::string >{ "at 50", "at 100 (second)", "at 100 (third)", "main again" } ), ran );
	ran.clear();
	// No RunTurn follows, which shows that delayed operations need only the pump.
	fServices->Pump();
	EXPECT_EQ( ( std::vector< std::string >{ "added at 50" } ), ran );
	EXPECT_EQ( 0u, fServices->GetDelayedCount() );
}

TEST_F( Services, BackgroundWorkAnswersOnTheMainQueue )
{
	// Makes Pump wait until the outstanding work is done; without it the number of answers after
	// one pump would depend on thread timing.
	fServices->SetWaitsForBackground( true );
	std::thread::id mainThread = std::this_thread::get_id();
	// Atomic because the work runs off this thread. The answers vector needs no lock, since the
	// answers run on this thread at the queue's turn.
	std::atomic< int > offMain( 0 );
	std::vector< int > answers;
	for ( int i = 0; i < 20; i++ )
	{
		// Both lambdas take i by value: the loop has moved on by the time they run, and the answer
		// is called after the work that made it has returned. The spelled-out return type turns
		// the inner lambda into an Operation.
		fServices->Background( [&, i]() -> HostServices::Operation
		{
			if ( std::this_thread::get_id() != mainThread ) { ++offMain; }
			return [&, i]() { answers.push_back( i ); };
		} );
	}
	// A waiting pump collects every answer; they run at the main queue's turn.
	fServices->Pump();
	EXPECT_TRUE( answers.empty() );
	fQueue.RunTurn();
	EXPECT_EQ( 20, offMain.load() );
	ASSERT_EQ( 20u, answers.size() );
	// The order in which answers arrive is not part of the contract, so they are sorted before the
	// check that each came exactly once.
	std::sort( answers.begin(), answers.end() );
	for ( int i = 0; i < 20; i++ ) { EXPECT_EQ( i, answers[i] ); }

	// Work still queued when the run closes is dropped with its answer.
	fServices->Background( []() -> HostServices::Operation { return []() { FAIL() << "ran after the close"; }; } );
	// The pump and the turn after the close give the answer every chance to run; if it did, its
	// FAIL would report it.
	fServices->Close();
	fServices->Pump();
	fQueue.RunTurn();
}

// Changes marked entry by entry reach the file as they are in memory: the writer's own copy
// of the state starts from the file that was read, takes each turn's entries (new parents,
// gone keys, appended elements, names with '/' and '~') and starts afresh from a whole
// copy when what was marked does not fit it.
TEST_F( Services, MarkedEntriesKeepTheFileEqualToTheState )
{
	const std::string folder = fDir + "/sandbox/Library/Services/echo";
	// Made by hand because the file has to be there before Get creates the simulation and its
	// state is read.
	ASSERT_EQ( 0, system( ( "mkdir -p '" + folder + "'" ).c_str() ) );
	WriteText( folder + "/state.json", R"({ "kvs": { "a": 1, "b": [ 2 ] }, "scores": [ { "v": 1 } ], "other": "kept" })" );
	Configure();
	EchoSimulation& echo = fServices->Get< EchoSimulation >();
	struct Step
	{
		const char* what;
		std::function< void( Json& state ) > change;
	};
	// The steps build on one another: state, file and the writer's copy carry over from row to
	// row, so a row's place in the table matters.
	const Step steps[] = {
		{ "a key set", [&]( Json& s ) { s["kvs"]["a"] = 5; echo.SaveEntry( { "kvs", "a" } ); } },
		{ "a key in new parents", [&]( Json& s ) { s["deep"]["x/y"]["~z"] = "n"; echo.SaveEntry( { "deep", "x/y", "~z" } ); } },
		{ "a key gone", [&]( Json& s ) { s["kvs"].erase( "b" ); echo.SaveEntry( { "kvs", "b" } ); } },
		{ "a gone key's parent gone", [&]( Json& s ) { echo.SaveEntry( { "none", "x" } ); (void)s; } },
		{ "two appends", [&]( Json& s )
			{
				s["scores"].push_back( { { "v", 2 } } );
				s["scores"].push_back( { { "v", 3 } } );
				// One mark for each element added. Both come after the two pushes, so the writer
				// has to take the last two elements and not the last one twice.
				echo.SaveAppended( { "scores" } );
				echo.SaveAppended( { "scores" } );
			} },
		{ "a list made and appended to", [&]( Json& s ) { s["made"].push_back( 1 ); echo.SaveAppended( { "made" } ); } },
		{ "an append and its list set", [&]( Json& s )
			{
				s["scores"].push_back( 4 );
				echo.SaveAppended( { "scores" } );
				// The list is replaced after its append was marked. The file must end with [ 9 ],
				// without the earlier append laid on top of it.
				s["scores"] = Json::array( { 9 } );
				echo.SaveEntry( { "scores" } );
			} },
		{ "an append to what is no list", [&]( Json& s ) { s["kvs"]["a"] = 6; s["other"] = 1; echo.SaveAppended( { "other" } ); } },
		{ "a list set", [&]( Json& s ) { s["other"] = Json::array( { 1 } ); echo.SaveEntry( { "other" } ); } },
		{ "a list the copy does not match", [&]( Json& s )
			{
				s["other"].push_back( 2 ); // not marked: the writer's copy misses it
				s["other"].push_back( 3 );
				// One append is marked, but the writer's copy holds [ 1 ] and the state [ 1, 2, 3
				// ]: adding one element would give two where three are needed. The mismatch is
				// what forces the whole copy.
				echo.SaveAppended( { "other" } );
			} },
		{ "the whole state", [&]( Json& s ) { s["whole"] = true; s.erase( "deep" ); echo.SaveState(); } },
		{ "an entry after the whole", [&]( Json& s ) { s["kvs"]["c"] = "c"; echo.SaveEntry( { "kvs", "c" } ); } },
	};
	const std::string path = folder + "/state.json";
	for ( const Step& step : steps )
	{
		SCOPED_TRACE( step.what );
		step.change( echo.State() );
		// Two turns: a copy that did not fit is made whole in the second.
		for ( int turn = 0; turn < 2; turn++ )
		{
			// SaveChanges hands over what was marked, and WaitForWrites holds the test until the
			// file is complete; reading without it could meet the old content.
			fServices->SaveChanges();
			fServices->WaitForWrites();
		}
		// Compared as parsed values, so spacing does not matter, and as a whole, so damage to a
		// key the step never touched shows as well.
		EXPECT_EQ( echo.State(), Json::parse( ReadText( path ) ) );
	}
}

TEST_F( Services, StatePersistsAndACorruptFileStartsAfresh )
{
	Configure();
	{
		// The inner block ends the reference's life early, because the run it belongs to is closed
		// further down and the simulation is fetched anew.
		EchoSimulation& echo = fServices->Get< EchoSimulation >();
		EXPECT_TRUE( echo.State().empty() );
		echo.State()["status"] = "denied";
		// The braces make a JSON array here; a list made only of pairs that begin with a string
		// would become an object.
		echo.State()["ids"] = { 1, 2 };
		echo.SaveState();
	}
	// Written when the frame's changes are saved.
	std::string path = fDir + "/sandbox/Library/Services/echo/state.json";
	// SaveState only marks the state; the file appears with SaveChanges.
	EXPECT_NE( 0, access( path.c_str(), F_OK ) );
	fServices->SaveChanges();
	fServices->WaitForWrites();
	EXPECT_EQ( "denied", Json::parse( ReadText( path ) )["status"] );
	std::vector< std::string > names;
	if ( DIR* d = opendir( ( fDir + "/sandbox/Library/Services/echo" ).c_str() ) )
	{
		// Skipping names that start with a dot leaves out the entries "." and "..".
		while ( struct dirent* e = readdir( d ) ) { if ( '.' != e->d_name[0] ) { names.push_back( e->d_name ); } }
		closedir( d );
	}
	EXPECT_EQ( std::vector< std::string >{ "state.json" }, names ) << "the temporary file was renamed";
	EXPECT_TRUE( WasSynced( path ) ) << "the file's data reached the disk before its name";
	// The folder is synced because a rename is a change to the folder: syncing the file alone
	// would not make its new name last.
	EXPECT_TRUE( WasSynced( fDir + "/sandbox/Library/Services/echo" ) ) << "and the rename after it";

	// A new run reads it back.
	fServices->Close();
	Configure();
	EchoSimulation& echo = fServices->Get< EchoSimulation >();
	EXPECT_EQ( "denied", echo.State()["status"] );
	EXPECT_EQ( 2, echo.State()["ids"][1] );

	// reset forgets it, in memory and on disk.
	EXPECT_TRUE( fServices->Reset( "echo" ) );
	EXPECT_EQ( 1, echo.resets );
	EXPECT_TRUE( echo.State().empty() );
	EXPECT_NE( 0, access( path.c_str(), F_OK ) );
	EXPECT_FALSE( fServices->Reset( "nothing" ) );

	// Brackets inside strings (also after escaped quotes) are no nesting.
	const std::string brackets = "{ \"text\": \"" + std::string( 300, '[' ) + "\\\"" + std::string( 300, '{' ) + "\" }";
	WriteText( path, brackets );
	fServices->Close();
	Configure();
	// 300 brackets, one quote whose backslash the parser removes, and 300 braces make 601
	// characters.
	EXPECT_EQ( 601u, fServices->Get< EchoSimulation >().State()["text"].get< std::string >().size() );

	// A corrupt file: one warning naming it, and fresh state. A value nested far deeper than
	// any simulation writes counts as corrupt: copying it would exhaust the native stack.
	const std::string deep = "{ \"deep\": " + std::string( 20000, '[' ) + std::string( 20000, ']' ) + " }";
	for ( const std::string& corrupt : { std::string( "{ \"status\": " ), std::string( "[ 1 ]" ), deep } )
	{
		// The run before ends first: it writes what it read back of the file before.
		fServices->Close();
		WriteText( path, corrupt );
		// Prints nothing about the state file, which is read when the simulation's state is first
		// asked for; so the capture for the warning begins after this call.
		Configure();
		::testing::internal::CaptureStderr();
		EXPECT_TRUE( fServices->Get< EchoSimulation >().State().empty() );
		// Asked a second time to show that the warning is not repeated.
		fServices->Get< EchoSimulation >().State();
		std::string err = ::testing::internal::GetCapturedStderr();
		EXPECT_THAT( err, HasSubstr( "lumora: warning: " + path + ": " ) );
		EXPECT_THAT( err, HasSubstr( "the simulated echo service starts afresh" ) );
		EXPECT_EQ( 1u, (size_t)std::count( err.begin(), err.end(), '\n' ) ) << err;
	}
}

TEST_F( Services, LinesReachTheServiceTheyName )
{
	struct Case { const char* line; const char* error; };
	const Case cases[] = {
		{ R"({"type":"service","service":"echo","event":"approve","productIdentifier":"a"})", "" },
		{ R"({"type":"service","service":"echo","event":"refuse"})", "refused" },
		{ R"({"type":"service","service":"nothing","event":"approve"})", "no simulated service \"nothing\"" },
		{ R"({"type":"service","service":"echo"})", "a service line needs \"service\" and \"event\" strings" },
	};
	// Registers how to make the simulation, so that a line can bring it to life by name before any
	// code has called Get.
	fServices->Define( EchoSimulation::kName, []( HostServices& s ) { return std::unique_ptr< HostServiceSimulation >( new EchoSimulation( s ) ); } );
	for ( const Case& c : cases )
	{
		std::string error;
		// Dispatch works inside the call and not at a queue turn. An empty error in the table
		// stands for an accepted line, so the result and the text are checked against the same
		// field.
		EXPECT_EQ( '\0' == *c.error, fServices->Dispatch( Json::parse( c.line ), error ) ) << c.line;
		EXPECT_EQ( c.error, error ) << c.line;
	}
	// The definition made the simulation when the first line came.
	EchoSimulation& echo = fServices->Get< EchoSimulation >();
	// Only the accepted line was kept: OnEvent returns before storing a refused one, and the other
	// two rows never reach the simulation.
	ASSERT_EQ( 1u, echo.lines.size() );
	EXPECT_EQ( "a", echo.lines[0]["productIdentifier"] );
}

TEST_F( Services, LuaValuesAndJsonConvertBothWays )
{
	lua_State* L = luaL_newstate();
	ASSERT_EQ( 0, luaL_dostring( L, "return { name = 'x', list = { 1, 2.5, 'three', { deep = true } }, [7] = 'seven', "
		"f = print, empty = {} }" ) );
	Json value;
	std::string problem;
	ASSERT_TRUE( HostServiceLua::ToJson( L, -1, value, problem ) ) << problem;
	// A table with keys 1 to n becomes a list, other tables become objects, and an empty table
	// becomes an object. The number key 7 turns into the string "7", since JSON has only string
	// keys. Numbers compare by value, whether stored as integer or floating point.
	EXPECT_EQ( Json::parse( R"({"name":"x","list":[1,2.5,"three",{"deep":true}],"7":"seven","empty":{}})" ), value );
	HostServiceLua::PushJson( L, value );
	lua_setglobal( L, "copy" );
	// List positions count from 1 again on the Lua side, so the fourth element is the nested
	// table. The key 7 stays a string on the way back.
	ASSERT_EQ( 0, luaL_dostring( L, "return copy.list[4].deep, copy.list[2], copy['7'], copy.f" ) );
	EXPECT_TRUE( lua_toboolean( L, -4 ) );
	EXPECT_EQ( 2.5, lua_tonumber( L, -3 ) );
	EXPECT_STREQ( "seven", lua_tostring( L, -2 ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) );

	// A table that holds itself is refused, not followed forever.
	ASSERT_EQ( 0, luaL_dostring( L, "local t = {} t.self = t return t" ) );
	// The cycle is caught by a limit on depth, so the refusal comes as an error text and not as a
	// stack overflow.
	EXPECT_FALSE( HostServiceLua::ToJson( L, -1, value, problem ) );
	EXPECT_THAT( problem, HasSubstr( "nested too deep" ) );
	lua_close( L );
}

// The control module works on the process's registry: post goes to the next turn of the main
// queue, as a script line does; state answers a copy; reset clears.
TEST( ServiceControl, PostStateAndReset )
{
	HostServices& services = HostServices::Shared();
	// Defined by name, because the Lua module has only the string "echo" to find the simulation
	// by.
	services.Define( EchoSimulation::kName, []( HostServices& s ) { return std::unique_ptr< HostServiceSimulation >( new EchoSimulation( s ) ); } );
	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	// The opener is an ordinary Lua C function that leaves the module table as its one result,
	// which the test then stores as a global.
	lua_pushcfunction( L, &HostServiceLua::OpenControlModule );
	lua_call( L, 0, 1 );
	lua_setglobal( L, "services" );
	// post takes either an event name with a table of fields, or one table that carries the event
	// itself.
	ASSERT_EQ( 0, luaL_dostring( L, R"(
		services.post( "echo", "approve", { productIdentifier = "a", errorCode = 3 } )
		services.post( "echo", { event = "cancel" } )
		local before = services.state( "echo" ).count
		return before
	)" ) ) << lua_tostring( L, -1 );
	EXPECT_TRUE( lua_isnil( L, -1 ) ) << "nothing was delivered inside the call";
	lua_pop( L, 1 );
	// The module posts to the process's main queue, so this queue needs the turn and not one made
	// by a test.
	HostMainQueue::Main().RunTurn();
	EchoSimulation& echo = services.Get< EchoSimulation >();
	ASSERT_EQ( 2u, echo.lines.size() );
	// post adds "type" and "service" to the fields, so the simulation sees the same line a script
	// would send.
	EXPECT_EQ( Json::parse( R"({"type":"service","service":"echo","event":"approve","productIdentifier":"a","errorCode":3})" ), echo.lines[0] );
	EXPECT_EQ( "cancel", echo.lines[1]["event"] );
	ASSERT_EQ( 0, luaL_dostring( L, R"(
		local copy = services.state( "echo" )
		copy.count = 99
		local again = services.state( "echo" ).count
		local none = services.state( "nothing" )
		local reset, resetNone = services.reset( "echo" ), services.reset( "nothing" )
		return again, none, reset, resetNone, services.state( "echo" ).count
	)" ) ) << lua_tostring( L, -1 );
	// The five results lie at -5 to -1 in the order of the return statement. The count is still 2
	// although the script wrote 99 into its own table.
	EXPECT_EQ( 2, lua_tonumber( L, -5 ) ) << "state answers a copy";
	EXPECT_TRUE( lua_isnil( L, -4 ) );
	EXPECT_TRUE( lua_toboolean( L, -3 ) );
	EXPECT_FALSE( lua_toboolean( L, -2 ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_settop( L, 0 );

	// Wrong arguments are Lua errors.
	for ( const char* call : { "services.post()", "services.post( 'echo' )", "services.post( 'echo', 5 )",
		"services.post( 'echo', { 1, 2 } )", "services.post( 'echo', { name = 'x' } )", "services.state( {} )", "services.reset()" } )
	{
		// Each failed call leaves its message on the Lua stack, which is emptied before the next
		// one.
		EXPECT_NE( 0, luaL_dostring( L, call ) ) << call;
		lua_settop( L, 0 );
	}
	// The shared registry outlives this test, so its run is ended by hand.
	services.Close();
	lua_close( L );
}

TEST_F( Services, DeliveryIsAProtectedCallAtTheNextTurnAndNeverAfterTheStateClosed )
{
	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	// The handle pairs the state with this reference, which tells a delivery that runs later
	// whether the state may still be used.
	WeakReference alive = WeakReference::Create();
	fServices->AttachLuaState( LuaStateHandle( alive, L ) );
	std::vector< std::string > heard;
	auto deliver = [&]( const char* what )
	{
		// The inner lambda runs at a later turn, so it takes the text pointer by value; heard is
		// captured by reference and lives as long as the test body.
		fServices->Deliver( [&heard, what]( lua_State* L )
		{
			heard.push_back( what );
			// luaL_error does not return, so the name is recorded before it.
			if ( 0 == strcmp( what, "raise" ) ) { luaL_error( L, "listener failed" ); }
		} );
	};
	deliver( "raise" );
	deliver( "after the error" );
	EXPECT_TRUE( heard.empty() );
	::testing::internal::CaptureStderr();
	::testing::internal::CaptureStdout();
	// Both streams are captured and thrown away, which keeps anything printed about the error out
	// of the test's output. What counts is that the second delivery still runs.
	fQueue.RunTurn();
	::testing::internal::GetCapturedStdout();
	::testing::internal::GetCapturedStderr();
	EXPECT_EQ( ( std::vector< std::string >{ "raise", "after the error" } ), heard );
	// The failed call must leave nothing behind, or the Lua stack would grow with every failing
	// listener.
	EXPECT_EQ( 0, lua_gettop( L ) );

	// Events to function and table listeners; a one-shot reference is released after its
	// call, a kept one is not.
	ASSERT_EQ( 0, luaL_dostring( L, R"(
		heard = {}
		f = function( e ) heard[#heard + 1] = e.name .. ":" .. tostring( e.status ) end
		t = { att = function( self, e ) heard[#heard + 1] = tostring( self == t ) .. ":" .. e.status end }
	)" ) );
	lua_getglobal( L, "f" );
	int once = HostServices::RefListener( L, -1 );
	lua_getglobal( L, "t" );
	int kept = HostServices::RefListener( L, -1 );
	// A number is neither a function nor a table and gets no reference.
	lua_pushnumber( L, 5 );
	EXPECT_EQ( LUA_NOREF, HostServices::RefListener( L, -1 ) );
	lua_settop( L, 0 );
	// Builds the function that fills in the event: the event table is on top of the stack when it
	// runs, and so sits at -2 once the string is pushed.
	auto status = []( const char* value ) { return [value]( lua_State* L ) { lua_pushstring( L, value ); lua_setfield( L, -2, "status" ); }; };
	// Without the last argument the reference is released after the call; true keeps it for
	// further events.
	fServices->DeliverEvent( once, "att", status( "denied" ) );
	fServices->DeliverEvent( kept, "att", status( "authorized" ), true );
	fServices->DeliverEvent( kept, "att", status( "again" ), true );
	fQueue.RunTurn();
	ASSERT_EQ( 0, luaL_dostring( L, "return table.concat( heard, ',' )" ) );
	// A function listener receives the event alone. A table listener has the method named after
	// the event called with itself as the first argument, which the "true" confirms.
	EXPECT_STREQ( "att:denied,true:authorized,true:again", lua_tostring( L, -1 ) );
	lua_rawgeti( L, LUA_REGISTRYINDEX, kept );
	EXPECT_TRUE( lua_istable( L, -1 ) );
	lua_rawgeti( L, LUA_REGISTRYINDEX, once );
	// Checked as "not a function" and not as nil, because luaL_unref may leave a number in a freed
	// registry slot.
	EXPECT_FALSE( lua_isfunction( L, -1 ) ) << "the one-shot listener was released";
	lua_settop( L, 0 );

	deliver( "closed" );
	fServices->DeliverEvent( kept, "att", status( "closed" ), true );
	// Only the reference is invalidated, and the Lua state stays open through the turn, so a
	// delivery that slipped through would show in heard and not crash the test.
	alive.Invalidate();
	fQueue.RunTurn();
	EXPECT_EQ( 2u, heard.size() ) << "nothing reaches a closed state";
	lua_close( L );
}

} // namespace
