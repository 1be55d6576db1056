// The display library's functions that make no display objects from arguments: the display
// defaults, orphan collection, the status bar, captures and saving them to files, colour
// sampling, the draw mode, the safe-area insets, the renderer statistics and the frame
// profiles; and the library's read-only properties (contentWidth, safeScreenOriginX, ...),
// computed when read so they follow changes of the content area.
#ifndef _Rtt_LuaLibDisplayServices_H__
#define _Rtt_LuaLibDisplayServices_H__

struct lua_State;

namespace Rtt
{

class Display;
struct Rect;

class LuaLibDisplayServices
{
	public:
		// Adds the functions to the library table on the stack top, each bound to display.
		static void Register( lua_State* L, Display& display );

		// The library table's __index: a property key pushes its value (answers 1); any
		// other key answers 0. The display is the closure's first upvalue.
		static int ValueForKey( lua_State* L );

		// The bounds table at argument 1 ({xMin, yMin, xMax, yMax}, numbers) with each pair
		// put in order; raises a Lua error for a missing or bad table.
		static void ReadBoundsArg( lua_State* L, Rect& out );
};

} // namespace Rtt

#endif // _Rtt_LuaLibDisplayServices_H__
