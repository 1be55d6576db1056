#include "AnalyticsSimulation.h"

#include "File/Rtt_Base64.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
	fEvents( Json::array() ),
	fEventsLoaded( false )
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

nlohmann::json&
Simulation::Events()
{
	if ( fEventsLoaded ) { return fEvents; }
	fEventsLoaded = true;
	std::string path = EventsPath();
	if ( path.empty() ) { return fEvents; }
	// Bounded as the state files are: the events past the bound are not read. Not blocking
	// on a pipe, following no link left in the file's place.
	const size_t limit = Rtt::HostServiceSimulation::kMaxStateBytes;
	std::string content;
	int fd = open( path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	struct stat info;
	if ( fd >= 0 && 0 == fstat( fd, &info ) && S_ISREG( info.st_mode ) )
	{
		content.reserve( (size_t)std::min< unsigned long long >( (unsigned long long)info.st_size, limit + 1 ) );
		char buffer[65536];
		while ( content.size() <= limit )
		{
			ssize_t got = read( fd, buffer, std::min( sizeof( buffer ), limit + 1 - content.size() ) );
			if ( got < 0 && EINTR == errno ) { continue; }
			if ( got <= 0 ) { break; }
			content.append( buffer, (size_t)got );
		}
	}
	if ( fd >= 0 ) { close( fd ); }
	if ( content.size() > limit )
	{
		const size_t end = content.rfind( '\n', limit - 1 );
		content.resize( std::string::npos == end ? 0 : end + 1 );
		fprintf( stderr, "lumora: warning: %s: larger than the %zu MiB a state file may hold; the events past its first %zu MiB "
			"are left out\n", path.c_str(), limit >> 20, limit >> 20 );
	}
	bool warned = false;
	size_t number = 0;
	for ( size_t at = 0; at < content.size(); )
	{
		size_t end = content.find( '\n', at );
		if ( std::string::npos == end ) { end = content.size(); }
		const std::string text = content.substr( at, end - at );
		at = end + 1;
		++number;
		Json event = DepthWithinLimit( text ) ? Json::parse( text, nullptr, false ) : Json();
		if ( event.is_object() && event.value( "name", Json() ).is_string() )
		{
			fEvents.push_back( std::move( event ) );
		}
		else if ( ! warned )
		{
			warned = true;
			fprintf( stderr, "lumora: warning: %s: line %zu is not an event; such lines are left out\n", path.c_str(), number );
		}
	}
	return fEvents;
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
	const bool kept = ! Services().GetStateRoot().empty();
	if ( fEventsLoaded || ! kept ) { Events().push_back( Json::parse( line ) ); }
	if ( kept ) { SaveLine( kEventsFile, line + "\n" ); }
}

nlohmann::json
Simulation::Recorded()
{
	// The events of this run are in the file first.
	if ( ! fEventsLoaded ) { Services().Flush(); }
	Json recorded = State();
	if ( ! recorded.contains( kConfigurationsKey ) ) { recorded[kConfigurationsKey] = 0; }
	recorded["events"] = Events();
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
	fEventsLoaded = true;
	std::string path = EventsPath();
	if ( ! path.empty() ) { unlink( path.c_str() ); }
}

} // namespace Analytics
} // namespace Lumora
