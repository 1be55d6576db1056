// The analytics service as the plug-in sees it, simulated on this host: it counts the
// configurations asked for and records every event in order, each with its name and its
// parameter dictionary (none when the event has no parameters), in the service's state;
// every event is also appended as one JSON line to the file "events.jsonl" of the
// service's state folder, so that a test reads what a game sent without running it.
#ifndef _AnalyticsService_H__
#define _AnalyticsService_H__

#include "Lua/Rtt_LumoraLua.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Lumora
{
namespace Analytics
{

class Service
{
	public:
		static Service& Shared();

	public:
		// Configures the default application instance.
		void Configure();
		// Records the event; parameters (a dictionary, or null for none) stay the caller's.
		void LogEvent( const std::string& name, const LumoraNativeValue* parameters );

	public:
		// The JSON form of a parameter dictionary: keys as text (a number key in "%.14g"
		// form), data as its Base64 text, nested dictionaries and arrays as such.
		static nlohmann::json ToJSON( const LumoraNativeValue* value );
};

} // namespace Analytics
} // namespace Lumora

#endif // _AnalyticsService_H__
