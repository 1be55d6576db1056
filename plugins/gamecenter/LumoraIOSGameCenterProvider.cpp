/*
 * Installs init, show and request into the loaded gameNetwork table and forwards their calls to
 * one game-centre object. Open creates the provider, wraps it in a userdata and gives that
 * userdata to each function as its upvalue, so the provider lives as long as a function still
 * refers to it. The finalizer releases the Lua references while the state is at hand, then deletes
 * the provider.
 */
#include "LumoraIOSGameCenterProvider.h"

#include "Rtt_IPhoneGameCenter.h"

#include "plugins/shared/LumoraRuntime.h"

#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Core/Rtt_String.h"


namespace Lumora
{

const char IOSGameCenterProvider::kMetatableName[] = "LumoraProvider.gameNetwork.gamecenter";

int
IOSGameCenterProvider::Open( lua_State* L )
{
	void* context = LumoraLuaGetContext( L );

	// A provider instance of the game's base provider class; it is not kept.
	const char* name = lua_tostring( L, 1 );
	int pushed = LumoraLibraryProviderNew( L, "gameNetwork", name ? name : kMetatableName, LUMORA_DEFAULT_PUBLISHER_ID );
	lua_pop( L, pushed );

	// _LOADED is the registry's table of loaded modules. When gameNetwork is not in it, there is
	// nothing to extend and Open returns no value.
	lua_getfield( L, LUA_REGISTRYINDEX, "_LOADED" );
	if ( lua_istable( L, -1 ) ) { lua_getfield( L, -1, "gameNetwork" ); } else { lua_pushnil( L ); }
	lua_remove( L, -2 );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return 0;
	}

	// Bundle files (achievement images, photos) are the service's pictures.
	if ( Rtt::MPlatform* platform = Rtt::LuaContext::GetPlatform( L ) )
	{
		Rtt::String dir;
		platform->PathForFile( nullptr, Rtt::MPlatform::kResourceDir, 0, dir );
		if ( dir.GetString() )
		{
			Rtt::HostServices::Shared().Get< Rtt::GameCenterSimulation >().SetBundleDirectory( dir.GetString() );
		}
	}

	// The metatable with its finalizer must exist before a userdata is pushed under its name.
	LumoraLuaInitializeGCMetatable( L, kMetatableName, &Finalizer );
	LumoraLuaPushUserdata( L, new IOSGameCenterProvider( context ), kMetatableName );
	const luaL_Reg functions[] = { { "init", &Init }, { "show", &Show }, { "request", &Request }, { nullptr, nullptr } };
	for ( const luaL_Reg* f = functions; f->name; f++ )
	{
		// The stack holds the table, then the userdata. The copy pushed here becomes the closure's
		// upvalue, which leaves the function on top and the table at -3.
		lua_pushvalue( L, -1 );
		lua_pushcclosure( L, f->func, 1 );
		lua_setfield( L, -3, f->name );
	}
	lua_pop( L, 1 );
	return 1;
}

int
IOSGameCenterProvider::Finalizer( lua_State* L )
{
	IOSGameCenterProvider* provider = static_cast< IOSGameCenterProvider* >( LumoraLuaToUserdata( L, 1 ) );
	if ( provider )
	{
		// The userdata forgets the provider first: a second collection finds nothing.
		*static_cast< void** >( lua_touserdata( L, 1 ) ) = nullptr;
		// This comes before the delete because the destructor has no Lua state with which to
		// release registry references.
		if ( provider->fGameCenter ) { provider->fGameCenter->ReleaseReferences( L ); }
		delete provider;
	}
	return 0;
}

IOSGameCenterProvider::IOSGameCenterProvider( void* runtime )
:	fGameCenter( new Rtt::IPhoneGameCenter( static_cast< LumoraRuntime* >( runtime ) ) )
{
}

IOSGameCenterProvider::~IOSGameCenterProvider()
{
	delete fGameCenter;
}

// Gives null once the finalizer has cleared the userdata, so each caller checks it: Init and Show
// then answer false, and Request does nothing.
IOSGameCenterProvider*
IOSGameCenterProvider::GetSelf( lua_State* L )
{
	return static_cast< IOSGameCenterProvider* >( LumoraLuaToUserdata( L, lua_upvalueindex( 1 ) ) );
}

int
IOSGameCenterProvider::Init( lua_State* L )
{
	IOSGameCenterProvider* self = GetSelf( L );
	lua_pushboolean( L, self && self->fGameCenter->Init( L, 2 ) );
	return 1;
}

int
IOSGameCenterProvider::Show( lua_State* L )
{
	IOSGameCenterProvider* self = GetSelf( L );
	const bool shown = self && self->fGameCenter->Show( L );
	lua_pushboolean( L, shown );
	return 1;
}

int
IOSGameCenterProvider::Request( lua_State* L )
{
	IOSGameCenterProvider* self = GetSelf( L );
	if ( self ) { self->fGameCenter->Request( L ); }
	return 0;
}

} // namespace Lumora

int
luaopen_LumoraProvider_gameNetwork_gamecenter( lua_State* L )
{
	return Lumora::IOSGameCenterProvider::Open( L );
}
