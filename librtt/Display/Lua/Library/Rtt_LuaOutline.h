// graphics.newOutline: the outline of an image's opaque pixels as a flat array of
// coordinates, for physics bodies and polygons.
#ifndef _Rtt_LuaOutline_H__
#define _Rtt_LuaOutline_H__

struct lua_State;

namespace Rtt
{

class LuaOutline
{
	public:
		// graphics.newOutline( coarseness, filename [, baseDir] ) or
		// graphics.newOutline( coarseness, imageSheet, frameIndex ). The display is the
		// light userdata of upvalue 1. Answers a table { x1, y1, x2, y2, ... } in texels of
		// the image or frame (top-left at 0, 0), or nothing when there is no image, no
		// frame or nothing opaque.
		static int NewOutline( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaOutline_H__
