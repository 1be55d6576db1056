// Lua keys of a rounded rectangle's path: width, height and radius (kept within half the
// smaller side); the other keys are those of every path.
#ifndef _Rtt_ShapeAdapterRoundedRect_H__
#define _Rtt_ShapeAdapterRoundedRect_H__

#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

namespace Rtt
{

class ShapeAdapterRoundedRect : public ShapeAdapter
{
	public:
		static const ShapeAdapterRoundedRect& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		ShapeAdapterRoundedRect();
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapterRoundedRect_H__
