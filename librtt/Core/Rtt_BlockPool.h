// A pool of equal-sized blocks cut from 4096-byte, page-aligned pages.
//
// Each page starts with a 48-byte header; the blocks follow it. Block sizes are rounded
// up to a multiple of 8 (a free block holds an 8-byte link, and blocks stay 8-byte
// aligned). A pool whose block does not fit a page beside the header (more than
// kMaxBlockSize bytes) hands out nothing: Allocate answers null. Allocate also answers
// null when no page can be obtained. Main thread only.
#ifndef _Rtt_BlockPool_H__
#define _Rtt_BlockPool_H__

#include "Core/Rtt_Types.h"

#include <cstddef>

namespace Rtt
{

class BlockPool
{
	public:
		static constexpr size_t kPageSize = 4096;
		static constexpr size_t kHeaderSize = 48;
		static constexpr size_t kMaxBlockSize = kPageSize - kHeaderSize;

		// Header at the start of every page.
		struct Page
		{
			char* next; // next never-used block, or null when the page is exhausted
			size_t blockSize;
			char* end; // page address + kPageSize
			void* freeList; // most recently freed block of this page
			Page* page; // the page's own address
			Page* link; // next page of the pool
		};

	public:
		// A pool of blocks of at least blockSize bytes, with its first page.
		explicit BlockPool( size_t blockSize );
		BlockPool( const BlockPool& ) = delete;
		BlockPool& operator=( const BlockPool& ) = delete;
		~BlockPool();

	public:
		// A block, or null when the block size is too large or no page could be obtained.
		void* Allocate();

		// Returns a block of this pool to its page (null is ignored).
		void Free( void* block );

		size_t GetBlockSize() const { return fBlockSize; }
		bool IsUsable() const { return fBlockSize > 0 && fBlockSize <= kMaxBlockSize; }

		// Number of pages the pool holds.
		size_t GetPageCount() const;

		// Blocks that fit one page.
		size_t GetBlocksPerPage() const;

	private:
		Page* NewPage();

	private:
		Page* fHead;
		size_t fBlockSize;
};

} // namespace Rtt

#endif // _Rtt_BlockPool_H__
