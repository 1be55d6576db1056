/*
 * Holds a shape's vertices and indices in CPU memory, with helpers that fill, grow, copy and
 * hit-test them. Allocate and Resize match the arrays to the allocated counts, while the setters
 * and Resize keep the used counts within those, which Append and the copying in Resize depend on.
 * Per-vertex colors are borrowed from the caller, whereas the extension block is made on first
 * demand and deleted with the geometry. Growing replaces the arrays, so pointers into them do not
 * survive a Resize or an Append that needs room.
 */
#include "renderer/Rtt_Geometry.h"

#include "renderer/Rtt_Color.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

// Vertex

void Geometry::Vertex::Zero()
{
	memset( this, 0, sizeof( *this ) );
}

// A null rgba or userData leaves those fields as they were, so a fresh vertex needs Zero first if
// either is omitted.
void Geometry::Vertex::Set( float x_, float y_, float u_, float v_, const uint8_t* rgba, const float* userData )
{
	x = x_;
	y = y_;
	u = u_;
	v = v_;
	if ( rgba )
	{
		rs = rgba[0];
		gs = rgba[1];
		bs = rgba[2];
		as = rgba[3];
	}
	if ( userData )
	{
		ux = userData[0];
		uy = userData[1];
		uz = userData[2];
		uw = userData[3];
	}
}

void Geometry::Vertex::SetPos( float x_, float y_ )
{
	x = x_;
	y = y_;
}

void Geometry::CompactVertex::Expand( Vertex& out ) const
{
	// Zeroing first gives the user data, which the compact form does not supply, a defined value.
	out.Zero();
	out.x = x;
	out.y = y;
	// Maps the integer range 0 to 65535 onto 0.0 to 1.0, so 65535 becomes exactly 1.
	out.u = float( u ) / 65535.0f;
	out.v = float( v ) / 65535.0f;
	out.rs = rs;
	out.gs = gs;
	out.bs = bs;
	out.as = as;
}

void Geometry::Vertex::SetColor4ub( uint32_t count, Vertex* vertices, uint8_t r, uint8_t g, uint8_t b, uint8_t a )
{
	for ( uint32_t i = 0; i < count; ++i )
	{
		vertices[i].rs = r;
		vertices[i].gs = g;
		vertices[i].bs = b;
		vertices[i].as = a;
	}
}

namespace
{

// channel x 255 truncated toward zero, low byte of the result. A value that is not a
// finite number is refused (converting it to an integer is undefined).
bool ColorByte( float channel, uint8_t& out )
{
	if ( ! std::isfinite( channel ) )
	{
		return false;
	}
	// Out-of-range values wrap instead of clamping: 0.5 gives 127, 1.5 gives 382 and so 126, and
	// -0.5 gives -127 and so 129. fmod keeps the sign of its first argument, hence the correction
	// for negatives.
	double scaled = std::trunc( double( channel ) * 255.0 );
	double low = std::fmod( scaled, 256.0 );
	if ( low < 0.0 )
	{
		low += 256.0;
	}
	out = uint8_t( low );
	return true;
}

} // anonymous namespace

void Geometry::Vertex::SetColor( uint32_t count, Vertex* vertices, float r, float g, float b, float a )
{
	for ( uint32_t i = 0; i < count; ++i )
	{
		// A channel that is refused leaves the vertex's old byte in place, while the other
		// channels are still written.
		ColorByte( r, vertices[i].rs );
		ColorByte( g, vertices[i].gs );
		ColorByte( b, vertices[i].bs );
		ColorByte( a, vertices[i].as );
	}
}

uint32_t Geometry::Vertex::SizeInVertices( uint32_t bytes )
{
	// Rounds up, so a single byte already needs one vertex and 0 bytes need none. The 64-bit sum
	// cannot overflow for large byte counts.
	return uint32_t( ( uint64_t( bytes ) + sizeof( Vertex ) - 1 ) / sizeof( Vertex ) );
}

// ExtensionBlock

Geometry::ExtensionBlock::ExtensionBlock( Rtt_Allocator* allocator )
:	fInstanceCount( 0 ),
	fProxy( nullptr ),
	fAllocator( allocator )
{
}

// Copies the vertex and instance data but shares the format list. The proxy starts out null, so
// the copy does not refer to the original's.
Geometry::ExtensionBlock::ExtensionBlock( const ExtensionBlock& other )
:	fExtendedVertexData( other.fExtendedVertexData ),
	fInstanceData( other.fInstanceData ),
	fInstanceCount( other.fInstanceCount ),
	fProxy( nullptr ),
	fAllocator( other.fAllocator ),
	fList( other.fList )
{
}

void Geometry::ExtensionBlock::SetExtensionList( const std::shared_ptr<FormatExtensionList>& list )
{
	fList = list;
	// Data for the old list is dropped; the new list gets one empty entry per instance group, and
	// none at all without instance-rate data.
	fInstanceData.clear();
	if ( list && list->HasInstanceRateData() )
	{
		fInstanceData.resize( list->InstanceGroupCount() );
	}
}

void Geometry::ExtensionBlock::UpdateData( bool includeStock, uint32_t vertexCount )
{
	if ( 0 == vertexCount )
	{
		return;
	}
	// Counts in whole Vertex slots: an extension two slots wide plus the stock vertex needs 30
	// slots for 10 vertices. The array only grows here, and existing slots keep their contents.
	const uint64_t slots = uint64_t( vertexCount )
		* ( FormatExtensionList::GetExtraVertexSize( fList.get() ) / sizeof( Vertex ) + ( includeStock ? 1 : 0 ) );
	if ( slots > fExtendedVertexData.size() )
	{
		Vertex zero;
		zero.Zero();
		fExtendedVertexData.resize( size_t( slots ), zero );
	}
}

// Geometry

uint32_t Geometry::GLModeForMode( Mode mode )
{
	switch ( mode )
	{
		case kTriangleStrip: return GL_TRIANGLE_STRIP;
		case kTriangleFan: return GL_TRIANGLE_FAN;
		case kLineLoop: return GL_LINE_LOOP;
		case kLines: return GL_LINES;
		// kTriangles and kIndexedTriangles both end here, since GL takes the use of indices from
		// the draw call and not from the mode.
		default: return GL_TRIANGLES;
	}
}

void Geometry::WriteParticleQuad( Vertex* vertices, const float corner1[2], const float corner2[2],
	const float corner3[2], const float corner4[2], const float color[4] )
{
	// Two triangles, 3-2-1 and 3-4-2, share the edge between corners 2 and 3. The caller must
	// provide room for six vertices; only position and color are written.
	const float* corners[6] = { corner3, corner2, corner1, corner3, corner4, corner2 };
	for ( int i = 0; i < 6; ++i )
	{
		vertices[i].SetPos( corners[i][0], corners[i][1] );
		Vertex::SetColor( 1, &vertices[i], color[0], color[1], color[2], color[3] );
	}
}

// Without a block the answer is false even when the list has an instance ID.
bool Geometry::UsesInstancing( const ExtensionBlock* block, const FormatExtensionList* list )
{
	if ( ! block )
	{
		return false;
	}
	return ( list && list->HasInstanceID() ) || ! block->fInstanceData.empty();
}

Geometry::Geometry( Rtt_Allocator* allocator, Mode mode, uint32_t verticesAllocated, uint32_t indicesAllocated,
	bool storedOnGPU )
:	Super( allocator ),
	fMode( mode ),
	fVerticesAllocated( verticesAllocated ),
	fIndicesAllocated( indicesAllocated ),
	fStoredOnGPU( storedOnGPU ),
	fColors( nullptr ),
	fVertexData( nullptr ),
	fIndexData( nullptr ),
	fVerticesUsed( 0 ),
	fIndicesUsed( 0 ),
	fIndicesFixed( false ),
	fCompact( false ),
	fExtension( nullptr )
{
	Allocate();
}

Geometry::Geometry( const Geometry& other )
:	Super( other.GetAllocator() ),
	fMode( other.fMode ),
	fVerticesAllocated( other.fVerticesAllocated ),
	fIndicesAllocated( other.fIndicesAllocated ),
	fStoredOnGPU( other.fStoredOnGPU ),
	fColors( nullptr ),
	fVertexData( nullptr ),
	fIndexData( nullptr ),
	fVerticesUsed( other.fVerticesUsed ),
	fIndicesUsed( other.fIndicesUsed ),
	fIndicesFixed( other.fIndicesFixed ),
	fCompact( other.fCompact ),
	fExtension( nullptr )
{
	// The copy gets arrays of its own, but the borrowed colors are not carried over: fColors stays
	// null until some are attached.
	Allocate();
	if ( fVertexData )
	{
		memcpy( fVertexData, other.fVertexData, fVerticesAllocated * sizeof( Vertex ) );
	}
	if ( fIndexData )
	{
		memcpy( fIndexData, other.fIndexData, fIndicesAllocated * sizeof( Index ) );
	}
	if ( other.fExtension )
	{
		fExtension = new ExtensionBlock( *other.fExtension );
	}
}

Geometry::~Geometry()
{
	Deallocate();
}

void Geometry::Allocate()
{
	// Deletes before assigning, so both pointers must be null or owned on entry. The trailing
	// parentheses in new zero the elements.
	delete[] fVertexData;
	delete[] fIndexData;
	fVertexData = fVerticesAllocated ? new Vertex[fVerticesAllocated]() : nullptr;
	fIndexData = fIndicesAllocated ? new Index[fIndicesAllocated]() : nullptr;
}

void Geometry::Deallocate()
{
	delete[] fVertexData;
	fVertexData = nullptr;
	delete[] fIndexData;
	fIndexData = nullptr;
	delete fExtension;
	fExtension = nullptr;
}

void Geometry::SetVerticesUsed( uint32_t count )
{
	fVerticesUsed = std::min( count, fVerticesAllocated );
}

void Geometry::SetIndicesUsed( uint32_t count )
{
	fIndicesUsed = std::min( count, fIndicesAllocated );
}

void Geometry::Resize( uint32_t vertices, uint32_t indices, bool preserve )
{
	Vertex* oldVertices = fVertexData;
	Index* oldIndices = fIndexData;

	fVerticesAllocated = vertices;
	fIndicesAllocated = indices;
	// Lowering the used counts before the copy keeps memcpy inside both the old and the new array:
	// with 8 used vertices and a new size of 4, only 4 are copied.
	fVerticesUsed = std::min( fVerticesUsed, vertices );
	fIndicesUsed = std::min( fIndicesUsed, indices );

	fVertexData = vertices ? new Vertex[vertices]() : nullptr;
	fIndexData = indices ? new Index[indices]() : nullptr;

	// Without preserve the used counts stay, but they then cover zeroed elements.
	if ( preserve )
	{
		if ( fVertexData && oldVertices )
		{
			memcpy( fVertexData, oldVertices, fVerticesUsed * sizeof( Vertex ) );
		}
		if ( fIndexData && oldIndices )
		{
			memcpy( fIndexData, oldIndices, fIndicesUsed * sizeof( Index ) );
		}
	}

	delete[] oldVertices;
	delete[] oldIndices;

	// The borrowed colors grow with the vertices, padded with white, but never shrink here.
	if ( fColors && vertices > fColors->size() )
	{
		fColors->resize( vertices, ColorWhite() );
	}
}

void Geometry::Append( const Vertex& vertex )
{
	if ( fVerticesUsed >= fVerticesAllocated )
	{
		// Doubling from 0 would leave no room: an empty geometry grows to one vertex.
		const uint64_t doubled = fVerticesAllocated ? uint64_t( fVerticesAllocated ) * 2 : 1;
		// When the doubled capacity would not fit in 32 bits, the vertex is dropped silently.
		if ( doubled > 0xFFFFFFFFull )
		{
			return;
		}
		Resize( uint32_t( doubled ), fIndicesAllocated, true );
	}
	fVertexData[fVerticesUsed++] = vertex;
}

void Geometry::AttachPerVertexColors( ColorArray* colors, uint32_t count )
{
	const bool first = ( nullptr == fColors );
	// Only the pointer is kept, so the array must outlive its use here; Deallocate does not free
	// it.
	fColors = colors;
	if ( first && colors && count > colors->size() )
	{
		colors->resize( count, ColorWhite() );
	}
}

const uint32_t* Geometry::GetPerVertexColorData() const
{
	return ( fColors && ! fColors->empty() ) ? fColors->data() : nullptr;
}

uint32_t* Geometry::GetWriteablePerVertexColorData()
{
	return ( fColors && ! fColors->empty() ) ? fColors->data() : nullptr;
}

// Returns true only when the stored color really changed; a missing array or an index past its end
// also gives false.
bool Geometry::SetVertexColor( uint32_t index, uint32_t color )
{
	if ( ! fColors || index >= fColors->size() )
	{
		return false;
	}
	const bool changed = ( *fColors )[index] != color;
	( *fColors )[index] = color;
	return changed;
}

Geometry::ExtensionBlock* Geometry::EnsureExtension()
{
	if ( ! fExtension )
	{
		fExtension = new ExtensionBlock( GetAllocator() );
	}
	return fExtension;
}

const FormatExtensionList* Geometry::GetExtensionList() const
{
	return fExtension ? fExtension->GetList().get() : nullptr;
}

const Geometry::Vertex* Geometry::GetExtendedVertexData() const
{
	return ( fExtension && ! fExtension->fExtendedVertexData.empty() ) ? fExtension->fExtendedVertexData.data() : nullptr;
}

Geometry::Vertex* Geometry::GetWritableExtendedVertexData( int* count )
{
	if ( ! fExtension )
	{
		if ( count ) { *count = 0; }
		return nullptr;
	}
	// The size is capped at the largest int so that the conversion cannot turn negative.
	if ( count )
	{
		*count = int( std::min<size_t>( fExtension->fExtendedVertexData.size(), 0x7FFFFFFF ) );
	}
	return fExtension->fExtendedVertexData.empty() ? nullptr : fExtension->fExtendedVertexData.data();
}

namespace
{

// Solves point = a + t(b - a) + s(c - a) and accepts s and t of at least 0 with a sum of at most
// 1, so edges count as inside and winding does not matter. With a (0,0), b (4,0) and c (0,4), the
// point (1,1) gives s = t = 0.25 and is inside; (3,3) gives 0.75 each and is outside.
bool InTriangle( float x, float y, const Geometry::Vertex& a, const Geometry::Vertex& b, const Geometry::Vertex& c )
{
	const float kEpsilon = 1.1920929e-7f;
	const float dx1 = b.x - a.x;
	const float dx2 = c.x - a.x;
	const float dy1 = b.y - a.y;
	const float dy2 = c.y - a.y;
	float s, t;
	// With a and b on one vertical line dx1 cannot be a divisor, so s comes from x alone and t
	// from y. If c lies on that line as well, the triangle has no area.
	if ( fabsf( dx1 ) < kEpsilon )
	{
		if ( fabsf( dx2 ) < kEpsilon )
		{
			return false;
		}
		s = ( x - a.x ) / dx2;
		if ( ! ( s >= 0.f && s <= 1.f ) || fabsf( dy1 ) < kEpsilon )
		{
			return false;
		}
		t = ( y - a.y - s * dy2 ) / dy1;
	}
	else
	{
		const float d = dx1 * dy2 - dx2 * dy1;
		if ( fabsf( d ) < kEpsilon )
		{
			return false;
		}
		s = ( ( y - a.y ) * dx1 - ( x - a.x ) * dy1 ) / d;
		// Written as a negated range test so that a NaN is rejected too.
		if ( ! ( s >= 0.f && s <= 1.f ) )
		{
			return false;
		}
		t = ( x - a.x - dx2 * s ) / dx1;
	}
	return t >= 0.f && s + t <= 1.f;
}

} // anonymous namespace

bool Geometry::HitTest( float x, float y ) const
{
	const Vertex* v = fVertexData;
	const uint32_t n = std::min( fVerticesUsed, fVerticesAllocated );
	if ( ! v || fCompact )
	{
		return false;
	}

	switch ( fMode )
	{
		case kTriangleFan:
			// Adding to i instead of subtracting from n avoids unsigned wrap-around when there are
			// too few vertices. Five vertices give three triangles, all sharing v[0].
			for ( uint32_t i = 1; i + 1 < n; ++i )
			{
				if ( InTriangle( x, y, v[0], v[i], v[i + 1] ) ) { return true; }
			}
			return false;
		case kTriangles:
			for ( uint32_t i = 0; i + 2 < n; i += 3 )
			{
				if ( InTriangle( x, y, v[i], v[i + 1], v[i + 2] ) ) { return true; }
			}
			return false;
		case kIndexedTriangles:
		{
			if ( ! fIndexData )
			{
				return false;
			}
			const uint32_t count = std::min( fIndicesUsed, fIndicesAllocated );
			for ( uint32_t i = 0; i + 2 < count; i += 3 )
			{
				const Index a = fIndexData[i], b = fIndexData[i + 1], c = fIndexData[i + 2];
				// A triangle that refers past the used vertices is skipped, and the remaining ones
				// are still tested.
				if ( a >= n || b >= n || c >= n )
				{
					continue;
				}
				if ( InTriangle( x, y, v[a], v[b], v[c] ) ) { return true; }
			}
			return false;
		}
		default:
			// Every mode without a case above is walked as a strip: four vertices give the
			// triangles 0-1-2 and 1-2-3.
			for ( uint32_t i = 0; i + 2 < n; ++i )
			{
				if ( InTriangle( x, y, v[i], v[i + 1], v[i + 2] ) ) { return true; }
			}
			return false;
	}
}

} // namespace Rtt
