// Preloaded into lumora by a window test: each GL program linked in the process is reported
// on standard output (through the stream the game's print uses, so the lines keep their
// order with the game's), with whether the process's main thread linked it.
#include <cstdio>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void
glLinkProgram( unsigned program )
{
	using Link = void ( * )( unsigned );
	static const Link next = reinterpret_cast< Link >( dlsym( RTLD_NEXT, "glLinkProgram" ) );
	const bool onMain = syscall( SYS_gettid ) == getpid();
	fputs( onMain ? "gl link on the main thread\n" : "gl link on another thread\n", stdout );
	fflush( stdout );
	if ( next ) { next( program ); }
}
