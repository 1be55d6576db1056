// A Lua value (usually a listener) kept alive by a native object as a registry reference,
// together with a weak handle on its Lua state. Once the state has closed the resource calls
// nothing and releases nothing in Lua, so a native owner may outlive the state safely.
#ifndef _Rtt_LuaResource_H__
#define _Rtt_LuaResource_H__

#include "Lua/Rtt_LuaContext.h"

namespace Rtt
{

class MEvent;

class LuaResource
{
	public:
		// Copies the handle; when the state lives and index is not LUA_NOREF, takes a
		// registry reference to a copy of the value at index of the handle's own stack: only
		// for callers running on the main state (a C function called from a coroutine has
		// its arguments on the coroutine's stack, and takes the form below).
		LuaResource( const LuaStateHandle& handle, int index );
		// The value at index of the calling thread L (a coroutine of the handle's state:
		// its stack is not the main one, the registry is shared).
		LuaResource( const LuaStateHandle& handle, lua_State* L, int index );
		// Releases the reference while the state lives.
		~LuaResource();

		LuaResource( const LuaResource& ) = delete;
		LuaResource& operator=( const LuaResource& ) = delete;

	public:
		// The state, or null once it is closed.
		lua_State* GetLuaState() const { return fHandle.Dereference(); }

		// Pushes the listener and the event table: a function listener and the event (answers
		// 1), or a table listener's method named after the event, the table and the event
		// (answers 2; a missing method is pushed as nil, so the call fails and is reported).
		// Answers 0, pushing nothing, without a live state, a reference, or a listener of
		// one of those two types.
		int PushListenerAndEvent( const MEvent& event ) const;

		// Calls the listener with the event through LuaContext::DoCall, bracketed by the
		// platform's begin-work and end-work hooks of the state's runtime (unbracketed when
		// the state has none). Answers the call's status, 0 when there was nothing to call.
		int DispatchEvent( const MEvent& event ) const;

		// As DispatchEvent, leaving nresults results on the stack of GetLuaState() when
		// something was called (nils after a failed call). Answers the call's status; 0
		// with nothing pushed when there was nothing to call.
		int DispatchEventWithResults( const MEvent& event, int nresults ) const;

		// The pushes of PushListenerAndEvent without the event, on L (the event name picks
		// a table listener's method). Answers the count pushed.
		int PushListener( lua_State* L, const char* name ) const;

		// Pushes the referenced value; false (nothing pushed) without one.
		bool PushRef( lua_State* L ) const;

		// Stores a reference as it is (the caller gives up its own release of it).
		void SetRef( int ref ) { fRef = ref; }
		int GetRef() const { return fRef; }

	private:
		LuaStateHandle fHandle;
		int fRef;
};

} // namespace Rtt

#endif // _Rtt_LuaResource_H__
