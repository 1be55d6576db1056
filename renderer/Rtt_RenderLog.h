// Log output of the renderer.
//
// Every message of the renderer (compile errors, GL errors, command-stream and
// format-extension diagnostics, time-transform warnings) goes through RenderLogPrintf.
// By default the text goes to the engine log (LogPrintf, one line per message); tests
// point the sink at a buffer to read the messages.
#ifndef _Rtt_RenderLog_H__
#define _Rtt_RenderLog_H__

#include <cstdarg>

namespace Rtt
{

// Receives one formatted message (already complete, newline included when the format had one).
typedef void ( *RenderLogSink )( const char* message, void* context );

// Installs the sink; null restores the default (the engine log).
void SetRenderLogSink( RenderLogSink sink, void* context );

// Formats and hands the message to the sink. Never fails: over-long messages are cut.
void RenderLogPrintf( const char* format, ... )
#if defined( __GNUC__ )
	__attribute__(( format( printf, 1, 2 ) ))
#endif
	;

void RenderLogPrintfV( const char* format, va_list args );

} // namespace Rtt

#endif // _Rtt_RenderLog_H__
