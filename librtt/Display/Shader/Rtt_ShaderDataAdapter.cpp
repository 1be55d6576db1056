/*
 * Reads and writes an effect's parameters by name on behalf of Lua. The key is looked up in the
 * effect's resource, which answers an index: 0 to 3 select a uniform or a per-vertex float, 4 and
 * up a field of the plug-in data type, and a negative index means no such parameter. The adapter
 * keeps no values itself; they live in the ShaderData behind the proxy. When that object or its
 * resource is gone, a read pushes nothing and a write is refused.
 */
#include "Display/Shader/Rtt_ShaderDataAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "Lua/Rtt_LumoraLua.h"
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

namespace
{

// A data type callback raised its error flag: the warning names the text it left on top of
// the stack (when it answered something and that is a string); the stack goes back to top.
void
WarnDataTypeError( lua_State* L, const char* function, int answer, int top )
{
	const bool hasText = 0 != answer && lua_gettop( L ) > top && LUA_TSTRING == lua_type( L, -1 );
	LumoraLuaWarning( L, "Error in '%s()'%s%s", function, hasText ? ": " : "", hasText ? lua_tostring( L, -1 ) : "" );
	lua_settop( L, top );
}

} // namespace

int
ShaderDataAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const ShaderData* data = static_cast< const ShaderData* >( proxy.GetObject() );
	if ( ! data ) { return 0; }
	std::shared_ptr< ShaderResource > resource = data->GetResource();
	if ( ! resource ) { return 0; }

	const int index = resource->GetDataIndex( key );
	// Indices from 4 up belong to the plug-in data type, which counts its own fields from 0: index
	// 5 reaches getData as 1.
	if ( index >= ShaderData::kNumParameters )
	{
		const LumoraEffectDataType* type = resource->GetEffectDataType();
		if ( ! type || ! type->getData ) { return 0; }
		const int top = lua_gettop( L );
		int error = 0;
		const int count = type->getData( L, index - ShaderData::kNumParameters,
			const_cast< ShaderData* >( data )->GetExtraData(), &error );
		if ( error ) { WarnDataTypeError( L, "getData", count, top ); return 0; }
		return count;
	}
	if ( index < 0 ) { return 0; }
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
	if ( index >= ShaderData::kNumParameters )
	{
		const LumoraEffectDataType* type = resource->GetEffectDataType();
		if ( ! type || ! type->setData ) { return false; }
		const int top = lua_gettop( L );
		// Starts at 1, so a callback that leaves the flag alone still marks the paint dirty; it
		// has to write 0 to suppress that.
		int dirty = 1;
		int error = 0;
		const int taken = type->setData( L, index - ShaderData::kNumParameters, valueIndex, data->GetExtraData(), &dirty,
			&error );
		if ( error ) { WarnDataTypeError( L, "setData", taken, top ); return false; }
		if ( dirty ) { data->DidChangeData(); }
		return 0 != taken;
	}
	if ( index < 0 ) { return false; }
	if ( resource->UsesUniforms() )
	{
		// A uniform still missing is created by the first write to it, with the type looked up
		// under the key; kScalar is only the starting value for that lookup.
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
	// lua_tonumber answers 0 for a value that is not a number, so assigning nil stores 0.
	data->SetVertexDataValue( index, (float)lua_tonumber( L, valueIndex ) );
	return true;
}

void
ShaderDataAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	// The data can outlive its proxy, so it has to drop its pointer before the proxy goes.
	ShaderData* data = static_cast< ShaderData* >( proxy.GetObject() );
	if ( data ) { data->DetachProxy(); }
}

} // namespace Rtt
