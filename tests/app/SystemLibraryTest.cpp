// The system library's device side end to end: a headless game asks system.getInfo for
// every key, the event sources, the sensor rates and the other device entry points; what
// describes this machine is compared with the machine itself.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nettle/md5.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace ProgramRunner;

namespace
{

// Takes the "machine\t<key>\t<value>" lines out of a game's output.
std::map< std::string, std::string >
TakeMachineLines( std::string& out )
{
	std::map< std::string, std::string > values;
	std::istringstream in( out );
	std::string line, rest;
	while ( std::getline( in, line ) )
	{
		if ( 0 == line.compare( 0, 8, "machine\t" ) )
		{
			size_t tab = line.find( '\t', 8 );
			values[line.substr( 8, tab - 8 )] = std::string::npos == tab ? "" : line.substr( tab + 1 );
		}
		else
		{
			rest += line + "\n";
		}
	}
	out = rest;
	return values;
}

// The first line of a firmware description of this machine, trimmed; "" when unreadable.
std::string
Firmware( const char* name )
{
	std::ifstream in( std::string( "/sys/class/dmi/id/" ) + name );
	std::string line;
	if ( ! std::getline( in, line ) ) { return ""; }
	size_t first = line.find_first_not_of( " \t\r" ), last = line.find_last_not_of( " \t\r" );
	return std::string::npos == first ? "" : line.substr( first, last - first + 1 );
}

std::string
MD5Hex( const std::string& text )
{
	md5_ctx context;
	md5_init( &context );
	md5_update( &context, text.size(), reinterpret_cast< const uint8_t* >( text.data() ) );
	uint8_t digest[MD5_DIGEST_SIZE];
	md5_digest( &context, sizeof( digest ), digest );
	std::string hex;
	for ( uint8_t byte : digest )
	{
		static const char kDigits[] = "0123456789abcdef";
		hex += kDigits[byte >> 4];
		hex += kDigits[byte & 15];
	}
	return hex;
}

TEST_F( LumoraProgram, SystemInfoAnswersEveryKeyAndDescribesThisMachine )
{
	const std::string game = kGames + "systeminfo";
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	std::map< std::string, std::string > machine = TakeMachineLines( r.out );
	EXPECT_EQ( ReadText( kExpected + "systeminfo.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// What the game was told about the machine is what the machine says.
	struct utsname names = {};
	ASSERT_EQ( 0, uname( &names ) );
	std::string product = Firmware( "product_name" ), vendor = Firmware( "sys_vendor" );
	// The name is the game's own host name (it runs in namespaces of its own here: no warning
	// says otherwise), not the machine's.
	EXPECT_EQ( "lumora", machine["name"] );
	EXPECT_EQ( product.empty() ? std::string( names.sysname ) : product, machine["model"] );
	EXPECT_EQ( vendor.empty() ? std::string( "Unknown" ) : vendor, machine["manufacturer"] );
	EXPECT_EQ( names.release, machine["platformVersion"] );
	EXPECT_EQ( names.machine, machine["architectureInfo"] );

	// The device identifier digests the generated identifier kept in the user defaults.
	const std::string id = machine["deviceID"];
	EXPECT_THAT( machine["stored"], ::testing::MatchesRegex( "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}" ) );
	EXPECT_EQ( MD5Hex( machine["stored"] ), id );

	// The start-up line names the same machine.
	EXPECT_THAT( r.platformLine, StartsWith( "Platform: " + machine["model"] + " / " + machine["architectureInfo"] + " / "
		+ machine["platformVersion"] + " / " ) );
	EXPECT_THAT( r.platformLine, HasSubstr( " / 2026.3731 / " ) );

	// The identifier outlives the process; another sandbox has another one.
	Result again = Lumora( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( id, TakeMachineLines( again.out )["deviceID"] );
	Result elsewhere = Lumora( { "--headless", "--frames", "1", "--sandbox", MakeDir( "other" ), game } );
	std::string otherId = TakeMachineLines( elsewhere.out )["deviceID"];
	EXPECT_EQ( 32u, otherId.size() );
	EXPECT_NE( id, otherId );
}

} // namespace
