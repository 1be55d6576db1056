/*
 * Ties the view into the runtime's start-up: plug-in loading and host services are attached to the
 * Lua state, the view takes the content size, and application.metadata.appId ends up a string.
 */
#include "Rtt_LumoraViewRuntimeDelegate.h"

#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"

#include "LumoraIOSLoader.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <lua.hpp>

namespace Rtt
{

void*
LumoraViewRuntimeDelegate::GetPluginContext() const
{
	// Cast before the type is lost: whoever takes the void pointer must cast it back to exactly
	// LumoraRuntime.
	return static_cast< LumoraRuntime* >( &fView.GetController().GetPluginContext() );
}

void
LumoraViewRuntimeDelegate::DidInitLuaLibraries( const Runtime& sender ) const
{
	Lumora::IOSLoader::Register( sender.VMState(), GetPluginContext() );
	if ( sender.VMContext() ) { HostServices::Shared().AttachLuaState( sender.VMContext()->GetHandle() ); }
}

void
LumoraViewRuntimeDelegate::DidLoadConfig( const Runtime& sender, lua_State* L ) const
{
	fView.TakeContentSize( L );
}

void
LumoraViewRuntimeDelegate::DidRunConfig( const Runtime& sender, lua_State* L ) const
{
	int top = lua_gettop( L );
	lua_getglobal( L, "application" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_pushvalue( L, -1 );
		lua_setglobal( L, "application" );
	}
	lua_getfield( L, -1, "metadata" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_pushvalue( L, -1 );
		// Index -3 is the application table, below metadata and its copy; the copy is consumed and
		// metadata stays on top.
		lua_setfield( L, -3, "metadata" );
	}
	lua_getfield( L, -1, "appId" );
	// lua_isstring would also accept a number; here a numeric appId is replaced by the settings'
	// one.
	bool isString = LUA_TSTRING == lua_type( L, -1 );
	lua_pop( L, 1 );
	if ( ! isString )
	{
		lua_pushstring( L, fView.GetPlatformSettings().appId.c_str() );
		lua_setfield( L, -2, "appId" );
	}
	lua_settop( L, top );
}

} // namespace Rtt
