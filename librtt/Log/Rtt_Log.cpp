/*
 * Turns printf-style calls into prefixed lines on standard output or entries in the system log.
 * The variadic and va_list entry points end in Rtt_LogV, which asks Rtt_LogGetOutputMode for the
 * destination and then hands the text to the installed sink or to WriteToStandardOutput. The mode,
 * the preference, the terminal override and the sink are process-wide atomics, so they can be
 * changed while other threads log. The mode is worked out on first use and cached until a setter
 * resets it.
 */
#include "Log/Rtt_Log.h"

#include "Core/Rtt_LogSwitch.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

namespace
{

std::atomic< int > sOutputMode( kRtt_LogUndecided );
std::atomic< bool > sUseSystemLog( false );
std::atomic< int > sOutputIsTerminal( -1 );

void
SyslogSink( const char* text )
{
	// The text goes in as an argument, so a percent sign in a message is not read as a conversion.
	syslog( LOG_NOTICE, "%s", text );
}

// Never null: the setter swaps null for SyslogSink, so Rtt_LogSystem calls it unchecked.
std::atomic< Rtt_SystemLogSink > sSystemLogSink( &SyslogSink );

// The largest message formatted for a non-terminal output; longer ones are written
// directly, as on a terminal.
constexpr size_t kMaxFormattedLength = 8388608;

const char*
ProcessName()
{
	return program_invocation_short_name;
}

// "MMM dd HH:mm:ss.SSS: " in local time.
void
AppendTimeStamp( std::string& line )
{
	struct timeval tv;
	gettimeofday( &tv, nullptr );
	time_t seconds = tv.tv_sec;
	struct tm local;
	localtime_r( &seconds, &local );

	static const char* kMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
	char buffer[64];
	snprintf( buffer, sizeof( buffer ), "%s %02d %02d:%02d:%02d.%03d: ",
		kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
		(int)( tv.tv_usec / 1000 ) );
	line += buffer;
}

// Formats into text; answers false when the message does not fit the limit or the
// format fails.
bool
Format( std::string& text, const char* format, va_list args )
{
	va_list copy;
	// Formatting consumes a va_list, so each pass works on a copy and args stays usable for the
	// caller's fallback.
	va_copy( copy, args );
	char small[1024];
	int n = vsnprintf( small, sizeof( small ), format, copy );
	va_end( copy );
	if ( n < 0 || (size_t)n >= kMaxFormattedLength ) { return false; }
	// n leaves out the terminating null: 1023 characters still fit the buffer, 1024 need the
	// second pass.
	if ( (size_t)n < sizeof( small ) )
	{
		text.assign( small, (size_t)n );
		return true;
	}

	text.resize( (size_t)n + 1 );
	va_copy( copy, args );
	int m = vsnprintf( &text[0], text.size(), format, copy );
	va_end( copy );
	if ( m != n ) { return false; }
	text.resize( (size_t)n );
	return true;
}

void
WriteLine( const std::string& line )
{
	fwrite( line.data(), 1, line.size(), stdout );
	// Output to a pipe or file is normally block-buffered; without the flush a line could sit in
	// the buffer or be lost in a crash.
	fflush( stdout );
}

void
WriteToStandardOutput( const char* format, va_list args )
{
	int given = sOutputIsTerminal.load( std::memory_order_relaxed );
	bool terminal = given < 0 ? isatty( STDOUT_FILENO ) : 0 != given;

	std::string line;
	if ( terminal ) { AppendTimeStamp( line ); }
	line += ProcessName();
	line += ": ";

	std::string text;
	bool formatted = false;
	// A plain "%s" is copied without Format, so the length limit does not apply to it; Rtt_LogText
	// takes this path.
	if ( 0 == strcmp( format, "%s" ) )
	{
		va_list copy;
		va_copy( copy, args );
		const char* s = va_arg( copy, const char* );
		va_end( copy );
		text = s ? s : "(null)";
		formatted = true;
	}
	else
	{
		formatted = Format( text, format, args );
	}

	if ( ! formatted )
	{
		// Too long or unformattable: write it directly.
		fwrite( line.data(), 1, line.size(), stdout );
		va_list copy;
		va_copy( copy, args );
		int n = vfprintf( stdout, format, copy );
		va_end( copy );
		size_t length = strlen( format );
		if ( n <= 0 || 0 == length || '\n' != format[length - 1] ) { fputc( '\n', stdout ); }
		fflush( stdout );
		return;
	}

	if ( ! terminal )
	{
		// One line per call: inner newlines become carriage returns, and a carriage
		// return at the very end becomes the line's newline.
		for ( char& c : text )
		{
			if ( '\n' == c ) { c = '\r'; }
		}
		// For example "a\nb\n" becomes "a\rb\r" and then "a\rb\n", while "a\nb" becomes "a\rb" and
		// gets its newline below.
		if ( ! text.empty() && '\r' == text.back() ) { text.back() = '\n'; }
	}
	line += text;
	if ( line.empty() || '\n' != line.back() ) { line += '\n'; }
	WriteLine( line );
}

} // namespace

// ----------------------------------------------------------------------------

int
Rtt_LogChooseOutputMode( const char* underscoreVariable, bool useSystemLog )
{
	int mode = kRtt_LogToStandardOutput;
	if ( ! underscoreVariable || 0 == strcmp( underscoreVariable, "/usr/bin/open" ) )
	{
		mode = kRtt_LogToSystemLog;
	}
	// The preference only pushes towards the system log; false leaves the choice made from the
	// variable.
	if ( useSystemLog )
	{
		mode = kRtt_LogToSystemLog;
	}
	return mode;
}

int
Rtt_LogGetOutputMode()
{
	int mode = sOutputMode.load( std::memory_order_relaxed );
	if ( kRtt_LogUndecided == mode )
	{
		// Every thread computes the same value, so a race here is harmless.
		mode = Rtt_LogChooseOutputMode( getenv( "_" ), sUseSystemLog.load( std::memory_order_relaxed ) );
		sOutputMode.store( mode, std::memory_order_relaxed );
	}
	return mode;
}

void
Rtt_LogSetOutputMode( int mode )
{
	// Any unknown value, such as 7, counts as undecided.
	if ( mode != kRtt_LogToSystemLog && mode != kRtt_LogToStandardOutput ) { mode = kRtt_LogUndecided; }
	sOutputMode.store( mode, std::memory_order_relaxed );
}

void
Rtt_LogSetUseSystemLog( bool useSystemLog )
{
	sUseSystemLog.store( useSystemLog, std::memory_order_relaxed );
	// This also drops a mode forced through Rtt_LogSetOutputMode.
	sOutputMode.store( kRtt_LogUndecided, std::memory_order_relaxed );
}

void
Rtt_LogSetOutputIsTerminal( int isTerminal )
{
	sOutputIsTerminal.store( isTerminal < 0 ? -1 : ( isTerminal ? 1 : 0 ), std::memory_order_relaxed );
}

Rtt_SystemLogSink
Rtt_LogSetSystemLogSink( Rtt_SystemLogSink sink )
{
	// The result is never null, so a host can pass it back later to reinstate the earlier sink.
	return sSystemLogSink.exchange( sink ? sink : &SyslogSink );
}

void
Rtt_LogSystem( const char* text )
{
	( *sSystemLogSink.load() )( text ? text : "" );
}

int
Rtt_LogV( const char* format, va_list args )
{
	if ( ! Rtt_LogIsEnabled() || ! format ) { return 0; }

	// Output calls may change errno; restoring it lets a caller log between a failed call and its
	// own check of errno.
	int savedErrno = errno;
	if ( kRtt_LogToSystemLog == Rtt_LogGetOutputMode() )
	{
		std::string text;
		if ( ! Format( text, format, args ) ) { text = format; }
		Rtt_LogSystem( text.c_str() );
	}
	else
	{
		WriteToStandardOutput( format, args );
	}
	errno = savedErrno;
	return 0;
}

int
Rtt_Log( const char* format, ... )
{
	va_list args;
	va_start( args, format );
	int result = Rtt_LogV( format, args );
	va_end( args );
	return result;
}

void
Rtt_LogText( const char* text )
{
	// Null becomes an empty message here, before the "(null)" substitution could apply.
	Rtt_Log( "%s", text ? text : "" );
}

void
LumoraLog( const char* format, ... )
{
	va_list args;
	va_start( args, format );
	// Variadic arguments can only be passed on as a va_list, hence Rtt_LogV and not Rtt_Log.
	Rtt_LogV( format, args );
	va_end( args );
}

void
LumoraLogV( const char* format, va_list args )
{
	Rtt_LogV( format, args );
}
