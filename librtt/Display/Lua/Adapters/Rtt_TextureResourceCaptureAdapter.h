// Lua keys of capture textures: width and height (content units), pixelWidth and
// pixelHeight, and the method newCaptureEvent; all read-only. The other keys are those of
// every texture.
#ifndef _Rtt_TextureResourceCaptureAdapter_H__
#define _Rtt_TextureResourceCaptureAdapter_H__

#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"

namespace Rtt
{

class TextureResourceCaptureAdapter : public TextureResourceAdapter
{
	public:
		static const TextureResourceCaptureAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		TextureResourceCaptureAdapter() = default;

		static int NewCaptureEvent( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceCaptureAdapter_H__
