// Opens the system's shared libraries that the engine loads on first use (the sound
// library, nettle, the sound devices' library) by absolute path: a bare name would be
// searched through LD_LIBRARY_PATH, where an empty or relative element names the working
// directory, which is the game's own Documents folder while it runs.
#ifndef _Rtt_SystemLibrary_H__
#define _Rtt_SystemLibrary_H__

#include <string>

namespace Rtt
{

// The absolute path of the library file named soname ("libopenal.so.1"): the first of
// LD_LIBRARY_PATH's absolute folders, the folder the C library was loaded from, and the
// system's library folders that holds it; "" when none does.
std::string SystemLibraryPath( const char* soname );

// dlopen of the library at SystemLibraryPath( soname ); null when it is not found or does not
// open (dlerror() tells why when it did not open).
void* OpenSystemLibrary( const char* soname, int flags );

} // namespace Rtt

#endif // _Rtt_SystemLibrary_H__
