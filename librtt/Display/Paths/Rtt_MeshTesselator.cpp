/*
 * Turns a user's vertices, texture coordinates and indices into fill arrays and a boundary stroke.
 * UpdateBounds() makes the bounds and default texture coordinates on demand, while the stroke
 * works from the vertices and indices alone. For triangle meshes the stroke collects the edges,
 * cancels the shared ones and links the rest into chains; strips and fans give one closed outline
 * directly. Chains go through a PolylineTesselator and are joined into a single triangle strip.
 * Edits through the non-const getters leave the cached state as it was, so Invalidate() must
 * follow them.
 */
#include "Display/Paths/Rtt_MeshTesselator.h"

#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include <cmath>

namespace Rtt
{

namespace
{

// Holds positions rather than indices, so triangles that repeat a vertex instead of sharing it
// still match.
struct Edge
{
	Vertex2 a;
	Vertex2 b;
};

bool Near( const Vertex2& p, const Vertex2& q )
{
	return std::fabs( p.x - q.x ) <= ShapeTesselator::kEpsilon && std::fabs( p.y - q.y ) <= ShapeTesselator::kEpsilon;
}

// The same segment, in either direction.
bool Coincide( const Edge& e, const Edge& f )
{
	return ( Near( e.a, f.a ) && Near( e.b, f.b ) ) || ( Near( e.a, f.b ) && Near( e.b, f.a ) );
}

void AppendTriangleEdges( Array< Edge >& edges, const Vertex2& a, const Vertex2& b, const Vertex2& c )
{
	edges.Append( Edge{ a, b } );
	edges.Append( Edge{ b, c } );
	edges.Append( Edge{ c, a } );
}

} // namespace

MeshTesselator::MeshTesselator( Rtt_Allocator* allocator, Primitive mode )
:	Super(),
	fMode( mode ),
	fVertices( allocator ),
	fUVs( allocator ),
	fIndices( allocator ),
	fOffset{ 0.0f, 0.0f },
	fBounds(),
	fLowestIndex( 0 ),
	fBoundsValid( 0 ),
	fStrokeCountCache( -1 )
{
}

void MeshTesselator::Invalidate()
{
	fBoundsValid = 0;
	// The stroke count follows the mesh's shape: a stale one would size per-vertex data wrongly.
	fStrokeCountCache = -1;
}

void MeshTesselator::UpdateBounds()
{
	if ( fBoundsValid ) { return; }
	fBoundsValid = 1;

	fBounds.SetEmpty();
	for ( S32 i = 0, n = fVertices.Length(); i < n; i++ )
	{
		fBounds.UnionPoint( fVertices[i].x, fVertices[i].y );
	}

	if ( fUVs.Length() == fVertices.Length() ) { return; } // the user's own coordinates

	// The vertices mapped from their bounds onto [0, 1]; a flat extent maps to 0.
	float sx = 0.0f;
	float sy = 0.0f;
	if ( fBounds.NotEmpty() )
	{
		const float w = fBounds.Width();
		const float h = fBounds.Height();
		// Vertices with x from 10 to 30 give sx = 1/20, so x = 15 maps to 0.25; the zero factor
		// for a flat extent avoids dividing by nearly 0.
		sx = std::fabs( w ) <= kEpsilon ? 0.0f : 1.0f / w;
		sy = std::fabs( h ) <= kEpsilon ? 0.0f : 1.0f / h;
	}
	fUVs.Clear();
	fUVs.Reserve( fVertices.Length() );
	for ( S32 i = 0, n = fVertices.Length(); i < n; i++ )
	{
		fUVs.Append( Vertex2{ ( fVertices[i].x - fBounds.xMin ) * sx, ( fVertices[i].y - fBounds.yMin ) * sy } );
	}
}

void MeshTesselator::GenerateFill( ArrayVertex2& vertices )
{
	UpdateBounds();
	for ( S32 i = 0, n = fVertices.Length(); i < n; i++ ) { vertices.Append( fVertices[i] ); }
}

void MeshTesselator::GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t )
{
	UpdateBounds();
	const S32 start = texCoords.Length();
	for ( S32 i = 0, n = fUVs.Length(); i < n; i++ ) { texCoords.Append( fUVs[i] ); }

	if ( ! t.IsIdentity() )
	{
		// Shifting by -0.5 puts the pivot of scale and rotation at the texture's middle; only the
		// coordinates appended here, from start on, are changed.
		ApplyTextureTransform( texCoords.WriteAccess() + start, texCoords.Length() - start, t, 1.0f, 1.0f, -0.5f, -0.5f );
	}
}

void MeshTesselator::GenerateFillIndices( ArrayIndex& indices )
{
	for ( S32 i = 0, n = fIndices.Length(); i < n; i++ ) { indices.Append( fIndices[i] ); }
}

void MeshTesselator::GetSelfBounds( Rect& rect )
{
	UpdateBounds();
	rect = fBounds;
}

U32 MeshTesselator::GetFillVertexCount()
{
	return (U32)fVertices.Length();
}

void MeshTesselator::AppendChain( ArrayVertex2& out, const ArrayVertex2& chain, bool closed ) const
{
	PolylineTesselator polyline( &chain, closed );
	polyline.SetInnerWidth( fInnerWidth );
	polyline.SetOuterWidth( fOuterWidth );

	if ( out.IsEmpty() )
	{
		polyline.GenerateStroke( out );
		return;
	}

	ArrayVertex2 strip( out.Allocator() );
	polyline.GenerateStroke( strip );
	if ( strip.IsEmpty() ) { return; }

	// Two degenerate triangles join the strips.
	const Vertex2 last = out[out.Length() - 1];
	// Repeating the end vertices makes triangles without area, so nothing is drawn across the gap
	// between two chains.
	out.Append( last );
	out.Append( strip[0] );
	for ( S32 i = 0, n = strip.Length(); i < n; i++ ) { out.Append( strip[i] ); }
}

void MeshTesselator::StrokeTriangleBoundary( ArrayVertex2& out ) const
{
	const S32 numVertices = fVertices.Length();
	const Vertex2* v = fVertices.ReadAccess();

	Array< Edge > edges( out.Allocator() );
	if ( kTriangles == fMode )
	{
		// Leftover vertices are ignored: 7 give two triangles, and the last vertex adds no edge.
		for ( S32 i = 0; i + 2 < numVertices; i += 3 ) { AppendTriangleEdges( edges, v[i], v[i + 1], v[i + 2] ); }
	}
	else
	{
		const S32 numIndices = fIndices.Length();
		for ( S32 i = 0; i + 2 < numIndices; i += 3 )
		{
			const U16 a = fIndices[i], b = fIndices[i + 1], c = fIndices[i + 2];
			// An index past the vertices ends the collection; the edges of earlier triangles still
			// count.
			if ( a >= numVertices || b >= numVertices || c >= numVertices ) { break; }
			AppendTriangleEdges( edges, v[a], v[b], v[c] );
		}
	}

	// An edge shared by two triangles is inside the mesh: drop both copies. When more
	// than two coincide they cancel in pairs, in order.
	const S32 numEdges = edges.Length();
	Array< U8 > dropped( out.Allocator() );
	dropped.SetLength( numEdges );
	for ( S32 i = 0; i < numEdges; i++ )
	{
		if ( dropped[i] ) { continue; }
		for ( S32 j = i + 1; j < numEdges; j++ )
		{
			if ( ! dropped[j] && Coincide( edges[i], edges[j] ) )
			{
				// Stopping at the first match makes the cancelling pairwise: of three equal edges
				// the third survives. Two triangles sharing a diagonal go from six edges to four.
				dropped[i] = 1;
				dropped[j] = 1;
				break;
			}
		}
	}
	Array< Edge > boundary( out.Allocator() );
	for ( S32 i = 0; i < numEdges; i++ )
	{
		if ( ! dropped[i] ) { boundary.Append( edges[i] ); }
	}

	// Link the boundary edges into chains, each grown from its end point.
	ArrayVertex2 chain( out.Allocator() );
	while ( ! boundary.IsEmpty() )
	{
		chain.Clear();
		chain.Append( boundary[0].a );
		chain.Append( boundary[0].b );
		boundary.Remove( 0 );

		for ( bool grown = true; grown; )
		{
			grown = false;
			const Vertex2 end = chain[chain.Length() - 1];
			for ( S32 k = 0; k < boundary.Length(); k++ )
			{
				const Edge e = boundary[k];
				if ( Near( e.a, end ) ) { chain.Append( e.b ); }
				else if ( Near( e.b, end ) ) { chain.Append( e.a ); }
				else { continue; }
				// Removal shifts the later edges and the chain has a new end, so the scan starts
				// over.
				boundary.Remove( k );
				grown = true;
				break;
			}
		}

		bool closed = false;
		// A closed chain repeats its first point: a lone triangle gives a, b, c, a. The repeat is
		// dropped because closed already makes the polyline return to its start.
		if ( chain.Length() >= 4 && Near( chain[0], chain[chain.Length() - 1] ) )
		{
			chain.Remove( chain.Length() - 1 );
			closed = true;
		}
		AppendChain( out, chain, closed );
	}
}

void MeshTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	const S32 n = fVertices.Length();
	if ( n < 3 || std::fabs( fInnerWidth ) < kEpsilon || std::fabs( fOuterWidth ) < kEpsilon ) { return; }

	switch ( fMode )
	{
		case kTriangles:
		case kIndexedTriangles:
			StrokeTriangleBoundary( vertices );
			break;

		case kTriangleStrip:
		{
			// Down one side of the strip (odd vertices) and back along the other (even ones).
			ArrayVertex2 outline( vertices.Allocator() );
			outline.Append( fVertices[0] );
			for ( S32 i = 1; i < n; i += 2 ) { outline.Append( fVertices[i] ); }
			// ( n - 1 ) & ~1 is the last even index. Six vertices give 0, 1, 3, 5, 4, 2 and five
			// give 0, 1, 3, 4, 2; vertex 0 is already first, so the loop ends at 2.
			for ( S32 i = ( n - 1 ) & ~1; i >= 2; i -= 2 ) { outline.Append( fVertices[i] ); }
			AppendChain( vertices, outline, true );
			break;
		}

		case kTriangleFan:
			AppendChain( vertices, fVertices, true );
			break;

		default:
			break; // lines have no stroke
	}
}

U32 MeshTesselator::GetStrokeVertexCount()
{
	if ( fStrokeCountCache < 0 )
	{
		// Counted with width 1 so that the count does not follow the stroke width.
		MeshTesselator copy( fVertices.Allocator(), fMode );
		// The copy takes just what GenerateStroke() reads. With a real width of 0 the stroke would
		// be empty and a count of 0 would be cached.
		copy.fVertices = fVertices;
		copy.fIndices = fIndices;
		copy.SetWidth( 1.0f );
		ArrayVertex2 stroke( fVertices.Allocator() );
		copy.GenerateStroke( stroke );
		fStrokeCountCache = stroke.Length();
	}
	return (U32)fStrokeCountCache;
}

} // namespace Rtt
