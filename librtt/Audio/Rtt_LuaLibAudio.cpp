/*
 * Gives Lua scripts the "audio" table, whose functions read their arguments, ask the shared player
 * or the audio session, and push the answer. Channels count from 1 in Lua and from 0 in the
 * player, so they are shifted by one on the way in and back on the way out. Sounds travel as light
 * userdata holding the player's own pointer and are checked with the player before use. When the
 * player is missing, the loaders answer nil and the other functions that need it answer nothing.
 * Keys the table lacks, such as the channel counts, are answered by Index.
 */
#include "Audio/Rtt_LuaLibAudio.h"

#include "Audio/Rtt_AudioSessionProperties.h"
#include "Audio/Rtt_LuaLibAl.h"
#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_String.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

typedef PlatformOpenALPlayer::SoundData SoundData;

// The shared player; without one, a warning naming the function.
PlatformOpenALPlayer*
Player( lua_State* L, const char* function )
{
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetExistingInstance();
	if ( ! player ) { LumoraLuaWarning( L, "%s() called with no valid audio player", function ); }
	return player;
}

int
CheckInt( lua_State* L, int index )
{
	return Rtt_LuaCheckInt32( L, index );
}

int
ToIntAt( lua_State* L, int index )
{
	return Rtt_LuaToInt32( L, index );
}

// The kit's channel (from 0) of a Lua channel number (from 1), saturated: 0 and below give
// negative channels (all, where a call acts on all), whatever their size.
int
KitChannel( lua_Number n )
{
	int channel = Rtt_ToInt32( n );
	// The smallest int is left as it is, since taking 1 from it would overflow. Otherwise 3 gives
	// 2, 0 gives -1 and -1 gives -2.
	return channel > std::numeric_limits< int >::min() ? channel - 1 : channel;
}

// Raises the invalid-sound error for a handle the player does not know.
SoundData*
CheckSound( lua_State* L, PlatformOpenALPlayer& player, void* p, const char* function )
{
	// Handles come back from scripts as bare pointers, so one is used only after the player has
	// recognised it. luaL_error does not return, hence the cast below is reached only with a known
	// sound.
	if ( ! p || ! player.IsValidSound( p ) )
	{
		luaL_error( L, "Warning: %s: invalid sound object %p (previously disposed?)\n", function, p );
	}
	return static_cast< SoundData* >( p );
}

// An integer field of the table at index, read only when it is a number.
bool
NumberField( lua_State* L, int index, const char* key, int& out )
{
	lua_getfield( L, index, key );
	// lua_isnumber also accepts a string that reads as a number, such as "500". When the field is
	// unfit, out keeps its value, which is how the callers' defaults survive.
	bool found = ! lua_isnil( L, -1 ) && lua_isnumber( L, -1 );
	if ( found ) { out = ToIntAt( L, -1 ); }
	lua_pop( L, 1 );
	return found;
}

// The channel selector of the table at index: channel - 1, replaced by the channel of source.
int
ReadSelector( lua_State* L, int index, PlatformOpenALPlayer& player )
{
	int channel = -1;
	lua_getfield( L, index, "channel" );
	if ( lua_isnumber( L, -1 ) ) { channel = KitChannel( lua_tonumber( L, -1 ) ); }
	lua_pop( L, 1 );
	lua_getfield( L, index, "source" );
	if ( lua_isnumber( L, -1 ) )
	{
		// A source wins over a channel in the same table, even when it is 0: { channel = 3 } gives
		// 2, while { channel = 3, source = 0 } gives -1.
		U32 source = Rtt_LuaToUInt32( L, -1 );
		channel = source > 0 ? player.GetChannelFromSource( source ) : -1;
	}
	lua_pop( L, 1 );
	return channel;
}

// The channel meant by the argument at index for pause and resume: a selector table, else
// the integer - 1 (nil, 0 and non-numbers: all).
int
ChannelArgument( lua_State* L, int index, PlatformOpenALPlayer& player )
{
	if ( lua_istable( L, index ) ) { return ReadSelector( L, index, player ); }
	return KitChannel( lua_tonumber( L, index ) );
}

int
PushCount( lua_State* L, int count )
{
	// Negative answers from the player become 0, so a script cannot tell a failure from no channel
	// being affected.
	lua_pushinteger( L, count < 0 ? 0 : count );
	return 1;
}

// The file path of a load: name at 1, an optional directory constant at 2.
bool
ResolvePath( lua_State* L, String& path )
{
	const char* name = lua_tostring( L, 1 );
	int directory = MPlatform::kResourceDir;
	// An argument 2 that is not light userdata, such as the options table of loadStream, leaves
	// the resource directory in force.
	if ( lua_islightuserdata( L, 2 ) ) { directory = LuaLibSystem::ToDirectory( L, 2 ); }
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( ! runtime || ! name ) { return false; }
	runtime->Platform().PathForFile( name, (MPlatform::Directory)directory, MPlatform::kDefaultPathFlags, path );
	return ! path.IsEmpty();
}

int
loadSound( lua_State* L )
{
	// lua_type, unlike lua_isstring, refuses numbers. A name that is no string gets nil without a
	// warning; a load that fails gets nil with one.
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		lua_pushnil( L );
		return 1;
	}
	PlatformOpenALPlayer* player = Player( L, "audio.loadSound" );
	String path;
	SoundData* data = ( player && ResolvePath( L, path ) ) ? player->LoadSound( path.GetString() ) : nullptr;
	if ( ! data )
	{
		LumoraLuaWarning( L, "audio.loadSound() failed to create sound '%s'", lua_tostring( L, 1 ) );
		lua_pushnil( L );
		return 1;
	}
	// Light userdata has no finalizer: Lua's garbage collector does not release the sound when the
	// script drops the handle. audio.dispose is the script's means of doing so.
	lua_pushlightuserdata( L, data );
	return 1;
}

int
loadStream( lua_State* L )
{
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		lua_pushnil( L );
		return 1;
	}
	PlatformOpenALPlayer* player = Player( L, "audio.loadStream" );
	String path;
	bool resolved = player && ResolvePath( L, path );
	// The directory is optional, so the options table moves from argument 3 to 2 when it is left
	// out. Sizes that the options do not give go to the player as 0.
	int options = lua_islightuserdata( L, 2 ) ? 3 : 2;
	int sizes[4] = { 0, 0, 0, 0 };
	if ( lua_istable( L, options ) )
	{
		const char* keys[4] = { "bufferSize", "maxQueueBuffers", "startupBuffers", "buffersQueuedPerUpdate" };
		for ( int i = 0; i < 4; i++ ) { NumberField( L, options, keys[i], sizes[i] ); }
	}
	SoundData* data = resolved ? player->LoadStream( path.GetString(), sizes[0], sizes[1], sizes[2], sizes[3] ) : nullptr;
	if ( ! data )
	{
		LumoraLuaWarning( L, "audio.loadStream() failed to create stream '%s'", lua_tostring( L, 1 ) );
		lua_pushnil( L );
		return 1;
	}
	lua_pushlightuserdata( L, data );
	return 1;
}

int
dispose( lua_State* L )
{
	// Anything but a handle is ignored without a word; a handle the player does not know raises
	// the error in CheckSound.
	if ( ! lua_islightuserdata( L, 1 ) ) { return 0; }
	PlatformOpenALPlayer* player = Player( L, "audio.dispose" );
	if ( ! player ) { return 0; }
	player->Dispose( CheckSound( L, *player, lua_touserdata( L, 1 ), "audio.dispose" ) );
	return 0;
}

int
play( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.play" );
	if ( ! player ) { return 0; }
	SoundData* data = nullptr;
	if ( lua_islightuserdata( L, 1 ) ) { data = CheckSound( L, *player, lua_touserdata( L, 1 ), "audio.playChannelTimed" ); }

	// These values go to the player unchanged when the options table is missing or silent on them.
	// A channel of -1 names none in particular.
	int channel = -1, loops = 0, duration = -1, fade = 0;
	int ref = LUA_REFNIL;
	if ( lua_istable( L, 2 ) )
	{
		channel = ReadSelector( L, 2, *player );
		NumberField( L, 2, "loops", loops );
		NumberField( L, 2, "duration", duration );
		NumberField( L, 2, "fadein", fade );
		// Both spellings are read, and fadeIn comes second, so it wins when a table has both.
		NumberField( L, 2, "fadeIn", fade );
		lua_getfield( L, 2, "onComplete" );
		if ( lua_isfunction( L, -1 ) )
		{
			// luaL_ref stores the function in the registry, which keeps it from being collected,
			// and pops it; the other branch pops by itself, so both leave the stack level. Without
			// a function, ref stays LUA_REFNIL.
			ref = luaL_ref( L, LUA_REGISTRYINDEX );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
	// A negative channel number names no channel: refused as one above the last is. (Taken
	// on, -1 would reach the mixer as -2, its "any system channel", and play out of sight.)
	int used = -1;
	// { channel = -1 } arrives as -2 and is refused, while { channel = 0 } arrives as -1 and goes
	// through. On refusal the player never receives ref, so it is released here, or the function
	// would stay in the registry; luaL_unref ignores LUA_REFNIL.
	if ( channel < -1 ) { luaL_unref( L, LUA_REGISTRYINDEX, ref ); }
	else { used = player->PlayWithListener( L, channel, data, loops, fade, duration, ref ); }
	// A refusal leaves used at -1, which gives the script 0 and 0; the player's channel 4 is
	// answered as 5 with its source.
	lua_pushinteger( L, used + 1 );
	lua_pushinteger( L, used >= 0 ? (lua_Integer)player->GetSourceFromChannel( used ) : 0 );
	return 2;
}

int
pause( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.pause" );
	if ( ! player ) { return 0; }
	return PushCount( L, player->PauseChannel( ChannelArgument( L, 1, *player ) ) );
}

int
resume( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.resume" );
	if ( ! player ) { return 0; }
	return PushCount( L, player->ResumeChannel( ChannelArgument( L, 1, *player ) ) );
}

// The channel of a stop-like argument at index, or -2 after a warning (answer 0) and -3
// after an error (answer nothing). messages: the 0/negative warning, the nil warning and
// the type error.
int
StopTarget( lua_State* L, int index, PlatformOpenALPlayer& player, const char* const messages[3] )
{
	// Stricter than ChannelArgument: the player takes -1 as all channels, so a 0, a negative
	// number or an empty selector must not slip through as -1 and halt everything. The type comes
	// from lua_type, so even a numeric string such as "3" ends in the type error.
	switch ( lua_type( L, index ) )
	{
		case LUA_TTABLE:
		{
			int channel = ReadSelector( L, index, player );
			if ( channel >= 0 ) { return channel; }
			LumoraLuaWarning( L, "%s", messages[0] );
			return -2;
		}
		case LUA_TNUMBER:
		{
			int value = ToIntAt( L, index );
			if ( value > 0 ) { return value - 1; }
			LumoraLuaWarning( L, "%s", messages[0] );
			return -2;
		}
		case LUA_TNIL:
			LumoraLuaWarning( L, "%s", messages[1] );
			return -2;
		default:
			LumoraLuaError( L, "%s", messages[2] );
			return -3;
	}
}

int
stop( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.stop" );
	if ( ! player ) { return 0; }
	// Only the call with no arguments halts all channels. audio.stop( nil ) has one argument, so
	// it goes on to StopTarget and gets the nil warning.
	if ( 0 == lua_gettop( L ) ) { return PushCount( L, player->HaltChannel( -1 ) ); }
	static const char* const kMessages[3] = {
		"audio.stop() called with 0, negative, or no channel/source. To stop all channels, call audio.stop() with no parameters",
		"audio.stop() called with nil. To stop all channels, call audio.stop() with no parameters",
		"audio.stop() called with unexpected parameter type" };
	int channel = StopTarget( L, 1, *player, kMessages );
	if ( -3 == channel ) { return 0; }
	return PushCount( L, -2 == channel ? 0 : player->HaltChannel( channel ) );
}

int
stopWithDelay( lua_State* L )
{
	int ms = CheckInt( L, 1 );
	PlatformOpenALPlayer* player = Player( L, "audio.stopWithDelay" );
	if ( ! player ) { return 0; }
	int channel = -1;
	// With the delay alone, channel stays -1 and the expiry is set for all channels. An explicit
	// nil counts as a second argument, so it is warned about rather than taken as all.
	if ( 2 == lua_gettop( L ) )
	{
		static const char* const kMessages[3] = {
			"audio.stopWithDelay() called with 0, negative, or no channel/source. To stop all channels, call audio.stopWithDelay() with no parameters",
			"audio.stopWithDelay() called with nil. To stop all channels, call audio.stopWithDelay() with no second parameter",
			"audio.stopWithDelay() called with unexpected second parameter type" };
		channel = StopTarget( L, 2, *player, kMessages );
		if ( -3 == channel ) { return 0; }
		if ( -2 == channel ) { return PushCount( L, 0 ); }
	}
	return PushCount( L, player->ExpireChannel( channel, ms ) );
}

// The channel of a volume setter (exactly two arguments, a table second) or getter (exactly
// one table argument); -1 (all) otherwise.
int
VolumeChannel( lua_State* L, PlatformOpenALPlayer& player, int arguments, int index )
{
	if ( arguments == lua_gettop( L ) && lua_istable( L, index ) ) { return ReadSelector( L, index, player ); }
	return -1;
}

bool
IsChannelVolumeCall( lua_State* L, int arguments, int index )
{
	// setVolume and getVolume need this test and not just a channel number: a table without a
	// channel still goes to the channel calls, with -1, while no table means the master volume.
	return arguments == lua_gettop( L ) && lua_istable( L, index );
}

int
setVolume( lua_State* L )
{
	float volume = Rtt_ToFloat( luaL_checknumber( L, 1 ) );
	PlatformOpenALPlayer* player = Player( L, "audio.setVolume" );
	if ( ! player ) { return 0; }
	// setVolume( 0.5 ) sets the master volume; setVolume( 0.5, { channel = 2 } ) sets the player's
	// channel 1.
	bool ok = IsChannelVolumeCall( L, 2, 2 ) ? player->SetVolumeChannel( ReadSelector( L, 2, *player ), volume )
		: player->SetMasterVolume( volume );
	lua_pushboolean( L, ok );
	return 1;
}

int
getVolume( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.getVolume" );
	if ( ! player ) { return 0; }
	float volume = IsChannelVolumeCall( L, 1, 1 ) ? player->GetVolumeChannel( ReadSelector( L, 1, *player ) )
		: player->GetMasterVolume();
	lua_pushnumber( L, volume );
	return 1;
}

int
setMaxVolume( lua_State* L )
{
	float volume = Rtt_ToFloat( luaL_checknumber( L, 1 ) );
	PlatformOpenALPlayer* player = Player( L, "audio.setMaxVolume" );
	if ( ! player ) { return 0; }
	// There is no master form here: without a selector table the player gets -1.
	lua_pushboolean( L, player->SetMaxVolumeChannel( VolumeChannel( L, *player, 2, 2 ), volume ) );
	return 1;
}

int
getMaxVolume( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.getMaxVolume" );
	if ( ! player ) { return 0; }
	lua_pushnumber( L, player->GetMaxVolumeChannel( VolumeChannel( L, *player, 1, 1 ) ) );
	return 1;
}

int
setMinVolume( lua_State* L )
{
	float volume = Rtt_ToFloat( luaL_checknumber( L, 1 ) );
	PlatformOpenALPlayer* player = Player( L, "audio.setMinVolume" );
	if ( ! player ) { return 0; }
	lua_pushboolean( L, player->SetMinVolumeChannel( VolumeChannel( L, *player, 2, 2 ), volume ) );
	return 1;
}

int
getMinVolume( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.getMinVolume" );
	if ( ! player ) { return 0; }
	lua_pushnumber( L, player->GetMinVolumeChannel( VolumeChannel( L, *player, 1, 1 ) ) );
	return 1;
}

// The selector and time of a fade's options (all channels and 1000 ms by default).
void
FadeOptions( lua_State* L, PlatformOpenALPlayer& player, int& channel, int& ms )
{
	// Both are set before the table is looked at, so fadeOut and fade can pass in uninitialised
	// variables.
	channel = -1;
	ms = 1000;
	if ( lua_istable( L, 1 ) )
	{
		channel = ReadSelector( L, 1, player );
		NumberField( L, 1, "time", ms );
	}
}

int
fadeOut( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.fadeOut" );
	if ( ! player ) { return 0; }
	int channel, ms;
	FadeOptions( L, *player, channel, ms );
	return PushCount( L, player->FadeOutChannel( channel, ms ) );
}

int
fade( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.fade" );
	if ( ! player ) { return 0; }
	int channel, ms;
	FadeOptions( L, *player, channel, ms );
	// Without a volume in the options the fade goes to 0.
	float volume = 0.0f;
	if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "volume" );
		if ( lua_isnumber( L, -1 ) ) { volume = Rtt_ToFloat( lua_tonumber( L, -1 ) ); }
		lua_pop( L, 1 );
	}
	return PushCount( L, player->FadeChannel( channel, ms, volume ) );
}

int
reserveChannels( lua_State* L )
{
	// A missing argument becomes -1, which the player can tell from 0, a request for no reserved
	// channels.
	int n = lua_isnoneornil( L, 1 ) ? -1 : CheckInt( L, 1 );
	PlatformOpenALPlayer* player = Player( L, "audio.reserveChannels" );
	if ( ! player ) { return 0; }
	lua_pushinteger( L, player->ReserveChannels( n ) );
	return 1;
}

int
findFreeChannel( lua_State* L )
{
	int start = lua_isnoneornil( L, 1 ) ? -1 : KitChannel( luaL_checknumber( L, 1 ) );
	PlatformOpenALPlayer* player = Player( L, "audio.findFreeChannel" );
	if ( ! player ) { return 0; }
	int channel = player->FindFreeChannel( start );
	// When the player finds no channel, its -1 becomes 0 and the source is answered as 0 too.
	lua_pushinteger( L, channel + 1 );
	lua_pushinteger( L, channel >= 0 ? (lua_Integer)player->GetSourceFromChannel( channel ) : 0 );
	return 2;
}

int
getSourceFromChannel( lua_State* L )
{
	int channel = lua_isnoneornil( L, 1 ) ? 0 : CheckInt( L, 1 );
	PlatformOpenALPlayer* player = Player( L, "audio.getSourceFromChannel" );
	if ( ! player ) { return 0; }
	// Channels below 1, a missing argument included, are answered 0 without asking the player, so
	// -1 never reaches GetSourceFromChannel from here.
	lua_pushinteger( L, channel > 0 ? (lua_Integer)player->GetSourceFromChannel( channel - 1 ) : 0 );
	return 1;
}

int
getChannelFromSource( lua_State* L )
{
	lua_Number source = lua_isnoneornil( L, 1 ) ? 0 : luaL_checknumber( L, 1 );
	PlatformOpenALPlayer* player = Player( L, "audio.getChannelFromSource" );
	if ( ! player ) { return 0; }
	// The range is tested before the cast, since converting a double outside the range of unsigned
	// is undefined; NaN fails the comparison. 4294967295 is the largest 32-bit value. An unfit
	// source gives -1, answered as 0.
	int channel = source > 0 && source <= 4294967295.0 ? player->GetChannelFromSource( (unsigned)source ) : -1;
	lua_pushinteger( L, channel + 1 );
	return 1;
}

int
getDuration( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.getDuration" );
	if ( ! player ) { return 0; }
	// A missing handle, a wrong type or extra arguments leave p null, which CheckSound turns into
	// the invalid-sound error.
	void* p = ( 1 == lua_gettop( L ) && lua_islightuserdata( L, 1 ) ) ? lua_touserdata( L, 1 ) : nullptr;
	lua_pushinteger( L, player->GetTotalTime( CheckSound( L, *player, p, "audio.getDuration" ) ) );
	return 1;
}

// Seek or rewind (ms < 0) of a target: a handle when given, else the channel (-1: all).
int
SeekTarget( lua_State* L, PlatformOpenALPlayer& player, int ms, int index, const char* function )
{
	void* handle = nullptr;
	int channel = -1;
	switch ( lua_type( L, index ) )
	{
		case LUA_TTABLE:
			// A handle in the table takes precedence over its channel, because handle is tested
			// first below.
			channel = ReadSelector( L, index, player );
			lua_getfield( L, index, "handle" );
			if ( lua_islightuserdata( L, -1 ) ) { handle = lua_touserdata( L, -1 ); }
			lua_pop( L, 1 );
			break;
		case LUA_TNUMBER:
			channel = KitChannel( lua_tonumber( L, index ) );
			break;
		case LUA_TLIGHTUSERDATA:
			handle = lua_touserdata( L, index );
			break;
		// Other types keep channel -1 and so act on all channels; rewind filters them out before
		// it calls.
		default:
			break;
	}
	bool ok;
	if ( handle )
	{
		SoundData* data = CheckSound( L, player, handle, function );
		// The sign of ms selects the operation, so a caller that seeks must pass 0 or more.
		ok = ms < 0 ? player.RewindData( data ) : player.SeekData( data, ms );
	}
	else
	{
		ok = ( ms < 0 ? player.RewindChannel( channel ) : player.SeekChannel( channel, ms ) ) > 0;
	}
	lua_pushboolean( L, ok );
	return 1;
}

int
seek( lua_State* L )
{
	if ( 0 == lua_gettop( L ) )
	{
		LumoraLuaError( L, "audio.seek() requires parameters" );
		return 0;
	}
	// A time that is not a finite number names no place to go.
	if ( LUA_TNUMBER == lua_type( L, 1 ) && ! std::isfinite( lua_tonumber( L, 1 ) ) )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	// Negative times become 0, as SeekTarget would read them as a rewind: -250 seeks to 0.
	int ms = std::max( 0, CheckInt( L, 1 ) );
	PlatformOpenALPlayer* player = Player( L, "audio.seek" );
	if ( ! player ) { return 0; }
	if ( 2 != lua_gettop( L ) )
	{
		lua_pushboolean( L, player->SeekChannel( -1, ms ) > 0 );
		return 1;
	}
	return SeekTarget( L, *player, ms, 2, "audio.seek" );
}

int
rewind( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.rewind" );
	if ( ! player ) { return 0; }
	int top = lua_gettop( L );
	if ( 0 == top )
	{
		lua_pushboolean( L, player->RewindChannel( -1 ) > 0 );
		return 1;
	}
	int type = lua_type( L, 1 );
	// SeekTarget would take an unknown type as all channels, so such types are turned away here,
	// as are extra arguments.
	if ( top > 1 || ( LUA_TTABLE != type && LUA_TNUMBER != type && LUA_TLIGHTUSERDATA != type ) )
	{
		LumoraLuaError( L, "audio.rewind() called with unexpected parameter type" );
		return 0;
	}
	return SeekTarget( L, *player, -1, 1, "audio.rewind" );
}

// The state questions: false below 1 and for errors.
int
ChannelState( lua_State* L, const char* function, int ( PlatformOpenALPlayer::*test )( int ) )
{
	int channel = CheckInt( L, 1 );
	PlatformOpenALPlayer* player = Player( L, function );
	if ( ! player ) { return 0; }
	// Testing channel first keeps a 0 from turning into -1, which elsewhere stands for all
	// channels. Channel 3 asks about the player's channel 2, and a negative answer counts as
	// false.
	lua_pushboolean( L, channel >= 1 && ( player->*test )( channel - 1 ) > 0 );
	return 1;
}

int
SourceState( lua_State* L, const char* function, int ( PlatformOpenALPlayer::*test )( unsigned ) )
{
	lua_Number source = luaL_checknumber( L, 1 );
	PlatformOpenALPlayer* player = Player( L, function );
	if ( ! player ) { return 0; }
	// The number stays a double until the range is checked, so the cast to unsigned is well
	// defined; NaN gives false.
	lua_pushboolean( L, source >= 1 && source <= 4294967295.0 && ( player->*test )( (unsigned)source ) > 0 );
	return 1;
}

int isChannelActive( lua_State* L ) { return ChannelState( L, "audio.isChannelActive", &PlatformOpenALPlayer::IsActiveChannel ); }
int isChannelPlaying( lua_State* L ) { return ChannelState( L, "audio.isChannelPlaying", &PlatformOpenALPlayer::IsPlayingChannel ); }
int isChannelPaused( lua_State* L ) { return ChannelState( L, "audio.isChannelPaused", &PlatformOpenALPlayer::IsPausedChannel ); }
int isSourceActive( lua_State* L ) { return SourceState( L, "audio.isSourceActive", &PlatformOpenALPlayer::IsActiveSource ); }
int isSourcePlaying( lua_State* L ) { return SourceState( L, "audio.isSourcePlaying", &PlatformOpenALPlayer::IsPlayingSource ); }
int isSourcePaused( lua_State* L ) { return SourceState( L, "audio.isSourcePaused", &PlatformOpenALPlayer::IsPausedSource ); }

// The six counts, shared by the functions and the read-only keys.
struct CountKey
{
	const char* function;
	const char* key;
	int ( PlatformOpenALPlayer::*count )();
};

// The order matters: Count< N > picks a row by position and Open pairs function names with N, so
// countUsedChannels relies on row 2. Moving a row means changing Open as well.
const CountKey kCounts[] = {
	{ "countFreeChannels", "freeChannels", &PlatformOpenALPlayer::CountAllFreeChannels },
	{ "countUnreservedFreeChannels", "unreservedFreeChannels", &PlatformOpenALPlayer::CountUnreservedFreeChannels },
	{ "countUsedChannels", "usedChannels", &PlatformOpenALPlayer::CountAllUsedChannels },
	{ "countUnreservedUsedChannels", "unreservedUsedChannels", &PlatformOpenALPlayer::CountUnreservedUsedChannels },
	{ "countTotalChannels", "totalChannels", &PlatformOpenALPlayer::CountTotalChannels },
	{ "countReservedChannels", "reservedChannels", &PlatformOpenALPlayer::CountReservedChannels },
};

// A lua_CFunction gets no extra data here, so the row is fixed by the template argument and each
// count has its own function.
template < int N >
int
Count( lua_State* L )
{
	PlatformOpenALPlayer* player = Player( L, "audio.count" );
	if ( ! player ) { return 0; }
	lua_pushinteger( L, ( player->*kCounts[N].count )() );
	return 1;
}

// A session property's value at index as the type named by code.
void
SetSessionValue( lua_State* L, U32 property, int index, char type )
{
	switch ( type )
	{
		case 'f': AudioSessionProperties::SetFloat32( property, Rtt_ToFloat( luaL_checknumber( L, index ) ) ); break;
		case 'd': AudioSessionProperties::SetFloat64( property, luaL_checknumber( L, index ) ); break;
		// The boolean is read as a number: 0 is false and any other value true.
		case 'B': AudioSessionProperties::SetBool( property, 0 != CheckInt( L, index ) ); break;
		default: AudioSessionProperties::SetUInt32( property, Rtt_LuaCheckUInt32( L, index ) ); break;
	}
}

int
setSessionProperty( lua_State* L )
{
	int top = lua_gettop( L );
	if ( top < 2 || top > 3 )
	{
		LumoraLuaError( L, "audio.setSessionProperty() called with incorrect number of arguments" );
		return 0;
	}
	U32 property = Rtt_LuaCheckUInt32( L, 1 );
	char type;
	if ( 3 == top )
	{
		const char* name = luaL_checkstring( L, 3 );
		// The names are compared without regard to case, and any name not listed here, "UInt32"
		// for example, is taken as 'I'.
		type = 0 == Rtt_StringCompareNoCase( name, "Float32" ) ? 'f'
			: ( 0 == Rtt_StringCompareNoCase( name, "Float64" ) ? 'd' : ( 0 == Rtt_StringCompareNoCase( name, "bool" ) ? 'B' : 'I' ) );
	}
	else
	{
		type = AudioSessionProperties::GetType( property );
	}
	SetSessionValue( L, property, 2, type );
	return 0;
}

int
getSessionProperty( lua_State* L )
{
	U32 property = Rtt_LuaCheckUInt32( L, 1 );
	// The session's own type decides here, whereas the setter lets the script name one.
	switch ( AudioSessionProperties::GetType( property ) )
	{
		case 'B': lua_pushboolean( L, AudioSessionProperties::GetBool( property ) ); break;
		case 'd': lua_pushnumber( L, AudioSessionProperties::GetFloat64( property ) ); break;
		case 'f': lua_pushnumber( L, AudioSessionProperties::GetFloat32( property ) ); break;
		default: lua_pushinteger( L, (lua_Integer)AudioSessionProperties::GetUInt32( property ) ); break;
	}
	return 1;
}

int
Index( lua_State* L )
{
	const char* key = luaL_checklstring( L, 2, nullptr );
	// Lua calls this only for keys the table itself lacks. The counts are not stored in it here,
	// so reading audio.freeChannels asks the player again each time.
	for ( const CountKey& c : kCounts )
	{
		if ( 0 == strcmp( key, c.key ) )
		{
			PlatformOpenALPlayer* player = Player( L, "audio" );
			if ( ! player ) { return 0; }
			lua_pushinteger( L, ( player->*c.count )() );
			return 1;
		}
	}
	if ( 0 == strcmp( key, "supportsSessionProperty" ) )
	{
		lua_pushboolean( L, 1 );
		return 1;
	}
	LumoraLuaError( L, "Unsupported key: %s in audio library", key );
	return 0;
}

} // namespace

void
LuaLibAudio::Open( lua_State* L, Runtime& )
{
	// The runtime is not needed at this point: ResolvePath finds it through the Lua state when a
	// sound is loaded.
	Open( L );
}

int
LuaLibAudio::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] = {
		{ "loadSound", loadSound }, { "loadStream", loadStream }, { "dispose", dispose }, { "play", play },
		{ "pause", pause }, { "resume", resume }, { "stop", stop }, { "stopWithDelay", stopWithDelay },
		{ "setVolume", setVolume }, { "getVolume", getVolume }, { "setMaxVolume", setMaxVolume },
		{ "getMaxVolume", getMaxVolume }, { "setMinVolume", setMinVolume }, { "getMinVolume", getMinVolume },
		{ "fadeOut", fadeOut }, { "fade", fade }, { "reserveChannels", reserveChannels },
		{ "findFreeChannel", findFreeChannel }, { "getSourceFromChannel", getSourceFromChannel },
		{ "getChannelFromSource", getChannelFromSource }, { "getDuration", getDuration }, { "seek", seek },
		{ "rewind", rewind }, { "isChannelActive", isChannelActive }, { "isSourceActive", isSourceActive },
		{ "isChannelPlaying", isChannelPlaying }, { "isSourcePlaying", isSourcePlaying },
		{ "isChannelPaused", isChannelPaused }, { "isSourcePaused", isSourcePaused },
		{ "countFreeChannels", Count< 0 > }, { "countUnreservedFreeChannels", Count< 1 > },
		{ "countUsedChannels", Count< 2 > }, { "countUnreservedUsedChannels", Count< 3 > },
		{ "countTotalChannels", Count< 4 > }, { "countReservedChannels", Count< 5 > },
		{ "setSessionProperty", setSessionProperty }, { "getSessionProperty", getSessionProperty },
		{ nullptr, nullptr } };
	luaL_register( L, "audio", kFunctions );

	static const luaL_Reg kMetatable[] = { { "__index", Index }, { nullptr, nullptr } };
	// Builds the metatable as the field audio of a global table named metatable and leaves it on
	// the stack above the audio table. lua_setmetatable pops it again, so audio is on top for the
	// constants.
	luaL_register( L, "metatable.audio", kMetatable );
	lua_setmetatable( L, -2 );

	static const struct { const char* name; U32 value; } kConstants[] = {
		{ "ActiveMode", 0x7778797A }, { "MixMode", 0x61636174 }, { "OverrideMixWithOthers", 0x636D6978 },
		{ "OtherAudioIsPlaying", 0x6F746872 }, { "OtherMixableAudioShouldDuck", 0x6475636B },
		{ "AmbientMixMode", 0x616D6269 }, { "SoloAmbientMixMode", 0x736F6C6F }, { "MediaPlaybackMixMode", 0x6D656469 },
		{ "RecordAudioMixMode", 0x72656361 }, { "PlayAndRecordMixMode", 0x706C6172 }, { "AudioProcessingMixMode", 0x70726F63 } };
	for ( const auto& c : kConstants )
	{
		lua_pushinteger( L, (lua_Integer)c.value );
		lua_setfield( L, -2, c.name );
	}
	// Drops the audio table, which stays reachable as a global, so the stack ends as it was found.
	lua_pop( L, 1 );

	// Opens "al" with its name as the argument, the way Lua opens its standard libraries. Zero
	// results are asked for, so the table that LuaLibAl::Open returns is dropped from the stack
	// but remains as the global al.
	lua_pushcfunction( L, &LuaLibAl::Open );
	lua_pushliteral( L, "al" );
	lua_call( L, 1, 0 );
	return 0;
}

} // namespace Rtt
