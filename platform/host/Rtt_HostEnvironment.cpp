/*
 * Changes environment variables, adding or removing one only while the process has a single
 * thread, since that may move the table another thread's getenv is reading.
 */
#include "Rtt_HostEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Rtt
{

bool
HostEnvironment::RunsOneThread()
{
	// The 20th field of the process's status line, counted after the command's name (which
	// may hold spaces and parentheses).
	FILE* f = fopen( "/proc/self/stat", "re" );
	if ( ! f ) { return false; }
	char line[1024];
	size_t length = fread( line, 1, sizeof( line ) - 1, f );
	fclose( f );
	line[length] = '\0';
	const char* at = strrchr( line, ')' );
	// Starts at the end of field 2; 18 spaces later, at stands just before field 20, the thread
	// count.
	for ( int field = 2; at && field < 20; field++ )
	{
		at = strchr( at + 1, ' ' );
	}
	return at && 1 == strtol( at + 1, nullptr, 10 );
}

bool
HostEnvironment::Set( const char* name, const std::string& value, bool overwrite )
{
	if ( const char* current = getenv( name ) )
	{
		// An existing name skips the thread check, so Set can still change a variable that Reserve
		// added earlier.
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
