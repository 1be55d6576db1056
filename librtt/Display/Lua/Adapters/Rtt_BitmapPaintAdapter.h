// Lua keys of image paints: the texture transform x, y, scaleX, scaleY and rotation; the
// other keys are those of every paint.
#ifndef _Rtt_BitmapPaintAdapter_H__
#define _Rtt_BitmapPaintAdapter_H__

#include "Display/Lua/Adapters/Rtt_PaintAdapter.h"

namespace Rtt
{

class BitmapPaintAdapter : public PaintAdapter
{
	public:
		static const BitmapPaintAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		BitmapPaintAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_BitmapPaintAdapter_H__
