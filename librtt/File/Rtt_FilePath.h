// A file name with the system directory it is relative to, handed to Lua as a userdata
// (metatable "FilePath") so that it can travel from one library call to another.
#ifndef _Rtt_FilePath_H__
#define _Rtt_FilePath_H__

#include <cstdint>
#include <string>

struct lua_State;

namespace Rtt
{

class FilePath
{
	public:
		static const char kMetatableName[];

		// A null name leaves the name empty.
		FilePath( const char* fileName, int32_t baseDirectory );

		const std::string& GetFileName() const { return fFileName; }
		int32_t GetBaseDirectory() const { return fBaseDirectory; }

		// Pushes a new FilePath as a userdata holding its pointer; answers 1 (values pushed).
		static int PushNew( lua_State* L, const char* fileName, int32_t baseDirectory );

		// Registers the "FilePath" metatable (its only entry is __gc).
		static void InitializeMetatable( lua_State* L );

		// The FilePath at index (a Lua argument error when it is not one); null once collected.
		static FilePath* Check( lua_State* L, int index );

	private:
		static void PushMetatable( lua_State* L );
		static int Finalizer( lua_State* L );

		std::string fFileName;
		int32_t fBaseDirectory;
};

} // namespace Rtt

#endif // _Rtt_FilePath_H__
