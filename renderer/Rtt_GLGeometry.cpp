/*
 * Keeps a geometry's vertices, indices and per-instance data in GL buffers, or records client
 * memory addresses when the geometry is not stored on the GPU, and points the vertex attributes at
 * them. Create makes the buffers; Update refills them, or rebuilds them when the geometry outgrows
 * them. For a draw, Bind selects the vertex array object or the buffers, and ResolveVertexFormat
 * sets the pointers that are not already recorded. The instancing answers live in file-level
 * statics shared by all geometries until ResetInstancingSupport clears them.
 */
#include "renderer/Rtt_GLGeometry.h"

#include "renderer/Rtt_GLEntryPoints.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace
{

const uint32_t kVertexSize = sizeof( Geometry::Vertex );

// Attribute pointers are buffer offsets or client addresses; the arithmetic is done on
// integers so that a buffer offset never becomes arithmetic on a null pointer.
const void* AsPointer( uintptr_t address )
{
	return reinterpret_cast<const void*>( address );
}

// Extra 44-byte slots per vertex of the geometry's per-vertex extension data.
uint32_t ExtraSlots( const Geometry* geometry )
{
	// A missing list, or one without per-vertex data, gives 0, which lets UploadVertices copy the
	// stock vertices straight.
	const FormatExtensionList* list = geometry->GetExtensionList();
	return ( list && list->HasVertexRateData() ) ? list->ExtraVertexCount() : 0;
}

// The base is 0 when a vertex buffer is bound and a client address otherwise; the same field
// offsets serve both. Attribute 2 is normalised, so a colour byte of 255 reaches the shader as
// 1.0.
void SetStockPointers( GLsizei stride, uintptr_t base )
{
	GLEntryPoints& gl = GL();
	gl.VertexAttribPointer( 0, 3, GL_FLOAT, GL_FALSE, stride, AsPointer( base + offsetof( Geometry::Vertex, x ) ) );
	gl.VertexAttribPointer( 1, 3, GL_FLOAT, GL_FALSE, stride, AsPointer( base + offsetof( Geometry::Vertex, u ) ) );
	gl.VertexAttribPointer( 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, AsPointer( base + offsetof( Geometry::Vertex, rs ) ) );
	gl.VertexAttribPointer( 3, 4, GL_FLOAT, GL_FALSE, stride, AsPointer( base + offsetof( Geometry::Vertex, ux ) ) );
}

// A compact geometry's pointers: position, texture coordinates and colour from its 16-byte
// vertices; no user data array (the attribute keeps its constant value).
void SetCompactPointers()
{
	GLEntryPoints& gl = GL();
	const GLsizei stride = GLsizei( sizeof( Geometry::CompactVertex ) );
	gl.VertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, stride, AsPointer( offsetof( Geometry::CompactVertex, x ) ) );
	// Normalised shorts: 0 arrives as 0.0 and 65535 as 1.0, so these coordinates cannot leave that
	// range.
	gl.VertexAttribPointer( 1, 2, GL_UNSIGNED_SHORT, GL_TRUE, stride, AsPointer( offsetof( Geometry::CompactVertex, u ) ) );
	gl.VertexAttribPointer( 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, AsPointer( offsetof( Geometry::CompactVertex, rs ) ) );
	gl.DisableVertexAttribArray( 3 );
}

// -1 means not asked yet, 0 no and 1 yes; the two statics below hold an answer only once this is 0
// or 1.
int sInstancing = -1;
bool sDivisors = false;
const char* sSuffix = nullptr;

// Asks the context once and keeps the answer, even a negative one. If the extension string was
// null at that moment, instancing stays off until ResetInstancingSupport.
void QueryInstancing()
{
	if ( sInstancing < 0 )
	{
		const bool arrays = GLEntryPoints::HasExtension( "GL_EXT_instanced_arrays" );
		const bool draw = GLEntryPoints::HasExtension( "GL_EXT_draw_instanced" );
		sInstancing = ( arrays || draw ) ? 1 : 0;
		sDivisors = arrays;
		// Non-null only when GL_EXT_draw_instanced is listed without GL_EXT_instanced_arrays.
		sSuffix = ( draw && ! arrays ) ? "*EXT" : nullptr;
	}
}

} // anonymous namespace

bool GLGeometry::SupportsInstancing()
{
	QueryInstancing();
	return sInstancing > 0;
}

bool GLGeometry::SupportsDivisors()
{
	QueryInstancing();
	return sDivisors;
}

const char* GLGeometry::InstanceIDSuffix()
{
	QueryInstancing();
	return sSuffix;
}

// Makes the next query read the extension string again, as a new context may list other
// extensions.
void GLGeometry::ResetInstancingSupport()
{
	sInstancing = -1;
	sDivisors = false;
	sSuffix = nullptr;
}

// Without the entry point the range is drawn once and instanceCount is ignored.
void GLGeometry::DrawArraysInstanced( GLenum mode, GLint first, GLsizei count, GLsizei instanceCount )
{
	if ( GL().DrawArraysInstancedEXT )
	{
		GL().DrawArraysInstancedEXT( mode, first, count, instanceCount );
	}
	else
	{
		GL().DrawArrays( mode, first, count );
	}
}

void GLGeometry::DrawElementsInstanced( GLenum mode, GLsizei count, GLenum type, const void* indices,
	GLsizei instanceCount )
{
	if ( GL().DrawElementsInstancedEXT )
	{
		GL().DrawElementsInstancedEXT( mode, count, type, indices, instanceCount );
	}
	else
	{
		GL().DrawElements( mode, count, type, indices );
	}
}

// Does nothing when the entry point is null; SupportsDivisors lets a caller find out first.
void GLGeometry::VertexAttribDivisor( GLuint index, GLuint divisor )
{
	if ( GL().VertexAttribDivisorEXT )
	{
		GL().VertexAttribDivisorEXT( index, divisor );
	}
}

GLGeometry::GLGeometry()
:	fPositionStart( nullptr ),
	fTexCoordStart( nullptr ),
	fColorScaleStart( nullptr ),
	fUserDataStart( nullptr ),
	fCompact( false ),
	fVAO( 0 ),
	fVBO( 0 ),
	fIBO( 0 ),
	fInstancesVBO( 0 ),
	fInstanceCount( -1 ),
	fVertexCount( 0 ),
	fIndexCount( 0 )
{
}

GLGeometry::~GLGeometry()
{
}

// Keeps addresses, not copies, so the geometry's vertex array must stay where it is until the next
// Update. A null base leaves all four null instead of turning the field offsets into addresses.
void GLGeometry::RecordClientPointers( const Geometry* geometry )
{
	const uint8_t* base = reinterpret_cast<const uint8_t*>( geometry->GetVertexData() );
	fPositionStart = base;
	fTexCoordStart = base ? base + offsetof( Geometry::Vertex, u ) : nullptr;
	fColorScaleStart = base ? base + offsetof( Geometry::Vertex, rs ) : nullptr;
	fUserDataStart = base ? base + offsetof( Geometry::Vertex, ux ) : nullptr;
}

// Writes to the buffer bound to GL_ARRAY_BUFFER, which the caller must bind first. With allocate
// set it makes new storage for fVertexCount vertices; otherwise it writes into the storage already
// there.
void GLGeometry::UploadVertices( const Geometry* geometry, bool allocate )
{
	GLEntryPoints& gl = GL();
	const uint32_t extra = ExtraSlots( geometry );
	const uint32_t slotsPerVertex = 1 + extra;
	const uint32_t vertexSize = fCompact ? uint32_t( sizeof( Geometry::CompactVertex ) ) : kVertexSize;
	const size_t bytes = size_t( fVertexCount ) * slotsPerVertex * vertexSize;
	// Never read past the geometry's arrays: it may have shrunk since the buffer was made.
	const uint32_t available = std::min( fVertexCount, geometry->GetVerticesAllocated() );
	const Geometry::Vertex* stock = geometry->GetVertexData();

	if ( 0 == extra || fCompact )
	{
		if ( allocate )
		{
			gl.BufferData( GL_ARRAY_BUFFER, GLsizeiptr( bytes ), available == fVertexCount ? stock : nullptr,
				GL_STATIC_DRAW );
			if ( available != fVertexCount && stock && available > 0 )
			{
				gl.BufferSubData( GL_ARRAY_BUFFER, 0, GLsizeiptr( available ) * vertexSize, stock );
			}
		}
		else
		{
			// Only the vertices in use, into the storage the buffer already has: new storage
			// for every update (a geometry updated each frame) costs the driver an allocation
			// and a page fault for every page written.
			const uint32_t used = std::min( available, geometry->GetVerticesUsed() );
			if ( stock && used > 0 )
			{
				// For stock vertices with room for 100, 60 now allocated and 40 in use, available
				// is 60, used is 40 and 40 * 44 = 1760 bytes go up.
				gl.BufferSubData( GL_ARRAY_BUFFER, 0, GLsizeiptr( used ) * vertexSize, stock );
			}
		}
		return;
	}

	// Interleave each stock vertex with its extension slots.
	std::vector<Geometry::Vertex> interleaved( size_t( fVertexCount ) * slotsPerVertex );
	const Geometry::ExtensionBlock* block = geometry->GetExtensionBlock();
	const std::vector<Geometry::Vertex>* extended = block ? &block->fExtendedVertexData : nullptr;
	// With 2 extra slots each vertex takes 3: vertex 4 starts at slot 12, and its extension data
	// comes from entries 13 and 14 of fExtendedVertexData, which has the same spacing. Vertices
	// beyond the available data keep the vector's value-initialised contents.
	for ( uint32_t i = 0; i < fVertexCount; ++i )
	{
		Geometry::Vertex* slot = &interleaved[size_t( i ) * slotsPerVertex];
		if ( stock && i < available )
		{
			slot[0] = stock[i];
		}
		const size_t from = size_t( i ) * slotsPerVertex + 1;
		// A vertex's extension slots are copied whole or not at all, so a short array is not read
		// past its end.
		if ( extended && from + extra <= extended->size() )
		{
			memcpy( slot + 1, &( *extended )[from], extra * kVertexSize );
		}
	}
	if ( allocate )
	{
		gl.BufferData( GL_ARRAY_BUFFER, GLsizeiptr( bytes ), interleaved.data(), GL_STATIC_DRAW );
	}
	else
	{
		gl.BufferSubData( GL_ARRAY_BUFFER, 0, GLsizeiptr( bytes ), interleaved.data() );
	}
}

void GLGeometry::CreateBuffers( const Geometry* geometry, bool withVertexArrayObject )
{
	GLEntryPoints& gl = GL();
	// Recorded first: UploadVertices sizes the storage from these, and Update compares against
	// them to detect growth.
	fVertexCount = geometry->GetVerticesAllocated();
	fIndexCount = geometry->GetIndicesAllocated();
	fCompact = geometry->IsCompact();

	// Bound before the steps below so that it records the enabled arrays, the pointers and the
	// index buffer binding.
	if ( withVertexArrayObject )
	{
		gl.GenVertexArraysOES( 1, &fVAO );
		gl.BindVertexArrayOES( fVAO );
	}
	gl.GenBuffers( 1, &fVBO );
	gl.BindBuffer( GL_ARRAY_BUFFER, fVBO );
	for ( GLuint i = 0; i < 4; ++i )
	{
		gl.EnableVertexAttribArray( i );
	}
	UploadVertices( geometry, true );
	if ( fCompact )
	{
		SetCompactPointers();
	}
	else
	{
		// The stride spans the extension slots: with 2 of them it is 44 * 3 = 132 bytes.
		SetStockPointers( GLsizei( kVertexSize * ( 1 + ExtraSlots( geometry ) ) ), 0 );
	}

	if ( geometry->GetIndexData() && fIndexCount > 0 )
	{
		gl.GenBuffers( 1, &fIBO );
		gl.BindBuffer( GL_ELEMENT_ARRAY_BUFFER, fIBO );
		gl.BufferData( GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr( fIndexCount ) * sizeof( Geometry::Index ),
			geometry->GetIndexData(), GL_STATIC_DRAW );
	}
	if ( withVertexArrayObject )
	{
		// Unbound while the index buffer is still attached, so the object keeps it. The
		// GL_ARRAY_BUFFER binding is not part of the object and is cleared separately.
		gl.BindVertexArrayOES( 0 );
	}
	gl.BindBuffer( GL_ARRAY_BUFFER, 0 );
}

// Leaves the instance buffer and the recorded counts alone, since Update also calls this in the
// middle of a rebuild. Names return to 0 because nonzero marks a live object.
void GLGeometry::DeleteBuffers()
{
	GLEntryPoints& gl = GL();
	if ( fVAO )
	{
		gl.DeleteVertexArraysOES( 1, &fVAO );
		fVAO = 0;
	}
	if ( fVBO )
	{
		gl.DeleteBuffers( 1, &fVBO );
		fVBO = 0;
	}
	if ( fIBO )
	{
		gl.DeleteBuffers( 1, &fIBO );
		fIBO = 0;
	}
}

// Sums in 64 bits and caps at 0x7FFFFFFF, so the result fits a signed 32-bit size. Groups that
// need 3 and 5 vertices give 8 * 44 = 352 bytes.
uint32_t GLGeometry::InstanceBufferSize( const Geometry* geometry, uint32_t instanceCount ) const
{
	const FormatExtensionList* list = geometry->GetExtensionList();
	uint64_t vertices = 0;
	for ( FormatExtensionList::Iterator it = FormatExtensionList::Iterator::InstancedGroups( list ); ! it.IsDone();
		it.Advance() )
	{
		vertices += it.GetGroup()->GetVertexCount( instanceCount, it.GetAttribute() );
	}
	const uint64_t bytes = vertices * kVertexSize;
	return bytes <= 0x7FFFFFFFull ? uint32_t( bytes ) : 0x7FFFFFFFu;
}

// Needs a geometry with an extension block, which both callers check. The null data pointer
// reserves storage only; Update writes the contents.
void GLGeometry::CreateInstanceBuffer( const Geometry* geometry )
{
	GLEntryPoints& gl = GL();
	const Geometry::ExtensionBlock* block = geometry->GetExtensionBlock();
	gl.GenBuffers( 1, &fInstancesVBO );
	gl.BindBuffer( GL_ARRAY_BUFFER, fInstancesVBO );
	gl.BufferData( GL_ARRAY_BUFFER, GLsizeiptr( InstanceBufferSize( geometry, block->fInstanceCount ) ), nullptr,
		GL_DYNAMIC_DRAW );
	gl.BindBuffer( GL_ARRAY_BUFFER, 0 );
	// The capacity in instances, capped so that it cannot turn negative and be taken for the
	// initial -1.
	fInstanceCount = int32_t( std::min<uint32_t>( block->fInstanceCount, 0x7FFFFFFF ) );
}

void GLGeometry::Create( CPUResource* resource )
{
	const Geometry* geometry = static_cast<const Geometry*>( resource );
	// Geometry in client memory gets no buffers; with fVAO and fVBO at 0, Update ends by recording
	// its addresses.
	if ( ! geometry->GetStoredOnGPU() )
	{
		Update( resource );
		return;
	}

	CreateBuffers( geometry, GL().HasVertexArrayObjects() );

	const Geometry::ExtensionBlock* block = geometry->GetExtensionBlock();
	const FormatExtensionList* list = geometry->GetExtensionList();
	if ( block && block->fInstanceCount > 0 && list && list->HasInstanceRateData() )
	{
		CreateInstanceBuffer( geometry );
	}
}

void GLGeometry::Update( CPUResource* resource )
{
	GLEntryPoints& gl = GL();
	const Geometry* geometry = static_cast<const Geometry*>( resource );
	const FormatExtensionList* list = geometry->GetExtensionList();
	const Geometry::ExtensionBlock* block = geometry->GetExtensionBlock();

	bool rebuild = false;
	// At -1 no extension list has been taken into account yet. The first one with per-vertex data
	// forces a rebuild, because its slots widen the stride, for example from 44 to 132 bytes with
	// 2 slots.
	if ( list && fInstanceCount < 0 )
	{
		fInstanceCount = 0;
		rebuild = list->HasVertexRateData();
	}

	// Only growth counts. A geometry that shrank keeps its larger buffers, and the uploads clamp
	// to what it still has.
	const bool grew = geometry->GetVerticesAllocated() > fVertexCount || geometry->GetIndicesAllocated() > fIndexCount;
	if ( fVAO || fVBO )
	{
		if ( grew || rebuild )
		{
			const bool withVertexArrayObject = fVAO != 0;
			DeleteBuffers();
			CreateBuffers( geometry, withVertexArrayObject );
		}
	}
	else
	{
		RecordClientPointers( geometry );
		return;
	}

	const bool instanced = list && list->HasInstanceRateData() && block;
	// Capacity is replaced only when it is too small. The cast cannot meet -1, because instanced
	// implies a list and the step above has then raised the count to at least 0.
	if ( instanced && block->fInstanceCount > uint32_t( fInstanceCount ) )
	{
		if ( fInstancesVBO )
		{
			gl.DeleteBuffers( 1, &fInstancesVBO );
			fInstancesVBO = 0;
		}
		CreateInstanceBuffer( geometry );
	}

	if ( ! geometry->GetVertexData() )
	{
		return;
	}
	gl.BindBuffer( GL_ARRAY_BUFFER, fVBO );
	UploadVertices( geometry, false );

	if ( instanced && fInstancesVBO && ( ! fVAO || block->fInstanceCount != 0 ) )
	{
		gl.BindBuffer( GL_ARRAY_BUFFER, fInstancesVBO );
		const uint32_t capacity = InstanceBufferSize( geometry, uint32_t( fInstanceCount ) );
		uint32_t offset = 0;
		// Group numbers include the per-vertex group but fInstanceData does not, so with
		// per-vertex data group 1 reads fInstanceData[0].
		const uint32_t skip = list->HasVertexRateData() ? 1 : 0;
		for ( FormatExtensionList::Iterator it = FormatExtensionList::Iterator::InstancedGroups( list ); ! it.IsDone();
			it.Advance() )
		{
			const uint32_t index = it.GetGroupIndex() - skip;
			const uint32_t size = it.GetGroup()->GetDataSize( block->fInstanceCount, it.GetAttribute() );
			if ( index < block->fInstanceData.size() && offset < capacity )
			{
				const std::vector<uint8_t>& data = block->fInstanceData[index];
				// Takes the least of what the group needs, what was supplied and what is left:
				// 100, 80 and 60 bytes give a copy of 60.
				const size_t n = std::min<size_t>( std::min<size_t>( size, data.size() ), capacity - offset );
				if ( n > 0 )
				{
					gl.BufferSubData( GL_ARRAY_BUFFER, GLintptr( offset ), GLsizeiptr( n ), data.data() );
				}
			}
			// Moves on in whole vertex slots even if less was copied; a SizeInVertices of 2 puts
			// the next group 88 bytes further.
			offset += Geometry::Vertex::SizeInVertices( size ) * kVertexSize;
		}
	}
	gl.BindBuffer( GL_ARRAY_BUFFER, 0 );

	// Fixed indices went up when the buffers were made.
	if ( geometry->GetIndexData() && fIBO && ! geometry->AreIndicesFixed() )
	{
		// The index buffer binding belongs to the bound vertex array object, so without this the
		// final unbind could strip the index buffer from whichever object was bound.
		if ( fVAO )
		{
			gl.BindVertexArrayOES( 0 );
		}
		gl.BindBuffer( GL_ELEMENT_ARRAY_BUFFER, fIBO );
		const uint32_t count = std::min( fIndexCount, geometry->GetIndicesAllocated() );
		gl.BufferSubData( GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr( count ) * sizeof( Geometry::Index ),
			geometry->GetIndexData() );
		gl.BindBuffer( GL_ELEMENT_ARRAY_BUFFER, 0 );
	}
}

// Returns every field to its constructed value, including the -1, so that a later Create starts
// afresh.
void GLGeometry::Destroy()
{
	DeleteBuffers();
	if ( fInstancesVBO )
	{
		GL().DeleteBuffers( 1, &fInstancesVBO );
		fInstancesVBO = 0;
	}
	fPositionStart = nullptr;
	fTexCoordStart = nullptr;
	fColorScaleStart = nullptr;
	fUserDataStart = nullptr;
	fCompact = false;
	fInstanceCount = -1;
	fVertexCount = 0;
	fIndexCount = 0;
}

void GLGeometry::Bind()
{
	GLEntryPoints& gl = GL();
	if ( fVAO )
	{
		gl.BindVertexArrayOES( fVAO );
		return;
	}
	// Leaves any other geometry's object first, so that the bindings below do not alter it. For
	// client memory both names are 0, which unbinds the buffers.
	if ( gl.HasVertexArrayObjects() )
	{
		gl.BindVertexArrayOES( 0 );
	}
	gl.BindBuffer( GL_ARRAY_BUFFER, fVBO );
	gl.BindBuffer( GL_ELEMENT_ARRAY_BUFFER, fIBO );
}

// Geometry in client memory moves the attribute pointers at nearly every draw. Mesa turns a
// vertex array whose pointers changed more than four times into a layout made for that, and a
// software driver then compiles its vertex stage again for the new layout: a scene drawing
// one batch a frame paid that compile (20 to 30 ms, longer while another thread loads a
// library, since the compiler waits for the system loader) at its fifth frame, whichever
// frame that was. A draw of no vertices counts as a use of the array and draws and compiles
// nothing, so the switch happens here, before the first frame.
void GLGeometry::SettleClientArrays()
{
	// Static, so the addresses stay valid after the return; two elements, so the pointers can
	// alternate between them.
	static const Geometry::Vertex sVertices[2] = {};
	GLEntryPoints& gl = GL();
	if ( gl.HasVertexArrayObjects() ) { gl.BindVertexArrayOES( 0 ); }
	gl.BindBuffer( GL_ARRAY_BUFFER, 0 );
	const GLsizei stride = GLsizei( sizeof( Geometry::Vertex ) );
	// Six passes alternate between the two vertices, which makes five pointer changes after the
	// first pass, more than the four named above.
	for ( int i = 0; i < 6; ++i )
	{
		SetStockPointers( stride, reinterpret_cast<uintptr_t>( &sVertices[i % 2] ) );
		gl.DrawArrays( GL_TRIANGLES, 0, 0 );
	}
	// Without a program bound a driver may flag the empty draws; nothing was drawn.
	for ( int i = 0; i < 16 && GL_NO_ERROR != gl.GetError(); ++i ) {}
}

void GLGeometry::BindStockAttributes( uint32_t stride, uint32_t byteOffset )
{
	// Compact pointers are plain buffer offsets and need the vertex buffer bound; fCompact is set
	// only by CreateBuffers, which makes that buffer.
	if ( fCompact )
	{
		SetCompactPointers();
		return;
	}
	// Without vertex array objects a compact geometry drawn before left the user data off.
	GL().EnableVertexAttribArray( 3 );
	// With a vertex buffer the pointers start at its beginning and byteOffset is ignored; it
	// shifts client addresses only.
	if ( fVBO )
	{
		SetStockPointers( GLsizei( stride ), 0 );
	}
	else
	{
		SetStockPointers( GLsizei( stride ), reinterpret_cast<uintptr_t>( fPositionStart ) + byteOffset );
	}
}

void GLGeometry::ResolveVertexFormat( const FormatExtensionList* list, uint32_t stride, uint32_t firstVertex,
	const Geometry::Vertex* instanceData, uint32_t instanceCount )
{
	GLEntryPoints& gl = GL();
	// A vertex array object already holds the stock pointers, so the vertex buffer is then needed
	// only for per-vertex extension data.
	if ( fVBO && ( ! fVAO || ( list && list->HasVertexRateData() ) ) )
	{
		gl.BindBuffer( GL_ARRAY_BUFFER, fVBO );
	}
	if ( ! fVAO )
	{
		// firstVertex is scaled by 44 whatever the stride: 10 gives 440 bytes, and client
		// extension data below then starts at 484.
		BindStockAttributes( stride, firstVertex * kVertexSize );
	}

	uintptr_t instancePointer = reinterpret_cast<uintptr_t>( instanceData );
	uintptr_t instanceOffset = 0;
	uint32_t attributeIndex = 0;
	for ( FormatExtensionList::Iterator it = FormatExtensionList::Iterator::AllGroups( list ); ! it.IsDone(); it.Advance() )
	{
		const FormatExtensionList::Group* group = it.GetGroup();
		const FormatExtensionList::Attribute* first = it.GetAttribute();
		uint32_t recordSize;
		uintptr_t start;
		if ( ! group->IsInstanceRate() )
		{
			// The extension slots follow the stock vertex.
			recordSize = FormatExtensionList::GetVertexSize( list );
			// Bound again for each such group, because an instance-rate group before it may have
			// left fInstancesVBO bound and a pointer captures the current binding.
			if ( fVBO )
			{
				gl.BindBuffer( GL_ARRAY_BUFFER, fVBO );
				start = kVertexSize;
			}
			else
			{
				start = reinterpret_cast<uintptr_t>( fPositionStart ) + uintptr_t( firstVertex ) * kVertexSize + kVertexSize;
			}
		}
		else
		{
			// A window group steps by the size of its single attribute, or 0 if it has none; other
			// groups step by their full record.
			recordSize = group->IsWindow() ? ( first ? first->GetSize() : 0 ) : group->size;
			const uint32_t bytes = group->GetVertexCount( instanceCount, first ) * kVertexSize;
			if ( fVBO )
			{
				gl.BindBuffer( GL_ARRAY_BUFFER, fInstancesVBO );
				start = instanceOffset;
				instanceOffset += bytes;
			}
			else
			{
				start = instancePointer;
				instancePointer += bytes;
			}
		}

		// attributeIndex runs on across groups, so the list's attributes must be in group order;
		// the second test stops at the end of the list.
		for ( uint32_t i = 0; i < group->count && attributeIndex < list->GetAttributeCount(); ++i, ++attributeIndex )
		{
			const FormatExtensionList::Attribute& attribute = list->GetAttributes()[attributeIndex];
			// Locations 0 to 3 belong to the stock attributes, so the list's third attribute,
			// index 2, goes to location 6.
			gl.VertexAttribPointer( 4 + attributeIndex, GLint( attribute.GetComponentCount() ),
				0 == attribute.type ? GL_UNSIGNED_BYTE : GL_FLOAT, attribute.IsNormalized() ? GL_TRUE : GL_FALSE,
				GLsizei( recordSize ), AsPointer( start + attribute.GetOffset() ) );
		}
	}
	// Unbound so that a later client address is not taken for an offset into this buffer.
	gl.BindBuffer( GL_ARRAY_BUFFER, 0 );
}

} // namespace Rtt
