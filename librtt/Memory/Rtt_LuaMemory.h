// The engine side of the memory interfaces (the exported LumoraMemory* functions forward
// here).
//
// A memory proxy is a userdata whose environment table holds:
//   [1] the wrapped userdata (negative dataSize only)
//   [2] a userdata holding the copied callbacks
//   [3] the integer 0
//   [4] the light userdata that identifies the registry table "DummyMemoryMetatable"
// Element 4 is what marks a proxy. Bound lookup slots live in the registry table
// "MemoryBindLookupSlots" (slot id + 1 as key); the strings' proxy in "MemoryStringProxy".
//
// A lookup encoding is a light userdata: bit 0 set, bit 1 clear, bits 2-13 the slot id,
// bit 14 clear, bit 15 set, bits 16-47 the context.
#ifndef _Rtt_LuaMemory_H__
#define _Rtt_LuaMemory_H__

#include "Core/Rtt_Types.h"
#include "Memory/Rtt_LumoraMemory.h"

namespace Rtt
{

class LuaMemory
{
	public:
		static const char kLookupSlotsKey[];
		static const char kStringProxyKey[];
		static const char kProxyMarkKey[];

		// Slot ids run from 0 to kMaxLookupSlots - 1.
		enum { kMaxLookupSlots = 4095 };

	public:
		static int CreateInterface( lua_State* L, const LumoraMemoryCallbacks* callbacks );
		static int BindLookupSlot( lua_State* L, unsigned int* id );
		static int ReleaseLookupSlot( lua_State* L, unsigned int id );
		static int PushLookupEncoding( lua_State* L, unsigned int id, unsigned int context );
		static LumoraMemoryInterface AcquireInterface( lua_State* L, int index );

		// True when the value at index is a memory proxy.
		static bool IsProxy( lua_State* L, int index );

		// The encoding of (id, context); id must lie below kMaxLookupSlots.
		static void* EncodeLookup( unsigned int id, unsigned int context );

		// Splits a lookup encoding; false when p does not have the encoding's form.
		static bool DecodeLookup( const void* p, unsigned int* id, unsigned int* context );

		// An interface whose functions answer null or 0 and do nothing.
		static LumoraMemoryInterface DefaultInterface();
};

} // namespace Rtt

#endif // _Rtt_LuaMemory_H__
