// Lua keys of canvas textures: width, height, anchorX and anchorY (numbers, writable),
// pixelWidth and pixelHeight, the cache group, and the methods setBackground, draw and
// invalidate; the other keys are those of every texture.
#ifndef _Rtt_TextureResourceCanvasAdapter_H__
#define _Rtt_TextureResourceCanvasAdapter_H__

#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"

namespace Rtt
{

class TextureResourceCanvasAdapter : public TextureResourceAdapter
{
	public:
		static const TextureResourceCanvasAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		TextureResourceCanvasAdapter() = default;

		static int SetBackground( lua_State* L );
		static int Draw( lua_State* L );
		static int Invalidate( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceCanvasAdapter_H__
