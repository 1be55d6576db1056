// Vertex data of meshes and polygons read from Lua: the options of display.newMesh, the
// contour of display.newPolygon and the binary buffers that may stand for any of their
// arrays.
//
// A binary buffer is a memory object (any value with a memory interface, strings
// included) or a table { buffer = memory object, count = n, stride = bytes, offset = bytes }.
#ifndef _Rtt_LuaMeshData_H__
#define _Rtt_LuaMeshData_H__

#include "Core/Rtt_Types.h"

#include <cstddef>

struct lua_State;

namespace Rtt
{

class MeshTesselator;
class PolygonTesselator;

class LuaMeshData
{
	public:
		// Meshes and polygons index their vertices with 16 bits.
		static const S32 kMaxVertices = 65535;

		// The primitive mode named by options.mode ("strip", "fan", "triangles", "indexed",
		// "lineLoop", "lines"); triangles for anything else, options that are no table included.
		static int ParseMeshMode( lua_State* L, int optionsIndex );

		// Whether the value at index is given as a binary buffer rather than a plain table:
		// a memory object, or a table with a buffer field.
		static bool IsBuffer( lua_State* L, int index );

		// Reads the binary buffer on top of the stack as elements of elementSize bytes,
		// starting at element firstElement (buffer tables only). outCount receives the
		// number of elements and outStride the bytes from one to the next (0: the same
		// element repeated). With maxCount, a larger explicit count is refused and an
		// implicit one is cut to it. Answers the first element's bytes, or null after a
		// warning. Negative counts, strides and offsets are refused.
		static const U8* ReadBufferValues( lua_State* L, size_t elementSize, S64 firstElement, S64& outCount,
			S64& outStride, const S64* maxCount );

		// The indices, vertices and texture coordinates of display.newMesh's options (hasZ:
		// vertices in triples). False after an error is logged: fewer than 3 vertices, more
		// than kMaxVertices, or an index that names no vertex.
		static bool ReadMeshOptions( lua_State* L, int optionsIndex, MeshTesselator& mesh, bool hasZ );

		// path:update( options ) of a mesh: replaces indices, vertices, texture coordinates
		// and per-vertex fill colours in place (the counts stay). Answers the change bits
		// for the display object; pathBits receives the path's dirty bits. fillColors may be
		// null when the path cannot take colours.
		static U16 UpdateMesh( lua_State* L, int optionsIndex, MeshTesselator& mesh, U32* fillColors,
			U32 fillColorCount, U16& pathBits );

		// The contour of display.newPolygon from the table at index ({ x1, y1, ... }, or
		// triples with hasZ), centred on its bounds. False when the value is no table or
		// has more than kMaxVertices points (tooMany, when given, then says which).
		static bool ReadPolygonVertices( lua_State* L, int index, PolygonTesselator& polygon, bool hasZ,
			bool* tooMany = nullptr );

		// Moves the vertices by minus the centre of their bounds and makes that centre the
		// mesh's offset ((0, 0) without vertices).
		static void CenterMesh( MeshTesselator& mesh );
};

} // namespace Rtt

#endif // _Rtt_LuaMeshData_H__
