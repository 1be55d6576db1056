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

/* Native values: what native code exchanges with Lua outside the Lua stack (null, boolean,
   number, string, data, array, dictionary). A value made by a New function or by
   LumoraLuaCreateDictionary belongs to the caller, who frees it with LumoraNativeValueDelete;
   Append and SetForKey take ownership of the element or value they are given (also when
   they answer 0). Values answered by GetElement and GetForKey belong to their container. */
typedef struct LumoraNativeValue LumoraNativeValue;
enum
{
	LumoraNativeValueNull = 0,
	LumoraNativeValueBoolean,
	LumoraNativeValueNumber,
	LumoraNativeValueString,
	LumoraNativeValueData,
	LumoraNativeValueArray,
	LumoraNativeValueDictionary
};

/* The table at index as a dictionary (keys and values converted, pairs that cannot be
   expressed left out); NULL when index names no table. */
LUMORA_API LumoraNativeValue* LumoraLuaCreateDictionary( lua_State* L, int index );
/* Pushes the value (strings, booleans, numbers, arrays, dictionaries with their string
   keys); answers the count of values pushed, 0 for null and data. */
LUMORA_API int LumoraLuaPushValue( lua_State* L, const LumoraNativeValue* value );

LUMORA_API LumoraNativeValue* LumoraNativeValueNew( int type );
LUMORA_API LumoraNativeValue* LumoraNativeValueNewNumber( double number );
LUMORA_API LumoraNativeValue* LumoraNativeValueNewBoolean( int boolean );
LUMORA_API LumoraNativeValue* LumoraNativeValueNewString( const char* text, size_t length );
/* A platform image: data holding an encoded PNG or JPEG picture (bytes copied); NULL for
   NULL bytes. */
LUMORA_API LumoraNativeValue* LumoraNativeValueNewImage( const void* bytes, size_t length );
LUMORA_API void LumoraNativeValueDelete( LumoraNativeValue* value );
LUMORA_API int LumoraNativeValueGetType( const LumoraNativeValue* value );
LUMORA_API double LumoraNativeValueGetNumber( const LumoraNativeValue* value );
LUMORA_API const char* LumoraNativeValueGetString( const LumoraNativeValue* value, size_t* length );
LUMORA_API size_t LumoraNativeValueCount( const LumoraNativeValue* value );
/* Arrays: the element at position; dictionaries: the value of the entry at position (entries
   in insertion order, as Count counts them), whose key GetKey answers. NULL past the end. */
LUMORA_API const LumoraNativeValue* LumoraNativeValueGetElement( const LumoraNativeValue* value, size_t position );
LUMORA_API const LumoraNativeValue* LumoraNativeValueGetKey( const LumoraNativeValue* dictionary, size_t position );
LUMORA_API const LumoraNativeValue* LumoraNativeValueGetForKey( const LumoraNativeValue* value, const char* key );
LUMORA_API int LumoraNativeValueAppend( LumoraNativeValue* array, LumoraNativeValue* element );
LUMORA_API int LumoraNativeValueSetForKey( LumoraNativeValue* dictionary, const char* key, LumoraNativeValue* value );

/* Pushes a new image object in the current stage, made from a platform image (data
   holding an encoded PNG or JPEG picture, as a file reference of type "image" converts to)
   as display.newImage makes one from a file. Answers 1; answers 0 and pushes nothing for a
   null image, a value that is not data, bytes that are no picture, or when no object could
   be made. */
LUMORA_API int LumoraLuaPushImage( lua_State* L, const LumoraNativeValue* image );

/* Application delegates of plug-ins. A plug-in names its delegate class NAME in the
   settings' LumoraDelegates list and exports
       int LumoraAppDelegateNew_NAME( LumoraAppDelegateCallbacks* out );
   which fills out and answers 1 (0: no delegate). The engine then sends it the
   application's messages by name, in the order it receives them: "willLoadMain:",
   "didLoadMain:", "application:didFinishLaunchingWithOptions:" (argument: the launch
   options), "applicationDidBecomeActive:", "applicationWillResignActive:",
   "applicationDidEnterBackground:", "applicationWillEnterForeground:",
   "applicationDidReceiveMemoryWarning:", "application:openURL:options:" (argument: a
   dictionary holding "url"), "applicationWillTerminate:". Only the messages for which
   respondsTo answers non-zero are sent. execute serves the command "pushLaunchArgKey"
   (push a string key, answer the count pushed) and "pushLaunchArgValue" (param: the launch
   options; push the value, answer the count): the pair becomes an entry of the game's
   launch arguments; once the main chunk loaded it also gets "didLoadMain:" with the main
   state as L (LumoraLuaGetContext(L) is the runtime context). The notification services
   send "application:didReceiveLocalNotification:" (argument: "notification", the local
   notification's dictionary, and "applicationState", 0 active, 1 inactive, 2 background),
   "application:didReceiveRemoteNotification:" ("userInfo", the payload, and
   "applicationState"), "application:didRegisterForRemoteNotificationsWithDeviceToken:"
   ("deviceToken", data) and "application:didFailToRegisterForRemoteNotificationsWithError:"
   ("error", the description); the launch options hold a launch notification under
   "UIApplicationLaunchOptionsLocalNotificationKey" or
   "UIApplicationLaunchOptionsRemoteNotificationKey". release (optional) is called once when the application ends. */
typedef struct LumoraAppDelegateCallbacks
{
	void* context;
	int ( *respondsTo )( void* context, const char* message );
	int ( *receive )( void* context, const char* message, const LumoraNativeValue* argument );
	int ( *execute )( void* context, lua_State* L, const char* command, const LumoraNativeValue* param );
	void ( *release )( void* context );
} LumoraAppDelegateCallbacks;

typedef int ( *LumoraAppDelegateFactory )( LumoraAppDelegateCallbacks* out );

#endif /* _Rtt_LumoraLua_H__ */
