/*
 * Simulates iCloud with one JSON tree for the key-value store, the documents' states and the
 * records, and keeps file contents in folders beside it. Methods that touch the tree work under a
 * mutex, which is recursive because they call one another. After a change they call Save with the
 * path of the changed entry, and its callback tells the owner what to write. Script events come in
 * through HandleEvent and act as the cloud's side, for example by adding conflicts or files that
 * only the cloud holds.
 */
#include "CloudSimulation.h"

#include "CloudPredicate.h"

#include "Core/Rtt_NumberConversion.h"
#include "File/Rtt_Base64.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace Lumora
{
namespace ICloud
{

namespace fs = std::filesystem;

const char CloudSimulation::kDefaultZone[] = "_defaultZone";
const char CloudSimulation::kDefaultOwner[] = "__defaultOwner__";

namespace
{

const char kDefaultContainer[] = "iCloud.game";

// The largest file the cloud's documents read: the most a Lua string of one read may hold.
const size_t kMaxDocumentBytes = (size_t)1 << 31;

// Reads the regular file at path, opened without blocking: a pipe (or anything but a regular
// file) in its place is no file, and holds up nothing.
bool
ReadFile( const std::string& path, std::string& bytes )
{
	std::string problem;
	return 0 == Rtt::HostServices::ReadRegularFile( path, bytes, kMaxDocumentBytes, problem );
}

// Writes a temporary file beside the target and renames it over the target. What is not a
// regular file in its place (a pipe, a folder, a link) is left as it is: one warning a file,
// and the run's end says it was not written.
bool
WriteFileAtomically( const std::string& path, const std::string& bytes )
{
	std::error_code ec;
	// A failure here is not reported by itself; the write below then fails and decides the answer.
	fs::create_directories( fs::path( path ).parent_path(), ec );
	std::string refusal;
	Rtt::HostServices& services = Rtt::HostServices::Shared();
	if ( Rtt::HostServices::WriteFileAtomically( path, bytes, &refusal ) )
	{
		services.NoteWritten( path );
		return true;
	}
	if ( ! refusal.empty() )
	{
		// The warning is printed once per path, but NoteUnwritten is called for each refused
		// write.
		static std::set< std::string > sWarned;
		if ( sWarned.insert( path ).second )
		{
			fprintf( stderr, "lumora: warning: the simulated cloud service cannot write '%s': %s; it is left as it is\n", path.c_str(),
				refusal.c_str() );
		}
		services.NoteUnwritten( "cloud", path, refusal );
	}
	return false;
}

std::string
Base64( const void* bytes, size_t length )
{
	char* text = Rtt_NewBase64Encode( bytes, length, false, nullptr );
	std::string result = text ? text : "";
	free( text );
	return result;
}

bool
MoveFile( const std::string& from, const std::string& to )
{
	std::error_code ec;
	fs::create_directories( fs::path( to ).parent_path(), ec );
	// The rename sets or clears ec anew, so the answer depends on the move alone. A file already
	// at the target is replaced.
	fs::rename( from, to, ec );
	return ! ec;
}

Account
AccountNamed( const std::string& name )
{
	if ( name == "noAccount" ) { return Account::kNoAccount; }
	if ( name == "restricted" ) { return Account::kRestricted; }
	if ( name == "couldNotDetermine" || name == "temporarilyUnavailable" ) { return Account::kCouldNotDetermine; }
	// Any other name, a misspelt one included, counts as a signed-in account.
	return Account::kAvailable;
}

std::string
ZoneKey( const std::string& zoneName, const std::string& zoneOwner )
{
	// Empty parts get their defaults, so a zone has one key however it is named. "Scores" without
	// an owner gives "Scores/__defaultOwner__", and two empty strings give the default zone's key.
	return ( zoneName.empty() ? CloudSimulation::kDefaultZone : zoneName ) + "/"
		+ ( zoneOwner.empty() ? CloudSimulation::kDefaultOwner : zoneOwner );
}

// A plain JSON value as a tagged key-value value (null gives null).
Json
TagPlain( const Json& value )
{
	// Each value becomes a pair of tag and content, applied recursively. {"a": [1, null]} gives
	// ["o", {"a": ["a", [["n", 1.0]]]}]: the null is left out, so later elements of an array move
	// up. Numbers become doubles, so whole numbers above 2^53 can lose digits.
	switch ( value.type() )
	{
		case Json::value_t::boolean: return Json::array( { "b", value.get< bool >() } );
		case Json::value_t::number_integer:
		case Json::value_t::number_unsigned:
		case Json::value_t::number_float: return TagNumber( value.get< double >() );
		case Json::value_t::string: return TagString( value.get< std::string >() );
		case Json::value_t::array:
		{
			Json out = Json::array();
			for ( const Json& e : value ) { Json t = TagPlain( e ); if ( ! t.is_null() ) { out.push_back( t ); } }
			return Json::array( { "a", out } );
		}
		case Json::value_t::object:
		{
			Json out = Json::object();
			for ( auto it = value.begin(); it != value.end(); ++it )
			{
				Json t = TagPlain( it.value() );
				if ( ! t.is_null() ) { out[it.key()] = t; }
			}
			return Json::array( { "o", out } );
		}
		default: return Json();
	}
}

std::string
Quoted( const std::string& name )
{
	return "\"" + name + "\"";
}

Outcome
NoSuchFile( const std::string& name )
{
	return Outcome::Error( 260, "The file " + Quoted( name ) + " couldn't be opened because there is no such file." );
}

// The asset paths of a record's fields (arrays included).
void
CollectAssets( Json& value, const std::function< void( Json& asset ) >& visit )
{
	// The visitor gets a reference into the value itself, so RecordSave can replace an asset's
	// path in place. Arrays inside arrays are followed as well.
	if ( ! value.is_object() ) { return; }
	const std::string type = value.value( "type", "" );
	if ( type == "asset" ) { visit( value ); }
	else if ( type == "array" && value.contains( "array" ) )
	{
		for ( Json& e : value["array"] ) { CollectAssets( e, visit ); }
	}
}

} // namespace

Json
TagNumber( double n )
{
	return Json::array( { "n", n } );
}

Json
TagString( const std::string& s )
{
	return Json::array( { "s", s } );
}

CloudSimulation::CloudSimulation( const Json& config, Json saved, Changed changed,
	std::string folder, std::function< double() > now, std::function< std::string( size_t ) > generate, bool typed )
:	fStateDir( std::move( folder ) ),
	fNow( std::move( now ) ),
	fGenerate( std::move( generate ) ),
	fChanged( std::move( changed ) ),
	fChangedOnLoad( false ),
	fAccount( Account::kAvailable ),
	fCloudKit( true ),
	fState( std::move( saved ) ),
	fCounter( 0 )
{
	// The code below and the other methods index the tree by key, which throws on anything but an
	// object or null.
	if ( ! fState.is_object() ) { fState = Json::object(); }
	if ( config.is_object() )
	{
		if ( config.contains( "account" ) && config["account"].is_string() ) { fAccount = AccountNamed( config["account"] ); }
		if ( config.contains( "cloudKit" ) && config["cloudKit"].is_boolean() ) { fCloudKit = config["cloudKit"]; }
		if ( config.contains( "containers" ) && config["containers"].is_array() )
		{
			for ( const Json& id : config["containers"] )
			{
				// A container's id becomes a folder name, so ids that could leave the state folder
				// are skipped.
				if ( id.is_string() && IsSafeName( id.get< std::string >() ) ) { fContainers.push_back( id ); }
			}
		}
		if ( config.contains( "identityToken" ) && config["identityToken"].is_string() )
		{
			const std::string token = config["identityToken"];
			// A token in the settings replaces the saved one at each start. The flag lets the
			// owner save it, since no entry is marked during construction.
			fState["identityToken"] = Base64( token.data(), token.size() );
			fChangedOnLoad = true;
		}
	}
	// The list is not left empty, because KnownContainer takes its first entry for an empty id.
	if ( fContainers.empty() ) { fContainers.push_back( kDefaultContainer ); }
	// TypeSavedState stands first so that it runs even when the flag is already set.
	if ( ! typed ) { fChangedOnLoad = TypeSavedState() || fChangedOnLoad; }
	// The counter numbers the version and asset files, so it must go on from the saved value;
	// starting again from zero would reuse the names of files still in use.
	fCounter = fState.contains( "counter" ) && fState["counter"].is_number_unsigned() ? fState["counter"].get< unsigned long >() : 0;
}

namespace
{

// A saved record's fields of the wrong type left out, and those of its values (and of the
// elements of its array values); whether any went.
bool
TypeRecord( Json& record )
{
	typedef Rtt::HostServiceSimulation S;
	static const S::SettingType kRecord[] = {
		{ "recordName", S::kText }, { "zoneName", S::kText }, { "zoneOwner", S::kText }, { "type", S::kText },
		{ "creator", S::kText }, { "lastModifiedBy", S::kText }, { "creationTime", S::kNumber },
		{ "modificationTime", S::kNumber }, { "fields", S::kObject } };
	static const S::SettingType kValue[] = {
		{ "type", S::kText }, { "string", S::kText }, { "path", S::kText }, { "data", S::kText }, { "action", S::kText },
		{ "recordName", S::kText }, { "zoneName", S::kText }, { "zoneOwner", S::kText }, { "number", S::kNumber },
		{ "time", S::kNumber }, { "latitude", S::kNumber }, { "longitude", S::kNumber }, { "array", S::kList } };
	bool dropped = S::KeepTyped( record, kRecord );
	auto fields = record.find( "fields" );
	if ( fields == record.end() ) { return dropped; }
	// The call comes before "|| dropped", as the short circuit would otherwise skip the cleaning
	// once something had been dropped.
	dropped = S::KeepTypedObjects( *fields, kValue ) || dropped;
	for ( Json& value : *fields )
	{
		if ( value.contains( "array" ) ) { dropped = S::KeepTypedObjects( value["array"], kValue ) || dropped; }
	}
	return dropped;
}

} // namespace

// Cleans the tree in place and answers whether it changed anything. A section of the wrong type
// becomes an empty object, while a wrong entry deeper down is removed alone and its neighbours
// stay. The other methods rely on this when they index saved entries without testing their types.
// A state that is not an object has no sections and passes unchanged; the constructor replaces it.
bool
CloudSimulation::TypeSaved( Json& state )
{
	bool damaged = false;
	// Erases the entries of object that fail the test.
	auto keepOnly = [&damaged]( Json& object, const std::function< bool( Json& ) >& test )
	{
		// erase answers the iterator of the next entry, so the loop steps forward itself only past
		// an entry it keeps. The test may change the value it gets, which is how the nested calls
		// below clean the deeper levels.
		for ( auto it = object.begin(); it != object.end(); )
		{
			if ( test( it.value() ) ) { ++it; }
			else
			{
				it = object.erase( it );
				damaged = true;
			}
		}
	};
	if ( state.contains( "kvs" ) )
	{
		Json& kvs = state["kvs"];
		if ( ! kvs.is_object() ) { kvs = Json::object(); damaged = true; }
		// A tagged value: [tag, value].
		keepOnly( kvs, []( Json& v ) { return v.is_array() && 2 == v.size() && v[0].is_string(); } );
	}
	if ( state.contains( "identityToken" ) && ! state["identityToken"].is_string() )
	{
		state.erase( "identityToken" );
		damaged = true;
	}
	if ( state.contains( "records" ) )
	{
		// Containers, databases, zones: objects; each zone's records: an object of objects.
		Json& records = state["records"];
		if ( ! records.is_object() ) { records = Json::object(); damaged = true; }
		// The levels are container id, database, zone key, the zone's "records" and the record's
		// name. A zone without a "records" object is dropped whole, because the record methods go
		// straight into that object.
		keepOnly( records, [&keepOnly, &damaged]( Json& container )
		{
			if ( ! container.is_object() ) { return false; }
			keepOnly( container, [&keepOnly, &damaged]( Json& database )
			{
				if ( ! database.is_object() ) { return false; }
				keepOnly( database, [&keepOnly, &damaged]( Json& zone )
				{
					if ( ! zone.is_object() || ! zone.contains( "records" ) || ! zone["records"].is_object() ) { return false; }
					keepOnly( zone["records"], [&damaged]( Json& record )
					{
						if ( ! record.is_object() ) { return false; }
						// A damaged record stays with its good fields; only one that is no object
						// is removed. TypeRecord comes first in the expression so that it runs for
						// each record.
						damaged = TypeRecord( record ) || damaged;
						return true;
					} );
					return true;
				} );
				return true;
			} );
			return true;
		} );
	}
	if ( state.contains( "documents" ) )
	{
		// Containers: objects of document entries, each with its state and its versions.
		typedef Rtt::HostServiceSimulation S;
		static const S::SettingType kEntry[] = { { "state", S::kText }, { "versions", S::kList } };
		static const S::SettingType kVersion[] = { { "origin", S::kText }, { "time", S::kNumber }, { "file", S::kText } };
		Json& documents = state["documents"];
		if ( ! documents.is_object() ) { documents = Json::object(); damaged = true; }
		keepOnly( documents, [&damaged]( Json& container )
		{
			if ( ! container.is_object() ) { return false; }
			// The entries are cleaned before their versions are looked at, so any "versions" still
			// there is a list.
			damaged = S::KeepTypedObjects( container, kEntry ) || damaged;
			for ( Json& entry : container )
			{
				if ( entry.contains( "versions" ) ) { damaged = S::KeepTypedObjects( entry["versions"], kVersion ) || damaged; }
			}
			return true;
		} );
	}
	return damaged;
}

bool
CloudSimulation::TypeSavedState()
{
	const bool damaged = TypeSaved( fState );
	// Without a state folder there is no file to name, so the removal goes unreported.
	if ( damaged && ! fStateDir.empty() )
	{
		fprintf( stderr, "lumora: warning: %s/state.json: entries of the wrong type are left out\n", fStateDir.c_str() );
	}
	return damaged;
}

void
CloudSimulation::Save( std::vector< std::string > path )
{
	// Only marked: the service hands the changed entry to its writer after the turn.
	if ( fState["counter"] != fCounter )
	{
		fState["counter"] = fCounter;
		if ( fChanged && ! path.empty() ) { fChanged( { "counter" } ); }
	}
	if ( fChanged ) { fChanged( std::move( path ) ); }
}

std::string
CloudSimulation::Generate( size_t count )
{
	std::string bytes = fGenerate ? fGenerate( count ) : std::string();
	// Callers count on the exact length, so short output is filled with zero bytes and longer
	// output is cut.
	bytes.resize( count, '\0' );
	return bytes;
}

void
CloudSimulation::Locked( const std::function< void() >& f )
{
	// Lets a caller do several operations as one step. The mutex is recursive, so f may call the
	// other methods on the same thread.
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	f();
}

bool
CloudSimulation::IsSafeName( const std::string& name )
{
	// An accepted name is a single path component, so joining it to a folder cannot climb out:
	// "../x" fails on its slash and ".." is refused by itself. A NUL would cut the path short in
	// system calls.
	return ! name.empty() && name != "." && name != ".." && std::string::npos == name.find( '/' )
		&& std::string::npos == name.find( '\\' ) && std::string::npos == name.find( '\0' );
}

bool
CloudSimulation::HandleEvent( const Json& event, std::string& why )
{
	const std::string name = event.value( "event", "" );
	if ( name == "kvsChange" ) { ApplyKvsChange( event ); return true; }
	if ( name == "kvsSet" )
	{
		if ( ! event.contains( "key" ) || ! event["key"].is_string() ) { why = "\"kvsSet\" needs a string \"key\""; return false; }
		Json value;
		// The first usable member wins, in the order data, date, value. Data is stored under its
		// tag as the text given, without decoding. A null value gives no tagged form and is
		// refused below.
		if ( event.contains( "data" ) && event["data"].is_string() ) { value = Json::array( { "d", event["data"] } ); }
		else if ( event.contains( "date" ) && event["date"].is_number() ) { value = Json::array( { "t", event["date"] } ); }
		else if ( event.contains( "value" ) ) { value = TagPlain( event["value"] ); }
		if ( value.is_null() ) { why = "\"kvsSet\" needs a \"data\", \"date\" or \"value\""; return false; }
		// This sets the value silently; unlike "kvsChange", it does not call the observer.
		KvsSet( event["key"], value );
		return true;
	}
	if ( name == "docConflict" ) { return AddConflict( event, why ); }
	if ( name == "docState" ) { return SetDocState( event, why ); }
	if ( name == "account" )
	{
		// The account is a member and not part of the saved tree, so a change by event lasts for
		// this run. An event without an account name is accepted and changes nothing.
		std::lock_guard< std::recursive_mutex > lock( fMutex );
		if ( event.contains( "account" ) && event["account"].is_string() ) { fAccount = AccountNamed( event["account"] ); }
		return true;
	}
	why = "the simulated cloud has no event " + Quoted( name );
	return false;
}

void
CloudSimulation::SetKvsObserver( KvsChanged observer )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	fKvsObserver = std::move( observer );
}

void
CloudSimulation::ApplyKvsChange( const Json& event )
{
	// The observer is copied under the lock and called after its release, so it can use the store
	// or set another observer without holding up other threads.
	KvsChanged observer;
	std::vector< std::string > keys;
	// Kept apart from the list so that the observer can tell an event without "keys" from one with
	// an empty list. The keys reported come from "keys" alone and are not gathered from "values".
	bool hasKeys = event.contains( "keys" ) && event["keys"].is_array();
	{
		std::lock_guard< std::recursive_mutex > lock( fMutex );
		if ( event.contains( "values" ) && event["values"].is_object() )
		{
			for ( auto it = event["values"].begin(); it != event["values"].end(); ++it )
			{
				Json tagged = TagPlain( it.value() );
				if ( tagged.is_null() ) { fState["kvs"].erase( it.key() ); }
				else { fState["kvs"][it.key()] = tagged; }
				Save( { "kvs", it.key() } );
			}
		}
		if ( hasKeys )
		{
			for ( const Json& k : event["keys"] ) { if ( k.is_string() ) { keys.push_back( k ); } }
		}
		observer = fKvsObserver;
	}
	// Saturating: a reason of any size is only an unknown reason.
	int reason = event.contains( "reason" ) && event["reason"].is_number() ? Rtt_ToInt32( event["reason"].get< double >() ) : 0;
	if ( observer ) { observer( reason, keys, hasKeys ); }
}

Json
CloudSimulation::GetState() const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// Returns a full copy, which the caller can use after the lock is gone; ReadState avoids that
	// cost.
	return fState;
}

void
CloudSimulation::ReadState( const std::function< void( const Json& ) >& read ) const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// The reader gets the tree itself while the lock is held, so it must not keep the reference
	// after it returns.
	read( fState );
}

void
CloudSimulation::Reset()
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	for ( const char* dir : { "containers", "cloud-copies", "versions", "assets" } )
	{
		std::error_code ec;
		fs::remove_all( fStateDir + "/" + dir, ec );
	}
	// The tree is replaced without marking an entry. The account, the containers and the observer
	// stay as they are.
	fState = Json::object();
	// The handles named files in the folders cleared above, so none may be accepted any more. The
	// counter can start again because it numbered files in those folders too.
	fIssuedHandles.clear();
	fCounter = 0;
}

Account
CloudSimulation::GetAccount() const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	return fAccount;
}

bool
CloudSimulation::HasCloudKit() const
{
	return fCloudKit;
}

std::string
CloudSimulation::GetIdentityToken()
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// Without an available account the answer is empty, but a stored token stays and is returned
	// again once the account is back.
	if ( Account::kAvailable != fAccount ) { return std::string(); }
	if ( ! fState.contains( "identityToken" ) )
	{
		// The token is made on the first request and stored, so later requests get the same one.
		// Sixteen bytes give 24 Base64 characters.
		std::string bytes = Generate( 16 );
		fState["identityToken"] = Base64( bytes.data(), bytes.size() );
		Save( { "identityToken" } );
	}
	return fState["identityToken"];
}

// ----------------------------------------------------------------------------
// Key-value store

bool
CloudSimulation::KvsGet( const std::string& key, Json& value ) const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// The caller's value stays untouched when the key is missing.
	if ( ! fState.contains( "kvs" ) || ! fState["kvs"].contains( key ) ) { return false; }
	value = fState["kvs"][key];
	return true;
}

void
CloudSimulation::KvsSet( const std::string& key, const Json& value )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	fState["kvs"][key] = value;
	Save( { "kvs", key } );
}

void
CloudSimulation::KvsDelete( const std::string& key )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// The path of a removed entry is marked as well, so that the owner learns of the removal.
	// Deleting a missing key marks nothing.
	if ( fState.contains( "kvs" ) && fState["kvs"].erase( key ) > 0 ) { Save( { "kvs", key } ); }
}

Json
CloudSimulation::KvsAll() const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	return fState.contains( "kvs" ) ? fState["kvs"] : Json::object();
}

bool
CloudSimulation::KvsSynchronize()
{
	// What changed is marked as it changed: the caller writes it.
	return true;
}

// ----------------------------------------------------------------------------
// Documents

bool
CloudSimulation::KnownContainer( const std::string& containerId, std::string& id ) const
{
	// An empty id stands for the first configured container. On success id holds the real name,
	// which must be used for tree keys and folders; on failure it is not set.
	if ( containerId.empty() ) { id = fContainers.front(); return true; }
	for ( const std::string& known : fContainers )
	{
		if ( known == containerId ) { id = known; return true; }
	}
	return false;
}

std::string
CloudSimulation::DocumentsPath( const std::string& id ) const
{
	return fStateDir + "/containers/" + id + "/Documents";
}

std::string
CloudSimulation::CloudCopyPath( const std::string& id, const std::string& name ) const
{
	// Holds the contents of a document that is in the cloud but not on the device. It mirrors the
	// container's folder, so moving a file between the two is a plain rename.
	return fStateDir + "/cloud-copies/" + id + "/" + name;
}

bool
CloudSimulation::GetContainerPath( const std::string& containerId, std::string& path ) const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string id;
	// Fails without a state folder, without an available account or for an unknown container. On
	// success the Documents folder is made as a side effect, so callers can write or list there at
	// once.
	if ( fStateDir.empty() || Account::kAvailable != fAccount || ! KnownContainer( containerId, id ) ) { return false; }
	path = fStateDir + "/containers/" + id;
	std::error_code ec;
	fs::create_directories( DocumentsPath( id ), ec );
	return true;
}

bool
CloudSimulation::GetLocation( const std::string& containerId, const std::string& name, std::string& path ) const
{
	std::string container;
	// The name is tested first, so an unsafe one does not even make the folder. Success says
	// nothing about whether the file exists.
	if ( ! IsSafeName( name ) || ! GetContainerPath( containerId, container ) ) { return false; }
	path = container + "/Documents/" + name;
	return true;
}

Json&
CloudSimulation::DocEntry( const std::string& id, const std::string& name )
{
	// Indexing adds the missing levels, so this is for callers about to change the document;
	// FindDoc looks without adding anything. A new entry starts as "local" with no versions.
	// Callers hold the lock and call Save afterwards.
	Json& entry = fState["documents"][id][name];
	if ( ! entry.is_object() ) { entry = Json{ { "state", "local" }, { "versions", Json::array() } }; }
	return entry;
}

bool
CloudSimulation::Locate( const std::string& containerId, const std::string& name, std::string& path, std::string& id ) const
{
	return GetLocation( containerId, name, path ) && KnownContainer( containerId, id );
}

Json*
CloudSimulation::FindDoc( const std::string& id, const std::string& name )
{
	// The pointer leads into the tree, so it is valid while the lock is held and the entry is not
	// erased.
	auto documents = fState.find( "documents" );
	if ( documents == fState.end() ) { return nullptr; }
	auto container = documents->find( id );
	if ( container == documents->end() ) { return nullptr; }
	auto entry = container->find( name );
	return entry == container->end() ? nullptr : &*entry;
}

std::string
CloudSimulation::DocState( const std::string& containerId, const std::string& name )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string id;
	// An unknown container and a document without an entry both give an empty state. A file that
	// was put into the folder without DocWrite therefore has no state, though DocList still names
	// it.
	Json* entry = KnownContainer( containerId, id ) ? FindDoc( id, name ) : nullptr;
	return entry ? entry->value( "state", "" ) : std::string();
}

Outcome
CloudSimulation::DocWrite( const std::string& containerId, const std::string& name, const std::string& bytes )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path, id;
	if ( ! Locate( containerId, name, path, id ) ) { return Outcome::Failed(); }
	// The file is written before anything else changes, so a failed write leaves the entry and the
	// cloud's copy as they were.
	if ( ! WriteFileAtomically( path, bytes ) )
	{
		return Outcome::Error( 513, "You don't have permission to save the file " + Quoted( name ) + "." );
	}
	Json& entry = DocEntry( id, name );
	std::error_code ec;
	// The cloud's copy holds the older contents, which the new file in the container replaces.
	fs::remove( CloudCopyPath( id, name ), ec );
	// A new version of a file that is in the cloud stays in the cloud (and is now local too).
	if ( entry["state"] != "local" ) { entry["state"] = "downloaded"; }
	Save( { "documents", id, name } );
	return Outcome::Ok();
}

Outcome
CloudSimulation::DocRead( const std::string& containerId, const std::string& name, std::string& bytes )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path;
	if ( ! GetLocation( containerId, name, path ) ) { return Outcome::Failed(); }
	// Reading a file whose data is only in the cloud downloads it first.
	const std::string state = DocState( containerId, name );
	// The download's outcome is not tested: if it fails, the file is still missing and the read
	// below reports that.
	if ( state == "cloud" || state == "evicted" ) { DocDownload( containerId, name ); }
	if ( ! ReadFile( path, bytes ) )
	{
		return NoSuchFile( name );
	}
	return Outcome::Ok();
}

Outcome
CloudSimulation::DocDelete( const std::string& containerId, const std::string& name )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path, id;
	if ( ! Locate( containerId, name, path, id ) ) { return Outcome::Failed(); }
	std::error_code ec;
	bool removed = fs::remove( path, ec );
	// The call stands before "|| removed" so that the cloud's copy is deleted even when a local
	// file was.
	removed = fs::remove( CloudCopyPath( id, name ), ec ) || removed;
	// An entry counts as something removed even if its files are gone. Its version files go with
	// it, so a conflict handle given out earlier then finds no file.
	if ( Json* entry = FindDoc( id, name ) )
	{
		for ( const Json& v : ( *entry )["versions"] ) { fs::remove( v.value( "file", "" ), ec ); }
		fState["documents"][id].erase( name );
		removed = true;
		Save( { "documents", id, name } );
	}
	if ( ! removed ) { return Outcome::Error( 4, Quoted( name ) + " couldn't be removed because it doesn't exist." ); }
	return Outcome::Ok();
}

bool
CloudSimulation::DocIsUbiquitous( const std::string& containerId, const std::string& name )
{
	std::string path;
	if ( ! GetLocation( containerId, name, path ) ) { return false; }
	// A "local" document and one without an entry are both not in the cloud.
	const std::string state = DocState( containerId, name );
	return state == "cloud" || state == "downloaded" || state == "evicted";
}

Outcome
CloudSimulation::DocDownload( const std::string& containerId, const std::string& name )
{
	return MoveData( containerId, name, true );
}

Outcome
CloudSimulation::DocEvict( const std::string& containerId, const std::string& name )
{
	return MoveData( containerId, name, false );
}

// Downloading moves the cloud's copy into the container; evicting moves the local copy out.
Outcome
CloudSimulation::MoveData( const std::string& containerId, const std::string& name, bool download )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path, id;
	if ( ! Locate( containerId, name, path, id ) ) { return Outcome::Failed(); }
	const std::string state = DocState( containerId, name );
	if ( state.empty() ) { return Outcome::Error( 4, "The file " + Quoted( name ) + " doesn't exist." ); }
	if ( state == "local" ) { return Outcome::Error( 256, "The file " + Quoted( name ) + " is not in the cloud." ); }
	// A document's contents sit in the container for "local" and "downloaded", and among the cloud
	// copies for "cloud" and "evicted". A request that is already met, such as downloading a
	// "downloaded" document, moves nothing and still succeeds.
	const bool moves = download ? ( state == "cloud" || state == "evicted" ) : state == "downloaded";
	if ( moves )
	{
		const std::string copy = CloudCopyPath( id, name );
		// The file moves before the state changes, so a failed move leaves the two in agreement.
		// Evicting turns "downloaded" into "evicted"; downloading it again gives "downloaded",
		// which is also where a "cloud" document ends.
		if ( ! MoveFile( download ? copy : path, download ? path : copy ) )
		{
			return Outcome::Error( 256, "The file " + Quoted( name ) + ( download ? " couldn't be downloaded." : " couldn't be evicted." ) );
		}
		DocEntry( id, name )["state"] = download ? "downloaded" : "evicted";
		Save( { "documents", id, name } );
	}
	return Outcome::Ok();
}

bool
CloudSimulation::DocList( const std::string& containerId, std::vector< std::string >& names )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string container, id;
	if ( ! GetContainerPath( containerId, container ) ) { return false; }
	KnownContainer( containerId, id );
	// The set removes duplicates and gives the names in sorted order.
	std::set< std::string > found;
	std::error_code ec;
	for ( fs::directory_iterator it( container + "/Documents", ec ), end; ! ec && it != end; it.increment( ec ) )
	{
		// A write that a killed run left unfinished is no document (the next start removes it).
		const std::string name = it->path().filename().string();
		if ( it->is_regular_file( ec ) && ! Rtt::HostSandboxFiles::IsTemporaryName( name.c_str() ) ) { found.insert( name ); }
	}
	// Documents held only by the cloud have no file in the container, so their names come from the
	// tree. Entries in other states are listed only if the folder has their file.
	if ( fState.contains( "documents" ) && fState["documents"].contains( id ) )
	{
		for ( auto it = fState["documents"][id].begin(); it != fState["documents"][id].end(); ++it )
		{
			const std::string state = it.value().value( "state", "" );
			if ( state == "cloud" || state == "evicted" ) { found.insert( it.key() ); }
		}
	}
	names.assign( found.begin(), found.end() );
	return true;
}

Outcome
CloudSimulation::DocConflicts( const std::string& containerId, const std::string& name, Json& versions )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path, id;
	versions = Json::array();
	if ( ! Locate( containerId, name, path, id ) ) { return Outcome::Failed(); }
	if ( Json* entry = FindDoc( id, name ) )
	{
		for ( const Json& v : ( *entry )["versions"] )
		{
			std::string handle = "file://" + v.value( "file", "" );
			fIssuedHandles.insert( handle );
			versions.push_back( Json{ { "origin", v.value( "origin", "" ) }, { "time", v.value( "time", 0.0 ) }, { "handle", handle } } );
		}
	}
	return Outcome::Ok();
}

bool
CloudSimulation::IsIssuedHandle( const std::string& handle ) const
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	return fIssuedHandles.count( handle ) > 0;
}

Outcome
CloudSimulation::DocConflictData( const std::string& handle, std::string& bytes )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	if ( ! IsIssuedHandle( handle ) ) { return Outcome::Failed(); }
	const std::string path = handle.substr( 7 );
	if ( ! ReadFile( path, bytes ) )
	{
		return NoSuchFile( fs::path( path ).filename().string() );
	}
	return Outcome::Ok();
}

Outcome
CloudSimulation::DocResolve( const std::string& containerId, const std::string& name )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	std::string path, id;
	if ( ! Locate( containerId, name, path, id ) ) { return Outcome::Failed(); }
	if ( Json* entry = FindDoc( id, name ) )
	{
		Json& versions = ( *entry )["versions"];
		std::error_code ec;
		// Resolving drops the other versions and their files and leaves the document's own
		// contents and state alone. A document without an entry has nothing to resolve and
		// succeeds.
		for ( const Json& v : versions ) { fs::remove( v.value( "file", "" ), ec ); }
		versions = Json::array();
		Save( { "documents", id, name } );
	}
	return Outcome::Ok();
}

bool
CloudSimulation::AddConflict( const Json& event, std::string& why )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	const std::string name = event.value( "filename", "" ), containerId = event.value( "containerId", "" );
	std::string id;
	if ( ! IsSafeName( name ) ) { why = "\"docConflict\" needs a \"filename\" inside the container"; return false; }
	if ( ! KnownContainer( containerId, id ) ) { why = "\"docConflict\" names an unknown container"; return false; }
	if ( fStateDir.empty() ) { why = "the simulated cloud keeps no files without a sandbox"; return false; }
	// Counting up gives each version its own file name, even after earlier ones were resolved. The
	// number is used up even if the write fails.
	const std::string file = fStateDir + "/versions/" + id + "/" + std::to_string( ++fCounter );
	// The file comes before the entry, so the list does not name a version that could not be
	// written.
	if ( ! WriteFileAtomically( file, event.value( "contents", "" ) ) ) { why = "the version could not be written"; return false; }
	// A conflict can be added for a document that has no entry yet; it then gets one in the state
	// "local".
	Json& entry = DocEntry( id, name );
	entry["versions"].push_back( Json{ { "origin", event.value( "origin", "" ) },
		{ "time", event.contains( "time" ) && event["time"].is_number() ? event["time"].get< double >() : fNow() },
		{ "file", file } } );
	Save( { "documents", id, name } );
	return true;
}

// Sets the state of a document: "cloud" with "contents" adds a file that only the cloud
// holds; "uploaded" marks a local file as being in the cloud too.
bool
CloudSimulation::SetDocState( const Json& event, std::string& why )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	const std::string name = event.value( "filename", "" ), containerId = event.value( "containerId", "" );
	const std::string state = event.value( "state", "" );
	std::string id, path;
	if ( ! IsSafeName( name ) ) { why = "\"docState\" needs a \"filename\" inside the container"; return false; }
	if ( ! KnownContainer( containerId, id ) ) { why = "\"docState\" names an unknown container"; return false; }
	if ( fStateDir.empty() ) { why = "the simulated cloud keeps no files without a sandbox"; return false; }
	if ( state == "cloud" )
	{
		std::error_code ec;
		// The local file must go, since "cloud" means the contents are only among the cloud
		// copies. DocRead or DocDownload brings them into the container later.
		fs::remove( DocumentsPath( id ) + "/" + name, ec );
		if ( ! WriteFileAtomically( CloudCopyPath( id, name ), event.value( "contents", "" ) ) ) { why = "the file could not be written"; return false; }
		DocEntry( id, name )["state"] = "cloud";
	}
	else if ( state == "uploaded" )
	{
		Json& entry = DocEntry( id, name );
		// In the other states the document is in the cloud already, so nothing changes; an evicted
		// one stays evicted.
		if ( entry["state"] == "local" ) { entry["state"] = "downloaded"; }
	}
	else
	{
		why = "\"docState\" \"state\" must be \"cloud\" or \"uploaded\"";
		return false;
	}
	Save( { "documents", id, name } );
	return true;
}

// ----------------------------------------------------------------------------
// Records

Outcome
CloudSimulation::RecordStoreReady( const std::string& containerId ) const
{
	std::string id;
	// The account is tested before the container, so a signed-out game gets the account error even
	// for an unknown container. The record methods call this first, and Zone relies on it.
	if ( Account::kAvailable != fAccount )
	{
		return Outcome::Error( kErrorNotAuthenticated, "No account is signed in to the simulated cloud." );
	}
	if ( ! KnownContainer( containerId, id ) )
	{
		return Outcome::Error( kErrorInvalidArguments, "The simulated cloud has no container " + Quoted( containerId ) + "." );
	}
	return Outcome::Ok();
}

Json*
CloudSimulation::Zone( const std::string& containerId, const std::string& database, const std::string& zoneName,
	const std::string& zoneOwner, bool create )
{
	std::string id;
	// The answer is not tested here, so callers must have passed RecordStoreReady for the same
	// container.
	KnownContainer( containerId, id );
	const std::string key = ZoneKey( zoneName, zoneOwner );
	// Indexing adds the container's and the database's levels even on a plain lookup.
	Json& zones = fState["records"][id][database];
	if ( ! zones.is_object() ) { zones = Json::object(); }
	const bool isDefault = key == ZoneKey( "", "" );
	if ( ! zones.contains( key ) )
	{
		// The default zone comes into being when first used. Any other must have been made by
		// RecordCreateZone, or the caller gets null and reports a missing zone.
		if ( ! create && ! isDefault ) { return nullptr; }
		zones[key] = Json{ { "records", Json::object() } };
	}
	return &zones[key];
}

std::string
CloudSimulation::NewRecordName()
{
	std::string bytes = Generate( 16 );
	unsigned v[4] = { 0, 0, 0, 0 };
	// Packs the sixteen bytes into four words of 32 bits, first byte highest.
	for ( size_t i = 0; i < bytes.size(); i++ ) { v[i / 4] = v[i / 4] << 8 | (unsigned char)bytes[i]; }
	char text[40];
	// Formats a random UUID (version 4): the masks set the version digit to 4 and the variant
	// digit to 8, 9, A or B. With v[1] = 0x12345678 the second and third groups are 1234 and 4678.
	// The text has 36 characters and a NUL, so it fits the buffer.
	snprintf( text, sizeof( text ), "%08X-%04X-%04X-%04X-%04X%08X", v[0], v[1] >> 16, ( v[1] & 0x0FFF ) | 0x4000,
		( ( v[2] >> 16 ) & 0x3FFF ) | 0x8000, v[2] & 0xFFFF, v[3] );
	return text;
}

Outcome
CloudSimulation::RecordSave( const std::string& containerId, const std::string& database, const Json& record, Json& saved )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	Outcome ready = RecordStoreReady( containerId );
	if ( ! ready.success ) { return ready; }
	Json* zone = Zone( containerId, database, record.value( "zoneName", "" ), record.value( "zoneOwner", "" ), false );
	if ( ! zone ) { return Outcome::Error( kErrorZoneNotFound, "The record's zone does not exist." ); }
	// The work is done on this copy and the tree gets it only at the end, so a failed asset leaves
	// any earlier record of that name unchanged.
	saved = record;
	// Assets are copied into the store: the saved record refers to the copies.
	Outcome failed;
	bool ok = true;
	std::vector< std::string > copies;
	for ( auto it = saved["fields"].begin(); ok && it != saved["fields"].end(); ++it )
	{
		CollectAssets( it.value(), [&]( Json& asset )
		{
			// CollectAssets cannot be stopped from inside, so after a failure the remaining assets
			// are passed over here.
			if ( ! ok ) { return; }
			const std::string from = asset.value( "path", "" );
			// The number in front keeps files of the same name apart: two assets called photo.png
			// could become "12-photo.png" and "13-photo.png".
			const std::string to = fStateDir + "/assets/" + std::to_string( ++fCounter ) + "-"
				+ fs::path( from ).filename().string();
			std::error_code ec;
			fs::create_directories( fStateDir + "/assets", ec );
			if ( fStateDir.empty() || ! fs::is_regular_file( from, ec ) || ! fs::copy_file( from, to, fs::copy_options::overwrite_existing, ec ) )
			{
				ok = false;
				failed = Outcome::Error( 16, "The asset file " + Quoted( from ) + " was not found." );
				return;
			}
			copies.push_back( to );
			asset["path"] = to;
		} );
	}
	if ( ! ok )
	{
		std::error_code ec;
		// Copies made before the failure belong to no record, so they are removed again.
		for ( const std::string& c : copies ) { fs::remove( c, ec ); }
		return failed;
	}
	Json& records = ( *zone )["records"];
	const std::string name = saved.value( "recordName", "" );
	const double now = fNow();
	// Saving over a record keeps its creation time and creator, while a new one gets the current
	// time and the default owner. What the caller put into these fields is overwritten either way.
	if ( records.contains( name ) && records[name].contains( "creationTime" ) )
	{
		saved["creationTime"] = records[name]["creationTime"];
		saved["creator"] = records[name].value( "creator", kDefaultOwner );
	}
	else
	{
		saved["creationTime"] = now;
		saved["creator"] = kDefaultOwner;
	}
	saved["modificationTime"] = now;
	saved["lastModifiedBy"] = kDefaultOwner;
	records[name] = saved;
	std::string id;
	// The path for Save needs the real container name, as containerId may be empty.
	KnownContainer( containerId, id );
	Save( { "records", id, database, ZoneKey( record.value( "zoneName", "" ), record.value( "zoneOwner", "" ) ), "records", name } );
	return Outcome::Ok();
}

Outcome
CloudSimulation::RecordFetch( const std::string& containerId, const std::string& database, const RecordId& id, Json& record )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	Outcome ready = RecordStoreReady( containerId );
	if ( ! ready.success ) { return ready; }
	Json* zone = Zone( containerId, database, id.zoneName, id.zoneOwner, false );
	if ( ! zone ) { return Outcome::Error( kErrorZoneNotFound, "The record's zone does not exist." ); }
	// A missing zone and a missing record give different error codes.
	if ( ! ( *zone )["records"].contains( id.recordName ) )
	{
		return Outcome::Error( kErrorUnknownItem, "The record " + Quoted( id.recordName ) + " does not exist." );
	}
	// The caller gets a copy, so changing it does not touch the store.
	record = ( *zone )["records"][id.recordName];
	return Outcome::Ok();
}

Outcome
CloudSimulation::RecordDelete( const std::string& containerId, const std::string& database, const RecordId& id )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	Json record;
	// The fetch makes all the checks and gives a copy of the record. Since it succeeded, the
	// lookup of the zone below cannot give null.
	Outcome found = RecordFetch( containerId, database, id, record );
	if ( ! found.success ) { return found; }
	std::error_code ec;
	// The saved paths lead to the store's own copies made by RecordSave, so the game's original
	// files stay.
	for ( auto it = record["fields"].begin(); it != record["fields"].end(); ++it )
	{
		CollectAssets( it.value(), [&]( Json& asset ) { fs::remove( asset.value( "path", "" ), ec ); } );
	}
	( *Zone( containerId, database, id.zoneName, id.zoneOwner, false ) )["records"].erase( id.recordName );
	std::string container;
	KnownContainer( containerId, container );
	Save( { "records", container, database, ZoneKey( id.zoneName, id.zoneOwner ), "records", id.recordName } );
	return Outcome::Ok();
}

Outcome
CloudSimulation::RecordCreateZone( const std::string& containerId, const std::string& database, const std::string& zoneName,
	const std::string& zoneOwner )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	Outcome ready = RecordStoreReady( containerId );
	if ( ! ready.success ) { return ready; }
	// A zone that exists already keeps its records, and the call still succeeds.
	Zone( containerId, database, zoneName, zoneOwner, true );
	std::string id;
	KnownContainer( containerId, id );
	Save( { "records", id, database, ZoneKey( zoneName, zoneOwner ) } );
	return Outcome::Ok();
}

Outcome
CloudSimulation::RecordQuery( const std::string& containerId, const std::string& database, const std::string& type,
	const std::string& zoneName, const std::string& zoneOwner, const std::string& format, const Json& arguments, Json& records )
{
	std::lock_guard< std::recursive_mutex > lock( fMutex );
	// Emptied first, so that the caller has an empty list and no old results when an error is
	// returned.
	records = Json::array();
	Outcome ready = RecordStoreReady( containerId );
	if ( ! ready.success ) { return ready; }
	Predicate predicate;
	std::string why;
	// The query is parsed before the zone is looked up, so an unsupported format is reported even
	// when the zone does not exist.
	if ( ! predicate.Parse( format, arguments, why ) )
	{
		return Outcome::Error( kErrorInvalidArguments,
			"The simulated record store does not support the query " + Quoted( format ) + ": " + why + "." );
	}
	Json* zone = Zone( containerId, database, zoneName, zoneOwner, false );
	if ( ! zone ) { return Outcome::Error( kErrorZoneNotFound, "The query's zone does not exist." ); }
	for ( auto it = ( *zone )["records"].begin(); it != ( *zone )["records"].end(); ++it )
	{
		const Json& record = it.value();
		// The cheaper type test comes first. Matches are copied whole and come in the order of
		// their record names, because the JSON object is sorted by key.
		if ( record.value( "type", "" ) == type && predicate.Matches( record["fields"] ) ) { records.push_back( record ); }
	}
	return Outcome::Ok();
}

} // namespace ICloud
} // namespace Lumora
