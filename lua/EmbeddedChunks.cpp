#include "Lua/Rtt_EmbeddedChunks.h"

#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace EmbeddedChunks
{

const EmbeddedChunkEntry* Find( const char* name )
{
	if ( ! name ) { return nullptr; }
	for ( const EmbeddedChunkEntry* e = kEmbeddedChunkTable; e->name; ++e )
	{
		if ( 0 == strcmp( e->name, name ) ) { return e; }
	}
	return nullptr;
}

int Load( lua_State* L, const char* name )
{
	const EmbeddedChunkEntry* e = Find( name );
	if ( ! e )
	{
		lua_pushfstring( L, "module '%s' is not embedded", name ? name : "(null)" );
		return LUA_ERRSYNTAX;
	}
	return LuaChunk::Load( L, e->bytes, *e->size, name );
}

} // namespace EmbeddedChunks

} // namespace Rtt
