// Reachability of one numeric address from the host's route lookup and change watch. The
// watch runs on the main queue: every change the host sees makes the object report its
// present status to its listener, and a first report comes at the latest 5 s after creation
// when nothing changed before.
#ifndef _Rtt_AppleReachability_H__
#define _Rtt_AppleReachability_H__

#include "Platform/Rtt_PlatformReachability.h"

#include <chrono>
#include <memory>

namespace Lumora
{
namespace Network
{
class MainQueueTurns;
}
}

namespace Rtt
{

class LuaStateHandle;

class AppleReachability : public PlatformReachability
{
	public:
		// The seconds after creation by which the first report comes.
		static const double kFirstReportSeconds;

	public:
		AppleReachability( const LuaStateHandle& handle, int type, const char* address );
		~AppleReachability() override;

	public:
		// Valid for a numeric IPv4 or IPv6 address.
		bool IsValid() const override;
		bool IsReachable() const override;
		bool IsReachableViaCellular() const override;
		bool IsReachableViaWiFi() const override;

	private:
		// One turn of the watch: reports a change, or the first report when it is due.
		void Turn();

	private:
		bool fValid;
		unsigned long fChanges; // the host's change count last seen
		bool fReported;
		std::chrono::steady_clock::time_point fCreated;
		std::unique_ptr< Lumora::Network::MainQueueTurns > fTurns;
};

} // namespace Rtt

#endif // _Rtt_AppleReachability_H__
