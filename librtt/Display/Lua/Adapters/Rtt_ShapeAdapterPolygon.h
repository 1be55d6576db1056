// The path of a polygon: only the keys of every path.
#ifndef _Rtt_ShapeAdapterPolygon_H__
#define _Rtt_ShapeAdapterPolygon_H__

#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

namespace Rtt
{

class ShapeAdapterPolygon : public ShapeAdapter
{
	public:
		static const ShapeAdapterPolygon& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		ShapeAdapterPolygon();
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapterPolygon_H__
