/*
 * Formats renderer messages into a fixed buffer and passes them to one process-wide sink, which is
 * the engine log until another is installed.
 */
#include "renderer/Rtt_RenderLog.h"

#include "Log/Rtt_Log.h"

#include <cstdio>
#include <string>

namespace Rtt
{

namespace
{

// The engine log writes one line per call and ends it itself.
void DefaultSink( const char* message, void* )
{
	std::string line( message ? message : "" );
	if ( ! line.empty() && '\n' == line.back() )
	{
		line.pop_back();
	}
	LogPrintf( "%s", line.c_str() );
}

RenderLogSink sSink = &DefaultSink;
void* sContext = nullptr;

} // anonymous namespace

void SetRenderLogSink( RenderLogSink sink, void* context )
{
	sSink = sink ? sink : &DefaultSink;
	// The default sink takes no context, so one given with a null sink is dropped.
	sContext = sink ? context : nullptr;
}

void RenderLogPrintfV( const char* format, va_list args )
{
	char buffer[4096];
	int n = vsnprintf( buffer, sizeof( buffer ), format ? format : "", args );
	if ( n < 0 )
	{
		// After a formatting error the sink gets an empty message.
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
