/*
 * Lets Lua read and set the width, height and corner radius of a rounded rectangle's path. Both
 * accessors look the key up in the local table and leave unknown keys to ShapeAdapter. A set reads
 * the number first, applies it to the tesselator and then reports the change for whichever of the
 * three keys it was.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapterRoundedRect.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_RoundedRectTesselator.h"

#include <algorithm>
#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "width", "height", "radius" };
// The values must match the order of the table above, and they must stay contiguous because
// SetValueForKey tests them as a range.
enum { kWidth = 0, kHeight, kRadius };

RoundedRectTesselator*
RoundedRectOf( TesselatedPath* path )
{
	return path ? dynamic_cast< RoundedRectTesselator* >( path->GetTesselator() ) : nullptr;
}

} // namespace

const ShapeAdapterRoundedRect&
ShapeAdapterRoundedRect::Constant()
{
	static const ShapeAdapterRoundedRect sAdapter;
	return sAdapter;
}

ShapeAdapterRoundedRect::ShapeAdapterRoundedRect()
:	ShapeAdapter( "roundedRect" )
{
}

const PerfectKeyHash&
ShapeAdapterRoundedRect::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 1 );
	return sHash;
}

int
ShapeAdapterRoundedRect::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	RoundedRectTesselator* box = RoundedRectOf( PathOf( proxy ) );
	if ( ! box ) { return 0; }
	switch ( ShapeAdapterRoundedRect::GetHash( L ).Lookup( key ) )
	{
		case kWidth: lua_pushnumber( L, box->GetWidth() ); return 1;
		case kHeight: lua_pushnumber( L, box->GetHeight() ); return 1;
		case kRadius: lua_pushnumber( L, box->GetRadius() ); return 1;
		default: return ShapeAdapter::ValueForKey( proxy, L, key );
	}
}

bool
ShapeAdapterRoundedRect::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	TesselatedPath* path = PathOf( proxy );
	RoundedRectTesselator* box = RoundedRectOf( path );
	if ( ! box ) { return false; }
	const S32 index = ShapeAdapterRoundedRect::GetHash( L ).Lookup( key );
	float n = 0.0f;
	// The value is read only for keys handled here; an unknown key reaches the base adapter
	// without its value being checked.
	if ( index >= kWidth && index <= kRadius
		&& ! LuaArguments::ReadFinite( L, valueIndex, "path", key, n ) )
	{
		return true;
	}
	switch ( index )
	{
		case kWidth: box->SetSelfBounds( n, -1.0f ); break;
		case kHeight: box->SetSelfBounds( -1.0f, n ); break;
		// The radius is capped by the size at this moment, so a script that sets both should set
		// the size first. With 100 by 40, a radius of 30 becomes min( 30, 20 ) = 20.
		case kRadius: box->SetRadius( std::min( n, 0.5f * std::min( box->GetWidth(), box->GetHeight() ) ) ); break;
		// Returning here skips DidChange, since the path was not altered.
		default: return ShapeAdapter::SetValueForKey( proxy, L, key, valueIndex );
	}
	DidChange( *path, 0x44, 0x81 );
	return true;
}

} // namespace Rtt
