/* A library whose loading stops inside the system loader's relocation (an indirect
   function's resolver) until the module test opens a gate: it creates GATE ".in" when it
   gets there and waits (at most about 30 s, then creates GATE ".late") for GATE ".out".
   Nothing else of the process is relocated yet when a resolver runs, so it calls the
   kernel directly. */
#include <fcntl.h>
#include <sys/syscall.h>

#if defined( __x86_64__ )

static long
Call4( long n, long a, long b, long c, long d )
{
	long r;
	register long r10 __asm__( "r10" ) = d;
	__asm__ volatile( "syscall" : "=a"( r ) : "a"( n ), "D"( a ), "S"( b ), "d"( c ), "r"( r10 ) : "rcx", "r11", "memory" );
	return r;
}

static void
Touch( const char* path )
{
	long fd = Call4( SYS_openat, AT_FDCWD, (long)path, O_CREAT | O_WRONLY, 0644 );
	if ( fd >= 0 ) { Call4( SYS_close, fd, 0, 0, 0 ); }
}

static int
Value( void )
{
	return 7;
}

typedef int ( *ValueFunction )( void );

static ValueFunction
Resolve( void )
{
	Touch( GATE ".in" );
	struct { long seconds, nanoseconds; } millisecond = { 0, 1000000 };
	for ( int i = 0; i < 30000; i++ )
	{
		if ( 0 == Call4( SYS_faccessat, AT_FDCWD, (long)GATE ".out", F_OK, 0 ) ) { return Value; }
		Call4( SYS_nanosleep, (long)&millisecond, 0, 0, 0 );
	}
	Touch( GATE ".late" );
	return Value;
}

int SlowRelocationValue( void ) __attribute__( ( ifunc( "Resolve" ) ) );
/* A reference the loader must relocate when the library is opened. */
int ( *volatile gSlowRelocationUse )( void ) = SlowRelocationValue;

#endif
