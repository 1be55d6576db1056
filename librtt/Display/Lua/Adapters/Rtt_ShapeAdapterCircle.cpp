/*
 * Lets Lua read and set the radius of a circle's path. Both accessors reach the CircleTesselator
 * through the proxy's path and give up when either is missing or of another kind. Keys other than
 * radius go on to ShapeAdapter, while a successful set updates the tesselator and then announces
 * the change through DidChange.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapterCircle.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paths/Rtt_CircleTesselator.h"
#include "Display/Paths/Rtt_ClosedPath.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "radius" };

CircleTesselator*
CircleOf( TesselatedPath* path )
{
	return path ? dynamic_cast< CircleTesselator* >( path->GetTesselator() ) : nullptr;
}

} // namespace

const ShapeAdapterCircle&
ShapeAdapterCircle::Constant()
{
	static const ShapeAdapterCircle sAdapter;
	return sAdapter;
}

ShapeAdapterCircle::ShapeAdapterCircle()
:	ShapeAdapter( "circle" )
{
}

const PerfectKeyHash&
ShapeAdapterCircle::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 0 );
	return sHash;
}

int
ShapeAdapterCircle::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	CircleTesselator* circle = CircleOf( PathOf( proxy ) );
	if ( ! circle ) { return 0; }
	// The table holds one key, so index 0 is radius and any other result belongs to the base
	// adapter.
	if ( 0 != ShapeAdapterCircle::GetHash( L ).Lookup( key ) ) { return ShapeAdapter::ValueForKey( proxy, L, key ); }
	lua_pushnumber( L, circle->GetRadius() );
	return 1;
}

bool
ShapeAdapterCircle::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	TesselatedPath* path = PathOf( proxy );
	CircleTesselator* circle = CircleOf( path );
	// A non-null circle also proves that path is non-null, which the dereference below relies on.
	if ( ! circle ) { return false; }
	if ( 0 != ShapeAdapterCircle::GetHash( L ).Lookup( key ) ) { return ShapeAdapter::SetValueForKey( proxy, L, key, valueIndex ); }
	float radius = 0.0f;
	// A refused value leaves the radius as it was, but the key still counts as handled, hence
	// true.
	if ( ! LuaArguments::ReadFinite( L, valueIndex, "path", key, radius ) ) { return true; }
	circle->SetRadius( radius );
	DidChange( *path, 0x44, 0x81 );
	return true;
}

} // namespace Rtt
