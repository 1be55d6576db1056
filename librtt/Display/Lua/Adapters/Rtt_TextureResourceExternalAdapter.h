// Lua keys of external textures: width and height (the plug-in's answers) and the method
// invalidate (the pixels are asked for again); the keys of every texture; then whatever
// the plug-in's get-field callback answers for other keys. Read-only.
#ifndef _Rtt_TextureResourceExternalAdapter_H__
#define _Rtt_TextureResourceExternalAdapter_H__

#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"

namespace Rtt
{

class TextureResourceExternal;

class TextureResourceExternalAdapter : public TextureResourceAdapter
{
	public:
		static const TextureResourceExternalAdapter& Constant();
		// The external texture in the userdata at index; null for anything else.
		static TextureResourceExternal* ExternalAt( lua_State* L, int index );

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		TextureResourceExternalAdapter() = default;
		static int Invalidate( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceExternalAdapter_H__
