/*
 * Keeps the extra arrays of a cache in two lists and finds an entry by the address of its tag
 * object. The Ensure methods search first and add an empty array only when the search fails.
 */
#include "Display/Paths/Rtt_VertexCache.h"

namespace Rtt
{

namespace
{

// Only the addresses matter: two separate objects have different addresses, so the two keys never
// compare equal.
const char kZKeyObject = 0;
const char kIndexMapKeyObject = 0;

} // namespace

const void* const VertexCache::kZKey = &kZKeyObject;
const void* const VertexCache::kIndexMapKey = &kIndexMapKeyObject;

VertexCache::VertexCache( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fVertices( allocator ),
	fTexVertices( allocator ),
	fColors(),
	fCounts( allocator ),
	fFloatArrays(),
	fIndexArrays()
{
}

template < typename T >
Array< T >*
VertexCache::Find( const std::list< Tagged< T > >& list, const void* key )
{
	if ( ! key ) { return nullptr; }
	for ( const Tagged< T >& entry : list )
	{
		// The cast lets the const and the non-const finders share this one search.
		if ( entry.key == key ) { return const_cast< Array< T >* >( &entry.array ); }
	}
	return nullptr;
}

VertexCache::ArrayFloat*
VertexCache::FindFloatArray( const void* key )
{
	return Find( fFloatArrays, key );
}

const VertexCache::ArrayFloat*
VertexCache::FindFloatArray( const void* key ) const
{
	return Find( fFloatArrays, key );
}

VertexCache::ArrayIndex*
VertexCache::FindIndexArray( const void* key )
{
	return Find( fIndexArrays, key );
}

const VertexCache::ArrayIndex*
VertexCache::FindIndexArray( const void* key ) const
{
	return Find( fIndexArrays, key );
}

VertexCache::ArrayFloat&
VertexCache::EnsureFloatArray( const void* key )
{
	if ( ArrayFloat* found = FindFloatArray( key ) ) { return *found; }
	// Adding to a std::list moves no existing node, so array references handed out earlier stay
	// valid.
	fFloatArrays.emplace_front( key, fAllocator );
	return fFloatArrays.front().array;
}

VertexCache::ArrayIndex&
VertexCache::EnsureIndexArray( const void* key )
{
	if ( ArrayIndex* found = FindIndexArray( key ) ) { return *found; }
	fIndexArrays.emplace_front( key, fAllocator );
	return fIndexArrays.front().array;
}

} // namespace Rtt
