// The simulated cloud service behind the iCloud module: the account, a typed key-value
// store, a folder of documents per known container (with per-file states and conflict
// versions) and a record store per container, database and zone. Everything it records
// lives in one JSON state plus files under the service's state folder. It is thread-safe:
// document work runs on background threads while the main thread uses the rest.
#ifndef _CloudSimulation_H__
#define _CloudSimulation_H__

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Lumora
{
namespace ICloud
{

using Json = nlohmann::json;

enum class Account
{
	kAvailable,
	kNoAccount,
	kRestricted,
	kCouldNotDetermine
};

// An operation's outcome: success, and an error object when the operation made one.
struct Outcome
{
	bool success = false;
	bool hasError = false;
	int errorCode = 0;
	std::string error;

	static Outcome Ok() { Outcome o; o.success = true; return o; }
	static Outcome Failed() { return Outcome(); }
	static Outcome Error( int code, std::string message )
	{
		Outcome o;
		o.hasError = true;
		o.errorCode = code;
		o.error = std::move( message );
		return o;
	}
};

// A record identifier: a record name in a zone (empty zone name: the default zone).
struct RecordId
{
	std::string recordName;
	std::string zoneName;
	std::string zoneOwner;
};

class CloudSimulation
{
	public:
		static const char kDefaultZone[];
		static const char kDefaultOwner[];

		// Error codes of the record store.
		enum
		{
			kErrorNotAuthenticated = 9,
			kErrorUnknownItem = 11,
			kErrorInvalidArguments = 12,
			kErrorZoneNotFound = 26
		};

		// What a key-value change reports: the reason and the changed keys.
		using KvsChanged = std::function< void( int reason, const std::vector< std::string >& keys, bool hasKeys ) >;

	public:
		// The path of what changed in the state (keys from its root; none: all of it).
		using Changed = std::function< void( std::vector< std::string > path ) >;

		// config: the service's configuration section; saved: what the service persisted;
		// changed: called (locked, on any thread) after each change of the state to persist;
		// folder: where the service keeps its files ("": none, so no documents or assets);
		// now: the service clock in seconds since 1970; generate: bytes for tokens and names;
		// typed: saved already went through TypeSaved.
		CloudSimulation( const Json& config, Json saved, Changed changed,
			std::string folder, std::function< double() > now, std::function< std::string( size_t ) > generate,
			bool typed = false );

		CloudSimulation( const CloudSimulation& ) = delete;
		CloudSimulation& operator=( const CloudSimulation& ) = delete;

	public:
		// Applies a scripted event; answers false with a reason for one it does not know.
		bool HandleEvent( const Json& event, std::string& why );
		// The receiver of key-value changes (called on the thread that applies the event).
		void SetKvsObserver( KvsChanged observer );
		// A copy of the recorded state; Reset forgets it and every file of the service.
		Json GetState() const;
		// Calls read with the recorded state, locked.
		void ReadState( const std::function< void( const Json& ) >& read ) const;
		// Whether the state differs from what was saved since it was given (entries of the
		// wrong type left out, a configured token).
		bool ChangedOnLoad() const { return fChangedOnLoad; }
		void Reset();
		// Runs f with the simulation locked (for a caller that touches the state itself).
		void Locked( const std::function< void() >& f );

		// The account.
		Account GetAccount() const;
		bool HasCloudKit() const;
		// The identity token's bytes; empty without an account.
		std::string GetIdentityToken();

		// Key-value store. Values are tagged JSON (see TagOf below).
		bool KvsGet( const std::string& key, Json& value ) const;
		void KvsSet( const std::string& key, const Json& value );
		void KvsDelete( const std::string& key );
		Json KvsAll() const;
		bool KvsSynchronize();

		// Documents. containerId "" is the default container. A location exists for a known
		// container while an account is available and a name that stays in its folder.
		bool GetContainerPath( const std::string& containerId, std::string& path ) const;
		bool GetLocation( const std::string& containerId, const std::string& name, std::string& path ) const;
		Outcome DocWrite( const std::string& containerId, const std::string& name, const std::string& bytes );
		Outcome DocRead( const std::string& containerId, const std::string& name, std::string& bytes );
		Outcome DocDelete( const std::string& containerId, const std::string& name );
		bool DocIsUbiquitous( const std::string& containerId, const std::string& name );
		Outcome DocDownload( const std::string& containerId, const std::string& name );
		Outcome DocEvict( const std::string& containerId, const std::string& name );
		bool DocList( const std::string& containerId, std::vector< std::string >& names );
		// The unresolved conflict versions: {origin, time, handle} each.
		Outcome DocConflicts( const std::string& containerId, const std::string& name, Json& versions );
		// Reads a version by a handle that DocConflicts issued.
		bool IsIssuedHandle( const std::string& handle ) const;
		Outcome DocConflictData( const std::string& handle, std::string& bytes );
		Outcome DocResolve( const std::string& containerId, const std::string& name );
		// The state of a document: "local", "cloud", "downloaded", "evicted" or "" (none).
		std::string DocState( const std::string& containerId, const std::string& name );

		// Records. database is "public" or "private"; records are JSON objects with
		// recordName, zoneName, zoneOwner, type, fields (typed values) and the metadata.
		Outcome RecordSave( const std::string& containerId, const std::string& database, const Json& record, Json& saved );
		Outcome RecordFetch( const std::string& containerId, const std::string& database, const RecordId& id, Json& record );
		Outcome RecordDelete( const std::string& containerId, const std::string& database, const RecordId& id );
		Outcome RecordCreateZone( const std::string& containerId, const std::string& database, const std::string& zoneName,
			const std::string& zoneOwner );
		// Runs a query of records of a type in a zone; format takes its arguments (typed
		// values) for each %@.
		Outcome RecordQuery( const std::string& containerId, const std::string& database, const std::string& type,
			const std::string& zoneName, const std::string& zoneOwner, const std::string& format, const Json& arguments,
			Json& records );
		// A new record name.
		std::string NewRecordName();

	public:
		// Gives every field of a saved state that the simulation reads its type (a field of
		// another type, from a hand-edited or damaged file, is left out so that it reads as
		// its default); whether any went. Safe on any thread.
		static bool TypeSaved( Json& state );
		// Whether a document name stays inside its folder: no separator, not "." or "..".
		static bool IsSafeName( const std::string& name );

	private:
		bool KnownContainer( const std::string& containerId, std::string& id ) const;
		std::string DocumentsPath( const std::string& id ) const;
		std::string CloudCopyPath( const std::string& id, const std::string& name ) const;
		Json& DocEntry( const std::string& id, const std::string& name );
		// The location and the container's id; false without a location.
		bool Locate( const std::string& containerId, const std::string& name, std::string& path, std::string& id ) const;
		// A document's recorded entry, or null.
		Json* FindDoc( const std::string& id, const std::string& name );
		Outcome MoveData( const std::string& containerId, const std::string& name, bool download );
		Outcome RecordStoreReady( const std::string& containerId ) const;
		Json* Zone( const std::string& containerId, const std::string& database, const std::string& zoneName,
			const std::string& zoneOwner, bool create );
		void ApplyKvsChange( const Json& event );
		bool AddConflict( const Json& event, std::string& why );
		bool SetDocState( const Json& event, std::string& why );
		void Save( std::vector< std::string > path = {} );
		// Gives every field of the saved state that the simulation reads its type: a field
		// of another type (a hand-edited or damaged file) reads as its default, with one
		// warning naming the file.
		bool TypeSavedState();
		std::string Generate( size_t count );

	private:
		mutable std::recursive_mutex fMutex;
		std::string fStateDir;
		std::function< double() > fNow;
		std::function< std::string( size_t ) > fGenerate;
		Changed fChanged;
		bool fChangedOnLoad;
		Account fAccount;
		bool fCloudKit;
		std::vector< std::string > fContainers; // the first is the default
		Json fState;
		std::set< std::string > fIssuedHandles; // conflict handles given out in this run
		KvsChanged fKvsObserver;
		unsigned long fCounter;
};

// Tagged key-value values: ["n", number], ["b", bool], ["s", text], ["d", base64 data],
// ["t", seconds since 1970], ["a", [values]], ["o", {key: value}].
Json TagNumber( double n );
Json TagString( const std::string& s );

} // namespace ICloud
} // namespace Lumora

#endif // _CloudSimulation_H__
