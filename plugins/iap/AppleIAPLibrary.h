// The "plugin.apple.iap" Lua module over the host's simulated purchase service: product
// lists, purchases (several of one product counted into one payment's quantity), restores,
// finishing transactions, App Store purchases handed to the game, and the receipt. Its
// observer is one more observer of the simulated payment queue; every event reaches Lua at
// a main-queue turn, in a protected call on the main state.
#ifndef _AppleIAPLibrary_H__
#define _AppleIAPLibrary_H__

#include "Lua/Rtt_LumoraLua.h"

LUMORA_API int luaopen_plugin_apple_iap( lua_State* L );

#endif // _AppleIAPLibrary_H__
