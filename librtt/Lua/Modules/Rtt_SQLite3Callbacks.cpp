// Lua callbacks of the "sqlite3" module: SQL functions, aggregates and collations written in
// Lua, and the connection's hooks (update, commit, rollback, busy, progress, trace, profile,
// write-ahead log). SQLite calls them from inside its own C code, so every call into Lua is
// protected: a Lua error never unwinds through SQLite. An error in a function or aggregate
// becomes the SQL error of the statement; one in a hook that has no way to report it is
// logged as a warning.
#include "Lua/Modules/Rtt_SQLite3Handles.h"
#include "Lua/Rtt_Lua.h"

#include "Core/Rtt_NumberConversion.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <string>

namespace Rtt
{
namespace SQLite3
{

// A Lua function (or the step and final functions of an aggregate, or a collation) that SQL
// can call, with the value that ctx:user_data() answers.
struct FunctionData
{
	Database* db = nullptr;
	int func = LUA_NOREF;
	int step = LUA_NOREF;
	int final = LUA_NOREF;
	int udata = LUA_NOREF;
};

namespace
{

const char kContextType[] = "sqlite3 context";

// What a Lua function receives as its first argument: valid only during that call.
struct Context
{
	sqlite3_context* ctx = nullptr;
	FunctionData* data = nullptr;
};

// An aggregate's running state, in the memory SQLite keeps for each group.
struct AggregateState
{
	int ref; // registry reference of the aggregate data; 0 for none
	int count; // rows stepped so far
};

int
Ref( lua_State* L, int index )
{
	if ( lua_isnoneornil( L, index ) ) { return LUA_NOREF; }
	lua_pushvalue( L, index );
	return luaL_ref( L, LUA_REGISTRYINDEX );
}

void
Unref( lua_State* L, int& ref )
{
	if ( ref > 0 ) { luaL_unref( L, LUA_REGISTRYINDEX, ref ); }
	ref = LUA_NOREF;
}

void
PushRef( lua_State* L, int ref )
{
	if ( ref > 0 ) { lua_rawgeti( L, LUA_REGISTRYINDEX, ref ); } else { lua_pushnil( L ); }
}

// Runs body( L ) on the connection's Lua state, protected. Answers true when it returned;
// otherwise error holds the message.
template< typename Body >
bool
RunProtected( Database& d, Body& body, std::string& error )
{
	struct Thunk
	{
		static int Run( lua_State* L )
		{
			Body* b = static_cast< Body* >( lua_touserdata( L, 1 ) );
			lua_settop( L, 0 );
			( *b )( L );
			return 0;
		}
	};
	lua_State* L = d.L;
	int top = lua_gettop( L );
	++d.callbackDepth;
	int rc = lua_cpcall( L, &Thunk::Run, &body );
	--d.callbackDepth;
	if ( 0 != rc )
	{
		const char* message = lua_tostring( L, -1 );
		error = message ? message : "error in callback";
	}
	lua_settop( L, top );
	return 0 == rc;
}

void
WarnCallbackFailed( Database& d, const char* what, const std::string& error )
{
	LumoraLuaWarning( d.L, "sqlite3 %s failed: %s", what, error.c_str() );
}

// ----------------------------------------------------------------------------
// Function contexts
// ----------------------------------------------------------------------------

Context*
CheckContext( lua_State* L )
{
	Context* c = static_cast< Context* >( Lua::CheckKind( L, 1, kContextType ) );
	if ( ! c->ctx ) { luaL_error( L, "sqlite3 function context used after its call" ); }
	return c;
}

// The context's result from the Lua value at index.
void
SetResult( lua_State* L, sqlite3_context* ctx, int index )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TNUMBER:
		{
			lua_Number v = lua_tonumber( L, index );
			if ( IsWholeInt64( v ) ) { sqlite3_result_int64( ctx, static_cast< sqlite3_int64 >( v ) ); }
			else { sqlite3_result_double( ctx, v ); }
			break;
		}
		case LUA_TBOOLEAN:
			sqlite3_result_int( ctx, lua_toboolean( L, index ) ? 1 : 0 );
			break;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, index, &length );
			sqlite3_result_text( ctx, text, CheckLength( L, length ), SQLITE_TRANSIENT );
			break;
		}
		case LUA_TNIL:
		case LUA_TNONE:
			sqlite3_result_null( ctx );
			break;
		default:
			luaL_error( L, "cannot return a %s value from an sqlite3 function", luaL_typename( L, index ) );
	}
}

int CtxResult( lua_State* L ) { SetResult( L, CheckContext( L )->ctx, 2 ); return 0; }
int CtxResultNull( lua_State* L ) { sqlite3_result_null( CheckContext( L )->ctx ); return 0; }
int CtxResultNumber( lua_State* L ) { Context* c = CheckContext( L ); sqlite3_result_double( c->ctx, luaL_checknumber( L, 2 ) ); return 0; }
int CtxResultInt( lua_State* L ) { Context* c = CheckContext( L ); sqlite3_result_int64( c->ctx, Rtt_ToInt64( luaL_checknumber( L, 2 ) ) ); return 0; }

int
CtxResultText( lua_State* L )
{
	Context* c = CheckContext( L );
	size_t length = 0;
	const char* text = luaL_checklstring( L, 2, &length );
	sqlite3_result_text( c->ctx, text, CheckLength( L, length ), SQLITE_TRANSIENT );
	return 0;
}

int
CtxResultBlob( lua_State* L )
{
	Context* c = CheckContext( L );
	size_t length = 0;
	const char* bytes = luaL_checklstring( L, 2, &length );
	sqlite3_result_blob( c->ctx, bytes, CheckLength( L, length ), SQLITE_TRANSIENT );
	return 0;
}

int
CtxResultError( lua_State* L )
{
	Context* c = CheckContext( L );
	size_t length = 0;
	const char* message = luaL_checklstring( L, 2, &length );
	sqlite3_result_error( c->ctx, message, CheckLength( L, length ) );
	return 0;
}

int
CtxUserData( lua_State* L )
{
	PushRef( L, CheckContext( L )->data->udata );
	return 1;
}

AggregateState*
CheckAggregate( lua_State* L, Context* c )
{
	if ( LUA_NOREF == c->data->step ) { luaL_error( L, "not an aggregate function context" ); }
	AggregateState* state = static_cast< AggregateState* >( sqlite3_aggregate_context( c->ctx, sizeof( AggregateState ) ) );
	if ( ! state ) { luaL_error( L, "out of memory" ); }
	return state;
}

int
CtxAggregateCount( lua_State* L )
{
	Context* c = CheckContext( L );
	lua_pushinteger( L, CheckAggregate( L, c )->count );
	return 1;
}

int
CtxGetAggregateData( lua_State* L )
{
	Context* c = CheckContext( L );
	PushRef( L, CheckAggregate( L, c )->ref );
	return 1;
}

int
CtxSetAggregateData( lua_State* L )
{
	Context* c = CheckContext( L );
	AggregateState* state = CheckAggregate( L, c );
	lua_settop( L, 2 );
	int ref = Ref( L, 2 );
	Unref( L, state->ref );
	state->ref = ref > 0 ? ref : 0;
	return 0;
}

int
CtxToString( lua_State* L )
{
	lua_pushfstring( L, "sqlite function context (%s)",
		static_cast< Context* >( Lua::CheckKind( L, 1, kContextType ) )->ctx ? "valid" : "expired" );
	return 1;
}

const luaL_Reg kContextMethods[] =
{
	{ "result", &CtxResult },
	{ "result_null", &CtxResultNull },
	{ "result_number", &CtxResultNumber },
	{ "result_double", &CtxResultNumber },
	{ "result_int", &CtxResultInt },
	{ "result_text", &CtxResultText },
	{ "result_blob", &CtxResultBlob },
	{ "result_error", &CtxResultError },
	{ "user_data", &CtxUserData },
	{ "aggregate_count", &CtxAggregateCount },
	{ "get_aggregate_data", &CtxGetAggregateData },
	{ "set_aggregate_data", &CtxSetAggregateData },
	{ "__tostring", &CtxToString },
	{ nullptr, nullptr },
};

// ----------------------------------------------------------------------------
// Calls from SQL
// ----------------------------------------------------------------------------

// Calls the Lua function ref with a new context and the SQL arguments; the context expires
// when the call returns. A failure becomes the statement's error.
void
CallWithContext( sqlite3_context* ctx, int ref, int argc, sqlite3_value** argv )
{
	FunctionData* data = static_cast< FunctionData* >( sqlite3_user_data( ctx ) );
	Context* context = nullptr;
	auto body = [&]( lua_State* L )
	{
		luaL_checkstack( L, argc + 2, "too many arguments" );
		lua_rawgeti( L, LUA_REGISTRYINDEX, ref );
		context = static_cast< Context* >( Lua::NewUserdata( L, sizeof( Context ), kContextType ) );
		context->ctx = ctx;
		context->data = data;
		for ( int i = 0; i < argc; i++ ) { PushValue( L, argv[i] ); }
		lua_call( L, argc + 1, 0 );
	};
	std::string error;
	bool ok = RunProtected( *data->db, body, error );
	if ( context ) { context->ctx = nullptr; }
	if ( ! ok ) { sqlite3_result_error( ctx, error.c_str(), -1 ); }
}

void
CallScalar( sqlite3_context* ctx, int argc, sqlite3_value** argv )
{
	CallWithContext( ctx, static_cast< FunctionData* >( sqlite3_user_data( ctx ) )->func, argc, argv );
}

void
CallStep( sqlite3_context* ctx, int argc, sqlite3_value** argv )
{
	AggregateState* state = static_cast< AggregateState* >( sqlite3_aggregate_context( ctx, sizeof( AggregateState ) ) );
	if ( ! state ) { sqlite3_result_error_nomem( ctx ); return; }
	++state->count;
	CallWithContext( ctx, static_cast< FunctionData* >( sqlite3_user_data( ctx ) )->step, argc, argv );
}

void
CallFinal( sqlite3_context* ctx )
{
	FunctionData* data = static_cast< FunctionData* >( sqlite3_user_data( ctx ) );
	CallWithContext( ctx, data->final, 0, nullptr );
	// The group is done: its aggregate data goes with it.
	AggregateState* state = static_cast< AggregateState* >( sqlite3_aggregate_context( ctx, 0 ) );
	if ( state && data->db->L ) { Unref( data->db->L, state->ref ); }
}

int
CallCollation( void* p, int length1, const void* text1, int length2, const void* text2 )
{
	FunctionData* data = static_cast< FunctionData* >( p );
	int order = 0;
	auto body = [&]( lua_State* L )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, data->func );
		lua_pushlstring( L, static_cast< const char* >( text1 ), static_cast< size_t >( length1 ) );
		lua_pushlstring( L, static_cast< const char* >( text2 ), static_cast< size_t >( length2 ) );
		lua_call( L, 2, 1 );
		lua_Number n = lua_tonumber( L, -1 );
		order = n < 0 ? -1 : ( n > 0 ? 1 : 0 );
	};
	std::string error;
	if ( ! RunProtected( *data->db, body, error ) ) { WarnCallbackFailed( *data->db, "collation", error ); }
	return order;
}

// The connection keeps what it registered until it closes; SQLite itself frees nothing.
FunctionData*
NewFunctionData( Database& d )
{
	FunctionData* data = new FunctionData();
	data->db = &d;
	d.functions.push_back( data );
	return data;
}

// db:create_function( name, nargs, func [, udata] )
int
DbCreateFunction( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* name = luaL_checkstring( L, 2 );
	int args = Rtt_LuaCheckInt32( L, 3 );
	luaL_checktype( L, 4, LUA_TFUNCTION );
	FunctionData* data = NewFunctionData( *d );
	data->func = Ref( L, 4 );
	data->udata = Ref( L, 5 );
	int rc = sqlite3_create_function_v2( d->db, name, args, SQLITE_UTF8, data, &CallScalar, nullptr, nullptr, nullptr );
	lua_pushboolean( L, SQLITE_OK == rc );
	return 1;
}

// db:create_aggregate( name, nargs, step, final [, udata] )
int
DbCreateAggregate( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* name = luaL_checkstring( L, 2 );
	int args = Rtt_LuaCheckInt32( L, 3 );
	luaL_checktype( L, 4, LUA_TFUNCTION );
	luaL_checktype( L, 5, LUA_TFUNCTION );
	FunctionData* data = NewFunctionData( *d );
	data->step = Ref( L, 4 );
	data->final = Ref( L, 5 );
	data->udata = Ref( L, 6 );
	int rc = sqlite3_create_function_v2( d->db, name, args, SQLITE_UTF8, data, nullptr, &CallStep, &CallFinal, nullptr );
	lua_pushboolean( L, SQLITE_OK == rc );
	return 1;
}

// db:create_collation( name, func ): func( a, b ) answers a negative, zero or positive number.
int
DbCreateCollation( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* name = luaL_checkstring( L, 2 );
	luaL_checktype( L, 3, LUA_TFUNCTION );
	FunctionData* data = NewFunctionData( *d );
	data->func = Ref( L, 3 );
	sqlite3_create_collation_v2( d->db, name, SQLITE_UTF8, data, &CallCollation, nullptr );
	return 0;
}

// ----------------------------------------------------------------------------
// Hooks
// ----------------------------------------------------------------------------

const char* const kHookNames[kHookCount] =
{
	"update hook", "commit hook", "rollback hook", "busy handler", "progress handler", "trace", "profile", "wal hook",
};

// Calls hook kind with udata and what pushArgs pushes; answers whether the hook answered a
// true value. A failure is logged and answers failed.
template< typename PushArgs >
bool
CallHook( Database& d, HookKind kind, int argCount, PushArgs pushArgs, bool failed )
{
	const Hook& hook = d.hooks[kind];
	bool answer = false;
	auto body = [&]( lua_State* L )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, hook.func );
		PushRef( L, hook.udata );
		pushArgs( L );
		lua_call( L, argCount + 1, 1 );
		answer = lua_toboolean( L, -1 );
	};
	std::string error;
	if ( RunProtected( d, body, error ) ) { return answer; }
	WarnCallbackFailed( d, kHookNames[kind], error );
	return failed;
}

void
OnUpdate( void* p, int op, const char* database, const char* table, sqlite3_int64 rowid )
{
	CallHook( *static_cast< Database* >( p ), kUpdateHook, 4, [&]( lua_State* L )
	{
		lua_pushinteger( L, op );
		lua_pushstring( L, database );
		lua_pushstring( L, table );
		lua_pushnumber( L, static_cast< lua_Number >( rowid ) );
	}, false );
}

// A true answer (or a failure) turns the commit into a rollback.
int
OnCommit( void* p )
{
	return CallHook( *static_cast< Database* >( p ), kCommitHook, 0, []( lua_State* ) {}, true ) ? 1 : 0;
}

void
OnRollback( void* p )
{
	CallHook( *static_cast< Database* >( p ), kRollbackHook, 0, []( lua_State* ) {}, false );
}

// A true answer tries again.
int
OnBusy( void* p, int tries )
{
	return CallHook( *static_cast< Database* >( p ), kBusyHook, 1, [&]( lua_State* L ) { lua_pushinteger( L, tries ); }, false ) ? 1 : 0;
}

// A true answer (or a failure) interrupts the statement.
int
OnProgress( void* p )
{
	return CallHook( *static_cast< Database* >( p ), kProgressHook, 0, []( lua_State* ) {}, true ) ? 1 : 0;
}

int
OnTrace( unsigned type, void* p, void* statement, void* x )
{
	Database& d = *static_cast< Database* >( p );
	sqlite3_stmt* stmt = static_cast< sqlite3_stmt* >( statement );
	if ( SQLITE_TRACE_STMT == type && d.hooks[kTraceHook].func > 0 )
	{
		const char* sql = sqlite3_sql( stmt );
		CallHook( d, kTraceHook, 1, [&]( lua_State* L ) { lua_pushstring( L, sql ? sql : "" ); }, false );
	}
	else if ( SQLITE_TRACE_PROFILE == type && d.hooks[kProfileHook].func > 0 )
	{
		const char* sql = sqlite3_sql( stmt );
		sqlite3_int64 nanoseconds = *static_cast< sqlite3_int64* >( x );
		CallHook( d, kProfileHook, 2, [&]( lua_State* L )
		{
			lua_pushstring( L, sql ? sql : "" );
			lua_pushnumber( L, static_cast< lua_Number >( nanoseconds ) );
		}, false );
	}
	return 0;
}

int
OnWal( void* p, sqlite3*, const char* database, int pages )
{
	CallHook( *static_cast< Database* >( p ), kWalHook, 2, [&]( lua_State* L )
	{
		lua_pushstring( L, database );
		lua_pushinteger( L, pages );
	}, false );
	return SQLITE_OK;
}

// Points SQLite at the hook's C function, or removes it when the hook has no Lua function.
void
Install( Database& d, HookKind kind, int progressSteps )
{
	void* p = d.hooks[kind].func > 0 ? &d : nullptr;
	switch ( kind )
	{
		case kUpdateHook: sqlite3_update_hook( d.db, p ? &OnUpdate : nullptr, p ); break;
		case kCommitHook: sqlite3_commit_hook( d.db, p ? &OnCommit : nullptr, p ); break;
		case kRollbackHook: sqlite3_rollback_hook( d.db, p ? &OnRollback : nullptr, p ); break;
		case kBusyHook: sqlite3_busy_handler( d.db, p ? &OnBusy : nullptr, p ); break;
		case kProgressHook: sqlite3_progress_handler( d.db, p ? progressSteps : 0, p ? &OnProgress : nullptr, p ); break;
		case kWalHook: sqlite3_wal_hook( d.db, p ? &OnWal : nullptr, p ); break;
		case kTraceHook:
		case kProfileHook:
		{
			unsigned mask = ( d.hooks[kTraceHook].func > 0 ? SQLITE_TRACE_STMT : 0u )
				| ( d.hooks[kProfileHook].func > 0 ? SQLITE_TRACE_PROFILE : 0u );
			sqlite3_trace_v2( d.db, mask, mask ? &OnTrace : nullptr, mask ? &d : nullptr );
			break;
		}
		default: break;
	}
}

// db:<hook>( [func [, udata]] ): func replaces the hook; nil removes it.
int
SetHook( lua_State* L, HookKind kind, int funcIndex, int progressSteps )
{
	Database* d = CheckOpenDatabase( L, 1 );
	if ( ! lua_isnoneornil( L, funcIndex ) ) { luaL_checktype( L, funcIndex, LUA_TFUNCTION ); }
	Hook& hook = d->hooks[kind];
	int func = Ref( L, funcIndex );
	int udata = func > 0 ? Ref( L, funcIndex + 1 ) : LUA_NOREF;
	Unref( L, hook.func );
	Unref( L, hook.udata );
	hook.func = func;
	hook.udata = udata;
	Install( *d, kind, progressSteps );
	return 0;
}

int DbUpdateHook( lua_State* L ) { return SetHook( L, kUpdateHook, 2, 0 ); }
int DbCommitHook( lua_State* L ) { return SetHook( L, kCommitHook, 2, 0 ); }
int DbRollbackHook( lua_State* L ) { return SetHook( L, kRollbackHook, 2, 0 ); }
int DbBusyHandler( lua_State* L ) { return SetHook( L, kBusyHook, 2, 0 ); }
int DbTrace( lua_State* L ) { return SetHook( L, kTraceHook, 2, 0 ); }
int DbProfile( lua_State* L ) { return SetHook( L, kProfileHook, 2, 0 ); }
int DbWalHook( lua_State* L ) { return SetHook( L, kWalHook, 2, 0 ); }

// db:progress_handler( n, func [, udata] ): func every n virtual-machine steps.
int
DbProgressHandler( lua_State* L )
{
	int steps = Rtt_LuaOptInt32( L, 2, 0 );
	return SetHook( L, kProgressHook, 3, steps > 0 ? steps : 1 );
}

// db:wal_checkpoint( [name] [, mode] ): the result code, the frames in the log and the frames
// checkpointed (mode and name may come in either order).
int
DbWalCheckpoint( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* name = nullptr;
	int mode = SQLITE_CHECKPOINT_PASSIVE;
	for ( int i = 2; i <= 3; i++ )
	{
		if ( LUA_TNUMBER == lua_type( L, i ) ) { mode = Rtt_LuaToInt32( L, i ); }
		else if ( LUA_TSTRING == lua_type( L, i ) ) { name = lua_tostring( L, i ); }
	}
	int logFrames = -1;
	int checkpointed = -1;
	lua_pushinteger( L, sqlite3_wal_checkpoint_v2( d->db, name, mode, &logFrames, &checkpointed ) );
	lua_pushinteger( L, logFrames );
	lua_pushinteger( L, checkpointed );
	return 3;
}

const luaL_Reg kCallbackMethods[] =
{
	{ "create_function", &DbCreateFunction },
	{ "create_aggregate", &DbCreateAggregate },
	{ "create_collation", &DbCreateCollation },
	{ "update_hook", &DbUpdateHook },
	{ "commit_hook", &DbCommitHook },
	{ "rollback_hook", &DbRollbackHook },
	{ "busy_handler", &DbBusyHandler },
	{ "progress_handler", &DbProgressHandler },
	{ "trace", &DbTrace },
	{ "profile", &DbProfile },
	{ "wal_hook", &DbWalHook },
	{ "wal_checkpoint", &DbWalCheckpoint },
	{ nullptr, nullptr },
};

} // namespace

void
RegisterCallbackMethods( lua_State* L )
{
	luaL_register( L, nullptr, kCallbackMethods );
	MakeMetatable( L, kContextType, kContextMethods );
}

void
ReleaseCallbacks( Database& d )
{
	lua_State* L = d.L;
	for ( Hook& hook : d.hooks )
	{
		if ( L ) { Unref( L, hook.func ); Unref( L, hook.udata ); }
	}
	for ( FunctionData* data : d.functions )
	{
		if ( L )
		{
			Unref( L, data->func );
			Unref( L, data->step );
			Unref( L, data->final );
			Unref( L, data->udata );
		}
		delete data;
	}
	d.functions.clear();
}

} // namespace SQLite3
} // namespace Rtt
