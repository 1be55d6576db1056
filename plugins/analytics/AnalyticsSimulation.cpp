#include "AnalyticsSimulation.h"

#include "File/Rtt_Base64.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Lumora
{
namespace Analytics
{

namespace
{

std::string
KeyText( const LumoraNativeValue* key )
{
	switch ( LumoraNativeValueGetType( key ) )
	{
		case LumoraNativeValueString:
		{
			size_t length = 0;
			const char* text = LumoraNativeValueGetString( key, &length );
			return std::string( text, length );
		}
		case LumoraNativeValueNumber:
		{
			char buffer[32];
			snprintf( buffer, sizeof( buffer ), "%.14g", LumoraNativeValueGetNumber( key ) );
			return buffer;
		}
		case LumoraNativeValueBoolean:
			return LumoraNativeValueGetNumber( key ) != 0.0 ? "true" : "false";
		default:
			return std::string();
	}
}

const char kEventsFile[] = "events.jsonl";
const char kConfigurationsKey[] = "configurations";

// One line of JSON; text that is not UTF-8 has its faulty bytes replaced.
std::string
Line( const nlohmann::json& value )
{
	return value.dump( -1, ' ', false, nlohmann::json::error_handler_t::replace );
}

// Lines nested deeper than this are left out before parsing: as deep as the state files
// may nest; copying and freeing a parsed value recurses once a level.
const int kMaxDepth = 256;

// Whether the JSON text nests at most kMaxDepth arrays and objects (brackets inside strings
// not counted), in one pass.
bool
DepthWithinLimit( const std::string& text )
{
	int depth = 0;
	bool inString = false;
	for ( size_t i = 0; i < text.size(); ++i )
	{
		char c = text[i];
		if ( inString )
		{
			if ( '\\' == c ) { ++i; }
			else if ( '"' == c ) { inString = false; }
		}
		else if ( '"' == c ) { inString = true; }
		else if ( '[' == c || '{' == c ) { if ( ++depth > kMaxDepth ) { return false; } }
		else if ( ']' == c || '}' == c ) { --depth; }
	}
	return true;
}

Rtt::HostServices::Definition< Simulation > sDefinition; // script lines find the service

} // namespace

Simulation&
Simulation::Shared()
{
	return Rtt::HostServices::Shared().Get< Simulation >();
}

Simulation::Simulation( Rtt::HostServices& services )
:	HostServiceSimulation( services, kName ),
	fEvents( Json::array() )
{
}

nlohmann::json
Simulation::ToJSON( const LumoraNativeValue* value )
{
	switch ( LumoraNativeValueGetType( value ) )
	{
		case LumoraNativeValueBoolean:
			return LumoraNativeValueGetNumber( value ) != 0.0;
		case LumoraNativeValueNumber:
			return LumoraNativeValueGetNumber( value );
		case LumoraNativeValueString:
		{
			size_t length = 0;
			const char* text = LumoraNativeValueGetString( value, &length );
			return std::string( text, length );
		}
		case LumoraNativeValueData:
		{
			size_t length = 0;
			const char* bytes = LumoraNativeValueGetString( value, &length );
			size_t encodedLength = 0;
			char* encoded = Rtt_NewBase64Encode( bytes, length, false, &encodedLength );
			std::string text = encoded ? std::string( encoded, encodedLength ) : std::string();
			free( encoded );
			return text;
		}
		case LumoraNativeValueArray:
		{
			nlohmann::json array = nlohmann::json::array();
			for ( size_t i = 0, n = LumoraNativeValueCount( value ); i < n; ++i )
			{
				array.push_back( ToJSON( LumoraNativeValueGetElement( value, i ) ) );
			}
			return array;
		}
		case LumoraNativeValueDictionary:
		{
			nlohmann::json object = nlohmann::json::object();
			for ( size_t i = 0, n = LumoraNativeValueCount( value ); i < n; ++i )
			{
				object[KeyText( LumoraNativeValueGetKey( value, i ) )] = ToJSON( LumoraNativeValueGetElement( value, i ) );
			}
			return object;
		}
		default:
			return nullptr;
	}
}

std::string
Simulation::EventsPath() const
{
	std::string folder = Folder();
	return folder.empty() ? folder : folder + "/" + kEventsFile;
}

nlohmann::json
Simulation::ReadEvents( const std::string& path ) const
{
	// Bounded as the state files are (the writer keeps the file within that bound, dropping
	// its oldest events): of a larger file the newest events are read. A line at a time, so
	// that the reading costs the events and one line, not the file's text besides.
	Json events = Json::array();
	bool warned = false;
	size_t number = 0;
	std::string problem;
	std::vector< std::string > warnings;
	const int error = Rtt::HostServices::ReadLines( path, Rtt::HostServiceSimulation::kMaxStateBytes, [&]( std::string& text )
	{
		++number;
		if ( text.empty() ) { return; }
		Json event = DepthWithinLimit( text ) ? Json::parse( text, nullptr, false ) : Json();
		if ( event.is_object() && event.value( "name", Json() ).is_string() )
		{
			events.push_back( std::move( event ) );
		}
		else if ( ! warned )
		{
			warned = true;
			warnings.push_back( path + ": line " + std::to_string( number ) + " is not an event; such lines are left out" );
		}
	}, problem, warnings );
	if ( EINVAL == error ) { warnings.push_back( path + ": " + problem + "; its events are not read" ); }
	for ( const std::string& warning : warnings ) { fprintf( stderr, "lumora: warning: %s\n", warning.c_str() ); }
	return events;
}

void
Simulation::Configure()
{
	Json& state = State();
	const Json& count = state.value( kConfigurationsKey, Json( 0 ) );
	state[kConfigurationsKey] = ( count.is_number_unsigned() ? count.get< unsigned long long >() : 0ULL ) + 1;
	SaveState();
}

void
Simulation::LogEvent( const std::string& name, const LumoraNativeValue* parameters )
{
	Json event = { { "name", name } };
	if ( parameters ) { event["parameters"] = ToJSON( parameters ); }
	// Recorded as the file holds it, so that both agree also on text that is not UTF-8.
	std::string line = Line( event );
	// The file is only appended to (by the services' writer, after the turn): the events
	// before are read only when asked for.
	if ( Services().GetStateRoot().empty() ) { fEvents.push_back( Json::parse( line ) ); }
	else { SaveLine( kEventsFile, line + "\n" ); }
}

nlohmann::json
Simulation::Recorded()
{
	Json recorded = State();
	if ( ! recorded.contains( kConfigurationsKey ) ) { recorded[kConfigurationsKey] = 0; }
	const std::string path = EventsPath();
	if ( path.empty() )
	{
		recorded["events"] = fEvents;
		return recorded;
	}
	// The events of this run are in the file first.
	Services().Flush();
	recorded["events"] = ReadEvents( path );
	return recorded;
}

bool
Simulation::CheckSettings( const Json& section, std::string& problem )
{
	if ( section.empty() ) { return true; }
	problem = "unknown key \"" + section.begin().key() + "\"";
	return false;
}

void
Simulation::OnReset()
{
	fEvents = Json::array();
	// Only the file lumora writes: anything else in its place (a pipe) was left as it is.
	std::string path = EventsPath();
	struct stat info;
	if ( ! path.empty() && 0 == lstat( path.c_str(), &info ) && S_ISREG( info.st_mode ) ) { unlink( path.c_str() ); }
}

} // namespace Analytics
} // namespace Lumora
