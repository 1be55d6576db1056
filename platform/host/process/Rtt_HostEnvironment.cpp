#include "platform/host/process/Rtt_HostEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace Rtt
{

namespace
{

// Fields of the process's status line from the first (numbered from 1, as in proc(5)) on,
// counted after the command's name (which may hold spaces and parentheses). Read with system
// calls only: the confinement counts threads while other threads may hold the C library's
// locks, and the start-up reads it before the C library's constructors ran. Answers whether
// all of them were there.
bool
StatusFields( int first, int count, unsigned long long* out )
{
	int fd = open( "/proc/self/stat", O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return false; }
	char line[2048];
	ssize_t length = read( fd, line, sizeof( line ) - 1 );
	close( fd );
	if ( length <= 0 ) { return false; }
	line[length] = '\0';
	const char* at = strrchr( line, ')' );
	for ( int field = 2; at && field + 1 < first + count; field++ )
	{
		at = strchr( at + 1, ' ' );
		if ( at && field + 1 >= first ) { out[field + 1 - first] = strtoull( at + 1, nullptr, 10 ); }
	}
	return nullptr != at;
}

// The environment's strings as the process was started with them: the block that
// /proc/self/environ shows (false where it cannot be read).
bool
StartingBlock( char*& outStart, char*& outEnd )
{
	unsigned long long bounds[2] = {};
	if ( ! StatusFields( 50, 2, bounds ) || 0 == bounds[0] || bounds[1] <= bounds[0] ) { return false; }
	outStart = reinterpret_cast< char* >( (uintptr_t)bounds[0] );
	outEnd = reinterpret_cast< char* >( (uintptr_t)bounds[1] );
	return true;
}

} // namespace

int
HostEnvironment::ThreadCount()
{
	unsigned long long threads = 0;
	return StatusFields( 20, 1, &threads ) ? (int)threads : 0;
}

bool
HostEnvironment::RunsOneThread()
{
	return 1 == ThreadCount();
}

bool
HostEnvironment::Set( const char* name, const std::string& value, bool overwrite )
{
	if ( const char* current = getenv( name ) )
	{
		return ! overwrite || value == current || 0 == setenv( name, value.c_str(), 1 );
	}
	return RunsOneThread() && 0 == setenv( name, value.c_str(), 1 );
}

bool
HostEnvironment::Unset( const char* name )
{
	if ( ! getenv( name ) ) { return true; }
	return RunsOneThread() && 0 == unsetenv( name );
}

const char*
HostEnvironment::StartedAs()
{
	// The kernel puts the path after the environment's strings; the dynamic loader, when it
	// was started as the program, changes what the auxiliary vector says but not that.
	char* start = nullptr;
	char* end = nullptr;
	return StartingBlock( start, end ) ? end : nullptr;
}

void
HostEnvironment::HideWhatIsGone()
{
	char* start = nullptr;
	char* end = nullptr;
	if ( ! StartingBlock( start, end ) ) { return; }
	for ( char* at = start; at < end; )
	{
		size_t length = strnlen( at, (size_t)( end - at ) );
		bool kept = 0 == length;
		for ( char** variable = environ; ! kept && variable && *variable; variable++ )
		{
			kept = *variable == at || 0 == strcmp( *variable, at );
		}
		if ( ! kept ) { memset( at, 0, length ); }
		at += length + 1;
	}
}

void
HostEnvironment::HideFromStartingBlock( std::initializer_list< const char* > names )
{
	char* start = nullptr;
	char* end = nullptr;
	if ( ! StartingBlock( start, end ) ) { return; }
	for ( const char* name : names )
	{
		const char* value = getenv( name );
		if ( value && value >= start && value < end )
		{
			const std::string copy( value );
			setenv( name, copy.c_str(), 1 );
		}
		const size_t length = strlen( name );
		for ( char* at = start; at < end; )
		{
			size_t n = strnlen( at, (size_t)( end - at ) );
			if ( n > length && 0 == strncmp( at, name, length ) && '=' == at[length] ) { memset( at, 0, n ); }
			at += n + 1;
		}
	}
}

void
HostEnvironment::Reserve( const char* name, const std::string& meaning )
{
	Set( name, meaning, false );
}

} // namespace Rtt
