// Lua keys of every paint: the colour channels r, g, b, a (0..1), effect, blendMode and
// blendEquation. Unknown keys answer nothing.
#ifndef _Rtt_PaintAdapter_H__
#define _Rtt_PaintAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class PaintAdapter : public MUserdataAdapter
{
	public:
		static const PaintAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		PaintAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_PaintAdapter_H__
