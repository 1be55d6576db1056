// A library that, preloaded into a program, reports on standard error each change to the
// list of environment variables the program makes while it runs more than one thread:
// adding or removing a variable may move or rewrite the list that another thread is reading
// (glibc's setenv reallocates it and frees the old one). Replacing the value of a variable
// that exists is not reported: glibc stores the new string's pointer in its place and keeps
// the old string.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace
{

// The number of the process's threads; -1 when it cannot be read.
int
Threads()
{
	DIR* d = opendir( "/proc/self/task" );
	if ( ! d ) { return -1; }
	int count = 0;
	while ( struct dirent* e = readdir( d ) )
	{
		if ( '.' != e->d_name[0] ) { count++; }
	}
	closedir( d );
	return count;
}

void
Check( const char* call, const char* name, bool changesList )
{
	if ( ! changesList ) { return; }
	int threads = Threads();
	if ( 1 == threads ) { return; }
	char line[512];
	int length = snprintf( line, sizeof( line ), "environment list changed while %d threads ran: %s %s\n", threads, call, name );
	if ( length > 0 && write( STDERR_FILENO, line, (size_t)length ) < 0 ) { /* nothing to do */ }
}

template < typename Function >
Function
Next( const char* name )
{
	return reinterpret_cast< Function >( dlsym( RTLD_NEXT, name ) );
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
setenv( const char* name, const char* value, int overwrite )
{
	static auto next = Next< int (*)( const char*, const char*, int ) >( "setenv" );
	Check( "setenv", name, ! getenv( name ) );
	return next( name, value, overwrite );
}

extern "C" __attribute__(( visibility( "default" ) )) int
unsetenv( const char* name )
{
	static auto next = Next< int (*)( const char* ) >( "unsetenv" );
	Check( "unsetenv", name, nullptr != getenv( name ) );
	return next( name );
}

extern "C" __attribute__(( visibility( "default" ) )) int
putenv( char* text )
{
	static auto next = Next< int (*)( char* ) >( "putenv" );
	std::string name( text, strcspn( text, "=" ) );
	Check( "putenv", name.c_str(), ! getenv( name.c_str() ) );
	return next( text );
}

extern "C" __attribute__(( visibility( "default" ) )) int
clearenv()
{
	static auto next = Next< int (*)() >( "clearenv" );
	Check( "clearenv", "", environ && environ[0] );
	return next();
}
