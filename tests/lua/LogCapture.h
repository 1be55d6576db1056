// Routes the engine log to an in-memory list for the tests of this folder.
#ifndef _LuaTestLogCapture_H__
#define _LuaTestLogCapture_H__

#include "Log/Rtt_Log.h"

#include <string>
#include <vector>

namespace LuaTest
{

inline std::vector< std::string >&
Entries()
{
	static std::vector< std::string > sEntries;
	return sEntries;
}

inline void
CaptureEntry( const char* text )
{
	Entries().push_back( text );
}

// Sends every log call to Entries() (cleared first).
inline void
BeginCapture()
{
	Entries().clear();
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( &CaptureEntry );
}

inline void
EndCapture()
{
	Rtt_LogSetSystemLogSink( nullptr );
	Rtt_LogSetOutputMode( kRtt_LogUndecided );
}

inline std::string
AllEntries()
{
	std::string all;
	for ( const std::string& s : Entries() ) { all += s + "\n"; }
	return all;
}

} // namespace LuaTest

#endif // _LuaTestLogCapture_H__
