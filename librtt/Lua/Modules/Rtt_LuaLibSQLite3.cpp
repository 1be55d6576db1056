#include "Lua/Modules/Rtt_LuaLibSQLite3.h"

#include "Core/Rtt_NumberConversion.h"
#include "Lua/Modules/Rtt_SQLite3Handles.h"
#include "Lua/Rtt_Lua.h"

#include <lua.hpp>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Rtt
{

namespace SQLite3
{

const char kDatabaseType[] = "sqlite3 database";
const char kStatementType[] = "sqlite3 statement";

int
CheckLength( lua_State* L, size_t length )
{
	if ( length > 0x7FFFFFFF ) { luaL_error( L, "string too long for sqlite" ); }
	return static_cast< int >( length );
}

Database*
ToDatabase( lua_State* L, int index )
{
	return static_cast< Database* >( Lua::CheckKind( L, index, kDatabaseType ) );
}

Database*
CheckOpenDatabase( lua_State* L, int index )
{
	Database* d = ToDatabase( L, index );
	if ( ! d->db ) { luaL_error( L, "attempt to use closed sqlite database" ); }
	d->L = L;
	return d;
}

Statement*
ToStatement( lua_State* L, int index )
{
	return static_cast< Statement* >( Lua::CheckKind( L, index, kStatementType ) );
}

Statement*
CheckOpenStatement( lua_State* L, int index )
{
	Statement* s = ToStatement( L, index );
	if ( ! s->stmt ) { luaL_error( L, "attempt to use closed vm" ); }
	if ( s->owner ) { s->owner->L = L; }
	return s;
}

bool
IsWholeInt64( double v )
{
	return std::floor( v ) == v && v >= -9.2e18 && v <= 9.2e18;
}

void
PushValue( lua_State* L, sqlite3_value* value )
{
	switch ( sqlite3_value_type( value ) )
	{
		case SQLITE_INTEGER:
			lua_pushnumber( L, static_cast< lua_Number >( sqlite3_value_int64( value ) ) );
			break;
		case SQLITE_FLOAT:
			lua_pushnumber( L, sqlite3_value_double( value ) );
			break;
		case SQLITE_TEXT:
			lua_pushlstring( L, reinterpret_cast< const char* >( sqlite3_value_text( value ) ),
				static_cast< size_t >( sqlite3_value_bytes( value ) ) );
			break;
		case SQLITE_BLOB:
		{
			const void* blob = sqlite3_value_blob( value );
			lua_pushlstring( L, blob ? static_cast< const char* >( blob ) : "",
				static_cast< size_t >( sqlite3_value_bytes( value ) ) );
			break;
		}
		default:
			lua_pushnil( L );
			break;
	}
}

int
Step( Statement& s )
{
	struct Mark { bool& running; explicit Mark( bool& r ) : running( r ) { running = true; } ~Mark() { running = false; } } mark( s.running );
	return sqlite3_step( s.stmt );
}

void
MakeMetatable( lua_State* L, const char* type, const luaL_Reg* methods )
{
	luaL_newmetatable( L, type );
	luaL_register( L, nullptr, methods );
	Lua::GuardFinalizer( L, -1, type );
	lua_pushvalue( L, -1 );
	lua_setfield( L, -2, "__index" );
	lua_pop( L, 1 );
}

} // namespace SQLite3

using namespace SQLite3;

namespace
{

int
FinalizeStatement( Statement& s )
{
	if ( s.owner ) { s.owner->statements.erase( &s ); }
	s.owner = nullptr;
	int rc = s.stmt ? sqlite3_finalize( s.stmt ) : SQLITE_OK;
	s.stmt = nullptr;
	return rc;
}

int
CloseDatabase( Database& d )
{
	if ( ! d.db ) { return SQLITE_OK; }
	for ( Statement* s : d.statements )
	{
		sqlite3_finalize( s->stmt );
		s->stmt = nullptr;
		s->owner = nullptr;
	}
	d.statements.clear();
	// A statement that db:exec is running still holds the connection: it goes when that
	// statement is finalized.
	ReleaseExtras( d );
	int rc = sqlite3_close_v2( d.db );
	d.db = nullptr;
	ReleaseCallbacks( d );
	return rc;
}

// A statement that is stepping right now (a callback of its own) cannot be finalized or reset.
void
CheckNotRunning( lua_State* L, const Statement& s )
{
	if ( s.running ) { luaL_error( L, "cannot finalize or reset a statement from inside its own step" ); }
}

// Prepares the first statement of sql; on success pushes its userdata (kept alive by the
// database's userdata through its environment) and answers it, otherwise pushes nothing.
Statement*
PushStatement( lua_State* L, int dbIndex, Database& d, const char* sql, size_t length, const char** tail )
{
	sqlite3_stmt* stmt = nullptr;
	if ( SQLITE_OK != sqlite3_prepare_v2( d.db, sql, CheckLength( L, length ), &stmt, tail ) )
	{
		sqlite3_finalize( stmt );
		return nullptr;
	}
	Statement* s = new ( Lua::NewUserdata( L, sizeof( Statement ), kStatementType ) ) Statement();
	s->stmt = stmt;
	s->owner = &d;
	d.statements.insert( s );
	// The statement's environment holds its database, so the database outlives it.
	lua_createtable( L, 1, 0 );
	lua_pushvalue( L, dbIndex );
	lua_rawseti( L, -2, 1 );
	lua_setfenv( L, -2 );
	return s;
}

// ----------------------------------------------------------------------------
// Values
// ----------------------------------------------------------------------------

void
PushColumn( lua_State* L, sqlite3_stmt* stmt, int column )
{
	PushValue( L, sqlite3_column_value( stmt, column ) );
}

// Binds the Lua value at index to parameter n; raises an error for a value SQLite cannot hold.
int
BindValue( lua_State* L, sqlite3_stmt* stmt, int n, int index )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TNIL:
		case LUA_TNONE:
			return sqlite3_bind_null( stmt, n );
		case LUA_TBOOLEAN:
			return sqlite3_bind_int( stmt, n, lua_toboolean( L, index ) ? 1 : 0 );
		case LUA_TNUMBER:
		{
			lua_Number v = lua_tonumber( L, index );
			if ( IsWholeInt64( v ) )
			{
				return sqlite3_bind_int64( stmt, n, static_cast< sqlite3_int64 >( v ) );
			}
			return sqlite3_bind_double( stmt, n, v );
		}
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, index, &length );
			return sqlite3_bind_text( stmt, n, text, CheckLength( L, length ), SQLITE_TRANSIENT );
		}
		default:
			return luaL_error( L, "attempt to bind a %s value", luaL_typename( L, index ) );
	}
}

// The row as a table: by column name (named) or by column number from 1; or unpacked.
enum RowForm { kNamedRow, kIndexedRow, kUnpackedRow };

int
PushRow( lua_State* L, sqlite3_stmt* stmt, RowForm form )
{
	int columns = sqlite3_data_count( stmt );
	if ( kUnpackedRow == form )
	{
		luaL_checkstack( L, columns, "too many columns" );
		for ( int i = 0; i < columns; i++ ) { PushColumn( L, stmt, i ); }
		return columns;
	}
	lua_createtable( L, kIndexedRow == form ? columns : 0, kNamedRow == form ? columns : 0 );
	for ( int i = 0; i < columns; i++ )
	{
		PushColumn( L, stmt, i );
		if ( kNamedRow == form )
		{
			lua_setfield( L, -2, sqlite3_column_name( stmt, i ) );
		}
		else
		{
			lua_rawseti( L, -2, i + 1 );
		}
	}
	return 1;
}

// ----------------------------------------------------------------------------
// Row iterators (for row in db:nrows( sql ) / stmt:nrows())
// ----------------------------------------------------------------------------

// Upvalue 1 the row form; argument 1 the statement.
int
NextRow( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	RowForm form = static_cast< RowForm >( lua_tointeger( L, lua_upvalueindex( 1 ) ) );
	int rc = Step( *s );
	if ( SQLITE_ROW == rc ) { return PushRow( L, s->stmt, form ); }
	sqlite3* db = sqlite3_db_handle( s->stmt );
	if ( SQLITE_DONE != rc )
	{
		lua_pushstring( L, sqlite3_errmsg( db ) );
		sqlite3_reset( s->stmt );
		if ( s->finalizeAtEnd ) { FinalizeStatement( *s ); }
		return lua_error( L );
	}
	if ( s->finalizeAtEnd ) { FinalizeStatement( *s ); } else { sqlite3_reset( s->stmt ); }
	return 0;
}

int
PushIterator( lua_State* L, RowForm form, int statementIndex )
{
	lua_pushinteger( L, form );
	lua_pushcclosure( L, &NextRow, 1 );
	lua_pushvalue( L, statementIndex );
	return 2;
}

int
DatabaseRows( lua_State* L, RowForm form )
{
	Database* d = CheckOpenDatabase( L, 1 );
	size_t length = 0;
	const char* sql = luaL_checklstring( L, 2, &length );
	Statement* s = PushStatement( L, 1, *d, sql, length, nullptr );
	if ( ! s ) { return luaL_error( L, "%s", sqlite3_errmsg( d->db ) ); }
	s->finalizeAtEnd = true;
	return PushIterator( L, form, lua_gettop( L ) );
}

// Whether a row loop over one of the connection's statements is running on L's stack: a
// frame whose generic for is in scope with this module's row iterator as its generator and
// the connection's statement as its state (the for's hidden locals, named while the loop is
// in scope, so a loop left with break no longer counts). With onlyIterators, only the
// statements that db:nrows, db:rows and db:urows made count.
bool
InsideRowLoop( lua_State* L, const Database& d, bool onlyIterators )
{
	lua_Debug ar;
	for ( int level = 1; lua_getstack( L, level, &ar ); level++ )
	{
		bool generator = false;
		for ( int n = 1; const char* name = lua_getlocal( L, &ar, n ); n++ )
		{
			bool found = false;
			if ( generator && 0 == strcmp( name, "(for state)" ) )
			{
				const Statement* s = static_cast< const Statement* >( Lua::ToKind( L, -1, kStatementType ) );
				found = s && s->stmt && &d == s->owner && ( ! onlyIterators || s->finalizeAtEnd );
			}
			generator = 0 == strcmp( name, "(for generator)" ) && &NextRow == lua_tocfunction( L, -1 );
			lua_pop( L, 1 );
			if ( found ) { return true; }
		}
	}
	return false;
}

// Raises what when a Lua callback of the connection is running (a hook, an SQL function,
// db:exec's row callback) or a row loop over its statements is.
void
CheckNotInsideOwnCallback( lua_State* L, const Database& d, bool onlyIterators, const char* what )
{
	if ( d.callbackDepth > 0 || InsideRowLoop( L, d, onlyIterators ) ) { luaL_error( L, "%s", what ); }
}

// ----------------------------------------------------------------------------
// Database methods
// ----------------------------------------------------------------------------

int
DbClose( lua_State* L )
{
	Database* d = ToDatabase( L, 1 );
	if ( d->db ) { CheckNotInsideOwnCallback( L, *d, false, "cannot close a database inside one of its own callbacks" ); }
	d->L = L;
	lua_pushinteger( L, CloseDatabase( *d ) );
	return 1;
}

int
DbGc( lua_State* L )
{
	// A finalizer never raises: another kind's userdata given this metatable is left alone.
	Database* d = static_cast< Database* >( Lua::FinalizedKind( L, kDatabaseType ) );
	if ( ! d ) { return 0; }
	d->L = L;
	CloseDatabase( *d );
	d->~Database();
	return 0;
}

int
DbIsOpen( lua_State* L )
{
	lua_pushboolean( L, nullptr != ToDatabase( L, 1 )->db );
	return 1;
}

int
DbErrcode( lua_State* L )
{
	lua_pushinteger( L, sqlite3_errcode( CheckOpenDatabase( L, 1 )->db ) );
	return 1;
}

int
DbErrmsg( lua_State* L )
{
	lua_pushstring( L, sqlite3_errmsg( CheckOpenDatabase( L, 1 )->db ) );
	return 1;
}

int
DbLastInsertRowid( lua_State* L )
{
	lua_pushnumber( L, static_cast< lua_Number >( sqlite3_last_insert_rowid( CheckOpenDatabase( L, 1 )->db ) ) );
	return 1;
}

int
DbChanges( lua_State* L )
{
	lua_pushinteger( L, sqlite3_changes( CheckOpenDatabase( L, 1 )->db ) );
	return 1;
}

int
DbTotalChanges( lua_State* L )
{
	lua_pushinteger( L, sqlite3_total_changes( CheckOpenDatabase( L, 1 )->db ) );
	return 1;
}

int
DbBusyTimeout( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	lua_pushinteger( L, sqlite3_busy_timeout( d->db, Rtt_LuaOptInt32( L, 2, 0 ) ) );
	return 1;
}

// db:exec( sql [, callback [, udata]] ): runs every statement of sql. For each row the
// callback receives udata, the column count, the values as text and the column names;
// a non-zero number from it stops the run with sqlite3.ABORT. Answers the result code.
int
DbExec( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	size_t length = 0;
	const char* sql = luaL_checklstring( L, 2, &length );
	const char* end = sql + length;
	bool hasCallback = ! lua_isnoneornil( L, 3 );
	if ( hasCallback ) { luaL_checktype( L, 3, LUA_TFUNCTION ); }
	lua_settop( L, 4 );

	int rc = SQLITE_OK;
	while ( SQLITE_OK == rc && sql < end )
	{
		// Lua errors unwind as exceptions here: the guard finalizes the statement.
		struct Guard { sqlite3_stmt* stmt = nullptr; ~Guard() { sqlite3_finalize( stmt ); } } guard;
		const char* tail = nullptr;
		rc = sqlite3_prepare_v2( d->db, sql, CheckLength( L, static_cast< size_t >( end - sql ) ), &guard.stmt, &tail );
		sql = tail ? tail : end;
		if ( SQLITE_OK != rc || ! guard.stmt ) { break; } // an error, or only white space and comments
		sqlite3_stmt* stmt = guard.stmt;
		bool namesMade = false;
		for ( ;; )
		{
			rc = sqlite3_step( stmt );
			if ( SQLITE_ROW != rc || ! hasCallback ) { if ( SQLITE_ROW == rc ) { continue; } break; }
			int columns = sqlite3_column_count( stmt );
			if ( ! namesMade )
			{
				lua_settop( L, 4 );
				lua_createtable( L, columns, 0 ); // index 5: the names, the same table for every row
				for ( int i = 0; i < columns; i++ )
				{
					lua_pushstring( L, sqlite3_column_name( stmt, i ) );
					lua_rawseti( L, -2, i + 1 );
				}
				namesMade = true;
			}
			lua_pushvalue( L, 3 );
			lua_pushvalue( L, 4 );
			lua_pushinteger( L, columns );
			lua_createtable( L, columns, 0 );
			for ( int i = 0; i < columns; i++ )
			{
				const unsigned char* text = sqlite3_column_text( stmt, i );
				if ( text )
				{
					lua_pushlstring( L, reinterpret_cast< const char* >( text ),
						static_cast< size_t >( sqlite3_column_bytes( stmt, i ) ) );
					lua_rawseti( L, -2, i + 1 );
				}
			}
			lua_pushvalue( L, 5 );
			{
				// The callback may not close the connection; a Lua error unwinds as an
				// exception, so the count drops in a destructor.
				struct Depth { int& depth; explicit Depth( int& d ) : depth( d ) { ++depth; } ~Depth() { --depth; } } depth( d->callbackDepth );
				lua_call( L, 4, 1 );
			}
			if ( ! d->db ) { return luaL_error( L, "attempt to use closed sqlite database" ); }
			bool abort = lua_isnumber( L, -1 ) && 0 != lua_tonumber( L, -1 );
			lua_pop( L, 1 );
			if ( abort ) { rc = SQLITE_ABORT; break; }
		}
		int finalRc = sqlite3_finalize( stmt );
		guard.stmt = nullptr;
		if ( SQLITE_DONE == rc ) { rc = SQLITE_OK; }
		else if ( SQLITE_ABORT != rc && SQLITE_OK != finalRc ) { rc = finalRc; }
	}
	lua_pushinteger( L, rc );
	return 1;
}

int DbNrows( lua_State* L ) { return DatabaseRows( L, kNamedRow ); }
int DbRows( lua_State* L ) { return DatabaseRows( L, kIndexedRow ); }
int DbUrows( lua_State* L ) { return DatabaseRows( L, kUnpackedRow ); }

// db:prepare( sql ): the statement, or nil, the result code and the message.
int
DbPrepare( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	size_t length = 0;
	const char* sql = luaL_checklstring( L, 2, &length );
	if ( PushStatement( L, 1, *d, sql, length, nullptr ) ) { return 1; }
	lua_pushnil( L );
	lua_pushinteger( L, sqlite3_errcode( d->db ) );
	lua_pushstring( L, sqlite3_errmsg( d->db ) );
	return 3;
}

int
DbInterrupt( lua_State* L )
{
	sqlite3_interrupt( CheckOpenDatabase( L, 1 )->db );
	return 0;
}

// db:db_filename( name ): the file of the attached database name ("main" and "temp" too);
// "" for a temporary or in-memory one, nil for a name that is not attached.
int
DbFilename( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* file = sqlite3_db_filename( d->db, luaL_optstring( L, 2, "main" ) );
	if ( file ) { lua_pushstring( L, file ); } else { lua_pushnil( L ); }
	return 1;
}

// The connections whose pointers get_ptr gave out, by pointer (weak values): open_ptr
// answers only these.
const char kGivenPointers[] = "sqlite3 given pointers";

void
PushGivenPointers( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kGivenPointers );
	if ( lua_istable( L, -1 ) ) { return; }
	lua_pop( L, 1 );
	lua_newtable( L );
	lua_createtable( L, 0, 1 );
	lua_pushliteral( L, "v" );
	lua_setfield( L, -2, "__mode" );
	lua_setmetatable( L, -2 );
	lua_pushvalue( L, -1 );
	lua_setfield( L, LUA_REGISTRYINDEX, kGivenPointers );
}

int
DbGetPtr( lua_State* L )
{
	sqlite3* db = CheckOpenDatabase( L, 1 )->db;
	PushGivenPointers( L );
	lua_pushlightuserdata( L, db );
	lua_pushvalue( L, 1 );
	lua_rawset( L, -3 );
	lua_pushlightuserdata( L, db );
	return 1;
}

// db:close_vm( [temponly] ): finalizes the connection's statements (only the ones that row
// iterators made, when temponly is true).
int
DbCloseVm( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	bool tempOnly = lua_toboolean( L, 2 );
	CheckNotInsideOwnCallback( L, *d, tempOnly, "cannot close statements inside one of the database's callbacks" );
	std::vector< Statement* > closing;
	for ( Statement* s : d->statements )
	{
		if ( ! tempOnly || s->finalizeAtEnd ) { closing.push_back( s ); }
	}
	for ( Statement* s : closing ) { FinalizeStatement( *s ); }
	lua_pushinteger( L, SQLITE_OK );
	return 1;
}

// A game loads no native code: extensions stay switched off, and the answer is the one a
// connection gives when they are not authorised.
int
DbLoadExtension( lua_State* L )
{
	CheckOpenDatabase( L, 1 );
	if ( lua_isnoneornil( L, 2 ) )
	{
		lua_pushboolean( L, 1 ); // switching them off, which they already are
		return 1;
	}
	luaL_checkstring( L, 2 );
	lua_pushboolean( L, 0 );
	lua_pushliteral( L, "not authorized" );
	return 2;
}

int
DbToString( lua_State* L )
{
	Database* d = ToDatabase( L, 1 );
	lua_pushfstring( L, "sqlite database (%s)", d->db ? "open" : "closed" );
	return 1;
}

// ----------------------------------------------------------------------------
// Statement methods
// ----------------------------------------------------------------------------

int
StmtFinalize( lua_State* L )
{
	Statement* s = ToStatement( L, 1 );
	CheckNotRunning( L, *s );
	lua_pushinteger( L, FinalizeStatement( *s ) );
	return 1;
}

int
StmtGc( lua_State* L )
{
	if ( Statement* s = static_cast< Statement* >( Lua::FinalizedKind( L, kStatementType ) ) ) { FinalizeStatement( *s ); }
	return 0;
}

int
StmtIsOpen( lua_State* L )
{
	lua_pushboolean( L, nullptr != ToStatement( L, 1 )->stmt );
	return 1;
}

int
StmtStep( lua_State* L )
{
	lua_pushinteger( L, Step( *CheckOpenStatement( L, 1 ) ) );
	return 1;
}

int
StmtReset( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	CheckNotRunning( L, *s );
	lua_pushinteger( L, sqlite3_reset( s->stmt ) );
	return 1;
}

int
StmtClearBindings( lua_State* L )
{
	lua_pushinteger( L, sqlite3_clear_bindings( CheckOpenStatement( L, 1 )->stmt ) );
	return 1;
}

int
StmtBindParameterCount( lua_State* L )
{
	lua_pushinteger( L, sqlite3_bind_parameter_count( CheckOpenStatement( L, 1 )->stmt ) );
	return 1;
}

// stmt:bind_parameter_name( n ): the name with its prefix (":a"), or nil for "?" and out of range.
int
StmtBindParameterName( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	const char* name = sqlite3_bind_parameter_name( s->stmt, Rtt_LuaCheckInt32( L, 2 ) );
	if ( name ) { lua_pushstring( L, name ); } else { lua_pushnil( L ); }
	return 1;
}

// stmt:bind( n, value ): the result code (sqlite3.RANGE for a parameter that is not there).
int
StmtBind( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	int n = Rtt_LuaCheckInt32( L, 2 );
	lua_pushinteger( L, BindValue( L, s->stmt, n, 3 ) );
	return 1;
}

// stmt:bind_blob( n, bytes ): binds the string as a blob.
int
StmtBindBlob( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	int n = Rtt_LuaCheckInt32( L, 2 );
	size_t length = 0;
	const char* bytes = luaL_checklstring( L, 3, &length );
	lua_pushinteger( L, sqlite3_bind_blob( s->stmt, n, bytes, CheckLength( L, length ), SQLITE_TRANSIENT ) );
	return 1;
}

// stmt:bind_values( ... ): one value for each parameter, in order.
int
StmtBindValues( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	int given = lua_gettop( L ) - 1;
	int wanted = sqlite3_bind_parameter_count( s->stmt );
	if ( given != wanted )
	{
		return luaL_error( L, "incorrect number of parameters to bind (%d given, %d to bind)", given, wanted );
	}
	for ( int n = 1; n <= wanted; n++ )
	{
		int rc = BindValue( L, s->stmt, n, n + 1 );
		if ( SQLITE_OK != rc ) { lua_pushinteger( L, rc ); return 1; }
	}
	lua_pushinteger( L, SQLITE_OK );
	return 1;
}

// stmt:bind_names( t ): each named parameter (":a", "$a", "@a") takes t.a; a numbered or
// anonymous one takes t[n].
int
StmtBindNames( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	luaL_checktype( L, 2, LUA_TTABLE );
	int count = sqlite3_bind_parameter_count( s->stmt );
	for ( int n = 1; n <= count; n++ )
	{
		const char* name = sqlite3_bind_parameter_name( s->stmt, n );
		if ( name && ( ':' == name[0] || '$' == name[0] || '@' == name[0] ) )
		{
			lua_getfield( L, 2, name + 1 );
		}
		else
		{
			lua_rawgeti( L, 2, n );
		}
		int rc = BindValue( L, s->stmt, n, -1 );
		lua_pop( L, 1 );
		if ( SQLITE_OK != rc ) { lua_pushinteger( L, rc ); return 1; }
	}
	lua_pushinteger( L, SQLITE_OK );
	return 1;
}

int
StmtColumns( lua_State* L )
{
	lua_pushinteger( L, sqlite3_column_count( CheckOpenStatement( L, 1 )->stmt ) );
	return 1;
}

// Column numbers of get_value and get_name count from 0.
int
CheckColumn( lua_State* L, sqlite3_stmt* stmt, int index )
{
	int column = Rtt_LuaCheckInt32( L, index );
	luaL_argcheck( L, column >= 0 && column < sqlite3_column_count( stmt ), index, "index out of range" );
	return column;
}

int
StmtGetValue( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	PushColumn( L, s->stmt, CheckColumn( L, s->stmt, 2 ) );
	return 1;
}

int
StmtGetName( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	lua_pushstring( L, sqlite3_column_name( s->stmt, CheckColumn( L, s->stmt, 2 ) ) );
	return 1;
}

enum ColumnInfo : int { kNames, kTypes };
int PushColumnInfo( lua_State* L, sqlite3_stmt* stmt, ColumnInfo info, RowForm form );
int StmtGetNames( lua_State* L ) { return PushColumnInfo( L, CheckOpenStatement( L, 1 )->stmt, kNames, kIndexedRow ); }

int StmtGetValues( lua_State* L ) { return PushRow( L, CheckOpenStatement( L, 1 )->stmt, kIndexedRow ); }
int StmtGetNamedValues( lua_State* L ) { return PushRow( L, CheckOpenStatement( L, 1 )->stmt, kNamedRow ); }
int StmtGetUvalues( lua_State* L ) { return PushRow( L, CheckOpenStatement( L, 1 )->stmt, kUnpackedRow ); }

int StmtNrows( lua_State* L ) { CheckOpenStatement( L, 1 ); return PushIterator( L, kNamedRow, 1 ); }
int StmtRows( lua_State* L ) { CheckOpenStatement( L, 1 ); return PushIterator( L, kIndexedRow, 1 ); }
int StmtUrows( lua_State* L ) { CheckOpenStatement( L, 1 ); return PushIterator( L, kUnpackedRow, 1 ); }

// Declared column types: the type name of a table column, nil for an expression.
void
PushDeclaredType( lua_State* L, sqlite3_stmt* stmt, int column )
{
	const char* type = sqlite3_column_decltype( stmt, column );
	if ( type ) { lua_pushstring( L, type ); } else { lua_pushnil( L ); }
}

int
StmtGetType( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	PushDeclaredType( L, s->stmt, CheckColumn( L, s->stmt, 2 ) );
	return 1;
}

// Column names or declared types as a table from 1, as a table by name, or unpacked.

int
PushColumnInfo( lua_State* L, sqlite3_stmt* stmt, ColumnInfo info, RowForm form )
{
	int columns = sqlite3_column_count( stmt );
	if ( kUnpackedRow == form ) { luaL_checkstack( L, columns, "too many columns" ); }
	else { lua_createtable( L, kIndexedRow == form ? columns : 0, kNamedRow == form ? columns : 0 ); }
	for ( int i = 0; i < columns; i++ )
	{
		if ( kNames == info ) { lua_pushstring( L, sqlite3_column_name( stmt, i ) ); }
		else { PushDeclaredType( L, stmt, i ); }
		if ( kNamedRow == form ) { lua_setfield( L, -2, sqlite3_column_name( stmt, i ) ); }
		else if ( kIndexedRow == form ) { lua_rawseti( L, -2, i + 1 ); }
	}
	return kUnpackedRow == form ? columns : 1;
}

int StmtGetTypes( lua_State* L ) { return PushColumnInfo( L, CheckOpenStatement( L, 1 )->stmt, kTypes, kIndexedRow ); }
int StmtGetUtypes( lua_State* L ) { return PushColumnInfo( L, CheckOpenStatement( L, 1 )->stmt, kTypes, kUnpackedRow ); }
int StmtGetNamedTypes( lua_State* L ) { return PushColumnInfo( L, CheckOpenStatement( L, 1 )->stmt, kTypes, kNamedRow ); }
int StmtGetUnames( lua_State* L ) { return PushColumnInfo( L, CheckOpenStatement( L, 1 )->stmt, kNames, kUnpackedRow ); }

// The row id of the latest insert on the statement's connection.
int
StmtLastInsertRowid( lua_State* L )
{
	Statement* s = CheckOpenStatement( L, 1 );
	lua_pushnumber( L, static_cast< lua_Number >( sqlite3_last_insert_rowid( sqlite3_db_handle( s->stmt ) ) ) );
	return 1;
}

int
StmtToString( lua_State* L )
{
	lua_pushfstring( L, "sqlite statement (%s)", ToStatement( L, 1 )->stmt ? "open" : "closed" );
	return 1;
}

// ----------------------------------------------------------------------------
// Module functions
// ----------------------------------------------------------------------------

// The open flags a game may ask for; SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE when it asks
// for none. URIs are never honoured: a name is a plain file name.
const int kGameOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
	| SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_FULLMUTEX
	| SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_PRIVATECACHE;

// Opens filename with flags.
int
OpenPath( lua_State* L, const char* filename, int flags )
{
	// SQLite as built here reads any name that starts with "file:" as a URI whatever the
	// flags say; "./" in front makes it the relative file name it looks like.
	std::string name( filename );
	if ( 0 == name.compare( 0, 5, "file:" ) ) { name.insert( 0, "./" ); }
	Database* d = new ( Lua::NewUserdata( L, sizeof( Database ), kDatabaseType ) ) Database();
	d->L = L;
	if ( SQLITE_OK == sqlite3_open_v2( name.c_str(), &d->db, flags, nullptr ) )
	{
		return 1;
	}
	lua_pushnil( L );
	lua_pushinteger( L, d->db ? sqlite3_errcode( d->db ) : SQLITE_NOMEM );
	lua_pushstring( L, d->db ? sqlite3_errmsg( d->db ) : "out of memory" );
	CloseDatabase( *d );
	return 3;
}

int
ModuleOpen( lua_State* L )
{
	size_t length = 0;
	const char* filename = luaL_checklstring( L, 1, &length );
	if ( strlen( filename ) != length ) { return luaL_argerror( L, 1, "file name holds a zero byte" ); }
	int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
	if ( ! lua_isnoneornil( L, 2 ) )
	{
		flags = static_cast< int >( Rtt_LuaCheckUInt32( L, 2 ) ) & kGameOpenFlags;
		if ( 0 == ( flags & ( SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE ) ) ) { flags |= SQLITE_OPEN_READWRITE; }
	}
	return OpenPath( L, filename, flags );
}

// sqlite3.open_ptr( pointer ): the connection behind a pointer that db:get_ptr gave out, while
// that connection is open. Any other value is refused: a pointer from anywhere else could
// point at anything.
int
ModuleOpenPtr( lua_State* L )
{
	if ( LUA_TLIGHTUSERDATA == lua_type( L, 1 ) )
	{
		PushGivenPointers( L );
		lua_pushvalue( L, 1 );
		lua_rawget( L, -2 );
		// A game may have put anything in the table (debug.getregistry): only a
		// connection's userdata counts.
		Database* d = static_cast< Database* >( Lua::ToKind( L, -1, kDatabaseType ) );
		if ( d && d->db && d->db == lua_touserdata( L, 1 ) ) { return 1; }
		lua_pop( L, 2 );
	}
	lua_pushnil( L );
	lua_pushinteger( L, SQLITE_MISUSE );
	lua_pushliteral( L, "sqlite3.open_ptr: connections from pointers are not supported" );
	return 3;
}

// sqlite3.temp_directory( [dir] ): with no argument the folder for temporary files (nil for
// SQLite's choice); with a folder or nil, sets it and answers the old one.
int
ModuleTempDirectory( lua_State* L )
{
	const char* old = sqlite3_temp_directory;
	if ( old ) { lua_pushstring( L, old ); } else { lua_pushnil( L ); }
	if ( lua_gettop( L ) == 1 ) { return 1; } // the answer is all that was asked
	char* replacement = nullptr;
	if ( ! lua_isnil( L, 1 ) )
	{
		const char* dir = luaL_checkstring( L, 1 );
		struct stat info;
		if ( 0 != stat( dir, &info ) || ! S_ISDIR( info.st_mode ) )
		{
			return luaL_argerror( L, 1, "not a folder" );
		}
		replacement = sqlite3_mprintf( "%s", dir );
	}
	sqlite3_free( sqlite3_temp_directory );
	sqlite3_temp_directory = replacement;
	return 1;
}

int
ModuleLversion( lua_State* L )
{
	lua_pushliteral( L, "0.9.5" );
	return 1;
}

int
ModuleOpenMemory( lua_State* L )
{
	return OpenPath( L, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE );
}

int
ModuleVersion( lua_State* L )
{
	lua_pushstring( L, sqlite3_libversion() );
	return 1;
}

int
ModuleComplete( lua_State* L )
{
	lua_pushboolean( L, sqlite3_complete( luaL_checkstring( L, 1 ) ) );
	return 1;
}

const luaL_Reg kDatabaseMethods[] =
{
	{ "close", &DbClose },
	{ "isopen", &DbIsOpen },
	{ "errcode", &DbErrcode },
	{ "error_code", &DbErrcode },
	{ "errmsg", &DbErrmsg },
	{ "error_message", &DbErrmsg },
	{ "last_insert_rowid", &DbLastInsertRowid },
	{ "changes", &DbChanges },
	{ "total_changes", &DbTotalChanges },
	{ "busy_timeout", &DbBusyTimeout },
	{ "exec", &DbExec },
	{ "execute", &DbExec },
	{ "nrows", &DbNrows },
	{ "rows", &DbRows },
	{ "urows", &DbUrows },
	{ "prepare", &DbPrepare },
	{ "interrupt", &DbInterrupt },
	{ "db_filename", &DbFilename },
	{ "get_ptr", &DbGetPtr },
	{ "close_vm", &DbCloseVm },
	{ "load_extension", &DbLoadExtension },
	{ "__gc", &DbGc },
	{ "__tostring", &DbToString },
	{ nullptr, nullptr },
};

const luaL_Reg kStatementMethods[] =
{
	{ "finalize", &StmtFinalize },
	{ "isopen", &StmtIsOpen },
	{ "step", &StmtStep },
	{ "reset", &StmtReset },
	{ "clear_bindings", &StmtClearBindings },
	{ "bind", &StmtBind },
	{ "bind_blob", &StmtBindBlob },
	{ "bind_values", &StmtBindValues },
	{ "bind_names", &StmtBindNames },
	{ "bind_parameter_count", &StmtBindParameterCount },
	{ "bind_parameter_name", &StmtBindParameterName },
	{ "columns", &StmtColumns },
	{ "get_value", &StmtGetValue },
	{ "get_name", &StmtGetName },
	{ "get_names", &StmtGetNames },
	{ "get_values", &StmtGetValues },
	{ "get_named_values", &StmtGetNamedValues },
	{ "get_uvalues", &StmtGetUvalues },
	{ "get_type", &StmtGetType },
	{ "get_types", &StmtGetTypes },
	{ "get_utypes", &StmtGetUtypes },
	{ "get_named_types", &StmtGetNamedTypes },
	{ "get_uname", &StmtGetName },
	{ "get_unames", &StmtGetUnames },
	{ "last_insert_rowid", &StmtLastInsertRowid },
	// The older names of the column functions.
	{ "idata", &StmtGetValues },
	{ "inames", &StmtGetNames },
	{ "itypes", &StmtGetTypes },
	{ "data", &StmtGetNamedValues },
	{ "type", &StmtGetNamedTypes },
	{ "nrows", &StmtNrows },
	{ "rows", &StmtRows },
	{ "urows", &StmtUrows },
	{ "__gc", &StmtGc },
	{ "__tostring", &StmtToString },
	{ nullptr, nullptr },
};

const luaL_Reg kModuleFunctions[] =
{
	{ "open", &ModuleOpen },
	{ "open_memory", &ModuleOpenMemory },
	{ "open_ptr", &ModuleOpenPtr },
	{ "temp_directory", &ModuleTempDirectory },
	{ "lversion", &ModuleLversion },
	{ "version", &ModuleVersion },
	{ "complete", &ModuleComplete },
	{ nullptr, nullptr },
};

struct Code { const char* name; int value; };

const Code kCodes[] =
{
	{ "OK", SQLITE_OK }, { "ERROR", SQLITE_ERROR }, { "INTERNAL", SQLITE_INTERNAL },
	{ "PERM", SQLITE_PERM }, { "ABORT", SQLITE_ABORT }, { "BUSY", SQLITE_BUSY },
	{ "LOCKED", SQLITE_LOCKED }, { "NOMEM", SQLITE_NOMEM }, { "READONLY", SQLITE_READONLY },
	{ "INTERRUPT", SQLITE_INTERRUPT }, { "IOERR", SQLITE_IOERR }, { "CORRUPT", SQLITE_CORRUPT },
	{ "NOTFOUND", SQLITE_NOTFOUND }, { "FULL", SQLITE_FULL }, { "CANTOPEN", SQLITE_CANTOPEN },
	{ "PROTOCOL", SQLITE_PROTOCOL }, { "EMPTY", SQLITE_EMPTY }, { "SCHEMA", SQLITE_SCHEMA },
	{ "TOOBIG", SQLITE_TOOBIG }, { "CONSTRAINT", SQLITE_CONSTRAINT }, { "MISMATCH", SQLITE_MISMATCH },
	{ "MISUSE", SQLITE_MISUSE }, { "NOLFS", SQLITE_NOLFS }, { "AUTH", SQLITE_AUTH },
	{ "FORMAT", SQLITE_FORMAT }, { "RANGE", SQLITE_RANGE }, { "NOTADB", SQLITE_NOTADB },
	{ "ROW", SQLITE_ROW }, { "DONE", SQLITE_DONE },
	// Column types
	{ "INTEGER", SQLITE_INTEGER }, { "FLOAT", SQLITE_FLOAT }, { "TEXT", SQLITE_TEXT },
	{ "BLOB", SQLITE_BLOB }, { "NULL", SQLITE_NULL },
	// What the update hook reports
	{ "INSERT", SQLITE_INSERT }, { "UPDATE", SQLITE_UPDATE }, { "DELETE", SQLITE_DELETE },
	// Open flags
	{ "OPEN_READONLY", SQLITE_OPEN_READONLY }, { "OPEN_READWRITE", SQLITE_OPEN_READWRITE },
	{ "OPEN_CREATE", SQLITE_OPEN_CREATE }, { "OPEN_URI", SQLITE_OPEN_URI },
	{ "OPEN_MEMORY", SQLITE_OPEN_MEMORY }, { "OPEN_NOMUTEX", SQLITE_OPEN_NOMUTEX },
	{ "OPEN_FULLMUTEX", SQLITE_OPEN_FULLMUTEX }, { "OPEN_SHAREDCACHE", SQLITE_OPEN_SHAREDCACHE },
	{ "OPEN_PRIVATECACHE", SQLITE_OPEN_PRIVATECACHE },
	// Checkpoint modes
	{ "CHECKPOINT_PASSIVE", SQLITE_CHECKPOINT_PASSIVE }, { "CHECKPOINT_FULL", SQLITE_CHECKPOINT_FULL },
	{ "CHECKPOINT_RESTART", SQLITE_CHECKPOINT_RESTART }, { "CHECKPOINT_TRUNCATE", SQLITE_CHECKPOINT_TRUNCATE },
};

} // namespace

int
LuaLibSQLite3::Open( lua_State* L )
{
	MakeMetatable( L, kDatabaseType, kDatabaseMethods );
	luaL_getmetatable( L, kDatabaseType );
	RegisterCallbackMethods( L );
	RegisterExtraMethods( L );
	lua_pop( L, 1 );
	MakeMetatable( L, kStatementType, kStatementMethods );
	MakeExtraMetatables( L );
	lua_newtable( L );
	luaL_register( L, nullptr, kModuleFunctions );
	RegisterExtraFunctions( L );
	for ( const Code& c : kCodes )
	{
		lua_pushinteger( L, c.value );
		lua_setfield( L, -2, c.name );
	}
	return 1;
}

} // namespace Rtt
