/*
 * Lets Lua read and set a rectangle's width, height and corner offsets. A key's position in the
 * table decides how it is handled: the first eight positions double as the tesselator's offset
 * index, the next two are the sides, and a negative lookup result goes on to ShapeAdapter. A set
 * changes the tesselator first and then invalidates path and display object, with different bits
 * for offsets and sides.
 */
#include "Display/Lua/Adapters/Rtt_ShapeAdapterRect.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_RectTesselator.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The corner offsets first: their index is the tesselator's offset index.
const char* kKeys[] = { "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "width", "height" };
// These values follow the table's order: y3, for instance, is index 5 and an offset, while width
// is 8. Inserting a key before width shifts them all.
enum { kLastOffset = 7, kWidth = 8, kHeight };

RectTesselator*
RectOf( TesselatedPath* path )
{
	return path ? dynamic_cast< RectTesselator* >( path->GetTesselator() ) : nullptr;
}

} // namespace

const ShapeAdapterRect&
ShapeAdapterRect::Constant()
{
	static const ShapeAdapterRect sAdapter;
	return sAdapter;
}

ShapeAdapterRect::ShapeAdapterRect()
:	ShapeAdapter( "rect" )
{
}

const PerfectKeyHash&
ShapeAdapterRect::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 2 );
	return sHash;
}

int
ShapeAdapterRect::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	RectTesselator* rect = RectOf( PathOf( proxy ) );
	if ( ! rect ) { return 0; }
	const S32 index = ShapeAdapterRect::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return ShapeAdapter::ValueForKey( proxy, L, key ); }
	const float value = ( kWidth == index ) ? rect->GetWidth()
		: ( kHeight == index ? rect->GetHeight() : rect->GetCornerOffset( index ) );
	lua_pushnumber( L, value );
	return 1;
}

bool
ShapeAdapterRect::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	TesselatedPath* path = PathOf( proxy );
	RectTesselator* rect = RectOf( path );
	if ( ! rect ) { return false; }
	const S32 index = ShapeAdapterRect::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return ShapeAdapter::SetValueForKey( proxy, L, key, valueIndex ); }

	float n = 0.0f;
	// A refused value changes nothing, yet the key is reported as handled.
	if ( ! LuaArguments::ReadFinite( L, valueIndex, "path", key, n ) ) { return true; }
	if ( index <= kLastOffset )
	{
		// Offsets distort the texture too (projective coordinates).
		rect->SetCornerOffset( index, n );
		// 0xC4 is the 0x44 of a size change plus 0x80, the bit a mesh passes when its texture
		// coordinates are edited.
		DidChange( *path, 0xC4, 0x91 );
	}
	else
	{
		// The side that the key does not name is passed as -1: width = 50 calls SetSelfBounds( 50,
		// -1 ).
		rect->SetSelfBounds( kWidth == index ? n : -1.0f, kHeight == index ? n : -1.0f );
		DidChange( *path, 0x44, 0x89 );
	}
	return true;
}

} // namespace Rtt
