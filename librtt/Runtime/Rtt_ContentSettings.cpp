/*
 * Turns a Lua content table into plain fields. Reset sets the defaults, and the two Read methods
 * each overwrite their own group of fields, so neither depends on the other having run. A table
 * index that is relative to the stack top is made absolute first, then the typed helpers fetch one
 * key at a time and pop what they pushed. A value that is missing or of the wrong type ends as a
 * default rather than an error.
 */
#include "Runtime/Rtt_ContentSettings.h"

#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

#include <algorithm>
#include <strings.h>

namespace Rtt
{

namespace
{

// Pushes t[key] without metamethods.
void
RawField( lua_State* L, int index, const char* key )
{
	// The key goes on the stack before index is used, so index must not be relative to the top: -1
	// would now name the key.
	lua_pushstring( L, key );
	lua_rawget( L, index );
}

S32
IntegerField( lua_State* L, int index, const char* key )
{
	RawField( L, index, key );
	// lua_isnumber also accepts numeric strings, so "60" reads as 60, while a missing key gives 0.
	S32 value = lua_isnumber( L, -1 ) ? Rtt_ToInt32( lua_tonumber( L, -1 ) ) : 0;
	lua_pop( L, 1 );
	return value;
}

bool
BooleanField( lua_State* L, int index, const char* key )
{
	RawField( L, index, key );
	// Lua truth applies: nil and false give false, but 0 and "" give true.
	bool value = lua_toboolean( L, -1 );
	lua_pop( L, 1 );
	return value;
}

// The string at key ("" when it is not a string).
std::string
StringField( lua_State* L, int index, const char* key )
{
	RawField( L, index, key );
	// Copied before the pop, since Lua keeps the characters alive only while the value is
	// reachable.
	std::string value = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : "";
	lua_pop( L, 1 );
	return value;
}

// The position of s among names (compared without regard to case), or fallback.
int
Choose( const std::string& s, const char* const* names, const int* values, int count, int fallback )
{
	for ( int i = 0; i < count; i++ )
	{
		if ( 0 == strcasecmp( s.c_str(), names[i] ) ) { return values[i]; }
	}
	return fallback;
}

} // namespace

void
ContentSettings::Reset()
{
	fps = 30;
	exitOnError = false;
	multisample = false;
	audioPlayFrequency = 0;
	width = 0;
	height = 0;
	scaleMode = kScaleNone;
	xAlign = 0;
	yAlign = 0;
	v1Compatibility = false;
	shaderPrecision.clear();
	shaderPrecisions.clear();
	imageSuffixes.clear();
	orientation = 1;
}

void
ContentSettings::ReadRuntimeKeys( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) ) { return; }
	// With five values on the stack, -1 becomes 5 + (-1) + 1 = 5; pseudo-indices such as the
	// registry stay as they are.
	index = ( index < 0 && index > LUA_REGISTRYINDEX ) ? lua_gettop( L ) + index + 1 : index;

	multisample = BooleanField( L, index, "multisample" );
	fps = ( 60 == IntegerField( L, index, "fps" ) ) ? 60 : 30;
	exitOnError = BooleanField( L, index, "exitOnError" );
	audioPlayFrequency = IntegerField( L, index, "audioPlayFrequency" );
}

void
ContentSettings::ReadDisplayKeys( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) ) { return; }
	index = ( index < 0 && index > LUA_REGISTRYINDEX ) ? lua_gettop( L ) + index + 1 : index;

	shaderPrecision.clear();
	shaderPrecisions.clear();
	RawField( L, index, "shaderPrecision" );
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		shaderPrecision = lua_tostring( L, -1 );
	}
	else if ( lua_istable( L, -1 ) )
	{
		// The table's fixed position, because lua_next keeps a key and a value above it.
		int t = lua_gettop( L );
		lua_pushnil( L );
		while ( lua_next( L, t ) )
		{
			// Only string keys and values: lua_tostring on a number key would confuse lua_next.
			if ( LUA_TSTRING == lua_type( L, -2 ) && LUA_TSTRING == lua_type( L, -1 ) )
			{
				shaderPrecisions.emplace_back( lua_tostring( L, -2 ), lua_tostring( L, -1 ) );
			}
			// Drops the value but leaves the key, from which lua_next continues.
			lua_pop( L, 1 );
		}
		// lua_next visits keys in no defined order; sorting by type, then precision, makes the
		// result repeatable.
		std::sort( shaderPrecisions.begin(), shaderPrecisions.end() );
	}
	lua_pop( L, 1 );

	width = IntegerField( L, index, "width" );
	height = IntegerField( L, index, "height" );
	v1Compatibility = ( 0 != IntegerField( L, index, "graphicsCompatibility" ) );

	static const char* const kScaleNames[] = { "zoomEven", "zoomStretch", "letterbox", "adaptive" };
	static const int kScaleValues[] = { kZoomEven, kZoomStretch, kLetterbox, kAdaptive };
	scaleMode = (U8)Choose( StringField( L, index, "scale" ), kScaleNames, kScaleValues, 4, kScaleNone );

	imageSuffixes.clear();
	xAlign = 0;
	yAlign = 0;
	if ( width > 0 && height > 0 )
	{
		// Reached for a missing or unknown scale name alike; without a positive size the mode
		// stays kScaleNone.
		if ( kScaleNone == scaleMode ) { scaleMode = kZoomStretch; }

		RawField( L, index, "imageSuffix" );
		if ( lua_istable( L, -1 ) )
		{
			int t = lua_gettop( L );
			lua_pushnil( L );
			while ( lua_next( L, t ) )
			{
				// Stricter than IntegerField: a scale written as the string "2" is skipped.
				if ( LUA_TSTRING == lua_type( L, -2 ) && LUA_TNUMBER == lua_type( L, -1 ) )
				{
					imageSuffixes.push_back( ImageSuffix{ lua_tostring( L, -2 ), lua_tonumber( L, -1 ) } );
				}
				lua_pop( L, 1 );
			}
			std::stable_sort( imageSuffixes.begin(), imageSuffixes.end(),
				[]( const ImageSuffix& a, const ImageSuffix& b ) { return a.scale < b.scale; } );
		}
		lua_pop( L, 1 );

		static const char* const kXNames[] = { "left", "center", "right" };
		static const char* const kYNames[] = { "top", "center", "bottom" };
		static const int kAlignValues[] = { -1, 0, 1 };
		xAlign = (S8)Choose( StringField( L, index, "xAlign" ), kXNames, kAlignValues, 3, 0 );
		yAlign = (S8)Choose( StringField( L, index, "yAlign" ), kYNames, kAlignValues, 3, 0 );
	}
}

} // namespace Rtt
