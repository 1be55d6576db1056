// Lua key of image-sheet paints: frame (from 1); the other keys are those of image paints.
#ifndef _Rtt_ImageSheetPaintAdapter_H__
#define _Rtt_ImageSheetPaintAdapter_H__

#include "Display/Lua/Adapters/Rtt_BitmapPaintAdapter.h"

namespace Rtt
{

class ImageSheetPaintAdapter : public BitmapPaintAdapter
{
	public:
		static const ImageSheetPaintAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		ImageSheetPaintAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_ImageSheetPaintAdapter_H__
