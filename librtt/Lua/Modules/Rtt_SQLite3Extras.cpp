// Online backups between two connections and incremental blob reads and writes of the
// "sqlite3" module. Each object keeps the connections it uses alive (through its
// environment table), and closing either connection finishes or closes it first.
#include "Lua/Modules/Rtt_SQLite3Handles.h"
#include "Lua/Rtt_Lua.h"

#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

#include <new>
#include <string>
#include <vector>

namespace Rtt
{
namespace SQLite3
{

struct Backup
{
	sqlite3_backup* backup = nullptr;
	Database* target = nullptr;
	Database* source = nullptr;
};

struct Blob
{
	sqlite3_blob* blob = nullptr;
	Database* owner = nullptr;
};

namespace
{

const char kBackupType[] = "sqlite3 backup";
const char kBlobType[] = "sqlite3 blob";

// Keeps the values at the given indices alive as long as the userdata at the top.
void
KeepAlive( lua_State* L, int first, int second )
{
	lua_createtable( L, 2, 0 );
	lua_pushvalue( L, first );
	lua_rawseti( L, -2, 1 );
	if ( second )
	{
		lua_pushvalue( L, second );
		lua_rawseti( L, -2, 2 );
	}
	lua_setfenv( L, -2 );
}

int
FinishBackup( Backup& b )
{
	if ( ! b.backup ) { return SQLITE_OK; }
	b.target->backups.erase( &b );
	b.source->backups.erase( &b );
	int rc = sqlite3_backup_finish( b.backup );
	b.backup = nullptr;
	return rc;
}

int
CloseBlob( Blob& b )
{
	if ( ! b.blob ) { return SQLITE_OK; }
	b.owner->blobs.erase( &b );
	int rc = sqlite3_blob_close( b.blob );
	b.blob = nullptr;
	return rc;
}

Backup*
CheckBackup( lua_State* L )
{
	Backup* b = static_cast< Backup* >( Lua::CheckKind( L, 1, kBackupType ) );
	if ( ! b->backup ) { luaL_error( L, "attempt to use a finished sqlite3 backup" ); }
	return b;
}

Blob*
CheckBlob( lua_State* L )
{
	Blob* b = static_cast< Blob* >( Lua::CheckKind( L, 1, kBlobType ) );
	if ( ! b->blob ) { luaL_error( L, "attempt to use a closed sqlite3 blob" ); }
	return b;
}

// Pushes nil, the connection's result code and message: the answer of a failed call.
int
PushFailure( lua_State* L, sqlite3* db )
{
	lua_pushnil( L );
	lua_pushinteger( L, sqlite3_errcode( db ) );
	lua_pushstring( L, sqlite3_errmsg( db ) );
	return 3;
}

// sqlite3.backup_init( target, targetName, source, sourceName ): a backup, or nil, the
// target's result code and message.
int
ModuleBackupInit( lua_State* L )
{
	Database* target = CheckOpenDatabase( L, 1 );
	const char* targetName = luaL_checkstring( L, 2 );
	Database* source = CheckOpenDatabase( L, 3 );
	const char* sourceName = luaL_checkstring( L, 4 );
	Backup* b = new ( Lua::NewUserdata( L, sizeof( Backup ), kBackupType ) ) Backup();
	b->backup = sqlite3_backup_init( target->db, targetName, source->db, sourceName );
	if ( ! b->backup ) { return PushFailure( L, target->db ); }
	b->target = target;
	b->source = source;
	target->backups.insert( b );
	source->backups.insert( b );
	KeepAlive( L, 1, 3 );
	return 1;
}

// backup:step( [pages] ): copies that many pages (all when negative or missing); the result code.
int
BackupStep( lua_State* L )
{
	Backup* b = CheckBackup( L );
	lua_pushinteger( L, sqlite3_backup_step( b->backup, Rtt_LuaOptInt32( L, 2, -1 ) ) );
	return 1;
}

int
BackupRemaining( lua_State* L )
{
	lua_pushinteger( L, sqlite3_backup_remaining( CheckBackup( L )->backup ) );
	return 1;
}

int
BackupPagecount( lua_State* L )
{
	lua_pushinteger( L, sqlite3_backup_pagecount( CheckBackup( L )->backup ) );
	return 1;
}

int
BackupFinish( lua_State* L )
{
	lua_pushinteger( L, FinishBackup( *static_cast< Backup* >( Lua::CheckKind( L, 1, kBackupType ) ) ) );
	return 1;
}

int
BackupGc( lua_State* L )
{
	if ( Backup* b = static_cast< Backup* >( Lua::FinalizedKind( L, kBackupType ) ) ) { FinishBackup( *b ); }
	return 0;
}

// db:blob_open( table, column, rowid [, writable [, database]] ): the blob, or nil, the result
// code and message.
int
DbBlobOpen( lua_State* L )
{
	Database* d = CheckOpenDatabase( L, 1 );
	const char* table = luaL_checkstring( L, 2 );
	const char* column = luaL_checkstring( L, 3 );
	sqlite3_int64 rowid = Rtt_ToInt64( luaL_checknumber( L, 4 ) );
	int writable = lua_toboolean( L, 5 );
	const char* database = luaL_optstring( L, 6, "main" );
	Blob* b = new ( Lua::NewUserdata( L, sizeof( Blob ), kBlobType ) ) Blob();
	if ( SQLITE_OK != sqlite3_blob_open( d->db, database, table, column, rowid, writable, &b->blob ) )
	{
		sqlite3_blob_close( b->blob ); // may be set even on failure
		b->blob = nullptr;
		return PushFailure( L, d->db );
	}
	b->owner = d;
	d->blobs.insert( b );
	KeepAlive( L, 1, 0 );
	return 1;
}

// An offset and a count that must lie within the blob.
bool
InRange( int size, int offset, int count )
{
	return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

// blob:read( n [, offset] ): n bytes from offset (0 by default), or nil, the code and message.
int
BlobRead( lua_State* L )
{
	Blob* b = CheckBlob( L );
	int count = Rtt_LuaCheckInt32( L, 2 );
	int offset = Rtt_LuaOptInt32( L, 3, 0 );
	if ( ! InRange( sqlite3_blob_bytes( b->blob ), offset, count ) ) { return luaL_argerror( L, 2, "read outside the blob" ); }
	std::vector< char > bytes( static_cast< size_t >( count ) );
	int rc = sqlite3_blob_read( b->blob, bytes.data(), count, offset );
	if ( SQLITE_OK != rc ) { return PushFailure( L, b->owner->db ); }
	lua_pushlstring( L, bytes.data(), bytes.size() );
	return 1;
}

// blob:write( bytes [, offset] ): the result code; a blob never grows.
int
BlobWrite( lua_State* L )
{
	Blob* b = CheckBlob( L );
	size_t length = 0;
	const char* bytes = luaL_checklstring( L, 2, &length );
	int count = CheckLength( L, length );
	int offset = Rtt_LuaOptInt32( L, 3, 0 );
	if ( ! InRange( sqlite3_blob_bytes( b->blob ), offset, count ) ) { return luaL_argerror( L, 2, "write outside the blob" ); }
	lua_pushinteger( L, sqlite3_blob_write( b->blob, bytes, count, offset ) );
	return 1;
}

int
BlobBytes( lua_State* L )
{
	lua_pushinteger( L, sqlite3_blob_bytes( CheckBlob( L )->blob ) );
	return 1;
}

// blob:reopen( rowid ): the same column of another row; the result code.
int
BlobReopen( lua_State* L )
{
	Blob* b = CheckBlob( L );
	lua_pushinteger( L, sqlite3_blob_reopen( b->blob, Rtt_ToInt64( luaL_checknumber( L, 2 ) ) ) );
	return 1;
}

int
BlobClose( lua_State* L )
{
	lua_pushinteger( L, CloseBlob( *static_cast< Blob* >( Lua::CheckKind( L, 1, kBlobType ) ) ) );
	return 1;
}

int
BlobGc( lua_State* L )
{
	if ( Blob* b = static_cast< Blob* >( Lua::FinalizedKind( L, kBlobType ) ) ) { CloseBlob( *b ); }
	return 0;
}

const luaL_Reg kBackupMethods[] =
{
	{ "step", &BackupStep },
	{ "remaining", &BackupRemaining },
	{ "pagecount", &BackupPagecount },
	{ "finish", &BackupFinish },
	{ "__gc", &BackupGc },
	{ nullptr, nullptr },
};

const luaL_Reg kBlobMethods[] =
{
	{ "read", &BlobRead },
	{ "write", &BlobWrite },
	{ "bytes", &BlobBytes },
	{ "reopen", &BlobReopen },
	{ "close", &BlobClose },
	{ "__gc", &BlobGc },
	{ nullptr, nullptr },
};

const luaL_Reg kDatabaseMethods[] =
{
	{ "blob_open", &DbBlobOpen },
	{ "blob", &DbBlobOpen },
	{ nullptr, nullptr },
};

} // namespace

void
RegisterExtraMethods( lua_State* L )
{
	luaL_register( L, nullptr, kDatabaseMethods );
}

void
MakeExtraMetatables( lua_State* L )
{
	MakeMetatable( L, kBackupType, kBackupMethods );
	MakeMetatable( L, kBlobType, kBlobMethods );
}

void
RegisterExtraFunctions( lua_State* L )
{
	lua_pushcfunction( L, &ModuleBackupInit );
	lua_setfield( L, -2, "backup_init" );
}

void
ReleaseExtras( Database& d )
{
	std::vector< Backup* > backups( d.backups.begin(), d.backups.end() );
	for ( Backup* b : backups ) { FinishBackup( *b ); }
	std::vector< Blob* > blobs( d.blobs.begin(), d.blobs.end() );
	for ( Blob* b : blobs ) { CloseBlob( *b ); }
}

} // namespace SQLite3
} // namespace Rtt
