#include "Lua/Rtt_LuaLibSystem.h"

#include "Core/Rtt_String.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <clocale>
#include <strings.h>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

namespace Rtt
{

namespace
{

// The directory constants' key base: 12 distinct addresses.
const char kDirectoryKeys[LuaLibSystem::kNumDirectories] = {};

// The longest file name pathForFile accepts.
const size_t kMaxFileNameLength = 127;

const char kReadOnlyLocale[] = "locale";
const char kReadOnlyUI[] = "ui";

MPlatform*
Platform( lua_State* L )
{
	return LuaContext::GetPlatform( L );
}

// A Lua string of at least one byte, or null.
const char*
NonEmptyString( lua_State* L, int index )
{
	if ( LUA_TSTRING != lua_type( L, index ) ) { return nullptr; }
	size_t length = 0;
	const char* s = lua_tolstring( L, index, &length );
	return length > 0 ? s : nullptr;
}

bool
IsReadOnlyCategory( const char* category )
{
	return 0 == strcmp( category, kReadOnlyLocale ) || 0 == strcmp( category, kReadOnlyUI );
}

// --------------------------------------------------------------------------

int
pathForFile( lua_State* L )
{
	return LuaLibSystem::PathForFile( L, 0 );
}

int
pathForTable( lua_State* L )
{
	bool isImage = false;
	return LuaLibSystem::PushPathForTable( L, 1, isImage ) ? 1 : 0;
}

int
getTimer( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	lua_pushnumber( L, runtime ? runtime->GetElapsedMS() : 0.0 );
	return 1;
}

// openURL and canOpenURL: the URL argument, or null after the warning.
const char*
CheckURL( lua_State* L, const char* function )
{
	int type = lua_type( L, 1 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type )
	{
		LumoraLuaWarning( L, "%s expects a string URL as argument #1 (got %s)", function, lua_typename( L, type ) );
		return nullptr;
	}
	const char* url = lua_tostring( L, 1 );
	if ( '\0' == *url )
	{
		LumoraLuaWarning( L, "%s called with empty URL", function );
		return nullptr;
	}
	return url;
}

int
openURL( lua_State* L )
{
	const char* url = CheckURL( L, "system.openURL()" );
	MPlatform* platform = Platform( L );
	bool opened = false;
	if ( url && platform )
	{
		opened = platform->OpenURL( url );
		if ( ! opened ) { LumoraLuaWarning( L, "system.openURL() failed to open URL: %s", url ); }
	}
	lua_pushboolean( L, opened );
	return 1;
}

int
canOpenURL( lua_State* L )
{
	const char* url = CheckURL( L, "system.canOpenURL()" );
	MPlatform* platform = Platform( L );
	int answer = ( url && platform ) ? platform->CanOpenURL( url ) : -1;
	if ( answer < 0 )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_pushboolean( L, answer > 0 );
	}
	return 1;
}

int
setIdleTimer( lua_State* L )
{
	if ( MPlatform* platform = Platform( L ) ) { platform->SetIdleTimer( lua_toboolean( L, 1 ) ); }
	return 0;
}

int
getIdleTimer( lua_State* L )
{
	MPlatform* platform = Platform( L );
	lua_pushboolean( L, platform ? platform->GetIdleTimer() : 1 );
	return 1;
}

// --------------------------------------------------------------------------
// Preferences
// --------------------------------------------------------------------------

int
getPreference( lua_State* L )
{
	static const char kFunction[] = "system.getPreference()";
	const char* category = NonEmptyString( L, 1 );
	if ( ! category )
	{
		LumoraLuaError( L, "%s - category name argument must be set to a non-empty string", kFunction );
		lua_pushnil( L );
		return 1;
	}
	const char* key = NonEmptyString( L, 2 );
	if ( ! key )
	{
		LumoraLuaError( L, "%s - key name argument must be set to a non-empty string", kFunction );
		lua_pushnil( L );
		return 1;
	}

	S32 type = PreferenceValue::kTypeString;
	int typeArgument = lua_type( L, 3 );
	if ( LUA_TSTRING == typeArgument )
	{
		const char* name = lua_tostring( L, 3 );
		if ( 0 == strcmp( name, "boolean" ) ) { type = PreferenceValue::kTypeBoolean; }
		else if ( 0 == strcmp( name, "number" ) ) { type = PreferenceValue::kTypeDouble; }
		else if ( 0 == strcmp( name, "string" ) ) { type = PreferenceValue::kTypeString; }
		else
		{
			LumoraLuaError( L, "%s argument 3 was set to unknown/unsupported value type name '%s'.", kFunction, name );
			lua_pushnil( L );
			return 1;
		}
	}
	else if ( LUA_TNONE != typeArgument && LUA_TNIL != typeArgument )
	{
		LumoraLuaError( L, "%s argument 3 must be set to a string", kFunction );
		lua_pushnil( L );
		return 1;
	}

	MPlatform* platform = Platform( L );
	if ( ! platform )
	{
		lua_pushnil( L );
		return 1;
	}

	// The read-only categories are answered from the locale.
	int localeCategory = -1;
	if ( 0 == strcmp( category, kReadOnlyLocale ) )
	{
		if ( 0 == strcmp( key, "identifier" ) ) { localeCategory = MPlatform::kLocaleIdentifier; }
		else if ( 0 == strcmp( key, "language" ) ) { localeCategory = MPlatform::kLocaleLanguage; }
		else if ( 0 == strcmp( key, "country" ) ) { localeCategory = MPlatform::kLocaleCountry; }
	}
	else if ( 0 == strcmp( category, kReadOnlyUI ) && 0 == strcmp( key, "language" ) )
	{
		localeCategory = MPlatform::kUILanguage;
	}

	PreferenceLookupResult result = PreferenceLookupResult::NotFoundResult();
	if ( localeCategory >= 0 )
	{
		String text;
		platform->GetPreferenceString( localeCategory, text );
		if ( ! text.IsEmpty() ) { result = PreferenceLookupResult::MakeSuccess( PreferenceValue( text.GetString() ) ); }
	}
	else
	{
		result = platform->GetPreference( category, key, type );
	}

	if ( result.IsFailure() )
	{
		if ( ! result.IsNotFound() ) { LumoraLuaError( L, "%s - %s", kFunction, result.GetMessageText() ); }
		lua_pushnil( L );
		return 1;
	}

	PreferenceValue value = result.GetValue();
	PreferenceValueResult converted = PreferenceValueResult::MakeSuccess( value );
	if ( PreferenceValue::kTypeString == type && PreferenceValue::kTypeString != value.GetType() )
	{
		// Numbers become text the way the C library's current locale writes them.
		const char* name = setlocale( LC_ALL, nullptr );
		std::locale locale = std::locale::classic();
		if ( name && *name )
		{
			try { locale = std::locale( name ); } catch ( const std::exception& ) { locale = std::locale::classic(); }
		}
		ConversionResult< SharedStringPtr > text = value.ToString( locale );
		converted = text.IsSuccess()
			? PreferenceValueResult::MakeSuccess( PreferenceValue( text.GetValue() ) )
			: PreferenceValueResult::MakeFailure( text.GetMessageString() );
	}
	else
	{
		converted = value.ToValueType( type );
	}
	if ( converted.IsFailure() )
	{
		LumoraLuaError( L, "%s - %s", kFunction, converted.GetMessageText() );
		lua_pushnil( L );
		return 1;
	}

	PreferenceValue answer = converted.GetValue();
	switch ( answer.GetType() )
	{
		case PreferenceValue::kTypeBoolean:
			lua_pushboolean( L, answer.ToBoolean().GetValue() );
			break;
		case PreferenceValue::kTypeString:
		{
			SharedStringPtr text = answer.ToString().GetValue();
			const std::string* s = SharedStringGet( text );
			lua_pushlstring( L, s ? s->data() : "", s ? s->size() : 0 );
			break;
		}
		default:
			lua_pushnumber( L, answer.ToDouble().GetValue() );
			break;
	}
	return 1;
}

int
setPreference( lua_State* L )
{
	LumoraLuaError( L, "system.setPreference() function is not supported. Use the system.setPreferences() function instead." );
	lua_pushboolean( L, 0 );
	return 1;
}

int
deletePreference( lua_State* L )
{
	LumoraLuaError( L, "system.deletePreference() function is not supported. Use the system.deletePreferences() function instead." );
	lua_pushboolean( L, 0 );
	return 1;
}

// Logs a failed result, warns about a success's message; answers the success.
bool
ReportStatus( lua_State* L, const char* function, const StatusResult& result )
{
	if ( result.IsFailure() )
	{
		LumoraLuaError( L, "%s - %s", function, result.GetMessageText() );
	}
	else if ( '\0' != *result.GetMessageText() )
	{
		LumoraLuaWarning( L, "%s - %s", function, result.GetMessageText() );
	}
	return result.IsSuccess();
}

// The category argument of setPreferences and deletePreferences; null after logging.
const char*
CheckWritableCategory( lua_State* L, const char* function, const char* verb )
{
	const char* category = NonEmptyString( L, 1 );
	if ( ! category )
	{
		LumoraLuaError( L, "%s - category name argument must be set to a non-empty string", function );
		return nullptr;
	}
	if ( IsReadOnlyCategory( category ) )
	{
		LumoraLuaError( L, "%s - Cannot %s category \"%s\". It is read-only.", function, verb, category );
		return nullptr;
	}
	return category;
}

int
setPreferences( lua_State* L )
{
	static const char kFunction[] = "system.setPreferences()";
	const char* category = CheckWritableCategory( L, kFunction, "write to" );
	if ( ! category )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "%s argument 2 must be set to a preference table", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}

	PreferenceSet preferences;
	lua_pushnil( L );
	while ( lua_next( L, 2 ) )
	{
		// The key is read only when it is a string: tolstring would change a number key
		// in place and break the walk.
		const char* key = NonEmptyString( L, -2 );
		if ( key )
		{
			PreferenceValueResult value = PreferenceValueFromLua( L, -1 );
			if ( value.IsSuccess() )
			{
				preferences.Update( key, value.GetValue() );
			}
			else
			{
				LumoraLuaWarning( L, "%s - Cannot write to preference \"%s\". %s", kFunction, key, value.GetMessageText() );
			}
		}
		lua_pop( L, 1 );
	}

	if ( 0 == preferences.GetCount() )
	{
		LumoraLuaWarning( L, "%s was given an empty preference table", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}
	MPlatform* platform = Platform( L );
	bool ok = platform && ReportStatus( L, kFunction, platform->SetPreferences( category, preferences ) );
	lua_pushboolean( L, ok );
	return 1;
}

int
deletePreferences( lua_State* L )
{
	static const char kFunction[] = "system.deletePreferences()";
	const char* category = CheckWritableCategory( L, kFunction, "delete from" );
	if ( ! category )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "%s argument 2 must be set to an array of preference key strings", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}

	std::vector< const char* > names;
	if ( lua_objlen( L, 2 ) > 0 )
	{
		lua_pushnil( L );
		while ( lua_next( L, 2 ) )
		{
			const char* name = NonEmptyString( L, -1 );
			if ( name )
			{
				// The table keeps the string alive while the names are used.
				names.push_back( name );
			}
			else
			{
				int position = ( LUA_TNUMBER == lua_type( L, -2 ) ) ? (int)lua_tointeger( L, -2 ) : 0;
				LumoraLuaWarning( L, "%s - preference key[%d] must be set to a non-empty string", kFunction, position );
			}
			lua_pop( L, 1 );
		}
	}
	if ( names.empty() )
	{
		LumoraLuaWarning( L, "%s was given an empty preference name array", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}
	MPlatform* platform = Platform( L );
	bool ok = platform && ReportStatus( L, kFunction, platform->DeletePreferences( category, names.data(), (U32)names.size() ) );
	lua_pushboolean( L, ok );
	return 1;
}

int
request( lua_State* L )
{
	const char* action = nullptr;
	if ( lua_gettop( L ) < 1 )
	{
		LumoraLuaError( L, "system.request() expects at least one parameter (action name)" );
	}
	else if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		LumoraLuaError( L, "system.request() expects a string as parameter #1 (got %s)", luaL_typename( L, 1 ) );
	}
	else
	{
		action = lua_tostring( L, 1 );
	}
	MPlatform* platform = Platform( L );
	int options = lua_istable( L, 2 ) ? 2 : 0;
	lua_pushboolean( L, platform && platform->RequestSystem( L, action, options ) );
	return 1;
}

} // namespace

// ----------------------------------------------------------------------------

const void*
LuaLibSystem::GetDirectoryKeyBase()
{
	return kDirectoryKeys;
}

void
LuaLibSystem::PushDirectory( lua_State* L, int directory )
{
	if ( directory < 0 || directory >= kNumDirectories ) { directory = MPlatform::kResourceDir; }
	lua_pushlightuserdata( L, Lua::ConstantHandle( kDirectoryKeys, directory ) );
}

int
LuaLibSystem::ToDirectory( lua_State* L, int index )
{
	return ToDirectoryOrDefault( L, index, MPlatform::kResourceDir );
}

int
LuaLibSystem::ToDirectoryOrDefault( lua_State* L, int index, int defaultDirectory )
{
	if ( ! lua_islightuserdata( L, index ) ) { return defaultDirectory; }
	return Lua::ConstantHandleToIndex( kDirectoryKeys, lua_touserdata( L, index ), kNumDirectories, defaultDirectory );
}

bool
LuaLibSystem::IsWritableDirectory( int directory )
{
	return directory >= 0 && directory < kNumDirectories && 0 != ( ( 0x886 >> directory ) & 1 );
}

const char*
LuaLibSystem::ToFilenameAndBaseDir( lua_State* L, int& index, int& outDirectory )
{
	int type = lua_type( L, index );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return nullptr; }
	const char* filename = lua_tostring( L, index );
	++index;
	outDirectory = MPlatform::kResourceDir;
	if ( lua_islightuserdata( L, index ) )
	{
		outDirectory = ToDirectory( L, index );
		++index;
	}
	return filename;
}

bool
LuaLibSystem::PushPathForTable( lua_State* L, int index, bool& outIsImage )
{
	index = Lua::Normalize( L, index );
	int top = lua_gettop( L );
	if ( ! lua_istable( L, index ) ) { return false; }
	lua_getfield( L, index, "type" );
	if ( LUA_TSTRING == lua_type( L, -1 ) && 0 == strcasecmp( lua_tostring( L, -1 ), "image" ) ) { outIsImage = true; }
	lua_getfield( L, index, "filename" );
	int type = lua_type( L, -1 );
	if ( LUA_TSTRING == type || LUA_TNUMBER == type )
	{
		lua_getfield( L, index, "baseDir" );
		if ( lua_islightuserdata( L, -1 ) && PathForFile( L, lua_gettop( L ) - 2 ) > 0 )
		{
			lua_replace( L, top + 1 );
			lua_settop( L, top + 1 );
			return true;
		}
	}
	lua_settop( L, top );
	return false;
}

int
LuaLibSystem::PathForFile( lua_State* L, int base )
{
	const char* filename = nullptr;
	int nameType = lua_type( L, base + 1 );
	if ( LUA_TSTRING == nameType || LUA_TNUMBER == nameType )
	{
		size_t length = 0;
		filename = lua_tolstring( L, base + 1, &length );
		if ( length > kMaxFileNameLength ) { return 0; }
	}

	int directory = MPlatform::kResourceDir;
	int directoryType = lua_type( L, base + 2 );
	if ( LUA_TLIGHTUSERDATA == directoryType )
	{
		directory = ToDirectory( L, base + 2 );
	}
	else if ( LUA_TNIL != directoryType && LUA_TNONE != directoryType )
	{
		LumoraLuaWarning( L, "system.pathForFile: invalid base directory (expected constant got a %s)",
			lua_typename( L, directoryType ) );
	}

	U32 flags = MPlatform::kDefaultPathFlags;
	if ( LUA_TNONE != lua_type( L, base + 3 ) && lua_toboolean( L, base + 3 ) ) { flags = MPlatform::kTestFileExists; }

	MPlatform* platform = Platform( L );
	String path;
	if ( platform ) { platform->PathForFile( filename, (MPlatform::Directory)directory, flags, path ); }
	if ( path.IsEmpty() )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_pushstring( L, path.GetString() );
	}
	return 1;
}

void
LuaLibSystem::PushTable( lua_State* L )
{
	lua_getglobal( L, "system" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_pushvalue( L, -1 );
		lua_setglobal( L, "system" );
	}
}

void
LuaLibSystem::Open( lua_State* L, Runtime& )
{
	Open( L );
}

void
LuaLibSystem::Open( lua_State* L )
{
	PushTable( L );

	static const luaL_Reg kFunctions[] =
	{
		{ "pathForFile", &pathForFile },
		{ "pathForTable", &pathForTable },
		{ "getTimer", &getTimer },
		{ "openURL", &openURL },
		{ "canOpenURL", &canOpenURL },
		{ "setIdleTimer", &setIdleTimer },
		{ "getIdleTimer", &getIdleTimer },
		{ "getPreference", &getPreference },
		{ "setPreference", &setPreference },
		{ "setPreferences", &setPreferences },
		{ "deletePreference", &deletePreference },
		{ "deletePreferences", &deletePreferences },
		{ "request", &request },
		{ nullptr, nullptr }
	};
	for ( const luaL_Reg* f = kFunctions; f->name; ++f )
	{
		lua_pushcfunction( L, f->func );
		lua_setfield( L, -2, f->name );
	}

	static const struct { const char* name; int directory; } kDirectories[] =
	{
		{ "ResourceDirectory", MPlatform::kResourceDir },
		{ "DocumentsDirectory", MPlatform::kDocumentsDir },
		{ "TemporaryDirectory", MPlatform::kTmpDir },
		{ "CachesDirectory", MPlatform::kCachesDir },
		{ "SystemCachesDirectory", MPlatform::kSystemCachesDir },
		{ "PluginsDirectory", MPlatform::kPluginsDir },
		{ "VirtualTexturesDirectory", MPlatform::kVirtualTexturesDir },
		{ "ApplicationSupportDirectory", MPlatform::kApplicationSupportDir },
	};
	for ( const auto& d : kDirectories )
	{
		PushDirectory( L, d.directory );
		lua_setfield( L, -2, d.name );
	}
	lua_pop( L, 1 );
}

} // namespace Rtt
