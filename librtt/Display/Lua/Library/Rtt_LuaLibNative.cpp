#include "Display/Lua/Library/Rtt_LuaLibNative.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Platform/Rtt_PlatformFont.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cmath>

namespace Rtt
{

namespace
{

const char kFontMetatable[] = "native.Font";
const char kSystemFontBase[2] = {};

// Content units per screen pixel along x (1 without a display).
float
ContentPerPixelX( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	const float s = display ? display->ContentScaleX() : 1.0f;
	return ( std::isfinite( s ) && s > 0.0f ) ? s : 1.0f;
}

bool
IsSystemFontConstant( lua_State* L, int index )
{
	return lua_islightuserdata( L, index ) && Lua::IsConstantHandle( kSystemFontBase, lua_touserdata( L, index ), 2 );
}

int
FontGC( lua_State* L )
{
	PlatformFont** box = static_cast< PlatformFont** >( luaL_checkudata( L, 1, kFontMetatable ) );
	delete *box;
	*box = nullptr;
	return 0;
}

int
newFont( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( ! runtime ) { return 0; }
	const float size = lua_isnumber( L, 2 ) ? (float)lua_tonumber( L, 2 ) : 0.0f;
	return LuaLibNative::PushFont( L, LuaLibNative::CreateFont( L, runtime->Platform(), 1, size ) );
}

int
getFontNames( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	lua_newtable( L );
	const int count = runtime ? runtime->Platform().GetFontNames( L, lua_gettop( L ) ) : 0;
	if ( count < 1 ) { LumoraLuaWarning( L, "No system fonts found" ); }
	return 1;
}

} // namespace

PlatformFont*
LuaLibNative::CreateFont( lua_State* L, MPlatform& platform, int index, float size )
{
	if ( lua_isuserdata( L, index ) && ! IsSystemFontConstant( L, index ) )
	{
		PlatformFont* font = CheckFont( L, index );
		PlatformFont* copy = font ? font->CloneUsing( platform.GetAllocator() ) : nullptr;
		if ( copy && size >= 1.0f ) { copy->SetSize( size ); }
		return copy;
	}

	if ( ! ( size >= 1.0f ) ) { size = platform.GetStandardFontSize() * ContentPerPixelX( L ); }

	if ( lua_type( L, index ) == LUA_TSTRING || lua_type( L, index ) == LUA_TNUMBER )
	{
		if ( PlatformFont* font = platform.CreateFont( lua_tostring( L, index ), size ) ) { return font; }
	}
	const int kind = IsSystemFontConstant( L, index )
		? Lua::ConstantHandleToIndex( kSystemFontBase, lua_touserdata( L, index ), 2, 0 ) : 0;
	return platform.CreateSystemFont( kind, size );
}

PlatformFont*
LuaLibNative::CheckFont( lua_State* L, int index )
{
	PlatformFont** box = static_cast< PlatformFont** >( luaL_checkudata( L, index, kFontMetatable ) );
	return *box;
}

int
LuaLibNative::PushFont( lua_State* L, PlatformFont* font )
{
	if ( ! font ) { return 0; }
	PlatformFont** box = static_cast< PlatformFont** >( lua_newuserdata( L, sizeof( PlatformFont* ) ) );
	*box = font;
	luaL_getmetatable( L, kFontMetatable );
	lua_setmetatable( L, -2 );
	return 1;
}

// The key of setProperty and getProperty: a string (or a number, as text).
static const char*
CheckPropertyKey( lua_State* L )
{
	int type = lua_type( L, 1 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { luaL_argerror( L, 1, "no string key provided" ); }
	return lua_tostring( L, 1 );
}

static int
setProperty( lua_State* L )
{
	const char* key = CheckPropertyKey( L );
	if ( lua_isnone( L, 2 ) ) { luaL_argerror( L, 2, "no value provided" ); }
	if ( Runtime* runtime = LuaContext::GetRuntime( L ) ) { runtime->Platform().SetNativeProperty( L, key, 2 ); }
	return 0;
}

static int
getProperty( lua_State* L )
{
	const char* key = CheckPropertyKey( L );
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? runtime->Platform().PushNativeProperty( L, key ) : 0;
}

void
LuaLibNative::Open( lua_State* L, Runtime& )
{
	lua_getglobal( L, "native" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_pushvalue( L, -1 );
		lua_setglobal( L, "native" );
	}
	lua_pushcfunction( L, &newFont );
	lua_setfield( L, -2, "newFont" );
	lua_pushcfunction( L, &getFontNames );
	lua_setfield( L, -2, "getFontNames" );
	lua_pushcfunction( L, &setProperty );
	lua_setfield( L, -2, "setProperty" );
	lua_pushcfunction( L, &getProperty );
	lua_setfield( L, -2, "getProperty" );
	lua_pushlightuserdata( L, Lua::ConstantHandle( kSystemFontBase, 0 ) );
	lua_setfield( L, -2, "systemFont" );
	lua_pushlightuserdata( L, Lua::ConstantHandle( kSystemFontBase, 1 ) );
	lua_setfield( L, -2, "systemFontBold" );
	lua_pop( L, 1 );

	LumoraLuaInitializeGCMetatable( L, kFontMetatable, &FontGC );
}

} // namespace Rtt
