/* The exported C interface through which plug-ins supply textures, extend the renderer
   (state blocks, custom commands, named uniforms, vertex component writers) and use the
   engine's matrix helpers. Every function checks its arguments and answers 0 (or null) for bad
   ones; none crashes on a plug-in's bad input. Main thread only. */
#ifndef _Rtt_LumoraGraphics_H__
#define _Rtt_LumoraGraphics_H__

#include "Lua/Rtt_LumoraExport.h"
#include "renderer/LumoraGraphicsTypes.h"

#include <stdint.h>

struct lua_State;

#ifdef __cplusplus
extern "C" {
#endif

/* External textures: a texture whose pixels the plug-in supplies. Every callback gets the
   user value given to LumoraExternalPushTexture, which must stay valid until finalize. */
typedef unsigned int ( *LumoraExternalSize )( void* userData );
typedef const void* ( *LumoraExternalRequestBitmap )( void* userData );
typedef void ( *LumoraExternalNotify )( void* userData );
typedef int ( *LumoraExternalFormat )( void* userData );
typedef int ( *LumoraExternalGetField )( struct lua_State* L, const char* key, void* userData );

/* The callback block (64 bytes). Formats: 1 one byte per pixel (mask), 2 three bytes (r, g,
   b), anything else (and no format callback) four bytes (r, g, b, a). Rows are top to
   bottom without padding. */
typedef struct LumoraExternalTextureSource
{
	uintptr_t size; /* 0: must be 64 */
	LumoraExternalSize width; /* 8: required */
	LumoraExternalSize height; /* 16: required */
	LumoraExternalRequestBitmap requestBitmap; /* 24: required; the pixels, kept until release */
	LumoraExternalNotify releaseBitmap; /* 32: the pixels are no longer read */
	LumoraExternalFormat format; /* 40 */
	LumoraExternalNotify finalize; /* 48: the texture is going away; called once at most */
	LumoraExternalGetField getField; /* 56: values pushed for keys the texture does not know */
} LumoraExternalTextureSource;

/* Makes a texture named "lumora://exTex_<n>" and pushes its Lua texture object (answer 1);
   a block of another size or without the required callbacks logs an error and pushes
   nothing (answer 0). */
LUMORA_API int LumoraExternalPushTexture( struct lua_State* L, const LumoraExternalTextureSource* source,
	void* userData );
/* The user value of the external texture at stack index 1; null for anything else. */
LUMORA_API void* LumoraExternalGetUserData( struct lua_State* L );
/* Bytes per pixel of a format code: 1 for 1, 3 for 2, 4 for anything else. */
LUMORA_API int LumoraExternalFormatBPP( int format );

/* Renderer extensions. Renderer and command-buffer handles are those given to plug-in
   callbacks (state blocks, custom commands, effect data types); they are valid only during
   the call that got them, and a stale, forged or null handle is refused. Ids are 1-based. */

/* Answers value unchanged: a plug-in's check that the engine's interface is present. */
LUMORA_API int LumoraVerify( int value );
/* Asks the display of L's game to draw the next frame even though nothing else changed. */
LUMORA_API int LumoraRendererInvalidate( struct lua_State* L );

/* A state block: bytes the renderer keeps, which plug-ins write while drawing. Before the
   next drawable, every block whose bytes changed is handed to its stateDirty function (in
   registration order); at the end of a frame every block that differs from its defaults is
   handed to its restore function (stateDirty when none) with restoring set, again in
   registration order. Register refuses a null block, a size of 0 or above 1 MiB and a
   block without stateDirty, leaving *id untouched. */
LUMORA_API int LumoraRendererRegisterStateBlock( struct lua_State* L, const LumoraStateBlock* block, uint32_t* id );
/* Sets *size to the block's size and copies min(block size, *size given) bytes into
   destination unless it is null. */
LUMORA_API int LumoraRendererReadStateBlock( LumoraRendererHandle renderer, uint32_t id, void* destination,
	uint32_t* size );
/* Copies min(block size, size) bytes of source into the block (nothing for size 0). */
LUMORA_API int LumoraRendererWriteStateBlock( LumoraRendererHandle renderer, uint32_t id, const void* source,
	uint32_t size );

/* A custom command: its writer fills the payload when it is issued (without a writer the
   given bytes are copied), its reader runs when the frame is executed. */
LUMORA_API int LumoraRendererRegisterCommand( struct lua_State* L, const LumoraCommand* command, uint32_t* id );
/* Issues the command with a payload of size bytes (at most 1 MiB). */
LUMORA_API int LumoraRendererIssueCommand( LumoraRendererHandle renderer, uint32_t id, const void* data,
	uint32_t size );

/* Where the command buffer's bytes start while it executes (null for a bad handle):
   payloads can be named by their offset from it. */
LUMORA_API const void* LumoraCommandBufferGetBaseAddress( LumoraCommandBufferHandle commandBuffer );

/* A uniform value for LumoraCommandBufferWriteNamedUniform: an address, or with
   isOffset set an offset from the command buffer's base address. */
typedef struct LumoraUniformValue
{
	uint64_t value; /* 0 */
	uint32_t isOffset; /* 8 */
} LumoraUniformValue;

/* Writes size bytes at the value's address into the uniform of that name of the program
   bound at that point of the frame (from a command's reader). Answers 1 when the program has
   the uniform, 0 when it has not (or no program is bound, or the name is 64 characters or
   longer). A missing uniform is warned about, except in commands issued by a state block's
   restore at the end of a frame: those run against whatever program drew last and skip one
   without the uniform silently. */
LUMORA_API int LumoraCommandBufferWriteNamedUniform( LumoraCommandBufferHandle commandBuffer, const char* name,
	const LumoraUniformValue* value, uint32_t size );

/* Adds a writer of one vertex component (or group) while vertices are copied for drawing:
   only during an effect data type's draw callbacks, and only for the draws they make. Names:
   "position" (x, y, z floats at 0), "texCoord" (u, v, q floats at 12), "color" (r, g, b, a
   bytes at 24), "userData" (ux, uy, uz, uw floats at 28), or one component: x y z u v q
   (floats), r g b a (bytes), ux uy uz uw (floats). The writer's source is context. With
   last the writer runs after all others; otherwise it replaces the earlier writers for its
   components. */
LUMORA_API int LumoraGeometrySetComponentWriter( LumoraRendererHandle renderer, const char* name,
	LumoraGeometryWriterFunction writer, const void* context, int last );

/* 4 x 4 matrices of 16 floats, column-major: row r, column c at index 4c + r. Each answers
   1, or 0 when a pointer is null or the parameters give no matrix (out untouched). */
LUMORA_API int LumoraMultiplyMatrix4x4( const float* a, const float* b, float* out );
LUMORA_API int LumoraCreateViewMatrix( const float* eye, const float* center, const float* up, float* out );
LUMORA_API int LumoraCreateOrthoMatrix( float left, float right, float bottom, float top, float zNear, float zFar,
	float* out );
LUMORA_API int LumoraCreatePerspectiveMatrix( float fovy, float aspect, float zNear, float zFar, float* out );

#ifdef __cplusplus
} /* extern "C" */

static_assert( sizeof( LumoraExternalTextureSource ) == 64, "the callback block is 64 bytes" );
static_assert( sizeof( LumoraUniformValue ) == 16, "uniform values are 16 bytes" );
#endif

#endif /* _Rtt_LumoraGraphics_H__ */
