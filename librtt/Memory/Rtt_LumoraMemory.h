/* Memory interfaces: blocks of bytes exchanged through Lua values without copying.

   A Lua value gets a memory interface (callbacks that reveal its bytes) through a memory
   proxy: a userdata made by LumoraMemoryCreateInterface. Strings have a built-in one;
   any other value has one when its metatable's __memory field is a memory proxy; and a
   proxy bound to a lookup slot can be named by a light-userdata lookup encoding.
   Consumers acquire the interface of any value on the Lua stack and call its functions,
   which are harmless defaults (answering null or 0) when the value has no memory.

   The bytes belong to the Lua value: they stay valid while the value is referenced and
   left unchanged. Main thread only. Failures log a "WARNING: " line and answer 0. */
#ifndef _Rtt_LumoraMemory_H__
#define _Rtt_LumoraMemory_H__

#include "Lua/Rtt_LumoraExport.h"

#include <stddef.h>

#ifdef __cplusplus
	#include <lua.hpp>
#else
	#include <lua.h>
#endif

/* What the callbacks work on: filled by LumoraMemoryAcquireInterface, then completed by
   the interface's getObject. */
typedef struct LumoraMemoryState
{
	int isLookup; /* 1 when the value was a lookup encoding */
	unsigned int lookupId; /* its slot id */
	unsigned int lookupContext; /* its 32-bit context */
	unsigned char scratch; /* cleared before getObject; free for the callbacks */
	void* data; /* the proxy's own storage, else the wrapped userdata's block, else null */
	size_t dataSize; /* the size of that block */
	int extra; /* the integer kept in the proxy (0) */
}
LumoraMemoryState;

/* The callbacks of an interface, copied into its proxy. */
typedef struct LumoraMemoryCallbacks
{
	const void* ( *getReadableBytes )( LumoraMemoryState* state );
	void* ( *getWriteableBytes )( LumoraMemoryState* state );
	size_t ( *getByteCount )( LumoraMemoryState* state );
	/* Makes at least size bytes available for reading (writeable 0) or writing; non-zero on success. */
	int ( *resize )( LumoraMemoryState* state, size_t size, int writeable );
	/* Further operations, passed through unchanged. */
	int ( *operation0 )( LumoraMemoryState* state );
	int ( *operation1 )( LumoraMemoryState* state, void* a, void* b );
	int ( *operation2 )( LumoraMemoryState* state, void* a, void* b );
	/* Completes the state for the value at index (absolute); 0 when it has no memory. */
	int ( *getObject )( lua_State* L, int index, LumoraMemoryState* state );
	/* Bytes of storage the proxy holds itself; negative: the proxy wraps the userdata on
	   top of the stack when it is created. */
	int dataSize;
}
LumoraMemoryCallbacks;

/* An acquired interface. Each function receives the interface it belongs to. */
typedef struct LumoraMemoryInterface LumoraMemoryInterface;
struct LumoraMemoryInterface
{
	const void* ( *getReadableBytes )( LumoraMemoryInterface* memory );
	/* Resizes for reading first when fewer than size bytes are available; null when that fails. */
	const void* ( *getReadableBytesOfSize )( LumoraMemoryInterface* memory, size_t size );
	/* Copies min(byte count, length) readable bytes into destination; unless keepTail, the
	   rest of the destination is zeroed. Answers the number of bytes copied. */
	size_t ( *copyBytes )( LumoraMemoryInterface* memory, void* destination, size_t length, int keepTail );
	void* ( *getWriteableBytes )( LumoraMemoryInterface* memory );
	void* ( *getWriteableBytesOfSize )( LumoraMemoryInterface* memory, size_t size );
	int ( *resize )( LumoraMemoryInterface* memory, size_t size, int writeable );
	size_t ( *getByteCount )( LumoraMemoryInterface* memory );
	int ( *operation0 )( LumoraMemoryInterface* memory );
	int ( *operation1 )( LumoraMemoryInterface* memory, void* a, void* b );
	int ( *operation2 )( LumoraMemoryInterface* memory, void* a, void* b );

	LumoraMemoryCallbacks callbacks;
	LumoraMemoryState state;
};

/* Pushes a new memory proxy for callbacks and answers 1 (with a negative dataSize, the
   userdata on top of the stack is taken into the proxy and replaced by it); logs and
   answers 0, pushing nothing, when a required callback or that userdata is missing. */
LUMORA_API int LumoraMemoryCreateInterface( lua_State* L, const LumoraMemoryCallbacks* callbacks );

/* Binds the memory proxy on top of the stack (left there) to the next lookup slot and
   writes its id (0..4094) to *id; answers 0 when the value is no proxy or all slots are bound. */
LUMORA_API int LumoraMemoryBindLookupSlot( lua_State* L, unsigned int* id );

/* Unbinds a lookup slot; answers 0 when it was not bound. */
LUMORA_API int LumoraMemoryReleaseLookupSlot( lua_State* L, unsigned int id );

/* Pushes the lookup encoding of a bound slot with a 32-bit context and answers 1; answers
   0, pushing nothing, when the slot is not bound. */
LUMORA_API int LumoraMemoryPushLookupEncoding( lua_State* L, unsigned int id, unsigned int context );

/* The memory interface of the value at index; the stack is left as it was. */
LUMORA_API LumoraMemoryInterface LumoraMemoryAcquireInterface( lua_State* L, int index );

#endif /* _Rtt_LumoraMemory_H__ */
