#include "Lua/Rtt_EmbeddedChunks.h"

#include "Lua/Rtt_KernelChunkSource.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"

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
	Lua::RegisterModuleLoader( L, "socket.core", &luaopen_socket_core );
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
