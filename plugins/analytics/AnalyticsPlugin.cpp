#include "AnalyticsPlugin.h"

#include "AnalyticsSimulation.h"

#include <cstdio>
#include <string>

namespace Lumora
{

namespace
{

const char kMetatableName[] = "plugin.googleAnalytics.v2.Library";

// The text of the argument at index: a number in "%g" form, a string as it is. False for
// any other type.
bool
ArgumentText( lua_State* L, int index, std::string& text )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TNUMBER:
		{
			char buffer[32];
			snprintf( buffer, sizeof( buffer ), "%g", (double)lua_tonumber( L, index ) );
			text = buffer;
			return true;
		}
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* s = lua_tolstring( L, index, &length );
			text.assign( s, length );
			return true;
		}
		default:
			return false;
	}
}

// The text of the name in the first argument; a name of another type is reported with a
// warning (the event is then dropped) and answers false.
bool
NameText( lua_State* L, const char* function, const char* what, std::string& text )
{
	if ( ArgumentText( L, 1, text ) ) { return true; }
	LumoraLuaWarning( L, "%s: the %s name must be a string or a number (got %s); the event is not sent\n", function, what,
		luaL_typename( L, 1 ) );
	return false;
}

void
SetString( LumoraNativeValue* dictionary, const char* key, const std::string& text )
{
	LumoraNativeValueSetForKey( dictionary, key, LumoraNativeValueNewString( text.data(), text.size() ) );
}

// The parameters of logEvent's second and later arguments; null for none.
LumoraNativeValue*
EventParameters( lua_State* L )
{
	std::string text;
	if ( ArgumentText( L, 2, text ) )
	{
		LumoraNativeValue* parameters = LumoraNativeValueNew( LumoraNativeValueDictionary );
		SetString( parameters, "action", text );
		if ( ArgumentText( L, 3, text ) ) { SetString( parameters, "label", text ); }
		// The third argument may serve as both label and value; a fourth sets the value.
		for ( int index = 3; index <= 4; ++index )
		{
			if ( lua_isnumber( L, index ) )
			{
				LumoraNativeValueSetForKey( parameters, "value", LumoraNativeValueNewNumber( lua_tonumber( L, index ) ) );
			}
		}
		return parameters;
	}
	if ( lua_istable( L, 2 ) ) { return LumoraLuaCreateDictionary( L, 2 ); }
	return nullptr;
}

} // namespace

int
googleAnalytics::Open( lua_State* L )
{
	LumoraLuaInitializeGCMetatable( L, kMetatableName, &Finalizer );

	static const luaL_Reg kFunctions[] =
	{
		{ "init", &init },
		{ "logEvent", &logEvent },
		{ "logScreenName", &logScreenName },
		{ nullptr, nullptr }
	};
	Self* library = new Self;
	LumoraLuaPushUserdata( L, library, kMetatableName );
	luaL_openlib( L, "plugin.googleAnalytics.v2", kFunctions, 1 );
	return 1;
}

int
googleAnalytics::Finalizer( lua_State* L )
{
	Self* library = static_cast< Self* >( LumoraLuaToUserdata( L, 1 ) );
	delete library;
	return 0;
}

bool
googleAnalytics::Initialize( void* context )
{
	if ( fContext ) { return false; }
	fContext = context;
	return nullptr != context;
}

googleAnalytics*
googleAnalytics::ToLibrary( lua_State* L )
{
	return static_cast< Self* >( LumoraLuaToUserdata( L, lua_upvalueindex( 1 ) ) );
}

int
googleAnalytics::init( lua_State* )
{
	Analytics::Simulation::Shared().Configure();
	return 0;
}

int
googleAnalytics::logEvent( lua_State* L )
{
	std::string name;
	if ( ! NameText( L, "logEvent", "event", name ) ) { return 0; }
	LumoraNativeValue* parameters = EventParameters( L );
	Analytics::Simulation::Shared().LogEvent( name, parameters );
	LumoraNativeValueDelete( parameters );
	return 0;
}

int
googleAnalytics::logScreenName( lua_State* L )
{
	std::string screen;
	if ( ! NameText( L, "logScreenName", "screen", screen ) ) { return 0; }
	LumoraNativeValue* parameters = LumoraNativeValueNew( LumoraNativeValueDictionary );
	SetString( parameters, "screen_name", screen );
	Analytics::Simulation::Shared().LogEvent( "screen_view", parameters );
	LumoraNativeValueDelete( parameters );
	return 0;
}

} // namespace Lumora

// Found by the plug-in loader's search of the executable for
// require "plugin.googleAnalytics.v2".
LUMORA_API int
luaopen_plugin_googleAnalytics_v2( lua_State* L )
{
	return Lumora::googleAnalytics::Open( L );
}
