/*
 * Hands out fixed-size blocks from a linked list of aligned pages, each tracking its own unused
 * space and freed blocks. Allocate searches the list from the head and adds a page only when none
 * can serve. Free finds the owning page from the block's address alone. Pages go back to the heap
 * only in the destructor, which invalidates every outstanding block.
 */
#include "Core/Rtt_BlockPool.h"

#include "Core/Rtt_Assert.h"
#include "Core/Rtt_Integer.h"

#include <cstdint>
#include <cstdlib>

namespace Rtt
{

Rtt_STATIC_ASSERT( sizeof( BlockPool::Page ) == BlockPool::kHeaderSize );

BlockPool::BlockPool( size_t blockSize )
:	fHead( nullptr ),
	fBlockSize( blockSize < 8 ? 8 : (size_t)Rtt_RoundUp( blockSize, 8 ) )
{
	if ( blockSize > kMaxBlockSize ) { fBlockSize = blockSize; } // unusable; never rounded past it
	if ( IsUsable() ) { fHead = NewPage(); }
}

BlockPool::~BlockPool()
{
	Page* p = fHead;
	while ( p )
	{
		Page* next = p->link;
		free( p );
		p = next;
	}
}

BlockPool::Page* BlockPool::NewPage()
{
	void* memory = nullptr;
	// Alignment to the page size is what lets Free reach the header by masking.
	if ( 0 != posix_memalign( &memory, kPageSize, kPageSize ) ) { return nullptr; }
	Page* page = static_cast< Page* >( memory );
	char* base = static_cast< char* >( memory );
	page->next = base + kHeaderSize;
	page->blockSize = fBlockSize;
	page->end = base + kPageSize;
	page->freeList = nullptr;
	page->page = page;
	// Linked to the current head, but the caller must store the result in fHead.
	page->link = fHead;
	return page;
}

void* BlockPool::Allocate()
{
	if ( ! IsUsable() ) { return nullptr; }

	Page* previous = nullptr;
	for ( Page* p = fHead; p; previous = p, p = p->link )
	{
		void* block = nullptr;
		if ( p->next )
		{
			block = p->next;
			char* after = p->next + fBlockSize;
			// Null once no whole block is left; with 48-byte blocks, that follows the 84th.
			p->next = ( after + fBlockSize <= p->end ) ? after : nullptr;
		}
		else if ( p->freeList )
		{
			block = p->freeList;
			p->freeList = *static_cast< void** >( block );
		}
		if ( block )
		{
			// The page that served moves to the head.
			if ( previous )
			{
				previous->link = p->link;
				p->link = fHead;
				fHead = p;
			}
			return block;
		}
	}

	Page* page = NewPage();
	if ( ! page ) { return nullptr; }
	fHead = page;
	void* block = page->next;
	char* after = page->next + fBlockSize;
	page->next = ( after + fBlockSize <= page->end ) ? after : nullptr;
	return block;
}

void BlockPool::Free( void* block )
{
	if ( ! block ) { return; }
	// Clearing the low 12 bits gives the page start: 0x12345678 becomes 0x12345000.
	Page* page = reinterpret_cast< Page* >( reinterpret_cast< uintptr_t >( block ) & ~(uintptr_t)( kPageSize - 1 ) );
	Rtt_ASSERT( page->page == page && page->blockSize == fBlockSize );
	*static_cast< void** >( block ) = page->freeList;
	page->freeList = block;
}

size_t BlockPool::GetPageCount() const
{
	size_t n = 0;
	for ( Page* p = fHead; p; p = p->link ) { ++n; }
	return n;
}

size_t BlockPool::GetBlocksPerPage() const
{
	return IsUsable() ? kMaxBlockSize / fBlockSize : 0;
}

} // namespace Rtt
