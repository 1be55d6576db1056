/*
 * Describes an axis to Lua as a plain table and maps raw values onto the normalised range. The
 * table is a snapshot: later changes to the axis do not reach it.
 */
#include "Input/Rtt_GameInputAxis.h"

#include <lua.hpp>

namespace Rtt
{

GameInputAxis::GameInputAxis( const AxisIdentity& identity )
:	fIdentity( identity ),
	fType(),
	fMinValue( -1.0f ),
	fMaxValue( 1.0f ),
	fAccuracy( 0.0f ),
	fIsAbsolute( true )
{
}

GameInputAxis::~GameInputAxis()
{
}

void
GameInputAxis::PushTo( lua_State* L ) const
{
	if ( ! L ) { return; }
	lua_createtable( L, 0, 6 );
	lua_pushstring( L, fIdentity.GetDescriptorText() );
	lua_setfield( L, -2, "descriptor" );
	lua_pushinteger( L, fIdentity.GetNumber() );
	lua_setfield( L, -2, "number" );
	lua_pushstring( L, fType.GetLuaName() );
	lua_setfield( L, -2, "type" );
	lua_pushnumber( L, fMinValue );
	lua_setfield( L, -2, "minValue" );
	lua_pushnumber( L, fMaxValue );
	lua_setfield( L, -2, "maxValue" );
	lua_pushnumber( L, fAccuracy );
	lua_setfield( L, -2, "accuracy" );
}

float
GameInputAxis::GetNormalizedValue( float rawValue ) const
{
	const float minimum = fMinValue, maximum = fMaxValue;
	// Written as a negation so that a NaN limit is caught too; this also keeps the divisions below
	// from dividing by zero.
	if ( ! ( maximum > minimum ) || rawValue != rawValue ) { return 0.0f; } // an empty range, or NaN
	if ( rawValue >= maximum ) { return maximum > 0.0f ? 1.0f : 0.0f; }
	if ( rawValue <= minimum ) { return minimum < 0.0f ? -1.0f : 0.0f; }
	// Each side of 0 is scaled by its own limit, so 0 stays 0 in a lopsided range: with -0.5..2,
	// raw -0.25 gives -0.5 and raw 1 gives 0.5.
	if ( minimum < 0.0f && maximum > 0.0f )
	{
		return rawValue >= 0.0f ? rawValue / maximum : -rawValue / minimum;
	}
	return ( rawValue - minimum ) / ( maximum - minimum );
}

} // namespace Rtt
