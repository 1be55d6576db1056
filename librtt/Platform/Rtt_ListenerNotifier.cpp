#include "Platform/Rtt_ListenerNotifier.h"

#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_Scheduler.h"

namespace Rtt
{

namespace
{

// A queued listener call: owns its event.
class ListenerDispatchTask : public SchedulerTask
{
	public:
		ListenerDispatchTask( const std::shared_ptr< ListenerNotifier::Link >& link, MEvent* event, int ref )
		:	fLink( link ),
			fEvent( event ),
			fRef( ref )
		{
		}

		~ListenerDispatchTask() override
		{
			delete fEvent;
		}

		void operator()( Scheduler& ) override
		{
			ListenerNotifier* notifier = fLink->notifier.load( std::memory_order_acquire );
			if ( notifier ) { notifier->DispatchScheduled( *fEvent, fRef ); }
		}

	private:
		std::shared_ptr< ListenerNotifier::Link > fLink;
		MEvent* fEvent;
		int fRef;
};

} // namespace

ListenerNotifier::ListenerNotifier( const LuaStateHandle& handle, bool keepListener )
:	fHandle( handle ),
	fStateOpen( LuaStateSentinel::Acquire( handle.Dereference() ) ),
	fRuntime( LuaContext::GetRuntime( handle.Dereference() ) ),
	fListenerRef( LUA_NOREF ),
	fKeepListener( keepListener ),
	fLink( std::make_shared< Link >( this ) )
{
}

ListenerNotifier::~ListenerNotifier()
{
	fLink->notifier.store( nullptr, std::memory_order_release );
	ReleaseListener();
}

void
ListenerNotifier::SetListener( lua_State* L, int index )
{
	ReleaseListener();
	if ( ! L || ! GetLuaState() ) { return; }
	if ( lua_isfunction( L, index ) || lua_istable( L, index ) )
	{
		lua_pushvalue( L, index );
		SetListenerRef( luaL_ref( L, LUA_REGISTRYINDEX ) );
	}
}

void
ListenerNotifier::ReleaseListener()
{
	int ref = fListenerRef.exchange( LUA_NOREF, std::memory_order_relaxed );
	lua_State* L = GetLuaState();
	if ( L && LUA_NOREF != ref )
	{
		luaL_unref( L, LUA_REGISTRYINDEX, ref );
	}
}

void
ListenerNotifier::CallListener( const char* eventName, const MEvent& event )
{
	lua_State* L = GetLuaState();
	int ref = GetListenerRef();
	if ( ! L || LUA_NOREF == ref ) { return; }

	int top = lua_gettop( L );
	lua_rawgeti( L, LUA_REGISTRYINDEX, ref );
	int narg = 0;
	if ( lua_isfunction( L, -1 ) )
	{
		narg = 1;
	}
	else if ( lua_istable( L, -1 ) )
	{
		// A missing method is called as nil: the failure is reported like any listener error.
		// A lookup that raised was reported as the listener's error: nothing to call.
		if ( ! Lua::PushListenerMethod( L, -1, eventName ? eventName : event.Name() ) )
		{
			if ( ! fKeepListener ) { ReleaseListener(); }
			lua_settop( L, top );
			return;
		}
		lua_insert( L, -2 ); // method, table
		narg = 2;
	}
	else
	{
		lua_settop( L, top );
		return;
	}

	// A one-shot listener is dropped before its call, so a listener that fails, or that
	// schedules again, is not called twice.
	if ( ! fKeepListener ) { ReleaseListener(); }

	event.Push( L );
	LuaContext::DoCall( L, narg, 0 );
	lua_settop( L, top );
}

void
ListenerNotifier::ScheduleDispatch( MEvent* event, int ref )
{
	if ( ! event ) { return; }

	int listener = ( LUA_NOREF != ref ) ? ref : GetListenerRef();
	if ( LUA_NOREF != listener && fRuntime && LuaStateSentinel::IsOpen( fStateOpen ) )
	{
		fRuntime->GetScheduler().Append( new ListenerDispatchTask( fLink, event, ref ) );
	}
	else
	{
		delete event;
	}
}

void
ListenerNotifier::DispatchScheduled( const MEvent& event, int ref )
{
	if ( LUA_NOREF == ref )
	{
		CallListener( event.Name(), event );
		return;
	}

	int own = fListenerRef.exchange( ref, std::memory_order_relaxed );
	CallListener( event.Name(), event );
	// The notifier's own listener comes back unless the call set a new one (a listener that
	// starts the next session): the override, or LUA_NOREF when the call released it, is
	// what it replaces.
	int left = fListenerRef.load( std::memory_order_relaxed );
	if ( left == ref || LUA_NOREF == left ) { fListenerRef.store( own, std::memory_order_relaxed ); }
}

} // namespace Rtt
