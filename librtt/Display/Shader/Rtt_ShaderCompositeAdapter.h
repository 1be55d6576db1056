// Lua keys of a multi-pass effect (paint.effect.<node>): the names of the graph's nodes,
// each answering that node's parameters.
#ifndef _Rtt_ShaderCompositeAdapter_H__
#define _Rtt_ShaderCompositeAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class ShaderCompositeAdapter : public MUserdataAdapter
{
	public:
		static const ShaderCompositeAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		ShaderCompositeAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_ShaderCompositeAdapter_H__
