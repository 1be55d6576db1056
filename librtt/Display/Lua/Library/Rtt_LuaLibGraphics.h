// The graphics library: masks, gradients, image sheets and texture objects. Its functions
// read and check their Lua arguments and hand the work to the texture registry and the
// image sheets of the display the library was opened with.
#ifndef _Rtt_LuaLibGraphics_H__
#define _Rtt_LuaLibGraphics_H__

struct lua_State;

namespace Rtt
{

class Display;
class Runtime;

class LuaLibGraphics
{
	public:
		// The "FilePath" and "ImageSheet" metatables, the module loader of "graphics" and
		// the global graphics.
		static void Open( lua_State* L, Display& display );

		// The engine-library opener: Open with the runtime's display (nothing without one).
		static void OpenLibrary( lua_State* L, Runtime& runtime );

	private:
		static int Loader( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibGraphics_H__
