#include "Platform/Rtt_PlatformMediaProvider.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_EventFields.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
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

namespace
{

struct CompletionFields
{
	PlatformMediaProvider::AddPropertiesCallback addProperties;
	void* data;
};

// Pushes the completion event with the session's fields (upvalue-free: arg 1 is the
// CompletionFields), inside a protected call since adding fields may call into the game.
int
PushCompletionEvent( lua_State* L )
{
	const CompletionFields* fields = static_cast< const CompletionFields* >( lua_touserdata( L, 1 ) );
	lua_settop( L, 0 );
	CompletionEvent event;
	event.Push( L );
	if ( fields && fields->addProperties ) { fields->addProperties( L, fields->data ); }
	lua_settop( L, 1 );
	return 1;
}

} // namespace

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
		else if ( lua_istable( L, -1 ) && Lua::PushListenerMethod( L, -1, "completion" ) )
		{
			// A table's method is read in a protected call: one whose lookup raised was
			// reported as the listener's error, and nothing is called.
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
			CompletionFields fields = { addProperties, data };
			lua_pushcfunction( L, &PushCompletionEvent );
			lua_pushlightuserdata( L, &fields );
			if ( 0 == LuaContext::DoCall( L, 1, 1 ) ) { LuaContext::DoCall( L, narg, 0 ); }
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
