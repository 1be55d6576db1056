/*
 * Looks up or removes axes by the number in their identity; removal only drops the pointers, so
 * the axes themselves stay alive.
 */
#include "Input/Rtt_AxisList.h"

#include "Input/Rtt_GameInputAxis.h"

namespace Rtt
{

GameInputAxis*
AxisList::GetByNumber( S32 number ) const
{
	return FindFirst( [number]( const GameInputAxis& a ) { return a.GetIdentity().GetNumber() == number; } );
}

bool
AxisList::RemoveByNumber( S32 number )
{
	return RemoveEvery( [number]( const GameInputAxis& a ) { return a.GetIdentity().GetNumber() == number; } );
}

} // namespace Rtt
