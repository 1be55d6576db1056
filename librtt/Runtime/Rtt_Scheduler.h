// The per-frame task queue: the one place where other threads hand work to the engine.
//
// Any thread may Append a task (lock-free, no allocation). The main thread takes the
// pending tasks in at the start of every frame and runs them in the order their appends
// succeeded. A task appended while Run executes (by a task or by another thread) runs in
// the next frame.
#ifndef _Rtt_Scheduler_H__
#define _Rtt_Scheduler_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Types.h"

#include <atomic>

namespace Rtt
{

class Runtime;
class Scheduler;

// ----------------------------------------------------------------------------

// A unit of work run on the main thread. A one-shot task (the default) runs once and is
// deleted; a kept task runs every frame until Scheduler::Delete removes it.
class SchedulerTask
{
	friend class Scheduler;

	public:
		SchedulerTask() : fKeep( false ), fNext( nullptr ) {}
		virtual ~SchedulerTask();

	public:
		virtual void operator()( Scheduler& sender ) = 0;

	public:
		bool IsKeep() const { return fKeep; }
		void SetKeep( bool keep ) { fKeep = keep; }

	private:
		U8 fKeep;
		SchedulerTask* fNext; // link of the pending list
};

// ----------------------------------------------------------------------------

class Scheduler
{
	public:
		explicit Scheduler( Runtime& owner );
		// Takes the pending tasks in, then deletes every task without running it.
		~Scheduler();

		Scheduler( const Scheduler& ) = delete;
		Scheduler& operator=( const Scheduler& ) = delete;

	public:
		// Any thread. The scheduler owns the task from now on. The task must be fully
		// built before the call: the append publishes it to the main thread.
		void Append( SchedulerTask* task );

		// Main thread, once per frame.
		void Run();

		// Main thread. Removes every occurrence of the task from the taken-in tasks and
		// deletes it. A task that is still pending (appended but not yet taken in) is left
		// alone and not deleted: deleting it would leave a dangling link in the pending list.
		// Answers whether the task was found and deleted.
		bool Delete( SchedulerTask* task );

		// Forgets the pending tasks without running or deleting them (their owner must).
		void DropPending();

		Runtime& GetOwner() const { return fOwner; }
		bool IsRunning() const { return fRunning; }

		// Tasks taken in and not yet run or removed (kept tasks stay counted).
		S32 GetTaskCount() const { return fTasks.Length(); }

	private:
		// Moves the pending list into fTasks in append order.
		void TakePending();

		// Whether the task is linked in the pending list (main thread).
		bool IsPending( const SchedulerTask* task ) const;

	private:
		Runtime& fOwner;
		std::atomic< SchedulerTask* > fPending;
		PtrArray< SchedulerTask > fTasks;
		bool fRunning;
		S32 fRunIndex; // index of the next task Run looks at; -1 outside Run
};

} // namespace Rtt

#endif // _Rtt_Scheduler_H__
