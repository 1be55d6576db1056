// The native library: alerts, the activity indicator, the web pop-up, native widgets in the
// display tree, fonts, keyboard focus, system pop-ups, platform properties, the request to
// exit and the backup flag of files. Its font reading also serves display.newText and
// graphics.getFontMetrics.
#ifndef _Rtt_LuaLibNative_H__
#define _Rtt_LuaLibNative_H__

struct lua_State;

namespace Rtt
{

class LuaResource;
class MPlatform;
class PlatformFont;
class Runtime;

class LuaLibNative
{
	public:
		// Registers the global "native" table with its functions and font constants, and
		// makes the "native.Font" and "native.Alert" metatables.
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

		// An alert was dismissed: its listener hears a "completion" event with the button
		// (buttonIndex counted from 0, reported from 1) and whether it was cancelled.
		// Nothing happens once the listener's Lua state is closed.
		static void AlertComplete( LuaResource& listener, int buttonIndex, bool cancelled );
};

} // namespace Rtt

#endif // _Rtt_LuaLibNative_H__
