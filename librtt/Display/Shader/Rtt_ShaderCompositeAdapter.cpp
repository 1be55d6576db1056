#include "Display/Shader/Rtt_ShaderCompositeAdapter.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Shader/Rtt_ShaderComposite.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderDataAdapter.h"

#include <lua.hpp>

namespace Rtt
{

const ShaderCompositeAdapter&
ShaderCompositeAdapter::Constant()
{
	static const ShaderCompositeAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
ShaderCompositeAdapter::GetHash( lua_State* L ) const
{
	// No fixed keys either: the same empty key list as the parameters'.
	return ShaderDataAdapter::Constant().GetHash( L );
}

int
ShaderCompositeAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	ShaderComposite* composite = static_cast< ShaderComposite* >( proxy.GetObject() );
	Shader* node = composite ? composite->FindNamedShader( key ) : nullptr;
	if ( ! node ) { return 0; }
	node->SetParent( composite );
	if ( node == composite )
	{
		// The output node: its own parameters (the composite's proxy is the graph's).
		ShaderData* data = composite->GetData();
		if ( ! data ) { return 0; }
		data->PushProxy( L );
		return 1;
	}
	// The paint inputs ("paint1", "paint2") are nodes only inside the graph: with no
	// parameters and no nodes of their own they answer nothing, as unknown names do.
	ShaderComposite* nested = dynamic_cast< ShaderComposite* >( node );
	if ( ! node->GetData() && ! ( nested && nested->HasNamedShaders() ) ) { return 0; }
	node->PushEffectProxy( L );
	return 1;
}

bool
ShaderCompositeAdapter::SetValueForKey( LuaUserdataProxy&, lua_State*, const char*, int ) const
{
	return false;
}

void
ShaderCompositeAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	ShaderComposite* composite = static_cast< ShaderComposite* >( proxy.GetObject() );
	if ( composite ) { composite->DetachProxy(); }
}

} // namespace Rtt
