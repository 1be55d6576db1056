#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaStateSlots.h"

#include "Core/Rtt_MemoryWorker.h"
#include "Core/Rtt_String.h"
#include "Core/Rtt_Teardown.h"
#include "Core/Rtt_WarmBlock.h"
#include "Log/Rtt_Log.h"
#include "Runtime/Rtt_MCriticalSection.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/random.h>
#include <syslog.h>
#include <unistd.h>
#include <unordered_set>

namespace Rtt
{

const char Lua::kLumoraThreadKey[] = "_lumora.thread.5c1e9a7d";
const char Lua::kCriticalSectionKey[] = "_lumora.criticalSection.5c1e9a7d";
const char Lua::kGlobalContextKey[] = "LumoraGlobalContext";
const char Lua::kUserdataWrapperKey[] = "userdataWrapper";

namespace
{

lua_CFunction sErrorHandler = nullptr;

// ----------------------------------------------------------------------------
// Interrupt (SIGINT) while Lua runs: the classic interpreter interrupt. The handler
// restores the action that was in place before the outermost protected call and sets a
// hook on the running state; the hook raises "interrupted!" at the next Lua instruction.
// ----------------------------------------------------------------------------

std::atomic< lua_State* > sInterruptedState( nullptr );
struct sigaction sPreviousAction;
int sInterruptDepth = 0; // nesting of protected calls (main thread)
std::atomic< bool > sHostTakesInterrupt( false );
bool sInterruptInstalled = false; // by the outermost protected call

void
InterruptHook( lua_State* L, lua_Debug* ar )
{
	lua_sethook( L, nullptr, 0, 0 );
	if ( lua_getinfo( L, "Sl", ar ) && ar->currentline > 0 )
	{
		lua_pushfstring( L, "%s:%d: interrupted!", ar->short_src, ar->currentline );
	}
	else
	{
		lua_pushstring( L, "interrupted!" );
	}
	lua_error( L );
}

void
InterruptHandler( int )
{
	sigaction( SIGINT, &sPreviousAction, nullptr );
	lua_State* L = sInterruptedState.load();
	if ( L )
	{
		lua_sethook( L, InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1 );
	}
}

void
BeginInterruptible( lua_State* L )
{
	sInterruptedState.store( L );
	if ( 0 == sInterruptDepth++ )
	{
		sInterruptInstalled = ! sHostTakesInterrupt.load();
		if ( ! sInterruptInstalled ) { return; }
		struct sigaction action;
		memset( &action, 0, sizeof( action ) );
		action.sa_handler = &InterruptHandler;
		sigemptyset( &action.sa_mask );
		sigaction( SIGINT, &action, &sPreviousAction );
	}
}

void
EndInterruptible()
{
	if ( --sInterruptDepth == 0 && sInterruptInstalled )
	{
		sigaction( SIGINT, &sPreviousAction, nullptr );
	}
}

// ----------------------------------------------------------------------------

// The runtime's critical section, from the state's slots (a state made without a context
// has none).
const MCriticalSection*
GetCriticalSection( lua_State* L )
{
	const LuaStateSlots* slots = LuaStateSlots::Of( L );
	return slots ? slots->criticalSection : nullptr;
}

// The error value at index as text.
const char*
ErrorText( lua_State* L, int index )
{
	const char* text = lua_tostring( L, index );
	return text ? text : "(error object is not a string)";
}

// The default error function of LumoraLuaDoCall.
int
DefaultErrorHandler( lua_State* L )
{
	return Lua::TracebackErrorFunction( L );
}

// ----------------------------------------------------------------------------
// JSON members
// ----------------------------------------------------------------------------

const int kMaxJSONStringLength = 10239;

void
AppendFormat( std::string& out, const char* format, ... ) Rtt_PRINTF_FORMAT( 2, 3 );

void
AppendFormat( std::string& out, const char* format, ... )
{
	va_list args;
	va_start( args, format );
	va_list copy;
	va_copy( copy, args );
	int n = vsnprintf( nullptr, 0, format, copy );
	va_end( copy );
	if ( n > 0 )
	{
		size_t old = out.size();
		out.resize( old + (size_t)n + 1 );
		vsnprintf( &out[old], (size_t)n + 1, format, args );
		out.resize( old + (size_t)n );
	}
	va_end( args );
}

std::atomic< Lua::UserdataIndexBody > sUserdataIndexBody( nullptr );

// Writes the member for the value at (absolute) index; nested tables write nothing.
void
JSONMember( lua_State* L, int index, const char* key, bool allowTable, std::string& out )
{
	if ( ! key ) { key = ""; }
	int type = lua_type( L, index );
	switch ( type )
	{
		case LUA_TNUMBER:
			AppendFormat( out, "\"%s\": %g", key, lua_tonumber( L, index ) );
			break;
		case LUA_TSTRING:
			if ( lua_isnumber( L, index ) )
			{
				AppendFormat( out, "\"%s\": %g", key, lua_tonumber( L, index ) );
			}
			else
			{
				size_t length = 0;
				const char* s = lua_tolstring( L, index, &length );
				if ( length > (size_t)kMaxJSONStringLength ) { length = kMaxJSONStringLength; }
				std::string escaped;
				escaped.reserve( length + 8 );
				for ( size_t i = 0; i < length; i++ )
				{
					if ( '"' == s[i] || '\\' == s[i] ) { escaped += '\\'; }
					escaped += s[i];
				}
				AppendFormat( out, "\"%s\": \"%s\"", key, escaped.c_str() );
			}
			break;
		case LUA_TBOOLEAN:
			AppendFormat( out, "\"%s\": \"%s\"", key, lua_toboolean( L, index ) ? "true" : "false" );
			break;
		case LUA_TNIL:
		case LUA_TNONE:
			AppendFormat( out, "\"%s\": \"nil\"", key );
			break;
		case LUA_TTABLE:
			if ( allowTable )
			{
				std::string members;
				lua_checkstack( L, 4 );
				lua_pushnil( L );
				while ( lua_next( L, index ) )
				{
					// Members are keyed by text: string keys as they are, numbers as text.
					int keyType = lua_type( L, -2 );
					if ( LUA_TSTRING == keyType || LUA_TNUMBER == keyType )
					{
						lua_pushvalue( L, -2 );
						std::string name = lua_tostring( L, -1 );
						lua_pop( L, 1 );
						std::string member;
						JSONMember( L, lua_gettop( L ), name.c_str(), false, member );
						if ( ! member.empty() )
						{
							if ( ! members.empty() ) { members += ", "; }
							members += member;
						}
					}
					lua_pop( L, 1 );
				}
				if ( ! members.empty() )
				{
					AppendFormat( out, "\"%s\": { %s }", key, members.c_str() );
				}
			}
			break;
		case LUA_TUSERDATA:
			if ( 0 == strcmp( key, "path" ) || 0 == strcmp( key, "fill" ) || 0 == strcmp( key, "stroke" ) )
			{
				// The proxy's description of its properties, read through the proxies' own
				// __index body; any other userdata, and a proxy whose object is gone, answer
				// nothing.
				Lua::UserdataIndexBody body = sUserdataIndexBody.load();
				const int offset = lua_gettop( L );
				lua_pushvalue( L, index );
				lua_pushliteral( L, "_properties" );
				if ( body && body( L, offset ) > 0 )
				{
					const char* text = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
					if ( text && *text )
					{
						AppendFormat( out, "\"%s\": { %s }", key, text );
					}
				}
				lua_settop( L, offset );
			}
			break;
		default:
			break;
	}
}

// ----------------------------------------------------------------------------

const int kMaxCopyDepth = 100;

void CopyValueAt( lua_State* to, lua_State* from, int index, int depth );

void
CopyTableAt( lua_State* to, lua_State* from, int index, int depth )
{
	index = Lua::Normalize( from, index );
	lua_checkstack( to, 4 );
	lua_checkstack( from, 4 );
	lua_newtable( to );
	lua_pushnil( from );
	while ( lua_next( from, index ) )
	{
		int before = lua_gettop( to );
		CopyValueAt( to, from, -2, depth );
		if ( lua_gettop( to ) > before )
		{
			CopyValueAt( to, from, -1, depth );
			if ( lua_gettop( to ) > before + 1 )
			{
				lua_rawset( to, -3 );
			}
			else
			{
				lua_settop( to, before );
			}
		}
		lua_pop( from, 1 );
	}
}

void
CopyValueAt( lua_State* to, lua_State* from, int index, int depth )
{
	switch ( lua_type( from, index ) )
	{
		case LUA_TNIL:
			lua_pushnil( to );
			break;
		case LUA_TBOOLEAN:
			lua_pushboolean( to, lua_toboolean( from, index ) );
			break;
		case LUA_TNUMBER:
			lua_pushnumber( to, lua_tonumber( from, index ) );
			break;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* s = lua_tolstring( from, index, &length );
			lua_pushlstring( to, s, length );
			break;
		}
		case LUA_TTABLE:
			// A cycle (or absurd nesting) is cut: the deep value is not copied.
			if ( depth < kMaxCopyDepth )
			{
				CopyTableAt( to, from, index, depth + 1 );
			}
			break;
		default:
			break;
	}
}

} // namespace

// ----------------------------------------------------------------------------
// State, allocator, panic
// ----------------------------------------------------------------------------

namespace
{

// The block that PushLargeString offers to the allocation of its string. States live on
// the thread that made them, so the offer is the thread's own.
struct BlockOffer
{
	void* block = nullptr;
	size_t size = 0;
};

thread_local BlockOffer tOffer;

} // namespace

void*
Lua::Alloc( void* ud, void* ptr, size_t osize, size_t nsize )
{
	if ( 0 == nsize )
	{
		if ( osize >= MemoryWorker::kLargeBlock ) { MemoryWorker::Free( ptr ); }
		else { free( ptr ); }
		return nullptr;
	}
	if ( ptr && nsize <= osize )
	{
		return ptr; // blocks never shrink
	}
	if ( ! ptr && tOffer.block && nsize <= tOffer.size && nsize > tOffer.size / 2 )
	{
		void* block = tOffer.block;
		tOffer = BlockOffer();
		return block;
	}
	return realloc( ptr, nsize );
}

void
Lua::PushLargeString( lua_State* L, const char* s, size_t n, WarmBlock* block )
{
	// An offer left by a push that a Lua error cut short goes first.
	MemoryWorker::Free( tOffer.block );
	tOffer = BlockOffer();
	void* ud = nullptr;
	void* ready = ( block && &Lua::Alloc == lua_getallocf( L, &ud ) ) ? block->Take() : nullptr;
	if ( ready ) { tOffer = BlockOffer{ ready, block->GetSize() }; }
	lua_pushlstring( L, s, n );
	// Still offered: the string was made before (strings are shared) or did not fit.
	MemoryWorker::Free( tOffer.block );
	tOffer = BlockOffer();
}

int
Lua::Panic( lua_State* L )
{
	const char* message = lua_tostring( L, -1 );
	fflush( stdout );
	fprintf( stderr, "PANIC: fatal Lua error: %s\n", message ? message : "(error object is not a string)" );
	fflush( stderr );
	// Lua would call exit(): the run ends through its own ending instead.
	Teardown::End( EXIT_FAILURE );
}

lua_State*
Lua::GetLumoraThread( lua_State* L )
{
	const LuaStateSlots* slots = LuaStateSlots::Of( L );
	return slots ? slots->mainThread : nullptr;
}

lua_State*
Lua::New( int flags )
{
	lua_State* L = luaL_newstate();
	if ( L )
	{
		lua_atpanic( L, &Lua::Panic );
		if ( flags ) { luaL_openlibs( L ); RefuseBinaryChunks( L ); }
	}
	return L;
}

void
Lua::Delete( lua_State* L )
{
	if ( L ) { lua_close( L ); }
}

int
Lua::Normalize( lua_State* L, int index )
{
	// Pseudo-indices (registry, environment, globals, upvalues) stay as they are.
	if ( index < 0 && index > LUA_REGISTRYINDEX )
	{
		index = lua_gettop( L ) + index + 1;
	}
	return index;
}

void
Lua::InitializeContext( lua_State* L, void* context, const char* metatableName )
{
	if ( ! context ) { return; }
	if ( metatableName )
	{
		PushUserdata( L, context, metatableName );
	}
	else
	{
		lua_pushlightuserdata( L, context );
	}
	lua_setfield( L, LUA_REGISTRYINDEX, kGlobalContextKey );
	if ( LuaStateSlots* slots = LuaStateSlots::Of( L ) ) { slots->globalContext = context; }
}

void*
Lua::GetContext( lua_State* L )
{
	// A game's state answers from its slots, whatever the game did to the registry entry.
	if ( const LuaStateSlots* slots = LuaStateSlots::Of( L ) ) { return slots->globalContext; }
	// A state made without a context (tools, tests) runs no game: its registry entry holds.
	lua_getfield( L, LUA_REGISTRYINDEX, kGlobalContextKey );
	void* result = nullptr;
	if ( lua_islightuserdata( L, -1 ) )
	{
		result = lua_touserdata( L, -1 );
	}
	else
	{
		result = ToUserdata( L, -1 );
	}
	lua_pop( L, 1 );
	return result;
}

// ----------------------------------------------------------------------------
// References
// ----------------------------------------------------------------------------

} // namespace Rtt

struct LumoraLuaRefRecord
{
	int tableIndex;
	int ref;
};

namespace Rtt
{

LumoraLuaRef
Lua::NewRef( lua_State* L, int index )
{
	lua_pushvalue( L, index );
	int ref = luaL_ref( L, LUA_REGISTRYINDEX );
	LumoraLuaRefRecord* result = static_cast< LumoraLuaRefRecord* >( malloc( sizeof( LumoraLuaRefRecord ) ) );
	if ( ! result )
	{
		luaL_unref( L, LUA_REGISTRYINDEX, ref );
		return nullptr;
	}
	result->tableIndex = LUA_REGISTRYINDEX;
	result->ref = ref;
	return result;
}

void
Lua::DeleteRef( lua_State* L, LumoraLuaRef ref )
{
	if ( ! ref ) { return; }
	if ( L ) { luaL_unref( L, ref->tableIndex, ref->ref ); }
	free( ref );
}

bool
Lua::EqualRef( lua_State* L, LumoraLuaRef ref, int index )
{
	if ( ! ref ) { return false; }
	index = Normalize( L, index );
	lua_rawgeti( L, ref->tableIndex, ref->ref );
	bool result = lua_equal( L, -1, index );
	lua_pop( L, 1 );
	return result;
}

// ----------------------------------------------------------------------------
// Events
// ----------------------------------------------------------------------------

void
Lua::NewEvent( lua_State* L, const char* eventName )
{
	if ( ! L || ! eventName )
	{
		Rtt_Log( "ERROR: Lua::NewEvent: missing parameter (L: %p, eventName: %s)\n",
			(void*)L, eventName ? eventName : "(null)" );

		// An empty table keeps the caller's field sets and pops balanced; dispatching it
		// fails as a malformed event.
		if ( L ) { lua_newtable( L ); }
		return;
	}
	lua_newtable( L );
	lua_pushstring( L, eventName );
	lua_setfield( L, -2, "name" );
}

namespace
{

// The field arg 2 of the table arg 1, metamethods included.
int
GetTableField( lua_State* L )
{
	lua_settop( L, 2 );
	lua_gettable( L, 1 );
	return 1;
}

} // namespace

void
Lua::ReportListenerError( lua_State* L )
{
	// The error function of DoCall, called with the message as a raised error would call
	// it: the report (traceback, unhandledError) is the one a raising listener gets.
	lua_pushcfunction( L, sErrorHandler ? sErrorHandler : &DefaultErrorHandler );
	lua_insert( L, -2 );
	lua_pcall( L, 1, 1, 0 );
	lua_pop( L, 1 );
}

bool
Lua::PushListenerMethod( lua_State* L, int index, const char* name )
{
	index = Normalize( L, index );
	if ( ! lua_getmetatable( L, index ) )
	{
		// A plain table cannot raise on a read.
		lua_getfield( L, index, name );
		return true;
	}
	lua_pop( L, 1 );
	lua_pushcfunction( L, &GetTableField );
	lua_pushvalue( L, index );
	lua_pushstring( L, name );
	return 0 == Lua::DoCall( L, 2, 1 );
}

// Listener faults (a malformed event, a table without the event's method, a value that is
// no listener) are reported as runtime errors and the run goes on: dispatches come from
// places with no protected call around them (transport callbacks, timers of the host).
void
Lua::DispatchEvent( lua_State* L, LumoraLuaRef listener, int nresults )
{
	if ( ! listener ) { return; }
	if ( nresults < 0 ) { nresults = 0; }

	int eventIndex = lua_gettop( L );
	// Every path below leaves nresults values in place of the event.
	auto fail = [L, eventIndex, nresults]()
	{
		lua_settop( L, eventIndex - 1 );
		for ( int i = 0; i < nresults; i++ ) { lua_pushnil( L ); }
	};

	// An event table of the game's may have a metatable: its name is read as a table
	// listener's method is, and a read that raised was reported as a listener's error.
	if ( ! lua_istable( L, eventIndex ) ) { lua_pushnil( L ); }
	else if ( ! PushListenerMethod( L, eventIndex, "name" ) )
	{
		fail();
		return;
	}
	if ( LUA_TSTRING != lua_type( L, -1 ) )
	{
		lua_pushstring( L, "[Lua::DispatchEvent()] ERROR: Attempt to dispatch malformed event. The event must have a 'name' string property.\n" );
		ReportListenerError( L );
		fail();
		return;
	}
	std::string name = lua_tostring( L, -1 );

	const MCriticalSection* section = GetCriticalSection( L );
	if ( section ) { section->Begin(); }

	lua_rawgeti( L, listener->tableIndex, listener->ref );
	int narg = 1;
	if ( lua_isfunction( L, -1 ) )
	{
		lua_pushvalue( L, eventIndex );
	}
	else if ( lua_istable( L, -1 ) )
	{
		bool found = PushListenerMethod( L, -1, name.c_str() );
		if ( ! found || ! lua_isfunction( L, -1 ) )
		{
			if ( section ) { section->End(); }
			if ( found )
			{
				lua_pushfstring( L, "[Lua::DispatchEvent()] ERROR: Table listener's property '%s' is not a function.\n", name.c_str() );
				ReportListenerError( L );
			}
			fail();
			return;
		}
		lua_insert( L, -2 ); // method, table
		lua_pushvalue( L, eventIndex );
		narg = 2;
	}
	else
	{
		if ( section ) { section->End(); }
		lua_pushfstring( L, "[Lua::DispatchEvent()] ERROR: Listener must be a function or a table, not a '%s'.\n", luaL_typename( L, -1 ) );
		ReportListenerError( L );
		fail();
		return;
	}

	int status = Lua::DoCall( L, narg, nresults );
	if ( section ) { section->End(); }

	// Drop the event and its name; the asked-for results (nils after a failure) stay on top.
	if ( 0 != status )
	{
		for ( int i = 0; i < nresults; i++ ) { lua_pushnil( L ); }
	}
	lua_remove( L, eventIndex + 1 ); // name
	lua_remove( L, eventIndex ); // event
}

void
Lua::DispatchRuntimeEvent( lua_State* L, int nresults )
{
	if ( nresults < 0 ) { nresults = 0; }

	bool wellFormed = false;
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "name" );
		wellFormed = ( LUA_TSTRING == lua_type( L, -1 ) );
		lua_pop( L, 1 );
	}
	if ( ! wellFormed )
	{
		lua_pop( L, 1 ); // the event
		lua_pushstring( L, "[Lua::DispatchRuntimeEvent()] ERROR: Attempt to dispatch malformed event. The event must have a 'name' string property.\n" );
		lua_error( L );
		return;
	}

	const MCriticalSection* section = GetCriticalSection( L );
	if ( section ) { section->Begin(); }

	bool succeeded = false;
	PushRuntime( L );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "dispatchEvent" ); // event, Runtime, f
		lua_insert( L, -3 ); // f, event, Runtime
		lua_insert( L, -2 ); // f, Runtime, event
		succeeded = ( 0 == Lua::DoCall( L, 2, nresults ) );
		if ( section ) { section->End(); }
	}
	else
	{
		Rtt_Log( "[Lua::DispatchRuntimeEvent()] ERROR: 'Runtime' is not valid.\n" );
		lua_pop( L, 2 );
		if ( section ) { section->End(); }
	}

	if ( ! succeeded )
	{
		for ( int i = 0; i < nresults; i++ ) { lua_pushnil( L ); }
	}
}

bool
Lua::IsListener( lua_State* L, int index, const char* eventName )
{
	if ( lua_isfunction( L, index ) ) { return true; }
	if ( lua_istable( L, index ) && eventName )
	{
		lua_getfield( L, index, eventName );
		bool result = lua_isfunction( L, -1 );
		lua_pop( L, 1 );
		return result;
	}
	return false;
}

void
Lua::PushRuntime( lua_State* L )
{
	lua_getglobal( L, "Runtime" );
}

void
Lua::RuntimeDispatchEvent( lua_State* L, int index )
{
	index = Normalize( L, index );
	if ( ! lua_istable( L, index ) )
	{
		Rtt_Log( "[ERROR] Lua::RuntimeDispatchEvent() expected the 'event' at index (%d) to be a Lua table.\n", index );
		return;
	}

	Rtt_Log( "[Lua::RuntimeDispatchEvent()] WARNING: This function is deprecated. Use Lua::DispatchRuntimeEvent() instead.\n" );
	PushRuntime( L );
	if ( ! lua_istable( L, -1 ) )
	{
		Rtt_Log( "ERROR: no runtime to send event to\n" );
		lua_pop( L, 1 );
		return;
	}
	lua_getfield( L, -1, "dispatchEvent" );
	lua_insert( L, -2 ); // f, Runtime
	lua_pushvalue( L, index );
	Lua::DoCall( L, 2, 0 );
}

// ----------------------------------------------------------------------------
// Metatables and userdata
// ----------------------------------------------------------------------------

namespace
{

// The registry's weakly keyed set of userdata whose finalizer ran, under this address.
const char kFinalizedKey = 0;

// Whether the userdata at index was finalized already; marks it finalized when not.
bool
MarkFinalized( lua_State* L, int index )
{
	index = Lua::Normalize( L, index );
	Lua::PushWeakTable( L, &kFinalizedKey, "k" );
	lua_pushvalue( L, index );
	lua_rawget( L, -2 );
	bool done = lua_toboolean( L, -1 );
	lua_pop( L, 1 );
	if ( ! done )
	{
		lua_pushvalue( L, index );
		lua_pushboolean( L, 1 );
		lua_rawset( L, -3 );
	}
	lua_pop( L, 1 );
	return done;
}

// Whether one of the first n upvalues of the running C function is a userdata whose
// finalizer ran: the object behind a plug-in's functions, gone when a finalizer that runs as
// the state closes calls them. Allocates nothing.
bool
UpvalueFinalized( lua_State* L, int n )
{
	bool any = false;
	for ( int i = 1; i <= n && ! any; i++ ) { any = LUA_TUSERDATA == lua_type( L, lua_upvalueindex( i ) ); }
	if ( ! any ) { return false; }
	lua_pushlightuserdata( L, const_cast< char* >( &kFinalizedKey ) );
	lua_rawget( L, LUA_REGISTRYINDEX );
	bool finalized = false;
	if ( lua_istable( L, -1 ) )
	{
		for ( int i = 1; i <= n && ! finalized; i++ )
		{
			if ( LUA_TUSERDATA != lua_type( L, lua_upvalueindex( i ) ) ) { continue; }
			lua_pushvalue( L, lua_upvalueindex( i ) );
			lua_rawget( L, -2 );
			finalized = lua_toboolean( L, -1 );
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
	return finalized;
}

// A finalizer (upvalue 1) guarded twice. When it has a kind (upvalue 2), another kind's
// userdata given the metatable is left alone, so that collecting it raises nothing. Then it
// runs once per userdata: a game can reach __gc through the metatable and call it by hand,
// and the collector calls it again later.
int
GuardedFinalizer( lua_State* L )
{
	if ( LUA_TUSERDATA == lua_type( L, 1 ) )
	{
		const char* kind = lua_tostring( L, lua_upvalueindex( 2 ) );
		if ( kind && ! Lua::ToKind( L, 1, kind ) ) { return 0; }
		if ( MarkFinalized( L, 1 ) ) { return 0; }
	}
	// Anything else goes to the finalizer, whose own checks refuse it.
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	lua_call( L, lua_gettop( L ) - 1, 0 );
	return 0;
}

} // namespace

void
Lua::GuardFinalizer( lua_State* L, int index, const char* kind )
{
	index = Normalize( L, index );
	lua_getfield( L, index, "__gc" );
	lua_CFunction gc = lua_tocfunction( L, -1 );
	bool guarded = ( &GuardedFinalizer == gc ) || ! gc;
	if ( ! guarded )
	{
		// The finalizer itself catches: a C++ exception it throws becomes a Lua error.
		PushCatchingFunction( L, -1, kind ? ( std::string( kind ) + ".__gc" ).c_str() : "__gc" );
		lua_remove( L, -2 );
		if ( kind ) { lua_pushstring( L, kind ); }
		else { lua_pushnil( L ); }
		lua_pushcclosure( L, &GuardedFinalizer, 2 );
		lua_setfield( L, index, "__gc" );
	}
	else
	{
		lua_pop( L, 1 );
	}
}

namespace
{

// The most upvalues of a function that CatchExceptions wraps.
const int kMaxCaughtUpvalues = 4;

// Calls the C function boxed in upvalue N + 1 with the upvalues 1..N it was made with; a C++
// exception it throws becomes a Lua error naming the function (upvalue N + 2). Lua's own
// errors are not std::exceptions and pass through. A function whose object (a userdata
// upvalue) was finalized is not called: a Lua error says it is no longer available.
template < int N >
int
CatchingCall( lua_State* L )
{
	if ( N > 0 && UpvalueFinalized( L, N ) )
	{
		return luaL_error( L, "%s is no longer available", lua_tostring( L, lua_upvalueindex( N + 2 ) ) );
	}
	lua_CFunction f;
	memcpy( &f, lua_touserdata( L, lua_upvalueindex( N + 1 ) ), sizeof( f ) );
	std::string failure;
	try
	{
		return f( L );
	}
	catch ( const std::exception& e )
	{
		failure = e.what();
	}
	return luaL_error( L, "%s: %s", lua_tostring( L, lua_upvalueindex( N + 2 ) ), failure.c_str() );
}

const lua_CFunction kCatchingCalls[kMaxCaughtUpvalues + 1] =
{
	&CatchingCall< 0 >, &CatchingCall< 1 >, &CatchingCall< 2 >, &CatchingCall< 3 >, &CatchingCall< 4 >
};

// Whether f catches already: a wrapping, or a guarded finalizer (whose finalizer is one).
bool
IsCatchingCall( lua_CFunction f )
{
	if ( &GuardedFinalizer == f ) { return true; }
	for ( lua_CFunction c : kCatchingCalls ) { if ( c == f ) { return true; } }
	return false;
}

// The tables of the registry under string keys (the metatables made by name).
std::unordered_set< const void* >
NamedRegistryTables( lua_State* L )
{
	std::unordered_set< const void* > tables;
	lua_pushnil( L );
	while ( lua_next( L, LUA_REGISTRYINDEX ) )
	{
		if ( LUA_TSTRING == lua_type( L, -2 ) && lua_istable( L, -1 ) ) { tables.insert( lua_topointer( L, -1 ) ); }
		lua_pop( L, 1 );
	}
	return tables;
}

// A module opener wrapped as CatchingCall< 0 >; the functions of the module table it
// answers and of that table's metatable are wrapped too, named after the module, and so are
// the functions of each metatable the opener made (a plug-in's userdata methods, however it
// made them), named after the metatable.
int
CatchingOpen( lua_State* L )
{
	const std::unordered_set< const void* > before = NamedRegistryTables( L );
	int n = CatchingCall< 0 >( L );
	if ( n > 0 )
	{
		const int module = lua_gettop( L ) - n + 1;
		const char* name = lua_tostring( L, lua_upvalueindex( 2 ) );
		Lua::CatchExceptions( L, module, name );
		if ( lua_getmetatable( L, module ) )
		{
			Lua::CatchExceptions( L, -1, name );
			lua_pop( L, 1 );
		}
	}
	lua_pushnil( L );
	while ( lua_next( L, LUA_REGISTRYINDEX ) )
	{
		// Changes fields of the metatable only: the traversal of the registry goes on.
		if ( LUA_TSTRING == lua_type( L, -2 ) && lua_istable( L, -1 ) && ! before.count( lua_topointer( L, -1 ) ) )
		{
			Lua::CatchExceptions( L, -1, lua_tostring( L, -2 ) );
		}
		lua_pop( L, 1 );
	}
	return n;
}

} // namespace

void
Lua::PushCatchingOpener( lua_State* L, lua_CFunction opener, const char* moduleName )
{
	memcpy( lua_newuserdata( L, sizeof( opener ) ), &opener, sizeof( opener ) );
	lua_pushstring( L, moduleName );
	lua_pushcclosure( L, &CatchingOpen, 2 );
}

void
Lua::PushCatchingFunction( lua_State* L, int index, const char* name )
{
	index = Normalize( L, index );
	lua_CFunction f = lua_tocfunction( L, index );
	if ( ! f || IsCatchingCall( f ) )
	{
		lua_pushvalue( L, index );
		return;
	}
	int n = 0;
	while ( n <= kMaxCaughtUpvalues && lua_getupvalue( L, index, n + 1 ) ) { ++n; }
	if ( n > kMaxCaughtUpvalues )
	{
		lua_pop( L, n );
		lua_pushvalue( L, index );
		return;
	}
	memcpy( lua_newuserdata( L, sizeof( f ) ), &f, sizeof( f ) );
	lua_pushstring( L, name );
	lua_pushcclosure( L, kCatchingCalls[n], n + 2 );
}

void
Lua::CatchExceptions( lua_State* L, int index, const char* prefix )
{
	index = Normalize( L, index );
	if ( ! lua_istable( L, index ) ) { return; }
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		if ( lua_iscfunction( L, -1 ) && LUA_TSTRING == lua_type( L, -2 ) )
		{
			std::string name = std::string( prefix ) + "." + lua_tostring( L, -2 );
			PushCatchingFunction( L, -1, name.c_str() );
			lua_pushvalue( L, -3 ); // key
			lua_insert( L, -2 );
			lua_rawset( L, index ); // changes an existing field: the traversal goes on
		}
		lua_pop( L, 1 );
	}
}

void
Lua::NewGCMetatable( lua_State* L, const char* name, lua_CFunction gc )
{
	luaL_newmetatable( L, name );
	if ( gc )
	{
		lua_pushcfunction( L, gc );
		lua_setfield( L, -2, "__gc" );
		GuardFinalizer( L, -1, name );
	}
}

void
Lua::NewMetatable( lua_State* L, const char* name, const luaL_Reg* list )
{
	luaL_newmetatable( L, name );
	if ( list )
	{
		luaL_register( L, nullptr, list );
		CatchExceptions( L, -1, name );
		GuardFinalizer( L, -1 );
	}
}

void
Lua::InitializeGCMetatable( lua_State* L, const char* name, lua_CFunction gc )
{
	NewGCMetatable( L, name, gc );
	lua_pop( L, 1 );
}

void
Lua::InitializeMetatable( lua_State* L, const char* name, const luaL_Reg* list )
{
	NewMetatable( L, name, list );
	lua_pop( L, 1 );
}

namespace
{

// A kind's mark: its name's hash mixed with a secret of the process, so that no memory a
// game fills (a string, a buffer of another library's userdata) can be made to look like it.
uint64_t
KindMark( const char* kind )
{
	static const uint64_t kSecret = []()
	{
		uint64_t secret = 0;
		if ( sizeof( secret ) != getrandom( &secret, sizeof( secret ), 0 ) )
		{
			secret = (uint64_t)getpid() * 0x9E3779B97F4A7C15ULL ^ (uint64_t)(uintptr_t)&secret;
		}
		return secret;
	}();
	uint64_t hash = 0xcbf29ce484222325ULL;
	for ( const char* c = kind ? kind : ""; *c; ++c ) { hash = ( hash ^ (unsigned char)*c ) * 0x100000001b3ULL; }
	return hash ^ kSecret;
}

const size_t kMarkSize = sizeof( uint64_t );

// The caller's bytes rounded up so that the mark after them is aligned.
size_t
MarkOffset( size_t size )
{
	return ( size + kMarkSize - 1 ) / kMarkSize * kMarkSize;
}

} // namespace

void
Lua::PushWeakTable( lua_State* L, const void* key, const char* mode )
{
	lua_pushlightuserdata( L, const_cast< void* >( key ) );
	lua_rawget( L, LUA_REGISTRYINDEX );
	if ( lua_istable( L, -1 ) ) { return; }
	lua_pop( L, 1 );
	lua_newtable( L );
	lua_createtable( L, 0, 1 );
	lua_pushstring( L, mode );
	lua_setfield( L, -2, "__mode" );
	lua_setmetatable( L, -2 );
	lua_pushlightuserdata( L, const_cast< void* >( key ) );
	lua_pushvalue( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );
}

void*
Lua::NewUserdata( lua_State* L, size_t size, const char* kind )
{
	size_t offset = MarkOffset( size );
	void* p = lua_newuserdata( L, offset + kMarkSize );
	uint64_t mark = KindMark( kind );
	memcpy( static_cast< char* >( p ) + offset, &mark, kMarkSize );
	if ( kind )
	{
		luaL_getmetatable( L, kind );
		if ( lua_istable( L, -1 ) ) { lua_setmetatable( L, -2 ); }
		else { lua_pop( L, 1 ); }
	}
	return p;
}

void*
Lua::ToKind( lua_State* L, int index, const char* kind )
{
	if ( LUA_TUSERDATA != lua_type( L, index ) ) { return nullptr; }
	size_t length = lua_objlen( L, index );
	if ( length < kMarkSize || 0 != length % kMarkSize ) { return nullptr; }
	char* p = static_cast< char* >( lua_touserdata( L, index ) );
	uint64_t mark;
	memcpy( &mark, p + length - kMarkSize, kMarkSize );
	return mark == KindMark( kind ) ? p : nullptr;
}

void*
Lua::CheckKind( lua_State* L, int index, const char* kind )
{
	void* p = ToKind( L, index, kind );
	if ( ! p ) { luaL_typerror( L, index, kind ); }
	return p;
}

void*
Lua::FinalizedKind( lua_State* L, const char* kind )
{
	void* p = ToKind( L, 1, kind );
	if ( ! p && LUA_TUSERDATA != lua_type( L, 1 ) ) { luaL_typerror( L, 1, kind ); }
	return p;
}

void
Lua::PushUserdata( lua_State* L, void* p, const char* metatableName )
{
	*static_cast< void** >( NewUserdata( L, sizeof( void* ), metatableName ) ) = p;
}

void*
Lua::ToUserdata( lua_State* L, int index )
{
	if ( LUA_TUSERDATA != lua_type( L, index ) || lua_objlen( L, index ) < sizeof( void* ) )
	{
		return nullptr;
	}
	void** ud = static_cast< void** >( lua_touserdata( L, index ) );
	return ud ? *ud : nullptr;
}

void*
Lua::ToUserdata( lua_State* L, int index, const char* metatableName )
{
	void** ud = static_cast< void** >( ToKind( L, index, metatableName ) );
	return ud ? *ud : nullptr;
}

void*
Lua::CheckUserdata( lua_State* L, int index, const char* metatableName )
{
	return *static_cast< void** >( CheckKind( L, index, metatableName ) );
}

// ----------------------------------------------------------------------------
// Modules
// ----------------------------------------------------------------------------

void
Lua::RegisterModuleLoader( lua_State* L, const char* name, lua_CFunction loader, int nupvalues )
{
	if ( nupvalues < 0 ) { nupvalues = 0; }
	int first = lua_gettop( L ) - nupvalues + 1;

	lua_getglobal( L, "package" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "preload" );
		if ( lua_istable( L, -1 ) && name && loader )
		{
			for ( int i = 0; i < nupvalues; i++ ) { lua_pushvalue( L, first + i ); }
			lua_pushcclosure( L, loader, nupvalues );
			lua_setfield( L, -2, name );
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
	lua_pop( L, nupvalues );
}

void
Lua::RegisterModuleLoaders( lua_State* L, const luaL_Reg* list, int nupvalues )
{
	if ( nupvalues < 0 ) { nupvalues = 0; }
	for ( const luaL_Reg* r = list; r && r->name; ++r )
	{
		for ( int i = 0; i < nupvalues; i++ ) { lua_pushvalue( L, -nupvalues ); }
		RegisterModuleLoader( L, r->name, r->func, nupvalues );
	}
	lua_pop( L, nupvalues );
}

int
Lua::OpenModule( lua_State* L, lua_CFunction opener )
{
	int narg = lua_gettop( L );
	opener( L );
	if ( ! lua_isfunction( L, -1 ) )
	{
		// The chunk did not load: its message becomes the error of require.
		lua_error( L );
	}
	lua_insert( L, 1 );
	lua_call( L, narg, 1 );
	return 1;
}

void
Lua::InsertPackageLoader( lua_State* L, lua_CFunction loader, int index )
{
	lua_getglobal( L, "table" );
	lua_getfield( L, -1, "insert" );
	lua_remove( L, -2 );
	lua_getglobal( L, "package" );
	lua_getfield( L, -1, "loaders" );
	lua_remove( L, -2 );
	if ( ! lua_isfunction( L, -2 ) || ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 2 );
		return;
	}
	int narg = 2;
	if ( index >= 1 )
	{
		lua_pushinteger( L, index );
		narg = 3;
	}
	lua_pushcfunction( L, loader );
	lua_call( L, narg, 0 );
}

lua_CFunction
Lua::GetErrorHandler()
{
	return sErrorHandler;
}

void
Lua::SetErrorHandler( lua_CFunction handler )
{
	sErrorHandler = handler;
}

// ----------------------------------------------------------------------------
// Calls
// ----------------------------------------------------------------------------

bool
Lua::HasCallFrame( lua_State* L, int narg )
{
	return narg >= 0 && lua_gettop( L ) - narg >= 1;
}

int
Lua::RefuseCall( lua_State* L, int narg )
{
	int top = lua_gettop( L );
	lua_settop( L, narg >= 0 && narg < top ? top - narg : 0 );
	lua_pushfstring( L, "no function to call below %d argument(s)", narg );
	Rtt_Log( "Lua Runtime Error: lua_pcall failed with status: %d, error message is: %s\n", LUA_ERRRUN, lua_tostring( L, -1 ) );
	return LUA_ERRRUN;
}

const char*
Lua::StatusName( int status )
{
	switch ( status )
	{
		case LUA_ERRRUN: return "Runtime error";
		case LUA_ERRSYNTAX: return "Syntax error";
		case LUA_ERRMEM: return "Out of Memory error";
		default: return "Generic error";
	}
}

namespace
{

// An error report: its kind, then every line of its text (the message and the stack
// traceback), each through a log call of its own. Output that is not a terminal folds the
// newlines inside one log call, which a line-based reader shows as words run together; one
// call per line keeps each part of the report on a line of its own.
void
LogErrorReport( const char* errorType, const std::string& text )
{
	LumoraLog( "ERROR: %s\n", errorType );
	size_t start = 0;
	while ( start < text.size() )
	{
		size_t end = text.find( '\n', start );
		if ( std::string::npos == end ) { end = text.size(); }
		if ( end > start ) { LumoraLog( "%s\n", text.substr( start, end - start ).c_str() ); }
		start = end + 1;
	}
}

} // namespace

void
Lua::SetHostTakesInterrupt( bool takes )
{
	sHostTakesInterrupt = takes;
}

int
Lua::DoCall( lua_State* L, int narg, int nresults )
{
	if ( ! HasCallFrame( L, narg ) )
	{
		RefuseCall( L, narg );
		lua_pop( L, 1 );
		return LUA_ERRRUN;
	}

	int base = lua_gettop( L ) - narg;
	lua_pushcfunction( L, sErrorHandler ? sErrorHandler : &DefaultErrorHandler );
	lua_insert( L, base );

	BeginInterruptible( L );
	int status = lua_pcall( L, narg, nresults, base );
	EndInterruptible();
	lua_remove( L, base );

	if ( 0 != status )
	{
		lua_gc( L, LUA_GCCOLLECT, 0 );
		if ( ! lua_isnil( L, -1 ) && LUA_ERRRUN != status )
		{
			LogErrorReport( StatusName( status ), ErrorText( L, -1 ) );
		}
		lua_pop( L, 1 );
	}
	return status;
}

int
Lua::DoBuffer( lua_State* L, lua_CFunction loader, lua_CFunction pusher )
{
	int status = loader( L );
	if ( 0 != status )
	{
		return status; // unreported; the message stays on the stack
	}
	int narg = pusher ? pusher( L ) : 0;
	return Lua::DoCall( L, narg, 0 );
}

int
Lua::DoFile( lua_State* L, const char* path, int narg, bool clear )
{
	if ( narg < 0 ) { narg = 0; }
	int status = path ? LoadSourceFile( L, path ) : LUA_ERRFILE;
	if ( ! path ) { lua_pushstring( L, "cannot open file (no path)" ); }
	if ( 0 != status )
	{
		if ( ! lua_isnil( L, -1 ) )
		{
			LogErrorReport( StatusName( status ), ErrorText( L, -1 ) );
		}
		lua_pop( L, 1 );
		lua_pop( L, narg < lua_gettop( L ) ? narg : lua_gettop( L ) );
		return status;
	}
	lua_insert( L, -( narg + 1 ) );
	return Lua::DoCall( L, narg, clear ? 0 : LUA_MULTRET );
}

namespace
{

// The chunk's name as error messages show it.
const char*
ShownName( const char* chunkName )
{
	if ( ! chunkName ) { return "?"; }
	if ( '@' == chunkName[0] || '=' == chunkName[0] ) { return chunkName + 1; }
	return LUA_SIGNATURE[0] == chunkName[0] ? "binary string" : chunkName;
}

// loadstring( s [, chunkname] ): source only.
int
LoadStringSource( lua_State* L )
{
	size_t size = 0;
	const char* text = luaL_checklstring( L, 1, &size );
	const char* name = luaL_optstring( L, 2, text );
	if ( 0 == Lua::LoadSource( L, text, size, name ) ) { return 1; }
	lua_pushnil( L );
	lua_insert( L, -2 );
	return 2;
}

// load( f [, chunkname] ): the pieces f answers, joined, source only.
int
LoadReaderSource( lua_State* L )
{
	luaL_checktype( L, 1, LUA_TFUNCTION );
	const char* name = luaL_optstring( L, 2, "=(load)" );
	lua_settop( L, 2 );
	luaL_Buffer b;
	luaL_buffinit( L, &b );
	for ( ;; )
	{
		lua_pushvalue( L, 1 );
		lua_call( L, 0, 1 );
		if ( lua_isnil( L, -1 ) ) { lua_pop( L, 1 ); break; }
		if ( ! lua_isstring( L, -1 ) ) { return luaL_error( L, "reader function must return a string" ); }
		if ( 0 == lua_objlen( L, -1 ) ) { lua_pop( L, 1 ); break; }
		luaL_addvalue( &b );
	}
	luaL_pushresult( &b );
	size_t size = 0;
	const char* text = lua_tolstring( L, -1, &size );
	if ( 0 == Lua::LoadSource( L, text, size, name ) ) { return 1; }
	lua_pushnil( L );
	lua_insert( L, -2 );
	return 2;
}

// loadfile( name ): source only.
int
LoadFileSource( lua_State* L )
{
	const char* path = luaL_checkstring( L, 1 );
	if ( 0 == Lua::LoadSourceFile( L, path ) ) { return 1; }
	lua_pushnil( L );
	lua_insert( L, -2 );
	return 2;
}

// dofile( name ): source only.
int
DoFileSource( lua_State* L )
{
	const char* path = luaL_checkstring( L, 1 );
	int top = lua_gettop( L );
	if ( 0 != Lua::LoadSourceFile( L, path ) ) { return lua_error( L ); }
	lua_call( L, 0, LUA_MULTRET );
	return lua_gettop( L ) - top;
}

// require's search of package.path (upvalue 1: the package table), as Lua's own one but
// loading source only.
int
SearchSourcePath( lua_State* L )
{
	const char* name = luaL_checkstring( L, 1 );
	name = luaL_gsub( L, name, ".", LUA_DIRSEP );
	lua_getfield( L, lua_upvalueindex( 1 ), "path" );
	const char* path = lua_tostring( L, -1 );
	if ( ! path ) { return luaL_error( L, LUA_QL( "package.path" ) " must be a string" ); }
	lua_pushliteral( L, "" ); // the places tried
	for ( const char* p = path; *p; )
	{
		while ( LUA_PATHSEP[0] == *p ) { ++p; }
		if ( '\0' == *p ) { break; }
		const char* end = strchr( p, LUA_PATHSEP[0] );
		if ( ! end ) { end = p + strlen( p ); }
		lua_pushlstring( L, p, (size_t)( end - p ) );
		const char* file = luaL_gsub( L, lua_tostring( L, -1 ), LUA_PATH_MARK, name );
		lua_remove( L, -2 );
		p = end;
		if ( FILE* f = fopen( file, "r" ) )
		{
			fclose( f );
			if ( 0 != Lua::LoadSourceFile( L, file ) )
			{
				return luaL_error( L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s",
					lua_tostring( L, 1 ), file, lua_tostring( L, -1 ) );
			}
			return 1;
		}
		lua_pushfstring( L, "\n\tno file " LUA_QS, file );
		lua_remove( L, -2 );
		lua_concat( L, 2 );
	}
	return 1;
}

} // namespace

int
Lua::LoadSource( lua_State* L, const char* text, size_t size, const char* chunkName )
{
	if ( size > 0 && LUA_SIGNATURE[0] == text[0] )
	{
		lua_pushfstring( L, "%s: precompiled chunks are not loaded", ShownName( chunkName ) );
		return LUA_ERRSYNTAX;
	}
	return luaL_loadbuffer( L, text, size, chunkName );
}

int
Lua::LoadSourceFile( lua_State* L, const char* path )
{
	std::string chunkName = std::string( "@" ) + ( path ? path : "?" );
	FILE* f = path ? fopen( path, "rb" ) : nullptr;
	if ( ! f )
	{
		lua_pushfstring( L, "cannot open %s: %s", path ? path : "(no name)", strerror( errno ) );
		return LUA_ERRFILE;
	}
	std::string text;
	char buffer[8192];
	size_t n;
	while ( ( n = fread( buffer, 1, sizeof( buffer ), f ) ) > 0 ) { text.append( buffer, n ); }
	bool failed = 0 != ferror( f );
	int error = errno;
	fclose( f );
	if ( failed )
	{
		lua_pushfstring( L, "cannot read %s: %s", path, strerror( error ) );
		return LUA_ERRFILE;
	}
	// A first line starting with '#' (a "#!" line) is left out but for its newline, so that
	// the lines after it keep their numbers.
	if ( ! text.empty() && '#' == text[0] )
	{
		size_t newline = text.find( '\n' );
		text.erase( 0, newline == std::string::npos ? text.size() : newline );
		if ( ! text.empty() && LUA_SIGNATURE[0] == text[1] ) { text.erase( 0, 1 ); }
	}
	return LoadSource( L, text.data(), text.size(), chunkName.c_str() );
}

void
Lua::RefuseBinaryChunks( lua_State* L )
{
	static const luaL_Reg kBase[] = {
		{ "loadstring", &LoadStringSource },
		{ "load", &LoadReaderSource },
		{ "loadfile", &LoadFileSource },
		{ "dofile", &DoFileSource },
	};
	for ( const luaL_Reg& f : kBase )
	{
		lua_getglobal( L, f.name );
		bool present = ! lua_isnil( L, -1 );
		lua_pop( L, 1 );
		if ( present )
		{
			lua_pushcfunction( L, f.func );
			lua_setglobal( L, f.name );
		}
	}
	lua_getglobal( L, "package" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "loaders" );
		if ( lua_istable( L, -1 ) && lua_objlen( L, -1 ) >= 2 )
		{
			lua_pushvalue( L, -2 );
			lua_pushcclosure( L, &SearchSourcePath, 1 );
			lua_rawseti( L, -2, 2 );
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
}

bool
Lua::PushModule( lua_State* L, const char* name )
{
	if ( ! name ) { return false; }
	lua_getglobal( L, "require" );
	lua_pushstring( L, name );
	return 0 == Lua::DoCall( L, 1, 1 );
}

// ----------------------------------------------------------------------------
// Logging with the Lua source position
// ----------------------------------------------------------------------------

void
Lua::LogPrefixV( lua_State* L, const char* prefix, const char* format, va_list args )
{
	std::string line;
	if ( prefix ) { line += prefix; }
	if ( L )
	{
		// The line of the nearest Lua function: a library function that a game calls through
		// pcall (or any other C function) still names the game's line.
		lua_Debug ar;
		for ( int level = 1; lua_getstack( L, level, &ar ); level++ )
		{
			if ( lua_getinfo( L, "Sl", &ar ) && ar.currentline > 0 )
			{
				line += ar.short_src;
				line += ":" + std::to_string( ar.currentline ) + ": ";
				break;
			}
		}
	}
	if ( format )
	{
		va_list copy;
		va_copy( copy, args );
		int n = vsnprintf( nullptr, 0, format, copy );
		va_end( copy );
		if ( n > 0 )
		{
			size_t old = line.size();
			line.resize( old + (size_t)n + 1 );
			vsnprintf( &line[old], (size_t)n + 1, format, args );
			line.resize( old + (size_t)n );
		}
	}
	Rtt_LogText( line.c_str() );
}

// The variadic forms all format through LogPrefixV.
#define Rtt_LUA_LOG_PREFIX( L, prefix, format ) \
	do { va_list args; va_start( args, format ); Lua::LogPrefixV( L, prefix, format, args ); va_end( args ); } while ( 0 )

void
Lua::Log( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, nullptr, format );
}

void
Lua::Warning( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, "WARNING: ", format );
}

void
Lua::Error( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, "ERROR: ", format );
}

void
Lua::SetUserdataIndexBody( UserdataIndexBody body )
{
	sUserdataIndexBody.store( body );
}

int
Lua::PropertyToJSON( lua_State* L, int index, const char* key, char* buffer, size_t size, int offset )
{
	if ( ! L || ! buffer || offset < 0 || (size_t)offset >= size ) { return 0; }

	index = Normalize( L, index );
	std::string member;
	lua_checkstack( L, 8 );
	int top = lua_gettop( L );
	JSONMember( L, index, key, 0 == offset, member );
	lua_settop( L, top );

	// Copy what fits, always leaving room for the terminating NUL.
	size_t room = size - (size_t)offset - 1;
	size_t n = member.size() < room ? member.size() : room;
	memcpy( buffer + offset, member.data(), n );
	buffer[offset + n] = '\0';
	return (int)n;
}

// ----------------------------------------------------------------------------
// The error path
// ----------------------------------------------------------------------------

int
Lua::TracebackErrorFunction( lua_State* L )
{
	return TracebackHandler( L, "Runtime error", true );
}

namespace
{

// The string at index whole, NUL bytes included.
std::string
WholeString( lua_State* L, int index )
{
	size_t length = 0;
	const char* s = lua_tolstring( L, index, &length );
	return s ? std::string( s, length ) : std::string();
}

// Text for the log, which takes C strings: NUL bytes are shown as \0 instead of ending it.
std::string
LogText( const std::string& text )
{
	std::string out;
	out.reserve( text.size() );
	for ( char c : text )
	{
		if ( '\0' == c ) { out += "\\0"; } else { out += c; }
	}
	return out;
}

} // namespace

int
Lua::TracebackHandler( lua_State* L, const char* errorType, bool notify )
{
	// An error value that is not a string (error{ code = 1 }, error()) is reported as Lua's
	// own interpreter reports it, through the same path.
	if ( ! lua_isstring( L, -1 ) )
	{
		lua_pushfstring( L, "(error object is a %s value)", luaL_typename( L, -1 ) );
		lua_replace( L, -2 );
	}
	int messageIndex = lua_gettop( L );
	std::string message = WholeString( L, messageIndex );

	lua_getglobal( L, "debug" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return 1;
	}
	lua_getfield( L, -1, "traceback" );
	lua_remove( L, -2 );
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_pop( L, 1 );
		return 1;
	}
	lua_pushvalue( L, messageIndex );
	lua_pushinteger( L, 2 );
	if ( 0 != lua_pcall( L, 2, 1, 0 ) || ! lua_isstring( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_pushvalue( L, messageIndex );
	}
	// The traceback is the handler's result (top of the stack).
	std::string trace = WholeString( L, -1 );

	std::string stackTrace = trace;
	if ( 0 == stackTrace.compare( 0, message.size(), message ) )
	{
		stackTrace.erase( 0, message.size() );
	}
	if ( stackTrace == "\nstack traceback:" )
	{
		stackTrace.clear();
	}

	LogErrorReport( errorType, LogText( message ) + LogText( stackTrace ) );

	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( ! runtime ) { return 1; }

	if ( runtime->IsInErrorHandler() )
	{
		LumoraLog( "ERROR: Preventing recursive custom error handler call! Errors in error handle will not be handled by itself.\n\n" );
		return 1;
	}
	runtime->SetInErrorHandler( true );

	int top = lua_gettop( L );
	bool unhandled = notify ? DispatchUnhandledError( L, message, stackTrace ) : true;
	lua_settop( L, top );
	if ( unhandled ) { runtime->NoteUnhandledError(); }

	bool show = false;
	if ( runtime->IsProperty( Runtime::kShowRuntimeErrorsSet ) )
	{
		show = runtime->IsProperty( Runtime::kShowRuntimeErrors );
	}
	else
	{
		lua_Debug ar;
		if ( lua_getstack( L, 1, &ar ) && lua_getinfo( L, "l", &ar ) && 0 != ar.currentline )
		{
			show = true; // -1 (no line information) counts as a line
		}
		else
		{
			show = ( 0 == strcmp( errorType, "Syntax error" ) );
		}
	}

	if ( std::string::npos != message.find( "\nJava Stack Trace:" ) || ( unhandled && show ) )
	{
		if ( sErrorHandler )
		{
			sErrorHandler( L );
			lua_settop( L, top );
		}
		else
		{
			runtime->Platform().RuntimeErrorNotification( errorType, message.c_str(), stackTrace.c_str() );
		}
	}

	if ( runtime->IsProperty( Runtime::kIsLuaExitOnErrorEnabled ) )
	{
		if ( LUA_TSTRING == lua_type( L, 1 ) )
		{
			LumoraLog( "%s", lua_tostring( L, 1 ) );
		}
		LumoraLog( "Exiting Application due to trapped Lua script error." );

		// Flush what was logged, then end the process at once: the Lua stack and the
		// engine's objects are in the middle of a call and must not be unwound.
		fflush( stdout );
		fflush( stderr );
		closelog();
		_exit( EXIT_FAILURE );
	}

	runtime->SetInErrorHandler( false );
	return 1;
}

int
LuaTracebackHandler( lua_State* L, const char* errorType, bool notify )
{
	return Lua::TracebackHandler( L, errorType, notify );
}

bool
Lua::DispatchUnhandledError( lua_State* L, const char* message, const char* stackTrace )
{
	return DispatchUnhandledError( L, std::string( message ? message : "" ), std::string( stackTrace ? stackTrace : "" ) );
}

bool
Lua::DispatchUnhandledError( lua_State* L, const std::string& message, const std::string& stackTrace )
{
	if ( ! LuaContext::GetRuntime( L ) ) { return false; }

	int top = lua_gettop( L );
	NewEvent( L, "unhandledError" );
	lua_pushlstring( L, message.data(), message.size() );
	lua_setfield( L, -2, "errorMessage" );
	lua_pushlstring( L, stackTrace.data(), stackTrace.size() );
	lua_setfield( L, -2, "stackTrace" );
	DispatchRuntimeEvent( L, 1 );
	bool handled = ( LUA_TBOOLEAN == lua_type( L, -1 ) && lua_toboolean( L, -1 ) );
	lua_settop( L, top );
	return ! handled;
}

// ----------------------------------------------------------------------------
// Calls by signature, copies between states, misc.
// ----------------------------------------------------------------------------

int
Lua::VCall( lua_State* L, const char* signature, va_list args, const char* methodName, int callerTop )
{
	// Stack indices in the arguments refer to the stack as the caller saw it.
	int entryTop = lua_gettop( L );
	if ( methodName )
	{
		if ( ! lua_istable( L, -1 ) )
		{
			Rtt_Log( "Could not call object method (%s): Table expected at top of stack.", methodName );
			return 0;
		}
		lua_getfield( L, -1, methodName );
		if ( ! lua_isfunction( L, -1 ) )
		{
			Rtt_Log( "Could not call object method (%s): No method with that name exists in table at top of stack.", methodName );
			lua_pop( L, 1 );
			return 0;
		}
		lua_insert( L, -2 ); // f, table
	}
	else if ( ! lua_isfunction( L, -1 ) )
	{
		Rtt_Log( "Function expected at top of stack." );
		return 0;
	}

	int narg = methodName ? 1 : 0;
	const char* c = signature ? signature : "";
	for ( ; *c && '>' != *c; ++c )
	{
		luaL_checkstack( L, 1, "too many arguments" );
		switch ( *c )
		{
			case 'b': lua_pushboolean( L, va_arg( args, int ) ); break;
			case 'd': lua_pushinteger( L, va_arg( args, int ) ); break;
			case 'f': lua_pushnumber( L, va_arg( args, double ) ); break;
			case 'l': lua_pushlightuserdata( L, va_arg( args, void* ) ); break;
			case 's': lua_pushstring( L, va_arg( args, const char* ) ); break;
			case 'p':
			case 't':
			{
				int index = va_arg( args, int );
				if ( callerTop > 0 )
				{
					if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = callerTop + index + 1; }
				}
				else
				{
					if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = entryTop + index + 1; }
					if ( methodName && index == entryTop ) { ++index; } // the table moved up by one
				}
				lua_pushvalue( L, index );
				break;
			}
			default:
				continue; // unknown characters push nothing
		}
		++narg;
	}

	int nresults = 0;
	if ( '>' == *c )
	{
		nresults = (int)strlen( c + 1 );
	}

	if ( 0 != LumoraLuaDoCall( L, narg, nresults ) )
	{
		// The failure was reported; the caller still finds the results it asked for.
		for ( int i = 0; i < nresults; i++ ) { lua_pushnil( L ); }
	}
	return nresults;
}

void
Lua::CopyTable( lua_State* to, lua_State* from, int index )
{
	CopyTableAt( to, from, index, 0 );
}

void
Lua::CopyValue( lua_State* to, lua_State* from, int index )
{
	CopyValueAt( to, from, index, 0 );
}

void
Lua::AddViewEventListener( lua_State* L, lua_CFunction listener, void* context )
{
	PushRuntime( L );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return;
	}
	lua_getfield( L, -1, "addEventListener" );
	lua_insert( L, -2 ); // f, Runtime
	lua_pushstring( L, "lumoraView" );
	lua_pushlightuserdata( L, context );
	lua_pushcclosure( L, listener, 1 );
	LumoraLuaDoCall( L, 3, 0 );
}

void
Lua::PushCachedCFunction( lua_State* L, lua_CFunction f )
{
	void* key = reinterpret_cast< void* >( f );
	lua_pushlightuserdata( L, key );
	lua_rawget( L, LUA_REGISTRYINDEX );
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_pushcfunction( L, f );
		lua_pushlightuserdata( L, key );
		lua_pushvalue( L, -2 );
		lua_rawset( L, LUA_REGISTRYINDEX );
	}
}

void
Lua::RawSetNumberField( lua_State* L, const char* key, float value )
{
	lua_pushstring( L, key );
	lua_pushnumber( L, value );
	lua_rawset( L, -3 );
}

void*
Lua::ConstantHandle( const void* base, int index )
{
	return const_cast< char* >( static_cast< const char* >( base ) ) + index;
}

bool
Lua::IsConstantHandle( const void* base, const void* p, int count )
{
	uintptr_t b = reinterpret_cast< uintptr_t >( base );
	uintptr_t q = reinterpret_cast< uintptr_t >( p );
	return q >= b && q - b < (uintptr_t)( count > 0 ? count : 0 );
}

int
Lua::ConstantHandleToIndex( const void* base, const void* p, int count, int defaultIndex )
{
	return IsConstantHandle( base, p, count )
		? (int)( reinterpret_cast< uintptr_t >( p ) - reinterpret_cast< uintptr_t >( base ) )
		: defaultIndex;
}

int
Lua::PathForFileFromLuaArguments( lua_State* L, MPlatform& platform, const void* directoryBase, int index,
	String& result )
{
	const char* filename = ( LUA_TSTRING == lua_type( L, index ) ) ? lua_tostring( L, index ) : nullptr;
	int directory = MPlatform::kResourceDir;
	int next = index + 1;
	if ( lua_islightuserdata( L, next ) )
	{
		directory = ConstantHandleToIndex( directoryBase, lua_touserdata( L, next ), MPlatform::kNumDirs, MPlatform::kResourceDir );
		++next;
	}
	platform.PathForFile( filename, static_cast< MPlatform::Directory >( directory ), MPlatform::kDefaultPathFlags, result );
	return next;
}

void
Lua::PushMediaResult( lua_State* L, const MediaResult& result )
{
	if ( result.url )
	{
		lua_pushstring( L, result.url );
		lua_setfield( L, -2, "url" );
	}
	if ( result.duration >= 1 )
	{
		lua_pushnumber( L, result.duration );
		lua_setfield( L, -2, "duration" );
	}
	if ( result.fileSize >= 1 )
	{
		lua_pushnumber( L, (lua_Number)result.fileSize );
		lua_setfield( L, -2, "fileSize" );
	}
	lua_pushboolean( L, nullptr != result.url );
	lua_setfield( L, -2, "completed" );
}

const void*
Lua::ReleasedJointMarker()
{
	static const char kMarker = 0;
	return &kMarker;
}

// ----------------------------------------------------------------------------

LuaStackGuard::LuaStackGuard( lua_State* L, const char* label, int offset )
:	fL( L ),
	fExpectedTop( lua_gettop( L ) + offset ),
	fLabel( label )
{
}

bool
LuaStackGuard::Check() const
{
	int top = lua_gettop( fL );
	if ( top != fExpectedTop )
	{
		Rtt_Log( "ERROR: %s Unbalanced Lua stack: expectedTop(%d) != newTop(%d)\n", fLabel ? fLabel : "", fExpectedTop, top );
		return false;
	}
	return true;
}

// ----------------------------------------------------------------------------

CallingThreadScope::CallingThreadScope( lua_State* L )
:	fSlots( L ? LuaStateSlots::Of( L ) : nullptr ),
	fPrevious( fSlots ? fSlots->callingThread : nullptr )
{
	if ( fSlots ) { fSlots->callingThread = L; }
}

CallingThreadScope::~CallingThreadScope()
{
	if ( fSlots ) { fSlots->callingThread = fPrevious; }
}

lua_State*
CallingThreadScope::Get( lua_State* L )
{
	const LuaStateSlots* slots = L ? LuaStateSlots::Of( L ) : nullptr;
	return slots && slots->callingThread ? slots->callingThread : L;
}

// ----------------------------------------------------------------------------

namespace
{

// Pushes the weak cache table of wrapper userdata, creating it on first use.
void
PushWrapperCache( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, Lua::kUserdataWrapperKey );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_newtable( L );
		lua_pushstring( L, "v" );
		lua_setfield( L, -2, "__mode" );
		lua_setmetatable( L, -2 );
		lua_pushvalue( L, -1 );
		lua_setfield( L, LUA_REGISTRYINDEX, Lua::kUserdataWrapperKey );
	}
}

} // namespace

UserdataWrapper::UserdataWrapper( lua_State* L, const LuaStateHandle& handle, void* object, const char* metatableName )
:	fHandle( handle ),
	fObject( object )
{
	Lua::PushUserdata( L, this, metatableName );
	PushWrapperCache( L );
	lua_pushlightuserdata( L, this );
	lua_pushvalue( L, -3 );
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
}

UserdataWrapper::~UserdataWrapper()
{
	lua_State* L = fHandle.Dereference();
	if ( L )
	{
		PushWrapperCache( L );
		lua_pushlightuserdata( L, this );
		lua_pushnil( L );
		lua_rawset( L, -3 );
		lua_pop( L, 1 );
	}
	fHandle.Reset();
}

bool
UserdataWrapper::Push( lua_State* L ) const
{
	if ( ! L || ! fHandle.IsValid() ) { return false; }
	PushWrapperCache( L );
	lua_pushlightuserdata( L, const_cast< UserdataWrapper* >( this ) );
	lua_rawget( L, -2 );
	lua_remove( L, -2 );
	return true;
}

} // namespace Rtt

// ----------------------------------------------------------------------------
// The exported C interface
// ----------------------------------------------------------------------------

using Rtt::Lua;

lua_State* LumoraLuaGetLumoraThread( lua_State* L ) { return Lua::GetLumoraThread( L ); }
lua_State* LumoraLuaNew( int flags ) { return Lua::New( flags ); }
void LumoraLuaDelete( lua_State* L ) { Lua::Delete( L ); }
int LumoraLuaNormalize( lua_State* L, int index ) { return Lua::Normalize( L, index ); }

void LumoraLuaInitializeContext( lua_State* L, void* context, const char* metatableName ) { Lua::InitializeContext( L, context, metatableName ); }
void* LumoraLuaGetContext( lua_State* L ) { return Lua::GetContext( L ); }

LumoraLuaRef LumoraLuaNewRef( lua_State* L, int index ) { return Lua::NewRef( L, index ); }
void LumoraLuaDeleteRef( lua_State* L, LumoraLuaRef ref ) { Lua::DeleteRef( L, ref ); }
int LumoraLuaEqualRef( lua_State* L, LumoraLuaRef ref, int index ) { return Lua::EqualRef( L, ref, index ); }

void LumoraLuaNewEvent( lua_State* L, const char* eventName ) { Lua::NewEvent( L, eventName ); }
void LumoraLuaDispatchEvent( lua_State* L, LumoraLuaRef listener, int nresults ) { Lua::DispatchEvent( L, listener, nresults ); }
void LumoraLuaDispatchRuntimeEvent( lua_State* L, int nresults ) { Lua::DispatchRuntimeEvent( L, nresults ); }
int LumoraLuaIsListener( lua_State* L, int index, const char* eventName ) { return Lua::IsListener( L, index, eventName ); }
void LumoraLuaPushRuntime( lua_State* L ) { Lua::PushRuntime( L ); }
void LumoraLuaRuntimeDispatchEvent( lua_State* L, int index ) { Lua::RuntimeDispatchEvent( L, index ); }

void LumoraLuaNewGCMetatable( lua_State* L, const char* name, lua_CFunction gc ) { Lua::NewGCMetatable( L, name, gc ); }
void LumoraLuaNewMetatable( lua_State* L, const char* name, const luaL_Reg* list ) { Lua::NewMetatable( L, name, list ); }
void LumoraLuaInitializeGCMetatable( lua_State* L, const char* name, lua_CFunction gc ) { Lua::InitializeGCMetatable( L, name, gc ); }
void LumoraLuaInitializeMetatable( lua_State* L, const char* name, const luaL_Reg* list ) { Lua::InitializeMetatable( L, name, list ); }

void LumoraLuaPushUserdata( lua_State* L, void* p, const char* metatableName ) { Lua::PushUserdata( L, p, metatableName ); }
void* LumoraLuaToUserdata( lua_State* L, int index ) { return Lua::ToUserdata( L, index ); }
void* LumoraLuaCheckUserdata( lua_State* L, int index, const char* metatableName ) { return Lua::CheckUserdata( L, index, metatableName ); }

void LumoraLuaRegisterModuleLoader( lua_State* L, const char* name, lua_CFunction loader, int nupvalues ) { Lua::RegisterModuleLoader( L, name, loader, nupvalues ); }
void LumoraLuaRegisterModuleLoaders( lua_State* L, const luaL_Reg* list, int nupvalues ) { Lua::RegisterModuleLoaders( L, list, nupvalues ); }
int LumoraLuaOpenModule( lua_State* L, lua_CFunction opener ) { return Lua::OpenModule( L, opener ); }
void LumoraLuaInsertPackageLoader( lua_State* L, lua_CFunction loader, int index ) { Lua::InsertPackageLoader( L, loader, index ); }

lua_CFunction LumoraLuaGetErrorHandler( void ) { return Lua::GetErrorHandler(); }
void LumoraLuaSetErrorHandler( lua_CFunction handler ) { Lua::SetErrorHandler( handler ); }

int LumoraLuaDoCall( lua_State* L, int narg, int nresults ) { return Lua::DoCall( L, narg, nresults ); }
int LumoraLuaDoBuffer( lua_State* L, lua_CFunction loader, lua_CFunction pusher ) { return Lua::DoBuffer( L, loader, pusher ); }
int LumoraLuaDoFile( lua_State* L, const char* path, int narg, int clear ) { return Lua::DoFile( L, path, narg, 0 != clear ); }
int LumoraLuaPushModule( lua_State* L, const char* name ) { return Lua::PushModule( L, name ); }

void
LumoraLuaLog( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, nullptr, format );
}

void LumoraLuaLogV( lua_State* L, const char* format, va_list args ) { Lua::LogPrefixV( L, nullptr, format, args ); }

void
LumoraLuaLogPrefix( lua_State* L, const char* prefix, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, prefix, format );
}

void LumoraLuaLogPrefixV( lua_State* L, const char* prefix, const char* format, va_list args ) { Lua::LogPrefixV( L, prefix, format, args ); }

void
LumoraLuaWarning( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, "WARNING: ", format );
}

void
LumoraLuaError( lua_State* L, const char* format, ... )
{
	Rtt_LUA_LOG_PREFIX( L, "ERROR: ", format );
}

int
LumoraLuaPropertyToJSON( lua_State* L, int index, const char* key, char* buffer, size_t size, int offset )
{
	return Lua::PropertyToJSON( L, index, key, buffer, size, offset );
}
