// The network library's native half: request_native (the parsed parameter table becomes
// one transfer of the transport), cancel, getConnectionStatus and setStatusListener, and
// the "networkRequest" events of each request on the main thread.
#ifndef _NetworkLibrary_H__
#define _NetworkLibrary_H__

#include "LumoraLuaLibrary.h"

LUMORA_API int luaopen_network( lua_State* L );
// Pushes the library's Lua half (the chunk "network") as a function.
LUMORA_API int LumoraPluginLuaLoad_network( lua_State* L );

#endif // _NetworkLibrary_H__
