/*
 * Writes the prefixed, formatted message to standard error and flushes it before aborting.
 */
#include "Core/Rtt_Assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void Rtt_FatalError( const char* format, ... )
{
	fputs( "FATAL: ", stderr );
	va_list args;
	va_start( args, format );
	vfprintf( stderr, format, args );
	va_end( args );
	fputc( '\n', stderr );
	fflush( stderr );
	abort();
}
