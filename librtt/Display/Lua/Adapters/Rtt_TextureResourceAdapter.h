// Lua keys of every texture object: filename (the registry name), baseDir, type ("image",
// "canvas", "capture", "external") and the method releaseSelf. Read-only.
#ifndef _Rtt_TextureResourceAdapter_H__
#define _Rtt_TextureResourceAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class TextureResource;

class TextureResourceAdapter : public MUserdataAdapter
{
	public:
		static const TextureResourceAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		TextureResourceAdapter() = default;

		// The resource of the attached proxy in the userdata at index (methods take it as
		// their first argument); null for anything else or a detached proxy.
		static TextureResource* ResourceAt( lua_State* L, int index );
		static TextureResource* ResourceOf( const LuaUserdataProxy& proxy );

	private:
		static int ReleaseSelf( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceAdapter_H__
