/* The engine's exported Lua C interface for plug-ins. Every function forwards to the
   engine operation of the same name (Rtt::Lua). */
#ifndef _Rtt_LumoraLua_H__
#define _Rtt_LumoraLua_H__

#include "Lua/Rtt_LumoraExport.h"

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
	#include <lua.hpp>
#else
	#include <lua.h>
	#include <lauxlib.h>
#endif

/* A listener reference: a heap pair {registry index, reference}. Null means no listener. */
typedef struct LumoraLuaRefRecord* LumoraLuaRef;

LUMORA_API lua_State* LumoraLuaGetLumoraThread( lua_State* L );
LUMORA_API lua_State* LumoraLuaNew( int flags );
LUMORA_API void LumoraLuaDelete( lua_State* L );
LUMORA_API int LumoraLuaNormalize( lua_State* L, int index );

LUMORA_API void LumoraLuaInitializeContext( lua_State* L, void* context, const char* metatableName );
LUMORA_API void* LumoraLuaGetContext( lua_State* L );

LUMORA_API LumoraLuaRef LumoraLuaNewRef( lua_State* L, int index );
LUMORA_API void LumoraLuaDeleteRef( lua_State* L, LumoraLuaRef ref );
LUMORA_API int LumoraLuaEqualRef( lua_State* L, LumoraLuaRef ref, int index );

LUMORA_API void LumoraLuaNewEvent( lua_State* L, const char* eventName );
LUMORA_API void LumoraLuaDispatchEvent( lua_State* L, LumoraLuaRef listener, int nresults );
LUMORA_API void LumoraLuaDispatchRuntimeEvent( lua_State* L, int nresults );
LUMORA_API int LumoraLuaIsListener( lua_State* L, int index, const char* eventName );
LUMORA_API void LumoraLuaPushRuntime( lua_State* L );
LUMORA_API void LumoraLuaRuntimeDispatchEvent( lua_State* L, int index );

LUMORA_API void LumoraLuaNewGCMetatable( lua_State* L, const char* name, lua_CFunction gc );
LUMORA_API void LumoraLuaNewMetatable( lua_State* L, const char* name, const luaL_Reg* list );
LUMORA_API void LumoraLuaInitializeGCMetatable( lua_State* L, const char* name, lua_CFunction gc );
LUMORA_API void LumoraLuaInitializeMetatable( lua_State* L, const char* name, const luaL_Reg* list );

LUMORA_API void LumoraLuaPushUserdata( lua_State* L, void* p, const char* metatableName );
LUMORA_API void* LumoraLuaToUserdata( lua_State* L, int index );
LUMORA_API void* LumoraLuaCheckUserdata( lua_State* L, int index, const char* metatableName );

LUMORA_API void LumoraLuaRegisterModuleLoader( lua_State* L, const char* name, lua_CFunction loader, int nupvalues );
LUMORA_API void LumoraLuaRegisterModuleLoaders( lua_State* L, const luaL_Reg* list, int nupvalues );
LUMORA_API int LumoraLuaOpenModule( lua_State* L, lua_CFunction opener );
LUMORA_API void LumoraLuaInsertPackageLoader( lua_State* L, lua_CFunction loader, int index );

LUMORA_API lua_CFunction LumoraLuaGetErrorHandler( void );
LUMORA_API void LumoraLuaSetErrorHandler( lua_CFunction handler );

LUMORA_API int LumoraLuaDoCall( lua_State* L, int narg, int nresults );
LUMORA_API int LumoraLuaDoBuffer( lua_State* L, lua_CFunction loader, lua_CFunction pusher );
LUMORA_API int LumoraLuaDoFile( lua_State* L, const char* path, int narg, int clear );
LUMORA_API int LumoraLuaPushModule( lua_State* L, const char* name );

LUMORA_API void LumoraLuaLog( lua_State* L, const char* format, ... );
LUMORA_API void LumoraLuaLogV( lua_State* L, const char* format, va_list args );
LUMORA_API void LumoraLuaLogPrefix( lua_State* L, const char* prefix, const char* format, ... );
LUMORA_API void LumoraLuaLogPrefixV( lua_State* L, const char* prefix, const char* format, va_list args );
LUMORA_API void LumoraLuaWarning( lua_State* L, const char* format, ... );
LUMORA_API void LumoraLuaError( lua_State* L, const char* format, ... );

LUMORA_API int LumoraLuaPropertyToJSON( lua_State* L, int index, const char* key, char* buffer, size_t size, int offset );

#endif /* _Rtt_LumoraLua_H__ */
