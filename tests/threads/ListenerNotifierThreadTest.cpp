// Events handed to a listener notifier from another thread (as the audio kit's completion
// callbacks do) are delivered on the main thread in the next frame; a notifier destroyed
// before that frame delivers nothing and its events are freed; the open-state check that
// other threads make turns false when the state closes.
#include "Events/Rtt_ApplicationEvents.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaStateSentinel.h"
#include "Platform/Rtt_ListenerNotifier.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Rtt;

namespace
{

std::atomic< int > sDeleted( 0 );

// A "completion" event whose deletion is counted (deletions happen on the main thread, the
// count is read there too; atomic so that a wrong thread shows as a count, not a race).
struct CountedEvent : CompletionEvent
{
	~CountedEvent() override { ++sDeleted; }
};

class NotifierThreadTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			sDeleted = 0;
			LuaContext::ResetRegistrations();
			fPlatform.reset( new HostPlatform( "/tmp", nullptr, HostClock::kManualClock ) );
			fRuntime.reset( new Runtime( *fPlatform ) );
			fRuntime->VMContext()->Initialize( *fPlatform, fRuntime.get() );
			lua_State* L = fRuntime->VMState();
			luaL_dostring( L, "count = 0; listener = function( e ) if e.name == 'completion' then count = count + 1 end end" );
		}
		void TearDown() override
		{
			fRuntime.reset();
			fPlatform.reset();
		}

		std::unique_ptr< ListenerNotifier > NewNotifier()
		{
			lua_State* L = fRuntime->VMState();
			std::unique_ptr< ListenerNotifier > notifier( new ListenerNotifier( fRuntime->VMContext()->GetHandle(), true ) );
			lua_getglobal( L, "listener" );
			notifier->SetListener( L, -1 );
			lua_pop( L, 1 );
			return notifier;
		}

		int Count()
		{
			lua_State* L = fRuntime->VMState();
			lua_getglobal( L, "count" );
			int n = (int)lua_tointeger( L, -1 );
			lua_pop( L, 1 );
			return n;
		}

		std::unique_ptr< HostPlatform > fPlatform;
		std::unique_ptr< Runtime > fRuntime;
};

TEST_F( NotifierThreadTest, EventsScheduledFromAnotherThreadArriveInTheNextFrames )
{
	const int kEvents = 500;
	std::unique_ptr< ListenerNotifier > notifier = NewNotifier();

	// The other thread schedules while the main thread runs frames.
	std::thread audio( [&]()
	{
		for ( int i = 0; i < kEvents; i++ )
		{
			notifier->ScheduleDispatch( new CountedEvent );
			if ( 0 == i % 50 ) { std::this_thread::yield(); }
		}
	} );

	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 20 );
	while ( Count() < kEvents && std::chrono::steady_clock::now() < deadline )
	{
		fRuntime->ProcessFrame();
		std::this_thread::yield();
	}
	audio.join();
	fRuntime->ProcessFrame();

	EXPECT_EQ( kEvents, Count() );
	EXPECT_EQ( kEvents, sDeleted.load() );
}

TEST_F( NotifierThreadTest, ScheduledEventWaitsForTheFrame )
{
	std::unique_ptr< ListenerNotifier > notifier = NewNotifier();
	std::thread audio( [&]() { notifier->ScheduleDispatch( new CountedEvent ); } );
	audio.join();
	EXPECT_EQ( 0, Count() ) << "nothing is delivered off the frame";
	EXPECT_EQ( 0, sDeleted.load() );

	fRuntime->ProcessFrame();
	EXPECT_EQ( 1, Count() );
	EXPECT_EQ( 1, sDeleted.load() );
}

TEST_F( NotifierThreadTest, NotifierDestroyedBeforeTheFrameDeliversNothing )
{
	const int kEvents = 20;
	std::unique_ptr< ListenerNotifier > notifier = NewNotifier();
	std::thread audio( [&]()
	{
		for ( int i = 0; i < kEvents; i++ ) { notifier->ScheduleDispatch( new CountedEvent ); }
	} );
	audio.join();

	notifier.reset();
	fRuntime->ProcessFrame();
	EXPECT_EQ( 0, Count() );
	EXPECT_EQ( kEvents, sDeleted.load() ) << "every queued event is freed unseen";
}

TEST_F( NotifierThreadTest, OpenStateFlagTurnsFalseWhenTheStateCloses )
{
	LuaContext* context = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	ASSERT_NE( nullptr, context );
	LuaStateSentinel::Flag flag = LuaStateSentinel::Acquire( context->L() );
	EXPECT_TRUE( LuaStateSentinel::IsOpen( flag ) );
	EXPECT_EQ( flag, LuaStateSentinel::Acquire( context->L() ) ) << "one flag per state";

	std::atomic< bool > sawClosed( false );
	std::thread watcher( [&]()
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 20 );
		while ( LuaStateSentinel::IsOpen( flag ) && std::chrono::steady_clock::now() < deadline )
		{
			std::this_thread::yield();
		}
		sawClosed = ! LuaStateSentinel::IsOpen( flag );
	} );
	LuaContext::Delete( context );
	watcher.join();
	EXPECT_TRUE( sawClosed.load() );
	EXPECT_FALSE( LuaStateSentinel::IsOpen( LuaStateSentinel::Acquire( nullptr ) ) );
}

TEST_F( NotifierThreadTest, SchedulingAfterTheStateClosedDeletesTheEventAtOnce )
{
	// A notifier of a plain state (no runtime to queue on) behaves like one whose state is
	// gone: the event is deleted by the scheduling call itself.
	LuaContext* context = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	ASSERT_NE( nullptr, context );
	context->OpenLibraries();
	ListenerNotifier notifier( context->GetHandle(), true );
	lua_pushcfunction( context->L(), []( lua_State* ) { return 0; } );
	notifier.SetListener( context->L(), -1 );
	lua_pop( context->L(), 1 );
	LuaContext::Delete( context );

	std::thread audio( [&]() { notifier.ScheduleDispatch( new CountedEvent ); } );
	audio.join();
	EXPECT_EQ( 1, sDeleted.load() );
	EXPECT_EQ( nullptr, notifier.GetLuaState() );
}

} // namespace
