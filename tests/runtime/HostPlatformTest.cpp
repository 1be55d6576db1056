// The host platform: directories and file names, the manual and real clocks and the
// frame timer they drive.
#include "RuntimeTestSupport.h"

#include "Core/Rtt_String.h"
#include "Runtime/Rtt_MCallback.h"
#include "Rtt_HostTimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace Rtt;
using RuntimeTest::TempDir;

namespace
{

// Counts its calls, so a test can compare the ticks delivered with the number the clock reports as
// fired.
struct CountingCallback : MCallback
{
	void operator()() override { ++count; }
	int count = 0;
};

// False both for a path that does not exist and for a regular file, so a negative check covers
// either case.
bool
IsDirectory( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode );
}

// Gives each test a fresh platform on a manual clock, with one resource file and one plug-in file
// in place. Members are destroyed in reverse order, so fPlatform, declared last, goes before the
// log and the directory it works with.
class HostPlatformTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fLog.reset( new RuntimeTest::LogCapture );
			fResources = fDir.Make( "res" );
			fPlugins = fDir.Make( "plugins" );
			// Only the path is composed here; the folder is not made, so tests can see which
			// lookups create the sandbox folders.
			fSandbox = fDir.Path() + "/sandbox";
			fDir.Write( "res/image.png", "x" );
			fDir.Write( "plugins/only-plugin.png", "x" );
			// The trailing slash is deliberate: expected paths are built from fResources without
			// it, so a platform that kept it would answer "res//image.png" and fail.
			fPlatform.reset( new HostPlatform( ( fResources + "/" ).c_str(), fSandbox.c_str(), HostClock::kManualClock ) );
			fPlatform->SetPluginsDirectory( fPlugins.c_str() );
		}

		std::string Path( const char* name, MPlatform::Directory dir, U32 flags = 0 )
		{
			String result;
			fPlatform->PathForFile( name, dir, flags, result );
			// An unset String gives a null pointer, which std::string cannot be built from; it is
			// turned into "", so "no path" compares as an empty string in the tests.
			return result.GetString() ? result.GetString() : "";
		}

		TempDir fDir;
		std::unique_ptr< RuntimeTest::LogCapture > fLog;
		std::string fResources, fPlugins, fSandbox;
		std::unique_ptr< HostPlatform > fPlatform;
};

// Each row is put through the same steps: the bare directory, a missing file without and with the
// must-exist flag, a file that is there, and a name that climbs out.
TEST_F( HostPlatformTest, EveryDirectoryResolvesWhereItShould )
{
	// The folders laid out as a device sandbox; those marked made exist after their first
	// lookup. Resources resolve only to files that exist; the other directories answer the
	// path whether or not the file is there, unless the file must exist.
	const std::string documents = fSandbox + "/Documents";
	const std::string caches = fSandbox + "/Library/Caches";
	struct Case
	{
		MPlatform::Directory dir;
		std::string directory; // with a null name
		bool made; // made on first use
		std::string missing; // "missing.txt" without the must-exist flag
	};
	const Case cases[] =
	{
		{ MPlatform::kResourceDir, fResources, false, "" },
		{ MPlatform::kDocumentsDir, documents, true, documents + "/missing.txt" },
		{ MPlatform::kTmpDir, fSandbox + "/tmp", true, fSandbox + "/tmp/missing.txt" },
		{ MPlatform::kSystemResourceDir, fResources, false, "" },
		{ static_cast< MPlatform::Directory >( 4 ), "", false, "" }, // until set
		{ static_cast< MPlatform::Directory >( 5 ), "", false, "" },
		{ static_cast< MPlatform::Directory >( 6 ), documents, true, documents + "/missing.txt" },
		{ MPlatform::kCachesDir, caches + "/Caches", true, caches + "/Caches/missing.txt" },
		{ MPlatform::kSystemCachesDir, caches + "/.system", true, caches + "/.system/missing.txt" },
		{ MPlatform::kPluginsDir, fPlugins, false, fPlugins + "/missing.txt" },
		{ MPlatform::kVirtualTexturesDir, documents, true, documents + "/missing.txt" },
		{ MPlatform::kApplicationSupportDir, fSandbox + "/Library/Application Support", true,
			fSandbox + "/Library/Application Support/missing.txt" },
		{ static_cast< MPlatform::Directory >( 12 ), documents, true, documents + "/missing.txt" },
	};
	std::set< std::string > asked;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( "directory " + std::to_string( c.dir ) );
		// Four rows share the Documents folder, and the first of them already makes it. The insert
		// succeeds only the first time a path is seen, so the "not made yet" check is skipped for
		// the later three.
		if ( c.made && asked.insert( c.directory ).second )
		{
			EXPECT_FALSE( IsDirectory( c.directory ) ) << "not made before it is asked for";
		}
		EXPECT_EQ( c.directory, Path( nullptr, c.dir ) );
		if ( c.made ) { EXPECT_TRUE( IsDirectory( c.directory ) ) << c.directory << " is made on first use"; }
		EXPECT_EQ( c.missing, Path( "missing.txt", c.dir ) );
		EXPECT_EQ( "", Path( "missing.txt", c.dir, MPlatform::kTestFileExists ) ) << "must exist";
		// Directories 4 and 5 are still unset and answer "", so there is no place to put a file
		// and the step is skipped for them.
		if ( ! c.directory.empty() && IsDirectory( c.directory ) )
		{
			std::string present = c.directory + "/present.txt";
			FILE* f = fopen( present.c_str(), "w" );
			ASSERT_NE( nullptr, f );
			fclose( f );
			EXPECT_EQ( present, Path( "present.txt", c.dir, MPlatform::kTestFileExists ) );
		}
		// Clearing first ties the warning to this row; otherwise one left by an earlier directory
		// would satisfy the check.
		fLog->Clear();
		EXPECT_EQ( "", Path( "../escape.txt", c.dir ) ) << "refused traversal";
		EXPECT_TRUE( fLog->Contains( "WARNING: The file name '../escape.txt' leaves its base directory" ) );
	}
	// The path climbs from the plug-ins folder back to its sibling, so it names lumora-plugins
	// inside the resource directory.
	EXPECT_FALSE( IsDirectory( fPlugins + "/.." + "/res/lumora-plugins" ) ) << "the bundle is never written";
}

TEST_F( HostPlatformTest, ResourcesAreSearchedInTheBundleThenTheResourcesBundleThenThePlugins )
{
	fDir.Make( "res/LumoraResources.bundle" );
	fDir.Write( "res/LumoraResources.bundle/nested.png", "x" );
	// This image.png also exists in the bundle itself, so the first case fails if the search order
	// is swapped.
	fDir.Write( "res/LumoraResources.bundle/image.png", "x" );
	struct Case { const char* name; std::string expected; };
	const Case cases[] =
	{
		{ "image.png", fResources + "/image.png" }, // the bundle first
		{ "nested.png", fResources + "/LumoraResources.bundle/nested.png" },
		{ "only-plugin.png", fPlugins + "/only-plugin.png" },
		{ "missing.png", "" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, Path( c.name, MPlatform::kResourceDir ) ) << c.name;
		// The flag changes nothing here, because a resource lookup tests for existence anyway;
		// "missing.png" gives "" both times.
		EXPECT_EQ( c.expected, Path( c.name, MPlatform::kResourceDir, MPlatform::kTestFileExists ) ) << c.name;
	}
}

TEST_F( HostPlatformTest, ResourcePathOverrideAndNumberedDirectoriesAnswerWhatWasSet )
{
	EXPECT_EQ( "", Path( "a.txt", static_cast< MPlatform::Directory >( 4 ) ) );
	fPlatform->SetResourceDirectory( "/four" );
	fPlatform->SetProjectResourcePath( nullptr ); // ignored
	// Still empty after the null call above, which shows that null neither sets a path nor fails.
	EXPECT_EQ( "", Path( nullptr, static_cast< MPlatform::Directory >( 5 ) ) );
	fPlatform->SetProjectResourcePath( "/five" );
	EXPECT_EQ( "/four/a.txt", Path( "a.txt", static_cast< MPlatform::Directory >( 4 ) ) );
	EXPECT_EQ( "/five", Path( nullptr, static_cast< MPlatform::Directory >( 5 ) ) );
	fPlatform->SetProjectResourceDirectory( "" );
	// Plain joining of "" and "a.txt" would give "/a.txt", a path at the file system root.
	EXPECT_EQ( "", Path( "a.txt", static_cast< MPlatform::Directory >( 5 ) ) ) << "an empty directory is none, not the root";

	// The engine view's resource path replaces the bundle's; its names are not tested.
	std::string other = fDir.Make( "other" );
	fDir.Write( "other/level.json", "x" );
	fPlatform->SetResourcePathOverride( other.c_str() );
	EXPECT_EQ( other + "/level.json", Path( "level.json", MPlatform::kResourceDir ) );
	EXPECT_EQ( other + "/absent.json", Path( "absent.json", MPlatform::kSystemResourceDir ) );
	// image.png does exist in the original resource directory, so the empty answer proves that the
	// override replaces that directory and is not merely searched before it.
	EXPECT_EQ( "", Path( "image.png", MPlatform::kResourceDir, MPlatform::kTestFileExists ) );
	fPlatform->SetResourcePathOverride( "" );
	// With an empty base, joining would give "/etc/passwd", a file that exists on common hosts;
	// both resource directories must answer nothing instead.
	EXPECT_EQ( "", Path( "etc/passwd", MPlatform::kSystemResourceDir ) );
	EXPECT_EQ( "", Path( "etc/passwd", MPlatform::kResourceDir ) );
}

TEST_F( HostPlatformTest, CacheFoldersThatCannotBeMadeAnswerNothing )
{
	// A regular file where the system caches folder belongs.
	std::string caches = fSandbox + "/Library/Caches";
	// This lookup also creates Library/Caches, which the next line needs as the parent of its
	// file. Only the leading part is compared, since the full answer ends in a further "/Caches".
	ASSERT_EQ( caches, Path( nullptr, MPlatform::kCachesDir ).substr( 0, caches.size() ) );
	fDir.Write( "sandbox/Library/Caches/.system", "not a folder" );
	EXPECT_EQ( "", Path( "a.txt", MPlatform::kSystemCachesDir ) );
	// The blocked .system folder affects its own directory only; the ordinary caches folder beside
	// it still resolves.
	EXPECT_EQ( caches + "/Caches/a.txt", Path( "a.txt", MPlatform::kCachesDir ) );

	// Application Support that cannot be made is logged and still answered.
	fDir.Make( "blocked-sandbox" );
	// With a regular file named Library, making a folder below it fails with "Not a directory",
	// the reason expected in the log line.
	fDir.Write( "blocked-sandbox/Library", "a file where the folder belongs" );
	HostPlatform blocked( fResources.c_str(), ( fDir.Path() + "/blocked-sandbox" ).c_str() );
	fLog->Clear();
	std::string support = fDir.Path() + "/blocked-sandbox/Library/Application Support";
	String result;
	blocked.PathForFile( "a.txt", MPlatform::kApplicationSupportDir, 0, result );
	EXPECT_STREQ( ( support + "/a.txt" ).c_str(), result.GetString() );
	EXPECT_TRUE( fLog->Contains( "ERROR: failed to create application support directory: " + support + " (Not a directory)" ) );
}

// The ligature splits only under compatibility decomposition, so canonical decomposition alone
// would fail the first check. The plug-ins folder keeps the bytes as given, because files there
// are looked up under the names they were shipped with.
TEST_F( HostPlatformTest, NamesAreDecomposedInTheSandboxButNotInTheBundle )
{
	// U+FB01 (the fi ligature) and U+00E9 decompose to "fi" and "e" + U+0301.
	EXPECT_EQ( fSandbox + "/Documents/fi-e\xCC\x81.txt", Path( "\xEF\xAC\x81-\xC3\xA9.txt", MPlatform::kDocumentsDir ) );
	EXPECT_EQ( fPlugins + "/\xEF\xAC\x81.txt", Path( "\xEF\xAC\x81.txt", MPlatform::kPluginsDir ) );
}

// The rule works on whole path components: "..hidden" and "a..b/c" contain two dots but no ".."
// component. "levels/.." is refused even though it would not climb above the base directory.
TEST_F( HostPlatformTest, FileNamesLeavingTheirDirectoryAreRefused )
{
	struct Case { const char* name; bool accepted; };
	const Case cases[] =
	{
		{ "save.json", true },
		{ "levels/1.json", true },
		{ "..hidden", true },
		{ "a..b/c", true },
		{ "../escape", false },
		{ "levels/../../escape", false },
		{ "levels/..", false },
		{ "/etc/passwd", false },
	};
	for ( const Case& c : cases )
	{
		fLog->Clear();
		std::string path = Path( c.name, MPlatform::kDocumentsDir );
		EXPECT_EQ( c.accepted, ! path.empty() ) << c.name;
		// Both signs must agree: a refused name gives an empty path and a warning, an accepted one
		// gives a path and no warning.
		EXPECT_EQ( c.accepted, ! fLog->Contains( "WARNING:" ) ) << c.name;
	}
}

TEST_F( HostPlatformTest, WithoutASandboxThereAreNoWritableDirectories )
{
	HostPlatform platform( fResources.c_str(), nullptr );
	for ( MPlatform::Directory dir : { MPlatform::kDocumentsDir, MPlatform::kTmpDir, MPlatform::kCachesDir,
		MPlatform::kApplicationSupportDir } )
	{
		String result;
		platform.PathForFile( "a.txt", dir, 0, result );
		// Checks the String itself, not through Path, so that an unset result is told apart from
		// an empty one.
		EXPECT_FALSE( result.IsSet() ) << dir;
	}
}

TEST_F( HostPlatformTest, ManualClockFiresTheTimerAtEachDeadline )
{
	CountingCallback callback;
	std::unique_ptr< PlatformTimer > timer( fPlatform->CreateTimer( callback ) );
	timer->SetInterval( 10 );
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) ) << "not started";
	timer->Start();
	EXPECT_TRUE( timer->IsRunning() );
	// Deadlines count from Start, not from the 100 ms that passed before it: 35 ms covers those at
	// 10, 20 and 30. The 5 ms left over are kept, so the next advance of 5 reaches 40 exactly, and
	// a deadline that is just reached fires.
	EXPECT_EQ( 3, fPlatform->AdvanceClock( 35 ) );
	EXPECT_EQ( 1, fPlatform->AdvanceClock( 5 ) ) << "the deadline at 40 ms";
	timer->Stop();
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) );
	EXPECT_EQ( 4, callback.count );

	// A zero interval ticks once per advance instead of spinning.
	timer->SetInterval( 0 );
	timer->Start();
	// One tick for the whole 50 ms, which brings the count from 4 to 5.
	EXPECT_EQ( 1, fPlatform->AdvanceClock( 50 ) );
	EXPECT_EQ( 5, callback.count );
}

TEST_F( HostPlatformTest, ManualClockMovesOnlyWhenAdvanced )
{
	HostClock& clock = fPlatform->GetClock();
	U64 t0 = fPlatform->GetAbsoluteTime();
	EXPECT_EQ( t0, fPlatform->GetAbsoluteTime() );
	fPlatform->AdvanceClock( 12.5 );
	EXPECT_EQ( t0 + HostClock::MillisecondsToTicks( 12.5 ), clock.Now() );
	// Guards the half millisecond: 12.5 doubled is 25, whereas cutting the value to 12 first would
	// give 24.
	EXPECT_EQ( HostClock::MillisecondsToTicks( 1 ) * 25, HostClock::MillisecondsToTicks( 12.5 ) * 2 );
	// A negative span becomes zero ticks; in an unsigned type it could otherwise wrap to a huge
	// jump forward.
	EXPECT_EQ( 0u, HostClock::MillisecondsToTicks( -3 ) );
}

TEST_F( HostPlatformTest, RealClockRunsTheTimerUntilStopped )
{
	HostPlatform platform( fResources.c_str(), nullptr, HostClock::kRealClock );
	CountingCallback callback;
	std::unique_ptr< PlatformTimer > timer( platform.CreateTimer( callback ) );
	timer->SetInterval( 1 );
	timer->Start();
	// Bounded by 10 s; stops as soon as the third tick was delivered.
	int fired = platform.RunFor( 10000, [&]() { return callback.count >= 3; } );
	// Exactly three, not at least three: the stop condition has to be checked after each tick,
	// before another one can be delivered.
	EXPECT_EQ( 3, fired );
	EXPECT_EQ( 3, callback.count );
}

TEST_F( HostPlatformTest, DeletedTimerIsNoLongerFired )
{
	CountingCallback callback;
	PlatformTimer* timer = fPlatform->CreateTimer( callback );
	timer->SetInterval( 10 );
	timer->Start();
	// Deleted while still running, with no Stop before it. The timer has to leave the platform's
	// care by itself, or the next advance would call into freed memory.
	delete timer;
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) );
	EXPECT_EQ( 0, callback.count );
}

} // namespace
