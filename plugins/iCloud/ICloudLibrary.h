// The "plugin.iCloud" module: the key-value store, documents in the container's
// "Documents" folder and records, on the simulated cloud service ("cloud" in
// services.json). Arguments are checked on the calling thread and reported as warnings;
// results come back on the main thread as events to the call's listener.
#ifndef _ICloudLibrary_H__
#define _ICloudLibrary_H__

#include "Lua/Rtt_LumoraLua.h"

LUMORA_API int luaopen_plugin_iCloud( lua_State* L );

#endif // _ICloudLibrary_H__
