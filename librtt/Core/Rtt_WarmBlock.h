// A block of memory made on the memory worker with every page already written once, so
// that the main thread can fill it at the speed of a copy instead of taking a page fault
// for each of its pages. The block comes from malloc: whoever takes it frees it.
#ifndef _Rtt_WarmBlock_H__
#define _Rtt_WarmBlock_H__

#include <cstddef>
#include <memory>

namespace Rtt
{

class WarmBlock
{
	public:
		// Starts making a block of size bytes on the memory worker.
		explicit WarmBlock( size_t size );
		// A block not taken is freed on the worker; work not begun or under way stops.
		~WarmBlock();

		WarmBlock( const WarmBlock& ) = delete;
		WarmBlock& operator=( const WarmBlock& ) = delete;

	public:
		size_t GetSize() const { return fSize; }
		// The worker is done with the block (which is null when it could not be made).
		bool IsReady() const;
		void Wait() const;
		// The ready block, which the caller then owns (to free); null while it is not
		// ready, once taken, or when it could not be made.
		void* Take();

	private:
		struct State;
		std::shared_ptr< State > fState;
		size_t fSize;
};

} // namespace Rtt

#endif // _Rtt_WarmBlock_H__
