// The engine's one log function and its output rules.
//
// The output is chosen once per process, on the first log call: standard output when the
// process was started from a shell (the environment has "_" and it is not "/usr/bin/open"),
// else the system log; the user default useSystemLog forces the system log.
//
// On standard output every line starts with the process name and ": ", preceded by a
// "MMM dd HH:mm:ss.SSS: " time stamp when standard output is a terminal. When it is not a
// terminal (a pipe or a file) the newlines inside a message become carriage returns, so
// each log call is exactly one line for a line-based collector. The log functions never
// raise and may be called from any thread; each call is written with a single write.
#ifndef _Rtt_Log_H__
#define _Rtt_Log_H__

#include "Lua/Rtt_LumoraExport.h"

#include <cstdarg>

#if defined( __GNUC__ )
	#define Rtt_PRINTF_FORMAT( fmt, args ) __attribute__(( format( printf, fmt, args ) ))
#else
	#define Rtt_PRINTF_FORMAT( fmt, args )
#endif

// Writes one log line; answers 0. Nothing is written while logging is disabled
// (Rtt_LogDisable).
int Rtt_LogV( const char* format, va_list args );
int Rtt_Log( const char* format, ... ) Rtt_PRINTF_FORMAT( 1, 2 );

// The engine's internal entry points: the log function under the names its callers use.
#define LogPrintf Rtt_Log
#define LogPrintfDiagnostic Rtt_Log

// The exported log function for plug-ins.
LUMORA_API void LumoraLog( const char* format, ... ) Rtt_PRINTF_FORMAT( 1, 2 );
LUMORA_API void LumoraLogV( const char* format, va_list args );

// ----------------------------------------------------------------------------
// Output selection
// ----------------------------------------------------------------------------

enum
{
	kRtt_LogUndecided = -1,
	kRtt_LogToSystemLog = 0,
	kRtt_LogToStandardOutput = 1
};

// The output mode for a value of the environment variable "_" (null when absent) and the
// useSystemLog user default.
int Rtt_LogChooseOutputMode( const char* underscoreVariable, bool useSystemLog );

// The current mode (decided now when still undecided).
int Rtt_LogGetOutputMode();

// Forces a mode; kRtt_LogUndecided makes the next log call decide again.
void Rtt_LogSetOutputMode( int mode );

// The useSystemLog user default, set by the platform when it reads its preferences.
// Changing it makes the next log call decide the mode again.
void Rtt_LogSetUseSystemLog( bool useSystemLog );

// Whether standard output counts as a terminal (time stamps, lines as written): 1 or 0;
// -1, the default, asks the kernel at each message. A host relaying its output to a
// terminal through a pipe sets 1.
void Rtt_LogSetOutputIsTerminal( int isTerminal );

// ----------------------------------------------------------------------------
// The system log (syslog on this platform)
// ----------------------------------------------------------------------------

// Receives each system-log entry as one text. The default writes it with syslog(3).
typedef void ( *Rtt_SystemLogSink )( const char* text );

// Replaces the system-log writer (a host may route it elsewhere); null restores syslog.
// Answers the previous sink.
Rtt_SystemLogSink Rtt_LogSetSystemLogSink( Rtt_SystemLogSink sink );

// Writes one entry to the system log, whatever the output mode (the game's print uses it).
void Rtt_LogSystem( const char* text );

// Writes one already formatted message as the log function does (used by callers that
// build their text themselves).
void Rtt_LogText( const char* text );

#endif // _Rtt_Log_H__
