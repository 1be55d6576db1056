// Preloaded into lumora by a window test: each GL program linked in the process is reported
// on standard output (through the stream the game's print uses, so the lines keep their
// order with the game's), with whether the process's main thread linked it; and so is the
// main thread's first draw with a program another thread linked.
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

std::atomic< unsigned > sLinkedElsewhere( 0 );
thread_local unsigned tProgram = 0;
bool sDrawReported = false; // main thread only

bool
OnMainThread()
{
	return syscall( SYS_gettid ) == getpid();
}

void
Report( const char* line )
{
	fputs( line, stdout );
	fflush( stdout );
}

template < typename F >
F
Next( const char* name )
{
	return reinterpret_cast< F >( dlsym( RTLD_NEXT, name ) );
}

} // namespace

extern "C" void
glLinkProgram( unsigned program )
{
	static const auto next = Next< void ( * )( unsigned ) >( "glLinkProgram" );
	const bool onMain = OnMainThread();
	Report( onMain ? "gl link on the main thread\n" : "gl link on another thread\n" );
	if ( ! onMain ) { sLinkedElsewhere = program; }
	if ( next ) { next( program ); }
}

extern "C" void
glUseProgram( unsigned program )
{
	static const auto next = Next< void ( * )( unsigned ) >( "glUseProgram" );
	tProgram = program;
	if ( next ) { next( program ); }
}

extern "C" void
glDrawArrays( unsigned mode, int first, int count )
{
	static const auto next = Next< void ( * )( unsigned, int, int ) >( "glDrawArrays" );
	if ( ! sDrawReported && tProgram && tProgram == sLinkedElsewhere && OnMainThread() )
	{
		sDrawReported = true;
		Report( "gl draw on the main thread with a program linked on another\n" );
	}
	if ( next ) { next( mode, first, count ); }
}
