// The property tables of shapes (and rectangles and images) and of lines: paints, colours,
// stroke widths, blend modes and per-vertex colours; every other key goes to the
// display-object table.
#ifndef _Rtt_ShapeProxyVTable_H__
#define _Rtt_ShapeProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"

namespace Rtt
{

class ShapeProxyVTable : public DisplayObjectProxyVTable
{
	public:
		static const ShapeProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		ShapeProxyVTable() {}
};

class LineProxyVTable : public DisplayObjectProxyVTable
{
	public:
		static const LineProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		LineProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_ShapeProxyVTable_H__
