/*
 * Creates text objects for Lua and answers font metrics as a table. NewText serves both
 * constructors: it gathers its input into a TextArguments, from an options table or from
 * positional arguments, then makes the font and the object, inserts it and sets its position and
 * fill. The strings in TextArguments point into Lua's memory, so their values must stay on the
 * stack until the object is built. The entry points find their display through a closure upvalue.
 */
#include "Display/Lua/Library/Rtt_LuaLibText.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Lua/Library/Rtt_LuaLibNative.h"
#include "Display/Objects/Rtt_EmbossedTextObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Platform/Rtt_PlatformFont.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include "Display/Lua/Library/Rtt_LuaArguments.h"

#include <lua.hpp>

#include <cmath>
#include <map>
#include <string>

namespace Rtt
{

namespace
{

// The upvalue is used unchecked, so these functions must be registered as closures that carry the
// display; a plain registration would dereference null.
Display&
ToDisplay( lua_State* L )
{
	return *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

GroupObject*
ToGroup( lua_State* L, int index )
{
	// Display objects reach Lua as proxy tables, so both tests are needed before the native object
	// is looked up. An object that is not a group gives null.
	if ( ! lua_istable( L, index ) || ! LuaProxy::IsProxy( L, index ) ) { return nullptr; }
	DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, index ) );
	return object ? object->AsGroupObject() : nullptr;
}

// What newText reads before it makes the object.
struct TextArguments
{
	GroupObject* parent = nullptr;
	const char* text = nullptr;
	float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
	const char* align = "left";
	float fontSize = 0.0f;
	int fontIndex = 0; // 0: no font value
};

// An optional number field of the options table; a value of another type warns.
float
NumberField( lua_State* L, int options, const char* field )
{
	lua_getfield( L, options, field );
	float value = 0.0f;
	// The type must be exactly number: the string "12" brings the warning and the value 0, whereas
	// nil gives 0 without a warning.
	if ( lua_type( L, -1 ) == LUA_TNUMBER ) { value = (float)lua_tonumber( L, -1 ); }
	else if ( ! lua_isnil( L, -1 ) )
	{
		LumoraLuaWarning( L, "display.newText() ignoring invalid '%s' parameter (expected number but got %s)", field,
			luaL_typename( L, -1 ) );
	}
	lua_pop( L, 1 );
	return value;
}

// Reads the options table. The three stack slots above it must already exist, as text goes to
// options + 1, align to options + 2 and font to options + 3.
void
ReadTableForm( lua_State* L, int options, TextArguments& a )
{
	lua_getfield( L, options, "parent" );
	if ( lua_istable( L, -1 ) ) { a.parent = ToGroup( L, -1 ); }
	else if ( ! lua_isnil( L, -1 ) )
	{
		LumoraLuaWarning( L, "display.newText() ignoring invalid 'parent' parameter (expected table but got %s)",
			luaL_typename( L, -1 ) );
	}
	lua_pop( L, 1 );

	lua_getfield( L, options, "text" );
	const int type = lua_type( L, -1 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type )
	{
		luaL_error( L, "ERROR: display.newText() %s 'text' parameter (expected string but got %s)",
			LUA_TNIL == type ? "missing" : "invalid", lua_typename( L, type ) );
	}
	lua_tostring( L, -1 ); // a number becomes its text in place
	lua_replace( L, options + 1 ); // kept on the stack above the options, so the string lives
	a.text = lua_tostring( L, options + 1 );

	a.x = NumberField( L, options, "x" );
	a.y = NumberField( L, options, "y" );
	a.width = NumberField( L, options, "width" );
	a.height = NumberField( L, options, "height" );

	lua_getfield( L, options, "align" );
	// The string moves to its own slot so that its pointer stays valid. In the other branch align
	// keeps its default, a literal that needs no slot.
	if ( lua_type( L, -1 ) == LUA_TSTRING ) { lua_replace( L, options + 2 ); a.align = lua_tostring( L, options + 2 ); }
	else
	{
		if ( ! lua_isnil( L, -1 ) )
		{
			LumoraLuaWarning( L, "display.newText() ignoring invalid 'align' parameter (expected string but got %s)",
				luaL_typename( L, -1 ) );
		}
		lua_pop( L, 1 );
	}

	a.fontSize = NumberField( L, options, "fontSize" );
	lua_getfield( L, options, "font" );
	// Stored even when nil; CreateFont then sees a value that is neither userdata, string nor
	// number and picks the system font.
	lua_replace( L, options + 3 );
	a.fontIndex = options + 3;
}

// Reads text, x, y, an optional width and height, then font and size. For ( "Hi", 10, 20, 200, 50,
// font, 16 ) with arg 1, next goes from 4 to 6, so the font is at 6 and the size at 7.
void
ReadPositionalForm( lua_State* L, int arg, TextArguments& a )
{
	a.text = LuaArguments::CheckString( L, "display.newText", arg );
	a.x = (float)LuaArguments::CheckNumber( L, "display.newText", arg + 1 );
	a.y = (float)LuaArguments::CheckNumber( L, "display.newText", arg + 2 );
	int next = arg + 3;
	// A number after y is taken as the width, and then a height is required. Anything else in that
	// place is already the font.
	if ( lua_type( L, next ) == LUA_TNUMBER )
	{
		a.width = (float)lua_tonumber( L, next );
		if ( lua_type( L, next + 1 ) != LUA_TNUMBER )
		{
			luaL_error( L, "ERROR: display.newText() bad argument #%d (expected height to be number but got %s instead)",
				next + 1, luaL_typename( L, next + 1 ) );
		}
		a.height = (float)lua_tonumber( L, next + 1 );
		next += 2;
	}
	a.fontIndex = next;
	if ( lua_type( L, next + 1 ) == LUA_TNUMBER ) { a.fontSize = (float)lua_tonumber( L, next + 1 ); }
}

int
NewText( lua_State* L, bool embossed )
{
	Display& display = ToDisplay( L );
	// Taken before the arguments are read, so a call that raises on a bad argument has already
	// used up its pending factory.
	const Display::ObjectFactory* factory = display.TakePendingObjectFactory();
	TextArguments a;
	int arg = 1;
	if ( GroupObject* group = ToGroup( L, 1 ) )
	{
		a.parent = group;
		arg = 2;
	}

	// A proxy is a table too, so it is excluded here; a display object that is no group goes to
	// the positional form and its string check.
	if ( lua_istable( L, arg ) && ! LuaProxy::IsProxy( L, arg ) )
	{
		// Room for the three values the options give (text, align, font).
		lua_settop( L, arg );
		// The call above dropped whatever followed the options, so the three slots start as nil,
		// not as leftover arguments.
		lua_settop( L, arg + 3 );
		ReadTableForm( L, arg, a );
	}
	else
	{
		ReadPositionalForm( L, arg, a );
	}

	MPlatform& platform = display.GetRuntime().Platform();
	PlatformFont* font = LuaLibNative::CreateFont( L, platform, a.fontIndex, a.fontSize );

	TextObject* object = factory && factory->text
		? factory->text( display.GetAllocator(), display, a.text, font, a.width, a.height, a.align )
		: embossed ? new EmbossedTextObject( display, a.text, font, a.width, a.height, a.align )
		: new TextObject( display, a.text, font, a.width, a.height, a.align );
	LuaLibDisplay::InsertAndPushObject( L, display, object, a.parent );

	// The size is measured on the finished object, since the width and height arguments may be 0.
	const float w = object->GetGeometricProperty( DisplayObject::kWidth );
	const float h = object->GetGeometricProperty( DisplayObject::kHeight );
	float x = a.x, y = a.y;
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		// In the 1.0 mode x and y name the top left corner, so half the size is added: text of 100
		// by 20 placed at 10, 30 moves to 60, 40.
		x += 0.5f * w;
		y += 0.5f * h;
	}
	object->Translate( x, y );

	// Embossed text in the 1.0 mode starts opaque black instead of with the display's default fill
	// colour.
	const bool black = embossed && display.GetDefaults().IsV1Compatibility();
	const Color fill = black ? 0xFF000000u : display.GetDefaults().GetFillColor();
	object->SetFill( new Paint( display.GetTextureRegistry().GetDefault(), fill ) );
	return 1;
}

} // namespace

int
LuaLibText::newText( lua_State* L )
{
	return NewText( L, false );
}

int
LuaLibText::newEmbossedText( lua_State* L )
{
	return NewText( L, true );
}

int
LuaLibText::getFontMetrics( lua_State* L )
{
	Display& display = ToDisplay( L );
	MPlatform& platform = display.GetRuntime().Platform();
	const float size = lua_type( L, 2 ) == LUA_TNUMBER ? (float)lua_tonumber( L, 2 ) : 0.0f;

	PlatformFont* font = LuaLibNative::CreateFont( L, platform, 1, size );
	if ( ! font )
	{
		Rtt_Log( "WARNING: Using default system font for metrics!" );
		font = platform.CreateSystemFont( 0, size );
	}
	if ( ! font )
	{
		Rtt_Log( "ERROR: Unable to retrieve font for metrics!" );
		return 0;
	}

	// The scales are content units per pixel. One that is zero, negative or not finite is replaced
	// by 1, which keeps the division below meaningful.
	float sx = display.ContentScaleX(), sy = display.ContentScaleY();
	if ( ! ( std::isfinite( sx ) && sx > 0.0f ) ) { sx = 1.0f; }
	if ( ! ( std::isfinite( sy ) && sy > 0.0f ) ) { sy = 1.0f; }
	// The font is measured in pixels: size 16 at scale 0.5 is measured at 32. A difference below
	// 0.1 is ignored and the font keeps its size.
	const float pixels = font->Size() / sx;
	if ( std::fabs( pixels - font->Size() ) >= 0.1f ) { font->SetSize( pixels ); }

	std::map< std::string, float > metrics;
	platform.GetFontMetrics( *font, metrics );
	// The font is this function's own and is freed before the empty check, so both ways out
	// release it.
	delete font;
	if ( metrics.empty() )
	{
		Rtt_Log( "WARNING: Unable to retrieve font metrics!" );
		return 0;
	}
	lua_createtable( L, 0, (int)metrics.size() );
	for ( const auto& m : metrics )
	{
		// Metrics come back in pixels and are turned into content units, so 30 pixels at scale 0.5
		// become 15.
		lua_pushnumber( L, m.second * sy );
		lua_setfield( L, -2, m.first.c_str() );
	}
	return 1;
}

} // namespace Rtt
