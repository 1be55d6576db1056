// Handle scopes: how engine objects are handed to plug-ins without raw pointers.
//
// A scope lives on the stack of one engine call (a plug-in callback or a C-interface
// entry). Storing an object in it gives an opaque handle: the address of the object's
// slot XOR a random 64-bit key of the scope. While the scope is live the handle resolves
// back to the object, and only for the kind it was stored with; once the scope is closed
// or destroyed (also when a Lua error or another exception unwinds through it) none of its
// handles resolves any more, so a plug-in that keeps one gets null instead of a dangling
// object.
//
// Live scopes form a process-wide list, innermost first. A scope joins it when it hands
// out its first handle. Slots are never reused within one opening of a scope. Everything
// here is unlocked: handles are made and resolved on the main thread only.
#ifndef _Rtt_ObjectHandleScope_H__
#define _Rtt_ObjectHandleScope_H__

#include "Core/Rtt_Types.h"
#include "Handles/Rtt_ObjectHandleKind.h"

#include <cstdint>

namespace Rtt
{

// The opaque value a plug-in receives; null is no handle.
typedef const void* ObjectHandle;

class ObjectHandleScope
{
	public:
		enum { kSlotCount = 8 };

		struct Slot
		{
			const ObjectHandleKind* kind; // null: reserved, or filled without a kind
			void* object;
		};

		// Answers whether a display object is a group (or container, or stage). It gets
		// the pointer exactly as handed to Store or FillSlot, so callers store display
		// objects as DisplayObject* converted to void*. The display code installs it;
		// until then no object counts as a group.
		typedef bool ( *GroupQuery )( void* object );

		// Installs the group query (null removes it); answers the previous one.
		static GroupQuery SetGroupQuery( GroupQuery query );

	public:
		// An empty scope: no key, no slot in use, not live.
		ObjectHandleScope();

		// Closes the scope.
		~ObjectHandleScope();

		// Scopes are linked by address: never copied or moved.
		ObjectHandleScope( const ObjectHandleScope& ) = delete;
		ObjectHandleScope& operator=( const ObjectHandleScope& ) = delete;

		// Puts object into the next slot and answers its handle; null when all slots are
		// in use. The first handle keys the scope and makes it the innermost live scope.
		// The "DisplayObject" kind becomes "GroupObject" for an object the group query
		// calls a group.
		ObjectHandle Store( void* object, const ObjectHandleKind& kind );

		// Fills a slot that ReserveSlot reserved in this scope with object and kind (the
		// group rule of Store applies to a non-null object); answers false, changing
		// nothing, for any handle that is not a reserved slot among this scope's used slots.
		bool FillSlot( ObjectHandle handle, void* object, const ObjectHandleKind& kind );

		// Takes the scope off the live list and clears key, link and count: none of its
		// handles resolves any more, and its next Store keys it afresh.
		void Close();

		bool IsLive() const { return 0 != fKey; }
		U64 GetKey() const { return fKey; }
		U32 GetCount() const { return fCount; }

		// The handle with this scope's key removed.
		uintptr_t Unmask( ObjectHandle handle ) const;

		// The slot at an un-masked handle (bit 0 ignored); null unless it names the start
		// of one of the used slots.
		const Slot* SlotAt( uintptr_t unmasked ) const;

		// The kind stored for object in this scope, or null when it is not stored.
		const ObjectHandleKind* KindOf( const void* object ) const;

	public:
		// Reserves the next slot of the innermost live scope, with no kind and no object,
		// and answers its handle (bit 0 set before masking); null when no scope is live or
		// the innermost one is full.
		static ObjectHandle ReserveSlot();

		// The object behind handle when it was stored with kind (or the slot has no kind),
		// looking through the live scopes from the innermost; null for a null, forged or
		// stale handle and for one of another kind.
		static void* Resolve( ObjectHandle handle, const ObjectHandleKind& kind );

		// The innermost live scope, or null.
		static ObjectHandleScope* Innermost();

	private:
		// Keys the scope and pushes it on the live list unless it is live already.
		void Open();

		// The slot that a handle of this scope names, or null.
		Slot* SlotFor( ObjectHandle handle );

		// The kind to store for object: the group rule.
		static const ObjectHandleKind* StoredKind( void* object, const ObjectHandleKind& kind );

		static U64 NextKey();

	private:
		ObjectHandleScope* fNext;
		Slot fSlots[kSlotCount];
		U64 fKey;
		U32 fCount;
};

} // namespace Rtt

#endif // _Rtt_ObjectHandleScope_H__
