// The host platform: directories and file names, the manual and real clocks and the
// frame timer they drive.
#include "RuntimeTestSupport.h"

#include "Core/Rtt_String.h"
#include "Runtime/Rtt_MCallback.h"
#include "Rtt_HostTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace Rtt;
using RuntimeTest::TempDir;

namespace
{

struct CountingCallback : MCallback
{
	void operator()() override { ++count; }
	int count = 0;
};

bool
IsDirectory( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode );
}

class HostPlatformTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fLog.reset( new RuntimeTest::LogCapture );
			fResources = fDir.Make( "res" );
			fPlugins = fDir.Make( "plugins" );
			fSandbox = fDir.Path() + "/sandbox";
			fDir.Write( "res/image.png", "x" );
			fDir.Write( "plugins/only-plugin.png", "x" );
			fPlatform.reset( new HostPlatform( ( fResources + "/" ).c_str(), fSandbox.c_str(), HostClock::kManualClock ) );
			fPlatform->SetPluginsDirectory( fPlugins.c_str() );
		}

		std::string Path( const char* name, MPlatform::Directory dir, U32 flags = 0 )
		{
			String result;
			fPlatform->PathForFile( name, dir, flags, result );
			return result.GetString() ? result.GetString() : "";
		}

		TempDir fDir;
		std::unique_ptr< RuntimeTest::LogCapture > fLog;
		std::string fResources, fPlugins, fSandbox;
		std::unique_ptr< HostPlatform > fPlatform;
};

TEST_F( HostPlatformTest, DirectoriesResolveUnderTheResourceAndSandboxRoots )
{
	struct Case { MPlatform::Directory dir; std::string expected; bool writable; };
	const Case cases[] =
	{
		{ MPlatform::kResourceDir, fResources, false },
		{ MPlatform::kSystemResourceDir, fResources, false },
		{ MPlatform::kPluginsDir, fPlugins, false },
		{ MPlatform::kDocumentsDir, fSandbox + "/Documents", true },
		{ MPlatform::kTmpDir, fSandbox + "/tmp", true },
		{ MPlatform::kCachesDir, fSandbox + "/Caches", true },
		{ MPlatform::kSystemCachesDir, fSandbox + "/.system", true },
		{ MPlatform::kApplicationSupportDir, fSandbox + "/Application Support", true },
		{ MPlatform::kVirtualTexturesDir, "", false },
		{ static_cast< MPlatform::Directory >( 5 ), "", false },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, Path( nullptr, c.dir ) ) << "directory " << c.dir;
		if ( c.writable ) { EXPECT_TRUE( IsDirectory( c.expected ) ) << c.expected << " is made on first use"; }
		EXPECT_EQ( c.expected.empty() ? "" : c.expected + "/a.txt", Path( "a.txt", c.dir ) );
	}
}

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
		EXPECT_EQ( c.accepted, ! fLog->Contains( "WARNING:" ) ) << c.name;
	}
}

TEST_F( HostPlatformTest, ExistenceTestFallsBackToThePluginsDirectoryForResources )
{
	struct Case { const char* name; MPlatform::Directory dir; std::string expected; };
	const Case cases[] =
	{
		{ "image.png", MPlatform::kResourceDir, fResources + "/image.png" },
		{ "only-plugin.png", MPlatform::kResourceDir, fPlugins + "/only-plugin.png" },
		{ "missing.png", MPlatform::kResourceDir, "" },
		{ "only-plugin.png", MPlatform::kDocumentsDir, "" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, Path( c.name, c.dir, MPlatform::kTestFileExists ) ) << c.name;
	}
	EXPECT_EQ( fResources + "/missing.png", Path( "missing.png", MPlatform::kResourceDir ) ) << "no test without the flag";
}

TEST_F( HostPlatformTest, WithoutASandboxThereAreNoWritableDirectories )
{
	HostPlatform platform( fResources.c_str(), nullptr );
	String result;
	platform.PathForFile( "a.txt", MPlatform::kDocumentsDir, 0, result );
	EXPECT_FALSE( result.IsSet() );
}

TEST_F( HostPlatformTest, ManualClockFiresTheTimerAtEachDeadline )
{
	CountingCallback callback;
	std::unique_ptr< PlatformTimer > timer( fPlatform->CreateTimer( callback ) );
	timer->SetInterval( 10 );
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) ) << "not started";
	timer->Start();
	EXPECT_TRUE( timer->IsRunning() );
	EXPECT_EQ( 3, fPlatform->AdvanceClock( 35 ) );
	EXPECT_EQ( 1, fPlatform->AdvanceClock( 5 ) ) << "the deadline at 40 ms";
	timer->Stop();
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) );
	EXPECT_EQ( 4, callback.count );

	// A zero interval ticks once per advance instead of spinning.
	timer->SetInterval( 0 );
	timer->Start();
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
	EXPECT_EQ( HostClock::MillisecondsToTicks( 1 ) * 25, HostClock::MillisecondsToTicks( 12.5 ) * 2 );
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
	EXPECT_EQ( 3, fired );
	EXPECT_EQ( 3, callback.count );
}

TEST_F( HostPlatformTest, DeletedTimerIsNoLongerFired )
{
	CountingCallback callback;
	PlatformTimer* timer = fPlatform->CreateTimer( callback );
	timer->SetInterval( 10 );
	timer->Start();
	delete timer;
	EXPECT_EQ( 0, fPlatform->AdvanceClock( 100 ) );
	EXPECT_EQ( 0, callback.count );
}

} // namespace
