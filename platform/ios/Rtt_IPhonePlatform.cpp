#include "Rtt_IPhonePlatform.h"

#include "Rtt_AppViewController.h"
#include "Rtt_AppleStoreProvider.h"
#include "Rtt_LumoraView.h"

#include "platform/host/services/Rtt_HostNotifications.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"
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
}

IPhonePlatform::~IPhonePlatform()
{
}

void
IPhonePlatform::SetStatusBarMode( int mode )
{
	if ( 0 == mode )
	{
		fController.SetPrefersStatusBarHidden( true );
		return;
	}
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
	if ( fController.PrefersStatusBarHidden() ) { return 0; }
	return ( fStatusBarStyle >= 0 && fStatusBarStyle <= 2 ) ? fStatusBarStyle + 1 : 0;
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
		if ( 0 == lua_pcall( L, top - index + 1, 1, 0 ) && LUA_TUSERDATA == lua_type( L, -1 ) && lua_getmetatable( L, -1 ) )
		{
			// Only the plug-in's notification objects carry the "notification" metatable.
			luaL_getmetatable( L, "notification" );
			if ( lua_rawequal( L, -1, -2 ) ) { notification = static_cast< HostLocalNotification* >( LumoraLuaToUserdata( L, -3 ) ); }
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

} // namespace Rtt
