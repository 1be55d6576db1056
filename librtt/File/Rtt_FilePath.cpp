#include "File/Rtt_FilePath.h"

#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

namespace Rtt
{

const char FilePath::kMetatableName[] = "FilePath";

FilePath::FilePath( const char* fileName, int32_t baseDirectory )
:	fFileName( fileName ? fileName : "" ),
	fBaseDirectory( baseDirectory )
{
}

int FilePath::PushNew( lua_State* L, const char* fileName, int32_t baseDirectory )
{
	// Make the userdata first: if Lua runs out of memory the object is not yet allocated.
	FilePath** slot = static_cast<FilePath**>( Lua::NewUserdata( L, sizeof( FilePath* ), kMetatableName ) );
	*slot = nullptr;
	// Registered here too, so an object is never left without its finalizer.
	PushMetatable( L );
	lua_setmetatable( L, -2 );
	*slot = new FilePath( fileName, baseDirectory );
	return 1;
}

void FilePath::PushMetatable( lua_State* L )
{
	if ( luaL_newmetatable( L, kMetatableName ) )
	{
		lua_pushcfunction( L, &Finalizer );
		lua_setfield( L, -2, "__gc" );
		Lua::GuardFinalizer( L, -1, kMetatableName );
	}
}

void FilePath::InitializeMetatable( lua_State* L )
{
	PushMetatable( L );
	lua_pop( L, 1 );
}

FilePath* FilePath::Check( lua_State* L, int index )
{
	return *static_cast<FilePath**>( Lua::CheckKind( L, index, kMetatableName ) );
}

int FilePath::Finalizer( lua_State* L )
{
	FilePath** slot = static_cast<FilePath**>( Lua::FinalizedKind( L, kMetatableName ) );
	if ( ! slot ) { return 0; } // another kind's userdata given this metatable
	delete *slot;
	*slot = nullptr;
	return 0;
}

} // namespace Rtt
