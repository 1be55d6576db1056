/*
 * Supplies the default writer, which copies whole stock vertices as one block.
 */
#include "renderer/Rtt_GeometryWriter.h"

#include "renderer/Rtt_Geometry.h"

#include <cstring>

namespace Rtt
{

namespace
{

void CopyVertices( void* destination, const void* source, const GeometryWriter::Context* context,
	uint32_t first, uint32_t count )
{
	// The stride only places the first vertex; from there the bytes are read contiguously.
	// Widening to size_t comes before the multiplication.
	const uint8_t* from = static_cast<const uint8_t*>( source ) + size_t( first ) * context->sourceStride;
	memcpy( destination, from, size_t( count ) * sizeof( Geometry::Vertex ) );
}

} // anonymous namespace

const GeometryWriter& GeometryWriter::CopyGeometryWriter()
{
	static const GeometryWriter sWriter = { nullptr, &CopyVertices, kAllMask, 0, 0, 0, 0 };
	return sWriter;
}

} // namespace Rtt
