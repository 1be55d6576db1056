/*
 * Maps an archive file and serves its Lua chunks by entry name. The constructor reads the index
 * once and notes where each entry's data lies, so a load is a linear name search followed by
 * LuaChunk::Load. Running a resource and answering require both go through that same lookup, and
 * both depend on its stack result: a chunk or, usually, a message.
 */
#include "Archive/Rtt_Archive.h"

#include "Archive/Rtt_ArchiveReader.h"
#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Rtt
{

namespace
{

const char kCorruptedMessage[] = "archive is corrupted. could not resolve resource (%s)";
const char kMissingMessage[] = "resource (%s) does not exist in archive";

// lua_pcall with debug.traceback (when there is one) as the message handler.
int TracebackCall( lua_State* L, int narg, int nresults )
{
	// Index of the function to call: with 2 arguments and a top of 5 it is 3. The handler goes in
	// there, below the function.
	int base = lua_gettop( L ) - narg;
	lua_getglobal( L, "debug" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "traceback" );
		lua_remove( L, -2 );
	}
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_pop( L, 1 );
		return lua_pcall( L, narg, nresults, 0 );
	}
	lua_insert( L, base );
	int status = lua_pcall( L, narg, nresults, base );
	lua_remove( L, base );
	return status;
}

} // namespace

Archive::Archive( const char* path )
:	fCorrupted( false )
{
	if ( ! path || MappedFile::kMapped != fFile.Open( path ) ) { return; }

	ArchiveReader reader( fFile.GetData(), fFile.GetSize() );
	ArchiveReader::Status status = reader.Open();
	fCorrupted = ( ArchiveReader::kCorrupted == status );
	if ( ArchiveReader::kValid != status ) { return; }

	fEntries.reserve( reader.GetEntries().size() );
	for ( const ArchiveReader::Entry& e : reader.GetEntries() )
	{
		// Null data marks an entry as unresolved; it stays listed so that a lookup reports
		// corruption, not absence.
		Entry entry = { e.kind, e.offset, e.name, nullptr, 0 };
		// A negative offset is resolved by position only while walking the records in order;
		// a lookup by name has no previous record, so such an entry does not resolve.
		ArchiveReader::Record record;
		if ( e.offset >= 0 && reader.RecordAt( (size_t)e.offset, record ) && ArchiveFormat::kDataTag == record.tag )
		{
			entry.data = record.data;
			entry.size = record.size;
		}
		fEntries.push_back( entry );
	}
}

Archive::~Archive()
{
}

int Archive::LoadResource( lua_State* L, const char* name )
{
	// The one failure here that pushes no message; ModuleLoader allows for it.
	if ( ! fFile.IsMapped() ) { return kStatusFailed; }
	if ( ! name ) { name = ""; }

	const char* message = fCorrupted ? kCorruptedMessage : kMissingMessage;
	for ( const Entry& e : fEntries )
	{
		if ( 0 != strcmp( e.name, name ) ) { continue; }
		if ( e.data )
		{
			return LuaChunk::Load( L, e.data, e.size, e.name );
		}
		// The search goes on, so a later entry of the same name that has data still loads.
		message = kCorruptedMessage;
	}
	lua_pushfstring( L, message, name );
	return kStatusFailed;
}

int Archive::DoResource( lua_State* L, const char* name, int narg, CallFunction call )
{
	int status = LoadResource( L, name );
	if ( 0 != status ) { return status; }
	// Moves the chunk below its arguments: a, b, chunk becomes chunk, a, b when narg is 2.
	lua_insert( L, -( narg + 1 ) );
	return ( call ? call : &TracebackCall )( L, narg, 0 );
}

bool Archive::InsertModuleLoader( lua_State* L, Archive* archive )
{
	lua_getglobal( L, "package" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return false;
	}
	lua_getfield( L, -1, "loaders" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 2 );
		return false;
	}
	// Shifts from the end so that no loader is overwritten before it is copied, freeing slot 1.
	for ( int i = (int)lua_objlen( L, -1 ); i >= 1; i-- )
	{
		lua_rawgeti( L, -1, i );
		lua_rawseti( L, -2, i + 1 );
	}
	// Only the raw pointer is kept, so the archive must outlive the loader's use.
	lua_pushlightuserdata( L, archive );
	lua_pushcclosure( L, &ModuleLoader, 1 );
	lua_rawseti( L, -2, 1 );
	lua_pop( L, 2 );
	return true;
}

int Archive::ModuleLoader( lua_State* L )
{
	std::string entryName = std::string( luaL_checkstring( L, 1 ) ) + ".lu";
	Archive* archive = static_cast<Archive*>( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	if ( ! archive )
	{
		lua_pushnil( L );
		return 1;
	}

	int top = lua_gettop( L );
	int status = archive->LoadResource( L, entryName.c_str() );
	if ( 0 == status ) { return 1; }
	// Without the height check, the module name still on the stack could pass for a message.
	if ( lua_gettop( L ) > top && lua_isstring( L, -1 ) )
	{
		// require joins the loaders' messages; each starts on its own indented line.
		lua_pushliteral( L, "\n\t" );
		lua_insert( L, -2 );
		lua_concat( L, 2 );
	}
	else
	{
		lua_pushnil( L );
	}
	return 1;
}

} // namespace Rtt
