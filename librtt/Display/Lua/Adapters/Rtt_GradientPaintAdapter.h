// Lua keys of gradient paints: the start colour r1, g1, b1, a1 and the end colour r2, g2,
// b2, a2 (0..1); the other keys are those of image paints.
#ifndef _Rtt_GradientPaintAdapter_H__
#define _Rtt_GradientPaintAdapter_H__

#include "Display/Lua/Adapters/Rtt_BitmapPaintAdapter.h"

namespace Rtt
{

class GradientPaintAdapter : public BitmapPaintAdapter
{
	public:
		static const GradientPaintAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		GradientPaintAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_GradientPaintAdapter_H__
