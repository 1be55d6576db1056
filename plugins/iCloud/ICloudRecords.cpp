// The record functions and the record object. Field values travel as typed tables
// ({type = "number", number = 5}, ...); records live in the simulated store, and every
// store operation answers on the main thread as an "iCloudRecordEvent".
#include "ICloudInternal.h"

#include "plugins/shared/LumoraLuaFields.h"

#include "File/Rtt_Base64.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"

#include <cstring>
#include <filesystem>

namespace Lumora
{
namespace ICloud
{

namespace
{

// The record event name serves as default listener method name in ReadCommon and as event name in
// PushEventHeader calls; file events use the second name for the listener side and the event type.
const char kRecordEvent[] = "iCloudRecordEvent";
const char kFileEvent[] = "iCloudFileEvent";
// Name of the metatable in the registry and also the kind that ToHolder and RecordGC check before
// they treat a userdata as a RecordHolder slot.
const char kRecordMetatable[] = "CloudKitRecord";

// The C++ side of a record object. The userdata at index 0 of the record's Lua table holds a
// pointer to it, and RecordGC deletes it when that userdata is collected.
struct RecordHolder
{
	// A JSON object with recordName, zoneName, zoneOwner, type and fields, where fields maps each
	// key to a typed value. RecordMetadata also looks for times and user names, which a record
	// fresh from RecordCreate doesn't have.
	Json record;
};

// ----------------------------------------------------------------------------
// Values

bool
StringAt( lua_State* L, int index, std::string& out )
{
	// The exact type is tested because Lua would also accept a number as a string, and
	// lua_tolstring would then change that number to a string in place on the stack. The explicit
	// length keeps zero bytes inside the text.
	if ( LUA_TSTRING != lua_type( L, index ) ) { return false; }
	size_t length = 0;
	const char* text = lua_tolstring( L, index, &length );
	out.assign( text, length );
	return true;
}

using Lumora::NumberField;
using Lumora::StringField;

// A record identifier from a table: a non-empty recordName, in the zone of zoneName and
// zoneOwner when zoneName is not empty.
bool
ReadRecordId( lua_State* L, int index, RecordId& id )
{
	if ( ! lua_istable( L, index ) ) { return false; }
	if ( ! StringField( L, index, "recordName", id.recordName ) || id.recordName.empty() ) { return false; }
	std::string zone, owner;
	StringField( L, index, "zoneName", zone );
	// The default zone and default owner are left out of the identifier, so "not given" and "given
	// as the default" end up the same. An owner is read only for a custom zone: a table with
	// recordName "a" and zoneOwner "x" but no zoneName yields just "a".
	if ( ! zone.empty() && zone != CloudSimulation::kDefaultZone )
	{
		id.zoneName = zone;
		StringField( L, index, "zoneOwner", owner );
		if ( owner != CloudSimulation::kDefaultOwner ) { id.zoneOwner = owner; }
	}
	return true;
}

// Pushes the identifier fields into the table on top.
void
SetRecordIdFields( lua_State* L, const std::string& name, const std::string& zone, const std::string& owner )
{
	lua_pushlstring( L, name.data(), name.size() );
	lua_setfield( L, -2, "recordName" );
	// Defaults are omitted here just as ReadRecordId ignores them, so a table pushed by this
	// function reads back as the same identifier. The offset -2 is the target table, because the
	// value to set lies above it.
	if ( ! zone.empty() && zone != CloudSimulation::kDefaultZone )
	{
		lua_pushlstring( L, zone.data(), zone.size() );
		lua_setfield( L, -2, "zoneName" );
	}
	if ( ! owner.empty() && owner != CloudSimulation::kDefaultOwner )
	{
		lua_pushlstring( L, owner.data(), owner.size() );
		lua_setfield( L, -2, "zoneOwner" );
	}
}

// Declared ahead because ValuesOf and GetRecordValue call each other: an array value reads its
// elements through ValuesOf.
bool GetRecordValue( lua_State* L, int index, bool allowArrays, Json& out );

// The elements 1 to n of the table at index as typed values; those that give none are left
// out.
Json
ValuesOf( lua_State* L, int index, bool allowArrays )
{
	// A relative index such as -1 would point at the pushed element instead of the table after the
	// first lua_rawgeti, so it is made absolute first.
	index = LumoraLuaNormalize( L, index );
	Json values = Json::array();
	const size_t n = lua_objlen( L, index );
	for ( size_t i = 1; i <= n; i++ )
	{
		lua_rawgeti( L, index, (int)i );
		Json value;
		// A skipped element leaves no hole: if the second of three elements can't be converted,
		// the result has two entries, the first and the third.
		if ( GetRecordValue( L, -1, allowArrays, value ) ) { values.push_back( value ); }
		lua_pop( L, 1 );
	}
	return values;
}

// The Lua value at index as a typed value; arrays only when allowed (never nested).
bool
GetRecordValue( lua_State* L, int index, bool allowArrays, Json& out )
{
	// Made absolute because the field reads below push onto the stack. On a false return the
	// caller must not use out as a value.
	index = LumoraLuaNormalize( L, index );
	std::string s;
	// Plain numbers and strings are wrapped as typed values, so 5 becomes {type = "number", number
	// = 5}. The type test keeps the string "5" a string. Each inner pair starts with a string key,
	// which makes the JSON library build an object and not an array.
	if ( LUA_TNUMBER == lua_type( L, index ) ) { out = Json{ { "type", "number" }, { "number", lua_tonumber( L, index ) } }; return true; }
	if ( StringAt( L, index, s ) ) { out = Json{ { "type", "string" }, { "string", s } }; return true; }
	// Stack space is claimed before a table is read, since arrays bring this function back for
	// their elements.
	if ( ! lua_istable( L, index ) || ! lua_checkstack( L, 4 ) ) { return false; }
	std::string type;
	if ( ! StringField( L, index, "type", type ) ) { return false; }
	double a = 0, b = 0;
	if ( type == "string" && StringField( L, index, "string", s ) ) { out = Json{ { "type", type }, { "string", s } }; return true; }
	if ( type == "number" && NumberField( L, index, "number", a ) ) { out = Json{ { "type", type }, { "number", a } }; return true; }
	if ( type == "date" && NumberField( L, index, "time", a ) ) { out = Json{ { "type", type }, { "time", a } }; return true; }
	if ( type == "data" && StringField( L, index, "data", s ) )
	{
		// Bytes are stored as base64 text, so that the JSON holds plain characters: "abc" is kept
		// as "YWJj". PushRecordValue decodes it again. The encoder's buffer is owned here; the
		// JSON copies the text before the buffer is freed.
		char* encoded = Rtt_NewBase64Encode( s.data(), s.size(), false, nullptr );
		if ( ! encoded ) { return false; }
		out = Json{ { "type", type }, { "data", encoded } };
		free( encoded );
		return true;
	}
	if ( type == "location" && NumberField( L, index, "latitude", a ) && NumberField( L, index, "longitude", b ) )
	{
		out = Json{ { "type", type }, { "latitude", a }, { "longitude", b } };
		return true;
	}
	if ( type == "asset" && StringField( L, index, "path", s ) ) { out = Json{ { "type", type }, { "path", s } }; return true; }
	if ( type == "reference" )
	{
		// A reference without a usable recordName is refused as a whole. Zone and owner stay empty
		// for the defaults, and SetRecordIdFields leaves them out again when the value is pushed.
		RecordId id;
		if ( ! ReadRecordId( L, index, id ) ) { return false; }
		out = Json{ { "type", type }, { "recordName", id.recordName }, { "zoneName", id.zoneName }, { "zoneOwner", id.zoneOwner } };
		// An action other than "deleteSelf" is dropped without failing the value.
		if ( StringField( L, index, "action", s ) && s == "deleteSelf" ) { out["action"] = "deleteSelf"; }
		return true;
	}
	// Elements are read with allowArrays false, so an array inside an array isn't converted and
	// ValuesOf leaves it out. An empty table is still a valid array value with no elements.
	if ( type == "array" && allowArrays )
	{
		lua_getfield( L, index, "array" );
		const bool ok = lua_istable( L, -1 );
		if ( ok ) { out = Json{ { "type", type }, { "array", ValuesOf( L, -1, false ) } }; }
		lua_pop( L, 1 );
		return ok;
	}
	return false;
}

// Pushes a typed value table; answers false (nothing pushed) for a value of no known kind.
bool
PushRecordValue( lua_State* L, const Json& v )
{
	// Checked first because value() throws on JSON that isn't an object.
	if ( ! v.is_object() ) { return false; }
	const std::string type = v.value( "type", "" );
	// Room for the table and the values set into it; nested elements come back through this
	// function and claim their own.
	lua_checkstack( L, 4 );
	lua_createtable( L, 0, 4 );
	lua_pushlstring( L, type.data(), type.size() );
	lua_setfield( L, -2, "type" );
	if ( type == "string" || type == "asset" )
	{
		const char* field = type == "string" ? "string" : "path";
		const std::string s = v.value( field, "" );
		lua_pushlstring( L, s.data(), s.size() );
		lua_setfield( L, -2, field );
	}
	else if ( type == "number" || type == "date" )
	{
		const char* field = type == "number" ? "number" : "time";
		lua_pushnumber( L, v.value( field, 0.0 ) );
		lua_setfield( L, -2, field );
	}
	else if ( type == "data" )
	{
		// Undoes the base64 encoding of GetRecordValue, and the explicit length lets the Lua
		// string hold zero bytes.
		const std::vector< unsigned char > bytes = Rtt_DataFromBase64String( v.value( "data", "" ) );
		lua_pushlstring( L, reinterpret_cast< const char* >( bytes.data() ), bytes.size() );
		lua_setfield( L, -2, "data" );
	}
	else if ( type == "location" )
	{
		lua_pushnumber( L, v.value( "latitude", 0.0 ) );
		lua_setfield( L, -2, "latitude" );
		lua_pushnumber( L, v.value( "longitude", 0.0 ) );
		lua_setfield( L, -2, "longitude" );
	}
	else if ( type == "reference" )
	{
		SetRecordIdFields( L, v.value( "recordName", "" ), v.value( "zoneName", "" ), v.value( "zoneOwner", "" ) );
		if ( v.value( "action", "" ) == "deleteSelf" )
		{
			lua_pushliteral( L, "deleteSelf" );
			lua_setfield( L, -2, "action" );
		}
	}
	else if ( type == "array" && v.contains( "array" ) && v["array"].is_array() )
	{
		lua_createtable( L, (int)v["array"].size(), 0 );
		int n = 0;
		for ( const Json& e : v["array"] )
		{
			// The counter grows only when an element was pushed, so the Lua array has no gaps even
			// if an element of unknown kind is passed over. That matters because Lua's length
			// operator is unreliable on arrays with holes.
			if ( PushRecordValue( L, e ) ) { lua_rawseti( L, -2, ++n ); }
		}
		lua_setfield( L, -2, "array" );
	}
	else
	{
		// The half-built table is removed, so a caller that gets false finds the stack as it was
		// and can push nil or move on.
		lua_pop( L, 1 );
		return false;
	}
	return true;
}

// ----------------------------------------------------------------------------
// The record object

RecordHolder*
ToHolder( lua_State* L )
{
	// Expects the record table as argument 1, which is what a call written record:get(key) passes.
	// The raw read goes past metamethods. Popping the userdata doesn't endanger the pointer,
	// because the table still holds it at index 0.
	luaL_checktype( L, 1, LUA_TTABLE );
	lua_rawgeti( L, 1, 0 );
	RecordHolder** slot = static_cast< RecordHolder** >( Rtt::Lua::CheckKind( L, -1, kRecordMetatable ) );
	lua_pop( L, 1 );
	// luaL_argerror doesn't return, so the null slot is never handed to a method.
	if ( ! *slot ) { luaL_argerror( L, 1, "the record is gone" ); }
	return *slot;
}

int
RecordGC( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	RecordHolder** slot = static_cast< RecordHolder** >( Rtt::Lua::FinalizedKind( L, kRecordMetatable ) );
	// The holder is deleted together with its JSON, and the slot is then cleared, so a later
	// ToHolder on the same userdata reports an error instead of using freed memory.
	if ( ! slot ) { return 0; }
	delete *slot;
	*slot = nullptr;
	return 0;
}

void PushRecord( lua_State* L, const Json& record );

// The asset files of the record's fields that the game may not read.
bool
AssetsReadable( Library& library, const Json& fields, std::string& bad )
{
	for ( auto it = fields.begin(); it != fields.end(); ++it )
	{
		// Collects the field itself and, for an array, its elements. One level is enough for
		// values made by GetRecordValue, which doesn't nest arrays. The pointers refer into
		// fields, which must stay unchanged during the loop.
		std::vector< const Json* > values{ &it.value() };
		if ( it.value().value( "type", "" ) == "array" && it.value().contains( "array" ) )
		{
			for ( const Json& e : it.value()["array"] ) { values.push_back( &e ); }
		}
		for ( const Json* v : values )
		{
			// Stops at the first unreadable file and names it in bad, which RecordSave puts in its
			// error message. Values of other types are passed over.
			if ( v->value( "type", "" ) == "asset" && ! library.IsReadablePath( v->value( "path", "" ) ) )
			{
				bad = v->value( "path", "" );
				return false;
			}
		}
	}
	return true;
}

// Anything but exactly "public", including a missing field, selects the private database.
std::string
DatabaseOf( lua_State* L, int index )
{
	std::string database;
	StringField( L, index, "database", database );
	return database == "public" ? "public" : "private";
}

// Saves at once and on the calling thread; only the report is deferred. Without a parameters table
// nothing is saved.
int
RecordSave( lua_State* L, RecordHolder* holder, Library* library )
{
	if ( ! lua_istable( L, 2 ) ) { return 0; }
	lua_getfield( L, 2, "onComplete" );
	std::shared_ptr< Listener > listener = Library::NewListener( L, -1, kRecordEvent );
	lua_pop( L, 1 );
	std::string containerId;
	StringField( L, 2, "containerId", containerId );
	const std::string database = DatabaseOf( L, 2 );

	Json saved;
	std::string bad;
	// The assets are checked before the store is asked: if one is refused, the conditional never
	// calls the store and the failure goes to the listener like any other.
	Outcome outcome = AssetsReadable( *library, holder->record["fields"], bad )
		? library->Sim().RecordSave( containerId, database, holder->record, saved )
		: Outcome::Error( 16, "The asset file \"" + bad + "\" is outside the game's directories." );
	// On success the object takes over what the store returned, before the event is delivered. On
	// failure it keeps its fields, so the script can correct them and save again.
	if ( outcome.success ) { holder->record = saved; }
	// The save has already taken place here, so a missing listener costs only the report.
	if ( ! listener ) { return 0; }
	// The event carries the same record object, now holding what the store saved.
	lua_pushvalue( L, 1 );
	// A registry reference keeps the Lua object from being collected until the event has run. The
	// callback releases it after success and failure alike.
	auto object = std::make_shared< int >( luaL_ref( L, LUA_REGISTRYINDEX ) );
	library->Send( listener, [object, outcome]( lua_State* L )
	{
		PushEventHeader( L, kRecordEvent, "recordSave", outcome );
		if ( outcome.success )
		{
			lua_rawgeti( L, LUA_REGISTRYINDEX, *object );
			lua_setfield( L, -2, "record" );
		}
		luaL_unref( L, LUA_REGISTRYINDEX, *object );
	} );
	return 0;
}

// Pushes the typed value table for a key, or nil when the key isn't a string, isn't present or has
// a value of unknown kind.
int
RecordGet( lua_State* L, RecordHolder* holder, Library* )
{
	std::string key;
	const Json& fields = holder->record["fields"];
	// The order of the tests matters: indexing const JSON with a missing key is undefined, so
	// contains() must come before fields[key].
	if ( ! StringAt( L, 2, key ) || ! fields.contains( key ) || ! PushRecordValue( L, fields[key] ) ) { lua_pushnil( L ); }
	return 1;
}

// Changes the object in memory only; the store sees it at the next save. record:set("score", 5)
// stores a typed number, while nil or a value that can't be converted removes the field.
int
RecordSet( lua_State* L, RecordHolder* holder, Library* )
{
	std::string key;
	if ( ! StringAt( L, 2, key ) ) { return 0; }
	Json value;
	if ( GetRecordValue( L, 3, true, value ) ) { holder->record["fields"][key] = value; }
	else { holder->record["fields"].erase( key ); }
	return 0;
}

// Builds a new table of typed values on each call, so editing the result doesn't change the
// record. The shape is the one recordCreate accepts as its "table" parameter.
int
RecordTable( lua_State* L, RecordHolder* holder, Library* )
{
	const Json& fields = holder->record["fields"];
	lua_createtable( L, 0, (int)fields.size() );
	for ( auto it = fields.begin(); it != fields.end(); ++it )
	{
		if ( PushRecordValue( L, it.value() ) ) { lua_setfield( L, -2, it.key().c_str() ); }
	}
	return 1;
}

// Sets a table holding just a recordName under key in the table on top; the empty zone and owner
// make SetRecordIdFields leave those fields out.
void
PushUserId( lua_State* L, const std::string& name, const char* key )
{
	lua_createtable( L, 0, 1 );
	SetRecordIdFields( L, name, "", "" );
	lua_setfield( L, -2, key );
}

// Collects everything about the record except its fields. Times and users appear only when the
// JSON has them, so scripts must expect nil for a record that was created but not yet saved.
int
RecordMetadata( lua_State* L, RecordHolder* holder, Library* )
{
	const Json& r = holder->record;
	lua_createtable( L, 0, 8 );
	SetRecordIdFields( L, r.value( "recordName", "" ), r.value( "zoneName", "" ), r.value( "zoneOwner", "" ) );
	const std::string type = r.value( "type", "" );
	lua_pushlstring( L, type.data(), type.size() );
	lua_setfield( L, -2, "type" );
	for ( const char* key : { "creationTime", "modificationTime" } )
	{
		if ( r.contains( key ) && r[key].is_number() )
		{
			lua_pushnumber( L, r[key].get< double >() );
			lua_setfield( L, -2, key );
		}
	}
	if ( r.contains( "lastModifiedBy" ) ) { PushUserId( L, r.value( "lastModifiedBy", "" ), "lastModifiedUserRecordID" ); }
	if ( r.contains( "creator" ) ) { PushUserId( L, r.value( "creator", "" ), "creatorUserRecordID" ); }
	return 1;
}

// Methods get the holder and library already resolved by Thunk. Lua argument 1 is the record
// table, so their own arguments begin at 2.
typedef int ( *Method )( lua_State* L, RecordHolder* holder, Library* library );

struct MethodEntry
{
	const char* name;
	Method method;
};

// A method's position here becomes upvalue 1 of its closure. PushRecord and Thunk both work from
// this table, so adding a method takes one new entry.
const MethodEntry kMethods[] = {
	{ "save", RecordSave },
	{ "get", RecordGet },
	{ "set", RecordSet },
	{ "table", RecordTable },
	{ "metadata", RecordMetadata },
};

// The one entry of every method: the method's index is upvalue 1, the library upvalue 2.
int
Thunk( lua_State* L )
{
	const int index = (int)lua_tointeger( L, lua_upvalueindex( 1 ) );
	// Raises a Lua error when argument 1 isn't a record object; a library that is gone, by
	// contrast, makes the method return nothing.
	RecordHolder* holder = ToHolder( L );
	Library** library = static_cast< Library** >( Rtt::Lua::ToKind( L, lua_upvalueindex( 2 ), kLibraryMetatable ) );
	if ( ! library || ! *library ) { return 0; }
	return kMethods[index].method( L, holder, *library );
}

// The library userdata of the running module function, kept by record objects' methods.
int sLibraryKey;

// Builds the Lua object: the owning userdata at index 0 and one closure per method under its name.
// The record is copied, so two objects pushed from the same JSON change independently.
void
PushRecord( lua_State* L, const Json& record )
{
	lua_checkstack( L, 6 );
	lua_createtable( L, 1, 5 );
	// The slot is cleared before the allocation, so that if it throws, the finalizer finds null
	// and not a stray pointer.
	RecordHolder** slot = static_cast< RecordHolder** >( Rtt::Lua::NewUserdata( L, sizeof( RecordHolder* ), kRecordMetatable ) );
	*slot = nullptr;
	*slot = new RecordHolder{ record };
	lua_rawseti( L, -2, 0 );
	for ( size_t i = 0; i < sizeof( kMethods ) / sizeof( kMethods[0] ); i++ )
	{
		// Both upvalues are pushed in the order Thunk expects, index then library. The library is
		// looked up now, so SetRecordLibrary must have run earlier, and existing objects keep
		// their library even if the registry entry is replaced.
		lua_pushinteger( L, (lua_Integer)i );
		lua_pushlightuserdata( L, &sLibraryKey );
		lua_rawget( L, LUA_REGISTRYINDEX );
		lua_pushcclosure( L, Thunk, 2 );
		// A method that throws (a record's JSON of another shape) raises a Lua error.
		Rtt::Lua::PushCatchingFunction( L, -1, ( std::string( "record:" ) + kMethods[i].name ).c_str() );
		// The guarded function lies above the bare closure; removing the closure brings the record
		// table back to -2 for lua_setfield.
		lua_remove( L, -2 );
		lua_setfield( L, -2, kMethods[i].name );
	}
}

// ----------------------------------------------------------------------------
// Module functions

struct Common
{
	// Stays empty when the script gives none and is passed to the store like that.
	std::string containerId;
	std::string database;
	// May be null; functions that are pointless without a listener check it, while delete and zone
	// creation go ahead regardless.
	std::shared_ptr< Listener > listener;
};

// Argument 1 must already be known to be a table, so callers test it first. Only recordFetchFile
// passes other names, as it takes its callback from "listener".
Common
ReadCommon( lua_State* L, const char* listenerKey = "onComplete", const char* eventName = kRecordEvent )
{
	Common c;
	StringField( L, 1, "containerId", c.containerId );
	c.database = DatabaseOf( L, 1 );
	lua_getfield( L, 1, listenerKey );
	c.listener = Library::NewListener( L, -1, eventName );
	lua_pop( L, 1 );
	return c;
}

// On false the warning has been given, and the caller only has to return.
bool
NeedTable( lua_State* L, const char* function )
{
	if ( lua_istable( L, 1 ) ) { return true; }
	Library::Warn( L, "iCloud.%s() - didn't receive parameters table", function );
	return false;
}

// Turns each JSON record into a record object of its own and sets the list in the event table on
// top. It creates Lua objects and so belongs inside an event callback.
void
PushRecordArray( lua_State* L, const Json& records )
{
	lua_createtable( L, (int)records.size(), 0 );
	int n = 0;
	for ( const Json& r : records )
	{
		PushRecord( L, r );
		lua_rawseti( L, -2, ++n );
	}
	lua_setfield( L, -2, "recordArray" );
}

int
AccountStatus( lua_State* L )
{
	Library* library = Library::FromUpvalue( L );
	std::shared_ptr< Listener > listener;
	if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "onComplete" );
		listener = Library::NewListener( L, -1, kRecordEvent );
		lua_pop( L, 1 );
	}
	// The status is delivered through the event alone, so without a listener the call ends here
	// with a warning.
	if ( ! listener )
	{
		Library::Warn( L, "iCloud.recordGetAccountStatus() - onComplete parameter is missing or empty" );
		return 0;
	}
	if ( ! library->Sim().HasCloudKit() )
	{
		library->Send( listener, []( lua_State* L )
		{
			PushEventHeader( L, kRecordEvent, "recordAccountStatus",
				Outcome::Error( 1, "The operation couldn't be completed. (This version of iOS doesn't support CloudKit error 1.)" ) );
			lua_pushliteral( L, "error" );
			lua_setfield( L, -2, "status" );
		} );
		return 0;
	}
	// Points at string literals, which live for the whole program, so the callback may keep the
	// bare pointer. An account state not listed in the switch is reported as "error".
	const char* status = "error";
	switch ( library->Sim().GetAccount() )
	{
		case Account::kAvailable: status = "ok"; break;
		case Account::kRestricted: status = "restricted"; break;
		case Account::kNoAccount: status = "noAccount"; break;
		default: break;
	}
	library->Send( listener, [status]( lua_State* L )
	{
		PushEventHeader( L, kRecordEvent, "recordGetAccountStatus", Outcome::Ok() );
		lua_pushstring( L, status );
		lua_setfield( L, -2, "status" );
	} );
	return 0;
}

// Makes a record object in memory and contacts no store; the record exists there only after its
// save method. Bad parameters give a warning and nil.
int
RecordCreate( lua_State* L )
{
	if ( ! NeedTable( L, "recordCreate" ) ) { lua_pushnil( L ); return 1; }
	RecordId id;
	const bool hasId = ReadRecordId( L, 1, id );
	std::string type;
	if ( ! StringField( L, 1, "type", type ) || type.empty() )
	{
		Library::Warn( L, "iCloud.recordCreate() - record type must be non empty string" );
		lua_pushnil( L );
		return 1;
	}
	if ( ! hasId )
	{
		// Without a recordName the store supplies one, but a custom zone is still honoured.
		// ReadRecordId gives up before it reads the zone in this case, so it is read here.
		id.recordName = Library::FromUpvalue( L )->Sim().NewRecordName();
		std::string zone;
		StringField( L, 1, "zoneName", zone );
		if ( ! zone.empty() && zone != CloudSimulation::kDefaultZone )
		{
			id.zoneName = zone;
			StringField( L, 1, "zoneOwner", id.zoneOwner );
		}
	}
	Json record{ { "recordName", id.recordName }, { "zoneName", id.zoneName }, { "zoneOwner", id.zoneOwner }, { "type", type },
		{ "fields", Json::object() } };
	lua_getfield( L, 1, "table" );
	if ( lua_istable( L, -1 ) )
	{
		// An absolute index, because lua_next keeps the key and value above the table while the
		// loop runs.
		const int table = lua_gettop( L );
		lua_pushnil( L );
		while ( lua_next( L, table ) )
		{
			Json value;
			// The key's type is tested before lua_tostring, which would turn a number key into a
			// string in place and confuse the next lua_next. Entries with other keys or with
			// values that can't be converted are left out.
			if ( LUA_TSTRING == lua_type( L, -2 ) && GetRecordValue( L, -1, true, value ) )
			{
				record["fields"][lua_tostring( L, -2 )] = value;
			}
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
	PushRecord( L, record );
	return 1;
}

// The store is read on the calling thread, and the outcome and record are copied into the
// callback. The Lua record object is made only when the event is delivered.
int
RecordFetch( lua_State* L )
{
	if ( ! NeedTable( L, "recordFetch" ) ) { return 0; }
	Common c = ReadCommon( L );
	RecordId id;
	if ( ! c.listener || ! ReadRecordId( L, 1, id ) )
	{
		Library::Warn( L, "iCloud.recordFetch() - invalid parameters" );
		return 0;
	}
	Library* library = Library::FromUpvalue( L );
	Json record;
	Outcome outcome = library->Sim().RecordFetch( c.containerId, c.database, id, record );
	library->Send( c.listener, [outcome, record]( lua_State* L )
	{
		PushEventHeader( L, kRecordEvent, "recordFetch", outcome );
		if ( outcome.success ) { PushRecord( L, record ); lua_setfield( L, -2, "record" ); }
	} );
	return 0;
}

// Fetches the records one by one. "onRecord", if given, hears about each identifier, and
// "onComplete" gets the summary.
int
RecordFetchMultiple( lua_State* L )
{
	if ( ! NeedTable( L, "recordFetchMultiple" ) ) { return 0; }
	Common c = ReadCommon( L );
	std::vector< RecordId > ids;
	lua_getfield( L, 1, "recordNameArray" );
	const bool hasArray = lua_istable( L, -1 );
	if ( hasArray )
	{
		const int array = lua_gettop( L );
		const size_t n = lua_objlen( L, array );
		for ( size_t i = 1; i <= n; i++ )
		{
			lua_rawgeti( L, array, (int)i );
			RecordId id;
			// A plain string names a record in the default zone; a table can name a custom zone.
			// Entries that are neither are skipped and get no event.
			if ( StringAt( L, -1, id.recordName ) ) { ids.push_back( id ); }
			else if ( ReadRecordId( L, -1, id ) ) { ids.push_back( id ); }
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
	if ( ! c.listener || ! hasArray )
	{
		Library::Warn( L, "iCloud.recordFetchMultiple() - invalid parameters" );
		return 0;
	}
	lua_getfield( L, 1, "onRecord" );
	std::shared_ptr< Listener > onRecord = Library::NewListener( L, -1, kRecordEvent );
	lua_pop( L, 1 );
	// One listener receives several events here, so its reference must outlast the first; the
	// final callback deletes it.
	if ( onRecord ) { onRecord->keep = true; }

	Library* library = Library::FromUpvalue( L );
	Json records = Json::array();
	Outcome overall = Outcome::Ok();
	for ( const RecordId& id : ids )
	{
		Json record;
		Outcome outcome = library->Sim().RecordFetch( c.containerId, c.database, id, record );
		// Only the first failure's text is kept for the summary. For a, b and c with b missing,
		// onRecord gets three events, two of them with a record, while the final event carries
		// error 2 and no recordArray.
		if ( outcome.success ) { records.push_back( record ); }
		else if ( overall.success ) { overall = Outcome::Error( 2, "Failed to fetch some records: " + outcome.error ); }
		library->Send( onRecord, [outcome, record, id]( lua_State* L )
		{
			PushEventHeader( L, kRecordEvent, "recordFetchMultiple_OnRecord", outcome );
			if ( outcome.success ) { PushRecord( L, record ); lua_setfield( L, -2, "record" ); }
			lua_pushlstring( L, id.recordName.data(), id.recordName.size() );
			lua_setfield( L, -2, "recordName" );
		} );
	}
	// Must be sent after the per-record events, because its callback deletes the reference they
	// use. It holds onRecord by shared pointer, so the listener still exists at that point.
	library->Send( c.listener, [overall, records, onRecord]( lua_State* L )
	{
		PushEventHeader( L, kRecordEvent, "recordFetchMultiple", overall );
		// recordArray is absent both when a fetch failed and when no record was asked for, so
		// scripts must be ready for nil.
		if ( overall.success && ! records.empty() ) { PushRecordArray( L, records ); }
		if ( onRecord )
		{
			LumoraLuaDeleteRef( L, onRecord->ref );
			onRecord->ref = nullptr;
		}
	} );
	return 0;
}

// A table listener's iCloudFileEvent method called with the table and the event (upvalues:
// the table and the method).
int
CallFileMethod( lua_State* L )
{
	// Pushed in the order lua_call needs: the method, then the table as self, then the event from
	// argument 1. The method's results are discarded.
	lua_pushvalue( L, lua_upvalueindex( 2 ) );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_pushvalue( L, 1 );
	lua_call( L, 2, 0 );
	return 0;
}

// Copies the file of an asset field to pathForFile and reports in steps: a progress event, then
// "complete" or "error". Parameters and target path are checked before the store is asked.
int
RecordFetchFile( lua_State* L )
{
	if ( ! NeedTable( L, "recordFetchFile" ) ) { return 0; }
	Common c = ReadCommon( L, "listener", kFileEvent );
	// File events are named "iCloudRecordEvent": a table listener gets them through its
	// iCloudFileEvent method.
	lua_getfield( L, 1, "listener" );
	if ( c.listener && lua_istable( L, -1 ) )
	{
		// With the table below and its method above, the closure takes both as upvalues 1 and 2
		// and leaves one value in their place, so the single lua_pop after the block fits either
		// path.
		lua_getfield( L, -1, kFileEvent );
		lua_pushcclosure( L, CallFileMethod, 2 );
		c.listener = Library::NewListener( L, -1, kFileEvent );
	}
	lua_pop( L, 1 );
	RecordId id;
	if ( ! ReadRecordId( L, 1, id ) )
	{
		Library::Warn( L, "iCloud.recordFetchFile() - invalid database or record ID" );
		return 0;
	}
	std::string fieldKey, pathForFile;
	if ( ! StringField( L, 1, "fieldKey", fieldKey ) || fieldKey.empty() )
	{
		Library::Warn( L, "iCloud.recordFetchFile() - fieldKey is missing or invalid" );
		return 0;
	}
	StringField( L, 1, "pathForFile", pathForFile );
	Library* library = Library::FromUpvalue( L );
	// A target outside the game's writable directories is refused before anything is
	// fetched or reported.
	if ( pathForFile.empty() || ! library->IsWritablePath( pathForFile ) )
	{
		LumoraLuaWarning( L, "iCloud.recordFetchFile() - Asset field is nil or pathForFile is invalid" );
		return 0;
	}
	// With no listener given, an empty one takes its place, so the steps below need no null checks
	// and the copy is still made.
	std::shared_ptr< Listener > listener = c.listener ? c.listener : std::make_shared< Listener >();
	// Progress and the final result go to the same listener, so it has to survive the first event.
	listener->keep = true;
	const std::string zone = id.zoneName.empty() ? CloudSimulation::kDefaultZone : id.zoneName;
	// Captures copies, since it runs after this function has returned. Events spell out the
	// default zone's name, although the identifier holds it as empty.
	auto fileEvent = [id, zone]( lua_State* L, const char* status )
	{
		PushEventHeader( L, kRecordEvent, kFileEvent, Outcome::Ok() );
		lua_pushlstring( L, id.recordName.data(), id.recordName.size() );
		lua_setfield( L, -2, "recordName" );
		lua_pushlstring( L, zone.data(), zone.size() );
		lua_setfield( L, -2, "zoneName" );
		lua_pushstring( L, status );
		lua_setfield( L, -2, "status" );
	};
	// Adds the failure to an event whose header was pushed with a successful outcome; scripts see
	// it in status, error and errorCode.
	auto errorFields = []( lua_State* L, const Outcome& outcome )
	{
		lua_pushlstring( L, outcome.error.data(), outcome.error.size() );
		lua_setfield( L, -2, "error" );
		lua_pushnumber( L, outcome.errorCode );
		lua_setfield( L, -2, "errorCode" );
	};

	Json record;
	Outcome fetched = library->Sim().RecordFetch( c.containerId, c.database, id, record );
	// A missing record or zone concerns this one record and is reported further down, after the
	// progress event. Other failures end the call here with one event whose recordName is
	// "operation".
	if ( ! fetched.success && fetched.errorCode != CloudSimulation::kErrorUnknownItem
		&& fetched.errorCode != CloudSimulation::kErrorZoneNotFound )
	{
		// The operation as a whole failed (no account, unknown container).
		library->Send( listener, [fetched, errorFields]( lua_State* L )
		{
			PushEventHeader( L, kRecordEvent, kFileEvent, Outcome::Ok() );
			lua_pushliteral( L, "operation" );
			lua_setfield( L, -2, "recordName" );
			lua_pushliteral( L, "error" );
			lua_setfield( L, -2, "status" );
			errorFields( L, fetched );
		} );
		return 0;
	}
	library->Send( listener, [fileEvent]( lua_State* L )
	{
		fileEvent( L, "progress" );
		// A fixed 50, sent once between the fetch and the copy; it doesn't measure bytes.
		lua_pushnumber( L, 0.5 * 100 );
		lua_setfield( L, -2, "progress" );
	} );
	if ( ! fetched.success )
	{
		library->Send( listener, [fileEvent, errorFields, fetched]( lua_State* L )
		{
			fileEvent( L, "error" );
			errorFields( L, fetched );
		} );
		return 0;
	}
	// The copy runs when the progress has been reported: a missing asset warns and reports
	// nothing more.
	const Json asset = record["fields"].contains( fieldKey ) ? record["fields"][fieldKey] : Json();
	// A missing field gives null JSON, and is_object() must come first because value() would throw
	// on it.
	const bool valid = asset.is_object() && asset.value( "type", "" ) == "asset";
	// The delivery below holds a bare library pointer and may run after the library has gone. The
	// weak pointer lets it find out without keeping anything alive.
	std::weak_ptr< bool > alive = library->fAlive;
	library->Service().Services().Deliver( [library, alive, listener, asset, valid, pathForFile, fileEvent, errorFields]( lua_State* L )
	{
		// Both an expired pointer and a false flag mean the library must not be touched, so the
		// delivery ends before its first use.
		std::shared_ptr< bool > live = alive.lock();
		if ( ! live || ! *live ) { return; }
		if ( ! valid )
		{
			LumoraLuaWarning( L, "iCloud.recordFetchFile() - Asset field is nil or pathForFile is invalid" );
			return;
		}
		// The error_code form reports a failed copy as a value instead of throwing inside the
		// delivery. An existing target file is replaced.
		std::error_code ec;
		std::filesystem::copy_file( asset.value( "path", "" ), pathForFile, std::filesystem::copy_options::overwrite_existing, ec );
		Outcome copied = ec ? Outcome::Error( 4, "The asset couldn't be copied: " + ec.message() + "." ) : Outcome::Ok();
		library->Send( listener, [fileEvent, errorFields, copied, pathForFile]( lua_State* L )
		{
			fileEvent( L, copied.success ? "complete" : "error" );
			if ( copied.success )
			{
				lua_pushlstring( L, pathForFile.data(), pathForFile.size() );
				lua_setfield( L, -2, "path" );
			}
			else
			{
				errorFields( L, copied );
			}
		} );
		Rtt_Log( "Fetch operation completed successfully.\n" );
	} );
	return 0;
}

// Runs the query at once and delivers the matches as record objects. A listener, a type and a
// query text are all required, while zone and arguments are optional.
int
RecordQuery( lua_State* L )
{
	if ( ! NeedTable( L, "recordQuery" ) ) { return 0; }
	Common c = ReadCommon( L );
	std::string type, format, zone, owner;
	StringField( L, 1, "type", type );
	StringField( L, 1, "query", format );
	StringField( L, 1, "zoneName", zone );
	StringField( L, 1, "zoneOwner", owner );
	// Brings an explicit default zone to the same empty form that ReadRecordId uses.
	if ( zone == CloudSimulation::kDefaultZone ) { zone.clear(); }
	lua_getfield( L, 1, "queryParams" );
	// An array argument is what "key IN %@" compares with.
	const Json arguments = lua_istable( L, -1 ) ? ValuesOf( L, -1, true ) : Json::array();
	lua_pop( L, 1 );
	if ( ! c.listener || type.empty() || format.empty() )
	{
		Library::Warn( L, "iCloud.recordQuery() - invalid parameters" );
		return 0;
	}
	Library* library = Library::FromUpvalue( L );
	Json records;
	Outcome outcome = library->Sim().RecordQuery( c.containerId, c.database, type, zone, owner, format, arguments, records );
	library->Send( c.listener, [outcome, records]( lua_State* L )
	{
		PushEventHeader( L, kRecordEvent, "recordQuery", outcome );
		// Unlike recordFetchMultiple, a successful query with no match still sets recordArray, as
		// an empty table.
		if ( outcome.success ) { PushRecordArray( L, records ); }
	} );
	return 0;
}

// The identifier is checked before the listener is read, and the listener is optional: the
// deletion is carried out whether or not anyone hears of it.
int
RecordDelete( lua_State* L )
{
	RecordId id;
	if ( ! lua_istable( L, 1 ) || ! ReadRecordId( L, 1, id ) )
	{
		Library::Warn( L, "iCloud.recordDelete() - invalid parameters" );
		return 0;
	}
	Common c = ReadCommon( L );
	Library* library = Library::FromUpvalue( L );
	Outcome outcome = library->Sim().RecordDelete( c.containerId, c.database, id );
	library->Send( c.listener, [outcome]( lua_State* L ) { PushEventHeader( L, kRecordEvent, "recordDelete", outcome ); } );
	return 0;
}

// Needs a non-empty zoneName; owner and listener are optional. The zone is requested from the
// store before the event is sent.
int
RecordCreateZone( lua_State* L )
{
	if ( ! NeedTable( L, "recordCreateZone" ) ) { return 0; }
	std::string zone, owner;
	if ( ! StringField( L, 1, "zoneName", zone ) || zone.empty() )
	{
		Library::Warn( L, "iCloud.recordCreateZone() - invalid parameters" );
		return 0;
	}
	StringField( L, 1, "zoneOwner", owner );
	Common c = ReadCommon( L );
	Library* library = Library::FromUpvalue( L );
	Outcome outcome = library->Sim().RecordCreateZone( c.containerId, c.database, zone, owner );
	library->Send( c.listener, [outcome]( lua_State* L ) { PushEventHeader( L, kRecordEvent, "recordCreateZone", outcome ); } );
	return 0;
}

} // namespace

// Appends the functions to the caller's list, keeping what is there. The entries are copied, and
// their names are string literals, so they stay valid after the local array is gone.
void
AddRecordFunctions( std::vector< luaL_Reg >& functions )
{
	const luaL_Reg list[] = {
		{ "recordAccountStatus", AccountStatus },
		{ "recordCreate", RecordCreate },
		{ "recordFetch", RecordFetch },
		{ "recordFetchMultiple", RecordFetchMultiple },
		{ "recordFetchFile", RecordFetchFile },
		{ "recordQuery", RecordQuery },
		{ "recordDelete", RecordDelete },
		{ "recordCreateZone", RecordCreateZone },
	};
	functions.insert( functions.end(), std::begin( list ), std::end( list ) );
}

// Can be called repeatedly: luaL_newmetatable fills a new metatable only the first time but pushes
// it either way, so the final pop always matches. It belongs before the first PushRecord, whose
// userdata relies on the finalizer to free its holder.
void
RegisterRecordMetatable( lua_State* L )
{
	if ( luaL_newmetatable( L, kRecordMetatable ) )
	{
		lua_pushcfunction( L, RecordGC );
		lua_setfield( L, -2, "__gc" );
		Rtt::Lua::GuardFinalizer( L, -1, kRecordMetatable );
	}
	lua_pop( L, 1 );
}

// Record objects' methods reach the library through this registry entry (the library
// userdata at the top of the stack).
void
SetRecordLibrary( lua_State* L )
{
	// The address of sLibraryKey is the key, which can't clash with string keys of other modules.
	// After the key is pushed the userdata is at -2; lua_rawset removes both copies and leaves the
	// caller's stack as it was. The entry also keeps the userdata from being collected.
	lua_pushlightuserdata( L, &sLibraryKey );
	lua_pushvalue( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );
}

} // namespace ICloud
} // namespace Lumora
