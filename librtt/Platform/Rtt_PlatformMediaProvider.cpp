#include "Platform/Rtt_PlatformMediaProvider.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_EventFields.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

// The completion of a session that showed nothing.
class UnansweredCompletionEvent : public CompletionEvent
{
	public:
		int Push( lua_State* L ) const override
		{
			int pushed = CompletionEvent::Push( L );
			EventFields::SetBoolean( L, "completed", false );
			return pushed;
		}
};

} // namespace

PlatformMediaProvider::PlatformMediaProvider( const LuaStateHandle& handle )
:	ListenerNotifier( handle, false ),
	fSuspendedRuntime( nullptr ),
	fProperties( 0 )
{
}

PlatformMediaProvider::~PlatformMediaProvider()
{
}

void
PlatformMediaProvider::SetProperty( int mask, bool on )
{
	fProperties = on ? ( fProperties | mask ) : ( fProperties & ~mask );
}

void
PlatformMediaProvider::SuspendRuntime( Runtime& runtime )
{
	fSuspendedRuntime = &runtime;
	if ( fProperties >= 0 )
	{
		runtime.Suspend();
	}
}

void
PlatformMediaProvider::EndSession()
{
	if ( fSuspendedRuntime && fProperties >= 0 )
	{
		fSuspendedRuntime->Resume();
	}
	fSuspendedRuntime = nullptr;
	ReleaseListener();
}

void
PlatformMediaProvider::DispatchCompletion( AddPropertiesCallback addProperties, void* data )
{
	lua_State* L = GetLuaState();
	int ref = GetListenerRef();
	if ( L && LUA_NOREF != ref )
	{
		int top = lua_gettop( L );
		lua_rawgeti( L, LUA_REGISTRYINDEX, ref );
		int narg = 0;
		if ( lua_isfunction( L, -1 ) )
		{
			narg = 1;
		}
		else if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, "completion" );
			lua_insert( L, -2 ); // method, table
			narg = 2;
		}

		// One-shot: the session's listener and runtime are taken before the call, so that a
		// listener that starts the next session keeps that one; the runtime resumes after it.
		ReleaseListener();
		Runtime* suspended = fSuspendedRuntime;
		bool resume = fProperties >= 0;
		fSuspendedRuntime = nullptr;
		if ( narg > 0 )
		{
			CompletionEvent event;
			event.Push( L );
			if ( addProperties ) { addProperties( L, data ); }
			LuaContext::DoCall( L, narg, 0 );
		}
		lua_settop( L, top );
		if ( suspended && resume ) { suspended->Resume(); }
		return;
	}
	EndSession();
}

void
PlatformMediaProvider::Refuse( int listenerRef )
{
	if ( LUA_NOREF == listenerRef ) { return; }
	ScheduleDispatch( new UnansweredCompletionEvent, listenerRef );
}

void
PlatformMediaProvider::EndSessionUnanswered()
{
	// The listener is taken before the session ends, which would release it.
	int ref = GetListenerRef();
	SetListenerRef( LUA_NOREF );
	EndSession();
	Refuse( ref );
}

void
PlatformVideoPlayer::Hook()
{
}

} // namespace Rtt
