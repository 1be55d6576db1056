/*
 * Answers the read-only keys that the shape adapters share, and gives those adapters their common
 * steps for reaching a path and announcing a change. A derived adapter handles the keys of its
 * own, if it has some, and forwards the rest to the methods here. Texture coordinates are computed
 * afresh on each read from the path's tesselator and fill. A proxy without an attached path yields
 * no value.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_FillTesselator.h"
#include "Display/Rtt_Transform.h"
#include "Display/Texture/Rtt_BitmapSource.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "type", "textureBounds", "textureVertices" };
enum { kType = 0, kTextureBounds, kTextureVertices };

// The fill's texture coordinates as the path computes them for drawing: the tesselator's,
// through the fill paint's texture transform and the paint's own adjustment.
void
ComputeTextureVertices( const TesselatedPath& path, Array< Vertex2 >& out )
{
	FillTesselator* tesselator = path.GetTesselator();
	// The output stays empty here, so textureVertices becomes an empty table and textureBounds
	// four zeros.
	if ( ! tesselator ) { return; }
	Transform t;
	const Paint* fill = path.GetFill();
	if ( fill )
	{
		fill->ApplyTextureTransform( t );
		const BitmapSource* bitmap = fill->GetBitmap();
		const int degrees = bitmap ? bitmap->DegreesToUpright() : 0;
		if ( 0 != degrees ) { t.Rotate( float( degrees ) ); }
	}
	tesselator->GenerateFillTexture( out, t );
	// This works on the generated coordinates themselves, so it has to follow GenerateFillTexture,
	// whereas the transform has to be complete before it.
	if ( fill ) { fill->AdjustTextureCoordinates( out ); }
}

} // namespace

TesselatedPath*
ShapeAdapter::PathOf( const LuaUserdataProxy& proxy )
{
	return proxy.IsAttached() ? static_cast< TesselatedPath* >( proxy.GetObject() ) : nullptr;
}

void
ShapeAdapter::DidChange( TesselatedPath& path, U16 pathBits, U16 objectBits )
{
	path.Invalidate( pathBits );
	if ( MPaintObserver* observer = path.GetObserver() ) { observer->Invalidate( objectBits ); }
}

const PerfectKeyHash&
ShapeAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ) );
	return sHash;
}

int
ShapeAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const TesselatedPath* path = PathOf( proxy );
	if ( ! path ) { return 0; }

	// The qualified call bypasses virtual dispatch. On a circle, a virtual call would search the
	// circle's table, where index 0 means radius and not type.
	switch ( ShapeAdapter::GetHash( L ).Lookup( key ) )
	{
		case kType:
			lua_pushstring( L, fName );
			return 1;
		case kTextureBounds:
		case kTextureVertices:
		{
			Array< Vertex2 > coords;
			ComputeTextureVertices( *path, coords );
			if ( kTextureVertices == ShapeAdapter::GetHash( L ).Lookup( key ) )
			{
				lua_createtable( L, coords.Length() * 2, 0 );
				// Pairs are laid out flat from slot 1: vertex 1 fills slots 3 and 4.
				for ( S32 i = 0; i < coords.Length(); i++ )
				{
					lua_pushnumber( L, coords[i].x );
					lua_rawseti( L, -2, 2 * i + 1 );
					lua_pushnumber( L, coords[i].y );
					lua_rawseti( L, -2, 2 * i + 2 );
				}
				return 1;
			}
			float bounds[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // uMin, vMin, uMax, vMax
			for ( S32 i = 0; i < coords.Length(); i++ )
			{
				const Vertex2& v = coords[i];
				// The first vertex seeds all four bounds; otherwise the initial zeros would count
				// as a point. Vertices (0.25, 0.5) and (0.75, 1) give 0.25, 0.5, 0.75, 1.
				if ( 0 == i || v.x < bounds[0] ) { bounds[0] = v.x; }
				if ( 0 == i || v.y < bounds[1] ) { bounds[1] = v.y; }
				if ( 0 == i || v.x > bounds[2] ) { bounds[2] = v.x; }
				if ( 0 == i || v.y > bounds[3] ) { bounds[3] = v.y; }
			}
			lua_createtable( L, 4, 0 );
			for ( int i = 0; i < 4; i++ )
			{
				lua_pushnumber( L, bounds[i] );
				lua_rawseti( L, -2, i + 1 );
			}
			return 1;
		}
		default:
			return 0;
	}
}

bool
ShapeAdapter::SetValueForKey( LuaUserdataProxy&, lua_State*, const char*, int ) const
{
	return false;
}

void
ShapeAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	if ( TesselatedPath* path = PathOf( proxy ) ) { path->DetachProxy(); }
}

} // namespace Rtt
