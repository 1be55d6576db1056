/*
 * Resolves the game's file names to paths in the bundle and the sandbox, stores its preferences,
 * answers system and backup queries from Lua, creates sound objects and runs HTTP requests.
 * PathForFile is the main route for names: it refuses those that climb out, picks the directory,
 * and leaves the result null when there is no path; the sync calls and downloads build on it.
 * Listener and block requests meet in StartRequest, which shares one transport. The preferences
 * store, audio player and transport are made on first use and kept until the destructor, which
 * cancels connections before releasing the transport.
 */
#include "Rtt_ApplePlatform.h"
#include "Rtt_AppleAudioPlayer.h"
#include "Rtt_AppleAudioRecorder.h"
#include "Rtt_AppleEventSound.h"
#include "Rtt_AppleReachability.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_String.h"
#include "Events/Rtt_ResultEvents.h"
#include "File/Rtt_ExternalString.h"
#include "renderer/Rtt_OffscreenSurface.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LuaResource.h"
#include "plugins/network/LegacyConnection.h"
#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"
#include "platform/host/Rtt_HostFileAttributes.h"
#include "platform/host/Rtt_HostLocale.h"
#include "platform/host/Rtt_HostUnicode.h"
#include "platform/host/Rtt_HostUserDefaults.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Rtt
{

const char ApplePlatform::kResourcesBundleName[] = "LumoraResources";
// A byte of 1 in this attribute keeps a file out of the backup; 0 or no attribute leaves it in.
const char ApplePlatform::kBackupAttributeName[] = "com.apple.MobileBackup";

namespace
{

const char kAppCategory[] = "app";
const char kUserDefaultsFile[] = "user-defaults.sqlite";
const char kUserDefaultsFailure[] = "Failed to access NSUserDefaults.";

// True for a directory as well as a file. An empty path counts as missing, which lets callers test
// the result of a failed lookup directly.
bool
Exists( const std::string& path )
{
	struct stat st;
	return ! path.empty() && 0 == stat( path.c_str(), &st );
}

// File names come from games and data: they must stay inside their directory.
bool
IsSafeRelativeName( const char* name )
{
	// The name must not be null; PathForFile checks that first. An empty name passes.
	if ( '/' == name[0] ) { return false; }
	const char* p = name;
	while ( *p )
	{
		const char* end = p;
		while ( *end && '/' != *end ) { ++end; }
		// Only a whole segment of two dots is refused: "a/../b" fails, while "..a/b" and "a..b"
		// pass.
		if ( 2 == end - p && '.' == p[0] && '.' == p[1] ) { return false; }
		// Steps over the slash, or stops on the final zero so that the loop ends without reading
		// past it.
		p = *end ? end + 1 : end;
	}
	return true;
}

// An empty base is no directory: it never turns a name into a path from the root.
std::string
Join( const std::string& base, const std::string& name )
{
	return base.empty() ? std::string() : base + "/" + name;
}

// The failure of a category other than "app"; success answers null.
bool
IsAppCategory( const char* categoryName )
{
	return categoryName && 0 == strcmp( categoryName, kAppCategory );
}

// A null category is shown as an empty name, since building a string from null is undefined.
std::string
CategoryMessage( const char* categoryName )
{
	return std::string( "Category name '" ) + ( categoryName ? categoryName : "" ) + "' is not supported on this platform.";
}

// The type letter decides which C++ type the value reads back as, so a preference keeps the type
// it was stored with. Only 'f' and 'd' take the real member; the others take the integer one, and
// an unlisted letter is read as a 32-bit integer, like 'i'.
PreferenceValue
ValueOfNumber( const HostUserDefaults::Object& o )
{
	switch ( o.numberType )
	{
		case 'B': return PreferenceValue( 0 != o.integer );
		case 'f': return PreferenceValue( (float)o.real );
		case 'd': return PreferenceValue( o.real );
		case 'c': return PreferenceValue( (S32)(S8)o.integer ); // a char reads back as an int
		case 's': return PreferenceValue( (S16)o.integer );
		case 'q': return PreferenceValue( (S64)o.integer );
		case 'C': return PreferenceValue( (U8)o.integer );
		case 'S': return PreferenceValue( (U16)o.integer );
		case 'I': return PreferenceValue( (U32)o.integer );
		case 'Q': return PreferenceValue( (U64)o.integer );
		default: return PreferenceValue( (S32)o.integer );
	}
}

// The stored object of a preference value.
HostUserDefaults::Object
ObjectOfValue( const PreferenceValue& value )
{
	HostUserDefaults::Object o;
	// Number is the kind for all the typed cases below; only the default branch replaces it. The
	// letters must match those ValueOfNumber reads.
	o.kind = HostUserDefaults::Object::kNumber;
	switch ( value.GetType() )
	{
		case PreferenceValue::kTypeBoolean: o.numberType = 'B'; o.integer = value.ToBoolean().GetValue() ? 1 : 0; break;
		case PreferenceValue::kTypeSignedInt8: o.numberType = 'c'; o.integer = value.ToSignedInt8().GetValue(); break;
		case PreferenceValue::kTypeSignedInt16: o.numberType = 's'; o.integer = value.ToSignedInt16().GetValue(); break;
		case PreferenceValue::kTypeSignedInt32: o.numberType = 'i'; o.integer = value.ToSignedInt32().GetValue(); break;
		case PreferenceValue::kTypeSignedInt64: o.numberType = 'q'; o.integer = value.ToSignedInt64().GetValue(); break;
		case PreferenceValue::kTypeUnsignedInt8: o.numberType = 'C'; o.integer = value.ToUnsignedInt8().GetValue(); break;
		case PreferenceValue::kTypeUnsignedInt16: o.numberType = 'S'; o.integer = value.ToUnsignedInt16().GetValue(); break;
		case PreferenceValue::kTypeUnsignedInt32: o.numberType = 'I'; o.integer = value.ToUnsignedInt32().GetValue(); break;
		// Values above the signed range are kept by their bits: the largest U64 is stored as -1,
		// and the cast back to U64 in ValueOfNumber restores it.
		case PreferenceValue::kTypeUnsignedInt64: o.numberType = 'Q'; o.integer = (S64)value.ToUnsignedInt64().GetValue(); break;
		case PreferenceValue::kTypeFloat: o.numberType = 'f'; o.real = value.ToFloat().GetValue(); break;
		case PreferenceValue::kTypeDouble: o.numberType = 'd'; o.real = value.ToDouble().GetValue(); break;
		// Strings land here, as does a type without a case of its own, in its text form.
		default:
		{
			SharedStringPtr text = value.ToString().GetValue();
			const std::string* s = SharedStringGet( text );
			std::string bytes = s ? *s : std::string();
			size_t zero = bytes.find( '\0' );
			// A single zero byte at the very end does not count as inside. "a\0b" has its zero at
			// 1 and 2 < 3, so it becomes data; "ab\0" has it at 2 and 3 < 3 fails, so it is stored
			// as the text "ab".
			if ( zero != std::string::npos && zero + 1 < bytes.size() )
			{
				// A zero byte inside the text: kept as data of all its bytes.
				o.kind = HostUserDefaults::Object::kData;
				o.bytes = bytes;
			}
			else
			{
				o.kind = HostUserDefaults::Object::kText;
				o.bytes = bytes.empty() ? bytes : Rtt_StringWithExternalString( bytes.c_str() );
			}
			break;
		}
	}
	return o;
}

} // namespace

// ----------------------------------------------------------------------------

ApplePlatform::ApplePlatform( const char* bundleResourcePath, const char* sandboxRoot )
:	fAllocator( Rtt_AllocatorCreate() ),
	fHasResourcePathOverride( false ),
	fResourcePathOverride(),
	fHasResourceDirectory( false ),
	fResourceDirectory(),
	fHasProjectResourceDirectory( false ),
	fProjectResourceDirectory(),
	fBundle( bundleResourcePath ),
	fSandbox( sandboxRoot ),
	fUserDefaults()
{
}

ApplePlatform::~ApplePlatform()
{
	// What still loads is stopped without a result, before the transport goes.
	for ( const auto& weak : fConnections )
	{
		// The list holds weak references, so a connection that has already gone gives null here
		// and is passed over.
		if ( auto connection = weak.lock() ) { connection->Cancel(); }
	}
	fConnections.clear();
	fTransport.reset();
	fAudioPlayer.reset();
	fUserDefaults.reset();
	// The allocator is a raw handle that must be destroyed by hand, and it goes after the objects
	// released above.
	Rtt_AllocatorDestroy( fAllocator );
}

// ----------------------------------------------------------------------------
// Directories
// ----------------------------------------------------------------------------

void
ApplePlatform::SetResourcePathOverride( const char* path )
{
	// Null leaves an earlier override in place; it does not clear it.
	if ( ! path ) { return; }
	// The flag is kept apart from the text so that an empty override still counts as set. Join
	// then answers an empty path for a file name, and the bundle is not searched instead.
	fHasResourcePathOverride = true;
	fResourcePathOverride = path;
}

void
ApplePlatform::SetResourceDirectory( const char* path )
{
	// Raising the flag is what makes directory 4 answer in PathForFile; until then it has no path.
	fHasResourceDirectory = true;
	fResourceDirectory = Rtt_StringWithExternalString( path );
}

void
ApplePlatform::SetProjectResourceDirectory( const char* path )
{
	// The same switch for directory 5.
	fHasProjectResourceDirectory = true;
	fProjectResourceDirectory = Rtt_StringWithExternalString( path );
}

void
ApplePlatform::SetResourcePath( const char* path )
{
	// Null is dropped here, before the flag could be raised for a directory that was not given.
	if ( path ) { SetResourceDirectory( path ); }
}

void
ApplePlatform::SetProjectResourcePath( const char* path )
{
	// Null is ignored, as in SetResourcePath.
	if ( path ) { SetProjectResourceDirectory( path ); }
}

bool
ApplePlatform::FileExists( const char* path ) const
{
	return path && Exists( Rtt_StringWithExternalString( path ) );
}

// An empty directory means that it is not available and gives an empty path, so a name never ends
// up under the root. A null filename asks for the directory itself.
std::string
ApplePlatform::AppendPathComponent( const char* filename, const std::string& directory ) const
{
	if ( directory.empty() ) { return std::string(); }
	if ( ! filename ) { return directory; }
	// Names are decomposed (NFKD) as a device's file system stores them; this file system
	// keeps names as they are written, so a file that exists only under the name as given
	// (made outside the game, or listed by the game from its folder) keeps that name.
	std::string given = Rtt_StringWithExternalString( filename );
	// Decomposition splits composed characters, so an "é" held as one code point becomes "e" and a
	// combining accent, and the "ﬁ" ligature becomes "fi".
	std::string decomposed = HostUnicode::DecomposeCompatibility( given );
	if ( decomposed != given && ! Exists( directory + "/" + decomposed ) && Exists( directory + "/" + given ) )
	{
		return directory + "/" + given;
	}
	// Also the answer when neither form exists, so a file the game is about to create gets the
	// decomposed name. When both exist, the decomposed one wins.
	return directory + "/" + decomposed;
}

std::string
ApplePlatform::PathForResourceFile( const char* filename ) const
{
	if ( fHasResourcePathOverride )
	{
		// With an override the answer is final: the bundle is not consulted, even when the file is
		// missing there.
		return filename ? Join( fResourcePathOverride, filename ) : fResourcePathOverride;
	}
	const std::string& base = fBundle.GetResourcePath();
	if ( ! filename ) { return base; }
	std::string path = Join( base, filename );
	// The plain path under the resource directory comes first; the bundle's own lookup is asked
	// only when nothing exists there.
	return Exists( path ) ? path : fBundle.PathForResource( filename );
}

std::string
ApplePlatform::SystemResourcePath( const char* filename ) const
{
	const std::string& base = fHasResourcePathOverride ? fResourcePathOverride : fBundle.GetResourcePath();
	if ( ! filename ) { return base; }
	std::string path = Join( base, Rtt_StringWithExternalString( filename ) );
	// An override switches off the bundle lookup here too, so a missing file yields its path under
	// the override.
	if ( ! Exists( path ) && ! fHasResourcePathOverride ) { path = fBundle.PathForResource( filename ); }
	return path;
}

std::string
ApplePlatform::DocumentsDirectory( const char* filename ) const
{
	return AppendPathComponent( filename, fSandbox.DocumentsDirectory() );
}

std::string
ApplePlatform::ApplicationSupportDirectory( const char* filename ) const
{
	std::string directory = fSandbox.ApplicationSupportDirectory();
	if ( ! directory.empty() && ! Exists( directory ) )
	{
		// The directory is created when first asked for. A failure is logged but the path is still
		// returned, so the caller meets the error when it uses the file.
		int error = HostSandbox::MakeDirectories( directory );
		if ( 0 != error )
		{
			Rtt_Log( "ERROR: failed to create application support directory: %s (%s)", directory.c_str(), strerror( error ) );
		}
	}
	return AppendPathComponent( filename, directory );
}

std::string
ApplePlatform::CachesDirectory() const
{
	return fSandbox.CachesDirectory();
}

std::string
ApplePlatform::TemporaryDirectory( const char* filename ) const
{
	return AppendPathComponent( filename, fSandbox.TemporaryDirectory() );
}

std::string
ApplePlatform::PluginsDirectory( const char* ) const
{
	// Empty for every name: a lookup in the plugins directory gives a null result, and the last
	// step of the resource search finds nothing.
	return std::string();
}

// Gives a folder inside the caches directory, creating it if needed. The answer is empty when the
// caches directory is unavailable or the folder cannot be made, and AppendPathComponent then
// passes the emptiness on to PathForFile.
std::string
ApplePlatform::CachesSubfolder( const char* name ) const
{
	std::string folder = AppendPathComponent( name, CachesDirectory() );
	if ( folder.empty() ) { return folder; }
	struct stat st;
	// Something other than a directory may already hold the name; no file could be placed under
	// it, so it counts as no folder.
	if ( 0 == stat( folder.c_str(), &st ) ) { return S_ISDIR( st.st_mode ) ? folder : std::string(); }
	return 0 == HostSandbox::MakeDirectories( folder ) ? folder : std::string();
}

void
ApplePlatform::PathForFile( const char* filename, Directory dir, U32 flags, String& result ) const
{
	// Cleared first, so that each early return below leaves null and no path from an earlier call.
	result.Set( nullptr );

	if ( filename && ! IsSafeRelativeName( filename ) )
	{
		Rtt_Log( "WARNING: The file name '%s' leaves its base directory and is refused.", filename );
		return;
	}

	std::string path;
	// Switching on the plain number lets 4 and 5 have cases and sends numbers outside the named
	// directories to default.
	switch ( (int)dir )
	{
		case kResourceDir:
		{
			// Resources are searched in order: bundle or override, then the nested bundle, then
			// plugins. The path is set only for something that exists, so a missing resource gives
			// null even without kTestFileExists.
			std::string inBundle = PathForResourceFile( filename );
			std::string nested;
			if ( Exists( inBundle ) )
			{
				path = inBundle;
			}
			else if ( filename && fBundle.OpenNestedBundle( kResourcesBundleName, "bundle", nested )
				&& Exists( nested + "/" + filename ) )
			{
				path = nested + "/" + filename;
			}
			else
			{
				std::string plugin = PluginsDirectory( filename );
				if ( Exists( plugin ) ) { path = plugin; }
			}
			break;
		}
		case kTmpDir:
			path = TemporaryDirectory( filename );
			break;
		case kSystemResourceDir:
			path = SystemResourcePath( filename );
			break;
		case 4:
		case 5:
		{
			// Without a directory set for this number the path stays empty and the result null.
			bool has = ( 4 == dir ) ? fHasResourceDirectory : fHasProjectResourceDirectory;
			const std::string& base = ( 4 == dir ) ? fResourceDirectory : fProjectResourceDirectory;
			if ( has ) { path = filename ? Join( base, Rtt_StringWithExternalString( filename ) ) : base; }
			break;
		}
		case kCachesDir:
			path = AppendPathComponent( filename, CachesSubfolder( "Caches" ) );
			break;
		case kSystemCachesDir:
			path = AppendPathComponent( filename, CachesSubfolder( ".system" ) );
			break;
		case kPluginsDir:
			path = PluginsDirectory( filename );
			break;
		case kApplicationSupportDir:
			path = ApplicationSupportDirectory( filename );
			break;
		default: // Documents, 6, virtual textures and every other number
			path = DocumentsDirectory( filename );
			break;
	}

	// Without the flag, directories other than the resource one may answer a path to a file that
	// does not exist yet, which callers need in order to create it.
	if ( ( flags & kTestFileExists ) && ! Exists( path ) ) { return; }
	if ( ! path.empty() ) { result.Set( path.c_str() ); }
}

bool
ApplePlatform::PathForFileInBundleWithSize( const char* filename, long size ) const
{
	if ( ! filename ) { return false; }
	std::string path = SystemResourcePath( filename );
	struct stat st;
	// The size must match to the byte; a missing file or an empty path gives false.
	return ! path.empty() && 0 == stat( path.c_str(), &st ) && (long)st.st_size == size;
}

// ----------------------------------------------------------------------------
// Preferences
// ----------------------------------------------------------------------------

void
ApplePlatform::GetPreferenceString( int category, String& result ) const
{
	std::string text;
	switch ( category )
	{
		case kLocaleIdentifier: text = HostLocale::Identifier(); break;
		case kLocaleLanguage: text = HostLocale::LanguageCode(); break;
		case kLocaleCountry: text = HostLocale::CountryCode(); break;
		case kUILanguage: text = HostLocale::PreferredLanguage(); break;
		default: break;
	}
	// An unknown category and a locale value that comes back empty both reach the caller as null.
	result.Set( text.empty() ? nullptr : text.c_str() );
}

HostUserDefaults*
ApplePlatform::UserDefaults() const
{
	// Opened on first use and then kept; the pointer handed out still belongs to the platform. A
	// failed open leaves the member null, so the next call tries again, and every caller must
	// handle null.
	if ( ! fUserDefaults )
	{
		std::string directory = fSandbox.PreferencesDirectory();
		if ( directory.empty() ) { return nullptr; }
		std::string error;
		fUserDefaults.reset( HostUserDefaults::Open( directory + "/" + kUserDefaultsFile, error ) );
		if ( ! fUserDefaults ) { Rtt_Log( "ERROR: cannot open the preferences store: %s", error.c_str() ); }
	}
	return fUserDefaults.get();
}

PreferenceLookupResult
ApplePlatform::GetPreference( const char* categoryName, const char* keyName, S32 ) const
{
	if ( ! IsAppCategory( categoryName ) )
	{
		return PreferenceLookupResult::MakeFailure( CategoryMessage( categoryName ).c_str() );
	}
	HostUserDefaults* defaults = UserDefaults();
	if ( ! defaults ) { return PreferenceLookupResult::MakeFailure( kUserDefaultsFailure ); }
	if ( ! keyName ) { return PreferenceLookupResult::MakeFailure( "Preference key name cannot be nil." ); }

	HostUserDefaults::Object object;
	// Three outcomes: negative is a failure of the store, zero means no such key, and a positive
	// number means object was filled. Failure and absence are kept apart for the caller.
	int found = defaults->Get( Rtt_StringWithExternalString( keyName ), object );
	if ( found < 0 ) { return PreferenceLookupResult::MakeFailure( kUserDefaultsFailure ); }
	if ( 0 == found ) { return PreferenceLookupResult::NotFoundResult(); }

	switch ( object.kind )
	{
		// Data and text both come back as a string built from its length, so the zero bytes that
		// made ObjectOfValue choose data survive the round trip.
		case HostUserDefaults::Object::kText:
		case HostUserDefaults::Object::kData:
			return PreferenceLookupResult::MakeSuccess(
				PreferenceValue( SharedStringNew( object.bytes.data(), object.bytes.size() ) ) );
		case HostUserDefaults::Object::kNumber:
			return PreferenceLookupResult::MakeSuccess( ValueOfNumber( object ) );
		default:
			break;
	}
	// An object of another kind exists but has no preference type, so it is reported as a failure
	// naming its class, not as "not found".
	std::string message = "Preference value was found, but it cannot be returned because it is of unsupported type: ";
	message += object.className.empty() ? "unknown" : object.className;
	return PreferenceLookupResult::MakeFailure( message.c_str() );
}

StatusResult
ApplePlatform::SetPreferences( const char* categoryName, const PreferenceSet& preferences ) const
{
	if ( ! IsAppCategory( categoryName ) ) { return StatusResult::MakeFailure( CategoryMessage( categoryName ).c_str() ); }
	HostUserDefaults* defaults = UserDefaults();
	if ( ! defaults ) { return StatusResult::MakeFailure( kUserDefaultsFailure ); }

	// Counts the successful writes. The set is not written as a whole: with three preferences and
	// one refused, two are stored, 2 < 3 holds, and the caller gets a failure although those two
	// stay.
	S32 stored = 0;
	for ( S32 i = 0; i < preferences.GetCount(); i++ )
	{
		const Preference* preference = preferences.GetByIndex( i );
		// A null entry is skipped but still belongs to GetCount, so it makes the final comparison
		// report a failure.
		if ( ! preference ) { continue; }
		std::string key = Rtt_StringWithExternalString( preference->GetKeyName() );
		if ( defaults->Set( key, ObjectOfValue( preference->GetValue() ) ) ) { ++stored; }
	}

	// Done even after a refused write, so that the accepted ones are saved. A failure here is
	// reported ahead of an incomplete count.
	if ( ! defaults->Synchronize() ) { return StatusResult::MakeFailure( "Failed to save preferences to storage." ); }
	if ( stored < preferences.GetCount() )
	{
		return StatusResult::MakeFailure( "Failed to write all preferences to storage." );
	}
	return StatusResult::MakeSuccess();
}

StatusResult
ApplePlatform::DeletePreferences( const char* categoryName, const char** keyNames, U32 keyNameCount ) const
{
	if ( ! IsAppCategory( categoryName ) ) { return StatusResult::MakeFailure( CategoryMessage( categoryName ).c_str() ); }
	if ( ! keyNames || 0 == keyNameCount )
	{
		return StatusResult::MakeFailure( "Preference key name array cannot be null or empty." );
	}
	HostUserDefaults* defaults = UserDefaults();
	if ( ! defaults ) { return StatusResult::MakeFailure( kUserDefaultsFailure ); }

	for ( U32 i = 0; i < keyNameCount; i++ )
	{
		// Null names are skipped. Success depends on Synchronize alone, so the result does not
		// tell which keys were present.
		if ( keyNames[i] ) { defaults->Remove( Rtt_StringWithExternalString( keyNames[i] ) ); }
	}
	if ( ! defaults->Synchronize() ) { return StatusResult::MakeFailure( "Failed to delete preferences from storage." ); }
	return StatusResult::MakeSuccess();
}

// ----------------------------------------------------------------------------
// Lua-facing operations
// ----------------------------------------------------------------------------

PlatformSurface*
ApplePlatform::CreateOffscreenSurface( const PlatformSurface& parent ) const
{
	OffscreenSurface* surface = new OffscreenSurface( parent );
	// A surface without a frame buffer is of no use to the caller, so it is deleted and null
	// returned. Otherwise the caller receives the new surface.
	if ( 0 == surface->GetFrameBuffer() )
	{
		delete surface;
		return nullptr;
	}
	return surface;
}

int
ApplePlatform::PushSystemInfo( lua_State* L, const char* key ) const
{
	if ( ! L ) { return 0; }
	std::string text;
	bool known = true;
	// The language comes from the preferred language, as for kUILanguage, and not from
	// LanguageCode, which serves kLocaleLanguage.
	if ( key && 0 == strcmp( key, "isoCountryCode" ) ) { text = HostLocale::CountryCode(); }
	else if ( key && 0 == strcmp( key, "isoLanguageCode" ) ) { text = HostLocale::PreferredLanguage(); }
	else if ( key && 0 == strcmp( key, "bundleID" ) ) { text = fBundle.GetIdentifier(); }
	else { known = false; }

	// An unknown or null key pushes nil, so with a valid state there is exactly one result,
	// matching the returned count.
	if ( known ) { lua_pushlstring( L, text.data(), text.size() ); }
	else { lua_pushnil( L ); }
	return 1;
}

// Reads the arguments shared by SetSync and GetSync: a file name, an optional directory constant
// and an options table. False means the table is missing, and the callers then return nothing to
// Lua. A first argument that is not a string or number raises a Lua error.
bool
ApplePlatform::ReadSyncArguments( lua_State* L, std::string& outPath, int& outOptions ) const
{
	const char* filename = luaL_checkstring( L, 1 );
	int directory = kDocumentsDir;
	// The table is second when no directory is given, third when one is: (name, options) or (name,
	// directory, options).
	outOptions = 2;
	if ( lua_islightuserdata( L, 2 ) )
	{
		directory = Lua::ConstantHandleToIndex( LuaLibSystem::GetDirectoryKeyBase(), lua_touserdata( L, 2 ), kNumDirs, kDocumentsDir );
		outOptions = 3;
	}
	String path;
	PathForFile( filename, (Directory)directory, kDefaultPathFlags, path );
	// A refused name or an unavailable directory leaves the path empty, which the callers test
	// separately from a missing table.
	outPath = path.GetString() ? path.GetString() : "";
	return lua_istable( L, outOptions );
}

namespace
{

// Pushes two values, the answer and either nil or a text with the error number. An empty path is
// reported with error 0, so Lua sees false and nil.
int
PushSyncResult( lua_State* L, bool value, int error )
{
	lua_pushboolean( L, value );
	if ( 0 == error )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_pushfstring( L, "errno %d: %s", error, strerror( error ) );
	}
	return 2;
}

} // namespace

int
ApplePlatform::SetSync( lua_State* L ) const
{
	std::string path;
	int options = 0;
	if ( ! ReadSyncArguments( L, path, options ) ) { return 0; }
	lua_getfield( L, options, "iCloudBackup" );
	// Only a real boolean is accepted: nil or a number would otherwise be turned into a setting by
	// lua_toboolean.
	if ( ! lua_isboolean( L, -1 ) )
	{
		lua_pop( L, 1 );
		return 0;
	}
	bool backup = lua_toboolean( L, -1 );
	lua_pop( L, 1 );
	if ( path.empty() ) { return PushSyncResult( L, false, 0 ); }

	// The sense is inverted, because the attribute marks exclusion: iCloudBackup = true writes 0
	// and false writes 1.
	int error = HostFileAttributes::SetByte( path.c_str(), kBackupAttributeName, backup ? 0 : 1 );
	return PushSyncResult( L, 0 == error, error );
}

int
ApplePlatform::GetSync( lua_State* L ) const
{
	std::string path;
	int options = 0;
	if ( ! ReadSyncArguments( L, path, options ) ) { return 0; }
	lua_getfield( L, options, "key" );
	// The type is tested first so that strcmp never gets null. The comparison comes before the pop
	// because Lua may free the string once it is off the stack.
	bool asked = LUA_TSTRING == lua_type( L, -1 ) && 0 == strcmp( lua_tostring( L, -1 ), "iCloudBackup" );
	lua_pop( L, 1 );
	if ( ! asked ) { return 0; }
	if ( path.empty() ) { return PushSyncResult( L, false, 0 ); }

	unsigned char byte = 0;
	int error = HostFileAttributes::GetByte( path.c_str(), kBackupAttributeName, byte );
	// A file without the attribute was never excluded, so this is no error: byte 0 gives true and
	// nil.
	if ( ENODATA == error ) { byte = 0; error = 0; }
	// A failed read cannot tell: the file is answered as not backed up.
	return PushSyncResult( L, 0 == error && 0 == byte, error );
}

bool
ApplePlatform::RequestSystem( lua_State* L, const char* actionName, int optionsIndex ) const
{
	// The options index must be positive, because the fields pushed below would shift what a
	// negative index refers to.
	if ( ! L || ! actionName || 0 != strcmp( actionName, "validateResourceFile" ) || optionsIndex <= 0
		|| ! lua_istable( L, optionsIndex ) )
	{
		return false;
	}
	// Remembered so that both fields can be dropped at once, whatever their types.
	int top = lua_gettop( L );
	lua_getfield( L, optionsIndex, "filename" );
	lua_getfield( L, optionsIndex, "size" );
	bool answer = false;
	// The file name is at -2 and the size at -1. Strict types keep a numeric name or a size given
	// as text from being converted; the answer then stays false, just as for a size that does not
	// match.
	if ( LUA_TSTRING == lua_type( L, -2 ) && LUA_TNUMBER == lua_type( L, -1 ) )
	{
		S32 size = Rtt_ToInt32( Rtt_ToFloat( lua_tonumber( L, -1 ) ) );
		if ( size >= 0 ) { answer = PathForFileInBundleWithSize( lua_tostring( L, -2 ), size ); }
	}
	lua_settop( L, top );
	return answer;
}

// ----------------------------------------------------------------------------

PlatformEventSound*
ApplePlatform::CreateEventSound( const LuaStateHandle& handle, const char* filePath )
{
	AppleEventSound* sound = new AppleEventSound( handle, fAllocator );
	// A sound that fails to load is deleted here and reported as null, which ReleaseEventSound and
	// PlayEventSound both accept.
	if ( ! sound->Load( filePath ) )
	{
		delete sound;
		return nullptr;
	}
	return sound;
}

void
ApplePlatform::ReleaseEventSound( PlatformEventSound* sound )
{
	if ( sound ) { sound->Release(); }
}

void
ApplePlatform::PlayEventSound( PlatformEventSound* sound )
{
	if ( sound ) { sound->Play(); }
}

PlatformAudioPlayer*
ApplePlatform::GetAudioPlayer( const LuaStateHandle& handle )
{
	// One player serves all callers and stays owned by the platform. Only the handle of the first
	// call is used; later ones are ignored.
	if ( ! fAudioPlayer ) { fAudioPlayer.reset( new AppleAudioPlayer( handle ) ); }
	return fAudioPlayer.get();
}

PlatformAudioRecorder*
ApplePlatform::CreateAudioRecorder( const LuaStateHandle& handle, const char* filePath )
{
	// A null path skips the checks and is passed on to the recorder; a given path must lie inside
	// one of the game's writable folders.
	if ( filePath )
	{
		std::string path( filePath );
		// The folder test below compares text only, so the path must be absolute and free of "."
		// and ".." segments. The added slashes let one search catch a segment at the end too:
		// "/tmp/.." becomes "//tmp/../", which contains "/../".
		if ( path.empty() || '/' != path[0] || std::string::npos != ( "/" + path + "/" ).find( "/../" )
			|| std::string::npos != ( path + "/" ).find( "/./" ) )
		{
			return nullptr;
		}
		const std::string folders[] = { DocumentsDirectory( nullptr ), TemporaryDirectory( nullptr ),
			CachesDirectory(), ApplicationSupportDirectory( nullptr ) };
		bool inside = false;
		for ( const std::string& folder : folders )
		{
			// The slash after the folder and at least one character behind it are required. For
			// the folder "/x/Documents" (12 characters), "/x/Documents/a" passes,
			// "/x/Documents2/a" has a "2" at index 12 and fails, and "/x/Documents/" is too short.
			// An unavailable folder is empty and matches nothing.
			if ( ! folder.empty() && path.size() > folder.size() + 1 && 0 == path.compare( 0, folder.size(), folder )
				&& '/' == path[folder.size()] )
			{
				inside = true;
			}
		}
		if ( ! inside ) { return nullptr; }
	}
	return new AppleAudioRecorder( handle, fAllocator, filePath, *this );
}

// ----------------------------------------------------------------------------
// The platform's own HTTP service and reachability
// ----------------------------------------------------------------------------

namespace
{

// A string or number at index as text; numbers are converted on a copy so that a table
// walk over the value's key is not disturbed.
bool
ToText( lua_State* L, int index, std::string& out )
{
	int t = lua_type( L, index );
	if ( LUA_TSTRING != t && LUA_TNUMBER != t ) { return false; }
	lua_pushvalue( L, index );
	size_t length = 0;
	const char* text = lua_tolstring( L, -1, &length );
	// The length is taken along, so a body with zero bytes is not cut short.
	out.assign( text, length );
	lua_pop( L, 1 );
	return true;
}

} // namespace

bool
ApplePlatform::StartRequest( const Lumora::Network::LegacyRequest& request,
	std::function< void( const Lumora::Network::LegacyResult& ) > completion )
{
	using Lumora::Network::LegacyConnection;
	// One transport is shared by all requests and created with the first.
	if ( ! fTransport ) { fTransport.reset( new Lumora::Network::HttpTransport() ); }
	std::string error;
	// A null connection means that the request did not start; the reason is logged and the caller
	// gets false.
	std::shared_ptr< LegacyConnection > connection = LegacyConnection::Start( *fTransport, request, std::move( completion ), error );
	if ( ! connection )
	{
		Rtt_Log( "ERROR: network: %s\n", error.c_str() );
		return false;
	}
	// Finished connections are forgotten as new ones come.
	for ( auto it = fConnections.begin(); it != fConnections.end(); )
	{
		// erase returns the following element, so the loop advances only when nothing was removed
		// and skips no entry.
		it = it->expired() ? fConnections.erase( it ) : it + 1;
	}
	// Held weakly, so that the list does not keep a finished connection alive; the destructor uses
	// it to cancel what is left.
	fConnections.push_back( connection );
	return true;
}

bool
ApplePlatform::StartListenerRequest( lua_State* L, Lumora::Network::LegacyRequest& request, int listenerIndex, int optionsIndex )
{
	// The default when the options give no numeric timeout.
	request.timeout = 30.0;
	if ( optionsIndex > 0 && lua_istable( L, optionsIndex ) )
	{
		lua_getfield( L, optionsIndex, "headers" );
		if ( lua_istable( L, -1 ) )
		{
			// An absolute index, since the keys and values pushed during the walk move the
			// relative ones.
			int headers = lua_gettop( L );
			// Each step pops the value but leaves the key, which lua_next needs to find the next
			// pair.
			for ( lua_pushnil( L ); lua_next( L, headers ); lua_pop( L, 1 ) )
			{
				std::string key, value;
				// Pairs whose key or value is neither string nor number are left out without
				// failing the request.
				if ( ToText( L, -2, key ) && ToText( L, -1, value ) ) { request.headers.emplace_back( key, value ); }
			}
		}
		lua_pop( L, 1 );
		lua_getfield( L, optionsIndex, "body" );
		// An empty string still counts as a body; a missing or other value means none.
		request.hasBody = ToText( L, -1, request.body );
		lua_pop( L, 1 );
		lua_getfield( L, optionsIndex, "timeout" );
		// A negative number becomes 0, which leaves the timeout to the transport.
		if ( LUA_TNUMBER == lua_type( L, -1 ) ) { request.timeout = std::max( 0.0, (double)lua_tonumber( L, -1 ) ); }
		lua_pop( L, 1 );
	}

	// The listener is held until the result is out; the completion runs on the main
	// thread, so the reference is released there.
	std::shared_ptr< LuaResource > listener;
	LuaContext* context = LuaContext::GetContext( L );
	// Without a valid listener the request still runs; its result is then dropped in the
	// completion.
	if ( context && listenerIndex > 0 && LumoraLuaIsListener( L, listenerIndex, "networkRequest" ) )
	{
		// Shared because std::function needs a copyable callable: its copies hold one reference,
		// released with the last of them.
		listener = std::make_shared< LuaResource >( context->GetHandle(), L, listenerIndex );
	}
	return StartRequest( request, [listener]( const Lumora::Network::LegacyResult& r )
	{
		if ( ! listener ) { return; }
		// Only a failure without an HTTP status takes the event form that has no status. An error
		// that has one, such as 404, is delivered as a response with its status.
		if ( r.isError && r.status <= 0 )
		{
			NetworkRequestEvent e( r.url.c_str(), r.response.c_str() );
			e.DispatchEvent( *listener );
		}
		else
		{
			NetworkRequestEvent e( r.url.c_str(), r.response.c_str(), (int)r.status );
			e.DispatchEvent( *listener );
		}
	} );
}

bool
ApplePlatform::HttpRequest( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex )
{
	if ( ! L || ! url || ! method ) { return false; }
	Lumora::Network::LegacyRequest request;
	request.url = url;
	request.method = method;
	return StartListenerRequest( L, request, listenerIndex, optionsIndex );
}

bool
ApplePlatform::HttpDownload( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex,
	const char* filename, Directory dir )
{
	if ( ! L || ! url || ! method ) { return false; }
	String path( fAllocator );
	PathForFile( filename, dir, kDefaultPathFlags, path );
	// Refused before anything is sent when the target has no path, for example for a name with a
	// ".." segment.
	if ( ! path.GetString() || ! *path.GetString() ) { return false; }
	Lumora::Network::LegacyRequest request;
	request.url = url;
	request.method = method;
	request.filePath = path.GetString();
	return StartListenerRequest( L, request, listenerIndex, optionsIndex );
}

bool
ApplePlatform::HttpRequestWithBlock( const char* url, const char* method,
	const std::map< std::string, std::string >& headers, const char* body, HttpBlock block )
{
	if ( ! url || ! method ) { return false; }
	Lumora::Network::LegacyRequest request;
	request.url = url;
	request.method = method;
	request.headers.assign( headers.begin(), headers.end() );
	// Null means no body, while "" is sent as an empty one.
	request.hasBody = nullptr != body;
	request.body = body ? body : "";
	request.timeout = 0.0; // no timeout of its own: the transport's
	return StartRequest( request, [block]( const Lumora::Network::LegacyResult& r )
	{
		// A failure without a status reaches the block as an empty string, which looks the same as
		// an empty response; an HTTP error with a status still passes its text.
		if ( block ) { block( r.isError && r.status <= 0 ? std::string() : r.response ); }
	} );
}

PlatformReachability*
ApplePlatform::CreateReachability( const LuaStateHandle& handle, int type, const char* address )
{
	// The caller receives the new object; the platform keeps no reference to it.
	return new AppleReachability( handle, type, address );
}

} // namespace Rtt
