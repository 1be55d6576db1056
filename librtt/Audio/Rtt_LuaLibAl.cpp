/*
 * Exposes OpenAL calls to Lua scripts as the "al" table. Each entry is a plain C function wrapped
 * by WithKit, which gets the sound kit and library ready before the call. Functions that read or
 * set a named parameter pass the name through Kind, and so choose the matching al call and the
 * number of Lua values. A kind with no matching call raises a Lua error; faults that OpenAL finds
 * itself stay in its error state, which scripts read through GetError.
 */
#include "Audio/Rtt_LuaLibAl.h"

#include "Audio/Rtt_OpenAL.h"
#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Audio/Rtt_SoundMixer.h"
#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

namespace Rtt
{

// Sorts a parameter name by value type and count only, not by whether it belongs to the listener,
// a source or the global state: AL_POSITION is kFloat3Parameter for listener and source alike. A
// name used with the wrong object may therefore still reach the al call, where OpenAL records an
// error and Lua raises none. A name added here must be placed by its number of values, since the
// callers size their reads by the kind.
LuaLibAl::ParameterKind
LuaLibAl::Kind( int p )
{
	switch ( p )
	{
		// Error codes count as strings because alGetString gives a readable text for them; Get is
		// the one caller with a case for this kind.
		case AL_NONE: case AL_INVALID_NAME: case AL_INVALID_ENUM: case AL_INVALID_VALUE: case AL_INVALID_OPERATION:
		case AL_OUT_OF_MEMORY: case AL_VENDOR: case AL_VERSION: case AL_RENDERER: case AL_EXTENSIONS:
			return kStringParameter;
		case AL_SOURCE_RELATIVE: case AL_LOOPING:
			return kBooleanParameter;
		case AL_BUFFER: case AL_SOURCE_STATE: case AL_BUFFERS_QUEUED: case AL_BUFFERS_PROCESSED: case AL_SOURCE_TYPE:
			return kIntegerParameter;
		case AL_CONE_INNER_ANGLE: case AL_CONE_OUTER_ANGLE: case AL_PITCH: case AL_GAIN: case AL_MIN_GAIN: case AL_MAX_GAIN:
		case AL_REFERENCE_DISTANCE: case AL_ROLLOFF_FACTOR: case AL_CONE_OUTER_GAIN: case AL_MAX_DISTANCE:
		case AL_SEC_OFFSET: case AL_SAMPLE_OFFSET: case AL_BYTE_OFFSET: case AL_DOPPLER_FACTOR: case AL_DOPPLER_VELOCITY:
		case AL_SPEED_OF_SOUND:
			return kFloatParameter;
		case AL_POSITION: case AL_DIRECTION: case AL_VELOCITY:
			return kFloat3Parameter;
		case AL_ORIENTATION:
			return kFloat6Parameter;
		default:
			return kOtherParameter;
	}
}

namespace
{

// Raised by Listener and Source alike; kGetError serves Get, GetListener and GetSource.
const char kSetError[] = "Unhandled parameter type for alSource*";
const char kGetError[] = "Unhandled parameter type for alGetSource*";

ALenum Param( lua_State* L, int index ) { return (ALenum)Rtt_LuaToInt32( L, index ); }
ALint Int( lua_State* L, int index ) { return (ALint)Rtt_LuaToInt32( L, index ); }
// lua_tonumber gives 0 for a missing or non-numeric argument, so al.Listener( al.POSITION, 1 )
// sets 1, 0, 0 and raises no error.
ALfloat Float( lua_State* L, int index ) { return Rtt_ToFloat( lua_tonumber( L, index ) ); }
ALuint SourceName( lua_State* L, int index ) { return (ALuint)Rtt_LuaToUInt32( L, index ); }

// Every function starts the sound kit first, as the audio library does: the al calls act
// on the kit's context, which exists only once the kit runs. The sound library is opened
// here too (there may be no player); without it the calls act on nothing, as they do when
// no context exists. A change takes effect at the time it is made (SoundMixer::CatchUp).
template < lua_CFunction F >
int
WithKit( lua_State* L )
{
	// F is a template argument, not a runtime one, so each instance is itself a lua_CFunction and
	// can stand in a luaL_Reg table without upvalues. The steps here must precede F, because F
	// calls the al functions at once.
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetExistingInstance();
	if ( player ) { player->EnsureInitialized(); }
	OpenAL::Load();
	SoundMixer::CatchUp();
	return F( L );
}

// Pushes the values in array order and answers how many, which the caller returns straight to Lua
// as its result count.
int
PushFloats( lua_State* L, const ALfloat* values, int count )
{
	for ( int i = 0; i < count; i++ ) { lua_pushnumber( L, values[i] ); }
	return count;
}

int
PushInts( lua_State* L, const ALint* values, int count )
{
	for ( int i = 0; i < count; i++ ) { lua_pushinteger( L, values[i] ); }
	return count;
}

int Enable( lua_State* L ) { alEnable( Param( L, 1 ) ); return 0; }
int Disable( lua_State* L ) { alDisable( Param( L, 1 ) ); return 0; }
int IsEnabled( lua_State* L ) { lua_pushboolean( L, alIsEnabled( Param( L, 1 ) ) ); return 1; }

int
Get( lua_State* L )
{
	ALenum p = Param( L, 1 );
	// The arrays start at zero so that a script gets zeros, not stray memory, when OpenAL writes
	// nothing, as happens for a name it rejects. Six floats cover the largest kind.
	ALint ints[3] = { 0, 0, 0 };
	ALfloat floats[6] = { 0, 0, 0, 0, 0, 0 };
	switch ( LuaLibAl::Kind( p ) )
	{
		case LuaLibAl::kBooleanParameter: lua_pushboolean( L, alGetBoolean( p ) ); return 1;
		case LuaLibAl::kIntegerParameter: lua_pushinteger( L, alGetInteger( p ) ); return 1;
		case LuaLibAl::kFloatParameter: lua_pushnumber( L, alGetFloat( p ) ); return 1;
		case LuaLibAl::kInteger3Parameter: alGetIntegerv( p, ints ); return PushInts( L, ints, 3 );
		case LuaLibAl::kFloat3Parameter: alGetFloatv( p, floats ); return PushFloats( L, floats, 3 );
		case LuaLibAl::kFloat6Parameter: alGetFloatv( p, floats ); return PushFloats( L, floats, 6 );
		case LuaLibAl::kStringParameter:
		{
			const ALchar* text = alGetString( p );
			if ( text ) { lua_pushstring( L, text ); }
			else { lua_pushnil( L ); }
			return 1;
		}
		default: return luaL_error( L, kGetError );
	}
}

// alGetError also resets the state it reports, so a second call in a row answers NO_ERROR unless
// something failed in between.
int GetError( lua_State* L ) { lua_pushinteger( L, alGetError() ); return 1; }
int IsExtensionPresent( lua_State* L ) { lua_pushboolean( L, alIsExtensionPresent( luaL_checkstring( L, 1 ) ) ); return 1; }
int GetEnumValue( lua_State* L ) { lua_pushinteger( L, alGetEnumValue( luaL_checkstring( L, 1 ) ) ); return 1; }

int
Listener( lua_State* L )
{
	ALenum p = Param( L, 1 );
	switch ( LuaLibAl::Kind( p ) )
	{
		case LuaLibAl::kBooleanParameter:
		case LuaLibAl::kIntegerParameter: alListeneri( p, Int( L, 2 ) ); return 0;
		case LuaLibAl::kFloatParameter: alListenerf( p, Float( L, 2 ) ); return 0;
		case LuaLibAl::kInteger3Parameter: alListener3i( p, Int( L, 2 ), Int( L, 3 ), Int( L, 4 ) ); return 0;
		case LuaLibAl::kFloat3Parameter: alListener3f( p, Float( L, 2 ), Float( L, 3 ), Float( L, 4 ) ); return 0;
		case LuaLibAl::kFloat6Parameter:
		{
			ALfloat v[6];
			// Arguments 2 to 7 fill the vector; for AL_ORIENTATION OpenAL takes the first three as
			// the "at" direction and the last three as "up".
			for ( int i = 0; i < 6; i++ ) { v[i] = Float( L, 2 + i ); }
			alListenerfv( p, v );
			return 0;
		}
		default: return luaL_error( L, kSetError );
	}
}

int
GetListener( lua_State* L )
{
	ALenum p = Param( L, 1 );
	ALint ints[3] = { 0, 0, 0 };
	ALfloat floats[6] = { 0, 0, 0, 0, 0, 0 };
	switch ( LuaLibAl::Kind( p ) )
	{
		case LuaLibAl::kBooleanParameter: alGetListeneri( p, ints ); lua_pushboolean( L, ints[0] ); return 1;
		case LuaLibAl::kIntegerParameter: alGetListeneri( p, ints ); return PushInts( L, ints, 1 );
		case LuaLibAl::kFloatParameter: alGetListenerf( p, floats ); return PushFloats( L, floats, 1 );
		case LuaLibAl::kInteger3Parameter: alGetListeneriv( p, ints ); return PushInts( L, ints, 3 );
		case LuaLibAl::kFloat3Parameter: alGetListenerfv( p, floats ); return PushFloats( L, floats, 3 );
		case LuaLibAl::kFloat6Parameter: alGetListenerfv( p, floats ); return PushFloats( L, floats, 6 );
		default: return luaL_error( L, kGetError );
	}
}

int
Source( lua_State* L )
{
	// Argument 1 is the source and 2 the parameter, so values start at 3. There is no six-value
	// case: AL_ORIENTATION belongs to the listener and ends in the Lua error.
	ALuint s = SourceName( L, 1 );
	ALenum p = Param( L, 2 );
	switch ( LuaLibAl::Kind( p ) )
	{
		// AL_LOOPING is set with an integer, al.TRUE or al.FALSE, although GetSource answers a Lua
		// boolean for it.
		case LuaLibAl::kBooleanParameter:
		case LuaLibAl::kIntegerParameter: alSourcei( s, p, Int( L, 3 ) ); return 0;
		case LuaLibAl::kFloatParameter: alSourcef( s, p, Float( L, 3 ) ); return 0;
		case LuaLibAl::kInteger3Parameter: alSource3i( s, p, Int( L, 3 ), Int( L, 4 ), Int( L, 5 ) ); return 0;
		case LuaLibAl::kFloat3Parameter: alSource3f( s, p, Float( L, 3 ), Float( L, 4 ), Float( L, 5 ) ); return 0;
		default: return luaL_error( L, kSetError );
	}
}

int
GetSource( lua_State* L )
{
	ALuint s = SourceName( L, 1 );
	ALenum p = Param( L, 2 );
	ALint ints[3] = { 0, 0, 0 };
	// Three floats are enough here, since a six-value kind goes to the default branch and is never
	// read into the array.
	ALfloat floats[3] = { 0, 0, 0 };
	switch ( LuaLibAl::Kind( p ) )
	{
		case LuaLibAl::kBooleanParameter: alGetSourcei( s, p, ints ); lua_pushboolean( L, ints[0] ); return 1;
		case LuaLibAl::kIntegerParameter: alGetSourcei( s, p, ints ); return PushInts( L, ints, 1 );
		case LuaLibAl::kFloatParameter: alGetSourcef( s, p, floats ); return PushFloats( L, floats, 1 );
		case LuaLibAl::kInteger3Parameter: alGetSourceiv( s, p, ints ); return PushInts( L, ints, 3 );
		case LuaLibAl::kFloat3Parameter: alGetSourcefv( s, p, floats ); return PushFloats( L, floats, 3 );
		default: return luaL_error( L, kGetError );
	}
}

// Range checks are left to OpenAL: a negative factor is not applied but recorded as
// AL_INVALID_VALUE for GetError.
int DopplerFactor( lua_State* L ) { alDopplerFactor( Float( L, 1 ) ); return 0; }
int DopplerVelocity( lua_State* L ) { alDopplerVelocity( Float( L, 1 ) ); return 0; }
int SpeedOfSound( lua_State* L ) { alSpeedOfSound( Float( L, 1 ) ); return 0; }
int DistanceModel( lua_State* L ) { alDistanceModel( Param( L, 1 ) ); return 0; }

} // namespace

int
LuaLibAl::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] = {
		{ "Enable", WithKit< Enable > }, { "Disable", WithKit< Disable > }, { "IsEnabled", WithKit< IsEnabled > },
		{ "Get", WithKit< Get > }, { "GetError", WithKit< GetError > },
		{ "IsExtensionPresent", WithKit< IsExtensionPresent > }, { "GetEnumValue", WithKit< GetEnumValue > },
		{ "Listener", WithKit< Listener > }, { "GetListener", WithKit< GetListener > }, { "Source", WithKit< Source > },
		{ "GetSource", WithKit< GetSource > }, { "DopplerFactor", WithKit< DopplerFactor > },
		{ "DopplerVelocity", WithKit< DopplerVelocity > }, { "SpeedOfSound", WithKit< SpeedOfSound > },
		{ "DistanceModel", WithKit< DistanceModel > }, { nullptr, nullptr } };
	// Creates or reuses the global table and leaves it on the stack, where the constants below are
	// added to it. The pair of nulls in kFunctions marks the end of the list.
	luaL_register( L, "al", kFunctions );

	// ILLEGAL_COMMAND and INVALID_OPERATION are two names for one value, so scripts may compare an
	// error with either.
	static const struct { const char* name; int value; } kConstants[] = {
		{ "INVALID", -1 }, { "NONE", AL_NONE }, { "FALSE", AL_FALSE }, { "TRUE", AL_TRUE },
		{ "SOURCE_RELATIVE", AL_SOURCE_RELATIVE }, { "CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE },
		{ "CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE }, { "PITCH", AL_PITCH }, { "POSITION", AL_POSITION },
		{ "DIRECTION", AL_DIRECTION }, { "VELOCITY", AL_VELOCITY }, { "LOOPING", AL_LOOPING }, { "BUFFER", AL_BUFFER },
		{ "GAIN", AL_GAIN }, { "MIN_GAIN", AL_MIN_GAIN }, { "MAX_GAIN", AL_MAX_GAIN }, { "ORIENTATION", AL_ORIENTATION },
		{ "SOURCE_STATE", AL_SOURCE_STATE }, { "INITIAL", AL_INITIAL }, { "PLAYING", AL_PLAYING }, { "PAUSED", AL_PAUSED },
		{ "STOPPED", AL_STOPPED }, { "BUFFERS_QUEUED", AL_BUFFERS_QUEUED }, { "BUFFERS_PROCESSED", AL_BUFFERS_PROCESSED },
		{ "SEC_OFFSET", AL_SEC_OFFSET }, { "SAMPLE_OFFSET", AL_SAMPLE_OFFSET }, { "BYTE_OFFSET", AL_BYTE_OFFSET },
		{ "SOURCE_TYPE", AL_SOURCE_TYPE }, { "STATIC", AL_STATIC }, { "STREAMING", AL_STREAMING },
		{ "UNDETERMINED", AL_UNDETERMINED }, { "FORMAT_MONO8", AL_FORMAT_MONO8 }, { "FORMAT_MONO16", AL_FORMAT_MONO16 },
		{ "FORMAT_STEREO8", AL_FORMAT_STEREO8 }, { "FORMAT_STEREO16", AL_FORMAT_STEREO16 },
		{ "REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE }, { "ROLLOFF_FACTOR", AL_ROLLOFF_FACTOR },
		{ "CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN }, { "MAX_DISTANCE", AL_MAX_DISTANCE }, { "FREQUENCY", AL_FREQUENCY },
		{ "BITS", AL_BITS }, { "CHANNELS", AL_CHANNELS }, { "SIZE", AL_SIZE }, { "NO_ERROR", AL_NO_ERROR },
		{ "INVALID_NAME", AL_INVALID_NAME }, { "ILLEGAL_ENUM", AL_INVALID_ENUM }, { "INVALID_VALUE", AL_INVALID_VALUE },
		{ "ILLEGAL_COMMAND", AL_INVALID_OPERATION }, { "INVALID_OPERATION", AL_INVALID_OPERATION },
		{ "OUT_OF_MEMORY", AL_OUT_OF_MEMORY }, { "VENDOR", AL_VENDOR }, { "VERSION", AL_VERSION },
		{ "RENDERER", AL_RENDERER }, { "EXTENSIONS", AL_EXTENSIONS }, { "DOPPLER_FACTOR", AL_DOPPLER_FACTOR },
		{ "DOPPLER_VELOCITY", AL_DOPPLER_VELOCITY }, { "SPEED_OF_SOUND", AL_SPEED_OF_SOUND },
		{ "DISTANCE_MODEL", AL_DISTANCE_MODEL }, { "INVERSE_DISTANCE", AL_INVERSE_DISTANCE },
		{ "INVERSE_DISTANCE_CLAMPED", AL_INVERSE_DISTANCE_CLAMPED }, { "LINEAR_DISTANCE", AL_LINEAR_DISTANCE },
		{ "LINEAR_DISTANCE_CLAMPED", AL_LINEAR_DISTANCE_CLAMPED }, { "EXPONENT_DISTANCE", AL_EXPONENT_DISTANCE },
		{ "EXPONENT_DISTANCE_CLAMPED", AL_EXPONENT_DISTANCE_CLAMPED }, { nullptr, 0 } };
	// The null name stops the loop. The pushed value sits at -1 and the table at -2; lua_setfield
	// pops the value, so the table is on top again for the next round.
	for ( int i = 0; kConstants[i].name; i++ )
	{
		lua_pushinteger( L, kConstants[i].value );
		lua_setfield( L, -2, kConstants[i].name );
	}
	lua_pushliteral( L, "1.1" );
	lua_setfield( L, -2, "_VERSION" );
	// The table is still on the stack and becomes the one result.
	return 1;
}

} // namespace Rtt
