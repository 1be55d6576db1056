#include "Lua/Rtt_EmbeddedChunks.h"

#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Rtt
{

namespace EmbeddedChunks
{

namespace
{

const EmbeddedChunkEntry* FindIn( const EmbeddedChunkEntry* table, const char* name )
{
	if ( ! name ) { return nullptr; }
	for ( const EmbeddedChunkEntry* e = table; e->name; ++e )
	{
		if ( 0 == strcmp( e->name, name ) ) { return e; }
	}
	return nullptr;
}

int LoadEntry( lua_State* L, const EmbeddedChunkEntry* e, const char* name );

} // namespace

const EmbeddedChunkEntry* Find( const char* name )
{
	return FindIn( kEmbeddedChunkTable, name );
}

const EmbeddedChunkEntry* FindKernel( const char* name )
{
	return FindIn( kKernelChunkTable, name );
}

int Load( lua_State* L, const char* name )
{
	return LoadEntry( L, Find( name ), name );
}

int LoadKernel( lua_State* L, const char* name )
{
	return LoadEntry( L, FindKernel( name ), name );
}

namespace
{

int LoadEntry( lua_State* L, const EmbeddedChunkEntry* e, const char* name )
{
	if ( ! e )
	{
		lua_pushfstring( L, "module '%s' is not embedded", name ? name : "(null)" );
		return LUA_ERRSYNTAX;
	}
	const unsigned char* bytes = e->bytes;
	size_t size = *e->size;

	// A stripped chunk has no source name, so its run-time errors would name "?". The
	// module's name goes into the main function's source field (the 4-byte string length
	// after the header; 0 means no string), which every nested function inherits.
	std::vector< unsigned char > named;
	const size_t kSourceField = LuaChunk::kHeaderSize;
	if ( size >= kSourceField + 4 && 0 == memcmp( bytes + kSourceField, "\0\0\0\0", 4 ) )
	{
		std::string source = std::string( "=" ) + name;
		uint32_t length = (uint32_t)source.size() + 1; // with its NUL
		named.reserve( size + length );
		named.insert( named.end(), bytes, bytes + kSourceField );
		for ( int i = 0; i < 4; i++ ) { named.push_back( (unsigned char)( length >> ( 8 * i ) ) ); }
		named.insert( named.end(), source.begin(), source.end() );
		named.push_back( 0 );
		named.insert( named.end(), bytes + kSourceField + 4, bytes + size );
		bytes = named.data();
		size = named.size();
	}
	return LuaChunk::Load( L, bytes, size, name );
}

} // namespace

} // namespace EmbeddedChunks

} // namespace Rtt
