// Lua keys of an effect's parameters (paint.effect.<name>): the names come from the
// effect's own parameter declarations, so the fixed key list is empty.
#ifndef _Rtt_ShaderDataAdapter_H__
#define _Rtt_ShaderDataAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class ShaderDataAdapter : public MUserdataAdapter
{
	public:
		static const ShaderDataAdapter& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		ShaderDataAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_ShaderDataAdapter_H__
