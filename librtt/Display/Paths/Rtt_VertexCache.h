// The arrays a tesselator fills for one fill or stroke: positions and texture
// coordinates in the object's local coordinates, per-vertex colours, and extra float and
// index arrays tagged with key objects (per-vertex depth, the vertex-to-input map of
// polygons).
#ifndef _Rtt_VertexCache_H__
#define _Rtt_VertexCache_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"
#include "renderer/Rtt_Geometry.h"

#include <list>

namespace Rtt
{

class VertexCache
{
	public:
		typedef Array< Vertex2 > ArrayVertex2;
		typedef Array< float > ArrayFloat;
		typedef Array< U16 > ArrayIndex;

		// Tags the float array of per-vertex depth values.
		static const void* const kZKey;
		// Tags the index array mapping each generated fill vertex to the input vertex it
		// came from.
		static const void* const kIndexMapKey;

	public:
		explicit VertexCache( Rtt_Allocator* allocator );

		VertexCache( const VertexCache& ) = delete;
		VertexCache& operator=( const VertexCache& ) = delete;

	public:
		ArrayVertex2& Vertices() { return fVertices; }
		const ArrayVertex2& Vertices() const { return fVertices; }
		ArrayVertex2& TexVertices() { return fTexVertices; }
		const ArrayVertex2& TexVertices() const { return fTexVertices; }
		// Handed to the geometry when per-vertex colours are asked for.
		Geometry::ColorArray& Colors() { return fColors; }
		const Geometry::ColorArray& Colors() const { return fColors; }
		Array< S32 >& Counts() { return fCounts; }

		// The extra array with that key; null when there is none or the key is null.
		ArrayFloat* FindFloatArray( const void* key );
		const ArrayFloat* FindFloatArray( const void* key ) const;
		ArrayIndex* FindIndexArray( const void* key );
		const ArrayIndex* FindIndexArray( const void* key ) const;

		// The extra array with that key, made (empty) when missing.
		ArrayFloat& EnsureFloatArray( const void* key );
		ArrayIndex& EnsureIndexArray( const void* key );

	private:
		template < typename T >
		struct Tagged
		{
			Tagged( const void* k, Rtt_Allocator* allocator ) : key( k ), array( allocator ) {}

			const void* key;
			Array< T > array;
		};

		template < typename T >
		static Array< T >* Find( const std::list< Tagged< T > >& list, const void* key );

	private:
		Rtt_Allocator* fAllocator;
		ArrayVertex2 fVertices;
		ArrayVertex2 fTexVertices;
		Geometry::ColorArray fColors;
		Array< S32 > fCounts;
		std::list< Tagged< float > > fFloatArrays;
		std::list< Tagged< U16 > > fIndexArrays;
};

} // namespace Rtt

#endif // _Rtt_VertexCache_H__
