// One background thread for memory work too slow for the main thread: the first touch of
// a large fresh block (each page faults in as it is first written, which for hundreds of
// megabytes takes far longer than copying into it) and giving large blocks back to the
// system (unmapping them). Jobs run in the order posted. The thread starts on first use
// and is never joined: a job still queued when the process ends does not run.
#ifndef _Rtt_MemoryWorker_H__
#define _Rtt_MemoryWorker_H__

#include <cstddef>
#include <functional>
#include <string>

namespace Rtt
{

class MemoryWorker
{
	public:
		// Blocks from this size on are made ready and given back on the worker.
		static constexpr size_t kLargeBlock = 1 << 20;

	public:
		// Runs job on the worker, after the jobs posted before it (at once, on this
		// thread, when no thread can be started).
		static void Post( std::function< void() > job );

		// free( block ) on the worker; null is ignored.
		static void Free( void* block );

		// Lets go of the memory of s, on the worker when it holds a large block; s is left
		// empty.
		static void Release( std::string& s );
};

} // namespace Rtt

#endif // _Rtt_MemoryWorker_H__
