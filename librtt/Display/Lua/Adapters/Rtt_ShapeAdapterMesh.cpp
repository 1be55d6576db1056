/*
 * Gives Lua the methods that read and edit a mesh in place. ValueForKey hands out a C function for
 * a method name, and Lua later calls that function with the path as self, so each method finds the
 * path and tesselator again through MeshOf. Script indices count from 1 and array indices from 0,
 * and script positions differ from the stored ones by the mesh's offset. Edits write straight into
 * the tesselator's or the fill cache's arrays and then call DidChange, which is skipped when
 * nothing has changed.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapterMesh.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaMeshData.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_MeshTesselator.h"
#include "Lua/Rtt_Lua.h"

#include "Display/Lua/Library/Rtt_LuaArguments.h"

#include <lua.hpp>

#include <cmath>

namespace Rtt
{

namespace
{

// The order is shared with the enum below and with kMethods in ValueForKey, which is indexed by
// the looked-up position. A new method needs the same place in all three.
const char* kKeys[] = { "setVertex", "getVertex", "setUV", "getUV", "getVertexOffset", "update", "getLowestIndex" };
enum { kSetVertex = 0, kGetVertex, kSetUV, kGetUV, kGetVertexOffset, kUpdate, kGetLowestIndex };

const float kEpsilon = 1.1920929e-7f;

// The tolerance is absolute, not scaled to the values. Between 1 and 2 neighbouring floats still
// count as equal; from 2 upwards their spacing exceeds the tolerance, so only identical values do.
// A NaN is near nothing and therefore counts as a change.
bool
Near( float a, float b )
{
	return std::fabs( a - b ) <= kEpsilon;
}

// The path and mesh of the proxy at stack index 1 (the method's self); false when either
// is gone. Any value but a mesh path raises the argument error.
bool
MeshOf( lua_State* L, TesselatedPath*& path, MeshTesselator*& mesh )
{
	LuaUserdataProxy* proxy = LuaUserdataProxy::CheckSelf< ShapeAdapterMesh >( L, 1, "mesh path" );
	path = proxy ? static_cast< TesselatedPath* >( proxy->GetObject() ) : nullptr;
	mesh = path ? dynamic_cast< MeshTesselator* >( path->GetTesselator() ) : nullptr;
	return nullptr != mesh;
}

// Index argument 2 (the first after self) within 1..count; otherwise the argument error
// of the method's first argument.
S32
CheckIndex( lua_State* L, S32 count, const char* method )
{
	const long long i = LuaArguments::CheckInteger( L, method, 2 );
	// The range is tested on the wide integer, before narrowing. Narrowed first, 4294967297 would
	// wrap to 1 and pass as a valid index. An empty array rejects every index.
	if ( i < 1 || i > count ) { LuaArguments::Error( L, method, 2, "index is out of bounds" ); }
	return (S32)( i - 1 );
}

// Index argument 2 within 1..count, or -1 after the warning.
S32
IndexOrWarn( lua_State* L, S32 count, const char* method )
{
	const long long i = LuaArguments::CheckInteger( L, method, 2 );
	if ( i < 1 || i > count )
	{
		Lua::Warning( L, "%s", "mesh:getVertex() index is out of bounds" );
		return -1;
	}
	return (S32)( i - 1 );
}

} // namespace

const ShapeAdapterMesh&
ShapeAdapterMesh::Constant()
{
	static const ShapeAdapterMesh sAdapter;
	return sAdapter;
}

ShapeAdapterMesh::ShapeAdapterMesh()
:	ShapeAdapter( "mesh" )
{
}

const PerfectKeyHash&
ShapeAdapterMesh::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 3, 2 );
	return sHash;
}

int
ShapeAdapterMesh::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	TesselatedPath* path = PathOf( proxy );
	// The tesselator's kind is checked before a method is handed out, so a path without a mesh
	// answers nothing, even for the keys of the base adapter.
	if ( ! path || ! dynamic_cast< MeshTesselator* >( path->GetTesselator() ) ) { return 0; }

	static const lua_CFunction kMethods[] = { &SetVertex, &GetVertex, &SetUV, &GetUV, &GetVertexOffset, &Update,
		&GetLowestIndex };
	const S32 index = ShapeAdapterMesh::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return ShapeAdapter::ValueForKey( proxy, L, key ); }
	Lua::PushCachedCFunction( L, kMethods[index] );
	return 1;
}

bool
ShapeAdapterMesh::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	return ShapeAdapter::SetValueForKey( proxy, L, key, valueIndex );
}

// path:setVertex( i, x, y [, z] )
int
ShapeAdapterMesh::SetVertex( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	Array< Vertex2 >& vertices = mesh->GetMesh();
	const S32 i = CheckIndex( L, vertices.Length(), "path:setVertex" );
	// Stored vertices are relative to the offset, so it is subtracted here and added back in
	// GetVertex. With an offset of (10, 20), setting (15, 25) stores (5, 5), and reading gives
	// (15, 25) again.
	const Vertex2 offset = mesh->GetOffset();
	// Both coordinates are checked before the first write, so an argument error leaves the vertex
	// and its depth untouched.
	const float x = (float)LuaArguments::CheckNumber( L, "path:setVertex", 3 ) - offset.x;
	const float y = (float)LuaArguments::CheckNumber( L, "path:setVertex", 4 ) - offset.y;

	bool changed = false;
	VertexCache::ArrayFloat* depths = path->GetFillCache().FindFloatArray( VertexCache::kZKey );
	// The z argument counts only if the fill cache already has a depth array that reaches this
	// vertex; otherwise it is ignored, and no array is created for it.
	if ( depths && i < depths->Length() && lua_isnumber( L, 5 ) )
	{
		const float z = (float)lua_tonumber( L, 5 );
		if ( ! Near( z, ( *depths )[i] ) )
		{
			( *depths )[i] = z;
			changed = true;
		}
	}
	// A new depth alone is enough to get here; x and y are then stored again along with it.
	if ( changed || ! Near( x, vertices[i].x ) || ! Near( y, vertices[i].y ) )
	{
		vertices[i] = Vertex2{ x, y };
		// The bounds follow the vertex (user texture coordinates are kept).
		mesh->Invalidate();
		DidChange( *path, 0x44, 0x89 );
	}
	return 0;
}

// path:getVertex( i ) -> x, y [, z]
int
ShapeAdapterMesh::GetVertex( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	const Array< Vertex2 >& vertices = mesh->GetMesh();
	const S32 i = IndexOrWarn( L, vertices.Length(), "path:getVertex" );
	// An index out of range returns no values after the warning, whereas setVertex raises an error
	// for it.
	if ( i < 0 ) { return 0; }
	const Vertex2 offset = mesh->GetOffset();
	lua_pushnumber( L, vertices[i].x + offset.x );
	lua_pushnumber( L, vertices[i].y + offset.y );
	if ( const VertexCache::ArrayFloat* depths = path->GetFillCache().FindFloatArray( VertexCache::kZKey ) )
	{
		// Once a depth array exists the method returns three values, with 0 for a vertex beyond
		// the array's end, so the number of results does not vary from vertex to vertex.
		lua_pushnumber( L, i < depths->Length() ? ( *depths )[i] : 0.0f );
		return 3;
	}
	return 2;
}

// path:setUV( i, u, v )
int
ShapeAdapterMesh::SetUV( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	Array< Vertex2 >& uvs = mesh->GetUV();
	// The limit is the number of texture coordinates, not that of vertices.
	const S32 i = CheckIndex( L, uvs.Length(), "path:setUV" );
	const float u = (float)LuaArguments::CheckNumber( L, "path:setUV", 3 );
	const float v = (float)LuaArguments::CheckNumber( L, "path:setUV", 4 );
	if ( Near( u, uvs[i].x ) && Near( v, uvs[i].y ) ) { return 0; }
	uvs[i] = Vertex2{ u, v };
	// Positions are untouched, so unlike setVertex this neither invalidates the mesh's bounds nor
	// passes the geometry bits 0x44.
	DidChange( *path, 0x80, 0x1 );
	return 0;
}

// path:getUV( i ) -> u, v
int
ShapeAdapterMesh::GetUV( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	const Array< Vertex2 >& uvs = mesh->GetUV();
	const S32 i = IndexOrWarn( L, uvs.Length(), "path:getUV" );
	if ( i < 0 ) { return 0; }
	lua_pushnumber( L, uvs[i].x );
	lua_pushnumber( L, uvs[i].y );
	return 2;
}

// path:getVertexOffset() -> x, y: what was subtracted from the given positions.
int
ShapeAdapterMesh::GetVertexOffset( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	lua_pushnumber( L, mesh->GetOffset().x );
	lua_pushnumber( L, mesh->GetOffset().y );
	return 2;
}

// path:getLowestIndex() -> the lowest index value the mesh was given.
int
ShapeAdapterMesh::GetLowestIndex( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) ) { return 0; }
	lua_pushinteger( L, mesh->GetLowestIndex() );
	return 1;
}

// path:update( options )
int
ShapeAdapterMesh::Update( lua_State* L )
{
	TesselatedPath* path;
	MeshTesselator* mesh;
	if ( ! MeshOf( L, path, mesh ) || ! lua_istable( L, 2 ) ) { return 0; }

	U32 colorCount = 0;
	U32* colors = nullptr;
	lua_getfield( L, 2, "fillVertexColors" );
	// Writable colours are requested from the path only if the options name them; otherwise
	// UpdateMesh receives a null pointer and a count of 0.
	if ( ! lua_isnil( L, -1 ) ) { colors = path->GetWritableFillVertexColors( colorCount ); }
	lua_pop( L, 1 );

	U16 pathBits = 0;
	const U16 changes = LuaMeshData::UpdateMesh( L, 2, *mesh, colors, colorCount, pathBits );
	// UpdateMesh reports through two channels: pathBits for the path and its return value for the
	// display object. Bit 0x1 of the return value decides whether either is invalidated; when it
	// is set, the whole value is passed on.
	if ( changes & 0x1 ) { DidChange( *path, pathBits, changes ); }
	return 0;
}

} // namespace Rtt
