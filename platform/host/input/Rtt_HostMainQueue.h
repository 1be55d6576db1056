// The main thread's queue of operations for a later turn: an operation added now runs at
// the next turn of the queue, never at once, and an operation added while a turn runs
// waits for the turn after. The host runs one turn at the start of every frame.
#ifndef _Rtt_HostMainQueue_H__
#define _Rtt_HostMainQueue_H__

#include <functional>
#include <vector>

namespace Rtt
{

class HostMainQueue
{
	public:
		using Operation = std::function< void() >;

	public:
		// The process's main queue.
		static HostMainQueue& Main();

		HostMainQueue();
		HostMainQueue( const HostMainQueue& ) = delete;
		HostMainQueue& operator=( const HostMainQueue& ) = delete;

	public:
		void Add( Operation operation );
		// Runs the operations added before this turn began, in the order added. Answers how
		// many ran.
		size_t RunTurn();
		// Drops every waiting operation without running it.
		void Clear();
		size_t GetCount() const { return fPending.size(); }
		// Whether a turn waits (bounded) for the work in flight that feeds it, such as
		// network transfers: set for headless runs, so that what the game receives lands on
		// the same frame every run.
		void SetWaitsForWork( bool waits ) { fWaitsForWork = waits; }
		bool WaitsForWork() const { return fWaitsForWork; }

	private:
		std::vector< Operation > fPending;
		std::vector< Operation > fRunning;
		bool fWaitsForWork;
};

} // namespace Rtt

#endif // _Rtt_HostMainQueue_H__
