// The display's answers to system.getInfo: the GPU's limits and strings and the texture
// memory in use.
#include "Display/Rtt_Display.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

// Returns the number of values pushed, as Lua C functions do. A null state, a null key or an
// unknown key pushes nothing and gives 0, so the caller can tell an unknown key from a known one
// whose value is nil.
int
Display::PushSystemInfo( lua_State* L, const char* key ) const
{
	if ( ! L || ! key ) { return 0; }
	// Keys are compared with case: "gl_vendor" matches no branch.
	if ( 0 == strcmp( key, "textureMemoryUsed" ) )
	{
		lua_pushnumber( L, (lua_Number)GetTextureRegistry().GetTextureMemoryUsed() );
	}
	else if ( 0 == strcmp( key, "maxTextureSize" ) )
	{
		lua_pushinteger( L, (lua_Integer)GetMaxTextureSize() );
	}
	else if ( 0 == strcmp( key, "GL_VENDOR" ) || 0 == strcmp( key, "GL_RENDERER" ) || 0 == strcmp( key, "GL_VERSION" )
		|| 0 == strcmp( key, "GL_SHADING_LANGUAGE_VERSION" ) || 0 == strcmp( key, "GL_EXTENSIONS" ) )
	{
		const char* text = GetGlString( key );
		// A missing string still counts as an answer: nil is pushed and 1 returned.
		if ( text ) { lua_pushstring( L, text ); }
		else { lua_pushnil( L ); }
	}
	else if ( 0 == strcmp( key, "gpuSupportsHighPrecisionFragmentShaders" ) )
	{
		lua_pushboolean( L, GetGpuSupportsHighPrecisionFragmentShaders() );
	}
	else if ( 0 == strcmp( key, "gpuSupportsScaledCaptures" ) )
	{
		bool scaled = false;
		// The call must come first, since it fills scaled; && guarantees that order.
		lua_pushboolean( L, HasFramebufferBlit( &scaled ) && scaled );
	}
	else if ( 0 == strcmp( key, "maxUniformVectorsCount" ) )
	{
		lua_pushnumber( L, GetMaxUniformVectorsCount() );
	}
	else if ( 0 == strcmp( key, "maxVertexTextureUnits" ) )
	{
		lua_pushnumber( L, GetMaxVertexTextureUnits() > 2 ? 2 : 0 );
	}
	else if ( 0 == strcmp( key, "maxVertexAttributes" ) )
	{
		// Zeroed first, so a field that the call leaves alone reads as 0.
		CommandBuffer::VertexAttributeSupport support = {};
		GetVertexAttributes( support );
		lua_pushnumber( L, support.maxCount );
	}
	else if ( 0 == strcmp( key, "instancingSupport" ) )
	{
		CommandBuffer::VertexAttributeSupport support = {};
		GetVertexAttributes( support );
		// The answer is false or a table, so a script must test it before indexing.
		if ( ! support.hasInstancing )
		{
			lua_pushboolean( L, 0 );
		}
		else
		{
			lua_createtable( L, 0, 2 );
			// Multi-instance replication wins when both kinds are reported.
			const char* replication = support.hasMultiInstanceReplication ? "multiInstance"
				: ( support.hasSingleInstanceReplication ? "singleInstance" : "none" );
			lua_pushstring( L, replication );
			// Index -2 is the table below the pushed value; setfield pops the value and leaves the
			// table on top.
			lua_setfield( L, -2, "vertexReplication" );
			lua_pushboolean( L, nullptr != support.instanceIDSuffix );
			lua_setfield( L, -2, "hasInstanceID" );
		}
	}
	else
	{
		return 0;
	}
	return 1;
}

} // namespace Rtt
