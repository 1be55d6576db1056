#include "Handles/Rtt_ObjectHandleScope.h"

#include "Core/Rtt_Assert.h"
#include "Core/Rtt_Time.h"

namespace Rtt
{

namespace
{

// Handles are built from slot addresses, and both XOR with a 64-bit key.
Rtt_STATIC_ASSERT( sizeof( uintptr_t ) == sizeof( U64 ) );
Rtt_STATIC_ASSERT( alignof( ObjectHandleScope::Slot ) >= 2 );

// Bit 0 of an un-masked handle marks a reserved slot (slot addresses are even).
const uintptr_t kReservedBit = 1;

ObjectHandleScope* sInnermost = nullptr;
ObjectHandleScope::GroupQuery sGroupQuery = nullptr;

// The key generator's state; 0 until the first key is drawn.
U64 sKeyState = 0;

} // namespace

ObjectHandleScope::GroupQuery
ObjectHandleScope::SetGroupQuery( GroupQuery query )
{
	GroupQuery previous = sGroupQuery;
	sGroupQuery = query;
	return previous;
}

ObjectHandleScope::ObjectHandleScope()
:	fNext( nullptr ),
	fSlots(),
	fKey( 0 ),
	fCount( 0 )
{
}

ObjectHandleScope::~ObjectHandleScope()
{
	Close();
}

// wyrand: the state advances by a fixed odd increment; the output folds the 128-bit
// product of the state and the state XOR a fixed mask. Zero is never handed out, since a
// zero key marks a scope that is not live.
U64
ObjectHandleScope::NextKey()
{
	while ( 0 == sKeyState )
	{
		sKeyState = Rtt_GetAbsoluteTime();
	}

	U64 key = 0;
	do
	{
		sKeyState += 0xa0761d6478bd642fULL;
		unsigned __int128 product = (unsigned __int128)sKeyState * ( sKeyState ^ 0xe7037ed1a0b428dbULL );
		key = (U64)product ^ (U64)( product >> 64 );
	}
	while ( 0 == key );
	return key;
}

void
ObjectHandleScope::Open()
{
	if ( fKey )
	{
		return;
	}
	fKey = NextKey();
	fNext = sInnermost;
	sInnermost = this;
}

void
ObjectHandleScope::Close()
{
	if ( fKey )
	{
		// Scopes close innermost first, so this is normally the head; a scope closed out
		// of order is still unlinked wherever it is, so the list never keeps a dead scope.
		for ( ObjectHandleScope** link = &sInnermost; *link; link = &( *link )->fNext )
		{
			if ( *link == this )
			{
				*link = fNext;
				break;
			}
		}
	}
	fNext = nullptr;
	fKey = 0;
	fCount = 0;
}

const ObjectHandleKind*
ObjectHandleScope::StoredKind( void* object, const ObjectHandleKind& kind )
{
	if ( object && sGroupQuery && &kind == &GetDisplayObjectHandleKind() && sGroupQuery( object ) )
	{
		return &GetGroupObjectHandleKind();
	}
	return &kind;
}

ObjectHandle
ObjectHandleScope::Store( void* object, const ObjectHandleKind& kind )
{
	Open();
	if ( fCount >= kSlotCount )
	{
		return nullptr;
	}

	Slot& slot = fSlots[fCount++];
	slot.kind = StoredKind( object, kind );
	slot.object = object;
	return reinterpret_cast< ObjectHandle >( reinterpret_cast< uintptr_t >( &slot ) ^ fKey );
}

ObjectHandle
ObjectHandleScope::ReserveSlot()
{
	GetDisplayObjectHandleKind();

	ObjectHandleScope* scope = sInnermost;
	if ( ! scope )
	{
		return nullptr;
	}
	scope->Open();
	if ( scope->fCount >= kSlotCount )
	{
		return nullptr;
	}

	Slot& slot = scope->fSlots[scope->fCount++];
	slot.kind = nullptr;
	slot.object = nullptr;
	uintptr_t unmasked = reinterpret_cast< uintptr_t >( &slot ) | kReservedBit;
	return reinterpret_cast< ObjectHandle >( unmasked ^ scope->fKey );
}

bool
ObjectHandleScope::FillSlot( ObjectHandle handle, void* object, const ObjectHandleKind& kind )
{
	if ( ! handle || ! fKey || 0 == ( Unmask( handle ) & kReservedBit ) )
	{
		return false;
	}
	Slot* slot = SlotFor( handle );
	if ( ! slot )
	{
		return false;
	}
	slot->kind = StoredKind( object, kind );
	slot->object = object;
	return true;
}

uintptr_t
ObjectHandleScope::Unmask( ObjectHandle handle ) const
{
	return reinterpret_cast< uintptr_t >( handle ) ^ fKey;
}

const ObjectHandleScope::Slot*
ObjectHandleScope::SlotAt( uintptr_t unmasked ) const
{
	// Compare as integers: a forged value must not be turned into a pointer first.
	uintptr_t address = unmasked & ~kReservedBit;
	uintptr_t first = reinterpret_cast< uintptr_t >( &fSlots[0] );
	if ( address < first )
	{
		return nullptr;
	}
	uintptr_t offset = address - first;
	if ( 0 != offset % sizeof( Slot ) || offset / sizeof( Slot ) >= fCount )
	{
		return nullptr;
	}
	return &fSlots[offset / sizeof( Slot )];
}

ObjectHandleScope::Slot*
ObjectHandleScope::SlotFor( ObjectHandle handle )
{
	return const_cast< Slot* >( SlotAt( Unmask( handle ) ) );
}

const ObjectHandleKind*
ObjectHandleScope::KindOf( const void* object ) const
{
	for ( U32 i = 0; i < fCount; i++ )
	{
		if ( fSlots[i].object == object )
		{
			return fSlots[i].kind;
		}
	}
	return nullptr;
}

void*
ObjectHandleScope::Resolve( ObjectHandle handle, const ObjectHandleKind& kind )
{
	if ( ! handle )
	{
		return nullptr;
	}
	for ( ObjectHandleScope* scope = sInnermost; scope; scope = scope->fNext )
	{
		const Slot* slot = scope->SlotAt( scope->Unmask( handle ) );
		if ( slot )
		{
			// The first scope that owns the address decides.
			if ( ! slot->kind || ObjectHandleKind::IsKindOf( slot->kind, &kind ) )
			{
				return slot->object;
			}
			return nullptr;
		}
	}
	return nullptr;
}

ObjectHandleScope*
ObjectHandleScope::Innermost()
{
	return sInnermost;
}

} // namespace Rtt
