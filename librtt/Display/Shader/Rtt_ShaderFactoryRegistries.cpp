// The factory's plug-in registries (effect data types and shell transforms) and the
// exported C functions through which plug-ins fill them.
#include "Display/Shader/Rtt_ShaderFactory.h"

#include "Display/Rtt_Display.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "Display/Shader/Rtt_ShellTransform.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraShader.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

// Fixed numbers rather than sizeof, so a change to either struct here does not silently change
// which plug-in blocks are accepted.
const uint32_t kShellTransformSize = 48;
const uint32_t kEffectDataTypeSize = 96;

} // namespace

ShaderFactory*
ShaderFactory::FindFor( lua_State* L )
{
	// A null state, a missing runtime or a display that is not a Display each end in null, which
	// the exported functions below report as 0.
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	Display* display = runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	return display ? Find( *display ) : nullptr;
}

bool
ShaderFactory::RegisterShellTransform( const char* name, std::shared_ptr< const ShellTransform > transform )
{
	if ( ! name || ! name[0] || ! transform ) { return false; }
	// The block's userData is a bare pointer to the transform, so the entry holds the shared
	// pointer beside it to keep that pointer valid. An existing entry of this name, a plug-in's
	// included, is overwritten.
	fShellTransforms[name] = ShellTransformEntry{ transform, transform->MakeBlock() };
	return true;
}

bool
ShaderFactory::RegisterShellTransform( const char* name, const LumoraShellTransform& block )
{
	// Checked before begin is read, since a block of another size may lay out its fields
	// differently.
	if ( kShellTransformSize != block.size )
	{
		LumoraLog( "ERROR: Shell transform - invalid binary version for callback structure; size value isn't valid\n" );
		return false;
	}
	// Lua and plug-in transforms share one map, so a name taken by either is refused here, whereas
	// the overload above replaces it. The null test has to come before count, which would compare
	// the name's characters.
	if ( ! name || ! name[0] || ! block.begin || fShellTransforms.count( name ) ) { return false; }
	// Null rules mark an entry that has nothing but its block. The copy is shallow: what userData
	// points to still belongs to the plug-in.
	fShellTransforms[name] = ShellTransformEntry{ nullptr, block };
	return true;
}

bool
ShaderFactory::UnregisterShellTransform( const char* name )
{
	// erase returns how many entries it removed, 0 or 1 in a map, so an unknown name gives false.
	return name && fShellTransforms.erase( name ) > 0;
}

bool
ShaderFactory::RegisterEffectDataType( const char* name, const LumoraEffectDataType& type )
{
	// The size comes before the name test, so a mismatch is logged even when the name is unusable
	// too.
	if ( kEffectDataTypeSize != type.size )
	{
		LumoraLog( "ERROR: Data Type - invalid binary version for callback structure; size value isn't valid\n" );
		return false;
	}
	if ( ! name || ! name[0] || fEffectDataTypes.count( name ) ) { return false; }
	fEffectDataTypes[name] = type;
	return true;
}

bool
ShaderFactory::UnregisterEffectDataType( const char* name )
{
	return name && fEffectDataTypes.erase( name ) > 0;
}

} // namespace Rtt

using namespace Rtt;

int
LumoraShaderRegisterEffectDataType( lua_State* L, const char* name, const LumoraEffectDataType* type )
{
	ShaderFactory* factory = ShaderFactory::FindFor( L );
	// The name goes on unchecked because the member function rejects null and empty ones.
	return ( factory && type && factory->RegisterEffectDataType( name, *type ) ) ? 1 : 0;
}

int
LumoraShaderUnregisterEffectDataType( lua_State* L, const char* name )
{
	ShaderFactory* factory = ShaderFactory::FindFor( L );
	return ( factory && factory->UnregisterEffectDataType( name ) ) ? 1 : 0;
}

int
LumoraShaderRegisterShellTransform( lua_State* L, const char* name, const LumoraShellTransform* transform )
{
	ShaderFactory* factory = ShaderFactory::FindFor( L );
	if ( ! factory || ! transform || ! transform->begin ) { return 0; }
	return factory->RegisterShellTransform( name, *transform ) ? 1 : 0;
}

int
LumoraShaderUnregisterShellTransform( lua_State* L, const char* name )
{
	ShaderFactory* factory = ShaderFactory::FindFor( L );
	return ( factory && factory->UnregisterShellTransform( name ) ) ? 1 : 0;
}

int
LumoraShaderGetEffectDetail( const void* shader, int index, LumoraShellTransformDetail* detail )
{
	// The shader argument is a handle to be looked up under Shader's kind, not a pointer to cast.
	// If nothing is found, the resource stays null and the result is 0. The strings put into
	// detail belong to the resource, not to this call.
	const Shader* object = static_cast< const Shader* >( ObjectHandleScope::Resolve( shader, Shader::HandleKind() ) );
	const std::shared_ptr< ShaderResource > resource = object ? object->GetResource() : nullptr;
	return ( resource && detail && resource->GetEffectDetail( index, *detail ) ) ? 1 : 0;
}
