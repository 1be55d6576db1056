/*
 * Serves the Lua keys of text objects and, in a second table built on the first, those of embossed
 * text. A read of an embossed key is tried in the embossed table, then the text table, then the
 * shape table; writes start at the text table, since the embossed one adds none. The emboss
 * methods are C functions that find their object from the first argument and do nothing for
 * another kind. For "_properties" the levels join their descriptions from the inside out, and the
 * type name decides which level adds the braces.
 */
#include "Display/Lua/Proxies/Rtt_TextProxyVTable.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Objects/Rtt_EmbossedTextObject.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_Lua.h"
#include "renderer/Rtt_Color.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Builds the hash once, as a static local of the function where the macro stands. Lookup answers
// with a position in keys, so each enum below has to keep the order of its array.
#define RTT_KEY_HASH( name, keys ) \
	static const PerfectKeyHash name( nullptr, keys, (U32)( sizeof( keys ) / sizeof( keys[0] ) ) )

const char* kTextValueKeys[] = { "text", "size", "setMask", "setTextColor#", "baselineOffset" };
enum { kTextText = 0, kTextSize, kTextSetMask, kTextSetTextColor, kTextBaselineOffset };

const char* kTextSetKeys[] = { "text", "size" };
enum { kSetTextText = 0, kSetTextSize };

const char* kEmbossedValueKeys[] = { "setText", "setSize", "setEmbossColor", "setTextColor", "setFillColor" };
enum { kEmbossedSetText = 0, kEmbossedSetSize, kEmbossedSetEmbossColor, kEmbossedSetTextColor, kEmbossedSetFillColor };

template < typename T >
T*
ToKind( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? dynamic_cast< T* >( o ) : nullptr;
}

// Appends own (the kind's keys) to the description on the stack top.
void
WrapDescription( lua_State* L, const char* format, const String& own )
{
	// inner points into the string on the stack top, which must stay there until lua_pushfstring
	// has copied it; then it is removed from below the new text. own fills the first place in
	// format and the old description the second.
	const char* inner = lua_tostring( L, -1 );
	lua_pushfstring( L, format, own.GetString() ? own.GetString() : "", inner ? inner : "" );
	lua_remove( L, -2 );
}

int
EmbossedSetText( lua_State* L )
{
	EmbossedTextObject* o = ToKind< EmbossedTextObject >( L, 1 );
	if ( o ) { o->SetText( lua_tostring( L, 2 ) ); }
	return 0;
}

int
EmbossedSetSize( lua_State* L )
{
	EmbossedTextObject* o = ToKind< EmbossedTextObject >( L, 1 );
	// lua_isnumber also accepts a string that reads as a number; other values leave the size as it
	// is.
	if ( ! o || ! lua_isnumber( L, 2 ) ) { return 0; }
	const float scale = o->GetDisplay().ContentScaleX();
	// Divides by the content scale: a size of 20 at a scale of 0.5 is set as 40. A scale that is
	// zero, negative or NaN is replaced by 1, so the size passes unchanged.
	o->SetSize( (float)lua_tonumber( L, 2 ) / ( scale > 0.0f ? scale : 1.0f ) );
	return 0;
}

// One component of an emboss colour: 0..1 in float mode, 0..255 in byte mode; 255 when
// missing or not a number.
U8
EmbossComponent( lua_State* L, int table, const char* field, bool byteMode )
{
	lua_getfield( L, table, field );
	U8 value = 255;
	// The type test lets in real numbers alone, so the string "0.5" counts as missing and gives
	// 255.
	if ( lua_type( L, -1 ) == LUA_TNUMBER )
	{
		double v = lua_tonumber( L, -1 );
		if ( byteMode )
		{
			// NaN is replaced before the cast, which has no defined result for it. Byte mode cuts
			// off the fraction, so 127.9 gives 127 and 300 gives 255.
			v = ( v != v ) ? 0.0 : ( v < 0.0 ? 0.0 : ( v > 255.0 ? 255.0 : v ) );
			value = (U8)v;
		}
		else
		{
			v = ( v != v ) ? 0.0 : ( v < 0.0 ? 0.0 : ( v > 1.0 ? 1.0 : v ) );
			// Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
			// 255.
			value = (U8)( v * 255.0 + 0.5 );
		}
	}
	lua_pop( L, 1 );
	return value;
}

// The colour of the sub-table named field of the table at index; opaque white without it.
Color
EmbossColor( lua_State* L, int index, const char* field, bool byteMode )
{
	RGBA c = { 255, 255, 255, 255 };
	if ( lua_istable( L, index ) )
	{
		lua_getfield( L, index, field );
		if ( lua_istable( L, -1 ) )
		{
			// The sub-table's absolute index is taken now, so it still names the table while
			// EmbossComponent pushes and pops fields above it.
			const int t = lua_gettop( L );
			c.r = EmbossComponent( L, t, "r", byteMode );
			c.g = EmbossComponent( L, t, "g", byteMode );
			c.b = EmbossComponent( L, t, "b", byteMode );
			c.a = EmbossComponent( L, t, "a", byteMode );
		}
		lua_pop( L, 1 );
	}
	return c.ToColor();
}

int
EmbossedSetEmbossColor( lua_State* L )
{
	EmbossedTextObject* o = ToKind< EmbossedTextObject >( L, 1 );
	if ( ! o ) { return 0; }
	const bool byteMode = o->IsV1Compatibility();
	// An argument that is not a table sets both colours to opaque white, and a table with one of
	// the two sub-tables resets the other to white.
	const Color highlight = EmbossColor( L, 2, "highlight", byteMode );
	const Color shadow = EmbossColor( L, 2, "shadow", byteMode );
	o->SetHighlightColor( highlight );
	o->SetShadowColor( shadow );
	return 0;
}

} // namespace

// ----------------------------------------------------------------------------
// TextProxyVTable
// ----------------------------------------------------------------------------

const TextProxyVTable&
TextProxyVTable::Instance()
{
	static const TextProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
TextProxyVTable::Parent() const
{
	return ShapeProxyVTable::Instance();
}

int
TextProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	const TextObject* text = dynamic_cast< const TextObject* >( &object );
	if ( ! text ) { return 0; }

	RTT_KEY_HASH( sHash, kTextValueKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kTextText: lua_pushstring( L, text->GetText() ); return 1;
		case kTextSize: lua_pushnumber( L, text->GetSize() ); return 1;
		// Answering 0 here stops the search; without this case the key would go on to the shape
		// table.
		case kTextSetMask: return 0; // texts offer no setMask
		case kTextSetTextColor: return ShapeProxyVTable::ValueForKey( L, object, "setFillColor", overrideRestriction );
		case kTextBaselineOffset: lua_pushnumber( L, text->GetBaselineOffset() ); return 1;
		default: break;
	}

	int n = ShapeProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, kTextValueKeys, (U32)( sizeof( kTextValueKeys ) / sizeof( kTextValueKeys[0] ) ), own );
		const char* type = text->GetTypeName();
		// An object whose type name is "TextObject" gets its braces here. For other names they are
		// left out, because a derived table such as the embossed one puts its own around the whole
		// text.
		const bool braces = type && 0 == strcmp( type, "TextObject" );
		WrapDescription( L, braces ? "{ %s, %s }" : "%s, %s", own );
	}
	return n;
}

bool
TextProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	TextObject* text = key ? dynamic_cast< TextObject* >( &object ) : nullptr;
	if ( text )
	{
		RTT_KEY_HASH( sHash, kTextSetKeys );
		switch ( sHash.Lookup( key ) )
		{
			case kSetTextText:
				// A value that is neither string nor number (nil, false, a table) empties the text.
				text->SetText( lua_tostring( L, valueIndex ) );
				return true;
			case kSetTextSize:
				text->SetSize( (float)lua_tonumber( L, valueIndex ) );
				return true;
			default:
				break;
		}
	}
	return ShapeProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

// ----------------------------------------------------------------------------
// EmbossedTextProxyVTable
// ----------------------------------------------------------------------------

const EmbossedTextProxyVTable&
EmbossedTextProxyVTable::Instance()
{
	static const EmbossedTextProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
EmbossedTextProxyVTable::Parent() const
{
	return TextProxyVTable::Instance();
}

int
EmbossedTextProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	// The const is cast away because the colour cases below change the object while a key is being
	// read. They do so when the method is fetched, before it is called.
	EmbossedTextObject* text = dynamic_cast< EmbossedTextObject* >( const_cast< MLuaProxyable* >( &object ) );
	if ( ! text ) { return 0; }

	RTT_KEY_HASH( sHash, kEmbossedValueKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kEmbossedSetText: lua_pushcfunction( L, &EmbossedSetText ); return 1;
		case kEmbossedSetSize: lua_pushcfunction( L, &EmbossedSetSize ); return 1;
		case kEmbossedSetEmbossColor: lua_pushcfunction( L, &EmbossedSetEmbossColor ); return 1;
		case kEmbossedSetTextColor:
		case kEmbossedSetFillColor:
			// A new text colour brings the emboss colours that go with it.
			text->UseDefaultHighlight();
			text->UseDefaultShadow();
			return TextProxyVTable::ValueForKey( L, object, "setTextColor", overrideRestriction );
		default:
			break;
	}

	int n = TextProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, kEmbossedValueKeys,
			(U32)( sizeof( kEmbossedValueKeys ) / sizeof( kEmbossedValueKeys[0] ) ), own );
		// Its keys are methods, which the description leaves out: no separator then.
		const bool none = ! own.GetString() || ! *own.GetString();
		WrapDescription( L, none ? "{ %s%s }" : "{ %s, %s }", own );
	}
	return n;
}

} // namespace Rtt
