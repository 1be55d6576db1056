/*
 * Adds the frame key to those of image paints, converting between Lua's count from 1 and the
 * paint's index from 0. The remaining keys are left to BitmapPaintAdapter.
 */
#include "Display/Lua/Adapters/Rtt_ImageSheetPaintAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The code below relies on this being the sole key: index 0 means frame and anything else means
// not found.
const char* kKeys[] = { "frame" };

ImageSheetPaint*
ImageSheetPaintOf( const LuaUserdataProxy& proxy )
{
	return dynamic_cast< ImageSheetPaint* >( static_cast< Paint* >( proxy.GetObject() ) );
}

} // namespace

const ImageSheetPaintAdapter&
ImageSheetPaintAdapter::Constant()
{
	static const ImageSheetPaintAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
ImageSheetPaintAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
ImageSheetPaintAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const ImageSheetPaint* paint = ImageSheetPaintOf( proxy );
	if ( ! paint ) { return 0; }
	// The test is against 0 and not for a negative index, as no other key exists here. The class
	// name keeps the lookup on this table.
	if ( 0 != ImageSheetPaintAdapter::GetHash( L ).Lookup( key ) ) { return BitmapPaintAdapter::ValueForKey( proxy, L, key ); }

	lua_pushinteger( L, paint->GetFrameIndex() + 1 );
	return 1;
}

bool
ImageSheetPaintAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	ImageSheetPaint* paint = ImageSheetPaintOf( proxy );
	if ( ! paint ) { return false; }
	if ( 0 != ImageSheetPaintAdapter::GetHash( L ).Lookup( key ) )
	{
		return BitmapPaintAdapter::SetValueForKey( proxy, L, key, valueIndex );
	}

	if ( LUA_TNUMBER != lua_type( L, valueIndex ) ) { return true; }
	// Truncated, then kept within 1 .. the sheet's frame count.
	const lua_Number n = lua_tonumber( L, valueIndex );
	const S32 count = paint->GetNumFrames();
	// With 8 frames, 2.9 gives 2, 50 gives 8 and 0.5 gives 1. NaN fails the first comparison and
	// also gives 1. The cast is reached only for values below count, so it cannot overflow.
	S32 frame = ( n >= 1.0 ) ? ( n < (lua_Number)count ? (S32)n : count ) : 1;
	// A sheet with no frames makes the line above give 0; raising it to 1 keeps SetFrame from
	// getting -1.
	if ( frame < 1 ) { frame = 1; }
	paint->SetFrame( frame - 1 );
	return true;
}

} // namespace Rtt
