// The game's resource archive: a read-only mapping of the archive file whose entries are
// precompiled Lua chunks found by name. See Rtt_ArchiveReader.h for the format.
#ifndef _Rtt_Archive_H__
#define _Rtt_Archive_H__

#include "File/Rtt_MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct lua_State;

namespace Rtt
{

class Archive
{
	public:
		// Status of a failed lookup (Lua's LUA_ERRFILE).
		static constexpr int kStatusFailed = 6;

		// Protected call used by DoResource: (L, narg, nresults) -> Lua status, with the
		// function below its narg arguments, as lua_pcall takes them.
		typedef int (*CallFunction)( lua_State* L, int narg, int nresults );

	public:
		// Maps the file read-only and reads its index. A missing, unreadable or foreign file
		// gives an archive without entries; so does a corrupted one, whose lookups then say so.
		explicit Archive( const char* path );
		~Archive();
		Archive( const Archive& ) = delete;
		Archive& operator=( const Archive& ) = delete;

		// Loads the entry called name as a Lua chunk. On success (0) the chunk function is on
		// the stack top. Otherwise answers the load status (3 syntax, 4 memory) or kStatusFailed
		// with a message on the stack top; when the file is not mapped at all, answers
		// kStatusFailed and pushes nothing.
		int LoadResource( lua_State* L, const char* name );

		// LoadResource, then calls the chunk with the narg values already on the stack as its
		// arguments and no results. call defaults to lua_pcall with debug.traceback as the
		// message handler. A load failure returns its status with its message on the stack
		// (the arguments stay below it).
		int DoResource( lua_State* L, const char* name, int narg, CallFunction call = nullptr );

		// Puts the archive's module loader first in package.loaders, so that archive modules
		// shadow every other loader: require "a.b" loads the entry "a.b.lu". The archive must
		// outlive the Lua state (or the loader). False when package.loaders is missing.
		static bool InsertModuleLoader( lua_State* L, Archive* archive );

		// The loader itself: a lua_CFunction whose upvalue 1 is the Archive as light userdata.
		static int ModuleLoader( lua_State* L );

		bool IsMapped() const { return fFile.IsMapped(); }
		bool IsCorrupted() const { return fCorrupted; }
		size_t GetEntryCount() const { return fEntries.size(); }
		const char* GetEntryName( size_t i ) const { return fEntries[i].name; }

	private:
		struct Entry
		{
			uint32_t kind;
			int32_t offset;
			const char* name;          // inside the mapping
			const unsigned char* data; // the chunk; null when the offset names no data record
			uint32_t size;
		};

		MappedFile fFile;
		std::vector<Entry> fEntries;
		bool fCorrupted;
};

} // namespace Rtt

#endif // _Rtt_Archive_H__
