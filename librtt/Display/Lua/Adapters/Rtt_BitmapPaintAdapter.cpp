/*
 * Gives Lua access to the texture transform of an image paint. Reads and writes follow the same
 * path: the proxy yields the paint, the hash turns the key into an index, and the index selects a
 * transform property. Keys outside this set go on to PaintAdapter.
 */
#include "Display/Lua/Adapters/Rtt_BitmapPaintAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_BitmapPaint.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The order must match kProperties, since one index serves both arrays.
const char* kKeys[] = { "x", "y", "scaleX", "scaleY", "rotation" };
// The transform property of each key, in key order.
const Transform::Property kProperties[] =
{
	Transform::kOriginX, Transform::kOriginY, Transform::kScaleX, Transform::kScaleY, Transform::kRotation
};

BitmapPaint*
BitmapPaintOf( const LuaUserdataProxy& proxy )
{
	// Null when the proxy has no object or its paint is of another kind; the callers then report
	// the key as not handled.
	return dynamic_cast< BitmapPaint* >( static_cast< Paint* >( proxy.GetObject() ) );
}

bool
IsScale( S32 index )
{
	return Transform::kScaleX == kProperties[index] || Transform::kScaleY == kProperties[index];
}

} // namespace

const BitmapPaintAdapter&
BitmapPaintAdapter::Constant()
{
	static const BitmapPaintAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
BitmapPaintAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
BitmapPaintAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const BitmapPaint* paint = BitmapPaintOf( proxy );
	if ( ! paint ) { return 0; }

	// The class name makes this a non-virtual call. A derived adapter's GetHash would look in its
	// own keys, and x of a gradient paint would not be found.
	const S32 index = BitmapPaintAdapter::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return PaintAdapter::ValueForKey( proxy, L, key ); }

	// The texture transform stores the inverse of the scale a game sees.
	float value = paint->GetTransform().GetProperty( kProperties[index] );
	lua_pushnumber( L, IsScale( index ) ? 1.0 / value : value );
	return 1;
}

bool
BitmapPaintAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	BitmapPaint* paint = BitmapPaintOf( proxy );
	if ( ! paint ) { return false; }

	const S32 index = BitmapPaintAdapter::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return PaintAdapter::SetValueForKey( proxy, L, key, valueIndex ); }

	// A value that is no number is ignored, yet the key counts as handled.
	if ( LUA_TNUMBER != lua_type( L, valueIndex ) ) { return true; }
	lua_Number n = lua_tonumber( L, valueIndex );
	// A scale of 2 is stored as 0.5, and ValueForKey turns it back into 2.
	paint->GetTransform().SetProperty( kProperties[index], (float)( IsScale( index ) ? 1.0 / n : n ) );
	// The property was changed inside the transform, so the paint has to be told separately.
	paint->Invalidate( Paint::kTextureTransformFlag );
	return true;
}

} // namespace Rtt
