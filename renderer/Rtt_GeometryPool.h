// Scratch geometries for the renderer's batches, in power-of-two sizes, recycled every
// second frame: a geometry handed out in one frame is not handed out again in the next.
#ifndef _Rtt_GeometryPool_H__
#define _Rtt_GeometryPool_H__

#include <cstdint>
#include <vector>

struct Rtt_Allocator;

namespace Rtt
{

class Geometry;

class GeometryPool
{
	public:
		struct Bucket
		{
			uint32_t size;
			std::vector<Geometry*> geometries;
			uint32_t used; // handed out this frame
		};

		// minimumSize is rounded up to a power of two (at least 1).
		GeometryPool( Rtt_Allocator* allocator, uint32_t minimumSize );
		~GeometryPool();

		GeometryPool( const GeometryPool& ) = delete;
		GeometryPool& operator=( const GeometryPool& ) = delete;

		// A triangle-strip geometry of at least vertexCount vertices with its used count 0;
		// null when the count is beyond 2^31.
		Geometry* GetOrCreate( uint32_t vertexCount );

		void Swap();

		// Deletes every geometry (the owner does this while its renderer can still take
		// their GPU twins).
		void Release();

		uint32_t GetMinimumSize() const { return fMinimumSize; }

	private:
		Rtt_Allocator* fAllocator;
		std::vector<Bucket> fLists[2];
		int fCurrent;
		uint32_t fMinimumSize;
		uint32_t fMinimumLog2;
};

} // namespace Rtt

#endif // _Rtt_GeometryPool_H__
