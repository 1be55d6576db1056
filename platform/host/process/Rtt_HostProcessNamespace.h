// Runs the game in a process namespace of its own, with its own /proc: the game sees only
// its own processes (and the web engine's helpers it starts), not the machine's.
//
// lumora's process stays outside as the keeper: it makes a PID namespace (and, when it is
// not privileged, a user namespace in which its user and group are mapped to themselves),
// forks the namespace's first process, which only reaps what ends in the namespace (helpers
// orphaned by their parents), then the game's process, and waits for the game. The game's
// process mounts a fresh /proc in a mount namespace of its own. When the game ends the
// keeper ends the first process, which ends every process left in the namespace. The game's
// process also has a host name of its own (a UTS namespace). The keeper
// passes Ctrl-C, SIGTERM and SIGHUP on to the game, and the game's exit status, as the
// kernel reports it, is lumora's. Ctrl-Z (SIGTSTP), SIGTTIN and SIGTTOU stop the game with
// the keeper, and SIGCONT makes both go on, as for one program.
// Should the keeper be killed, the namespace is killed with it. lumora's own helpers (the
// launcher, the controllers' hand-over, the sound relay) stay outside: a privileged keeper starts them right
// after the game's process, coming back to its own namespace, so that the game's start does
// not wait for them; otherwise they start before the namespace is made. The output relay
// starts before the game's process in both cases, to be there when the game writes.
//
// Where the kernel refuses the namespaces (user namespaces switched off, a container's
// rules, limits), one warning is printed and the game runs in lumora's own process.
#ifndef _Rtt_HostProcessNamespace_H__
#define _Rtt_HostProcessNamespace_H__

#include "platform/host/process/Rtt_HostConfinement.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace Rtt
{

class HostProcessNamespace
{
	public:
		enum Result
		{
			kInNamespace = 0, // this is the game's process, in its namespace
			kRefused, // the kernel refused (after a warning): the game runs in this process
			kEnded, // this is the keeper, and the game ended
			kFailed // the game's process could not be started (reported)
		};

		// Call while the process runs one thread, before the game's window, sound and
		// drivers start. In the keeper whenGameEnds runs once the game's run is over: as
		// soon as the game announced its end (while the kernel still tears its process
		// down), else once its process ended. On kEnded the game's process is gone and
		// outStatus is its wait status (as waitpid gives it).
		// startOutside starts the processes that stay outside the game's namespace (they
		// are lumora's children, not the game's): it runs once, in lumora's process, with
		// the ending signals blocked, before the game's process starts or, where the
		// keeper may come back to its own namespace, right after.
		static Result Enter( int& outStatus, void ( *whenGameEnds )(), void ( *startOutside )() );

		// In the game's process, when its run is over and nothing is left to write: tells
		// the keeper that the process is about to end, so that the keeper's end work overlaps
		// its teardown. The exit status is the kernel's: the keeper takes it from the ended
		// process, never from what the game's process sends.
		static void AnnounceEnd();

		// In the game's process, just before it is confined, once the rules of its confinement
		// are known: its mount namespace gets a root of its own, built from an empty one as
		// those rules need it, and nothing else of the machine's tree. Each rule's path is
		// bound read-only at the same path (read and write for the sandbox, device nodes
		// writable), with the links on the way made again; the game has its own /tmp
		// (empty), /dev (the nodes the rules name), /proc and an /etc holding the files the
		// rules name and a hosts file naming the game's host. The bound folders follow the
		// machine's where the machine shares its mounts (what is unmounted there leaves the
		// game); nothing mounted on the machine later appears but beneath them: the user's
		// runtime folder and its sockets, the display server's and other programs' sockets
		// under /tmp, the machine's other disks and devices are not there. The game's host
		// (its UTS namespace, the machine's name until now, under which the display's
		// credentials are filed) gets a name of its own. The working folder is the root
		// afterwards. Nothing happens where the game has no mounts of its
		// own (the confinement alone holds it then); answers false, with outError, when the
		// root could not be built (the game must not run).
		static bool BuildRoot( const std::vector< HostConfinement::Rule >& rules, std::string& outError );

		// In the game's process, before the GL driver opens its shader cache in the folder:
		// the folder becomes a mount of its own, which BuildRoot moves into the game's root at
		// a path of the root's own (DriverCacheInRoot) in place of binding the folder at its
		// path: the files the driver keeps open there then name that path through
		// /proc/self/fd, not the user's home. Nothing happens where the game has no mounts
		// of its own.
		static void StageDriverCache( const std::string& folder );

		// Where the game's root holds the staged shader cache once BuildRoot moved it there
		// ("" when it did not: the folder, if any, is bound at its own path).
		static std::string DriverCacheInRoot();

		// BuildRoot's work in any process whose mount namespace is its own (one that may
		// change its mounts there): lumora's helpers that need a few of the machine's
		// folders hold no copy of its other mounts either.
		static bool EnterRootOfOwn( const std::vector< HostConfinement::Rule >& rules, std::string& outError );

		// In the game's process, just before it is confined: the kernel's lists of keys
		// (/proc/keys, /proc/key-users), which name the user's keys to any process of the
		// user whatever keyring it holds, are covered by an empty file in the game's own
		// mounts. Nothing happens where the game has no mounts of its own.
		static void HideUserKeys();

		// In the game's process, just before it is confined: what tells the machine from others
		// (the boot id, the serial numbers, product UUID and asset tags of the firmware's
		// description, and the network as the kernel shows it to a process: the cards'
		// addresses, link-local addresses made from their hardware addresses, the gateway's
		// hardware address) is covered by empty files and folders in the game's own mounts,
		// as a phone app reads no hardware identity. The rest of the firmware's description
		// (the model and maker that system.getInfo answers) stays. The network is covered in
		// /proc for the game's process, its threads there now and the namespace's first
		// process; a thread or process started later shows it again, which the game's own
		// thread cannot read (HostConfinement::ForGameThread). Nothing happens where the
		// game has no mounts of its own.
		static void HideMachineIdentity();

		// In the game's process: whether it has mounts of its own (a mount namespace whose
		// changes reach no other process).
		static bool HasOwnMounts();

		// In the game's process: the processes of the namespace other than its first process
		// and the game's own, in order (a process started while the confinement was under
		// way by a thread not confined yet is not confined). None where the game has no
		// /proc of its own.
		static std::vector< pid_t > OtherProcesses();

		// In the game's process: the descriptor AnnounceEnd writes to (-1: none), which the
		// process keeps when it closes the others.
		static int EndChannel();

		// lumora's own process as the machine numbers it: the keeper's, also in the game's
		// process (whose own id is its namespace's); else this process's.
		static pid_t LumoraProcessId();
};

} // namespace Rtt

#endif // _Rtt_HostProcessNamespace_H__
