// The scheduler: the per-frame order of tasks, appends from other threads, kept tasks,
// Delete and destruction.
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_Scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Rtt;
using ::testing::ElementsAre;

namespace
{

// Records its id when it runs; counts its deletions.
struct RecordTask : SchedulerTask
{
	// Pass a counter only when a test checks deletions; with null the destructor counts nothing.
	// The list has no lock: appending threads only hand over its address, and it is written when
	// the main thread runs the tasks.
	RecordTask( std::vector< int >* ran, int id, int* deleted = nullptr )
	:	fRan( ran ), fId( id ), fDeleted( deleted )
	{
	}
	~RecordTask() override { if ( fDeleted ) { ++*fDeleted; } }
	void operator()( Scheduler& ) override { fRan->push_back( fId ); }

	std::vector< int >* fRan;
	int fId;
	int* fDeleted;
};

class SchedulerTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fPlatform.reset( new HostPlatform( "/tmp", nullptr, HostClock::kManualClock ) );
			fRuntime.reset( new Runtime( *fPlatform ) );
		}
		void TearDown() override
		{
			// The runtime was built on the platform, so it goes first. A test that has already
			// reset the runtime is fine here, since resetting an empty pointer does nothing.
			fRuntime.reset();
			fPlatform.reset();
		}
		Scheduler& S() { return fRuntime->GetScheduler(); }

		std::unique_ptr< HostPlatform > fPlatform;
		std::unique_ptr< Runtime > fRuntime;
};

TEST_F( SchedulerTest, AppendsFromFourThreadsKeepEachThreadsOrderAndAllRunNextFrame )
{
	const int kThreads = 4;
	const int kPerThread = 2000;
	std::vector< int > ran;
	// Together with the go flag this forms a starting gate: no thread appends until all four are
	// running, so their appends really overlap.
	std::atomic< int > ready( 0 );
	std::atomic< bool > go( false );

	std::vector< std::thread > threads;
	for ( int t = 0; t < kThreads; t++ )
	{
		threads.emplace_back( [&, t]()
		{
			++ready;
			while ( ! go.load() ) { std::this_thread::yield(); }
			for ( int i = 0; i < kPerThread; i++ )
			{
				// The id holds both thread and position: thread 2 with i = 5 gives 4005, and 4005
				// / 2000 gives the thread back below.
				S().Append( new RecordTask( &ran, t * kPerThread + i ) );
			}
		} );
	}
	while ( ready.load() < kThreads ) { std::this_thread::yield(); }
	go = true;
	for ( std::thread& th : threads ) { th.join(); }

	EXPECT_TRUE( ran.empty() ) << "nothing runs before the frame";
	S().Run();
	ASSERT_EQ( (size_t)( kThreads * kPerThread ), ran.size() );

	// Starting at -1 lets thread 0's first id, which is 0, pass the strict comparison.
	std::vector< int > last( kThreads, -1 );
	for ( int id : ran )
	{
		int t = id / kPerThread;
		EXPECT_LT( last[t], id ) << "thread " << t << " out of order";
		last[t] = id;
	}
	// Each thread must end on its highest id, such as 3999 for thread 1.
	for ( int t = 0; t < kThreads; t++ ) { EXPECT_EQ( t * kPerThread + kPerThread - 1, last[t] ); }
	EXPECT_EQ( 0, S().GetTaskCount() );
}

TEST_F( SchedulerTest, AppendsWhileTheMainThreadRunsFramesAllRunExactlyOnce )
{
	const int kThreads = 4;
	const int kPerThread = 1000;
	std::vector< int > ran;
	std::atomic< int > finished( 0 );

	std::vector< std::thread > threads;
	for ( int t = 0; t < kThreads; t++ )
	{
		threads.emplace_back( [&, t]()
		{
			for ( int i = 0; i < kPerThread; i++ ) { S().Append( new RecordTask( &ran, t * kPerThread + i ) ); }
			// Raised only after the thread's last append, so a count of four means that every task
			// has been queued.
			++finished;
		} );
	}
	while ( finished.load() < kThreads ) { S().Run(); }
	for ( std::thread& th : threads ) { th.join(); }
	// The loop's last frame may have begun before the final appends, so one more frame picks up
	// what is left.
	S().Run();

	ASSERT_EQ( (size_t)( kThreads * kPerThread ), ran.size() );
	std::vector< int > last( kThreads, -1 );
	// Strictly rising ids within a block of 1000 allow at most 1000 per thread, so with a total of
	// 4000 no task was lost or ran twice.
	for ( int id : ran )
	{
		EXPECT_LT( last[id / kPerThread], id );
		last[id / kPerThread] = id;
	}
}

TEST_F( SchedulerTest, TasksRunInAppendOrderAndATaskAppendedByATaskWaitsAFrame )
{
	struct Spawner : SchedulerTask
	{
		explicit Spawner( std::vector< int >* ran ) : fRan( ran ) {}
		void operator()( Scheduler& s ) override
		{
			fRan->push_back( 100 );
			// Appended in the middle of a frame: 101 is missing from the first result and comes
			// after 2 in the second.
			s.Append( new RecordTask( fRan, 101 ) );
		}
		std::vector< int >* fRan;
	};
	std::vector< int > ran;
	S().Append( new RecordTask( &ran, 1 ) );
	S().Append( new Spawner( &ran ) );
	S().Append( new RecordTask( &ran, 2 ) );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 1, 100, 2 ) );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 1, 100, 2, 101 ) );
}

TEST_F( SchedulerTest, KeptTaskRunsEveryFrameUntilDeleted )
{
	std::vector< int > ran;
	int deleted = 0;
	RecordTask* kept = new RecordTask( &ran, 0, &deleted );
	// Without this flag a task is deleted after its single run, as tasks 1 and 2 are here.
	kept->SetKeep( true );
	S().Append( kept );
	S().Append( new RecordTask( &ran, 1, &deleted ) );
	S().Run();
	S().Append( new RecordTask( &ran, 2, &deleted ) );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 0, 1, 0, 2 ) );
	EXPECT_EQ( 2, deleted );
	EXPECT_EQ( 1, S().GetTaskCount() );

	// Deletes the task at once, without waiting for a frame, so the pointer must not be used
	// afterwards.
	EXPECT_TRUE( S().Delete( kept ) );
	EXPECT_EQ( 3, deleted );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 0, 1, 0, 2 ) );
}

TEST_F( SchedulerTest, KeptTaskDeletingItselfDoesNotSkipTheNextTask )
{
	struct SelfDeleting : SchedulerTask
	{
		explicit SelfDeleting( std::vector< int >* ran ) : fRan( ran ) { SetKeep( true ); }
		void operator()( Scheduler& s ) override
		{
			fRan->push_back( -1 );
			// Must stay the last statement, because the object may no longer exist when the call
			// returns.
			s.Delete( this );
		}
		std::vector< int >* fRan;
	};
	std::vector< int > ran;
	S().Append( new SelfDeleting( &ran ) );
	S().Append( new RecordTask( &ran, 1 ) );
	S().Run();
	// If removing the first entry shifted the list under a running index, task 1 would be stepped
	// over and missing here.
	EXPECT_THAT( ran, ElementsAre( -1, 1 ) );
	EXPECT_EQ( 0, S().GetTaskCount() );
}

TEST_F( SchedulerTest, DeleteNeverFreesAQueuedTask )
{
	std::vector< int > ran;
	int deleted = 0;
	RecordTask* pending = new RecordTask( &ran, 7, &deleted );
	S().Append( pending );
	EXPECT_FALSE( S().Delete( pending ) ) << "still pending: not found";
	EXPECT_EQ( 0, deleted );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 7 ) );
	EXPECT_EQ( 1, deleted );

	// A kept task appended again while taken in stays alive until it is taken in again.
	RecordTask* kept = new RecordTask( &ran, 8, &deleted );
	kept->SetKeep( true );
	S().Append( kept );
	S().Run();
	S().Append( kept );
	// The task is now both taken in and pending. Deleting it here would leave a dangling pointer
	// in the queue, so the call refuses; the next frame then runs it once, not twice.
	EXPECT_FALSE( S().Delete( kept ) );
	EXPECT_EQ( 1, deleted );
	S().Run();
	EXPECT_THAT( ran, ElementsAre( 7, 8, 8 ) );
	EXPECT_TRUE( S().Delete( kept ) );
	EXPECT_EQ( 2, deleted );

	EXPECT_FALSE( S().Delete( nullptr ) );
}

TEST_F( SchedulerTest, DestructionDeletesPendingAndTakenTasksWithoutRunningThem )
{
	std::vector< int > ran;
	int deleted = 0;
	RecordTask* kept = new RecordTask( &ran, 1, &deleted );
	kept->SetKeep( true );
	S().Append( kept );
	S().Run();
	// Drops the id from the kept task's run, so an empty list at the end proves that destruction
	// ran nothing.
	ran.clear();
	S().Append( new RecordTask( &ran, 2, &deleted ) );
	S().Append( new RecordTask( &ran, 3, &deleted ) );
	// Destroys the scheduler along with the runtime: one kept and two pending tasks make three
	// deletions.
	fRuntime.reset();
	EXPECT_TRUE( ran.empty() );
	EXPECT_EQ( 3, deleted );
}

TEST_F( SchedulerTest, DropPendingForgetsWithoutRunningOrDeleting )
{
	std::vector< int > ran;
	int deleted = 0;
	// Lives on the stack, so the scheduler must never delete it; DropPending has to forget it
	// before the next frame and before the runtime goes.
	RecordTask task( &ran, 1, &deleted );
	S().Append( &task );
	S().DropPending();
	S().Run();
	EXPECT_TRUE( ran.empty() );
	EXPECT_EQ( 0, deleted );
}

} // namespace
