/*
 * Stores and reads one-byte extended attributes, handing errno values back as results so that 0
 * means success.
 */
#include "Rtt_HostFileAttributes.h"

#include <cerrno>
#include <string>
#include <sys/xattr.h>

namespace Rtt
{

namespace
{

std::string
UserName( const char* name )
{
	return std::string( "user." ) + name;
}

} // namespace

int
HostFileAttributes::SetByte( const char* path, const char* name, unsigned char value )
{
	if ( 0 == setxattr( path, UserName( name ).c_str(), &value, 1, 0 ) ) { return 0; }
	return errno;
}

int
HostFileAttributes::GetByte( const char* path, const char* name, unsigned char& outValue )
{
	unsigned char buffer[16];
	// A value longer than 16 bytes fails with ERANGE.
	ssize_t n = getxattr( path, UserName( name ).c_str(), buffer, sizeof( buffer ) );
	if ( n < 0 ) { return errno; }
	// An attribute that exists but is empty counts as absent, and outValue stays untouched.
	if ( 0 == n ) { return ENODATA; }
	outValue = buffer[0];
	return 0;
}

} // namespace Rtt
