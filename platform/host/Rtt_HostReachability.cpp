/*
 * Answers whether an address can be reached by asking the kernel for a route, without sending
 * anything to the address itself. Query takes a stored override first, and otherwise parses the
 * text, looks up the route and reads the type of the interface it leaves by. Separately, a
 * non-blocking netlink socket opened in the constructor feeds the counter that Poll returns, so a
 * caller compares counter values and queries again when they differ.
 */
#include "Rtt_HostReachability.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// Needs room for 16 bytes, of which IPv4 fills the first 4. On failure family is left unset.
bool
ParseAddress( const std::string& text, int& family, unsigned char* bytes )
{
	if ( 1 == inet_pton( AF_INET, text.c_str(), bytes ) ) { family = AF_INET; return true; }
	if ( 1 == inet_pton( AF_INET6, text.c_str(), bytes ) ) { family = AF_INET6; return true; }
	return false;
}

bool
IsWWAN( const char* interfaceName )
{
	// A missing or unreadable uevent file yields no lines, so the interface counts as not
	// cellular.
	std::ifstream in( std::string( "/sys/class/net/" ) + interfaceName + "/uevent" );
	std::string line;
	while ( std::getline( in, line ) )
	{
		if ( line == "DEVTYPE=wwan" ) { return true; }
	}
	return false;
}

// Asks the kernel for its route to the address: answers whether one exists and its
// output interface.
bool
LookUpRoute( int family, const unsigned char* address, int& interfaceIndex )
{
	int fd = socket( AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE );
	if ( fd < 0 ) { return false; }
	struct timeval timeout = { 1, 0 };
	// Bounds the wait for the kernel's answer to a second; a timeout then reads as no route.
	setsockopt( fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof( timeout ) );

	struct
	{
		struct nlmsghdr header;
		struct rtmsg route;
		char attributes[64];
	} request;
	memset( &request, 0, sizeof( request ) );
	size_t length = family == AF_INET ? 4 : 16;
	request.header.nlmsg_len = NLMSG_LENGTH( sizeof( struct rtmsg ) );
	request.header.nlmsg_type = RTM_GETROUTE;
	request.header.nlmsg_flags = NLM_F_REQUEST;
	request.header.nlmsg_seq = 1;
	request.route.rtm_family = (unsigned char)family;
	// The prefix covers the full address: 32 bits for IPv4, 128 for IPv6.
	request.route.rtm_dst_len = (unsigned char)( length * 8 );
	struct rtattr* attribute = (struct rtattr*)( ( (char*)&request ) + NLMSG_ALIGN( request.header.nlmsg_len ) );
	attribute->rta_type = RTA_DST;
	attribute->rta_len = (unsigned short)RTA_LENGTH( length );
	memcpy( RTA_DATA( attribute ), address, length );
	// The length grows only after the attribute was placed at the old end: for IPv4, 28 bytes of
	// headers plus 8 make 36; for IPv6, 28 plus 20 make 48.
	request.header.nlmsg_len = NLMSG_ALIGN( request.header.nlmsg_len ) + RTA_ALIGN( attribute->rta_len );

	bool found = false;
	interfaceIndex = 0;
	if ( send( fd, &request, request.header.nlmsg_len, 0 ) >= 0 )
	{
		char buffer[8192];
		ssize_t n = recv( fd, buffer, sizeof( buffer ), 0 );
		for ( struct nlmsghdr* h = (struct nlmsghdr*)buffer; n > 0 && NLMSG_OK( h, (size_t)n ); h = NLMSG_NEXT( h, n ) )
		{
			// An error reply, as for a missing route, is skipped here and leaves found false.
			if ( h->nlmsg_type != RTM_NEWROUTE ) { continue; }
			struct rtmsg* route = (struct rtmsg*)NLMSG_DATA( h );
			found = route->rtm_type == RTN_UNICAST || route->rtm_type == RTN_LOCAL;
			int size = (int)RTM_PAYLOAD( h );
			for ( struct rtattr* a = RTM_RTA( route ); RTA_OK( a, size ); a = RTA_NEXT( a, size ) )
			{
				if ( a->rta_type == RTA_OIF ) { memcpy( &interfaceIndex, RTA_DATA( a ), sizeof( int ) ); }
			}
			break;
		}
	}
	close( fd );
	return found;
}

} // namespace

HostReachability&
HostReachability::Shared()
{
	static HostReachability sShared;
	return sShared;
}

HostReachability::HostReachability()
:	fWatch( -1 ),
	fChanges( 0 ),
	fOverrides()
{
	int fd = socket( AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE );
	if ( fd >= 0 )
	{
		struct sockaddr_nl local;
		memset( &local, 0, sizeof( local ) );
		local.nl_family = AF_NETLINK;
		// Binding with these groups is what subscribes the socket to the kernel's notices.
		local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
		if ( 0 == bind( fd, (struct sockaddr*)&local, sizeof( local ) ) ) { fWatch = fd; }
		else { close( fd ); }
	}
}

HostReachability::~HostReachability()
{
	if ( fWatch >= 0 ) { close( fWatch ); }
}

bool
HostReachability::IsNumeric( const std::string& text )
{
	int family = 0;
	unsigned char bytes[16];
	return ParseAddress( text, family, bytes );
}

HostReachabilityFlags
HostReachability::Query( const std::string& address )
{
	// Looked up by exact text before parsing, so an override also works for a host name.
	auto o = fOverrides.find( address );
	if ( o != fOverrides.end() ) { return o->second; }
	HostReachabilityFlags flags;
	int family = 0;
	unsigned char bytes[16];
	if ( ! ParseAddress( address, family, bytes ) ) { return flags; }
	flags.valid = true;
	int index = 0;
	flags.reachable = LookUpRoute( family, bytes, index );
	char name[IF_NAMESIZE + 1] = {};
	// Index 0 means the route named no interface.
	flags.wwan = flags.reachable && index > 0 && if_indextoname( (unsigned)index, name ) && IsWWAN( name );
	return flags;
}

unsigned long
HostReachability::Poll()
{
	if ( fWatch >= 0 )
	{
		char buffer[8192];
		for ( int i = 0; i < 64; i++ ) // bounded: a flood of changes waits for the next frame
		{
			ssize_t n = recv( fWatch, buffer, sizeof( buffer ), MSG_DONTWAIT );
			// Counts messages received, not their contents.
			if ( n > 0 ) { fChanges++; continue; }
			if ( n < 0 && errno == ENOBUFS ) { fChanges++; continue; } // changes were lost: still a change
			break;
		}
	}
	return fChanges;
}

void
HostReachability::SetOverride( const std::string& address, bool reachable, bool wwan )
{
	HostReachabilityFlags flags;
	flags.valid = true;
	flags.reachable = reachable;
	// Keeps the rule Query follows: an unreachable address is never cellular.
	flags.wwan = reachable && wwan;
	fOverrides[address] = flags;
	fChanges++;
}

void
HostReachability::ClearOverrides()
{
	fOverrides.clear();
}

} // namespace Rtt
