#include "Display/Shader/Rtt_ShaderDataAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Rtt_LuaUserdataProxy.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "renderer/Rtt_Uniform.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "" };

} // namespace

const ShaderDataAdapter&
ShaderDataAdapter::Constant()
{
	static const ShaderDataAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
ShaderDataAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, 1 );
	return sHash;
}

int
ShaderDataAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const ShaderData* data = static_cast< const ShaderData* >( proxy.GetObject() );
	if ( ! data ) { return 0; }
	std::shared_ptr< ShaderResource > resource = data->GetResource();
	if ( ! resource ) { return 0; }

	const int index = resource->GetDataIndex( key );
	if ( index < 0 || index >= ShaderData::kNumParameters ) { return 0; }
	if ( resource->UsesUniforms() ) { return data->PushUniform( L, index ); }
	lua_pushnumber( L, data->GetVertexDataValue( index ) );
	return 1;
}

bool
ShaderDataAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	ShaderData* data = static_cast< ShaderData* >( proxy.GetObject() );
	if ( ! data ) { return false; }
	std::shared_ptr< ShaderResource > resource = data->GetResource();
	if ( ! resource ) { return false; }

	const int index = resource->GetDataIndex( key );
	if ( index < 0 || index >= ShaderData::kNumParameters ) { return false; }
	if ( resource->UsesUniforms() )
	{
		if ( ! data->GetUniform( index ) )
		{
			U32 slot = 0;
			U32 dataType = Uniform::kScalar;
			resource->GetUniformDataIndex( key, slot, dataType );
			data->InitializeUniform( nullptr, index, (int)dataType );
		}
		data->SetUniformFromLua( L, valueIndex, index );
		return true;
	}
	data->SetVertexDataValue( index, (float)lua_tonumber( L, valueIndex ) );
	return true;
}

void
ShaderDataAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	ShaderData* data = static_cast< ShaderData* >( proxy.GetObject() );
	if ( data ) { data->DetachProxy(); }
}

} // namespace Rtt
