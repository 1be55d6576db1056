// The process's environment changed only in ways safe for the threads reading it: with
// other threads running, a variable's value is replaced in place and none is added or
// removed; a process running one thread (here a child of the test) adds and removes them.
#include "platform/host/process/Rtt_HostEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Rtt::HostEnvironment;

namespace
{

const char kMissing[] = "LUMORA_ENVIRONMENT_TEST_MISSING";

TEST( HostEnvironment, WithOtherThreadsRunningOnlyValuesAreReplaced )
{
	std::mutex mutex;
	std::condition_variable wake;
	bool done = false;
	std::thread other( [&]()
	{
		std::unique_lock< std::mutex > lock( mutex );
		wake.wait( lock, [&]() { return done; } );
	} );

	ASSERT_EQ( nullptr, getenv( kMissing ) );
	const char* home = getenv( "HOME" );
	ASSERT_NE( nullptr, home );
	const std::string saved = home;
	char** list = environ;
	EXPECT_FALSE( HostEnvironment::RunsOneThread() );
	EXPECT_FALSE( HostEnvironment::Set( kMissing, "added" ) );
	EXPECT_EQ( nullptr, getenv( kMissing ) );
	HostEnvironment::Reserve( kMissing, "placeholder" );
	EXPECT_EQ( nullptr, getenv( kMissing ) );
	EXPECT_FALSE( HostEnvironment::Unset( "HOME" ) );
	EXPECT_TRUE( HostEnvironment::Set( "HOME", saved + "/replaced" ) );
	EXPECT_STREQ( ( saved + "/replaced" ).c_str(), getenv( "HOME" ) );
	EXPECT_TRUE( HostEnvironment::Set( "HOME", "kept", false ) );
	EXPECT_STREQ( ( saved + "/replaced" ).c_str(), getenv( "HOME" ) );
	EXPECT_TRUE( HostEnvironment::Set( "HOME", saved ) );
	EXPECT_EQ( saved, getenv( "HOME" ) );
	EXPECT_EQ( list, environ ) << "the list moved";

	{
		std::lock_guard< std::mutex > lock( mutex );
		done = true;
	}
	wake.notify_one();
	other.join();
}

TEST( HostEnvironment, AProcessRunningOneThreadAddsAndRemovesVariables )
{
	pid_t pid = fork();
	ASSERT_GE( pid, 0 );
	if ( 0 == pid )
	{
		// Each failed step is its own exit status.
		if ( ! HostEnvironment::RunsOneThread() ) { _exit( 1 ); }
		HostEnvironment::Reserve( kMissing, "placeholder" );
		const char* value = getenv( kMissing );
		if ( ! value || std::string( "placeholder" ) != value ) { _exit( 2 ); }
		if ( ! HostEnvironment::Set( kMissing, "known" ) || std::string( "known" ) != getenv( kMissing ) ) { _exit( 3 ); }
		if ( ! HostEnvironment::Unset( kMissing ) || getenv( kMissing ) ) { _exit( 4 ); }
		_exit( 0 );
	}
	int status = 0;
	ASSERT_EQ( pid, waitpid( pid, &status, 0 ) );
	ASSERT_TRUE( WIFEXITED( status ) );
	EXPECT_EQ( 0, WEXITSTATUS( status ) );
}

} // namespace
