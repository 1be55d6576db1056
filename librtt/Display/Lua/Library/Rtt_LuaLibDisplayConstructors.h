// The display library table: its object constructors, its defaults, the current stage
// and the status-bar and reference-point constants.
#ifndef _Rtt_LuaLibDisplayConstructors_H__
#define _Rtt_LuaLibDisplayConstructors_H__

struct lua_State;

namespace Rtt
{

class Display;

class LuaLibDisplayConstructors
{
	public:
		// Builds the library table on display (each function keeps it as its upvalue),
		// sets the constants, stores the table in the global "display" and leaves it on
		// the stack. Answers 1.
		static int Open( lua_State* L, Display& display );

		// The bases of the constant handles (status-bar modes, reference points).
		static const void* StatusBarBase();
		static const void* ReferencePointBase();
};

} // namespace Rtt

#endif // _Rtt_LuaLibDisplayConstructors_H__
