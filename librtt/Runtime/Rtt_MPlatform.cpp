/*
 * Default answers for the host services that a platform may leave out. Most methods ignore their
 * arguments and report that nothing was made or done, through null, false or 0, so callers must
 * handle those results. The exceptions are the clock, the font size, and the status bar mode and
 * tap delay, which are stored in the object and read back.
 */
#include "Runtime/Rtt_MPlatform.h"

#include "Core/Rtt_Time.h"
#include "Lua/Rtt_LuaResource.h"

namespace Rtt
{

const MCrypto*
MPlatform::GetCrypto() const
{
	return nullptr;
}

PlatformEventSound*
MPlatform::CreateEventSound( const LuaStateHandle&, const char* )
{
	return nullptr;
}

// Nothing to free here, as CreateEventSound above makes no sound; a platform that overrides one
// needs to override the other.
void
MPlatform::ReleaseEventSound( PlatformEventSound* )
{
}

void
MPlatform::PlayEventSound( PlatformEventSound* )
{
}

PlatformAudioRecorder*
MPlatform::CreateAudioRecorder( const LuaStateHandle&, const char* )
{
	return nullptr;
}

PlatformAudioPlayer*
MPlatform::GetAudioPlayer( const LuaStateHandle& )
{
	return nullptr;
}

PlatformVideoPlayer*
MPlatform::GetVideoPlayer( const LuaStateHandle& )
{
	return nullptr;
}

PlatformStoreProvider*
MPlatform::GetStoreProvider( const LuaStateHandle& )
{
	return nullptr;
}

PlatformImageProvider*
MPlatform::GetImageProvider( const LuaStateHandle& )
{
	return nullptr;
}

PlatformVideoProvider*
MPlatform::GetVideoProvider( const LuaStateHandle& )
{
	return nullptr;
}

bool
MPlatform::SaveImageToPhotoLibrary( const char* ) const
{
	return false;
}

bool
MPlatform::HttpRequest( lua_State*, const char*, const char*, int, int )
{
	return false;
}

bool
MPlatform::HttpDownload( lua_State*, const char*, const char*, int, int, const char*, Directory )
{
	return false;
}

bool
MPlatform::HttpRequestWithBlock( const char*, const char*, const std::map< std::string, std::string >&, const char*, HttpBlock )
{
	// The block is dropped without being called, so false is the caller's only sign that no data
	// will come.
	return false;
}

PlatformReachability*
MPlatform::CreateReachability( const LuaStateHandle&, int, const char* )
{
	return nullptr;
}

PlatformSurface*
MPlatform::CreateScreenSurface() const
{
	return nullptr;
}

PlatformSurface*
MPlatform::CreateOffscreenSurface( const PlatformSurface& ) const
{
	return nullptr;
}

BitmapSource*
MPlatform::CreateBitmap( lua_State*, const char*, bool ) const
{
	return nullptr;
}

U64
MPlatform::GetAbsoluteTime() const
{
	return Rtt_GetAbsoluteTime();
}

float
MPlatform::GetStandardFontSize() const
{
	return 17.0f;
}

S32
MPlatform::GetFontNames( lua_State*, int ) const
{
	return 0;
}

PlatformFont*
MPlatform::CreateSystemFont( int, float ) const
{
	return nullptr;
}

PlatformFont*
MPlatform::CreateFont( const char*, float ) const
{
	return nullptr;
}

BitmapSource*
MPlatform::CreateBitmapMask( const char*, const PlatformFont&, float, float, const char*, float& baselineOffset ) const
{
	// Written even though no bitmap is made, so the caller's variable holds a defined value.
	baselineOffset = 0.0f;
	return nullptr;
}

// Leaves the map untouched: entries the caller already had in it stay.
void
MPlatform::GetFontMetrics( const PlatformFont&, std::map< std::string, float >& ) const
{
}

void
MPlatform::SetStatusBarMode( int mode )
{
	// Kept as given, with no range check, and the heights below do not depend on it.
	fStatusBarMode = mode;
}

int
MPlatform::GetStatusBarMode() const
{
	return fStatusBarMode;
}

int
MPlatform::GetStatusBarHeight() const
{
	return 0;
}

int
MPlatform::GetTopStatusBarHeightPixels() const
{
	return 0;
}

int
MPlatform::GetBottomStatusBarHeightPixels() const
{
	return 0;
}

void
MPlatform::GetSafeAreaInsetsPixels( float& top, float& left, float& bottom, float& right ) const
{
	// All four outputs are assigned, so callers may pass uninitialised variables.
	top = left = bottom = right = 0.0f;
}

bool
MPlatform::SaveBitmap( BitmapSource*, const char*, float ) const
{
	return false;
}

bool
MPlatform::AddBitmapToPhotoLibrary( BitmapSource* ) const
{
	return false;
}

void*
MPlatform::ScheduleNotification( lua_State*, int )
{
	return nullptr;
}

void
MPlatform::ReleaseNotification( void* )
{
}

void
MPlatform::CancelNotification( void* )
{
}

void
MPlatform::SetNativeProperty( lua_State*, const char*, int )
{
}

int
MPlatform::PushNativeProperty( lua_State*, const char* ) const
{
	// A count of 0 also means the Lua stack is unchanged, so the caller has no value to pop or
	// return.
	return 0;
}

void
MPlatform::SetTapDelay( float seconds )
{
	fTapDelay = seconds;
}

float
MPlatform::GetTapDelay() const
{
	return fTapDelay;
}

void*
MPlatform::ShowNativeAlert( const char*, const char*, const char**, U32, LuaResource* listener )
{
	// The listener belongs to this call, and no alert will ever use it, so it is deleted here and
	// the caller must not touch it again. Null is fine for delete. The Rtt_LuaResource.h include
	// is needed for this line: with only the forward declaration, the destructor would not be run
	// properly.
	delete listener;
	return nullptr;
}

// ShowNativeAlert above hands out no handle, so there is no alert to dismiss and no listener to
// tell.
void
MPlatform::CancelNativeAlert( void*, S32 )
{
}

void
MPlatform::SetActivityIndicator( bool )
{
}

WebPopup*
MPlatform::GetWebPopup() const
{
	return nullptr;
}

PlatformDisplayObject*
MPlatform::CreateNativeTextBox( const Rect& ) const
{
	return nullptr;
}

PlatformDisplayObject*
MPlatform::CreateNativeTextField( const Rect& ) const
{
	return nullptr;
}

PlatformDisplayObject*
MPlatform::CreateNativeMapView( const Rect& ) const
{
	return nullptr;
}

PlatformDisplayObject*
MPlatform::CreateNativeWebView( const Rect& ) const
{
	return nullptr;
}

PlatformDisplayObject*
MPlatform::CreateNativeVideo( const Rect& ) const
{
	return nullptr;
}

void
MPlatform::SetKeyboardFocus( PlatformDisplayObject* ) const
{
}

bool
MPlatform::CanShowPopup( const char* ) const
{
	// Agrees with ShowPopup below, which refuses every name as well; an override of one should
	// keep the two in step.
	return false;
}

bool
MPlatform::ShowPopup( lua_State*, const char*, int ) const
{
	return false;
}

bool
MPlatform::HidePopup( const char* ) const
{
	// No pop-up can have been shown by this class, so there is none to hide.
	return false;
}

} // namespace Rtt
