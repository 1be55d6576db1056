/* The exported C interface through which plug-ins extend shader effects: effect data types
   (callbacks run when an effect's parameters are read or written and around its draws),
   shell transforms (rewrites of the shader sources before they compile), the detail pairs
   of an effect and vertex extensions (extra per-vertex data). Every function answers 1 on
   success and 0 on failure; none raises a Lua error. */
#ifndef _Rtt_LumoraShader_H__
#define _Rtt_LumoraShader_H__

#include "Lua/Rtt_LumoraExport.h"
#include "renderer/LumoraGraphicsTypes.h"

#include <stdint.h>

struct lua_State;

#ifdef __cplusplus
extern "C" {
#endif

/* Handles (shader, renderer, render data) are valid only during the call that gets them.
   `extra` is the zero-filled block of `extraSize` bytes that each use of the effect owns. */
typedef int ( *LumoraEffectDataIndex )( const char* name ); /* index of a parameter, negative: unknown */
typedef int ( *LumoraEffectGetData )( struct lua_State* L, int index, void* extra, int* error ); /* values pushed */
typedef int ( *LumoraEffectSetData )( struct lua_State* L, int index, int valueIndex, void* extra, int* dirty,
	int* error ); /* non-zero: taken */
typedef void ( *LumoraEffectDetach )( const void* shader, void* extra );
typedef void ( *LumoraEffectPrepare )( const void* shader, void* extra, const void* renderData, int width, int height,
	int version );
typedef void ( *LumoraEffectDraw )( const void* shader, void* extra, const void* renderer, const void* renderData );

/* An effect data type (96 bytes); effects name it in their `dataType` key. */
typedef struct LumoraEffectDataType
{
	uint32_t size; /* 0: must be 96 */
	uint32_t skipsDraw; /* 4: non-zero: the effect draws nothing of its own (before and after draw still run) */
	uint32_t extraSize; /* 8: bytes of per-use data */
	uint32_t reserved; /* 12 */
	LumoraEffectDataIndex getDataIndex; /* 16: parameter names of the type: index 0 is the effect's parameter index 4 */
	LumoraEffectGetData getData; /* 24 */
	LumoraEffectSetData setData; /* 32: `dirty` comes in as 1; left set, the object redraws */
	LumoraEffectDetach detach; /* 40: the use of the effect ends */
	LumoraEffectPrepare prepare; /* 48: its program is chosen for an object of that pixel size */
	LumoraEffectDraw beforeDraw; /* 56 */
	LumoraEffectDraw afterDraw; /* 64 */
	void* reserved2[3]; /* 72 */
} LumoraEffectDataType;

LUMORA_API int LumoraShaderRegisterEffectDataType( struct lua_State* L, const char* name, const LumoraEffectDataType* type );
LUMORA_API int LumoraShaderUnregisterEffectDataType( struct lua_State* L, const char* name );

/* The block's `size` must be 48 and its `begin` set. */
LUMORA_API int LumoraShaderRegisterShellTransform( struct lua_State* L, const char* name, const LumoraShellTransform* transform );
LUMORA_API int LumoraShaderUnregisterShellTransform( struct lua_State* L, const char* name );

/* The detail pair at index of the shader's effect. */
LUMORA_API int LumoraShaderGetEffectDetail( const void* shader, int index, LumoraShellTransformDetail* detail );

/* Draws the render data with the shader's own programs through the renderer, without the
   callbacks of its data type: how a type that skips the effect's draw draws it itself. The
   handles are those given to the draw callbacks. */
LUMORA_API int LumoraShaderRawDraw( const void* shader, const void* renderData, const void* renderer );
/* The program version the render data would draw with: the masks it is drawn under (one
   more when it has a mask of its own), 4 in wireframe; -1 for bad handles or too many masks. */
LUMORA_API int LumoraShaderGetVersion( const void* renderData, const void* renderer );

/* Vertex extensions (LumoraGeometryRegisterVertexExtension) are declared in
   Lua/Rtt_LumoraExport.h, included above. */

#ifdef __cplusplus
} /* extern "C" */

static_assert( sizeof( LumoraEffectDataType ) == 96, "effect data types are 96 bytes" );
#endif

#endif /* _Rtt_LumoraShader_H__ */
