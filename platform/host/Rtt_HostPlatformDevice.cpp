/*
 * Describes this machine from its firmware files, kernel and host name, and makes UUID texts.
 * Machine details are read afresh at each call. NewIdentifierUUID uses the seed's MD5 digest when
 * a seed is set and the random path otherwise; both end in UUIDStringForBytes. The seed is shared
 * by the process without a lock, so it should be set before identifiers are requested.
 */
#include "Rtt_HostPlatformDevice.h"

#include "Rtt_HostNettle.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The first line of a firmware description file, trimmed; empty when there is none.
std::string
ReadFirmwareText( const char* name )
{
	std::ifstream in( std::string( "/sys/class/dmi/id/" ) + name );
	std::string line;
	if ( ! in || ! std::getline( in, line ) ) { return std::string(); }
	size_t first = line.find_first_not_of( " \t\r" );
	size_t last = line.find_last_not_of( " \t\r" );
	// A line of nothing but blanks has no first character to keep and gives an empty string, which
	// callers treat like a missing file.
	return std::string::npos == first ? std::string() : line.substr( first, last - first + 1 );
}

} // namespace

const double HostPlatformDevice::kLocationAccuracyBest = -1.0;

HostPlatformDevice::HostPlatformDevice()
:	fIdentifierForVendor(),
	fExtendedImpactStyles( true ),
	fHaptics(),
	fAccelerometerActive( false ),
	fObservers(),
	fMultipleTouch( false ),
	fDeviceOrientation( 0 ),
	fInterfaceOrientation()
{
}

std::string
HostPlatformDevice::GetName() const
{
	// The zeroed last byte is not offered to gethostname, so even a cut-off name stays terminated.
	char name[256] = {};
	if ( 0 != gethostname( name, sizeof( name ) - 1 ) ) { return std::string(); }
	return name;
}

std::string
HostPlatformDevice::GetManufacturer() const
{
	std::string vendor = ReadFirmwareText( "sys_vendor" );
	return vendor.empty() ? "Unknown" : vendor;
}

std::string
HostPlatformDevice::GetModel() const
{
	std::string product = ReadFirmwareText( "product_name" );
	if ( ! product.empty() ) { return product; }
	struct utsname names = {};
	return 0 == uname( &names ) ? names.sysname : "Unknown";
}

std::string
HostPlatformDevice::GetSystemVersion() const
{
	struct utsname names = {};
	return 0 == uname( &names ) ? names.release : std::string();
}

std::string
HostPlatformDevice::GetMachine() const
{
	struct utsname names = {};
	return 0 == uname( &names ) ? names.machine : std::string();
}

std::string
HostPlatformDevice::NewUUIDString()
{
	unsigned char bytes[16] = {};
	size_t got = 0;
	while ( got < sizeof( bytes ) )
	{
		// getrandom may deliver fewer bytes than requested, so the loop asks for the rest.
		ssize_t n = getrandom( bytes + got, sizeof( bytes ) - got, 0 );
		if ( n <= 0 ) { break; }
		got += (size_t)n;
	}
	return UUIDStringForBytes( bytes );
}

namespace
{

std::string&
IdentifierSeed()
{
	// Constructed on first use, so it does not depend on the order of static initialisation.
	static std::string sSeed;
	return sSeed;
}

} // namespace

void
HostPlatformDevice::SetIdentifierSeed( const std::string& seed )
{
	IdentifierSeed() = seed;
}

std::string
HostPlatformDevice::NewIdentifierUUID()
{
	const std::string& seed = IdentifierSeed();
	unsigned char digest[16];
	// If the digest cannot be computed, the identifier is random even with a seed set.
	if ( seed.empty() || ! HostNettle::Digest( HostNettle::kMD5, seed.data(), seed.size(), digest ) ) { return NewUUIDString(); }
	return UUIDStringForBytes( digest );
}

std::string
HostPlatformDevice::UUIDStringForBytes( const unsigned char source[16] )
{
	unsigned char bytes[16];
	memcpy( bytes, source, sizeof( bytes ) );
	// Only the upper four bits change: 0xAB becomes 0x4B.
	bytes[6] = (unsigned char)( ( bytes[6] & 0x0F ) | 0x40 ); // version 4
	// Only the top two bits change: 0xFF becomes 0xBF.
	bytes[8] = (unsigned char)( ( bytes[8] & 0x3F ) | 0x80 ); // the standard variant
	// 32 hex digits, four hyphens and the terminator.
	char text[37];
	snprintf( text, sizeof( text ),
		"%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
		bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
		bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15] );
	return text;
}

} // namespace Rtt
