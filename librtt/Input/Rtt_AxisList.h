// The axes of an input device: a set of axis pointers, found by identity, descriptor or
// axis number; and the read-only view that the device hands out.
#ifndef _Rtt_AxisList_H__
#define _Rtt_AxisList_H__

#include "Input/Rtt_AxisIdentity.h"
#include "Input/Rtt_InputObjectList.h"

namespace Rtt
{

class GameInputAxis;

class AxisList : public InputObjectList< GameInputAxis, AxisIdentity >
{
	public:
		typedef InputObjectList< GameInputAxis, AxisIdentity > Super;

		explicit AxisList( Rtt_Allocator* allocator ) : Super( allocator ) {}

	public:
		GameInputAxis* GetByNumber( S32 number ) const;
		bool RemoveByNumber( S32 number );
};

class ReadOnlyAxisList : public ReadOnlyInputObjectList< AxisList, GameInputAxis, AxisIdentity >
{
	public:
		explicit ReadOnlyAxisList( const AxisList* list ) : ReadOnlyInputObjectList( list ) {}

	public:
		GameInputAxis* GetByNumber( S32 number ) const { return fList ? fList->GetByNumber( number ) : nullptr; }
};

} // namespace Rtt

#endif // _Rtt_AxisList_H__
