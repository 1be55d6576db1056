// Lua keys of image textures: the method preload (the texture is made before the next
// frame) and the wrap modes wrapX and wrapY; the other keys are those of every texture.
#ifndef _Rtt_TextureResourceBitmapAdapter_H__
#define _Rtt_TextureResourceBitmapAdapter_H__

#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"

namespace Rtt
{

class TextureResourceBitmapAdapter : public TextureResourceAdapter
{
	public:
		static const TextureResourceBitmapAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		TextureResourceBitmapAdapter() = default;

		static int Preload( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceBitmapAdapter_H__
