/* The exported C interface through which plug-ins supply textures and use the engine's
   matrix helpers. Every function checks its arguments and answers 0 (or null) for bad
   ones; none crashes on a plug-in's bad input. Main thread only. */
#ifndef _Rtt_LumoraGraphics_H__
#define _Rtt_LumoraGraphics_H__

#include "Lua/Rtt_LumoraExport.h"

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
#endif

#endif /* _Rtt_LumoraGraphics_H__ */
