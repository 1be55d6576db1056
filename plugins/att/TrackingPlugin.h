// The "plugin.att" Lua module: the tracking permission's status (the library's "status"
// key), a request for it whose answer arrives later as an "att" event, and the
// advertising identifier. It answers from the host's simulated tracking service.
#ifndef _TrackingPlugin_H__
#define _TrackingPlugin_H__

#include "Lua/Rtt_LumoraLua.h"

namespace Lumora
{
namespace Tracking
{

// The text of a status value: 0 to 3 name the four answers, any other value (and every
// status on a system without tracking permission) is "unavailable".
const char* StatusName( int status );

} // namespace Tracking
} // namespace Lumora

LUMORA_API int luaopen_plugin_att( lua_State* L );

#endif // _TrackingPlugin_H__
