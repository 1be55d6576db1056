// The engine pointers of a state made by LuaContext::New, kept beside its record (the user
// data of its allocator function), where Lua cannot reach them. The registry entries that
// name some of them too are the game's to edit (debug.getregistry) and are never read back.
#ifndef _Rtt_LuaStateSlots_H__
#define _Rtt_LuaStateSlots_H__

#include "Lua/Rtt_LuaContext.h"

struct lua_State;

namespace Rtt
{

class MCriticalSection;

struct LuaStateSlots
{
	LuaStateRecord record; // first: the allocator's user data is the record's address
	lua_State* mainThread;
	const MCriticalSection* criticalSection; // the runtime's, null without one
	void* globalContext; // the plug-in context of LumoraLuaInitializeContext, or null
	bool moduleKindsMade; // LuaLibGuards made the state's table of module kinds
	lua_State* callingThread; // named by the innermost CallingThreadScope, else null

	// The slots of a state made by LuaContext::New, else null.
	static LuaStateSlots* Of( lua_State* L )
	{
		LuaStateRecord* record = LuaContext::GetRecord( L );
		return record ? reinterpret_cast< LuaStateSlots* >( record ) : nullptr;
	}
};

} // namespace Rtt

#endif // _Rtt_LuaStateSlots_H__
