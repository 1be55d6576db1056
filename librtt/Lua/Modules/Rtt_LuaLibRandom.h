// math.random and math.randomseed over a generator of the game's own: Lua's own pair draws
// from the C library's rand(), whose state anything in the process (the GL driver while it
// compiles shaders, the particle emitters) may advance, so a game's numbers would depend
// on what else ran. The generator is the C library's own algorithm in a private state,
// seeded with 1 at the start as rand() is, so a run that nothing else disturbed gives the
// same numbers as before. The functions take the same arguments and raise the same errors
// as Lua 5.1's; randomseed( n ) makes the sequence start again as it did after the same seed
// (and, as Lua's did, also seeds rand() for the engine parts that draw from it).
#ifndef _Rtt_LuaLibRandom_H__
#define _Rtt_LuaLibRandom_H__

struct lua_State;

namespace Rtt
{

class LuaLibRandom
{
	public:
		// Replaces math.random and math.randomseed (when the math library is open).
		static void Install( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibRandom_H__
