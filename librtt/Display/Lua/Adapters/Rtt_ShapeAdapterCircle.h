// Lua key of a circle's path: radius; the other keys are those of every path.
#ifndef _Rtt_ShapeAdapterCircle_H__
#define _Rtt_ShapeAdapterCircle_H__

#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

namespace Rtt
{

class ShapeAdapterCircle : public ShapeAdapter
{
	public:
		static const ShapeAdapterCircle& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		ShapeAdapterCircle();
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapterCircle_H__
