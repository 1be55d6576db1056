/* The engine's exported library framework for plug-ins: Lua libraries are tables that are
   instances of the Lua class "LumoraLibrary" (name, publisher id, version, revision),
   optionally backed by providers chosen by name and by an extension function that supplies
   further keys. The classes themselves are embedded Lua chunks ("LumoraPrototype",
   "LumoraLibrary", "LumoraProvider"); these functions build on them. Failures log an
   "ERROR: " line and leave the Lua stack as it was. */
#ifndef _Rtt_LumoraLibrary_H__
#define _Rtt_LumoraLibrary_H__

#include "Lua/Rtt_LumoraExport.h"

#include <stdarg.h>

#ifdef __cplusplus
	#include <lua.hpp>
#else
	#include <lua.h>
	#include <lauxlib.h>
#endif

/* The engine's default publisher id (used by the built-in libraries). */
#define LUMORA_DEFAULT_PUBLISHER_ID "org.lumora"

/* "LumoraLibrary" */
LUMORA_API const char* LumoraLibraryClassName( void );

/* Registers the module loaders of the framework's classes (once, while the engine libraries
   are opened). */
LUMORA_API void LumoraLibraryInitialize( lua_State* L );

/* A new library holding the functions (each with context as its upvalue when context is
   set) and the given fields. Leaves it on the stack and answers 1; answers 0 with the stack
   unchanged when the library class cannot be loaded or refuses the fields. */
LUMORA_API int LumoraLibraryNew( lua_State* L, const char* name, const char* publisherId, int version, int revision,
	const luaL_Reg* functions, void* context );

/* Calls factory (L), which pushes values and answers their count. When the top one is a
   library, the functions are added to it, it alone stays on the stack and the answer is 1;
   otherwise the pushed values are popped and the answer is 0. */
LUMORA_API int LumoraLibraryNewWithFactory( lua_State* L, lua_CFunction factory, const luaL_Reg* functions, void* context );

/* With a function on the stack top and a library at index: makes the function the
   library's extension. Pops the function in any case. */
LUMORA_API void LumoraLibrarySetExtension( lua_State* L, int index );

/* Registers the module "LumoraProvider.<libraryName>": a new provider base class. */
LUMORA_API void LumoraLibraryProviderDefine( lua_State* L, const char* libraryName );

/* Pushes a new provider {name, publisherId} of the library's provider class and answers 1;
   answers 0 (stack unchanged) on failure. */
LUMORA_API int LumoraLibraryProviderNew( lua_State* L, const char* libraryName, const char* providerName,
	const char* publisherId );

/* Pushes the library module's value for key; nil when an argument is null or the module
   cannot be loaded. */
LUMORA_API void LumoraLibraryPushProperty( lua_State* L, const char* libraryName, const char* key );

/* Calls the library's function (or method, with the library as first argument) with
   arguments and results described by signature (see LumoraLuaDoCall's signature calls).
   Stack indices among the arguments refer to the stack as the caller sees it. Answers the
   number of results pushed (0 when the function cannot be found). */
LUMORA_API int LumoraLibraryCallFunction( lua_State* L, const char* libraryName, const char* functionName,
	const char* signature, ... );
LUMORA_API int LumoraLibraryCallFunctionV( lua_State* L, const char* libraryName, const char* functionName,
	const char* signature, va_list args );
LUMORA_API int LumoraLibraryCallMethod( lua_State* L, const char* libraryName, const char* methodName,
	const char* signature, ... );
LUMORA_API int LumoraLibraryCallMethodV( lua_State* L, const char* libraryName, const char* methodName,
	const char* signature, va_list args );

/* The engine's build string. */
LUMORA_API const char* LumoraVersionBuildString( void );

/* The built-in stub libraries, found by the plug-in loader's symbol search. */
LUMORA_API int luaopen_ads( lua_State* L );
LUMORA_API int luaopen_analytics( lua_State* L );

#endif /* _Rtt_LumoraLibrary_H__ */
