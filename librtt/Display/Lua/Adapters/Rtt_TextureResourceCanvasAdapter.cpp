/*
 * Gives Lua the size, anchor, groups and drawing methods of canvas textures. Reads, writes and
 * methods first narrow the resource with CanvasOf, so a released object or a canvas without its
 * groups is never touched. Drawing is handed to the Lua insert method of the canvas group, and
 * invalidate turns its argument into the two flags that the canvas keeps for its next render.
 * Unknown keys fall through to the base adapter on reads and are refused on writes.
 */
#include "Display/Lua/Adapters/Rtt_TextureResourceCanvasAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Texture/Rtt_TextureResourceCanvas.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

const char* kKeys[] =
{
	"width", "height", "pixelWidth", "pixelHeight", "anchorX", "anchorY", "setBackground", "draw", "invalidate", "cache"
};
enum
{
	// The order must match kKeys, since Lookup answers a position in that table.
	kWidth = 0, kHeight, kPixelWidth, kPixelHeight, kAnchorX, kAnchorY, kSetBackground, kDraw, kInvalidate, kCache
};

// Null for a null resource, for a resource of another class, and for a canvas whose HasGroups is
// false. Callers use GetCanvasGroup and GetCacheGroup without further checks, so they must come
// through here.
TextureResourceCanvas*
CanvasOf( TextureResource* resource )
{
	TextureResourceCanvas* canvas = resource ? dynamic_cast< TextureResourceCanvas* >( resource ) : nullptr;
	return canvas && canvas->HasGroups() ? canvas : nullptr;
}

// Pushes exactly one value, nil when the group still has no proxy after InitProxy. The proxy is
// made on first use.
void
PushGroup( lua_State* L, GroupObject& group )
{
	if ( ! group.GetProxy() ) { group.InitProxy( L ); }
	if ( LuaProxy* proxy = group.GetProxy() ) { proxy->PushTable( L ); } else { lua_pushnil( L ); }
}

} // namespace

const TextureResourceCanvasAdapter&
TextureResourceCanvasAdapter::Constant()
{
	static const TextureResourceCanvasAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
TextureResourceCanvasAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
TextureResourceCanvasAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	TextureResourceCanvas* canvas = CanvasOf( ResourceOf( proxy ) );
	// Without a usable canvas the keys of every texture still get their chance in the base
	// adapter.
	if ( ! canvas ) { return TextureResourceAdapter::ValueForKey( proxy, L, key ); }
	switch ( TextureResourceCanvasAdapter::GetHash( L ).Lookup( key ) )
	{
		case kWidth: lua_pushnumber( L, canvas->GetContentWidth() ); return 1;
		case kHeight: lua_pushnumber( L, canvas->GetContentHeight() ); return 1;
		case kPixelWidth: lua_pushinteger( L, canvas->GetPixelWidth() ); return 1;
		case kPixelHeight: lua_pushinteger( L, canvas->GetPixelHeight() ); return 1;
		case kAnchorX: lua_pushnumber( L, canvas->GetAnchorX() ); return 1;
		case kAnchorY: lua_pushnumber( L, canvas->GetAnchorY() ); return 1;
		case kSetBackground: Lua::PushCachedCFunction( L, &SetBackground ); return 1;
		case kDraw: Lua::PushCachedCFunction( L, &Draw ); return 1;
		case kInvalidate: Lua::PushCachedCFunction( L, &Invalidate ); return 1;
		case kCache: PushGroup( L, canvas->GetCacheGroup() ); return 1;
		default: break;
	}
	return TextureResourceAdapter::ValueForKey( proxy, L, key );
}

bool
TextureResourceCanvasAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	TextureResourceCanvas* canvas = CanvasOf( ResourceOf( proxy ) );
	if ( ! canvas ) { return false; }
	const S32 index = TextureResourceCanvasAdapter::GetHash( L ).Lookup( key );
	// Keys that can be read but not written, such as pixelWidth, stop here with false, as do
	// unknown names.
	if ( kWidth != index && kHeight != index && kAnchorX != index && kAnchorY != index ) { return false; }
	// The type test is strict: a numeric string such as "64" is refused, although lua_tonumber
	// would convert it.
	if ( LUA_TNUMBER != lua_type( L, valueIndex ) ) { return false; }
	const float value = (float)lua_tonumber( L, valueIndex );
	switch ( index )
	{
		case kWidth: canvas->SetContentWidth( value ); break;
		case kHeight: canvas->SetContentHeight( value ); break;
		case kAnchorX: canvas->SetAnchorX( value ); break;
		// The filter above lets four keys through, so this case can be nothing but kAnchorY.
		default: canvas->SetAnchorY( value ); break;
	}
	return true;
}

// texture:setBackground( colour... ): the colour the texture is cleared to.
int
TextureResourceCanvasAdapter::SetBackground( lua_State* L )
{
	if ( TextureResourceCanvas* canvas = CanvasOf( ResourceAt< TextureResourceCanvasAdapter >( L, 1, "TextureResourceCanvas" ) ) )
	{
		// Components are in the range 0 to 1 and run from argument 2 to the top of the stack: one
		// number gives an opaque grey, three give an opaque colour.
		canvas->SetClearColor( ColorArguments::ToColor( L, 2, false ) );
	}
	return 0;
}

// texture:draw( object ): the object waits in the canvas group to be drawn at the next
// render; the arguments, checks and messages are those of a group's insert.
int
TextureResourceCanvasAdapter::Draw( lua_State* L )
{
	TextureResourceCanvas* canvas = CanvasOf( ResourceAt< TextureResourceCanvasAdapter >( L, 1, "TextureResourceCanvas" ) );
	if ( ! canvas ) { return 0; }
	// Taken before anything is pushed, because it both bounds the copy loop and serves as the
	// argument count of the call.
	const int top = lua_gettop( L );
	PushGroup( L, canvas->GetCanvasGroup() );
	lua_getfield( L, -1, "insert" );
	lua_insert( L, -2 ); // insert group
	for ( int i = 2; i <= top; i++ ) { lua_pushvalue( L, i ); }
	// The group replaces the texture as first argument, so the count stays the same. For draw(
	// object ) top is 2, and insert receives the group and the object. An error raised by insert
	// passes on to the caller.
	lua_call( L, top, 0 );
	return 0;
}

// texture:invalidate( [options or "cache"] ): renders at the next frame; "cache" (or
// source = "cache") draws every kept object again over a cleared texture, unless
// accumulate = true keeps the pixels.
int
TextureResourceCanvasAdapter::Invalidate( lua_State* L )
{
	TextureResourceCanvas* canvas = CanvasOf( ResourceAt< TextureResourceCanvasAdapter >( L, 1, "TextureResourceCanvas" ) );
	if ( ! canvas ) { return 0; }
	bool cache = false, clear = false;
	if ( lua_istable( L, 2 ) )
	{
		lua_getfield( L, 2, "source" );
		cache = LUA_TSTRING == lua_type( L, -1 ) && 0 == strcmp( lua_tostring( L, -1 ), "cache" );
		clear = cache;
		lua_getfield( L, 2, "accumulate" );
		// A boolean accumulate decides the clearing whatever the source is: { source = "cache",
		// accumulate = true } gives cache true and clear false, while { accumulate = false } gives
		// cache false and clear true.
		if ( lua_isboolean( L, -1 ) ) { clear = ! lua_toboolean( L, -1 ); }
		lua_pop( L, 2 );
	}
	else if ( LUA_TSTRING == lua_type( L, 2 ) || LUA_TNUMBER == lua_type( L, 2 ) )
	{
		// A number is accepted here but its text cannot equal "cache", so both flags stay false,
		// as with no argument.
		cache = clear = ( 0 == strcmp( lua_tostring( L, 2 ), "cache" ) );
	}
	canvas->Invalidate( cache, clear );
	return 0;
}

} // namespace Rtt
