/*
 * Converts values between Lua and JSON and, on top of that, gives scripts a module for driving the
 * simulated services. An event posted by a script becomes a JSON line that goes through the
 * registry's Main to its Dispatch, so a refused event shows up on stderr and not as a script
 * error. Recorded state travels the other way, from a simulation's JSON into freshly built Lua
 * tables. The control functions keep no state of their own and work on the shared HostServices.
 */
#include "Rtt_HostServiceLua.h"

#include "Rtt_HostServices.h"

#include "Lua/Rtt_LuaContext.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

// Tables at depths 0 to 31 are converted and one at depth 32 is refused, which also ends the walk
// through a table that holds itself.
const int kMaxDepth = 32;

void
PushNumber( lua_State* L, const Json& value )
{
	lua_pushnumber( L, value.get< double >() );
}

// Whole numbers become JSON integers: 3.0 is stored as 3, while 2.5 stays a double. The bound lies
// just under 2^53, so the cast is exact and cannot overflow; NaN and the infinities fail the first
// test and stay doubles.
Json
NumberJson( double d )
{
	if ( std::isfinite( d ) && d == std::floor( d ) && std::fabs( d ) < 9.0e15 ) { return Json( (long long)d ); }
	return Json( d );
}

// Whether the table at index (absolute) has exactly the keys 1..n, n > 0.
bool
IsSequence( lua_State* L, int index )
{
	size_t length = lua_objlen( L, index );
	if ( 0 == length ) { return false; }
	size_t count = 0;
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		// Only the value is popped: lua_next needs the key to find the following entry.
		lua_pop( L, 1 );
		++count;
		if ( LUA_TNUMBER != lua_type( L, -1 ) ) { lua_pop( L, 1 ); return false; }
	}
	return count == length;
}

// Leaves the Lua stack as it found it, on failure too, and sets problem only when it answers
// false.
bool
ValueToJson( lua_State* L, int index, Json& result, int depth, std::string& problem )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TBOOLEAN: result = Json( 0 != lua_toboolean( L, index ) ); return true;
		case LUA_TNUMBER: result = NumberJson( lua_tonumber( L, index ) ); return true;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, index, &length );
			result = Json( std::string( text, length ) );
			return true;
		}
		case LUA_TTABLE: break;
		default: result = Json(); return true; // left out by the caller
	}
	if ( depth >= kMaxDepth || ! lua_checkstack( L, 4 ) )
	{
		problem = "the table is nested too deep (or holds itself)";
		return false;
	}
	// The loop pushes keys and values, so a relative index such as -1 would stop pointing at the
	// table.
	if ( index < 0 ) { index = lua_gettop( L ) + index + 1; }
	bool sequence = IsSequence( L, index );
	result = sequence ? Json::array() : Json::object();
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		int kind = lua_type( L, -1 );
		if ( LUA_TFUNCTION == kind || LUA_TUSERDATA == kind || LUA_TLIGHTUSERDATA == kind || LUA_TTHREAD == kind )
		{
			lua_pop( L, 1 );
			continue;
		}
		Json element;
		if ( ! ValueToJson( L, -1, element, depth + 1, problem ) )
		{
			lua_pop( L, 2 );
			return false;
		}
		lua_pop( L, 1 );
		if ( sequence )
		{
			size_t at = (size_t)lua_tonumber( L, -1 ) - 1;
			// Entries may come in any order and skipped ones leave gaps, so the array grows to the
			// slot needed: { 1, print, 3 } becomes [1, null, 3].
			if ( result.size() <= at ) { result.get_ref< Json::array_t& >().resize( at + 1 ); }
			result[at] = std::move( element );
			continue;
		}
		std::string key;
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, -1, &length );
			key.assign( text, length );
		}
		else if ( LUA_TNUMBER == lua_type( L, -1 ) )
		{
			// Formatted by hand because lua_tolstring would turn the key on the stack into a
			// string and confuse lua_next.
			char text[32];
			snprintf( text, sizeof( text ), "%.14g", lua_tonumber( L, -1 ) );
			key = text;
		}
		else
		{
			continue; // a boolean or table key has no JSON name
		}
		result[key] = std::move( element );
	}
	return true;
}

// Tests the exact type, so a number is refused although Lua could convert it. The text belongs to
// Lua and is valid while the argument stays on the stack.
const char*
ServiceArgument( lua_State* L, const char* function )
{
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		luaL_error( L, "bad argument #1 to '%s' (service name expected, got %s)", function, luaL_typename( L, 1 ) );
	}
	return lua_tostring( L, 1 );
}

// post( service, event [, fields] ) or post( service, { event = ..., ... } )
int
Post( lua_State* L )
{
	const char* service = ServiceArgument( L, "post" );
	Json line = Json::object();
	std::string problem;
	int fieldsIndex = 0;
	if ( LUA_TSTRING == lua_type( L, 2 ) )
	{
		if ( ! lua_isnoneornil( L, 3 ) && ! lua_istable( L, 3 ) )
		{
			return luaL_error( L, "bad argument #3 to 'post' (table expected, got %s)", luaL_typename( L, 3 ) );
		}
		fieldsIndex = lua_istable( L, 3 ) ? 3 : 0;
	}
	else if ( lua_istable( L, 2 ) )
	{
		fieldsIndex = 2;
	}
	else
	{
		return luaL_error( L, "bad argument #2 to 'post' (event name or table expected, got %s)", luaL_typename( L, 2 ) );
	}
	if ( fieldsIndex )
	{
		if ( ! ValueToJson( L, fieldsIndex, line, 0, problem ) ) { return luaL_error( L, "post: %s", problem.c_str() ); }
		// A list such as { 1, 2 } converts to an array and is refused here; an empty table
		// converts to an object and passes.
		if ( ! line.is_object() )
		{
			return luaL_error( L, "bad argument #%d to 'post' (a table of named fields expected)", fieldsIndex );
		}
	}
	// A name given as the second argument replaces an "event" among the fields.
	if ( LUA_TSTRING == lua_type( L, 2 ) ) { line["event"] = lua_tostring( L, 2 ); }
	if ( ! line.contains( "event" ) || ! line["event"].is_string() )
	{
		return luaL_error( L, "bad argument #2 to 'post' (the event needs a name)" );
	}
	// Written after the fields, so a script cannot redirect the line with its own "type" or
	// "service".
	line["type"] = "service";
	line["service"] = service;
	HostServices& services = HostServices::Shared();
	// The line is captured by copy, so the closure does not depend on Post's locals.
	services.Main( [&services, line]()
	{
		std::string error;
		if ( ! services.Dispatch( line, error ) )
		{
			fprintf( stderr, "lumora: lumora.services.post: %s\n", error.c_str() );
		}
	} );
	return 0;
}

int
State( lua_State* L )
{
	const char* service = ServiceArgument( L, "state" );
	HostServiceSimulation* simulation = HostServices::Shared().Find( service );
	if ( ! simulation )
	{
		lua_pushnil( L );
		return 1;
	}
	HostServiceLua::PushJson( L, simulation->Recorded() );
	return 1;
}

int
Reset( lua_State* L )
{
	const char* service = ServiceArgument( L, "reset" );
	lua_pushboolean( L, HostServices::Shared().Reset( service ) );
	return 1;
}

} // namespace

const char HostServiceLua::kModuleName[] = "lumora.services";

// Pushes exactly one value, nil for a null.
void
HostServiceLua::PushJson( lua_State* L, const Json& value )
{
	// Each level needs up to three slots: the table, a key and the value.
	luaL_checkstack( L, 3, "the value is nested too deep" );
	switch ( value.type() )
	{
		case Json::value_t::boolean: lua_pushboolean( L, value.get< bool >() ); break;
		case Json::value_t::number_integer:
		case Json::value_t::number_unsigned:
		case Json::value_t::number_float: PushNumber( L, value ); break;
		case Json::value_t::string:
		{
			const std::string& text = value.get_ref< const std::string& >();
			lua_pushlstring( L, text.data(), text.size() );
			break;
		}
		case Json::value_t::array:
		{
			lua_createtable( L, (int)value.size(), 0 );
			int i = 0;
			for ( const Json& element : value )
			{
				// Counted before the null test, so later elements keep their positions: [1, null,
				// 3] fills indexes 1 and 3.
				++i;
				if ( element.is_null() ) { continue; }
				PushJson( L, element );
				lua_rawseti( L, -2, i );
			}
			break;
		}
		case Json::value_t::object:
		{
			lua_createtable( L, 0, (int)value.size() );
			for ( const auto& item : value.items() )
			{
				if ( item.value().is_null() ) { continue; }
				lua_pushlstring( L, item.key().data(), item.key().size() );
				PushJson( L, item.value() );
				lua_rawset( L, -3 );
			}
			break;
		}
		default: lua_pushnil( L ); break;
	}
}

bool
HostServiceLua::ToJson( lua_State* L, int index, Json& result, std::string& problem )
{
	return ValueToJson( L, index, result, 0, problem );
}

void
HostServiceLua::RegisterControlModule()
{
	LuaContext::RegisterPreload( kModuleName, &OpenControlModule );
}

int
HostServiceLua::OpenControlModule( lua_State* L )
{
	static const luaL_Reg kFunctions[] = {
		{ "post", &Post },
		{ "state", &State },
		{ "reset", &Reset },
		{ nullptr, nullptr },
	};
	lua_newtable( L );
	// With a null name, luaL_register fills the table on top of the stack and creates no global.
	luaL_register( L, nullptr, kFunctions );
	return 1;
}

} // namespace Rtt
