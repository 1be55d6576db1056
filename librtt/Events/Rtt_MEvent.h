// The engine's events: every occurrence reported to the game is a native event object.
// The sender builds it (usually on its own stack), hands it to Runtime::DispatchEvent or
// dispatches it itself, and destroys it afterwards. An event knows its Lua name, how to
// write itself as a Lua event table, and where it is delivered.
//
// Events refer to the strings and objects their fields name and never own them.
#ifndef _Rtt_MEvent_H__
#define _Rtt_MEvent_H__

struct lua_State;

namespace Rtt
{

class Runtime;

class MEvent
{
	public:
		// The event's Lua name (a static string).
		virtual const char* Name() const = 0;

		// Pushes a new event table with its fields; answers the number of values pushed
		// (1). The plain push: {name = Name()}.
		virtual int Push( lua_State* L ) const;

		// Delivers the event. By default to the listeners of the global Runtime object
		// (Runtime:dispatchEvent), through a protected call.
		virtual void Dispatch( lua_State* L, Runtime& runtime ) const;

		virtual ~MEvent() {}

	public:
		// The pushes of the default dispatch without the call: the Runtime object's
		// dispatchEvent, the Runtime object, the pushed event and true (each listener is
		// called by itself). Answers the argument count, or 0 (pushing nothing) when the
		// global Runtime has no dispatchEvent.
		int PrepareDispatch( lua_State* L ) const;
};

} // namespace Rtt

#endif // _Rtt_MEvent_H__
