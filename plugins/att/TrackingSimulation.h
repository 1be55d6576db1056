// The tracking-permission service simulated on this host (service "tracking"): the status
// starts "notDetermined"; the first request is answered with services.json's
// "tracking" "answer" ("authorized", "denied" or "restricted"; default "denied"), which is
// kept in the service's state, so later requests and later runs answer it without asking.
// Systems older than version 14 ("osVersion") have no tracking permission. The advertising
// identifier is all zeros unless tracking is authorised; then it is one identifier, made
// from the service clock's date when first asked for and kept in the state.
//
// Script lines: {"type":"service","service":"tracking","event":"setStatus","status":S}
// sets the status as the user would in the system's settings.
#ifndef _TrackingSimulation_H__
#define _TrackingSimulation_H__

#include "platform/host/services/Rtt_HostServices.h"

#include <functional>
#include <string>

namespace Lumora
{
namespace Tracking
{

enum Status
{
	kNotDetermined = 0,
	kRestricted = 1,
	kDenied = 2,
	kAuthorized = 3
};

// The text of a status value: 0 to 3 name the four statuses; any other value (and every
// status on a system without tracking permission) is "unavailable".
const char* StatusName( int status );

// The identifier answered while tracking is not authorised.
extern const char kZeroIdentifier[];

class Simulation : public Rtt::HostServiceSimulation
{
	public:
		static constexpr const char* kName = "tracking";

		// The run's simulation.
		static Simulation& Shared();

		explicit Simulation( Rtt::HostServices& services );

	public:
		// False on systems older than version 14.
		bool IsAvailable() const;
		int GetStatus();
		// Asks for permission. The completion receives the resulting status at the next
		// main-queue turn, never during this call.
		void RequestAuthorization( std::function< void( int ) > completion );
		std::string GetAdvertisingIdentifier();

	public:
		bool OnEvent( const Json& line, std::string& error ) override;
		// The "tracking" section (an object): only "answer", one of "authorized", "denied" and
		// "restricted".
		static bool CheckSettings( const Json& section, std::string& problem );

	private:
		void SetStatus( int status );
		// The configured answer to a first request.
		int Answer() const;
};

} // namespace Tracking
} // namespace Lumora

#endif // _TrackingSimulation_H__
