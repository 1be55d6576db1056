// The system library: file paths by directory and the directory constants, device and
// build information, the engine clock, URLs, vibration, the idle timer, typed preferences,
// event sources and sensor rates, notifications, the tap delay, input devices and the
// platform's request channel; and the functions with which other libraries decode
// file-name and base-directory arguments.
#ifndef _Rtt_LuaLibSystem_H__
#define _Rtt_LuaLibSystem_H__

#include "Core/Rtt_Types.h"

struct lua_State;

namespace Rtt
{

class Runtime;

class LuaLibSystem
{
	public:
		enum { kNumDirectories = 12 };

		// Opens the library into the global table "system" (made when missing).
		static void Open( lua_State* L, Runtime& runtime );
		static void Open( lua_State* L );
		// Pushes the global table "system", made when missing.
		static void PushTable( lua_State* L );

		// The directory constants are light userdata at this base plus the directory number.
		static const void* GetDirectoryKeyBase();
		static void PushDirectory( lua_State* L, int directory );
		// The directory of the constant at index; 0 (the resource directory), or the given
		// default, for any other value.
		static int ToDirectory( lua_State* L, int index );
		static int ToDirectoryOrDefault( lua_State* L, int index, int defaultDirectory );
		// Documents, temporary, caches and application support.
		static bool IsWritableDirectory( int directory );

		// The string (or number) at index as a file name, advancing index past it and past a
		// directory constant after it (outDirectory: its number, else 0). Null without a
		// file name (index unchanged).
		static const char* ToFilenameAndBaseDir( lua_State* L, int& index, int& outDirectory );

		// system.pathForTable for the table at index: pushes the path of its filename and
		// baseDir fields and answers true, or pushes nothing. outIsImage is set when its
		// type field is "image" (in any case).
		static bool PushPathForTable( lua_State* L, int index, bool& outIsImage );

		// The device event type of an event-source name ("orientation" 0 ... "mouse" 14);
		// -1 for any other name.
		static int EventTypeForName( const char* name );

		// system.pathForFile on the values base+1 (name), base+2 (directory) and base+3
		// (must exist); answers the count of values pushed (0 or 1).
		static int PathForFile( lua_State* L, int base );
};

} // namespace Rtt

#endif // _Rtt_LuaLibSystem_H__
