/*
 * Turns Lua tables and raw byte buffers into the indices, vertices and texture coordinates of a
 * mesh, and Lua tables into the contour of a polygon. Mesh data is read in the order indices,
 * vertices, texture coordinates, because the index range found first decides where the later reads
 * start. Vertices are stored relative to the centre of their bounds, with that centre kept as the
 * mesh's offset, so an update has to add the offset back before it overwrites some of them.
 * Creation fills emptied arrays and answers false on failure, whereas an update overwrites arrays
 * of fixed length and answers bits for what changed.
 */
#include "Display/Lua/Library/Rtt_LuaMeshData.h"

#include "Core/Rtt_Rect.h"
#include "Display/Paths/Rtt_MeshTesselator.h"
#include "Display/Paths/Rtt_PolygonTesselator.h"
#include "Lua/Rtt_Lua.h"
#include "Memory/Rtt_LumoraMemory.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace Rtt
{

namespace
{

// Counts, strides and offsets beyond this are larger than any buffer; keeping them below it
// leaves every product and sum of the reader far inside 64 bits.
const S64 kMaxBufferNumber = S64( 1 ) << 40;
// No more values than this are taken from a repeated (zero-stride) buffer.
const S64 kMaxBufferCount = S64( 1 ) << 24;

// ParseMeshMode returns the position of the matching name as the mode, so reordering this list
// changes what scripts get.
const char* const kModes[] = { "strip", "fan", "triangles", "indexed", "lineLoop", "lines" };

// The readable bytes of the value at index, or null when it has none.
const U8*
ReadableBytes( lua_State* L, int index, size_t& outSize )
{
	LumoraMemoryInterface memory = LumoraMemoryAcquireInterface( L, index );
	const void* bytes = memory.getReadableBytes( &memory );
	// The size is asked for only when there are bytes, so it is 0 whenever the result is null.
	outSize = bytes ? memory.getByteCount( &memory ) : 0;
	return static_cast< const U8* >( bytes );
}

// A field of a buffer table as a whole number; false when it is not a number.
bool
NumberField( lua_State* L, int tableIndex, const char* key, S64& out )
{
	// The field is left on the stack; the caller has to drop it.
	lua_getfield( L, tableIndex, key );
	// The type itself is tested, so a numeric string such as "4" counts as no number. A missing
	// field leaves 0 in out.
	if ( LUA_TNUMBER != lua_type( L, -1 ) ) { out = 0; return false; }
	const lua_Number n = lua_tonumber( L, -1 );
	// NaN compares false both ways and counts as negative (refused).
	if ( ! ( n >= 0 ) ) { out = -1; }
	else { out = ( n > (lua_Number)kMaxBufferNumber ) ? kMaxBufferNumber : (S64)n; }
	// A negative number still answers true; the caller recognises it by out being -1. Fractions
	// are cut, so 2.7 becomes 2.
	return true;
}

// Answers null so that a reader can log and fail in one statement.
const U8*
Warn( lua_State* L, const char* message )
{
	Lua::Warning( L, "%s", message );
	return nullptr;
}

// Copies the bytes instead of casting the pointer, because offset and stride may place a value at
// an address that is not aligned for its type.
float
ReadFloat( const U8* p )
{
	float f;
	memcpy( &f, p, sizeof( f ) );
	return f;
}

// Copied for the same reason as in ReadFloat; the value is taken in the machine's own byte order.
U16
ReadU16( const U8* p )
{
	U16 v;
	memcpy( &v, p, sizeof( v ) );
	return v;
}

// Both numbers of the pair at positions position, position + 1 of the table at index;
// false (nothing pushed) unless both are numbers.
bool
ReadPair( lua_State* L, int index, int position, Vertex2& out )
{
	// The index must be absolute: after this push a negative one would mean another slot for the
	// second read.
	lua_rawgeti( L, index, position );
	lua_rawgeti( L, index, position + 1 );
	// lua_isnumber also accepts strings that convert to numbers.
	const bool ok = lua_isnumber( L, -2 ) && lua_isnumber( L, -1 );
	if ( ok ) { out = Vertex2{ (float)lua_tonumber( L, -2 ), (float)lua_tonumber( L, -1 ) }; }
	lua_pop( L, 2 );
	return ok;
}

// The pair at position of the table at index, which must hold two numbers (else a Lua error).
Vertex2
CheckPair( lua_State* L, int index, int position, const char* what )
{
	Vertex2 v;
	if ( ! ReadPair( L, index, position, v ) )
	{
		// luaL_error does not return, so v is never answered without a value.
		luaL_error( L, "mesh:update() expected numbers in '%s' at position %d", what, position );
	}
	return v;
}

// The bounds' centre of the points.
Vertex2
CenterOf( const Array< Vertex2 >& points )
{
	// The points (0, 0), (10, 0) and (10, 4) give (5, 2): the middle of their box, not the mean of
	// the points.
	Rect bounds;
	for ( S32 i = 0; i < points.Length(); i++ ) { bounds.UnionPoint( points[i].x, points[i].y ); }
	if ( bounds.IsEmpty() ) { return Vertex2{ 0.0f, 0.0f }; }
	return Vertex2{ 0.5f * ( bounds.xMin + bounds.xMax ), 0.5f * ( bounds.yMin + bounds.yMax ) };
}

void
Translate( Array< Vertex2 >& points, float dx, float dy )
{
	for ( S32 i = 0; i < points.Length(); i++ )
	{
		points[i].x += dx;
		points[i].y += dy;
	}
}

// Index values read from a buffer (as they are) or a table (less 1 unless zero-based),
// with their lowest and highest values.
struct IndexRead
{
	// Until this is true the two limits below mean nothing.
	bool read = false;
	// The limits start at opposite ends of the 16-bit range, so the first tracked value replaces
	// both.
	U16 lowest = 0xFFFF;
	U16 highest = 0;

	void Track( U16 v )
	{
		read = true;
		lowest = std::min( lowest, v );
		highest = std::max( highest, v );
	}
};

// The first index that names no vertex, or -1.
S32
FirstBadIndex( const Array< U16 >& indices, S32 vertexCount )
{
	// Answers a position in the list, not the index value, so that callers can look up the entry
	// for their message. An empty list answers -1, which lets a mesh without indices pass.
	for ( S32 i = 0; i < indices.Length(); i++ )
	{
		if ( (S32)indices[i] >= vertexCount ) { return i; }
	}
	return -1;
}

} // namespace

int
LuaMeshData::ParseMeshMode( lua_State* L, int optionsIndex )
{
	int mode = MeshTesselator::kTriangles;
	if ( ! lua_istable( L, optionsIndex ) ) { return mode; }
	lua_getfield( L, optionsIndex, "mode" );
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		const char* name = lua_tostring( L, -1 );
		for ( int i = 0; i < (int)( sizeof( kModes ) / sizeof( kModes[0] ) ); i++ )
		{
			// Case matters: "fan" matches at position 1 and gives mode 1, while "Fan" matches
			// nothing and keeps triangles.
			if ( 0 == strcmp( name, kModes[i] ) ) { mode = i; break; }
		}
	}
	lua_pop( L, 1 );
	return mode;
}

bool
LuaMeshData::IsBuffer( lua_State* L, int index )
{
	size_t size;
	if ( ReadableBytes( L, index, size ) ) { return true; }
	if ( ! lua_istable( L, index ) ) { return false; }
	lua_getfield( L, index, "buffer" );
	// A buffer field that is not nil decides it, even one without readable bytes. Such a table is
	// then refused by ReadBufferValues and is not read as a plain array.
	const bool hasBuffer = ! lua_isnil( L, -1 );
	lua_pop( L, 1 );
	return hasBuffer;
}

// A bare memory object is taken as packed elements from its first byte. For a table, count, stride
// and offset are checked first and then measured against the length in bytes. The stack has its
// old height on return. The result points into the value's own memory, so callers keep the value
// on the stack until they have read it.
const U8*
LuaMeshData::ReadBufferValues( lua_State* L, size_t elementSize, S64 firstElement, S64& outCount, S64& outStride,
	const S64* maxCount )
{
	outStride = 0;
	outCount = 0;
	const S64 size = (S64)elementSize;
	const int top = lua_gettop( L );

	size_t byteCount = 0;
	if ( const U8* bytes = ReadableBytes( L, top, byteCount ) )
	{
		// Only whole elements count: 20 bytes hold two elements of 8 bytes, and the last 4 bytes
		// are ignored.
		outCount = (S64)( byteCount / elementSize );
		if ( maxCount && outCount > *maxCount ) { outCount = *maxCount; }
		outStride = size;
		return bytes;
	}
	if ( ! lua_istable( L, top ) ) { return nullptr; }

	lua_getfield( L, top, "buffer" );
	const U8* bytes = ReadableBytes( L, -1, byteCount );
	if ( ! bytes )
	{
		lua_pop( L, 1 );
		return nullptr;
	}
	S64 count, stride, offset;
	const bool hasCount = NumberField( L, top, "count", count );
	const bool hasStride = NumberField( L, top, "stride", stride );
	NumberField( L, top, "offset", offset );
	// Four values lie above the table here: the buffer and one from each NumberField call.
	lua_settop( L, top );

	if ( count < 0 || stride < 0 || offset < 0 )
	{
		return Warn( L, "Buffer `count`, `stride` and `offset` must not be negative" );
	}
	// A missing count is 0 and passes; the number derived from the buffer's length is cut to
	// maxCount further down.
	if ( maxCount && count > *maxCount ) { return Warn( L, "Too many values to fit in output" ); }
	if ( count > kMaxBufferCount ) { return Warn( L, "Too many values to fit in output" ); }
	if ( hasStride )
	{
		// For elements of 8 bytes a stride of 4 is refused because neighbours would overlap, and a
		// stride of 12 skips 4 bytes between them. Zero passes, since it repeats one element.
		if ( stride > 0 && stride < size )
		{
			outStride = stride;
			return Warn( L, "`stride` is too low" );
		}
		// With a zero stride the length in bytes cannot tell how many elements are wanted, so
		// count has to.
		if ( 0 == stride && 0 == count )
		{
			outStride = size;
			return Warn( L, "Explicit zero `stride` expects `count`" );
		}
	}
	else
	{
		stride = size;
	}
	outStride = stride;

	const S64 total = (S64)byteCount;
	// With stride 12, offset 4 and firstElement 2, the start is 2 * 12 + 4 = 28.
	const S64 start = firstElement * stride + offset;
	if ( stride > 0 )
	{
		// Counts full strides: 100 bytes with start 28 and stride 12 give 72 / 12 = 6 elements.
		// The comparison comes first so that a start past the end gives 0 and not a negative
		// number.
		const S64 available = ( start >= total ) ? 0 : ( total - start ) / stride;
		if ( 0 == available ) { return Warn( L, "Buffer not large enough to supply any values" ); }
		if ( available < count ) { return Warn( L, "Buffer not large enough to supply `count` values" ); }
		// An explicit count of 0 is kept and yields no elements, whereas a missing count takes
		// what fits.
		outCount = hasCount ? count : available;
		if ( maxCount && outCount > *maxCount ) { outCount = *maxCount; }
	}
	else
	{
		outCount = count;
		// With a zero stride, start equals offset whatever firstElement is; the one element has to
		// fit whole behind it.
		if ( start >= total || total - start < size )
		{
			return Warn( L, "Buffer not large enough to supply (repeated) value" );
		}
	}
	return bytes + start;
}

// Points and offset change together, because their sum is the position the user gave. Points from
// 100 to 200 in x become -50 to 50 with an offset of 150. A second call on centred points would
// replace that offset with about 0, so the points must be in user coordinates on entry.
void
LuaMeshData::CenterMesh( MeshTesselator& mesh )
{
	const Vertex2 center = CenterOf( mesh.GetMesh() );
	Translate( mesh.GetMesh(), -center.x, -center.y );
	mesh.SetOffset( center );
}

// The mesh's arrays are emptied and filled directly, so after false the mesh holds whatever had
// been read by then.
bool
LuaMeshData::ReadMeshOptions( lua_State* L, int optionsIndex, MeshTesselator& mesh, bool hasZ )
{
	// Made absolute, because the fields pushed below would shift a negative index.
	const int options = ( optionsIndex < 0 ) ? lua_gettop( L ) + optionsIndex + 1 : optionsIndex;
	lua_getfield( L, options, "zeroBasedIndices" );
	// Only a real true switches this on, while narrowIndexedRanges below accepts whatever Lua
	// treats as true, the number 0 included.
	const bool zeroBased = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
	lua_getfield( L, options, "narrowIndexedRanges" );
	const bool narrow = lua_toboolean( L, -1 );
	lua_pop( L, 2 );

	Array< U16 >& indices = mesh.GetIndices();
	Array< Vertex2 >& vertices = mesh.GetMesh();
	Array< Vertex2 >& uvs = mesh.GetUV();
	indices.Clear();
	vertices.Clear();
	uvs.Clear();

	IndexRead read;
	lua_getfield( L, options, "indices" );
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		if ( const U8* p = ReadBufferValues( L, 2, 0, count, stride, nullptr ) )
		{
			for ( S64 i = 0; i < count; i++ )
			{
				const U16 v = ReadU16( p + i * stride );
				indices.Append( v );
				read.Track( v );
			}
		}
	}
	else if ( lua_istable( L, -1 ) )
	{
		for ( int i = 1, n = (int)lua_objlen( L, -1 ); i <= n; i++ )
		{
			lua_rawgeti( L, -1, i );
			// Other entries are skipped, so the list can end up shorter than the table.
			if ( LUA_TNUMBER == lua_type( L, -1 ) )
			{
				// In 16 bits a one-based 0 wraps to 65535. Without narrowing, the check at the end
				// refuses it, because 65534 is the highest index a vertex can have.
				const U16 v = (U16)( (U16)lua_tointeger( L, -1 ) - ( zeroBased ? 0 : 1 ) );
				indices.Append( v );
				read.Track( v );
			}
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );

	S64 first = 0;
	S64 narrowedCount = -1;
	if ( read.read )
	{
		mesh.SetLowestIndex( read.lowest );
		// Indices 10, 12, 11 become 0, 2, 1. Reading then starts at vertex 10 and takes 12 - 10 +
		// 1 = 3 vertices, so the mesh stores just the range in use.
		if ( narrow )
		{
			if ( read.lowest > 0 )
			{
				for ( S32 i = 0; i < indices.Length(); i++ ) { indices[i] = (U16)( indices[i] - read.lowest ); }
			}
			first = read.lowest;
			narrowedCount = (S64)read.highest - read.lowest + 1;
		}
	}

	// The third number of a triple is stepped over and not stored.
	const int components = hasZ ? 3 : 2;
	lua_getfield( L, options, "vertices" );
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		// Buffers take no notice of hasZ: x and y are the first 8 bytes of an element, and the
		// stride steps over anything behind them.
		if ( const U8* p = ReadBufferValues( L, 8, first, count, stride, nullptr ) )
		{
			// A buffer may hold more than the range. One that holds less is caught at the end,
			// when the highest index has no vertex.
			if ( narrowedCount >= 0 ) { count = std::min( count, narrowedCount ); }
			if ( count > kMaxVertices )
			{
				lua_pop( L, 1 );
				Lua::Error( L, "display.newMesh() at most %d vertices can be given in 'vertices' parameter", kMaxVertices );
				return false;
			}
			for ( S64 i = 0; i < count; i++ )
			{
				vertices.Append( Vertex2{ ReadFloat( p + i * stride ), ReadFloat( p + i * stride + 4 ) } );
			}
		}
	}
	else if ( lua_istable( L, -1 ) )
	{
		const int table = lua_gettop( L );
		const S64 available = std::max< S64 >( 0, (S64)lua_objlen( L, table ) / components - first );
		// A narrowed range is tried at its full length. ReadPair drops the pairs that the table
		// lacks, and the index check then fails.
		const S64 count = ( narrowedCount >= 0 ) ? narrowedCount : available;
		if ( count > kMaxVertices )
		{
			lua_pop( L, 1 );
			Lua::Error( L, "display.newMesh() at most %d vertices can be given in 'vertices' parameter", kMaxVertices );
			return false;
		}
		for ( S64 i = 0; i < count; i++ )
		{
			Vertex2 v;
			if ( ReadPair( L, table, (int)( ( first + i ) * components + 1 ), v ) ) { vertices.Append( v ); }
		}
	}
	lua_pop( L, 1 );

	// Runs before the test for 3 vertices, so the list may still be empty here; the offset is then
	// (0, 0).
	CenterMesh( mesh );
	const S64 vertexCount = vertices.Length();

	lua_getfield( L, options, "uvs" );
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		if ( const U8* p = ReadBufferValues( L, 8, first, count, stride, nullptr ) )
		{
			if ( narrowedCount >= 0 ) { count = std::min( count, narrowedCount ); }
			// More coordinates than vertices are never used (the mesh computes its own).
			if ( count > vertexCount ) { count = 0; }
			for ( S64 i = 0; i < count; i++ )
			{
				uvs.Append( Vertex2{ ReadFloat( p + i * stride ), ReadFloat( p + i * stride + 4 ) } );
			}
		}
	}
	else if ( lua_istable( L, -1 ) && (S64)lua_objlen( L, -1 ) / 2 == vertexCount )
	{
		const int table = lua_gettop( L );
		for ( S64 i = 0; i < vertexCount; i++ )
		{
			Vertex2 uv;
			if ( ReadPair( L, table, (int)( ( first + i ) * 2 + 1 ), uv ) ) { uvs.Append( uv ); }
		}
	}
	lua_pop( L, 1 );

	if ( vertexCount < 3 )
	{
		Lua::Error( L, "display.newMesh() at least 3 pairs of (x;y) coordinates must be provided in 'vertices' parameter" );
		return false;
	}
	// Compares the shifted indices with the vertices really stored, as skipped pairs make that
	// list shorter than the input.
	const S32 bad = FirstBadIndex( indices, (S32)vertexCount );
	if ( bad >= 0 )
	{
		Lua::Error( L, "display.newMesh() 'indices' parameter names vertex %d (counting from 1) of %d vertices",
			(int)indices[bad] + 1, (int)vertexCount );
		return false;
	}

	mesh.Invalidate();
	Rect bounds;
	mesh.GetSelfBounds( bounds ); // computes the bounds and, when needed, the texture coordinates
	return true;
}

// Each option is handled by itself, so one refused array does not stop the others. Tables are
// collected aside and taken over only when complete, while buffers of pairs are checked as a whole
// and then written straight into the mesh. The counts passed to ReadBufferValues keep those writes
// inside the present arrays.
U16
LuaMeshData::UpdateMesh( lua_State* L, int optionsIndex, MeshTesselator& mesh, U32* fillColors, U32 fillColorCount,
	U16& pathBits )
{
	// Cleared before the early return, so the caller finds no old bits.
	pathBits = 0;
	const int options = ( optionsIndex < 0 ) ? lua_gettop( L ) + optionsIndex + 1 : optionsIndex;
	if ( ! lua_istable( L, options ) ) { return 0; }

	lua_getfield( L, options, "zeroBasedIndices" );
	const bool zeroBased = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
	lua_getfield( L, options, "narrowIndexedRanges" );
	const bool narrow = lua_toboolean( L, -1 );
	lua_getfield( L, options, "lowestIndex" );
	// A first vertex beyond any index would read nothing; keeping it in range keeps the
	// buffer arithmetic small.
	const S64 lowestOption = lua_isnumber( L, -1 )
		? (S64)std::min< lua_Integer >( std::max< lua_Integer >( 0, lua_tointeger( L, -1 ) ), kMaxVertices ) : 0;
	lua_pop( L, 3 );

	Array< U16 >& indices = mesh.GetIndices();
	Array< Vertex2 >& vertices = mesh.GetMesh();
	Array< Vertex2 >& uvs = mesh.GetUV();
	const S64 vertexCount = vertices.Length();
	U16 changes = 0;

	// Indices: read into a copy first, so that refused values change nothing.
	IndexRead read;
	bool indicesChanged = false;
	Array< U16 > newIndices( indices );
	lua_getfield( L, options, "indices" );
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		// A larger explicit count is refused, and a shorter buffer replaces just the leading
		// indices.
		const S64 maxCount = indices.Length();
		if ( const U8* p = ReadBufferValues( L, 2, 0, count, stride, &maxCount ) )
		{
			for ( S64 i = 0; i < count; i++ )
			{
				const U16 v = ReadU16( p + i * stride );
				indicesChanged = indicesChanged || v != newIndices[(S32)i];
				newIndices[(S32)i] = v;
				read.Track( v );
			}
		}
	}
	else if ( lua_istable( L, -1 ) )
	{
		const int table = lua_gettop( L );
		const int n = (int)lua_objlen( L, table );
		if ( n != indices.Length() )
		{
			Lua::Warning( L, "%s", "Indices not updated: the amount of Indices in the mesh is not equal to the amount in the table" );
		}
		else
		{
			for ( int i = 1; i <= n; i++ )
			{
				lua_rawgeti( L, table, i );
				if ( ! lua_isnumber( L, -1 ) ) { luaL_error( L, "mesh:update() expected integers in 'indices'" ); }
				const U16 v = (U16)( (U16)lua_tointeger( L, -1 ) - ( zeroBased ? 0 : 1 ) );
				lua_pop( L, 1 );
				// newIndices still holds the mesh's own value here, so writing that same value
				// again raises no change bits.
				indicesChanged = indicesChanged || v != newIndices[i - 1];
				newIndices[i - 1] = v;
				read.Track( v );
			}
		}
	}
	lua_pop( L, 1 );

	// The first vertex to read: the lowestIndex option when no index was read, the lowest new
	// index when the indices were replaced, otherwise 0.
	S64 first = 0;
	if ( ! read.read )
	{
		first = lowestOption;
	}
	else if ( indicesChanged )
	{
		if ( narrow && read.lowest > 0 )
		{
			for ( S32 i = 0; i < newIndices.Length(); i++ ) { newIndices[i] = (U16)( newIndices[i] - read.lowest ); }
		}
		const S32 bad = FirstBadIndex( newIndices, (S32)vertexCount );
		if ( bad >= 0 )
		{
			Lua::Warning( L, "Indices not updated: they name vertex %d (counting from 1) of %d vertices",
				(int)newIndices[bad] + 1, (int)vertexCount );
		}
		else
		{
			indices = newIndices;
			mesh.SetLowestIndex( read.lowest );
			first = read.lowest;
			changes |= 0x89;
			pathBits |= 0x200;
		}
	}

	// Vertices: written in the user's coordinates, then centred again.
	bool verticesChanged = false;
	lua_getfield( L, options, "vertices" );
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		if ( const U8* p = ReadBufferValues( L, 8, first, count, stride, &vertexCount ) )
		{
			const Vertex2 offset = mesh.GetOffset();
			// The buffer may cover only the leading vertices, so the others are moved back too;
			// with an offset of 150, a stored -50 is 100 again. Otherwise CenterMesh would mix two
			// coordinate systems.
			Translate( vertices, offset.x, offset.y );
			for ( S64 i = 0; i < count; i++ )
			{
				vertices[(S32)i] = Vertex2{ ReadFloat( p + i * stride ), ReadFloat( p + i * stride + 4 ) };
			}
			verticesChanged = true;
		}
	}
	else if ( lua_istable( L, -1 ) )
	{
		const int table = lua_gettop( L );
		if ( (S64)lua_objlen( L, table ) / 2 != vertexCount )
		{
			Lua::Warning( L, "%s", "Vertices not updated: the amount of vertices in the mesh is not equal to the amount in the table" );
		}
		else
		{
			// CheckPair leaves with a Lua error at a bad entry, and the mesh must still have its
			// old vertices then.
			Array< Vertex2 > values( vertices.Allocator() );
			for ( S64 i = 0; i < vertexCount; i++ )
			{
				values.Append( CheckPair( L, table, (int)( ( first + i ) * 2 + 1 ), "vertices" ) );
			}
			vertices = values;
			verticesChanged = true;
		}
	}
	lua_pop( L, 1 );
	if ( verticesChanged )
	{
		// From either source the vertices are in user coordinates at this point, as CenterMesh
		// needs.
		CenterMesh( mesh );
		changes |= 0x89;
		pathBits |= 0x44;
	}

	lua_getfield( L, options, "uvs" );
	const S64 uvCount = uvs.Length();
	if ( IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		if ( const U8* p = ReadBufferValues( L, 8, first, count, stride, &uvCount ) )
		{
			for ( S64 i = 0; i < count; i++ )
			{
				uvs[(S32)i] = Vertex2{ ReadFloat( p + i * stride ), ReadFloat( p + i * stride + 4 ) };
			}
			changes |= 0x1;
			pathBits |= 0x80;
		}
	}
	else if ( lua_istable( L, -1 ) )
	{
		const int table = lua_gettop( L );
		const S64 pairs = (S64)lua_objlen( L, table ) / 2;
		// Fewer pairs than the mesh has are accepted and replace the leading ones.
		if ( pairs > uvCount )
		{
			Lua::Warning( L, "%s", "UVS not updated: the amount of UVS in the mesh is less than the amount in the table" );
		}
		else
		{
			Array< Vertex2 > values( uvs.Allocator() );
			for ( S64 i = 0; i < pairs; i++ ) { values.Append( CheckPair( L, table, (int)( 2 * i + 1 ), "uvs" ) ); }
			for ( S32 i = 0; i < values.Length(); i++ ) { uvs[i] = values[i]; }
			changes |= 0x1;
			pathBits |= 0x80;
		}
	}
	lua_pop( L, 1 );

	lua_getfield( L, options, "fillVertexColors" );
	// Colours are taken from buffers only; a plain table is passed over.
	if ( fillColors && IsBuffer( L, -1 ) )
	{
		S64 count, stride;
		// Limited by both arrays, because fillColors may be shorter than the list of vertices.
		const S64 maxCount = std::min< S64 >( vertexCount, fillColorCount );
		if ( const U8* p = ReadBufferValues( L, 4, first, count, stride, &maxCount ) )
		{
			for ( S64 i = 0; i < count; i++ ) { memcpy( &fillColors[i], p + i * stride, 4 ); }
		}
	}
	lua_pop( L, 1 );

	if ( verticesChanged )
	{
		// The bounds follow the new vertices.
		mesh.Invalidate();
		Rect bounds;
		mesh.GetSelfBounds( bounds );
	}
	return changes;
}

bool
LuaMeshData::ReadPolygonVertices( lua_State* L, int index, PolygonTesselator& polygon, bool hasZ, bool* tooMany )
{
	if ( tooMany ) { *tooMany = false; }
	const int table = ( index < 0 ) ? lua_gettop( L ) + index + 1 : index;
	if ( ! lua_istable( L, table ) ) { return false; }
	const int components = hasZ ? 3 : 2;
	// An incomplete last group is dropped: 7 numbers give 3 pairs.
	const size_t n = lua_objlen( L, table ) / components;
	if ( n > (size_t)kMaxVertices )
	{
		if ( tooMany ) { *tooMany = true; }
		return false;
	}

	Array< Vertex2 >& contour = polygon.GetContour();
	// Cleared only once the table and its size are accepted, so a refusal leaves the old contour
	// in place.
	contour.Clear();
	for ( int i = 0; i < (int)n; i++ )
	{
		lua_rawgeti( L, table, i * components + 1 );
		lua_rawgeti( L, table, i * components + 2 );
		// An entry that is no number counts as 0 here, where ReadPair would reject the pair.
		contour.Append( Vertex2{ (float)lua_tonumber( L, -2 ), (float)lua_tonumber( L, -1 ) } );
		lua_pop( L, 2 );
	}
	// The centre serves only for this shift and is not handed to the caller.
	const Vertex2 center = CenterOf( contour );
	Translate( contour, -center.x, -center.y );
	polygon.Invalidate();
	return true;
}

} // namespace Rtt
