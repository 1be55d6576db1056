// Modules opened on first use: a module already open answers its entry, and the thread
// starter starts threads, while another thread is inside the system loader (opening a library
// whose constructor is slow), without waiting for it.
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/process/Rtt_HostThreadStarter.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

std::mutex sLock;
std::condition_variable sChanged;
bool sInConstructor = false;
bool sLookupDone = false;
bool sReleasedByLookup = false;

} // namespace

// Called by the slow library's constructor, under the loader's lock: waits (at most 30 s)
// for the lookup the test makes meanwhile.
extern "C" __attribute__( ( visibility( "default" ) ) ) void
HostModuleTestInConstructor()
{
	std::unique_lock< std::mutex > lock( sLock );
	sInConstructor = true;
	sChanged.notify_all();
	sReleasedByLookup = sChanged.wait_for( lock, std::chrono::seconds( 30 ), []() { return sLookupDone; } );
}

namespace
{

// Another thread inside the system loader (opening the slow library) for the test's life,
// until Release.
class BusyLoader
{
	public:
		BusyLoader()
		: fLoading( []() {
			void* library = dlopen( LUMORA_SLOW_CONSTRUCTOR, RTLD_NOW | RTLD_LOCAL );
			if ( library ) { dlclose( library ); }
		} )
		{
			std::unique_lock< std::mutex > lock( sLock );
			sChanged.wait_for( lock, std::chrono::seconds( 60 ), []() { return sInConstructor; } );
		}
		~BusyLoader() { Release(); }

		bool IsBusy() const { return sInConstructor; }

		// Lets the constructor return; answers whether it was still waiting (nothing the
		// test did meanwhile waited for the loader).
		bool Release()
		{
			if ( fLoading.joinable() )
			{
				{
					std::lock_guard< std::mutex > lock( sLock );
					sLookupDone = true;
				}
				sChanged.notify_all();
				fLoading.join();
			}
			return sReleasedByLookup;
		}

	private:
		std::thread fLoading;
};

TEST( HostModule, AnOpenModuleAnswersWhileTheLoaderIsBusy )
{
	std::string error;
	void* entry = Rtt::HostModule::Entry( "text", error );
	ASSERT_NE( nullptr, entry ) << error;
	Rtt::HostThreadStarter::Prepare();

	BusyLoader busy;
	ASSERT_TRUE( busy.IsBusy() ) << "the library's constructor never ran";
	// The loader is busy in the other thread: the module's entry comes without it, and a
	// thread is asked for without it. (Whether the starter itself then waits depends on the
	// loader's locks while a constructor runs, so a thread joined before it started is shown
	// under a relocation, below, where it always waits.)
	void* again = Rtt::HostModule::Entry( "text", error );
	std::atomic< int > ran( 0 );
	Rtt::HostStartedThread first = Rtt::HostThreadStarter::Start( [&ran]() { ran += 1; } );
	EXPECT_TRUE( busy.Release() ) << "the lookup or a thread's start waited for the loader";
	// Once the loader is free the thread runs (a Join before it started would cancel it).
	for ( int i = 0; i < 3000 && 0 == ran.load(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
	first.Join();
	EXPECT_EQ( entry, again );
	EXPECT_EQ( 1, ran.load() );
}

// A new thread's set-up waits while another thread is inside the loader's relocation (the
// video module's libraries take a tenth of a second or more): the starter creates threads
// on its own thread, so the caller goes on; a thread joined before it started never runs.
TEST( HostModule, ThreadsStartWithoutWaitingForALibraryBeingLoaded )
{
#if ! defined( __x86_64__ )
	GTEST_SKIP() << "the slowly relocated library is built for x86-64 only";
#endif
	const std::string gate = LUMORA_SLOW_RELOCATION_GATE;
	for ( const char* end : { ".in", ".out", ".late" } ) { unlink( ( gate + end ).c_str() ); }
	Rtt::HostThreadStarter::Prepare();
	std::atomic< bool > loaded( false );
	std::thread loading( [&loaded]() {
		void* library = dlopen( LUMORA_SLOW_RELOCATION, RTLD_NOW | RTLD_LOCAL );
		loaded = true;
		if ( library ) { dlclose( library ); }
	} );
	for ( int i = 0; i < 6000 && 0 != access( ( gate + ".in" ).c_str(), F_OK ); i++ ) { usleep( 10000 ); }
	ASSERT_EQ( 0, access( ( gate + ".in" ).c_str(), F_OK ) ) << "the library's relocation never began";

	std::atomic< int > ran( 0 );
	Rtt::HostStartedThread first = Rtt::HostThreadStarter::Start( [&ran]() { ran += 1; } );
	Rtt::HostStartedThread second = Rtt::HostThreadStarter::Start( [&ran]() { ran += 10; } );
	second.Join();
	// Still inside the relocation: neither call waited for the loader.
	EXPECT_FALSE( loaded.load() ) << "starting a thread waited for the library";
	EXPECT_NE( 0, access( ( gate + ".late" ).c_str(), F_OK ) ) << "starting a thread waited for the library";

	close( open( ( gate + ".out" ).c_str(), O_CREAT | O_WRONLY, 0644 ) );
	loading.join();
	// The first thread runs once the loader is free (a Join before it started would cancel it).
	for ( int i = 0; i < 3000 && 0 == ran.load(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
	first.Join();
	EXPECT_EQ( 1, ran.load() );
}

} // namespace
