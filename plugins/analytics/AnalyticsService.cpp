/*
 * Keeps in memory a count of configurations and an array of events in the order they were logged,
 * both in one Record that lives as long as the process. LogEvent turns the parameters into JSON
 * before storing them, so nothing kept refers to the caller's values. ToJSON recurses through
 * nested arrays and dictionaries and takes the text of their keys from KeyText.
 */
#include "AnalyticsService.h"

#include "File/Rtt_Base64.h"

#include <cstdio>
#include <cstdlib>

namespace Lumora
{
namespace Analytics
{

namespace
{

// JSON object keys must be strings: the number 3.0 becomes "3", 2.5 becomes "2.5", a boolean
// "true" or "false". A key of another type gives the empty string.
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

struct Record
{
	int configurations = 0;
	nlohmann::json events = nlohmann::json::array();
};

Record&
Current()
{
	static Record sRecord;
	return sRecord;
}

} // namespace

Service&
Service::Shared()
{
	static Service sService;
	return sService;
}

nlohmann::json
Service::ToJSON( const LumoraNativeValue* value )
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
			// The encoded buffer is released here, hence the copy into text first; free accepts
			// null.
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
				// A number key 1 and a string key "1" have the same text, so the later entry
				// replaces the earlier one.
				object[KeyText( LumoraNativeValueGetKey( value, i ) )] = ToJSON( LumoraNativeValueGetElement( value, i ) );
			}
			return object;
		}
		default:
			return nullptr;
	}
}

void
Service::Configure()
{
	++Current().configurations;
}

void
Service::LogEvent( const std::string& name, const LumoraNativeValue* parameters )
{
	// A list of pairs that start with a string makes nlohmann build an object, not an array.
	nlohmann::json event = { { "name", name } };
	if ( parameters ) { event["parameters"] = ToJSON( parameters ); }
	Current().events.push_back( event );
}

} // namespace Analytics
} // namespace Lumora
