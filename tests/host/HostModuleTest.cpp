// Modules opened on first use: a module already open answers its entry while another thread
// is inside the system loader (opening a library whose constructor is slow), without waiting
// for it.
#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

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

TEST( HostModule, AnOpenModuleAnswersWhileTheLoaderIsBusy )
{
	std::string error;
	void* entry = Rtt::HostModule::Entry( "text", error );
	ASSERT_NE( nullptr, entry ) << error;

	std::thread loading( []() {
		void* library = dlopen( LUMORA_SLOW_CONSTRUCTOR, RTLD_NOW | RTLD_LOCAL );
		if ( library ) { dlclose( library ); }
	} );
	{
		std::unique_lock< std::mutex > lock( sLock );
		sChanged.wait_for( lock, std::chrono::seconds( 60 ), []() { return sInConstructor; } );
	}
	ASSERT_TRUE( sInConstructor ) << "the library's constructor never ran";
	// The loader is busy in the other thread: the module's entry comes without it.
	void* again = Rtt::HostModule::Entry( "text", error );
	{
		std::lock_guard< std::mutex > lock( sLock );
		sLookupDone = true;
	}
	sChanged.notify_all();
	loading.join();
	EXPECT_EQ( entry, again );
	EXPECT_TRUE( sReleasedByLookup ) << "the lookup waited for the loader";
}

} // namespace
