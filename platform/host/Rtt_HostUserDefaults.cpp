/*
 * Maps typed objects to rows of one SQLite table through a single connection. The first change
 * begins a transaction, later changes join it, and Synchronize commits them together; destroying
 * the object first rolls them back. Reads use the same connection, so they see staged changes
 * before the commit. Two flags carry the state between calls: whether a transaction is open, and
 * whether the last attempt to begin one failed.
 */
#include "Rtt_HostUserDefaults.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <limits>

namespace Rtt
{

namespace
{

// How long a process waits for another's transaction before a change fails.
const int kBusyTimeoutMs = 30000;

// The type column holds one of these two words, a single letter from the number list, or else a
// class name. Get tells the cases apart by the whole string, so "d" is a double while "data" is
// bytes.
const char kTextType[] = "text";
const char kDataType[] = "data";
const char kNumberTypes[] = "BcsiqCSIQfd";

// Owns a prepared statement for one scope, so each early return finalizes it. Get answers null
// when preparing failed; finalizing null does nothing.
class Statement
{
	public:
		Statement( sqlite3* db, const char* sql ) : fStatement( nullptr )
		{
			if ( SQLITE_OK != sqlite3_prepare_v2( db, sql, -1, &fStatement, nullptr ) ) { fStatement = nullptr; }
		}
		~Statement() { sqlite3_finalize( fStatement ); }
		sqlite3_stmt* Get() const { return fStatement; }

	private:
		sqlite3_stmt* fStatement;
};

} // namespace

HostUserDefaults*
HostUserDefaults::Open( const std::string& path, std::string& outError )
{
	// The database's reads would block for good on a pipe left in its place: only a regular
	// file (or none yet) is opened.
	struct stat info;
	// lstat does not follow links, so a symbolic link is refused too, even one that leads to a
	// regular file.
	if ( 0 == lstat( path.c_str(), &info ) && ! S_ISREG( info.st_mode ) )
	{
		outError = path + ": not a regular file; it is left as it is";
		return nullptr;
	}
	sqlite3* db = nullptr;
	int status = sqlite3_open_v2( path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr );
	if ( SQLITE_OK == status )
	{
		sqlite3_busy_timeout( db, kBusyTimeoutMs );
		status = sqlite3_exec( db,
			"PRAGMA synchronous=FULL;"
			"CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);",
			nullptr, nullptr, nullptr );
	}
	if ( SQLITE_OK != status )
	{
		// SQLite can hand back a handle even when opening fails. The message belongs to that
		// handle, so it is copied before the handle is closed.
		outError = db ? sqlite3_errmsg( db ) : sqlite3_errstr( status );
		sqlite3_close( db );
		return nullptr;
	}
	return new HostUserDefaults( db, path );
}

HostUserDefaults::HostUserDefaults( sqlite3* db, const std::string& path )
:	fDb( db ),
	fPath( path ),
	fInTransaction( false ),
	fFailed( false )
{
}

HostUserDefaults::~HostUserDefaults()
{
	// Changes that were not synchronized are dropped here.
	if ( fInTransaction ) { Execute( "ROLLBACK" ); }
	sqlite3_close( fDb );
}

bool
HostUserDefaults::Execute( const char* sql )
{
	return SQLITE_OK == sqlite3_exec( fDb, sql, nullptr, nullptr, nullptr );
}

int
HostUserDefaults::Get( const std::string& key, Object& outObject ) const
{
	Statement s( fDb, "SELECT type, value FROM defaults WHERE key = ?1" );
	if ( ! s.Get() ) { return -1; }
	sqlite3_bind_text( s.Get(), 1, key.data(), (int)key.size(), SQLITE_TRANSIENT );
	int step = sqlite3_step( s.Get() );
	if ( SQLITE_DONE == step ) { return 0; }
	if ( SQLITE_ROW != step ) { return -1; }

	const char* type = reinterpret_cast< const char* >( sqlite3_column_text( s.Get(), 0 ) );
	type = type ? type : "";
	Object object;
	if ( 0 == strcmp( type, kTextType ) || 0 == strcmp( type, kDataType ) )
	{
		object.kind = ( 'd' == type[0] ) ? Object::kData : Object::kText;
		const void* bytes = sqlite3_column_blob( s.Get(), 1 );
		int length = sqlite3_column_bytes( s.Get(), 1 );
		// SQLite answers a null pointer for a blob of length zero, which becomes an empty string.
		object.bytes.assign( bytes ? static_cast< const char* >( bytes ) : "", bytes ? (size_t)length : 0 );
	}
	else if ( 1 == strlen( type ) && strchr( kNumberTypes, type[0] ) )
	{
		// The length test matters because strchr also finds the terminating zero, so an empty type
		// would otherwise count as a number.
		object.kind = Object::kNumber;
		object.numberType = type[0];
		// Unsigned 64-bit values travel as their bits: a 'Q' of 18446744073709551615 is stored and
		// read here as -1.
		object.integer = sqlite3_column_int64( s.Get(), 1 );
		// SQLite keeps no NaN: a real that is NaN is stored as NULL, and NULL reads back as NaN.
		bool null = SQLITE_NULL == sqlite3_column_type( s.Get(), 1 );
		bool real = 'f' == object.numberType || 'd' == object.numberType;
		object.real = ( null && real ) ? std::numeric_limits< double >::quiet_NaN() : sqlite3_column_double( s.Get(), 1 );
	}
	else
	{
		object.kind = Object::kOther;
		object.className = type;
	}
	// The caller's object is assigned only when a row was found; results 0 and -1 leave it
	// untouched.
	outObject = object;
	return 1;
}

// Each change calls this first; it does nothing once a transaction is open. A failure is
// remembered for Synchronize, and the next change tries again.
bool
HostUserDefaults::Begin()
{
	if ( fInTransaction ) { return true; }
	// IMMEDIATE takes the write lock at once, so that two writers never both read and then
	// deadlock on upgrading their locks.
	fInTransaction = Execute( "BEGIN IMMEDIATE" );
	fFailed = ! fInTransaction;
	return fInTransaction;
}

bool
HostUserDefaults::Set( const std::string& key, const Object& object )
{
	if ( ! Begin() ) { return false; }
	Statement s( fDb, "INSERT OR REPLACE INTO defaults (key, type, value) VALUES (?1, ?2, ?3)" );
	if ( ! s.Get() ) { return false; }
	sqlite3_bind_text( s.Get(), 1, key.data(), (int)key.size(), SQLITE_TRANSIENT );
	char number[2] = { object.numberType, '\0' };
	switch ( object.kind )
	{
		case Object::kText:
		case Object::kData:
			sqlite3_bind_text( s.Get(), 2, Object::kText == object.kind ? kTextType : kDataType, -1, SQLITE_STATIC );
			// The data pointer of an empty string is not null, so empty text is stored as a
			// zero-length blob and not as NULL.
			sqlite3_bind_blob( s.Get(), 3, object.bytes.data(), (int)object.bytes.size(), SQLITE_TRANSIENT );
			break;
		case Object::kNumber:
			sqlite3_bind_text( s.Get(), 2, number, 1, SQLITE_TRANSIENT );
			if ( ( 'f' == object.numberType || 'd' == object.numberType ) && std::isnan( object.real ) )
			{
				sqlite3_bind_null( s.Get(), 3 );
			}
			else if ( 'f' == object.numberType || 'd' == object.numberType )
			{
				sqlite3_bind_double( s.Get(), 3, object.real );
			}
			else
			{
				sqlite3_bind_int64( s.Get(), 3, object.integer );
			}
			break;
		case Object::kOther:
			// Only the class name is kept for such an object; its value column becomes NULL.
			sqlite3_bind_text( s.Get(), 2, object.className.c_str(), -1, SQLITE_TRANSIENT );
			sqlite3_bind_null( s.Get(), 3 );
			break;
	}
	return SQLITE_DONE == sqlite3_step( s.Get() );
}

// Removing a key that has no row also succeeds, and still opens the transaction.
bool
HostUserDefaults::Remove( const std::string& key )
{
	if ( ! Begin() ) { return false; }
	Statement s( fDb, "DELETE FROM defaults WHERE key = ?1" );
	if ( ! s.Get() ) { return false; }
	sqlite3_bind_text( s.Get(), 1, key.data(), (int)key.size(), SQLITE_TRANSIENT );
	return SQLITE_DONE == sqlite3_step( s.Get() );
}

bool
HostUserDefaults::Synchronize()
{
	// With no transaction open there is nothing to commit: the answer is true unless the last
	// Begin failed. That failure is reported once, then cleared.
	if ( ! fInTransaction )
	{
		bool ok = ! fFailed;
		fFailed = false;
		return ok;
	}
	bool ok = Execute( "COMMIT" );
	// A commit that fails, for instance because the database is busy, can leave the transaction
	// open. Rolling it back lets the next change begin a new one.
	if ( ! ok ) { Execute( "ROLLBACK" ); }
	fInTransaction = false;
	fFailed = false;
	return ok;
}

} // namespace Rtt
