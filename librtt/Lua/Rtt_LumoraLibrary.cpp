/*
 * Builds Lua libraries and providers from C, and looks up and calls their functions, by driving
 * Lua classes obtained through require. Creating a library or provider, setting an extension and
 * reading a property each hand a small C function and its arguments to lua_pcall, so an error
 * raised there comes back as a status to be logged or turned into nil. LumoraLibraryInitialize
 * comes first, since it registers the class modules the rest require, and a provider's class
 * module must be registered before a provider is made from it.
 */
#include "Lua/Rtt_LumoraLibrary.h"

#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"

#include <string>

using namespace Rtt;

namespace
{

const char kClassName[] = "LumoraLibrary";
// Also the prefix of the per-library provider modules, as in "LumoraProvider.ads".
const char kProviderClassName[] = "LumoraProvider";

const char*
Text( const char* s )
{
	// Passing a null pointer to a %s format or to std::string is undefined, so log lines and
	// module names go through here.
	return s ? s : "(null)";
}

// Every step that runs Lua code runs inside one of these protected C functions, so a
// misbehaving module or class answers an error instead of unwinding through the caller.

// require (upvalue-free): argument 1 the module name; one result.
void
PushRequire( lua_State* L )
{
	// The raw read runs no metamethod of the globals table. If require has been cleared, nil is
	// pushed and the caller's lua_call raises inside the lua_pcall around it.
	lua_pushliteral( L, "require" );
	lua_rawget( L, LUA_GLOBALSINDEX );
}

int
RequireModule( lua_State* L )
{
	PushRequire( L );
	lua_pushvalue( L, 1 );
	lua_call( L, 1, 1 );
	return 1;
}

// Pushes require (name) and answers true, or pushes nothing and answers false (with the
// message in error when given).
bool
Require( lua_State* L, const char* name, std::string* error = nullptr )
{
	lua_pushcfunction( L, &RequireModule );
	lua_pushstring( L, name );
	if ( 0 == lua_pcall( L, 1, 1, 0 ) ) { return true; }
	// The message is copied before the pop because the pointer from lua_tostring is good only
	// while the value stays on the stack.
	if ( error ) { *error = lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "(error object is not a string)"; }
	lua_pop( L, 1 );
	return false;
}

// value:instanceOf (LumoraLibrary)
int
IsInstance( lua_State* L )
{
	bool result = false;
	if ( lua_istable( L, 1 ) )
	{
		PushRequire( L );
		lua_pushstring( L, kClassName );
		lua_call( L, 1, 1 ); // 2: the class
		// This lookup may run an __index metamethod, and the value may be any table, so it belongs
		// inside the protected call.
		lua_getfield( L, 1, "instanceOf" );
		if ( lua_isfunction( L, -1 ) )
		{
			lua_pushvalue( L, 1 );
			lua_pushvalue( L, 2 );
			lua_call( L, 2, 1 );
			result = lua_toboolean( L, -1 );
		}
	}
	lua_pushboolean( L, result );
	return 1;
}

bool
IsLibrary( lua_State* L, int index )
{
	// A relative index must be fixed before anything is pushed: after the next line, -1 would name
	// the C function instead of the value.
	index = Lua::Normalize( L, index );
	lua_pushcfunction( L, &IsInstance );
	lua_pushvalue( L, index );
	bool result = ( 0 == lua_pcall( L, 1, 1, 0 ) ) && lua_toboolean( L, -1 );
	// One value is on top either way, the boolean or the error, so a single pop balances both. An
	// error counts as not being a library.
	lua_pop( L, 1 );
	return result;
}

// LumoraLibrary:new (t): argument 1 the table; one result.
int
MakeLibrary( lua_State* L )
{
	PushRequire( L );
	lua_pushstring( L, kClassName );
	lua_call( L, 1, 1 );
	lua_getfield( L, -1, "new" );
	// Class, new becomes new, class, so the class is passed as self ahead of the table.
	lua_insert( L, -2 );
	lua_pushvalue( L, 1 );
	lua_call( L, 2, 1 );
	return 1;
}

// library:setExtension (f): arguments 1 the library, 2 the function.
int
SetExtension( lua_State* L )
{
	lua_getfield( L, 1, "setExtension" );
	lua_pushvalue( L, 1 );
	lua_pushvalue( L, 2 );
	lua_call( L, 2, 0 );
	return 0;
}

// class:new ({ name, publisherId }): arguments 1 the class, 2 and 3 the fields.
int
MakeProvider( lua_State* L )
{
	lua_getfield( L, 1, "new" );
	lua_pushvalue( L, 1 );
	lua_newtable( L );
	// LumoraLibraryProviderNew passes nil for a null pointer, and setting nil leaves the field
	// absent.
	lua_pushvalue( L, 2 );
	lua_setfield( L, -2, "name" );
	lua_pushvalue( L, 3 );
	lua_setfield( L, -2, "publisherId" );
	lua_call( L, 2, 1 );
	return 1;
}

// module[key]: arguments 1 the module name, 2 the key.
int
GetProperty( lua_State* L )
{
	PushRequire( L );
	lua_pushvalue( L, 1 );
	lua_call( L, 1, 1 );
	// A module may load as something other than a table, such as true; its properties read as nil.
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pushnil( L );
		return 1;
	}
	lua_pushvalue( L, 2 );
	// Not a raw read, so keys supplied through a metatable are found as well.
	lua_gettable( L, -2 );
	return 1;
}

// The loader of "LumoraProvider.<library>": upvalue 1 the module name.
int
ProviderClassLoader( lua_State* L )
{
	const char* moduleName = lua_tostring( L, lua_upvalueindex( 1 ) );
	int top = lua_gettop( L );
	std::string error;
	if ( Require( L, kProviderClassName, &error ) )
	{
		// Instances of the class are the tables given to new, so a provider made by
		// LumoraLibraryProviderNew keeps its name and publisher id.
		lua_getfield( L, -1, "newClass" );
		// The stack becomes newClass, LumoraProvider; the module name and the options table
		// follow, which makes the three arguments of the call below.
		lua_insert( L, -2 );
		lua_pushstring( L, moduleName );
		lua_newtable( L );
		lua_pushboolean( L, 1 );
		lua_setfield( L, -2, "shouldNewConvertFirstParameterToInstance" );
		if ( 0 == lua_pcall( L, 3, 1, 0 ) ) { return 1; }
	}
	// Drops whatever the failed step left, be it nothing or an error value.
	lua_settop( L, top );
	Rtt_Log( "ERROR: Could not define a new provider class (%s).\n", Text( moduleName ) );
	return 0;
}

// Adds the functions to the table at index, each with context as its upvalue when set.
void
RegisterFunctions( lua_State* L, int index, const luaL_Reg* functions, void* context )
{
	index = Lua::Normalize( L, index );
	// A null array adds nothing. The array ends at the first entry with a null name, while a named
	// entry with a null function is passed over.
	for ( const luaL_Reg* r = functions; r && r->name; ++r )
	{
		if ( ! r->func ) { continue; }
		lua_pushstring( L, r->name );
		if ( context )
		{
			lua_pushlightuserdata( L, context );
			lua_pushcclosure( L, r->func, 1 );
		}
		else
		{
			lua_pushcfunction( L, r->func );
		}
		// The raw write bypasses any __newindex of the table, which matters when the functions are
		// added to a finished library.
		lua_rawset( L, index );
	}
}

// The factory of a built-in library: runs its embedded chunk, whose one result is the library.
int
OpenLibraryChunk( lua_State* L, const char* chunkName )
{
	if ( 0 != LuaContext::LoadEmbeddedChunk( L, chunkName ) )
	{
		return lua_error( L );
	}
	lua_call( L, 0, 1 );
	return 1;
}

int AdsFactory( lua_State* L ) { return OpenLibraryChunk( L, "ads" ); }
int AnalyticsFactory( lua_State* L ) { return OpenLibraryChunk( L, "analytics" ); }

int
OpenBuiltInLibrary( lua_State* L, const char* providerModule, lua_CFunction factory )
{
	// Registered before the factory runs, so that the library's chunk can already require its
	// provider module. The one string names both the module and the embedded chunk.
	LuaContext::PreloadChunk( L, providerModule, &LuaContext::LoadEmbeddedChunk, providerModule );
	return LumoraLibraryNewWithFactory( L, factory, nullptr, nullptr );
}

} // namespace

// ----------------------------------------------------------------------------

const char*
LumoraLibraryClassName( void )
{
	return kClassName;
}

void
LumoraLibraryInitialize( lua_State* L )
{
	static const char* kChunks[] = { "LumoraPrototype", "LumoraLibrary", "LumoraProvider" };
	for ( const char* name : kChunks )
	{
		LuaContext::PreloadChunk( L, name, &LuaContext::LoadEmbeddedChunk, name );
	}
}

int
LumoraLibraryNew( lua_State* L, const char* name, const char* publisherId, int version, int revision,
	const luaL_Reg* functions, void* context )
{
	int top = lua_gettop( L );
	lua_newtable( L );
	int t = lua_gettop( L );
	// The functions go in before the fields, so a function named "version" gives way to the
	// version number set below.
	RegisterFunctions( L, t, functions, context );

	if ( name )
	{
		lua_pushstring( L, name );
		lua_setfield( L, t, "name" );
	}
	else
	{
		// A missing name or publisher id is only logged here; the class's new decides whether to
		// accept the table.
		Rtt_Log( "ERROR: %s must have a 'name' parameter.\n", "LumoraLibraryNew" );
	}
	if ( publisherId )
	{
		lua_pushstring( L, publisherId );
		lua_setfield( L, t, "publisherId" );
	}
	else
	{
		Rtt_Log( "ERROR: %s must have a 'publisherId' parameter.\n", "LumoraLibraryNew" );
	}
	lua_pushinteger( L, version );
	lua_setfield( L, t, "version" );
	lua_pushinteger( L, revision );
	lua_setfield( L, t, "revision" );

	lua_pushcfunction( L, &MakeLibrary );
	lua_pushvalue( L, t );
	if ( 0 != lua_pcall( L, 1, 1, 0 ) )
	{
		Rtt_Log( "ERROR: Could not create the library (%s): %s\n", Text( name ),
			lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "(error object is not a string)" );
		lua_settop( L, top );
		return 0;
	}
	// The library takes the table's slot, a net gain of one value: with top 3, the table is at 4,
	// the result at 5, and it moves down to 4.
	lua_replace( L, t );
	return 1;
}

int
LumoraLibraryNewWithFactory( lua_State* L, lua_CFunction factory, const luaL_Reg* functions, void* context )
{
	if ( ! factory ) { return 0; }
	int n = factory( L );
	if ( n <= 0 ) { return 0; }
	// A factory may claim more values than the stack holds; the cut keeps the pops and removals
	// below within the stack.
	if ( n > lua_gettop( L ) ) { n = lua_gettop( L ); }

	if ( ! IsLibrary( L, -1 ) )
	{
		lua_pop( L, n );
		return 0;
	}
	RegisterFunctions( L, -1, functions, context );
	// Each pass removes the value just under the library: with n = 3, a, b, library becomes a,
	// library and then library.
	for ( int i = 1; i < n; i++ ) { lua_remove( L, -2 ); }
	return 1;
}

void
LumoraLibrarySetExtension( lua_State* L, int index )
{
	index = Lua::Normalize( L, index );
	// Any other pairing is ignored without a log line, and the top value is still popped at the
	// end.
	if ( lua_isfunction( L, -1 ) && IsLibrary( L, index ) )
	{
		lua_pushcfunction( L, &SetExtension );
		lua_pushvalue( L, index );
		// The stack is now extension, SetExtension, library, so the extension sits at -3.
		lua_pushvalue( L, -3 );
		if ( 0 != lua_pcall( L, 2, 0, 0 ) )
		{
			Rtt_Log( "ERROR: Could not set the library extension: %s\n",
				lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "(error object is not a string)" );
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
}

void
LumoraLibraryProviderDefine( lua_State* L, const char* libraryName )
{
	if ( ! libraryName ) { return; }
	std::string moduleName = std::string( kProviderClassName ) + "." + libraryName;
	// This string becomes the loader's one upvalue, from which ProviderClassLoader reads the
	// module name.
	lua_pushstring( L, moduleName.c_str() );
	Lua::RegisterModuleLoader( L, moduleName.c_str(), &ProviderClassLoader, 1 );
}

int
LumoraLibraryProviderNew( lua_State* L, const char* libraryName, const char* providerName, const char* publisherId )
{
	int top = lua_gettop( L );
	std::string moduleName = std::string( kProviderClassName ) + "." + Text( libraryName );
	// The null test comes first, so the "(null)" name built above is never required.
	if ( ! libraryName || ! Require( L, moduleName.c_str() ) )
	{
		Rtt_Log( "ERROR: Could not create a new provider {name=%s, publisherId=%s} for library (%s). The base provider module does not exist.\n",
			Text( providerName ), Text( publisherId ), Text( libraryName ) );
		lua_settop( L, top );
		return 0;
	}

	lua_pushcfunction( L, &MakeProvider );
	lua_pushvalue( L, -2 );
	if ( providerName ) { lua_pushstring( L, providerName ); } else { lua_pushnil( L ); }
	if ( publisherId ) { lua_pushstring( L, publisherId ); } else { lua_pushnil( L ); }
	// A class whose new returns something other than a table is treated like one that raised.
	if ( 0 != lua_pcall( L, 3, 1, 0 ) || ! lua_istable( L, -1 ) )
	{
		Rtt_Log( "ERROR: Could not create a new provider {name=%s, publisherId=%s} for library (%s). There was an error with the base provider.\n",
			Text( providerName ), Text( publisherId ), Text( libraryName ) );
		lua_settop( L, top );
		return 0;
	}
	// Removes the provider class from beneath the new provider, leaving one value more than at
	// entry.
	lua_remove( L, -2 );
	return 1;
}

void
LumoraLibraryPushProperty( lua_State* L, const char* libraryName, const char* key )
{
	if ( ! libraryName || ! key )
	{
		lua_pushnil( L );
		return;
	}
	lua_pushcfunction( L, &GetProperty );
	lua_pushstring( L, libraryName );
	lua_pushstring( L, key );
	// The error is dropped unlogged and nil takes its place, so exactly one value is pushed on
	// every path.
	if ( 0 != lua_pcall( L, 2, 1, 0 ) )
	{
		lua_pop( L, 1 );
		lua_pushnil( L );
	}
}

int
LumoraLibraryCallFunctionV( lua_State* L, const char* libraryName, const char* functionName,
	const char* signature, va_list args )
{
	// Taken before the function is pushed, so that argument indices can be read from the caller's
	// view: with 3 values there, -1 means slot 3, not the function in slot 4.
	int callerTop = lua_gettop( L );
	LumoraLibraryPushProperty( L, libraryName, functionName );
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_pop( L, 1 );
		Rtt_Log( "ERROR: Could not call function (%s) of library (%s): no such function.\n",
			Text( functionName ), Text( libraryName ) );
		return 0;
	}
	return Lua::VCall( L, signature, args, nullptr, callerTop );
}

int
LumoraLibraryCallFunction( lua_State* L, const char* libraryName, const char* functionName,
	const char* signature, ... )
{
	va_list args;
	va_start( args, signature );
	int n = LumoraLibraryCallFunctionV( L, libraryName, functionName, signature, args );
	va_end( args );
	return n;
}

int
LumoraLibraryCallMethodV( lua_State* L, const char* libraryName, const char* methodName,
	const char* signature, va_list args )
{
	int callerTop = lua_gettop( L );
	bool found = false;
	if ( libraryName && methodName && Require( L, libraryName ) )
	{
		if ( lua_istable( L, -1 ) )
		{
			// Fetched only to test that the method exists, then popped. Lua::VCall receives the
			// method's name and the library left on the stack.
			LumoraLibraryPushProperty( L, libraryName, methodName );
			found = lua_isfunction( L, -1 );
			lua_pop( L, 1 );
		}
		// Only the library is left to pop here; a failed Require has pushed nothing and does not
		// reach this line.
		if ( ! found ) { lua_pop( L, 1 ); }
	}
	if ( ! found )
	{
		Rtt_Log( "ERROR: Could not call method (%s) of library (%s): no such method.\n",
			Text( methodName ), Text( libraryName ) );
		return 0;
	}
	return Lua::VCall( L, signature, args, methodName, callerTop );
}

int
LumoraLibraryCallMethod( lua_State* L, const char* libraryName, const char* methodName,
	const char* signature, ... )
{
	va_list args;
	va_start( args, signature );
	int n = LumoraLibraryCallMethodV( L, libraryName, methodName, signature, args );
	va_end( args );
	return n;
}

const char*
LumoraVersionBuildString( void )
{
	return "2026.3731";
}

int
luaopen_ads( lua_State* L )
{
	// Answers 1 with the library on the stack, or 0 when the chunk's result is not an instance of
	// LumoraLibrary.
	return OpenBuiltInLibrary( L, "LumoraProvider.ads", &AdsFactory );
}

int
luaopen_analytics( lua_State* L )
{
	return OpenBuiltInLibrary( L, "LumoraProvider.analytics", &AnalyticsFactory );
}
