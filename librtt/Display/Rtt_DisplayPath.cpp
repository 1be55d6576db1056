/*
 * Copies shape data from a VertexCache into the renderer's Geometry and looks after the lifetime
 * of what a path holds. UpdateGeometry writes the parts its flags ask for and takes each depth
 * from DepthForVertex. The release methods and ReplacePaint lean on fObserver, which queues
 * releases and is passed on to new paints, so SetObserver belongs before them.
 */
#include "Display/Rtt_DisplayPath.h"

#include "Display/Rtt_Matrix.h"
#include "Display/Rtt_Paint.h"
#include "Display/Rtt_PaintObserver.h"
#include "Display/Rtt_VertexCache.h"
#include "renderer/Rtt_Geometry.h"

#include <algorithm>

namespace Rtt
{

// Depth is optional: without a z array, or with an index outside it, the vertex lies at 0. With
// the index map { 0, 2 }, vertex 1 takes its depth from z[2].
float
DisplayPath::DepthForVertex( const VertexCache& cache, S32 i, bool useIndexMap )
{
	const VertexCache::ArrayFloat* z = cache.FindFloatArray( VertexCache::kZKey );
	if ( ! z ) { return 0.0f; }

	S32 source = i;
	if ( useIndexMap )
	{
		if ( const VertexCache::ArrayIndex* map = cache.FindIndexArray( VertexCache::kIndexMapKey ) )
		{
			if ( i >= map->Length() ) { return 0.0f; }
			source = ( *map )[i];
		}
	}
	return ( source >= 0 && source < z->Length() ) ? ( *z )[source] : 0.0f;
}

void
DisplayPath::UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
	U32 flags, const Array< U16 >* indices )
{
	if ( 0 == flags ) { return; }

	const VertexCache::ArrayVertex2& vertices = cache.Vertices();
	const VertexCache::ArrayVertex2& texVertices = cache.TexVertices();
	const U32 n = (U32)vertices.Length();
	const U32 m = indices ? (U32)indices->Length() : 0;

	if ( geometry.GetVerticesAllocated() < n || geometry.GetIndicesAllocated() < m )
	{
		// Each capacity takes the larger of need and present size, so growing one never shrinks
		// the other: 4 vertices and 6 indices allocated with 8 and 3 needed asks for 8 and 6.
		geometry.Resize( std::max( n, geometry.GetVerticesAllocated() ),
			std::max( m, geometry.GetIndicesAllocated() ), true );
	}

	// Fetched after the resize, which may have replaced the storage.
	Geometry::Vertex* dst = geometry.GetVertexData();
	const bool copyPositions = ( flags & kVerticesMask );
	const bool copyTexCoords = ( flags & kTexVerticesMask );
	const S32 texCount = texVertices.Length();
	for ( U32 i = 0; i < n; i++ )
	{
		Geometry::Vertex& v = dst[i];
		if ( copyPositions )
		{
			Vertex2 p = vertices[i];
			srcToDst.ApplyToPoint( p );
			v.x = p.x;
			v.y = p.y;
			v.z = DepthForVertex( cache, (S32)i, true );
		}
		// With fewer texture coordinates than vertices, the vertices beyond them keep their
		// previous u, v and q.
		if ( copyTexCoords && (S32)i < texCount )
		{
			v.u = texVertices[i].x;
			v.v = texVertices[i].y;
			v.q = 1.0f;
		}
	}
	geometry.SetVerticesUsed( n );

	if ( ( flags & kIndicesMask ) && indices )
	{
		Geometry::Index* dstIndices = geometry.GetIndexData();
		for ( U32 i = 0; i < m; i++ )
		{
			dstIndices[i] = ( *indices )[i];
		}
		geometry.Invalidate();
		geometry.SetIndicesUsed( m );
	}
}

DisplayPath::DisplayPath()
:	fObserver( nullptr ),
	fAdapter( nullptr ),
	fProxy( nullptr )
{
}

DisplayPath::~DisplayPath()
{
	if ( fProxy && fObserver )
	{
		ReleaseProxy( fProxy );
	}
}

void
DisplayPath::SetObserver( MPaintObserver* observer )
{
	fObserver = observer;
}

// Clearing fProxy when it matches keeps the destructor from queueing the same proxy a second time.
void
DisplayPath::ReleaseProxy( LuaUserdataProxy* proxy )
{
	if ( proxy && fObserver ) { fObserver->QueueReleaseProxy( proxy ); }
	if ( proxy == fProxy ) { fProxy = nullptr; }
}

// The slot owns its paint, so the old one is deleted here. Setting the same pointer again must
// return early, or the paint just kept would be deleted. True means that an empty slot was filled;
// swapping or clearing a paint gives false.
bool
DisplayPath::ReplacePaint( Paint*& slot, Paint* paint )
{
	if ( paint == slot ) { return false; }

	const bool wasEmpty = ( nullptr == slot );
	delete slot;
	slot = paint;
	if ( paint ) { paint->SetObserver( fObserver ); }
	return wasEmpty;
}

void
DisplayPath::TranslateGeometry( Geometry& geometry, float dx, float dy )
{
	Geometry::Vertex* v = geometry.GetVertexData();
	for ( U32 i = 0, n = geometry.GetVerticesUsed(); i < n; i++ )
	{
		v[i].x += dx;
		v[i].y += dy;
	}
}

// The block's pointer is cleared even without an observer, so a second call finds nothing to
// queue.
void
DisplayPath::ReleaseExtensionProxy( Geometry* geometry )
{
	Geometry::ExtensionBlock* block = geometry ? geometry->GetExtensionBlock() : nullptr;
	if ( block && block->fProxy )
	{
		if ( fObserver ) { fObserver->QueueReleaseProxy( static_cast< LuaUserdataProxy* >( block->fProxy ) ); }
		block->fProxy = nullptr;
	}
}

// Takes over the geometry: the caller must not use the pointer afterwards, because without an
// observer it is deleted at once.
void
DisplayPath::ReleaseGeometry( Geometry* geometry )
{
	if ( ! geometry ) { return; }
	if ( fObserver )
	{
		fObserver->QueueRelease( geometry );
	}
	else
	{
		delete geometry;
	}
}

} // namespace Rtt
