// Reachability of addresses on this machine: a route lookup over rtnetlink (a route to the
// address means reachable; its interface being a WWAN device means cellular), a netlink
// socket watching link, address and route changes read without blocking, and the flags a
// test script sets for an address, which win over the lookup from then on.
#ifndef _Rtt_HostReachability_H__
#define _Rtt_HostReachability_H__

#include <map>
#include <string>

namespace Rtt
{

struct HostReachabilityFlags
{
	bool valid = false; // the address could be looked up
	bool reachable = false;
	bool wwan = false;
};

class HostReachability
{
	public:
		static HostReachability& Shared();

		HostReachability();
		~HostReachability();
		HostReachability( const HostReachability& ) = delete;
		HostReachability& operator=( const HostReachability& ) = delete;

	public:
		// The flags of a numeric IPv4 or IPv6 address (not valid for other text).
		HostReachabilityFlags Query( const std::string& address );
		// Drains the change watch without blocking; answers a counter that grows with every
		// change seen (network changes and script overrides).
		unsigned long Poll();
		void SetOverride( const std::string& address, bool reachable, bool wwan );
		void ClearOverrides();

		// Whether text is a numeric IPv4 or IPv6 address.
		static bool IsNumeric( const std::string& text );

	private:
		int fWatch; // the netlink socket of changes, or -1
		unsigned long fChanges;
		std::map< std::string, HostReachabilityFlags > fOverrides;
};

} // namespace Rtt

#endif // _Rtt_HostReachability_H__
