/*
 * Keeps one registry of compiled vertex extensions per Lua state and exposes it to native code
 * through two exported functions. Get finds or makes the registry, held in a userdata box whose
 * finalizer deletes it. Registration takes the limits from the state's display, tests the
 * description against them, compiles it and stores the shared list under its name.
 */
#include "Display/Paths/Rtt_VertexExtensionRegistry.h"

#include "Display/Rtt_Display.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraExport.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_FormatExtensionList.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char kMetatableName[] = "librtt/Display/Rtt_VertexExtensionRegistry";
// The registry field that holds the state's registry box (the metatable has its own).
const char kInstanceKey[] = "librtt/Display/Rtt_VertexExtensionRegistry.instance";

int
Collect( lua_State* L )
{
	void** box = static_cast< void** >( Lua::FinalizedKind( L, kMetatableName ) );
	if ( box )
	{
		// Compiled lists that geometries still share outlive the registry, because the map holds
		// them through shared pointers.
		delete static_cast< VertexExtensionRegistry* >( *box );
		*box = nullptr;
	}
	return 0;
}

} // namespace

VertexExtensionRegistry&
VertexExtensionRegistry::Get( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kInstanceKey );
	void** box = static_cast< void** >( Lua::ToKind( L, -1, kMetatableName ) );
	// The box may be used after the pop: the registry field still refers to the userdata, which
	// keeps it from being collected.
	lua_pop( L, 1 );
	// A box that Collect has emptied counts as missing, so a new registry is made.
	if ( box && *box ) { return *static_cast< VertexExtensionRegistry* >( *box ); }

	VertexExtensionRegistry* registry = new VertexExtensionRegistry;
	box = static_cast< void** >( Lua::NewUserdata( L, sizeof( void* ), kMetatableName ) );
	*box = registry;
	// The metatable is left on the stack whether it is new or already there; the finalizer is set
	// only the first time.
	if ( luaL_newmetatable( L, kMetatableName ) )
	{
		lua_pushcfunction( L, &Collect );
		lua_setfield( L, -2, "__gc" );
	}
	lua_setmetatable( L, -2 );
	lua_setfield( L, LUA_REGISTRYINDEX, kInstanceKey );
	return *registry;
}

bool
VertexExtensionRegistry::IsSupported( const LumoraVertexExtension& extension, const Support& support )
{
	if ( extension.instanceByID && ! support.instanceIDSuffix ) { return false; }
	uint64_t slots = 0;
	for ( uint32_t i = 0; i < extension.count; i++ )
	{
		const LumoraVertexAttribute& a = extension.attributes[i];
		if ( a.components < 1 || a.components > 3 ) { return false; }
		// An explicit replication count wins; otherwise a window steps once per instance. A window
		// of 4 with a count of 0 gets divisor 1 and so needs instancing, while a plain attribute
		// gets 0 and needs none.
		const uint32_t divisor = a.instancesToReplicate ? a.instancesToReplicate : ( a.windowSize > 1 ? 1u : 0u );
		if ( divisor >= 1 && ! support.hasInstancing ) { return false; }
		if ( divisor >= 2 && ! support.hasMultiInstanceReplication ) { return false; }
		// The sum has 64 bits, so large 32-bit window sizes cannot wrap round to a small total
		// that would pass the limit.
		slots += a.windowSize > 1 ? a.windowSize : 1;
	}
	return slots <= support.maxCount;
}

bool
VertexExtensionRegistry::Register( const char* name, const LumoraVertexExtension* extension, const Support& support )
{
	if ( ! name || ! *name || ! extension || 0 == extension->count || ! extension->attributes ) { return false; }
	if ( kExtensionSize != extension->size )
	{
		LumoraLog( "ERROR: Data Type - invalid binary version for extension structure; size value isn't valid\n" );
		return false;
	}
	// A registered name is not replaced: it has to be unregistered before it can take another
	// description.
	if ( fExtensions.count( name ) || ! IsSupported( *extension, support ) ) { return false; }

	std::shared_ptr< FormatExtensionList > list( FormatExtensionList::Build( nullptr, extension ) );
	if ( ! list ) { return false; }
	fExtensions[name] = list;
	return true;
}

bool
VertexExtensionRegistry::Unregister( const char* name )
{
	return name && fExtensions.erase( name ) > 0;
}

std::shared_ptr< FormatExtensionList >
VertexExtensionRegistry::Find( const char* name ) const
{
	if ( ! name ) { return nullptr; }
	auto found = fExtensions.find( name );
	return found == fExtensions.end() ? nullptr : found->second;
}

} // namespace Rtt

// The exported functions live beside the registry so that the executable, which links
// this object for the graphics library, always carries them.

int
LumoraGeometryRegisterVertexExtension( lua_State* L, const char* name, const LumoraVertexExtension* extension )
{
	if ( ! L || ! extension || 0 == extension->count ) { return 0; }
	Rtt::Runtime* runtime = Rtt::LuaContext::GetRuntime( L );
	Rtt::Display* display = runtime ? static_cast< Rtt::Display* >( runtime->GetDisplay() ) : nullptr;
	// Without a display there are no limits to check against, so nothing is registered.
	if ( ! display ) { return 0; }
	Rtt::VertexExtensionRegistry::Support support;
	display->GetVertexAttributes( support );
	return Rtt::VertexExtensionRegistry::Get( L ).Register( name, extension, support ) ? 1 : 0;
}

int
LumoraGeometryUnregisterVertexExtension( lua_State* L, const char* name )
{
	if ( ! L ) { return 0; }
	return Rtt::VertexExtensionRegistry::Get( L ).Unregister( name ) ? 1 : 0;
}
