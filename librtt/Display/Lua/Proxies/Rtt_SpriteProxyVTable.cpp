/*
 * Gives Lua a sprite's playback state and methods, and passes other keys to the shape table. Reads
 * and writes use separate key lists, each with its own enum and hash, since the methods can be
 * read but are not handled as writes here. The methods are C functions that look up their sprite
 * from the first argument and do nothing when it is of another kind. Frame numbers count from 1 in
 * Lua and from 0 in the sprite, so the conversion takes place in this layer, on the way in and on
 * the way out.
 */
#include "Display/Lua/Proxies/Rtt_SpriteProxyVTable.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Objects/Rtt_SpriteObject.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

// Lookup's result is compared with the enum below, so both lists must keep the same order. The
// same holds for kSetKeys and its enum.
const char* kValueKeys[] =
{
	"timeScale", "frame", "numFrames", "isPlaying", "sequence", "play", "pause", "setSequence", "setFrame",
	"useFrameForAnchors"
};
enum
{
	kTimeScale = 0, kFrame, kNumFrames, kIsPlaying, kSequence, kPlay, kPause, kSetSequence, kSetFrame,
	kUseFrameForAnchors
};

const char* kSetKeys[] = { "timeScale", "frame", "numFrames", "isPlaying", "sequence" };
enum { kSetTimeScale = 0, kSetFrameKey, kSetNumFrames, kSetIsPlaying, kSetSequenceKey };

SpriteObject*
ToSprite( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? dynamic_cast< SpriteObject* >( o ) : nullptr;
}

int
Play( lua_State* L )
{
	if ( SpriteObject* sprite = ToSprite( L, 1 ) ) { sprite->Play(); }
	return 0;
}

int
Pause( lua_State* L )
{
	if ( SpriteObject* sprite = ToSprite( L, 1 ) ) { sprite->Pause(); }
	return 0;
}

int
SetSequence( lua_State* L )
{
	if ( SpriteObject* sprite = ToSprite( L, 1 ) ) { sprite->SetSequence( lua_tostring( L, 2 ) ); }
	return 0;
}

// The 1-based frame index at index, brought into 1..numFrames with the method's warnings.
S32
CheckedIndex( lua_State* L, int index, const SpriteObject& sprite, const char* method )
{
	// A missing or non-numeric argument reads as 0 and so ends as 1, with the warning. With 10
	// frames, 0 becomes 1, 14 becomes 10 and 7 stays 7. The result still counts from 1; callers
	// subtract 1 before handing it to the sprite.
	S32 i = Rtt_ToInt32( lua_tonumber( L, index ) );
	const S32 n = sprite.GetNumFrames();
	if ( i < 1 )
	{
		LumoraLuaWarning( L, "sprite:%s() given invalid index (%d). Using index of 1 instead", method, (int)i );
		i = 1;
	}
	else if ( i > n )
	{
		LumoraLuaWarning( L, "sprite:%s() given invalid index (%d). Using index of %d instead", method, (int)i, (int)n );
		i = n;
	}
	return i;
}

int
SetFrame( lua_State* L )
{
	if ( SpriteObject* sprite = ToSprite( L, 1 ) )
	{
		sprite->SetFrame( CheckedIndex( L, 2, *sprite, "setFrame" ) - 1 );
	}
	return 0;
}

int
UseFrameForAnchors( lua_State* L )
{
	if ( SpriteObject* sprite = ToSprite( L, 1 ) )
	{
		// Without an argument the current frame is used and needs no range check: frame 4 inside
		// the sprite becomes 5 here and 4 again in the next line. An explicit nil counts as no
		// argument.
		const S32 i = lua_isnoneornil( L, 2 ) ? sprite->GetFrame() + 1 : CheckedIndex( L, 2, *sprite, "useFrameForAnchors" );
		sprite->SetAnchorFrame( i - 1 );
	}
	return 0;
}

// The hash is a static local of the function using the macro, so reads and writes each build their
// own once. The keys argument must be an array, as sizeof counts its entries.
#define RTT_KEY_HASH( name, keys ) \
	static const PerfectKeyHash name( nullptr, keys, (U32)( sizeof( keys ) / sizeof( keys[0] ) ) )

} // anonymous namespace

const SpriteProxyVTable&
SpriteProxyVTable::Instance()
{
	static const SpriteProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
SpriteProxyVTable::Parent() const
{
	return ShapeProxyVTable::Instance();
}

int
SpriteProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	const SpriteObject* sprite = dynamic_cast< const SpriteObject* >( &object );
	if ( ! sprite ) { return ShapeProxyVTable::ValueForKey( L, object, key, overrideRestriction ); }

	RTT_KEY_HASH( sHash, kValueKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kTimeScale: lua_pushnumber( L, sprite->GetTimeScale() ); return 1;
		case kFrame: lua_pushinteger( L, sprite->GetFrame() + 1 ); return 1;
		case kNumFrames: lua_pushinteger( L, sprite->GetNumFrames() ); return 1;
		case kIsPlaying: lua_pushboolean( L, sprite->IsPlaying() ); return 1;
		case kSequence:
			if ( const char* name = sprite->GetSequenceName() ) { lua_pushstring( L, name ); }
			else { lua_pushnil( L ); }
			return 1;
		case kPlay: Lua::PushCachedCFunction( L, &Play ); return 1;
		case kPause: Lua::PushCachedCFunction( L, &Pause ); return 1;
		case kSetSequence: Lua::PushCachedCFunction( L, &SetSequence ); return 1;
		case kSetFrame: Lua::PushCachedCFunction( L, &SetFrame ); return 1;
		case kUseFrameForAnchors: Lua::PushCachedCFunction( L, &UseFrameForAnchors ); return 1;
		default:
			break;
	}

	int n = ShapeProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		// The shape table's description is still on the stack top, and inner points into it. The
		// joined text is therefore pushed first and the old string removed from below it, which
		// leaves n values as before.
		String own;
		DumpObjectProperties( L, object, kValueKeys, (U32)( sizeof( kValueKeys ) / sizeof( kValueKeys[0] ) ), own );
		const char* inner = lua_tostring( L, -1 );
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", inner ? inner : "" );
		lua_remove( L, -2 );
	}
	return n;
}

bool
SpriteProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	SpriteObject* sprite = key ? dynamic_cast< SpriteObject* >( &object ) : nullptr;
	if ( ! sprite ) { return ShapeProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	RTT_KEY_HASH( sHash, kSetKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kSetTimeScale:
		{
			float scale = (float)lua_tonumber( L, valueIndex );
			// Written as a negated comparison so that NaN fails it too and is replaced by the
			// minimum along with values that are too small.
			if ( ! ( scale >= SpriteObject::kMinTimeScale ) )
			{
				LumoraLuaWarning( L, "sprite.timeScale must be >= %g. Using %g", (double)SpriteObject::kMinTimeScale,
					(double)SpriteObject::kMinTimeScale );
				scale = SpriteObject::kMinTimeScale;
			}
			sprite->SetTimeScale( scale );
			return true;
		}
		case kSetFrameKey:
		case kSetNumFrames:
		case kSetIsPlaying:
		case kSetSequenceKey:
			// Answering true without a change keeps the write from going on to the shape table; no
			// warning is given.
			return true; // read-only
		default:
			break;
	}
	return ShapeProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

} // namespace Rtt
