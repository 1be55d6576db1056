// The "audio" Lua library: sound handles, the 32 mixing channels (Lua numbers 1..32) with
// loops, time limits, fades and a completion listener, volumes, reservation, position and
// state per channel or for all channels, and the audio session's properties. A thin layer
// over the shared PlatformOpenALPlayer; opening it opens the "al" library too.
#ifndef _Rtt_LuaLibAudio_H__
#define _Rtt_LuaLibAudio_H__

struct lua_State;

namespace Rtt
{

class Runtime;

class LuaLibAudio
{
	public:
		static void Open( lua_State* L, Runtime& runtime );
		static int Open( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibAudio_H__
