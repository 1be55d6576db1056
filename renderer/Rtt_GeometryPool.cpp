/*
 * Hands out reusable scratch geometries from two lists of buckets, one filled in the current frame
 * and one left over from the frame before. A request is rounded up to a power of two, whose
 * logarithm picks the bucket, and the bucket gives out its geometries in order, making a new one
 * only when all are taken. Swap has to run once per frame: it turns to the other list and rewinds
 * its counts.
 */
#include "renderer/Rtt_GeometryPool.h"

#include "renderer/Rtt_Geometry.h"

namespace Rtt
{

namespace
{

uint64_t NextPowerOfTwo( uint64_t n )
{
	uint64_t p = 1;
	while ( p < n )
	{
		p <<= 1;
	}
	return p;
}

uint32_t Log2( uint64_t powerOfTwo )
{
	uint32_t log = 0;
	while ( powerOfTwo > 1 )
	{
		powerOfTwo >>= 1;
		++log;
	}
	return log;
}

} // anonymous namespace

GeometryPool::GeometryPool( Rtt_Allocator* allocator, uint32_t minimumSize )
:	fAllocator( allocator ),
	fCurrent( 0 ),
	fMinimumSize( uint32_t( NextPowerOfTwo( minimumSize ? minimumSize : 1 ) ) ),
	fMinimumLog2( Log2( fMinimumSize ) )
{
}

GeometryPool::~GeometryPool()
{
	Release();
}

void GeometryPool::Release()
{
	for ( std::vector<Bucket>& list : fLists )
	{
		for ( Bucket& bucket : list )
		{
			for ( Geometry* geometry : bucket.geometries )
			{
				delete geometry;
			}
		}
		list.clear();
	}
}

Geometry* GeometryPool::GetOrCreate( uint32_t vertexCount )
{
	uint64_t size = NextPowerOfTwo( vertexCount );
	if ( size > 0x80000000ull )
	{
		return nullptr;
	}
	if ( size < fMinimumSize )
	{
		size = fMinimumSize;
	}
	// With a minimum of 64, a request for 100 rounds up to 128 and gets index 7 - 6 = 1.
	const uint32_t index = Log2( size ) - fMinimumLog2;

	std::vector<Bucket>& list = fLists[fCurrent];
	while ( list.size() <= index )
	{
		const uint32_t bucketSize = list.empty() ? fMinimumSize : list.back().size * 2;
		list.push_back( Bucket{ bucketSize, {}, 0 } );
	}

	Bucket& bucket = list[index];
	if ( bucket.used == bucket.geometries.size() )
	{
		bucket.geometries.push_back( new Geometry( fAllocator, Geometry::kTriangleStrip, bucket.size, 0, false ) );
	}
	Geometry* geometry = bucket.geometries[bucket.used++];
	geometry->SetVerticesUsed( 0 );
	return geometry;
}

void GeometryPool::Swap()
{
	fCurrent = 1 - fCurrent;
	for ( Bucket& bucket : fLists[fCurrent] )
	{
		bucket.used = 0;
	}
}

} // namespace Rtt
