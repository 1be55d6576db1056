// The analytics service simulated on this host (service "analytics"). Its state counts the
// configurations asked for ("configurations"); every event is appended as one JSON line
// {"name": NAME[, "parameters": {...}]} to "events.jsonl" in the service's state folder,
// so that a test reads what a game sent without running it, and what the control module's
// state() answers holds the same events in the same order under "events" (those of earlier
// runs in the same sandbox first). Parameter dictionaries become JSON objects: keys as text
// (a number key in "%.14g" form), data as its Base64 text, text that is not UTF-8 with its
// faulty bytes replaced. The file holds at most as much as a state file may: past that, its
// oldest events are dropped as new ones are added.
#ifndef _AnalyticsSimulation_H__
#define _AnalyticsSimulation_H__

#include "Lua/Rtt_LumoraLua.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <string>

namespace Lumora
{
namespace Analytics
{

class Simulation : public Rtt::HostServiceSimulation
{
	public:
		static constexpr const char* kName = "analytics";

		// The run's simulation.
		static Simulation& Shared();

		explicit Simulation( Rtt::HostServices& services );

	public:
		// Configures the default application instance.
		void Configure();
		// Records the event; parameters (a dictionary, or null for none) stay the caller's.
		void LogEvent( const std::string& name, const LumoraNativeValue* parameters );

	public:
		Json Recorded() override;
		void OnReset() override;
		// The "analytics" section (an object): no settings yet.
		static bool CheckSettings( const Json& section, std::string& problem );

	public:
		static Json ToJSON( const LumoraNativeValue* value );

	private:
		// The events the file at path holds (read each time: the file is only appended to).
		Json ReadEvents( const std::string& path ) const;
		std::string EventsPath() const;

	private:
		// The events of a run without a sandbox, which keeps no file.
		Json fEvents;
};

} // namespace Analytics
} // namespace Lumora

#endif // _AnalyticsSimulation_H__
