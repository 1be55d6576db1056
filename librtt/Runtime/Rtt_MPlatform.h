// The platform interface: what the engine core asks of the host (allocator, frame timer,
// directories, alerts, the hooks around every entry into Lua, suspend and resume).
//
// The host's implementation lives in the platform layer. The interface grows as further
// engine services need the platform; an operation is added here together with its
// implementation in every platform.
#ifndef _Rtt_MPlatform_H__
#define _Rtt_MPlatform_H__

#include "Core/Rtt_Types.h"

#include <functional>
#include <map>
#include <string>

struct Rtt_Allocator;
struct lua_State;

namespace Rtt
{

class BitmapSource;
class LuaStateHandle;
class MCallback;
class MCrypto;
class PlatformAudioPlayer;
class PlatformAudioRecorder;
class PlatformReachability;
class PlatformStoreProvider;
class PlatformEventSound;
class PlatformImageProvider;
class PlatformVideoPlayer;
class PlatformVideoProvider;
class MPlatformDevice;
class PlatformFont;
class PlatformDisplayObject;
class LuaResource;
class Rect;
class WebPopup;
class PlatformSurface;
class PlatformTimer;
class PreferenceLookupResult;
class PreferenceSet;
class Runtime;
class StatusResult;
class String;

class MPlatform
{
	public:
		// Directory numbers; the values are fixed (they are also the offsets of the Lua
		// directory constants).
		enum Directory
		{
			kResourceDir = 0,
			kDocumentsDir = 1,
			kTmpDir = 2,
			kSystemResourceDir = 3,
			kCachesDir = 7,
			kSystemCachesDir = 8,
			kPluginsDir = 9,
			kVirtualTexturesDir = 10,
			kApplicationSupportDir = 11,

			kNumDirs = 12
		};

		// Flags of PathForFile.
		enum
		{
			kDefaultPathFlags = 0,
			kTestFileExists = 0x2 // the file must exist, else the result stays empty
		};

		// Categories of GetPreferenceString.
		enum PreferenceCategory
		{
			kLocaleIdentifier = 0,
			kLocaleLanguage = 1,
			kLocaleCountry = 2,
			kUILanguage = 3
		};

	public:
		virtual ~MPlatform() {}

	public:
		virtual Rtt_Allocator* GetAllocator() const = 0;

		// The frame timer that calls callback once per frame (owned by the caller), or null.
		virtual PlatformTimer* CreateTimer( MCallback& callback ) = 0;

		// The absolute path of a file in a directory; with a null name, the directory itself.
		// With kTestFileExists a missing file leaves result empty. A directory the platform
		// does not have leaves result empty.
		virtual void PathForFile( const char* filename, Directory dir, U32 flags, String& result ) const = 0;

		// Shows the runtime-error alert.
		virtual void RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace ) = 0;

		// Told when a Runtime has no Lua context or no timer after construction.
		virtual void ReportRuntimeCreationFailure( const char* title, const char* message ) = 0;

		// Hooks around every entry into Lua (frame step, event dispatch, listener calls).
		virtual void BeginRuntime( const Runtime& runtime ) = 0;
		virtual void EndRuntime( const Runtime& runtime ) = 0;

		// Hooks of the Runtime's core suspend and resume.
		virtual void Suspend() = 0;
		virtual void Resume() = 0;

		virtual MPlatformDevice& GetDevice() const = 0;

		// The drawable of the engine view (owned by the caller); the base answers null (a
		// host without a screen).
		virtual PlatformSurface* CreateScreenSurface() const;
		// A surface drawing into a frame buffer of its own, sized like the parent (owned by
		// the caller; needs a current GL context); null when none could be made. The base
		// makes none.
		virtual PlatformSurface* CreateOffscreenSurface( const PlatformSurface& parent ) const;

		// The bitmap of an image file (owned by the caller): colour images in the
		// platform's colour format, masks as one-byte grey. Null when the file cannot be
		// read; the base reads none. A file that is not an image is warned about at the
		// line that L, the calling thread (may be null), is on.
		virtual BitmapSource* CreateBitmap( lua_State* L, const char* path, bool isMask ) const;

		// The engine clock's source, in the ticks of Rtt_GetAbsoluteTime. A host with a
		// virtual clock (headless runs, tests) answers its own time here.
		virtual U64 GetAbsoluteTime() const;

		// --- Fonts and text (the base has no fonts) ---

		// The standard label font size in pixels; the base answers 17.
		virtual float GetStandardFontSize() const;
		// Stores every installed font name into the table at index, at 1, 2, ...;
		// answers the number of names. The base stores none.
		virtual S32 GetFontNames( lua_State* L, int index ) const;
		// A new font (owned by the caller): the system font of a kind (0 regular, 1 bold),
		// or a font by name (null for a null name). The base makes none.
		virtual PlatformFont* CreateSystemFont( int kind, float size ) const;
		virtual PlatformFont* CreateFont( const char* name, float size ) const;
		// A new one-byte bitmap of the rasterised text (owned by the caller); width > 0
		// wraps, alignment is "left", "center" or "right". baselineOffset receives the
		// baseline's offset from the bitmap's centre. The base makes none.
		virtual BitmapSource* CreateBitmapMask( const char* text, const PlatformFont& font, float width, float height,
			const char* alignment, float& baselineOffset ) const;
		// The font's "ascent", "descent", "leading" and "height" in pixels; the base
		// answers none.
		virtual void GetFontMetrics( const PlatformFont& font, std::map< std::string, float >& metrics ) const;
		// The status bar: its mode (0 hidden, 1 default, 2 translucent, 3 dark, 4 light
		// transparent, 5 dark transparent) and heights. The base has no status bar: the
		// mode is only kept, and every height is 0.
		virtual void SetStatusBarMode( int mode );
		virtual int GetStatusBarMode() const;
		virtual int GetStatusBarHeight() const;
		virtual int GetTopStatusBarHeightPixels() const;
		virtual int GetBottomStatusBarHeightPixels() const;

		// The screen's safe-area insets in pixels; the base has none.
		virtual void GetSafeAreaInsetsPixels( float& top, float& left, float& bottom, float& right ) const;

		// Writes the bitmap to the file, PNG or JPEG by the path's extension (JPEG with
		// quality 0..1). The base writes nothing and answers false.
		virtual bool SaveBitmap( BitmapSource* bitmap, const char* path, float quality ) const;
		// Stores the bitmap in the user's photo library; the base has none and answers false.
		virtual bool AddBitmapToPhotoLibrary( BitmapSource* bitmap ) const;

	private:
		int fStatusBarMode = 1;
	public:
		// URLs: OpenURL answers whether the URL was handed on; CanOpenURL answers 1 or 0,
		// and -1 for a url that is null or no URL.
		virtual bool OpenURL( const char* url ) const = 0;
		virtual int CanOpenURL( const char* url ) const = 0;

		// The locale text of a category (a PreferenceCategory); result stays unset when
		// there is none.
		virtual void GetPreferenceString( int category, String& result ) const = 0;

		// The application's persistent typed preferences, kept per key under the category
		// "app"; other categories fail.
		virtual PreferenceLookupResult GetPreference( const char* categoryName, const char* keyName, S32 valueType ) const = 0;
		virtual StatusResult SetPreferences( const char* categoryName, const PreferenceSet& preferences ) const = 0;
		virtual StatusResult DeletePreferences( const char* categoryName, const char** keyNames, U32 keyNameCount ) const = 0;

		// The idle timer: disabled, the device does not dim or sleep.
		virtual void SetIdleTimer( bool enabled ) const = 0;
		virtual bool GetIdleTimer() const = 0;

		// Pushes the platform's answer for a system.getInfo key it knows (nil otherwise);
		// answers the count pushed.
		virtual int PushSystemInfo( lua_State* L, const char* key ) const = 0;

		// Directories 4 and 5 (none until set).
		virtual void SetResourceDirectory( const char* path ) = 0;
		virtual void SetProjectResourceDirectory( const char* path ) = 0;

		virtual bool FileExists( const char* path ) const = 0;

		// The bodies of native.setSync and native.getSync (the file's backup attribute);
		// answer the count of values pushed.
		virtual int SetSync( lua_State* L ) const = 0;
		virtual int GetSync( lua_State* L ) const = 0;

		// system.request: answers whether the platform served the action; optionsIndex is
		// the stack index of the options table, or 0.
		virtual bool RequestSystem( lua_State* L, const char* actionName, int optionsIndex ) const = 0;

	public:
		// Local notifications: the handle of a notification scheduled from the Lua options
		// at index, or null when none was scheduled (the base schedules none). A handle is
		// released once with ReleaseNotification; CancelNotification with a null handle
		// cancels every scheduled notification.
		virtual void* ScheduleNotification( lua_State* L, int index );
		virtual void ReleaseNotification( void* notification );
		virtual void CancelNotification( void* notification );

		// Application-wide native properties (native.setProperty and native.getProperty):
		// Set takes the value at valueIndex; Push pushes the value and answers the count
		// (0: a key the platform does not have). The base has none.
		virtual void SetNativeProperty( lua_State* L, const char* key, int valueIndex );
		virtual int PushNativeProperty( lua_State* L, const char* key ) const;

		// The engine view's tap delay in seconds (how long it waits for a further tap before
		// reporting a tap count); the base keeps it.
		virtual void SetTapDelay( float seconds );
		virtual float GetTapDelay() const;

		// Media. The base has none of these services: no digest provider, no sounds, no
		// recorder, no players or pickers (null), and saving to the photo library fails.
		virtual const MCrypto* GetCrypto() const;
		// A loaded event sound, or null when the file cannot be played.
		virtual PlatformEventSound* CreateEventSound( const LuaStateHandle& handle, const char* filePath );
		// Lets go of a sound: deleted at once when idle, else once its completion is out.
		virtual void ReleaseEventSound( PlatformEventSound* sound );
		virtual void PlayEventSound( PlatformEventSound* sound );
		virtual PlatformAudioRecorder* CreateAudioRecorder( const LuaStateHandle& handle, const char* filePath );
		// The one long-sound player, made on the first call and kept by the platform.
		virtual PlatformAudioPlayer* GetAudioPlayer( const LuaStateHandle& handle );
		virtual PlatformVideoPlayer* GetVideoPlayer( const LuaStateHandle& handle );
		virtual PlatformImageProvider* GetImageProvider( const LuaStateHandle& handle );
		virtual PlatformVideoProvider* GetVideoProvider( const LuaStateHandle& handle );
		// In-app purchases: the provider of the runtime whose state the handle names, made on
		// first use and kept by the platform; the base has none (null).
		virtual PlatformStoreProvider* GetStoreProvider( const LuaStateHandle& handle );
		virtual bool SaveImageToPhotoLibrary( const char* filePath ) const;

		// The platform's own HTTP service for native callers, apart from the network
		// library. The base has none: nothing starts and false is answered.
		// The request's result reaches the listener at listenerIndex as a "networkRequest"
		// event; optionsIndex (0: none) is a table of "headers", "body" and "timeout".
		virtual bool HttpRequest( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex );
		// The same, the body going to the file named in the directory; the event's response
		// is then the file's path.
		virtual bool HttpDownload( lua_State* L, const char* url, const char* method, int listenerIndex, int optionsIndex,
			const char* filename, Directory dir );
		// A request whose body (or the failure's empty data) goes to block; body may be null.
		using HttpBlock = std::function< void( const std::string& data ) >;
		virtual bool HttpRequestWithBlock( const char* url, const char* method,
			const std::map< std::string, std::string >& headers, const char* body, HttpBlock block );
		// A watch on the reachability of an address or host name, owned by the caller; null
		// when the platform cannot watch.
		virtual PlatformReachability* CreateReachability( const LuaStateHandle& handle, int type, const char* address );

	public:
		// --- The platform's own user interface (the native library) ---

		// Shows an alert with up to five buttons; the listener (taken, may be null) hears the
		// answer. Answers the alert's handle, or null when another alert is showing or the
		// platform has none.
		virtual void* ShowNativeAlert( const char* title, const char* message, const char** buttonLabels, U32 numButtons,
			LuaResource* listener );
		// Dismisses the alert; its listener hears index as cancelled. An alert already gone
		// is left alone.
		virtual void CancelNativeAlert( void* alert, S32 index );
		virtual void SetActivityIndicator( bool visible );

		// The one web pop-up of the platform (null: none).
		virtual WebPopup* GetWebPopup() const;

		// Native widgets (owned by the caller) over the content rectangle; null when the
		// platform has none of the kind.
		virtual PlatformDisplayObject* CreateNativeTextBox( const Rect& bounds ) const;
		virtual PlatformDisplayObject* CreateNativeTextField( const Rect& bounds ) const;
		virtual PlatformDisplayObject* CreateNativeMapView( const Rect& bounds ) const;
		virtual PlatformDisplayObject* CreateNativeWebView( const Rect& bounds ) const;
		virtual PlatformDisplayObject* CreateNativeVideo( const Rect& bounds ) const;

		// The text widget that gets the keyboard (null: none).
		virtual void SetKeyboardFocus( PlatformDisplayObject* textObject ) const;

		// System pop-ups ("mail", "sms", "rateApp", "appStore"); optionsIndex 0: none.
		virtual bool CanShowPopup( const char* name ) const;
		virtual bool ShowPopup( lua_State* L, const char* name, int optionsIndex ) const;
		virtual bool HidePopup( const char* name ) const;

	private:
		float fTapDelay = 0.0f;
};

} // namespace Rtt

#endif // _Rtt_MPlatform_H__
