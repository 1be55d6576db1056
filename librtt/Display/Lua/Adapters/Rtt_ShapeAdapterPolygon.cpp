/*
 * Serves a polygon's path with nothing beyond the shared shape keys. Reads and writes go straight
 * to ShapeAdapter without consulting the table here, so type answers "polygon" and a write to any
 * key is turned down with false.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapterPolygon.h"

#include "Core/Rtt_PerfectKeyHash.h"

namespace Rtt
{

namespace
{

const char* kKeys[] = { "" };

} // namespace

const ShapeAdapterPolygon&
ShapeAdapterPolygon::Constant()
{
	// One instance, built on the first call, serves all callers; it holds no per-path state.
	static const ShapeAdapterPolygon sAdapter;
	return sAdapter;
}

ShapeAdapterPolygon::ShapeAdapterPolygon()
:	ShapeAdapter( "polygon" )
{
}

const PerfectKeyHash&
ShapeAdapterPolygon::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 0 );
	return sHash;
}

int
ShapeAdapterPolygon::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	return ShapeAdapter::ValueForKey( proxy, L, key );
}

bool
ShapeAdapterPolygon::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	return ShapeAdapter::SetValueForKey( proxy, L, key, valueIndex );
}

} // namespace Rtt
