// The native library's fonts: native.newFont, native.getFontNames and the system-font
// constants, and the font reading that display.newText and graphics.getFontMetrics share.
#ifndef _Rtt_LuaLibNative_H__
#define _Rtt_LuaLibNative_H__

struct lua_State;

namespace Rtt
{

class MPlatform;
class PlatformFont;
class Runtime;

class LuaLibNative
{
	public:
		// Adds the font functions and constants to the global "native" table (made when
		// there is none) and makes the "native.Font" metatable.
		static void Open( lua_State* L, Runtime& runtime );

		// A new font owned by the caller, or null: a "native.Font" is copied (resized when
		// size >= 1; another userdata raises the type error); otherwise a size below 1
		// becomes the standard size in content units, a string or number names a font, and
		// anything else (or a name that gives no font) is the system font, bold for
		// native.systemFontBold.
		static PlatformFont* CreateFont( lua_State* L, MPlatform& platform, int index, float size );

		// The font of the "native.Font" at index (raises for another value).
		static PlatformFont* CheckFont( lua_State* L, int index );

		// Pushes a new "native.Font" owning font and answers 1; pushes nothing and answers 0
		// for null.
		static int PushFont( lua_State* L, PlatformFont* font );
};

} // namespace Rtt

#endif // _Rtt_LuaLibNative_H__
