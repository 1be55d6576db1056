// The "plugin.att" Lua module: the tracking permission's status (the library's "status"
// key), a request for it whose answer arrives later as an "att" event, and the
// advertising identifier. It answers from the host's simulated tracking service.
#ifndef _TrackingPlugin_H__
#define _TrackingPlugin_H__

#include "Lua/Rtt_LumoraLua.h"

LUMORA_API int luaopen_plugin_att( lua_State* L );

#endif // _TrackingPlugin_H__
