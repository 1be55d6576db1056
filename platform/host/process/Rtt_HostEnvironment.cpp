#include "platform/host/process/Rtt_HostEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Rtt
{

int
HostEnvironment::ThreadCount()
{
	// The 20th field of the process's status line, counted after the command's name (which
	// may hold spaces and parentheses). Read with system calls only: the confinement counts
	// while other threads may hold the C library's locks.
	int fd = open( "/proc/self/stat", O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return 0; }
	char line[1024];
	ssize_t length = read( fd, line, sizeof( line ) - 1 );
	close( fd );
	if ( length <= 0 ) { return 0; }
	line[length] = '\0';
	const char* at = strrchr( line, ')' );
	for ( int field = 2; at && field < 20; field++ )
	{
		at = strchr( at + 1, ' ' );
	}
	return at ? (int)strtol( at + 1, nullptr, 10 ) : 0;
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

void
HostEnvironment::Reserve( const char* name, const std::string& meaning )
{
	Set( name, meaning, false );
}

} // namespace Rtt
