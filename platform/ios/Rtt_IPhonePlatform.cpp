#include "Rtt_IPhonePlatform.h"

#include "Rtt_AppViewController.h"
#include "Rtt_AppleStoreProvider.h"
#include "Rtt_IPhoneMapViewObject.h"
#include "Rtt_IPhoneTextFieldObject.h"
#include "Rtt_IPhoneVideoObject.h"
#include "Rtt_IPhoneWebViewObject.h"
#include "Rtt_IPhoneWebPopup.h"
#include "Events/Rtt_MContentMapping.h"
#include "Rtt_LumoraView.h"
#include "Display/Lua/Library/Rtt_LuaLibNative.h"
#include "Lua/Rtt_LuaResource.h"
#include "Runtime/Rtt_Runtime.h"
#include "Core/Rtt_String.h"
#include "Rtt_HostScreen.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "platform/host/process/Rtt_HostLauncher.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/native/Rtt_HostAlerts.h"
#include "platform/host/native/Rtt_HostWebView.h"
#include "platform/host/native/Rtt_HostMediaPicker.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <lua.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/host/services/Rtt_HostNotifications.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

namespace Rtt
{

IPhonePlatform::IPhonePlatform( LumoraView& view, AppViewController& controller )
:	IPhoneEmbeddedPlatform( view ),
	fController( controller ),
	fStatusBarStyle( 0 ),
	fStoreProvider()
{
	// A native view that changed is drawn even when the scene did not change.
	HostNativeLayer::Shared().SetChangeListener( [this]()
	{
		Runtime* runtime = GetView().GetRuntime();
		if ( runtime && runtime->GetDisplay() ) { runtime->GetDisplay()->Invalidate(); }
	} );
}

IPhonePlatform::~IPhonePlatform()
{
	fWebPopup.reset();
	HostNativeLayer::Shared().SetChangeListener( nullptr );
	// An alert still showing answers nobody once the platform is gone.
	HostAlerts::Shared().Clear();
	// So does a picker.
	HostMediaPicker::Shared().Reset();
}

void
IPhonePlatform::SetStatusBarMode( int mode )
{
	if ( 0 == mode )
	{
		SetStatusBarHidden( true );
		fController.SetPrefersStatusBarHidden( true );
		return;
	}
	SetStatusBarHidden( false );
	fController.SetPrefersStatusBarHidden( false );
	switch ( mode )
	{
		case 1:
		case 4:
			fStatusBarStyle = 0;
			fController.SetPreferredStatusBarStyle( 1 );
			break;
		case 2:
			fStatusBarStyle = 1;
			fController.SetPreferredStatusBarStyle( 1 );
			break;
		case 3:
		case 5:
			fStatusBarStyle = 2;
			fController.SetPreferredStatusBarStyle( 0 );
			break;
		default:
			break;
	}
}

int
IPhonePlatform::GetStatusBarMode() const
{
	if ( IsStatusBarHidden() ) { return 0; }
	return ( fStatusBarStyle >= 0 && fStatusBarStyle <= 2 ) ? fStatusBarStyle + 1 : 0;
}

namespace
{

const char kHomeIndicatorKey[] = "prefersHomeIndicatorAutoHidden";
const char kDeferGesturesKey[] = "preferredScreenEdgesDeferringSystemGestures";

} // namespace

void
IPhonePlatform::SetNativeProperty( lua_State* L, const char* key, int valueIndex )
{
	if ( key && 0 == strcmp( key, kHomeIndicatorKey ) )
	{
		fController.SetPrefersHomeIndicatorAutoHidden( lua_toboolean( L, valueIndex ) );
	}
	else if ( key && 0 == strcmp( key, kDeferGesturesKey ) )
	{
		fController.SetSystemGestureDeferralEnabled( lua_toboolean( L, valueIndex ) );
		fController.SetSystemGestureDeferEdges( 5 ); // top and bottom
	}
	else
	{
		IPhoneEmbeddedPlatform::SetNativeProperty( L, key, valueIndex );
	}
}

int
IPhonePlatform::PushNativeProperty( lua_State* L, const char* key ) const
{
	if ( key && 0 == strcmp( key, kHomeIndicatorKey ) )
	{
		lua_pushboolean( L, fController.PrefersHomeIndicatorAutoHidden() );
		return 1;
	}
	if ( key && 0 == strcmp( key, kDeferGesturesKey ) )
	{
		lua_pushboolean( L, fController.IsSystemGestureDeferralEnabled() );
		return 1;
	}
	return IPhoneEmbeddedPlatform::PushNativeProperty( L, key );
}

void
IPhonePlatform::SetTapDelay( float seconds )
{
	GetView().SetTapDelay( seconds );
}

float
IPhonePlatform::GetTapDelay() const
{
	return (float)GetView().GetTapDelay();
}

void*
IPhonePlatform::ScheduleNotification( lua_State* L, int index )
{
	index = LumoraLuaNormalize( L, index );
	int top = lua_gettop( L );
	lua_getglobal( L, "require" );
	lua_pushliteral( L, "plugin.notifications" );
	if ( 0 != lua_pcall( L, 1, 1, 0 ) )
	{
		LumoraLuaError( L, "system.scheduleNotification: Notifications plugin not found, you need to include the plugin in your build.settings file.  This function has been deprecated." );
		lua_settop( L, top );
		return nullptr;
	}
	HostLocalNotification* notification = nullptr;
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "scheduleNotification" );
		for ( int i = index; i <= top; i++ ) { lua_pushvalue( L, i ); }
		if ( 0 == lua_pcall( L, top - index + 1, 1, 0 ) )
		{
			// Only the plug-in's notification objects are of the "notification" kind.
			notification = static_cast< HostLocalNotification* >( Lua::ToUserdata( L, -1, "notification" ) );
		}
	}
	if ( notification ) { notification->Retain(); }
	lua_settop( L, top );
	return notification;
}

void
IPhonePlatform::ReleaseNotification( void* notification )
{
	if ( notification ) { static_cast< HostLocalNotification* >( notification )->Release(); }
}

void
IPhonePlatform::CancelNotification( void* notification )
{
	HostNotifications& notifications = HostNotifications::Shared();
	if ( notification )
	{
		notifications.Cancel( static_cast< HostLocalNotification* >( notification ) );
		return;
	}
	notifications.CancelAll();
	notifications.SetBadgeNumber( 0 );
}

PlatformStoreProvider*
IPhonePlatform::GetStoreProvider( const LuaStateHandle& handle )
{
	if ( ! fStoreProvider )
	{
		HostStoreSimulation& queue = HostServices::Shared().Get< HostStoreSimulation >();
		if ( ! queue.IsAvailable() ) { return nullptr; }
		fStoreProvider.reset( new AppleStoreProvider( handle, queue ) );
	}
	return fStoreProvider.get();
}

PlatformImageProvider*
IPhonePlatform::GetImageProvider( const LuaStateHandle& handle )
{
	if ( ! fImageProvider ) { fImageProvider.reset( new IPhoneImageProvider( handle, *this ) ); }
	return fImageProvider.get();
}

PlatformVideoProvider*
IPhonePlatform::GetVideoProvider( const LuaStateHandle& handle )
{
	if ( ! fVideoProvider ) { fVideoProvider.reset( new IPhoneVideoProvider( handle, *this ) ); }
	return fVideoProvider.get();
}

namespace
{

// Copies everything readable from in to out; false with errno on a read or write error.
bool
CopyFile( int in, int out )
{
	char buffer[65536];
	for ( off_t offset = 0;; )
	{
		ssize_t got = pread( in, buffer, sizeof( buffer ), offset );
		if ( got < 0 && EINTR == errno ) { continue; }
		if ( got <= 0 ) { return 0 == got; }
		for ( ssize_t put = 0; put < got; )
		{
			ssize_t w = write( out, buffer + put, (size_t)( got - put ) );
			if ( w < 0 && EINTR == errno ) { continue; }
			if ( w <= 0 ) { if ( 0 == w ) { errno = EIO; } return false; }
			put += w;
		}
		offset += got;
	}
}

// Adds a picture to the sandbox's photo album (Media/Photos) under the first free name
// IMG_NNNN with the extension given: write fills a temporary file beside it (false with
// errno set on failure), which then takes the name, so the album never shows half a file.
// False with errno when nothing was added.
template < typename Write >
bool
AddToPhotoAlbum( const std::string& root, const std::string& extension, Write write )
{
	if ( root.empty() ) { errno = EINVAL; return false; }
	std::string album = root + "/Media";
	mkdir( album.c_str(), 0755 );
	album += "/Photos";
	mkdir( album.c_str(), 0755 );
	int error = EEXIST;
	for ( int n = 1; n < 100000; ++n )
	{
		char name[32];
		snprintf( name, sizeof( name ), "/IMG_%04d", n );
		const std::string target = album + name + extension;
		if ( 0 == access( target.c_str(), F_OK ) ) { continue; }
		// The temporary name keeps the extension (the image writer picks the format by it) and
		// is one the next start can tell from the user's pictures (a run killed meanwhile).
		const std::string temporary = album + "/" + HostSandboxFiles::TemporaryName( name + 1 + extension, true );
		errno = 0;
		bool ok = write( temporary );
		if ( ok && 0 != rename( temporary.c_str(), target.c_str() ) ) { ok = false; }
		if ( ok ) { return true; }
		error = 0 != errno ? errno : EIO;
		unlink( temporary.c_str() );
		break;
	}
	errno = error;
	return false;
}

} // anonymous namespace

bool
IPhonePlatform::SaveImageToPhotoLibrary( const char* filePath ) const
{
	if ( ! filePath || GetSandbox().GetRoot().empty() ) { errno = EINVAL; return false; }
	// The file is opened first: one the game cannot read leaves nothing behind.
	int in = open( filePath, O_RDONLY | O_CLOEXEC );
	struct stat st;
	if ( in >= 0 && ( 0 != fstat( in, &st ) || ! S_ISREG( st.st_mode ) ) )
	{
		close( in );
		in = -1;
		errno = EISDIR;
	}
	if ( in < 0 ) { return false; }
	const char* dot = strrchr( filePath, '.' );
	const char* slash = strrchr( filePath, '/' );
	const std::string ext = ( dot && ( ! slash || dot > slash ) ) ? dot : "";
	const bool saved = AddToPhotoAlbum( GetSandbox().GetRoot(), ext, [in]( const std::string& temporary )
	{
		int out = open( temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
		if ( out < 0 ) { return false; }
		bool ok = CopyFile( in, out );
		const int error = errno;
		if ( 0 != close( out ) && ok ) { return false; }
		errno = error;
		return ok;
	} );
	const int error = errno;
	close( in );
	errno = error;
	return saved;
}

bool
IPhonePlatform::AddBitmapToPhotoLibrary( BitmapSource* bitmap ) const
{
	if ( ! bitmap ) { errno = EINVAL; return false; }
	// A PNG, as the album keeps pictures with their transparency.
	return AddToPhotoAlbum( GetSandbox().GetRoot(), ".png", [this, bitmap]( const std::string& temporary )
	{
		if ( SaveBitmap( bitmap, temporary.c_str(), 1.0f ) ) { return true; }
		if ( 0 == errno ) { errno = EIO; }
		return false;
	} );
}

// ----------------------------------------------------------------------------

namespace
{

// The alert's handle: the host alert's id.
void*
AlertHandle( unsigned id )
{
	return reinterpret_cast< void* >( (uintptr_t)id );
}

// The spinner of the activity indicator: a white ring of twelve spokes fading round.
void
DrawSpinner( std::vector< U8 >& rgba, int size )
{
	rgba.assign( (size_t)size * size * 4, 0 );
	const float c = size * 0.5f, inner = size * 0.22f, outer = size * 0.45f;
	for ( int y = 0; y < size; y++ )
	{
		for ( int x = 0; x < size; x++ )
		{
			float dx = x + 0.5f - c, dy = y + 0.5f - c;
			float r = std::sqrt( dx * dx + dy * dy );
			if ( r < inner || r > outer ) { continue; }
			float turn = std::atan2( dy, dx ) / ( 2.0f * (float)M_PI ) + 0.5f; // 0..1
			float spoke = turn * 12.0f;
			float within = spoke - std::floor( spoke );
			if ( within > 0.6f ) { continue; }
			U8* p = &rgba[( (size_t)y * size + x ) * 4];
			p[0] = p[1] = p[2] = 255;
			p[3] = (U8)( 80 + 175 * ( std::floor( spoke ) / 11.0f ) );
		}
	}
}

// Whether the desktop's mail composer can be started: in a window, through the launcher,
// with xdg-email installed.
bool
CanComposeMail()
{
	return HostAlerts::Shared().IsWindowed() && HostLauncher::IsRunning() && HostURLOpener::DesktopProgramIsOnPath( "xdg-email" );
}

// Adds the address at index (a string) to fields under key; anything but one mail address
// is an error.
void
AddRecipient( lua_State* L, int index, const char* key, std::vector< std::pair< std::string, std::string > >& fields )
{
	if ( LUA_TSTRING != lua_type( L, index ) ) { return; }
	std::string address( lua_tostring( L, index ) );
	if ( ! HostURLOpener::IsMailAddress( address ) )
	{
		luaL_error( L, "native.showPopup(): the %s address '%s' is not a mail address", key, address.c_str() );
	}
	fields.emplace_back( key, address );
}

// The recipients of an option: one string, or the strings of an array.
void
AddRecipients( lua_State* L, int options, const char* key, std::vector< std::pair< std::string, std::string > >& fields )
{
	lua_getfield( L, options, key );
	if ( LUA_TSTRING == lua_type( L, -1 ) ) { AddRecipient( L, lua_gettop( L ), key, fields ); }
	else if ( lua_istable( L, -1 ) )
	{
		for ( int i = 1; ; i++ )
		{
			lua_rawgeti( L, -1, i );
			bool more = ! lua_isnil( L, -1 );
			AddRecipient( L, lua_gettop( L ), key, fields );
			lua_pop( L, 1 );
			if ( ! more ) { break; }
		}
	}
	lua_pop( L, 1 );
}

// An attachment's file table at index, when it resolves to a file of the game's folders.
void
AddAttachment( lua_State* L, int index, std::vector< std::string >& paths )
{
	bool isImage = false;
	if ( ! lua_istable( L, index ) || ! LuaLibSystem::PushPathForTable( L, index, isImage ) ) { return; }
	if ( LUA_TSTRING == lua_type( L, -1 ) && HostWebView::IsAllowedPath( lua_tostring( L, -1 ) ) )
	{
		paths.emplace_back( lua_tostring( L, -1 ) );
	}
	lua_pop( L, 1 );
}

// The attachments opened by the game itself, so that the composer gets only files the game
// may read (a link in its folders to a file elsewhere is refused by the confinement): a
// name and the open file each. One that cannot be opened is left out with a warning.
std::vector< std::pair< std::string, int > >
OpenAttachments( lua_State* L, const std::vector< std::string >& paths )
{
	std::vector< std::pair< std::string, int > > attachments;
	for ( const std::string& path : paths )
	{
		int file = open( path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK );
		struct stat st;
		if ( file >= 0 && ( 0 != fstat( file, &st ) || ! S_ISREG( st.st_mode ) ) )
		{
			close( file );
			file = -1;
			errno = EINVAL;
		}
		if ( file < 0 )
		{
			LumoraLuaWarning( L, "native.showPopup(): cannot attach '%s': %s", path.c_str(), strerror( errno ) );
			continue;
		}
		attachments.emplace_back( path, file );
	}
	return attachments;
}

} // namespace

void*
IPhonePlatform::ShowNativeAlert( const char* title, const char* message, const char** buttonLabels, U32 numButtons,
	LuaResource* listener )
{
	// Touches are ignored while the alert is made.
	LumoraView& view = GetView();
	view.SetInhibitCount( view.GetInhibitCount() + 1 );
	std::shared_ptr< LuaResource > owned( listener );
	std::vector< std::string > labels;
	for ( U32 i = 0; buttonLabels && i < numButtons; i++ ) { labels.push_back( buttonLabels[i] ? buttonLabels[i] : "" ); }
	unsigned id = HostAlerts::Shared().Show( title ? title : "", message ? message : "", labels,
		[owned]( int index, bool cancelled )
		{
			if ( owned ) { LuaLibNative::AlertComplete( *owned, index, cancelled ); }
		} );
	view.SetInhibitCount( view.GetInhibitCount() - 1 );
	return id ? AlertHandle( id ) : nullptr;
}

void
IPhonePlatform::CancelNativeAlert( void* alert, S32 index )
{
	HostAlerts::Shared().Cancel( (unsigned)reinterpret_cast< uintptr_t >( alert ), index );
}

void
IPhonePlatform::SetActivityIndicator( bool visible )
{
	if ( ! fIndicator )
	{
		if ( ! visible ) { return; }
		fIndicator.reset( new HostNativePanel );
		fIndicator->SetBackground( 0.0f, 0.0f, 0.0f, 0.4f );
		// The veil takes the touches: the game gets none while it shows.
		fIndicator->SetTouchHandler( []( int, float, float ) { return true; } );
		fSpinner.reset( new HostNativePanel );
		fSpinner->SetBackground( 0.25f, 0.25f, 0.25f, 0.9f );
		std::vector< U8 > rgba;
		const int size = 64;
		DrawSpinner( rgba, size );
		fSpinner->SetImage( rgba.data(), size, size );
		// Both cover what the view shows, at its current size.
		fIndicator->SetWillDraw( [this]()
		{
			const HostScreen& screen = GetView().GetScreen();
			float w = (float)screen.GetWidth(), h = (float)screen.GetHeight();
			fIndicator->SetFrame( 0.0f, 0.0f, w, h );
			fSpinner->SetFrame( std::round( ( w - 64.0f ) * 0.5f ), std::round( ( h - 64.0f ) * 0.5f ), 64.0f, 64.0f );
		} );
	}
	if ( visible )
	{
		fIndicator->BringToFront();
		fSpinner->BringToFront();
	}
	fIndicator->SetHidden( ! visible );
	fSpinner->SetHidden( ! visible );
}

void
IPhonePlatform::ConfigureWebFolders() const
{
	ConfigureWebViews();
}

void
IPhonePlatform::ConfigureWebViews() const
{
	// Pages may come from the game's bundle and sandbox; website data stays in its Library.
	std::vector< std::string > dirs;
	for ( Directory dir : { kResourceDir, kDocumentsDir, kTmpDir, kCachesDir, kApplicationSupportDir } )
	{
		String path;
		PathForFile( nullptr, dir, kDefaultPathFlags, path );
		if ( path.GetString() ) { dirs.push_back( path.GetString() ); }
	}
	String caches;
	PathForFile( nullptr, kCachesDir, kDefaultPathFlags, caches );
	std::string library = caches.GetString() ? caches.GetString() : "";
	const std::string suffix = "/Caches";
	if ( library.size() > suffix.size() && 0 == library.compare( library.size() - suffix.size(), suffix.size(), suffix ) )
	{
		library.erase( library.size() - suffix.size() );
	}
	HostWebView::Configure( library, dirs );
}

PlatformDisplayObject*
IPhonePlatform::CreateNativeWebView( const Rect& bounds ) const
{
	ConfigureWebViews();
	return new IPhoneWebViewObject( bounds );
}

WebPopup*
IPhonePlatform::GetWebPopup() const
{
	if ( fWebPopup ) { return fWebPopup.get(); }
	Runtime* runtime = GetView().GetRuntime();
	const MContentMapping* display = runtime ? dynamic_cast< const MContentMapping* >( runtime->GetDisplay() ) : nullptr;
	if ( ! display ) { return nullptr; }
	ConfigureWebFolders();
	fWebPopup.reset( new IPhoneWebPopup( *this, *display ) );
	return fWebPopup.get();
}

PlatformDisplayObject*
IPhonePlatform::CreateNativeTextBox( const Rect& bounds ) const
{
	return new IPhoneTextBoxObject( bounds );
}

PlatformDisplayObject*
IPhonePlatform::CreateNativeTextField( const Rect& bounds ) const
{
	return new IPhoneTextFieldObject( bounds );
}

PlatformDisplayObject*
IPhonePlatform::CreateNativeMapView( const Rect& bounds ) const
{
	return new IPhoneMapViewObject( bounds );
}

PlatformDisplayObject*
IPhonePlatform::CreateNativeVideo( const Rect& bounds ) const
{
	return new IPhoneVideoObject( bounds );
}

PlatformVideoPlayer*
IPhonePlatform::GetVideoPlayer( const LuaStateHandle& handle )
{
	if ( ! fVideoPlayer ) { fVideoPlayer.reset( new IPhoneVideoPlayer( handle, *this ) ); }
	return fVideoPlayer.get();
}

void
IPhonePlatform::SetKeyboardFocus( PlatformDisplayObject* textObject ) const
{
	IPhoneTextWidgetObject* widget = dynamic_cast< IPhoneTextWidgetObject* >( textObject );
	if ( widget ) { widget->BecomeFirstResponder(); }
	else if ( ! textObject )
	{
		if ( IPhoneTextWidgetObject* active = IPhoneTextWidgetObject::GetActive() ) { active->ResignFirstResponder(); }
	}
}

bool
IPhonePlatform::CanShowPopup( const char* name ) const
{
	if ( ! name ) { return false; }
	if ( 0 == strcasecmp( name, "mail" ) ) { return CanComposeMail(); }
	return 0 == strcasecmp( name, "rateApp" ) || 0 == strcasecmp( name, "appStore" );
}

bool
IPhonePlatform::ShowPopup( lua_State* L, const char* name, int optionsIndex ) const
{
	if ( ! name ) { return false; }
	if ( 0 == strcasecmp( name, "rateApp" ) || 0 == strcasecmp( name, "appStore" ) )
	{
		if ( optionsIndex <= 0 || ! lua_istable( L, optionsIndex ) ) { return false; }
		lua_getfield( L, optionsIndex, "iOSAppId" );
		std::string appId = LUA_TSTRING == lua_type( L, -1 ) ? lua_tostring( L, -1 ) : "";
		bool isString = LUA_TSTRING == lua_type( L, -1 );
		lua_pop( L, 1 );
		if ( ! isString ) { return false; }
		String country;
		GetPreferenceString( kLocaleCountry, country );
		char link[256];
		snprintf( link, sizeof( link ), "itms-apps://apps.apple.com/%s/app/id%s", country.GetString() ? country.GetString() : "",
			appId.c_str() );
		return OpenURL( link );
	}
	if ( 0 == strcasecmp( name, "mail" ) )
	{
		// The options are checked first, with or without a composer: an address that is
		// none is an error everywhere.
		ConfigureWebFolders();
		std::vector< std::pair< std::string, std::string > > fields;
		std::vector< std::string > paths;
		if ( optionsIndex > 0 && lua_istable( L, optionsIndex ) )
		{
			for ( const char* key : { "to", "cc", "bcc" } ) { AddRecipients( L, optionsIndex, key, fields ); }
			for ( const char* key : { "subject", "body" } )
			{
				lua_getfield( L, optionsIndex, key );
				if ( LUA_TSTRING == lua_type( L, -1 ) ) { fields.emplace_back( key, lua_tostring( L, -1 ) ); }
				lua_pop( L, 1 );
			}
			// Attachments come only from the game's resource and sandbox folders.
			lua_getfield( L, optionsIndex, "attachment" );
			int attachment = lua_gettop( L );
			if ( lua_istable( L, attachment ) )
			{
				lua_getfield( L, attachment, "filename" );
				bool single = ! lua_isnil( L, -1 );
				lua_pop( L, 1 );
				if ( single ) { AddAttachment( L, attachment, paths ); }
				else
				{
					for ( int i = 1; ; i++ )
					{
						lua_rawgeti( L, attachment, i );
						bool more = ! lua_isnil( L, -1 );
						if ( more ) { AddAttachment( L, lua_gettop( L ), paths ); }
						lua_pop( L, 1 );
						if ( ! more ) { break; }
					}
				}
			}
			lua_pop( L, 1 );
		}
		if ( ! CanComposeMail() ) { return false; }
		std::string error;
		if ( HostLauncher::ComposeMail( fields, OpenAttachments( L, paths ), error ) ) { return true; }
		if ( ! error.empty() ) { LumoraLuaWarning( L, "native.showPopup(): the mail is refused: %s", error.c_str() ); }
		return false;
	}
	// Messages: this host has no composer.
	return false;
}

bool
IPhonePlatform::HidePopup( const char* ) const
{
	return false;
}

bool
IPhonePlatform::RequestSystem( lua_State* L, const char* actionName, int optionsIndex ) const
{
	if ( actionName && 0 == strcmp( actionName, "exitApplication" ) )
	{
		GetView().GetScreen().RequestClose();
		return true;
	}
	return IPhoneEmbeddedPlatform::RequestSystem( L, actionName, optionsIndex );
}

void
IPhonePlatform::RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace )
{
	IPhoneEmbeddedPlatform::RuntimeErrorNotification( errorType, message, stackTrace );
	// Headless runs go on. In a window one alert shows; errors while it shows are only logged.
	HostAlerts& alerts = HostAlerts::Shared();
	if ( ! alerts.IsWindowed() || alerts.IsErrorShowing() ) { return; }
	const std::string title = errorType ? errorType : "";
	std::string shown = message ? message : "";
	for ( size_t at = shown.find( "?:0: " ); at != std::string::npos; at = shown.find( "?:0: " ) ) { shown.erase( at, 5 ); }
	// The application suspends under the alert; OK ends it when the title names an error,
	// else resumes it.
	const std::string kError = " error";
	const bool ends = title.size() >= kError.size() && 0 == title.compare( title.size() - kError.size(), kError.size(), kError );
	LumoraView& view = GetView();
	auto suspended = std::make_shared< bool >( false );
	alerts.ShowError( title, shown, [&view, ends, suspended]()
	{
		if ( ends ) { view.GetScreen().RequestClose(); }
		else if ( *suspended ) { view.Resume(); }
	} );
	// Suspended once the error's call unwound, before the next frame.
	HostMainQueue::Main().Add( [&view, suspended]()
	{
		if ( HostAlerts::Shared().IsErrorShowing() && ! *suspended )
		{
			*suspended = true;
			view.Suspend();
		}
	} );
}

} // namespace Rtt
