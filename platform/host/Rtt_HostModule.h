#ifndef _Rtt_HostModule_H__
#define _Rtt_HostModule_H__

#include <string>

namespace Rtt
{

// Parts of the engine that only some games use (the web engine, video decoding, desktop
// notifications) live in modules of their own, shared objects opened on first use, so a
// game that uses none of them never loads their libraries. A module named "web" is the file
// "liblumora_web.so" in the module folder; its one entry is the C function
// "LumoraModule_web", which answers the module's interface. Modules link no engine code:
// they see only the interface their entry answers, and reach the engine through it.
//
// Opening a module with many libraries (video's FFmpeg brings over a hundred) holds the
// system loader's lock for as long as the loading lasts. A module already open answers its
// entry from a table, without the loader (dlsym would wait for that lock) and without
// waiting for another module being opened.
class HostModule
{
	public:
		// The entry of the named module, opening the module on first use (thread-safe; a
		// module stays open until the process ends). Null when the module is missing or
		// cannot be opened, with the reason in outError.
		static void* Entry( const char* name, std::string& outError );

		// The interface of the named module: its entry, called with the interface's version,
		// answers it (null when the module belongs to another build). Null when the module
		// is missing, cannot be opened or is of another build, with the reason in outError.
		template < typename Interface >
		static Interface* Open( const char* name, int version, std::string& outError )
		{
			void* entry = Entry( name, outError );
			typedef Interface* ( *Answer )( int );
			Interface* answer = entry ? reinterpret_cast< Answer >( entry )( version ) : nullptr;
			if ( entry && ! answer ) { outError = std::string( "the module '" ) + name + "' belongs to another build"; }
			return answer;
		}

		// Whether the named module's file has been opened in this process.
		static bool IsOpen( const char* name );

		// The folder holding the modules: "lib/lumora" beside the executable's folder
		// (bin/); empty when there is none.
		static std::string Directory();
};

} // namespace Rtt

#endif // _Rtt_HostModule_H__
