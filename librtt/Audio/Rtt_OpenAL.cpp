#include "Audio/Rtt_OpenAL.h"
#include "Core/Rtt_SystemLibrary.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace Rtt
{

namespace
{

const char kLibrary[] = "libopenal.so.1";

// What a function does without the library: nothing, answering zero, null or false.
template < typename F >
struct Absent;

template < typename R, typename... A >
struct Absent< R ( * )( A... ) >
{
	static R Call( A... ) { return R(); }
};

// The library answers an invalid operation when there is no context to act on.
template <>
struct Absent< LPALGETERROR >
{
	static ALenum Call() { return AL_INVALID_OPERATION; }
};

} // namespace

#define LUMORA_OPENAL_DEFINE( type, name ) type name = &Absent< type >::Call;
LUMORA_OPENAL_FUNCTIONS( LUMORA_OPENAL_DEFINE )
#undef LUMORA_OPENAL_DEFINE

namespace
{

const char* const kNames[] = {
#define LUMORA_OPENAL_NAME( type, name ) #name,
	LUMORA_OPENAL_FUNCTIONS( LUMORA_OPENAL_NAME )
#undef LUMORA_OPENAL_NAME
};
const size_t kCount = sizeof( kNames ) / sizeof( kNames[0] );

// Opens the library and points every function into it; answers false with the reason, the
// stand-ins left in place, when the library or one of the functions is missing.
bool
Open( std::string& outReason )
{
	std::string path = SystemLibraryPath( kLibrary );
	void* library = path.empty() ? nullptr : dlopen( path.c_str(), RTLD_NOW | RTLD_LOCAL );
	if ( ! library )
	{
		const char* error = path.empty() ? nullptr : dlerror();
		outReason = error ? error : std::string( "cannot open " ) + kLibrary;
		return false;
	}
	// All found before any pointer changes: a library lacking one keeps every stand-in.
	void* symbols[kCount];
	for ( size_t i = 0; i < kCount; i++ )
	{
		symbols[i] = dlsym( library, kNames[i] );
		if ( ! symbols[i] )
		{
			const char* error = dlerror();
			outReason = error ? error : std::string( kLibrary ) + " has no " + kNames[i];
			dlclose( library );
			return false;
		}
	}
	size_t next = 0;
#define LUMORA_OPENAL_SET( type, name ) name = reinterpret_cast< type >( symbols[next++] );
	LUMORA_OPENAL_FUNCTIONS( LUMORA_OPENAL_SET )
#undef LUMORA_OPENAL_SET
	return true; // open until the process ends
}

} // namespace

bool
OpenAL::Load()
{
	static std::once_flag sOnce;
	static bool sLoaded = false;
	std::call_once( sOnce, []()
	{
		std::string reason;
		sLoaded = Open( reason );
		if ( ! sLoaded ) { fprintf( stderr, "lumora: warning: no sound: %s\n", reason.c_str() ); }
	} );
	return sLoaded;
}

} // namespace Rtt
