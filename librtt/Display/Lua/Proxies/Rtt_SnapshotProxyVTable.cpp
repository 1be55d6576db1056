/*
 * Answers Lua's reads and writes of a snapshot's own keys and hands the rest to the shape table,
 * as it does when the object is not a snapshot. A key is looked up in a hash over kKeys, and its
 * position there picks the case. Filter and wrap settings live in the snapshot's texture, while
 * the clear colour and canvas mode belong to the snapshot itself. The invalidate method is a plain
 * C function that finds its snapshot again from its first argument, so it holds no pointer to the
 * object.
 */
#include "Display/Lua/Proxies/Rtt_SnapshotProxyVTable.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_Texture.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

// The position of a name here has to equal its constant in the enum below, because the switches
// compare Lookup's result with those constants. Add or move a name in both lists together, or a
// key would run the case of another.
const char* kKeys[] =
{
	"group", "invalidate", "textureFilter", "textureWrapX", "textureWrapY", "clearColor", "canvas", "canvasMode"
};
enum
{
	kGroup = 0, kInvalidate, kTextureFilter, kTextureWrapX, kTextureWrapY, kClearColor, kCanvas, kCanvasMode
};

const char kDiscard[] = "discard";
const char kAppend[] = "append";

SnapshotObject*
ToSnapshot( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? dynamic_cast< SnapshotObject* >( o ) : nullptr;
}

int
Invalidate( lua_State* L )
{
	// The exact string "canvas" chooses the canvas bit; a missing argument, another string or a
	// value of another type marks the group. An object that is not a snapshot is ignored.
	if ( SnapshotObject* snapshot = ToSnapshot( L, 1 ) )
	{
		const char* kind = lua_type( L, 2 ) == LUA_TSTRING ? lua_tostring( L, 2 ) : nullptr;
		const bool canvas = kind && 0 == strcmp( kind, "canvas" );
		snapshot->InvalidateTexture( canvas ? SnapshotObject::kCanvasBit : SnapshotObject::kGroupBit );
	}
	return 0;
}

void
PushGroup( lua_State* L, GroupObject& group )
{
	// The proxy is made on the first read and reused later. One value is pushed in either case,
	// nil if there is still no proxy, which is why the callers can return 1.
	if ( ! group.GetProxy() ) { group.InitProxy( L ); }
	if ( LuaProxy* proxy = group.GetProxy() ) { proxy->PushTable( L ); } else { lua_pushnil( L ); }
}

// Makes a static local of the function that uses it, built when control first gets there. The
// count comes from sizeof, so keys must be the array itself, not a pointer to it.
#define RTT_KEY_HASH( name, keys ) \
	static const PerfectKeyHash name( nullptr, keys, (U32)( sizeof( keys ) / sizeof( keys[0] ) ) )

} // anonymous namespace

const SnapshotProxyVTable&
SnapshotProxyVTable::Instance()
{
	static const SnapshotProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
SnapshotProxyVTable::Parent() const
{
	return ShapeProxyVTable::Instance();
}

int
SnapshotProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	const SnapshotObject* snapshot = dynamic_cast< const SnapshotObject* >( &object );
	if ( ! snapshot ) { return ShapeProxyVTable::ValueForKey( L, object, key, overrideRestriction ); }

	Texture* texture = snapshot->GetTexture();
	RTT_KEY_HASH( sHash, kKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kGroup: PushGroup( L, snapshot->GetGroup() ); return 1;
		case kCanvas: PushGroup( L, snapshot->GetCanvas() ); return 1;
		case kInvalidate: Lua::PushCachedCFunction( L, &Invalidate ); return 1;
		// Without a texture a read answers with the linear filter, and with clamp-to-edge for the
		// two wraps.
		case kTextureFilter:
			lua_pushstring( L, RenderTypes::StringForTextureFilter(
				RenderTypes::Convert( texture ? texture->GetFilter() : Texture::kLinear ) ) );
			return 1;
		case kTextureWrapX:
			lua_pushstring( L, RenderTypes::StringForTextureWrap(
				RenderTypes::Convert( texture ? texture->GetWrapX() : Texture::kClampToEdge ) ) );
			return 1;
		case kTextureWrapY:
			lua_pushstring( L, RenderTypes::StringForTextureWrap(
				RenderTypes::Convert( texture ? texture->GetWrapY() : Texture::kClampToEdge ) ) );
			return 1;
		case kClearColor: return ColorArguments::PushColorValues( L, snapshot->GetClearColor() );
		case kCanvasMode:
			lua_pushstring( L, SnapshotObject::kDiscardMode == snapshot->GetCanvasMode() ? kDiscard : kAppend );
			return 1;
		default:
			break;
	}

	int n = ShapeProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		// The parent's description is on the stack top. inner points into that string, so it is
		// removed after the joined text has been pushed; one value replaces one, and n stays
		// right.
		String own;
		DumpObjectProperties( L, object, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), own );
		const char* inner = lua_tostring( L, -1 );
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", inner ? inner : "" );
		lua_remove( L, -2 );
	}
	return n;
}

bool
SnapshotProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	SnapshotObject* snapshot = key ? dynamic_cast< SnapshotObject* >( &object ) : nullptr;
	if ( ! snapshot ) { return ShapeProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	Texture* texture = snapshot->GetTexture();
	RTT_KEY_HASH( sHash, kKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kGroup:
		case kInvalidate:
		case kCanvas:
			LumoraLuaWarning( L, "the '%s' property of snapshot objects is read-only", key );
			return true;
		case kTextureFilter:
			if ( texture )
			{
				texture->SetFilter( RenderTypes::Convert( RenderTypes::TextureFilterForString( lua_tostring( L, valueIndex ) ) ) );
				snapshot->InvalidateScene();
			}
			return true;
		case kTextureWrapX:
		case kTextureWrapY:
			if ( texture )
			{
				const Texture::Wrap wrap = RenderTypes::Convert( RenderTypes::TextureWrapForString( lua_tostring( L, valueIndex ) ) );
				if ( kTextureWrapX == sHash.Lookup( key ) ) { texture->SetWrapX( wrap ); } else { texture->SetWrapY( wrap ); }
				snapshot->InvalidateScene();
			}
			return true;
		case kClearColor:
		{
			Color color = 0;
			ColorArguments::ReadColorArgs( L, valueIndex, color, false );
			snapshot->SetClearColor( color );
			return true;
		}
		case kCanvasMode:
		{
			// Values other than the string "discard", nil and numbers included, select append
			// mode.
			const char* mode = lua_type( L, valueIndex ) == LUA_TSTRING ? lua_tostring( L, valueIndex ) : nullptr;
			snapshot->SetCanvasMode( mode && 0 == strcmp( mode, kDiscard ) ? SnapshotObject::kDiscardMode
				: SnapshotObject::kAppendMode );
			return true;
		}
		default:
			break;
	}
	return ShapeProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

} // namespace Rtt
