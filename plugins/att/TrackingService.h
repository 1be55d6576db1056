// The tracking-permission service as the plug-in sees it, simulated on this host: the
// status starts "not determined"; the first request is answered with the configured
// answer (default "denied"), which is kept with the service's state so that later requests
// and later runs answer it without asking; systems older than version 14 have no tracking
// permission. The advertising identifier is all zeros unless tracking is authorised, and
// then one identifier made once and kept with the state.
#ifndef _TrackingService_H__
#define _TrackingService_H__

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

// The identifier answered while tracking is not authorised.
extern const char kZeroIdentifier[];

class Service
{
	public:
		static Service& Shared();

	public:
		// False on systems older than version 14.
		bool IsAvailable() const;
		int GetStatus() const;
		// Asks for permission. The completion receives the resulting status at a later
		// main-queue turn, never during this call.
		void RequestAuthorization( std::function< void( int ) > completion );
		std::string GetAdvertisingIdentifier() const;
};

} // namespace Tracking
} // namespace Lumora

#endif // _TrackingService_H__
