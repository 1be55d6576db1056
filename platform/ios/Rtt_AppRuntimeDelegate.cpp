/*
 * Adds the application's own steps to the view's handling of the runtime's start-up callbacks.
 * Each override calls the base class first, then registers extra Lua modules, tells the
 * AppDelegate, keeps configuration values or sends a message through the LumoraAppDelegate it
 * owns.
 */
#include "Rtt_AppRuntimeDelegate.h"

#include "Rtt_AppDelegate.h"
#include "Rtt_LumoraAppDelegate.h"
#include "Rtt_LumoraView.h"

#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Modules/Rtt_LuaLibGuards.h"
#include "NotificationsLibrary.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

namespace Rtt
{

AppRuntimeDelegate::AppRuntimeDelegate( LumoraView& view, AppDelegate& app, const LumoraAppDelegateCallbacks* hostDelegate )
:	LumoraViewRuntimeDelegate( view ),
	fApp( app ),
	fLumoraAppDelegate( new LumoraAppDelegate( hostDelegate, app.GetInfo(), app.GetPluginsDirectory() ) )
{
}

AppRuntimeDelegate::~AppRuntimeDelegate()
{
	delete fLumoraAppDelegate;
}

void
AppRuntimeDelegate::PreloadSocketModules( lua_State* L )
{
	Lua::RegisterModuleLoader( L, "lfs", &LuaLibGuards::OpenLfs );
	EmbeddedChunks::OpenSocketModules( L );
}

void
AppRuntimeDelegate::DidInitLuaLibraries( const Runtime& sender ) const
{
	LumoraViewRuntimeDelegate::DidInitLuaLibraries( sender );
	// The preloads are registered before the application's hook runs, so code the hook runs can
	// already require them.
	PreloadSocketModules( sender.VMState() );
	fApp.DidInitLuaLibraries( sender.VMState() );
}

void
AppRuntimeDelegate::WillLoadMain( const Runtime& sender ) const
{
	LumoraViewRuntimeDelegate::WillLoadMain( sender );
	fLumoraAppDelegate->Send( "willLoadMain:", nullptr );
}

void
AppRuntimeDelegate::DidLoadMain( const Runtime& sender ) const
{
	LumoraViewRuntimeDelegate::DidLoadMain( sender );
	// The splash hand-over and the application's hook come before the plug-ins hear that the main
	// chunk loaded.
	fApp.DidLoadMain();
	fLumoraAppDelegate->Send( "didLoadMain:", nullptr );
	fLumoraAppDelegate->DidLoadMain( sender.VMState() );
}

void
AppRuntimeDelegate::DidRunConfig( const Runtime& sender, lua_State* L ) const
{
	LumoraViewRuntimeDelegate::DidRunConfig( sender, L );
	// The notification types of the configuration, kept for the notifications plug-in.
	lua_getglobal( L, "application" );
	// The global may be nil, as when the configuration sets no such table; the pop leaves the
	// stack balanced either way.
	Lumora::NotificationsLibrary::KeepConfiguredTypes( L, -1 );
	lua_pop( L, 1 );
}

} // namespace Rtt
