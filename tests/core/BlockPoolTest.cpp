// The page-based block pool: size rounding, the largest block, page growth and reuse.
#include "Core/Rtt_BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using namespace Rtt;

TEST( BlockPool, BlockSizesRoundUpToEightAndRefuseWhatNoPageHolds )
{
	struct Case { size_t requested; size_t blockSize; size_t perPage; };
	const Case cases[] =
	{
		{ 0, 8, 506 },
		{ 1, 8, 506 },
		{ 5, 8, 506 }, // up to 8, never down to 4
		{ 12, 16, 253 },
		{ 100, 104, 38 },
		{ 2024, 2024, 2 },
		{ 4041, 4048, 1 },
		{ 4048, 4048, 1 }, // the largest block: one per page beside the 48-byte header
	};
	for ( const Case& c : cases )
	{
		BlockPool pool( c.requested );
		EXPECT_EQ( c.blockSize, pool.GetBlockSize() ) << c.requested;
		EXPECT_EQ( c.perPage, pool.GetBlocksPerPage() ) << c.requested;
		void* block = pool.Allocate();
		ASSERT_NE( nullptr, block ) << c.requested;
		EXPECT_EQ( 0u, reinterpret_cast< uintptr_t >( block ) % 8 );
		memset( block, 0xAB, c.blockSize ); // the whole block is usable
		pool.Free( block );
	}

	for ( size_t tooLarge : { (size_t)4049, (size_t)4096, (size_t)100000 } )
	{
		BlockPool pool( tooLarge );
		EXPECT_FALSE( pool.IsUsable() );
		EXPECT_EQ( nullptr, pool.Allocate() ) << tooLarge;
		EXPECT_EQ( 0u, pool.GetPageCount() );
	}
}

TEST( BlockPool, PagesFillThenGrow )
{
	struct Case { size_t blockSize; };
	for ( const Case& c : { Case{ 16 }, Case{ 24 }, Case{ 1000 }, Case{ 4048 } } )
	{
		BlockPool pool( c.blockSize );
		const size_t perPage = pool.GetBlocksPerPage();
		std::vector< char* > blocks;
		for ( size_t i = 0; i < perPage * 3; i++ )
		{
			char* b = static_cast< char* >( pool.Allocate() );
			ASSERT_NE( nullptr, b );
			blocks.push_back( b );
			// Page count grows exactly when a page runs out.
			ASSERT_EQ( i / perPage + 1, pool.GetPageCount() ) << "block " << i << " of size " << c.blockSize;
		}

		// Blocks never overlap each other or a page header, and never cross a page end.
		std::set< char* > distinct( blocks.begin(), blocks.end() );
		EXPECT_EQ( blocks.size(), distinct.size() );
		char* previous = nullptr;
		for ( char* b : distinct )
		{
			uintptr_t offset = reinterpret_cast< uintptr_t >( b ) % BlockPool::kPageSize;
			EXPECT_GE( offset, BlockPool::kHeaderSize );
			EXPECT_LE( offset + pool.GetBlockSize(), BlockPool::kPageSize );
			if ( previous ) { EXPECT_GE( (size_t)( b - previous ), pool.GetBlockSize() ); }
			previous = b;
		}
		for ( size_t i = 0; i < blocks.size(); i++ ) { memset( blocks[i], (int)i, pool.GetBlockSize() ); }
		for ( size_t i = 0; i < blocks.size(); i++ ) { ASSERT_EQ( (char)i, blocks[i][pool.GetBlockSize() - 1] ); }
	}
}

TEST( BlockPool, FreedBlocksAreReusedAfterNeverUsedOnes )
{
	BlockPool pool( 1000 ); // four blocks per page
	ASSERT_EQ( 4u, pool.GetBlocksPerPage() );
	void* a = pool.Allocate();
	pool.Free( a );
	void* b = pool.Allocate();
	EXPECT_NE( a, b ); // a never-used block is preferred
	void* c = pool.Allocate();
	void* d = pool.Allocate(); // the page's last never-used block
	EXPECT_EQ( a, pool.Allocate() ); // then the free list serves
	EXPECT_EQ( 1u, pool.GetPageCount() );

	pool.Free( c );
	pool.Free( d );
	EXPECT_EQ( d, pool.Allocate() ); // most recently freed first
	EXPECT_EQ( c, pool.Allocate() );
	EXPECT_EQ( 1u, pool.GetPageCount() );
	pool.Free( nullptr ); // ignored

	for ( int i = 0; i < 4; i++ ) { EXPECT_NE( nullptr, pool.Allocate() ); } // everything in use: a new page, filled
	EXPECT_EQ( 2u, pool.GetPageCount() );
	pool.Free( b ); // a block of the older page is found from its address
	EXPECT_EQ( b, pool.Allocate() );
	EXPECT_EQ( 2u, pool.GetPageCount() );
}
