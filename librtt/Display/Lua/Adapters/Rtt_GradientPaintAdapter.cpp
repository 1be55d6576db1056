/*
 * Maps eight Lua keys onto the bytes of a gradient paint's two packed colours. A key's index
 * carries both parts of the address: below 4 it means the first colour, otherwise the second, and
 * its low two bits are the channel. Other keys fall through to BitmapPaintAdapter and from there
 * to PaintAdapter.
 */
#include "Display/Lua/Adapters/Rtt_GradientPaintAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_GradientPaint.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// Channels 0..3 of the start colour, then of the end colour.
const char* kKeys[] = { "r1", "g1", "b1", "a1", "r2", "g2", "b2", "a2" };

GradientPaint*
GradientPaintOf( const LuaUserdataProxy& proxy )
{
	// The checked cast gives null for a paint that is no gradient, so neither accessor touches it.
	return dynamic_cast< GradientPaint* >( static_cast< Paint* >( proxy.GetObject() ) );
}

} // namespace

const GradientPaintAdapter&
GradientPaintAdapter::Constant()
{
	static const GradientPaintAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
GradientPaintAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 2 );
	return sHash;
}

int
GradientPaintAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const GradientPaint* paint = GradientPaintOf( proxy );
	if ( ! paint ) { return 0; }

	// Called by class name to stay on this kind's keys even when a derived adapter is the one in
	// use.
	const S32 index = GradientPaintAdapter::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return BitmapPaintAdapter::ValueForKey( proxy, L, key ); }

	const Color color = ( index < 4 ) ? paint->GetColor1() : paint->GetColor2();
	// For b2 the index is 6, the channel 2 and the shift 16; a byte of 51 there reads as 0.2.
	lua_pushnumber( L, ( ( color >> ( 8 * ( index & 3 ) ) ) & 0xFF ) / 255.0 );
	return 1;
}

bool
GradientPaintAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	GradientPaint* paint = GradientPaintOf( proxy );
	if ( ! paint ) { return false; }

	const S32 index = GradientPaintAdapter::GetHash( L ).Lookup( key );
	if ( index < 0 ) { return BitmapPaintAdapter::SetValueForKey( proxy, L, key, valueIndex ); }

	if ( LUA_TNUMBER != lua_type( L, valueIndex ) ) { return true; }
	// Not clamped: the low 8 bits of the scaled integer replace the channel (2 gives 254).
	const lua_Number scaled = lua_tonumber( L, valueIndex ) * 255.0;
	// The range is tested before the cast because converting a double that does not fit an S32 is
	// undefined. NaN fails both comparisons and gives 0.
	const S32 value = ( scaled > -2147483648.0 && scaled < 2147483647.0 ) ? (S32)scaled : 0;
	const U32 shift = 8 * (U32)( index & 3 );
	Color color = ( index < 4 ) ? paint->GetColor1() : paint->GetColor2();
	// Only the one byte changes: g1 = 0.5 scales to 127.5 and truncates to 0x7F, so 0xFF0000FF
	// becomes 0xFF007FFF.
	color = ( color & ~( 0xFFu << shift ) ) | ( ( (U32)value & 0xFF ) << shift );
	if ( index < 4 ) { paint->SetColor1( color ); } else { paint->SetColor2( color ); }
	return true;
}

} // namespace Rtt
