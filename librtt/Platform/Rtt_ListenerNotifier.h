// A holder of one Lua listener (a function, or a table whose method named after the event
// is called) for a native object, and the base of the platform objects that report to Lua:
// sound players, recorders, media providers.
//
// ScheduleDispatch is the one operation meant for other threads (the audio kit's completion
// callbacks): it hands the event to the Scheduler, which delivers it on the main thread in
// the next frame. Its checks are thread-safe: the open state is read from an atomic flag
// (LuaStateSentinel) and the listener reference is atomic. The caller must keep the
// notifier alive during the call itself; a notifier destroyed afterwards, before its queued
// events run, is simply skipped: those events are deleted unseen.
#ifndef _Rtt_ListenerNotifier_H__
#define _Rtt_ListenerNotifier_H__

#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaStateSentinel.h"

#include <atomic>
#include <memory>

namespace Rtt
{

class MEvent;
class Runtime;

class ListenerNotifier
{
	public:
		// What a queued dispatch task refers to: the notifier, cleared when it is destroyed.
		struct Link
		{
			std::atomic< ListenerNotifier* > notifier;
			explicit Link( ListenerNotifier* n ) : notifier( n ) {}
		};

	public:
		// Copies the handle (main thread); no listener yet. keepListener false: the
		// listener is released before its first call.
		ListenerNotifier( const LuaStateHandle& handle, bool keepListener );
		virtual ~ListenerNotifier();

		ListenerNotifier( const ListenerNotifier& ) = delete;
		ListenerNotifier& operator=( const ListenerNotifier& ) = delete;

	public:
		// Calls the listener with the event (a function with the event, a table's method
		// named eventName with the table and the event; any other value is not called)
		// through LuaContext::DoCall. Nothing without a reference or an open state.
		virtual void CallListener( const char* eventName, const MEvent& event );

	public:
		// Main thread. Releases the old listener, then keeps a reference to the value at
		// index when it is a function or a table (and the state is open).
		void SetListener( lua_State* L, int index );
		// Stores a registry reference as it is.
		void SetListenerRef( int ref ) { fListenerRef.store( ref, std::memory_order_relaxed ); }
		int GetListenerRef() const { return fListenerRef.load( std::memory_order_relaxed ); }
		bool HasListener() const { return LUA_NOREF != GetListenerRef(); }

		// Main thread: the state while the handle is valid, else null.
		lua_State* GetLuaState() const { return fHandle.Dereference(); }
		const LuaStateHandle& GetHandle() const { return fHandle; }

		// Main thread: unrefs the listener while the state is open; no listener afterwards.
		void ReleaseListener();

		bool IsKeepListener() const { return fKeepListener; }

		// Any thread. Takes the event (made with new). With a listener (ref when given,
		// else the notifier's own) and an open state, queues a task that calls it with the
		// event in the next frame; otherwise deletes the event at once.
		void ScheduleDispatch( MEvent* event, int ref = LUA_NOREF );

		// Any thread: the runtime whose scheduler takes this notifier's tasks while the
		// state is open, else null.
		Runtime* GetOpenRuntime() const { return LuaStateSentinel::IsOpen( fStateOpen ) ? fRuntime : nullptr; }

		// Main thread: what a queued task runs: with ref given, the notifier's listener is
		// replaced by it for this one call, then restored.
		void DispatchScheduled( const MEvent& event, int ref );

	private:
		LuaStateHandle fHandle;
		LuaStateSentinel::Flag fStateOpen;
		Runtime* fRuntime; // the runtime of the handle's state, whose scheduler gets the tasks
		std::atomic< int > fListenerRef;
		bool fKeepListener;
		std::shared_ptr< Link > fLink;
};

} // namespace Rtt

#endif // _Rtt_ListenerNotifier_H__
