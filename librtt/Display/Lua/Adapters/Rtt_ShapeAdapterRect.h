// Lua keys of a rectangle's path: the corner offsets x1, y1 .. x4, y4 (top-left, bottom-left,
// bottom-right, top-right) and width and height; the other keys are those of every path.
#ifndef _Rtt_ShapeAdapterRect_H__
#define _Rtt_ShapeAdapterRect_H__

#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

namespace Rtt
{

class ShapeAdapterRect : public ShapeAdapter
{
	public:
		static const ShapeAdapterRect& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		ShapeAdapterRect();
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapterRect_H__
