// Preloaded into lumora by a window test: each opening of the web module is reported on
// standard output (the stream the game's print uses, so the lines keep their order with the
// game's), with whether the process's main thread opened it. A window run loads the web
// engine's libraries on a thread of its own, so that no frame waits for them.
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
	if ( file && strstr( file, "/liblumora_web.so" ) )
	{
		const bool onMain = syscall( SYS_gettid ) == getpid();
		fputs( onMain ? "web module opened on the main thread\n" : "web module opened on another thread\n", stdout );
		fflush( stdout );
	}
	return next ? next( file, mode ) : nullptr;
}
