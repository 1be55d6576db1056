// Lua keys of every texture object: filename (the registry name), baseDir, type ("image",
// "canvas", "capture", "external") and the method releaseSelf. Read-only.
#ifndef _Rtt_TextureResourceAdapter_H__
#define _Rtt_TextureResourceAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"

namespace Rtt
{

class TextureResource;

class TextureResourceAdapter : public MUserdataAdapter
{
	public:
		static const TextureResourceAdapter& Constant();

		// The texture of the texture object at index; null for a released texture object
		// and for any other value (nothing is raised).
		static TextureResource* TextureAt( lua_State* L, int index );

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		TextureResourceAdapter() = default;

		// The resource of the attached proxy in the userdata at index (methods take it as
		// their first argument) when the texture is a Kind; null for a detached proxy. Any
		// other value raises the argument error naming the expected kind.
		template < typename Kind >
		static TextureResource* ResourceAt( lua_State* L, int index, const char* expected )
		{
			LuaUserdataProxy* proxy = LuaUserdataProxy::CheckSelf< Kind >( L, index, expected );
			return proxy ? ResourceOf( *proxy ) : nullptr;
		}
		static TextureResource* ResourceOf( const LuaUserdataProxy& proxy );

	private:
		static int ReleaseSelf( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceAdapter_H__
