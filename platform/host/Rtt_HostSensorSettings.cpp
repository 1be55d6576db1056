/*
 * Turns up to two JSON files into one set of sensor settings and hands it to the sensor objects.
 * Load starts from the defaults, lets the game's bundled file and then the one in the sandbox
 * replace single keys, and applies the result even when a file was refused. Parse works on a copy
 * and reports bad content by throwing SettingsError, which it catches itself, so its callers see
 * only false and a message.
 */
#include "Rtt_HostSensorSettings.h"

#include "Rtt_HostBundle.h"
#include "Rtt_HostMicrophone.h"
#include "platform/host/process/Rtt_HostSandbox.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "Rtt_HostSensors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

// A problem with the file's content.
struct SettingsError
{
	std::string message;
};

// Nothing is converted: 0, 1 and the string "true" are refused like any other value that is not a
// boolean. The key serves only the message, so nested fields pass their dotted path.
bool
BoolValue( const Json& value, const char* key )
{
	if ( ! value.is_boolean() ) { throw SettingsError{ std::string( "\"" ) + key + "\" must be true or false" }; }
	return value.get< bool >();
}

int
AuthorizationValue( const Json& value )
{
	struct Name { const char* name; int status; };
	static const Name kNames[] = {
		{ "authorized", HostLocationManager::kAuthorizedWhenInUse },
		{ "denied", HostLocationManager::kDenied },
		{ "notDetermined", HostLocationManager::kNotDetermined },
	};
	// A value that is not a string skips the search and ends in the same error as an unknown name.
	if ( value.is_string() )
	{
		for ( const Name& n : kNames )
		{
			if ( value.get< std::string >() == n.name ) { return n.status; }
		}
	}
	throw SettingsError{ "\"authorization\" must be \"authorized\", \"denied\" or \"notDetermined\"" };
}

// The microphone's permission answer.
int
MicrophoneValue( const Json& value )
{
	// The two arrays are matched by index, so a new name needs its answer at the same place and a
	// higher bound in the loop.
	static const char* const kNames[] = { "granted", "denied", "notDetermined" };
	static const int kAnswers[] = { HostMicrophone::kGranted, HostMicrophone::kDenied, HostMicrophone::kNotDetermined };
	for ( size_t i = 0; value.is_string() && i < 3; i++ )
	{
		if ( value.get< std::string >() == kNames[i] ) { return kAnswers[i]; }
	}
	throw SettingsError{ "\"microphone.authorization\" must be \"granted\", \"denied\" or \"notDetermined\"" };
}

// The line of text holding the byte at offset (counted from 1, as the parser reports it).
size_t
LineOfOffset( const std::string& text, size_t offset )
{
	size_t end = std::min( text.size(), offset > 0 ? offset - 1 : 0 );
	return 1 + (size_t)std::count( text.begin(), text.begin() + end, '\n' );
}

} // namespace

const char HostSensorSettings::kFileName[] = "sensors.json";

HostSensorSettings::HostSensorSettings()
:	hasGyroscope( true ),
	hasHeading( true ),
	authorizationAnswer( HostLocationManager::kAuthorizedWhenInUse ),
	microphoneAnswer( HostMicrophone::kGranted ),
	locationEnabled( true )
{
}

bool
HostSensorSettings::Read( const std::string& path, std::string& problem )
{
	struct stat info;
	std::ifstream in;
	// Only a regular file is opened, so a directory or a pipe ends in the same "cannot be read" as
	// a missing file.
	if ( 0 == stat( path.c_str(), &info ) && S_ISREG( info.st_mode ) ) { in.open( path, std::ios::binary ); }
	if ( ! in.is_open() )
	{
		problem = "cannot be read";
		return false;
	}
	std::stringstream text;
	text << in.rdbuf();
	return Parse( text.str(), problem );
}

bool
HostSensorSettings::Parse( const std::string& content, std::string& problem )
{
	Json root;
	try
	{
		root = Json::parse( content );
	}
	catch ( const Json::parse_error& e )
	{
		problem = "not valid JSON (line " + std::to_string( LineOfOffset( content, e.byte ) ) + ")";
		return false;
	}
	catch ( const Json::out_of_range& )
	{
		// A number beyond a double, such as 1e999.
		problem = "holds a number too large to read";
		return false;
	}
	catch ( const Json::exception& )
	{
		// This handler must stay last: the two types above derive from Json::exception and would
		// lose their own messages here.
		problem = "not valid JSON";
		return false;
	}

	// Every key is checked before any is taken.
	HostSensorSettings result( *this );
	// The copy starts from the present values, so a key the file omits keeps what an earlier file
	// set. If the first file sets gyroscope to false and the second only heading to false, both
	// end up false.
	try
	{
		if ( ! root.is_object() ) { throw SettingsError{ "the settings must be a JSON object" }; }
		for ( const auto& item : root.items() )
		{
			const std::string& key = item.key();
			if ( "gyroscope" == key ) { result.hasGyroscope = BoolValue( item.value(), "gyroscope" ); }
			else if ( "heading" == key ) { result.hasHeading = BoolValue( item.value(), "heading" ); }
			else if ( "location" == key )
			{
				if ( ! item.value().is_object() ) { throw SettingsError{ "\"location\" must be a JSON object" }; }
				// Merging goes down to the single field: a location object holding only "enabled"
				// leaves the authorization answer as it was.
				for ( const auto& field : item.value().items() )
				{
					if ( "enabled" == field.key() ) { result.locationEnabled = BoolValue( field.value(), "location.enabled" ); }
					else if ( "authorization" != field.key() ) { throw SettingsError{ "unknown key \"location." + field.key() + "\"" }; }
					else { result.authorizationAnswer = AuthorizationValue( field.value() ); }
				}
			}
			else if ( "microphone" == key )
			{
				if ( ! item.value().is_object() ) { throw SettingsError{ "\"microphone\" must be a JSON object" }; }
				for ( const auto& field : item.value().items() )
				{
					if ( "authorization" != field.key() ) { throw SettingsError{ "unknown key \"microphone." + field.key() + "\"" }; }
					result.microphoneAnswer = MicrophoneValue( field.value() );
				}
			}
			else { throw SettingsError{ "unknown key \"" + key + "\"" }; }
		}
	}
	catch ( const SettingsError& e )
	{
		problem = e.message;
		return false;
	}
	*this = result;
	return true;
}

void
HostSensorSettings::ApplyTo( HostSensors& sensors ) const
{
	sensors.MotionManager().SetGyroAvailable( hasGyroscope );
	sensors.LocationManager().SetHeadingAvailable( hasHeading );
	sensors.LocationManager().SetAuthorizationAnswer( authorizationAnswer );
	sensors.LocationManager().SetServicesEnabled( locationEnabled );
	// The microphone is shared by the whole process and not part of sensors, so its answer is set
	// there whichever object was passed in.
	HostMicrophone::Shared().SetAuthorization( (HostMicrophone::Authorization)microphoneAnswer );
}

void
HostSensorSettings::Load( HostSensors& sensors, const std::string& resourceDir, const std::string& sandboxRoot )
{
	// The game's folder is usually run from a private copy, whose path would tell the user
	// nothing: its file is named by where it lies in the game. The sandbox's file is read
	// without following a link (one the game left there).
	HostSandbox sandbox( sandboxRoot.c_str() );
	std::string documents = sandbox.DocumentsDirectory();
	HostSensorSettings settings;
	std::string bundled = HostBundle( resourceDir.c_str() ).PathForResource( kFileName );
	struct stat info;
	std::string problem;
	// A bundle without the file fails the stat and prints nothing. A refused file leaves settings
	// at the defaults, and loading goes on with the sandbox's file.
	if ( ! bundled.empty() && 0 == stat( bundled.c_str(), &info ) && ! settings.Read( bundled, problem ) )
	{
		fprintf( stderr, "lumora: warning: the game's %s: %s; its sensor settings are not used\n", kFileName, problem.c_str() );
	}
	std::string content;
	int error = documents.empty() ? ENOENT
		: sandbox.ReadFile( std::string( "Documents/" ) + kFileName, content, HostSandboxFiles::kMaxParsedFile );
	if ( 0 != error ) { problem = HostSandboxFiles::ReadProblem( error ); }
	// A missing file (ENOENT) and a refused link (ELOOP) are passed over in silence. Other read
	// errors warn with the text from ReadProblem. Parse runs only when error is 0, and then sets
	// problem itself.
	if ( ENOENT != error && ELOOP != error && ( 0 != error || ! settings.Parse( content, problem ) ) )
	{
		fprintf( stderr, "lumora: warning: %s/%s: %s; its sensor settings are not used\n", documents.c_str(), kFileName, problem.c_str() );
	}
	settings.ApplyTo( sensors );
}

} // namespace Rtt
