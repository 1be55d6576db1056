// What every platform of the Apple family shares: the allocator, the application's
// directories and file paths, the preferences store, locale texts, the backup attribute of
// files, system information and the resource-file check. The folders, the bundle, the
// user defaults and file attributes are reached through the host's stand-ins.
#ifndef _Rtt_ApplePlatform_H__
#define _Rtt_ApplePlatform_H__

#include "Runtime/Rtt_MPlatform.h"

#include "platform/ios/Rtt_AppleCrypto.h"
#include "platform/host/Rtt_HostBundle.h"
#include "platform/host/process/Rtt_HostSandbox.h"

#include <memory>
#include <string>
#include <vector>

namespace Lumora
{
namespace Network
{
class HttpTransport;
class LegacyConnection;
struct LegacyRequest;
struct LegacyResult;
}
}

namespace Rtt
{

class AppleAudioPlayer;
class HostUserDefaults;

class ApplePlatform : public MPlatform
{
	public:
		// The name of the nested bundle searched for resources after the main bundle.
		static const char kResourcesBundleName[];
		// The backup attribute of files (set to 1: kept out of backups).
		static const char kBackupAttributeName[];

	public:
		// bundleResourcePath: the application's resource path; sandboxRoot: the root of its
		// writable folders (null: none).
		ApplePlatform( const char* bundleResourcePath, const char* sandboxRoot );
		~ApplePlatform() override;

		ApplePlatform( const ApplePlatform& ) = delete;
		ApplePlatform& operator=( const ApplePlatform& ) = delete;

	public:
		// MPlatform
		Rtt_Allocator* GetAllocator() const override { return fAllocator; }
		void GetPreferenceString( int category, String& result ) const override;
		PreferenceLookupResult GetPreference( const char* categoryName, const char* keyName, S32 valueType ) const override;
		StatusResult SetPreferences( const char* categoryName, const PreferenceSet& preferences ) const override;
		StatusResult DeletePreferences( const char* categoryName, const char** keyNames, U32 keyNameCount ) const override;
		int PushSystemInfo( lua_State* L, const char* key ) const override;
		// An OffscreenSurface; null when its frame buffer could not be made.
		PlatformSurface* CreateOffscreenSurface( const PlatformSurface& parent ) const override;
		// The status bar's height in points, whether it shows or not.
		int GetStatusBarHeight() const override { return 20; }
		void PathForFile( const char* filename, Directory dir, U32 flags, String& result ) const override;
		void SetResourceDirectory( const char* path ) override;
		void SetProjectResourceDirectory( const char* path ) override;
		bool FileExists( const char* path ) const override;
		int SetSync( lua_State* L ) const override;
		int GetSync( lua_State* L ) const override;
		bool RequestSystem( lua_State* L, const char* actionName, int optionsIndex ) const override;
		const MCrypto* GetCrypto() const override { return &fCrypto; }
		PlatformEventSound* CreateEventSound( const LuaStateHandle& handle, const char* filePath ) override;
		void ReleaseEventSound( PlatformEventSound* sound ) override;
		void PlayEventSound( PlatformEventSound* sound ) override;
		PlatformAudioPlayer* GetAudioPlayer( const LuaStateHandle& handle ) override;
		// Recordings stay inside the application's writable folders (null: no file).
		PlatformAudioRecorder* CreateAudioRecorder( const LuaStateHandle& handle, const char* filePath ) override;
		bool HttpRequest( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex ) override;
		bool HttpDownload( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex,
			const char* filename, Directory dir ) override;
		bool HttpRequestWithBlock( const char* url, const char* method,
			const std::map< std::string, std::string >& headers, const char* body, HttpBlock block ) override;
		PlatformReachability* CreateReachability( const LuaStateHandle& handle, int type, const char* address ) override;

	public:
		// Directories 4 and 5 from path objects: null is ignored.
		void SetResourcePath( const char* path );
		void SetProjectResourcePath( const char* path );

		// Whether the file that directory 3 gives for the name has exactly this size.
		bool PathForFileInBundleWithSize( const char* filename, long size ) const;

		// The directory operations; "" stands for no path.
		std::string PathForResourceFile( const char* filename ) const;
		std::string DocumentsDirectory( const char* filename ) const;
		std::string ApplicationSupportDirectory( const char* filename ) const;
		std::string CachesDirectory() const;
		std::string TemporaryDirectory( const char* filename ) const;
		virtual std::string PluginsDirectory( const char* filename ) const;
		// The directory with the name appended as one component (compatibility-decomposed);
		// without a name the directory; "" without a directory.
		std::string AppendPathComponent( const char* filename, const std::string& directory ) const;

		// The engine view's resource path (null is ignored): directories 0 and 3 then read it.
		void SetResourcePathOverride( const char* path );

	public:
		// The host's stand-ins.
		HostBundle& GetBundle() { return fBundle; }
		const HostBundle& GetBundle() const { return fBundle; }
		HostSandbox& GetSandbox() { return fSandbox; }
		const HostSandbox& GetSandbox() const { return fSandbox; }

	protected:
		// The system resource directory (3) for a name (null: the directory itself).
		virtual std::string SystemResourcePath( const char* filename ) const;

	private:
		// A sub-folder of CachesDirectory, made when missing; "" when it cannot be had.
		std::string CachesSubfolder( const char* name ) const;
		// The user defaults, opened on first use; null when they cannot be.
		HostUserDefaults* UserDefaults() const;
		// Shared steps of SetSync and GetSync: the path and the options index.
		bool ReadSyncArguments( lua_State* L, std::string& outPath, int& outOptions ) const;
		// Starts a request whose result goes to the Lua listener at listenerIndex.
		bool StartListenerRequest( lua_State* L, Lumora::Network::LegacyRequest& request, int listenerIndex, int optionsIndex );
		// Starts a request over the platform's transport (made on first use) and keeps a
		// handle on it, so that the platform's end stops what is still loading.
		bool StartRequest( const Lumora::Network::LegacyRequest& request,
			std::function< void( const Lumora::Network::LegacyResult& ) > completion );

	private:
		Rtt_Allocator* fAllocator;
		bool fHasResourcePathOverride;
		std::string fResourcePathOverride;
		bool fHasResourceDirectory;
		std::string fResourceDirectory; // directory 4
		bool fHasProjectResourceDirectory;
		std::string fProjectResourceDirectory; // directory 5
		HostBundle fBundle;
		HostSandbox fSandbox;
		mutable std::unique_ptr< HostUserDefaults > fUserDefaults;
		AppleCrypto fCrypto;
		std::unique_ptr< AppleAudioPlayer > fAudioPlayer; // made on first use
		std::unique_ptr< Lumora::Network::HttpTransport > fTransport; // made on first use
		std::vector< std::weak_ptr< Lumora::Network::LegacyConnection > > fConnections;
};

} // namespace Rtt

#endif // _Rtt_ApplePlatform_H__
