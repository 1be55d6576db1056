// A library that, preloaded into a program, sends it SIGINT early in its start: by default when
// the loader runs the libraries' constructors (after the program's first instructions, before
// its own start-up code and its main); with LUMORA_INTERRUPT_AT=restart, as the program starts
// itself again through /proc/self/exe, just before the new program replaces it. The signal
// tests check that lumora answers a Ctrl-C that early as it answers a later one.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace
{

bool
AtRestart()
{
	const char* at = getenv( "LUMORA_INTERRUPT_AT" );
	return at && 0 == strcmp( at, "restart" );
}

__attribute__(( constructor )) void
InterruptAtStart()
{
	if ( ! AtRestart() ) { raise( SIGINT ); }
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
execve( const char* path, char* const argv[], char* const envp[] )
{
	using F = int ( * )( const char*, char* const[], char* const[] );
	static const F next = reinterpret_cast< F >( dlsym( RTLD_NEXT, "execve" ) );
	if ( AtRestart() && 0 == strcmp( path, "/proc/self/exe" ) ) { raise( SIGINT ); }
	return next( path, argv, envp );
}
