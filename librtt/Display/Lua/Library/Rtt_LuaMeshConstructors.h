// The display library's constructors of shapes given by their vertices:
// display.newPolygon and display.newMesh.
#ifndef _Rtt_LuaMeshConstructors_H__
#define _Rtt_LuaMeshConstructors_H__

struct lua_State;

namespace Rtt
{

class LuaMeshConstructors
{
	public:
		// display.newPolygon( [parent,] x, y, vertices [, hasZ] ). The display is the light
		// userdata of upvalue 1.
		static int NewPolygon( lua_State* L );

		// display.newMesh( [parent,] [x, y,] options ).
		static int NewMesh( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaMeshConstructors_H__
