// Preloaded into lumora by a window test: each opening of the web module and of the sound
// library is reported on standard output (the stream the game's print uses, so the lines keep
// their order with the game's), with whether the process's main thread opened it. A window
// run loads those libraries on threads of their own, so that no frame waits for them (or for
// the system loader another thread's loading holds).
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void*
dlopen( const char* file, int mode )
{
	using Open = void* ( * )( const char*, int );
	static const Open next = reinterpret_cast< Open >( dlvsym( RTLD_NEXT, "dlopen", "GLIBC_2.34" ) );
	const bool onMain = syscall( SYS_gettid ) == getpid();
	if ( file && strstr( file, "/liblumora_web.so" ) )
	{
		fputs( onMain ? "web module opened on the main thread\n" : "web module opened on another thread\n", stdout );
		fflush( stdout );
	}
	if ( file && strstr( file, "libopenal.so" ) )
	{
		fputs( onMain ? "sound library opened on the main thread\n" : "sound library opened on another thread\n", stdout );
		fflush( stdout );
	}
	return next ? next( file, mode ) : nullptr;
}
