#include "Lua/Rtt_EmbeddedChunks.h"

#include "Lua/Rtt_KernelChunkSource.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Modules/Rtt_LuaLibGuards.h"

#include <lua.hpp>

#include <cstring>

extern "C" int luaopen_socket_core( lua_State* L );
extern "C" int luaopen_mime_core( lua_State* L );

namespace Rtt
{

namespace EmbeddedChunks
{

namespace
{

// package.preload names and the chunks behind them, in the order they are registered.
// Modules the executable does not carry (yet) are left out.
struct PreloadChunk
{
	const char* module;
	const char* chunk;
};

const PreloadChunk kPreloads[] =
{
	{ "re", "re" },
	{ "easing", "easing" },
	{ "launchpad", "launchpad" },
	{ "dkjson", "dkjson" },
	{ "json", "json" },
	{ "widget", "widget" },
	{ "widget_button", "widget_button" },
	{ "widget_momentumScrolling", "widget_momentumScrolling" },
	{ "widget_pickerWheel", "widget_pickerWheel" },
	{ "widget_progressView", "widget_progressView" },
	{ "widget_scrollview", "widget_scrollview" },
	{ "widget_searchField", "widget_searchField" },
	{ "widget_segmentedControl", "widget_segmentedControl" },
	{ "widget_slider", "widget_slider" },
	{ "widget_spinner", "widget_spinner" },
	{ "widget_stepper", "widget_stepper" },
	{ "widget_switch", "widget_switch" },
	{ "widget_tabbar", "widget_tabbar" },
	{ "widget_tableview", "widget_tableview" },
	{ "widget_theme_android", "widget_theme_android" },
	{ "widget_theme_android_sheet", "widget_theme_android_sheet" },
	{ "widget_theme_ios", "widget_theme_ios" },
	{ "widget_theme_ios_sheet", "widget_theme_ios_sheet" },
	{ "widget_theme_ios7", "widget_theme_ios7" },
	{ "widget_theme_ios7_sheet", "widget_theme_ios7_sheet" },
	{ "widget_theme_android_holo_light", "widget_theme_android_holo_light" },
	{ "widget_theme_android_holo_light_sheet", "widget_theme_android_holo_light_sheet" },
	{ "widget_theme_android_holo_dark", "widget_theme_android_holo_dark" },
	{ "widget_theme_android_holo_dark_sheet", "widget_theme_android_holo_dark_sheet" },
	{ "composer", "composer" },
	{ "composer_scene", "composer_scene" },
	{ "timer", "timer" },
	{ "transition", "transition" },
	{ "transition-v1", "transition_v1" },
	{ "widget_kit", "widget_kit" },
	{ "widget_sheetLayout", "widget_sheetLayout" },
};

// LuaSocket's Lua modules.
const char* const kSocketModules[] =
{
	"socket", "mime", "ltn12", "socket.ftp", "socket.headers", "socket.http", "socket.mbox",
	"socket.smtp", "socket.tp", "socket.url",
};

// socket.select asks each socket for its descriptor through its getfd method, which games
// do not get: select is handed stand-ins that answer it, and its answers name the games'
// own sockets again (an object of the game's own with a getfd method is asked as before).
// Arguments: socket.core's select, and the getfd of each socket class by its metatable.
const char kSelect[] =
	"local select, getfds = ...\n"
	"return function( recvt, sendt, timeout )\n"
	"	local of = {}\n"
	"	local function standIns( t )\n"
	"		if type( t ) ~= 'table' then return t end\n"
	"		local s = {}\n"
	"		for i, sock in ipairs( t ) do\n"
	"			local p = of[sock]\n"
	"			if not p then\n"
	"				p = { getfd = function()\n"
	"						local getfd = getfds[getmetatable( sock )] or sock.getfd\n"
	"						return getfd and getfd( sock )\n"
	"					end,\n"
	"					dirty = function() local d = sock.dirty; return d and d( sock ) end }\n"
	"				of[sock] = p; of[p] = sock\n"
	"			end\n"
	"			s[i] = p\n"
	"		end\n"
	"		return s\n"
	"	end\n"
	"	local function back( t )\n"
	"		if type( t ) ~= 'table' then return t end\n"
	"		local r = {}\n"
	"		for i, p in ipairs( t ) do local sock = of[p]; r[i] = sock; r[sock] = i end\n"
	"		return r\n"
	"	end\n"
	"	local r, w, err = select( standIns( recvt ), standIns( sendt ), timeout )\n"
	"	return back( r ), back( w ), err\n"
	"end\n";

// LuaSocket's core without the methods that adopt or reveal a descriptor: setfd would let a
// game wrap any descriptor of the process (those opened before the confinement: the window's
// display connection, the launcher's socket) and talk through it; getfd goes with it.
int
OpenSocketCore( lua_State* L )
{
	// Its objects are known by their own metatables, whatever the registry says.
	LuaLibGuards::OpenSocketCore( L, &luaopen_socket_core );
	int core = lua_gettop( L );
	lua_newtable( L ); // each socket class's getfd, by its metatable
	int getfds = lua_gettop( L );
	// The socket classes: registry tables whose method table (__index) has setfd.
	lua_pushnil( L );
	while ( lua_next( L, LUA_REGISTRYINDEX ) )
	{
		if ( lua_istable( L, -1 ) )
		{
			lua_pushliteral( L, "__index" );
			lua_rawget( L, -2 );
			if ( lua_istable( L, -1 ) )
			{
				lua_pushliteral( L, "setfd" );
				lua_rawget( L, -2 );
				bool isSocket = ! lua_isnil( L, -1 );
				lua_pop( L, 1 );
				if ( isSocket )
				{
					lua_pushvalue( L, -2 ); // the class's metatable
					lua_pushliteral( L, "getfd" );
					lua_rawget( L, -3 );
					lua_rawset( L, getfds );
					for ( const char* name : { "setfd", "getfd" } )
					{
						lua_pushstring( L, name );
						lua_pushnil( L );
						lua_rawset( L, -3 );
					}
				}
			}
			lua_pop( L, 1 );
		}
		lua_pop( L, 1 );
	}
	lua_getfield( L, core, "select" );
	if ( lua_isfunction( L, -1 ) && 0 == luaL_loadbuffer( L, kSelect, sizeof( kSelect ) - 1, "=socket.select" ) )
	{
		lua_insert( L, -2 );
		lua_pushvalue( L, getfds );
		lua_call( L, 2, 1 );
		lua_setfield( L, core, "select" );
	}
	else
	{
		// Without its stand-ins select could not see any socket: it goes.
		lua_settop( L, getfds );
		lua_pushnil( L );
		lua_setfield( L, core, "select" );
	}
	lua_settop( L, core );
	return 1;
}

} // namespace

void
RegisterModules()
{
	LuaContext::SetEmbeddedChunkLoader( &Load );
	for ( const PreloadChunk& p : kPreloads )
	{
		if ( Find( p.chunk ) )
		{
			LuaContext::RegisterChunkPreload( p.module, &Load, p.chunk );
		}
	}
	LuaContext::SetStartupChunk( &Load, "init" );
	KernelChunkSource::Set( &LoadKernel );
}

void
OpenSocketModules( lua_State* L )
{
	Lua::RegisterModuleLoader( L, "socket.core", &OpenSocketCore );
	Lua::RegisterModuleLoader( L, "mime.core", &luaopen_mime_core );
	for ( const char* name : kSocketModules )
	{
		if ( Find( name ) )
		{
			LuaContext::PreloadChunk( L, name, &Load, name );
		}
	}
}

} // namespace EmbeddedChunks

} // namespace Rtt
