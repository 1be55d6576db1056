/*
 * Builds polygon and mesh shapes from Lua arguments. Both constructors take the pending factory,
 * read the optional parent group and position, create a path and fill its tesselator with the
 * vertices from Lua. Depths, when asked for, go into the path's fill cache before PushShape wraps
 * the path in a shape. Until then the path belongs to the constructor, which has to delete it when
 * the vertices cannot be read.
 */
#include "Display/Lua/Library/Rtt_LuaMeshConstructors.h"

#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Lua/Library/Rtt_LuaMeshData.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_MeshTesselator.h"
#include "Display/Paths/Rtt_PolygonTesselator.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaPendingDelete.h"
#include "Lua/Rtt_LuaProxy.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// Both constructors need the display as upvalue 1 of their closure. It is used without a check, so
// registering them without it would dereference null.
Display&
ToDisplay( lua_State* L )
{
	return *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

// The group behind the Lua value at index, or null.
GroupObject*
ToGroup( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) || ! LuaProxy::IsProxy( L, index ) ) { return nullptr; }
	DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, index ) );
	return object ? object->AsGroupObject() : nullptr;
}

// The shape over path (made by the pending factory that the constructor took on entry,
// when one was set), inserted, pushed and filled with the default colour.
ShapeObject*
PushShape( lua_State* L, Display& display, const Display::ObjectFactory* factory, TesselatedPath* path,
	GroupObject* parent )
{
	// A factory may be set without a shape function, in which case the plain ShapeObject is made.
	// A factory function may also answer null, which is why the fill and the callers test the
	// result.
	ShapeObject* shape = factory && factory->shape ? factory->shape( display.GetAllocator(), path ) : new ShapeObject( path );
	LuaLibDisplay::InsertAndPushObject( L, display, shape, parent );
	if ( shape )
	{
		shape->SetFill( new Paint( display.GetTextureRegistry().GetDefault(), display.GetDefaults().GetFillColor() ) );
	}
	return shape;
}

// Every third value of the table at index (the depths of x, y, z triples) into the path's
// fill depth array.
void
ReadDepths( lua_State* L, int index, TesselatedPath& path )
{
	if ( ! lua_istable( L, index ) ) { return; }
	VertexCache::ArrayFloat& depths = path.GetFillCache().EnsureFloatArray( VertexCache::kZKey );
	// Cleared first because the array may already exist in the cache and values are only appended
	// below.
	depths.Clear();
	// The integer division drops an incomplete last triple: 8 values give 2 depths, read from
	// positions 3 and 6.
	const int n = (int)lua_objlen( L, index ) / 3;
	for ( int i = 1; i <= n; i++ )
	{
		lua_rawgeti( L, index, 3 * i );
		depths.Append( (float)lua_tonumber( L, -1 ) );
		lua_pop( L, 1 );
	}
}

} // namespace

int
LuaMeshConstructors::NewPolygon( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Display::ObjectFactory* factory = display.TakePendingObjectFactory();
	GroupObject* parent = ToGroup( L, 1 );
	// Without a parent the arguments start at 1, with one they all move up by one place.
	const int arg = parent ? 2 : 1;
	const float x = (float)LuaArguments::CheckNumber( L, "display.newPolygon", arg );
	const float y = (float)LuaArguments::CheckNumber( L, "display.newPolygon", arg + 1 );
	const int verticesIndex = arg + 2;
	// Any value other than nil and false turns depths on, whereas NewMesh insists on a real
	// boolean.
	const bool hasZ = lua_toboolean( L, arg + 3 );

	// The path is made after x and y have been read, so a coordinate error that raises leaves no
	// path to free.
	TesselatedPath* path = TesselatedPath::NewPolygon( display.GetAllocator() );
	PolygonTesselator* polygon = static_cast< PolygonTesselator* >( path->GetTesselator() );
	bool tooMany = false;
	if ( ! LuaMeshData::ReadPolygonVertices( L, verticesIndex, *polygon, hasZ, &tooMany ) )
	{
		// The path has not been given to a shape yet, so it is deleted here, before the error is
		// reported.
		delete path;
		return LuaArguments::Error( L, "display.newPolygon", verticesIndex, tooMany
			? lua_pushfstring( L, "ERROR: display.newPolygon() at most %d vertices can be given", (int)LuaMeshData::kMaxVertices )
			: "ERROR: display.newPolygon() expected an array of vertices" );
	}
	if ( hasZ )
	{
		// The triangulation records which contour point each fill vertex came from, so that
		// the depths follow their points.
		polygon->SetIndexMap( &path->GetFillCache().EnsureIndexArray( VertexCache::kIndexMapKey ) );
		ReadDepths( L, verticesIndex, *path );
	}

	ShapeObject* shape = PushShape( L, display, factory, path, parent );
	if ( shape ) { shape->Translate( x, y ); }
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		Lua::Warning( L, "%s", "display.newPolygon() is only supported in graphics 2.0. Your mileage may vary in graphicsCompatibility 1.0 mode" );
	}
	return 1;
}

int
LuaMeshConstructors::NewMesh( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Display::ObjectFactory* factory = display.TakePendingObjectFactory();
	GroupObject* parent = ToGroup( L, 1 );
	int arg = parent ? 2 : 1;
	float x = 0.0f, y = 0.0f;
	// The position counts only when both values are numbers; otherwise this place must already
	// hold the options table.
	if ( lua_isnumber( L, arg ) && lua_isnumber( L, arg + 1 ) )
	{
		x = (float)lua_tonumber( L, arg );
		y = (float)lua_tonumber( L, arg + 1 );
		arg += 2;
	}
	if ( ! lua_istable( L, arg ) )
	{
		Lua::Error( L, "display.newMesh() bad argument #%d: table expected but got %s", arg, luaL_typename( L, arg ) );
		return 0;
	}
	const int options = arg;

	lua_getfield( L, options, "parent" );
	// Fields of the options win over the positional values. With ( 10, 20, { x = 5 } ) the mesh
	// goes to 5, 20, and a parent field that is not a group leaves the first argument's group in
	// force.
	if ( GroupObject* group = ToGroup( L, -1 ) ) { parent = group; }
	lua_getfield( L, options, "x" );
	if ( lua_isnumber( L, -1 ) ) { x = (float)lua_tonumber( L, -1 ); }
	lua_getfield( L, options, "y" );
	if ( lua_isnumber( L, -1 ) ) { y = (float)lua_tonumber( L, -1 ); }
	lua_getfield( L, options, "hasZ" );
	const bool hasZ = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
	// Removes the four fields read above. options is counted from the bottom of the stack, so it
	// stayed valid while they were pushed.
	lua_pop( L, 4 );

	const int mode = LuaMeshData::ParseMeshMode( L, options );
	TesselatedPath* path = TesselatedPath::NewMesh( display.GetAllocator(), mode );
	// Reading the options may raise (too many vertices, a table's own __index).
	LuaPendingDelete pending( L, path );
	// The cast relies on NewMesh having given the path a mesh tesselator, just as NewPolygon
	// relies on its own kind.
	MeshTesselator* mesh = static_cast< MeshTesselator* >( path->GetTesselator() );
	if ( ! LuaMeshData::ReadMeshOptions( L, options, *mesh, hasZ ) )
	{
		// Released before the delete, since otherwise the pending guard would still hold the path
		// and free it a second time.
		pending.Release();
		delete path;
		return 0;
	}
	if ( hasZ )
	{
		// The vertices field is fetched again because the depths are the third value of each
		// triple in that same table.
		lua_getfield( L, options, "vertices" );
		ReadDepths( L, lua_gettop( L ), *path );
		lua_pop( L, 1 );
	}
	// Done after the options were read into the mesh, and only for the mode that draws through
	// indices.
	if ( MeshTesselator::kIndexedTriangles == mesh->GetMode() ) { path->Invalidate( FilledPath::kRegenFillIndices ); }

	pending.Release(); // the shape's from here
	ShapeObject* shape = PushShape( L, display, factory, path, parent );
	// The position is applied as a translation of the finished shape, so the vertices keep the
	// values read from Lua.
	if ( shape ) { shape->Translate( x, y ); }
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		Lua::Warning( L, "%s", "display.newMesh() is only supported in graphics 2.0" );
	}
	return 1;
}

} // namespace Rtt
