#include "renderer/Rtt_RenderLog.h"

#include <cstdio>

namespace Rtt
{

namespace
{

void DefaultSink( const char* message, void* )
{
	fputs( message, stdout );
	fflush( stdout );
}

RenderLogSink sSink = &DefaultSink;
void* sContext = nullptr;

} // anonymous namespace

void SetRenderLogSink( RenderLogSink sink, void* context )
{
	sSink = sink ? sink : &DefaultSink;
	sContext = sink ? context : nullptr;
}

void RenderLogPrintfV( const char* format, va_list args )
{
	char buffer[4096];
	int n = vsnprintf( buffer, sizeof( buffer ), format ? format : "", args );
	if ( n < 0 )
	{
		buffer[0] = '\0';
	}
	sSink( buffer, sContext );
}

void RenderLogPrintf( const char* format, ... )
{
	va_list args;
	va_start( args, format );
	RenderLogPrintfV( format, args );
	va_end( args );
}

} // namespace Rtt
