/* The engine's exported interface for plug-in display objects.

   A plug-in makes display objects of fifteen kinds whose operations call back into it. It
   describes the operations it takes part in by a method list: a chain of records, each
   naming one operation by its method id and carrying callbacks and flags in the form of
   that id. The engine turns a list into a method stream (a compact sorted copy held by
   Lua) and never keeps the list itself.

   Callbacks receive object handles: opaque values that name an engine object until the
   call that handed them out returns (or its scope is closed). Pass them to the functions
   at the end of this header; never dereference them. Everything here runs on the thread
   that runs Lua. */
#ifndef _LumoraObjects_H__
#define _LumoraObjects_H__

#include "Lua/Rtt_LumoraExport.h"

#include <stdint.h>

struct lua_State;

/* An object handle; null is no handle. */
typedef const void* LumoraObjectHandle;

/* Method ids. */
enum
{
	kLumoraObjectDraw = 1,                   /* bookend; renderer handle */
	kLumoraObjectCanCull = 2,                /* result */
	kLumoraObjectCanHitTest = 3,             /* result */
	kLumoraObjectOnMessage = 4,              /* message */
	kLumoraObjectSetValueForKey = 5,         /* property (writes) */
	kLumoraObjectValueForKey = 6,            /* property (reads) */
	kLumoraObjectFinalizeSelf = 7,           /* single callback */
	kLumoraObjectAddedToParent = 8,          /* bookend; Lua state, parent handle */
	kLumoraObjectDidLeaveStage = 9,          /* bookend */
	kLumoraObjectDidUpdateTransform = 10,    /* bookend; six-float stage matrix (see the identity marker below) */
	kLumoraObjectGetSelfBounds = 11,         /* bookend; xMin, yMin, xMax, yMax pointers */
	kLumoraObjectGetSelfBoundsForAnchor = 12,/* bookend; as GetSelfBounds */
	kLumoraObjectHitTest = 13,               /* result; x, y */
	kLumoraObjectCreate = 14,                /* single callback, run once while the object is made */
	kLumoraObjectPrepare = 15,               /* bookend */
	kLumoraObjectRemovedFromParent = 16,     /* bookend; Lua state, parent handle */
	kLumoraObjectRotate = 17,                /* bookend; angle in degrees */
	kLumoraObjectScale = 18,                 /* bookend; x factor, y factor, absolute flag 0 or 1 */
	kLumoraObjectTranslate = 19,             /* bookend; dx, dy */
	kLumoraObjectUpdateTransform = 20,       /* result; six-float copy of the parent's matrix (see below) */
	kLumoraObjectWillReturnToStage = 21,     /* bookend */
	kLumoraObjectDidInsertChild = 22,        /* bookend, groups only; 1 when the child came from outside */
	kLumoraObjectDidRemoveChild = 23,        /* bookend, groups only */
	kLumoraObjectMethodCount = 23
};

/* The six floats of a matrix (UpdateTransform, DidUpdateTransform) are a, b, tx, c, d, ty,
   row by row: a point (x, y) maps to (a x + b y + tx, c x + d y + ty). The identity is not
   given as numbers: matrix[0] is +infinity (isinf( matrix[0] ) && matrix[0] > 0) and the
   other five mean nothing. Read such a matrix as a = d = 1 and b = c = tx = ty = 0; to
   write one, write the six numbers (1, 0, 0, 0, 1, 0 for the identity) or leave the marker. */

/* Any callback, stored in a record; cast it from the typed callback of its method. */
typedef void ( *LumoraObjectCallback )( void );

/* Typed callbacks. Every one gets the object handle and the object's user data first. */
typedef void ( *LumoraObjectPlainCallback )( LumoraObjectHandle object, void* userData );
typedef void ( *LumoraObjectCreateCallback )( LumoraObjectHandle object, void** userData );
typedef void ( *LumoraObjectDrawCallback )( LumoraObjectHandle object, void* userData, LumoraObjectHandle renderer );
typedef void ( *LumoraObjectMatrixCallback )( LumoraObjectHandle object, void* userData, float* matrix );
typedef void ( *LumoraObjectUpdateTransformCallback )( LumoraObjectHandle object, void* userData, float* matrix, int* result );
typedef void ( *LumoraObjectBoundsCallback )( LumoraObjectHandle object, void* userData,
	float* xMin, float* yMin, float* xMax, float* yMax );
typedef void ( *LumoraObjectRotateCallback )( LumoraObjectHandle object, void* userData, float degrees );
typedef void ( *LumoraObjectScaleCallback )( LumoraObjectHandle object, void* userData, float sx, float sy, int absolute );
typedef void ( *LumoraObjectTranslateCallback )( LumoraObjectHandle object, void* userData, float dx, float dy );
typedef void ( *LumoraObjectResultCallback )( LumoraObjectHandle object, void* userData, int* result );
typedef void ( *LumoraObjectHitTestCallback )( LumoraObjectHandle object, void* userData, float x, float y, int* result );
typedef void ( *LumoraObjectParentCallback )( LumoraObjectHandle object, void* userData, struct lua_State* L,
	LumoraObjectHandle parent );
typedef void ( *LumoraObjectInsertCallback )( LumoraObjectHandle object, void* userData, int childCameFromOutside );
typedef void ( *LumoraObjectMessageCallback )( LumoraObjectHandle object, void* userData, void* a, void* b, void* c );
typedef void ( *LumoraObjectReadCallback )( LumoraObjectHandle object, void* userData, struct lua_State* L,
	const char* key, int* count );
typedef void ( *LumoraObjectWriteCallback )( LumoraObjectHandle object, void* userData, struct lua_State* L,
	const char* key, int valueIndex, int* result );

/* The head of every record of a method list (16 bytes); the description of the method
   follows it. A method of 0 is passed over. */
typedef struct LumoraObjectMethod
{
	const struct LumoraObjectMethod* next;
	uint16_t method;
	uint16_t unused[3];
} LumoraObjectMethod;

/* Ids 7 and 14. */
typedef struct LumoraObjectSingleMethod
{
	LumoraObjectMethod head;
	LumoraObjectCallback callback;
} LumoraObjectSingleMethod;

/* Id 4. With useCurrentScope the object handle is stored in the sender's innermost scope
   and outlives the callback. */
typedef struct LumoraObjectMessageMethod
{
	LumoraObjectMethod head;
	LumoraObjectCallback callback;
	uint32_t useCurrentScope;
	uint32_t unused;
} LumoraObjectMessageMethod;

/* Ids 1, 8 to 12, 15 to 19, 21 to 23: before, the operation unless skipBase, after. With
   closeScopeAfterCall the handles of a callback die when it returns. */
typedef struct LumoraObjectBookendMethod
{
	LumoraObjectMethod head;
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	uint32_t skipBase;
	uint32_t closeScopeAfterCall;
} LumoraObjectBookendMethod;

/* Ids 2, 3, 13, 20: as the bookend form around a result slot (starting at 0); when before
   leaves the slot with the truth value of stopWhen, that is the answer at once. */
typedef struct LumoraObjectResultMethod
{
	LumoraObjectMethod head;
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	uint32_t skipBase;
	uint32_t stopWhen;
	uint32_t closeScopeAfterCall;
	uint32_t unused;
} LumoraObjectResultMethod;

/* Ids 5 and 6: reads and writes of the object's Lua properties. */
typedef struct LumoraObjectPropertyMethod
{
	LumoraObjectMethod head;
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	uint32_t skipBase;
	uint32_t alwaysContinue;
	uint32_t continueOnlyIfPushed;
	uint32_t unused;
} LumoraObjectPropertyMethod;

/* The third argument of every push: a method list, or (useRef non-zero) a registry
   reference to a stream that LumoraObjectsBuildMethodStream made. */
typedef struct LumoraObjectPushParams
{
	union
	{
		const LumoraObjectMethod* methods;
		int32_t ref;
	} source;
	uint32_t useRef;
	uint32_t unused;
} LumoraObjectPushParams;

/* Builds a stream from a method list and answers a registry reference to it (the caller's,
   to release with luaL_unref), or -1 after logging why the list was refused. */
LUMORA_API int LumoraObjectsBuildMethodStream( struct lua_State* L, const LumoraObjectMethod* methods );

/* Each creates one object through the display library's own constructor of its kind, with
   the Lua values on the stack as the constructor's arguments, and answers 1 with the object
   alone on the stack; 0 with an empty stack when the stream or the arguments were refused.
   A Lua error of the constructor or of the creation callback propagates. */
LUMORA_API int LumoraObjectsPushCircle( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushContainer( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushEmbossedText( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushEmitter( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushGroup( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushImage( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushImageRect( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushLine( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushMesh( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushPolygon( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushRect( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushRoundedRect( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushSnapshot( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushSprite( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );
LUMORA_API int LumoraObjectsPushText( struct lua_State* L, void* userData, const LumoraObjectPushParams* params );

/* Handle functions. None takes the Lua state; each answers 0 (or a null handle) when a
   handle names nothing: stale, of another kind or from a closed scope. "object" accepts
   any display object's handle, "group" only a group's (containers and stages included).
   A slot is a handle that LumoraObjectGetAvailableSlot reserved in the innermost scope;
   a query fills it only while that scope is still the innermost one. */

/* Marks the scene of the object's stage for redraw; 1 when the handle named an object. */
LUMORA_API int LumoraObjectInvalidate( LumoraObjectHandle object );
/* Reserves a slot in the innermost live scope (eight slots per scope). */
LUMORA_API LumoraObjectHandle LumoraObjectGetAvailableSlot( void );
/* Fills slot with the object's parent (no object for a render-target root or an object
   in no group); 1 when the slot was filled. */
LUMORA_API int LumoraObjectGetParent( LumoraObjectHandle object, LumoraObjectHandle slot );
/* Fills slot with the group's child at index (0 first); 1 when the slot was filled. */
LUMORA_API int LumoraGroupObjectGetChild( LumoraObjectHandle group, int index, LumoraObjectHandle slot );
LUMORA_API int LumoraGroupObjectGetNumChildren( LumoraObjectHandle group );
/* Calls the object's message operation with the three values (a plug-in object hands
   them to its message callback); 1 when the handle named an object. */
LUMORA_API int LumoraObjectSendMessage( LumoraObjectHandle object, void* a, void* b, void* c );

#endif /* _LumoraObjects_H__ */
