#ifndef _Rtt_HostSelfSpawn_H__
#define _Rtt_HostSelfSpawn_H__

#include <csignal>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Rtt
{

// lumora's helper processes that stay outside the game's (the output relay, the launcher, the
// controllers' hand-over) are lumora started again as new programs, through /proc/self/exe
// (which no caller but lumora itself can do), with a mark in their environment that says
// which helper to be. A new program rather than a fork: by then lumora's process has mapped
// the GL libraries and a heap of large pages, whose page tables a fork copies and whose
// pages both processes then copy at their first writes, on the run's start-up path.
class HostSelfSpawn
{
	public:
		// The helpers' command line: lumora's name, or the dynamic loader's command line that
		// started lumora, up to lumora's path (then /proc/self/exe is the loader).
		static void SetProgram( const std::vector< std::string >& command );

		// Starts the helper: mark=value added to the environment, each placed pair's first
		// descriptor at the second's number (every other descriptor closes, as all are
		// close-on-exec), the signals of blocked blocked until the helper handles them, in
		// environment (null: the process's own). Answers its process id, or -1 with errno set.
		static pid_t Spawn( const char* mark, const std::string& value, const std::vector< std::pair< int, int > >& placed,
			const sigset_t& blocked, const std::vector< std::string >* environment = nullptr );

		// In main, before anything else: whether this process is the helper the mark names,
		// started by lumora (outValue: the mark's value). The mark leaves the environment
		// either way.
		static bool Asked( const char* mark, std::string& outValue );
};

} // namespace Rtt

#endif // _Rtt_HostSelfSpawn_H__
