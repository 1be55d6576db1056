/*
 * Builds a Lua library table from a C++ object and ties the object's life to the Lua state.
 * OpenObject runs Initialize, hands the object to a userdata stored in the registry, then calls
 * Open to make the table. Open depends on that registry entry, because PushSelf looks the userdata
 * up by the object's address. Functions and the extra-key hook reach the object through their
 * first upvalue, and Finalizer deletes it when the userdata is collected.
 */
#include "LumoraLuaLibrary.h"

#include "Lua/Rtt_Lua.h"

#include <cstdlib>
#include <cstring>

namespace Lumora
{

namespace
{

char*
Copy( const char* s )
{
	return s ? strdup( s ) : nullptr;
}

} // namespace

LuaLibraryMetadata::LuaLibraryMetadata( const char* name, const char* publisherId, int version, int revision )
:	fName( Copy( name ) ),
	fPublisherId( Copy( publisherId ) ),
	fVersion( version ),
	fRevision( revision )
{
}

LuaLibraryMetadata::~LuaLibraryMetadata()
{
	free( fName );
	free( fPublisherId );
}

// ----------------------------------------------------------------------------

const char LuaLibrary::kMetatableName[] = "Lumora.LuaLibrary";

LuaLibrary::LuaLibrary()
:	fMetadata( nullptr )
{
}

LuaLibrary::~LuaLibrary()
{
	delete fMetadata;
}

bool
LuaLibrary::Initialize( lua_State* L, void* context )
{
	return true;
}

const char*
LuaLibrary::GetName() const
{
	return fMetadata ? fMetadata->GetName() : nullptr;
}

const char*
LuaLibrary::GetPublisherId() const
{
	return fMetadata ? fMetadata->GetPublisherId() : LUMORA_DEFAULT_PUBLISHER_ID;
}

int
LuaLibrary::GetVersion() const
{
	return fMetadata ? fMetadata->GetVersion() : 0;
}

int
LuaLibrary::GetRevision() const
{
	return fMetadata ? fMetadata->GetRevision() : 0;
}

int
LuaLibrary::ValueForKey( lua_State* L )
{
	return 0;
}

lua_CFunction
LuaLibrary::GetFactory() const
{
	return nullptr;
}

const luaL_Reg*
LuaLibrary::GetFunctions() const
{
	return nullptr;
}

int
LuaLibrary::Open( lua_State* L )
{
	int count = 0;
	lua_CFunction factory = GetFactory();
	if ( factory )
	{
		count = LumoraLibraryNewWithFactory( L, factory, GetFunctions(), this );
		if ( count > 0 )
		{
			// The library's own fields (its class supplies the defaults).
			lua_getfield( L, -1, "name" );
			// Each push moves the library one slot deeper, so the index drops by one per field;
			// after four pushes name is at -4 and revision at -1.
			lua_getfield( L, -2, "publisherId" );
			lua_getfield( L, -3, "version" );
			lua_getfield( L, -4, "revision" );
			LuaLibraryMetadata* metadata = new LuaLibraryMetadata(
				lua_isstring( L, -4 ) ? lua_tostring( L, -4 ) : nullptr,
				lua_isstring( L, -3 ) ? lua_tostring( L, -3 ) : nullptr,
				(int)lua_tointeger( L, -2 ),
				(int)lua_tointeger( L, -1 ) );
			// The strings may be popped now because the metadata took its own copies.
			lua_pop( L, 4 );
			delete fMetadata;
			fMetadata = metadata;
		}
	}
	else
	{
		count = LumoraLibraryNew( L, GetName(), GetPublisherId(), GetVersion(), GetRevision(), GetFunctions(), this );
	}

	if ( count > 0 )
	{
		// Libraries with providers take their extra keys from the provider instead.
		lua_getfield( L, -1, "usesProviders" );
		// The test is for nil, so even a usesProviders of false leaves the extension out.
		bool usesProviders = ! lua_isnil( L, -1 );
		lua_pop( L, 1 );
		if ( ! usesProviders )
		{
			PushSelf( L );
			lua_pushcclosure( L, &Extension, 1 );
			LumoraLibrarySetExtension( L, -2 );
		}
	}
	return count;
}

void
LuaLibrary::PushSelf( lua_State* L ) const
{
	lua_pushlightuserdata( L, const_cast< LuaLibrary* >( this ) );
	lua_rawget( L, LUA_REGISTRYINDEX );
}

int
LuaLibrary::Extension( lua_State* L )
{
	LuaLibrary* library = GetLibrary( L );
	return library ? library->ValueForKey( L ) : 0;
}

int
LuaLibrary::OpenObject( lua_State* L, LuaLibrary* library )
{
	if ( ! library->Initialize( L, LumoraLuaGetContext( L ) ) )
	{
		// No userdata owns the object yet, so it is deleted here; from LumoraLuaPushUserdata on,
		// that is Finalizer's work.
		delete library;
		return 0;
	}

	// The registry keeps the object until the state closes. Its userdata, not the bare
	// pointer, is every library function's upvalue: once it is finalized the functions find
	// no object (and the plug-in loader's wrapping refuses the call) instead of a freed one.
	InitializeMetatable( L );
	LumoraLuaPushUserdata( L, library, kMetatableName );
	const char* name = library->GetName();
	// This runs before Open, so a name that comes from a factory's metadata is still null here and
	// the address serves as key.
	if ( name ) { lua_pushstring( L, name ); } else { lua_pushlightuserdata( L, library ); }
	lua_pushvalue( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );
	lua_pushlightuserdata( L, library );
	// lua_rawset wants the key below the value, so the address goes under the userdata.
	lua_insert( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );

	int count = library->Open( L );
	if ( count > 0 )
	{
		// The table is the first value pushed: with a top of 5 and a count of 2 it is at index 4.
		const int table = lua_gettop( L ) - count + 1;
		for ( const luaL_Reg* r = library->GetFunctions(); r && r->name; ++r )
		{
			lua_getfield( L, table, r->name );
			if ( lua_iscfunction( L, -1 ) )
			{
				library->PushSelf( L );
				// lua_setupvalue pops the value only on success; for a function without upvalues
				// it must be popped here to keep the stack level.
				if ( ! lua_setupvalue( L, -2, 1 ) ) { lua_pop( L, 1 ); }
			}
			lua_pop( L, 1 );
		}
	}
	return count;
}

void
LuaLibrary::InitializeMetatable( lua_State* L )
{
	LumoraLuaInitializeGCMetatable( L, kMetatableName, &Finalizer );
}

LuaLibrary*
LuaLibrary::GetLibrary( lua_State* L )
{
	return static_cast< LuaLibrary* >( Rtt::Lua::ToUserdata( L, lua_upvalueindex( 1 ), kMetatableName ) );
}

LuaLibrary*
LuaLibrary::CheckLibrary( lua_State* L )
{
	LuaLibrary* library = GetLibrary( L );
	if ( ! library ) { luaL_error( L, "the library is no longer available" ); }
	return library;
}

int
LuaLibrary::Finalizer( lua_State* L )
{
	void** slot = static_cast< void** >( Rtt::Lua::FinalizedKind( L, kMetatableName ) );
	LuaLibrary* library = slot ? static_cast< LuaLibrary* >( *slot ) : nullptr;
	// With the slot cleared, a second run deletes null, which does nothing.
	if ( slot ) { *slot = nullptr; }
	delete library;
	return 0;
}

} // namespace Lumora
