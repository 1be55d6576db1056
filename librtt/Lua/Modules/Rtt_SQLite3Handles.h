// The userdata behind the "sqlite3" module's objects, shared by the files that make up the
// module: connections, the statements prepared on them, backups and open blobs, and the Lua
// callbacks a connection holds (functions, collations and hooks).
#ifndef _Rtt_SQLite3Handles_H__
#define _Rtt_SQLite3Handles_H__

#include <sqlite3.h>

#include <cstddef>
#include <set>
#include <vector>

struct lua_State;
struct luaL_Reg;

namespace Rtt
{
namespace SQLite3
{

extern const char kDatabaseType[];
extern const char kStatementType[];

struct Statement;
struct Backup;
struct Blob;
struct FunctionData;

// A Lua function with the value handed back to it as its first argument (registry references).
struct Hook
{
	int func = -2; // LUA_NOREF
	int udata = -2;
};

enum HookKind { kUpdateHook, kCommitHook, kRollbackHook, kBusyHook, kProgressHook, kTraceHook, kProfileHook, kWalHook, kHookCount };

// A connection and what depends on it: closing the connection finalizes its statements,
// finishes its backups, closes its blobs and drops its callbacks.
struct Database
{
	sqlite3* db = nullptr;
	// The Lua state of the latest call on this connection: SQLite's callbacks run on it.
	lua_State* L = nullptr;
	int callbackDepth = 0; // Lua callbacks running right now (the connection may not close)
	std::set< Statement* > statements;
	std::set< Backup* > backups;
	std::set< Blob* > blobs;
	std::vector< FunctionData* > functions;
	Hook hooks[kHookCount];
};

struct Statement
{
	sqlite3_stmt* stmt = nullptr;
	Database* owner = nullptr; // null once finalized or once the connection closed
	bool finalizeAtEnd = false; // an iterator's own statement, finalized when it is done
	bool running = false; // inside sqlite3_step: a callback may not finalize or reset it
};

// Checked access; the Check* forms also refuse a closed object and remember L for callbacks.
Database* ToDatabase( lua_State* L, int index );
Database* CheckOpenDatabase( lua_State* L, int index );
Statement* ToStatement( lua_State* L, int index );
Statement* CheckOpenStatement( lua_State* L, int index );

// SQLite takes byte counts as int; raises a Lua error above that.
int CheckLength( lua_State* L, size_t length );

// Values between Lua and SQLite. Whole numbers that fit become integers.
void PushValue( lua_State* L, sqlite3_value* value );
bool IsWholeInt64( double v );

// Makes the metatable type holding methods, its own __index.
void MakeMetatable( lua_State* L, const char* type, const luaL_Reg* methods );

// Steps the statement with its running mark set.
int Step( Statement& s );

// Callbacks (functions, aggregates, collations and hooks) and the module's extras.
void RegisterCallbackMethods( lua_State* L ); // adds methods to the metatable at the top
void RegisterExtraMethods( lua_State* L ); // adds backup and blob methods to the metatable at the top
void RegisterExtraFunctions( lua_State* L ); // adds module functions to the table at the top
void MakeExtraMetatables( lua_State* L );
// Drops every callback of a connection that is closing (after sqlite3_close_v2).
void ReleaseCallbacks( Database& d );
// Finishes the backups and closes the blobs of a connection that is closing.
void ReleaseExtras( Database& d );

} // namespace SQLite3
} // namespace Rtt

#endif // _Rtt_SQLite3Handles_H__
