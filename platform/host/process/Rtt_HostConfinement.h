// Confines the running process to the files a game may reach, with the kernel's Landlock
// (unprivileged; Linux 5.13 and later). Once applied, the calling thread and every thread
// and process it starts afterwards may open only what the rules allow: reading the
// system's libraries, data and drivers and the game's bundle, reading and writing the
// game's sandbox; nothing may be executed. Every thread of the process is confined, those
// started earlier (drivers' workers) too, and gets no_new_privs and a system call filter
// (no program started from a descriptor, no executable memory file). A confinement cannot
// be lifted.
#ifndef _Rtt_HostConfinement_H__
#define _Rtt_HostConfinement_H__

#include <string>
#include <vector>

namespace Rtt
{

class HostConfinement
{
	public:
		enum Access
		{
			kRead = 0, // read files, list directories
			kReadWrite, // also make, change, rename and remove files, directories and symbolic links
			kDevice, // read and write device files, with their control requests (ioctl)
			kReadExecute, // read, and start the programs (the web engine's helper processes)
			kList, // list a directory's entries, open nothing in it
			kFolder, // nothing in it: the folder is only there (in the game's own root, empty)
			kReadNoLinks // read; in the game's own root no symbolic link in it is followed (a
				// tree whose links the game's author made: the bundle)
		};

		enum Result
		{
			kConfined = 0,
			kUnavailable, // the kernel has no Landlock (or it is switched off)
			kFailed
		};

		struct Rule
		{
			std::string path;
			Access access;
		};

	public:
		// Allows the path (a directory: everything beneath it) with the access. Paths that do
		// not exist are left out when the rules are applied.
		void Allow( const std::string& path, Access access );

		// The system's files that the engine's libraries read while a game runs: shared
		// libraries and their data under /usr, the few configuration files under /etc
		// (dynamic loader, fonts, time zone, certificates, name resolution, sound), the
		// fonts and font caches of the user (not the GL driver's shader cache: see
		// PointDriverCachesInto), the sound library's settings files (system and user),
		// the process's own /proc entries and the few /proc and /sys files that the C
		// library, the GL driver and SDL read, the null and random devices, the GPU's nodes
		// and of the input devices' only the game controllers' (HostInputDevices), with the
		// list of /dev/input; of /sys and udev's records only the processors', the
		// firmware's model and maker and those nodes' descriptions.
		void AllowSystem();

		// The kernel's description of the device node (its /sys entry and its device's
		// folder) and udev's record of it.
		void AllowDescriptionOf( const std::string& node );

		const std::vector< Rule >& GetRules() const { return fRules; }

		// Confines every thread of the process and what they start from now on: the calling
		// thread itself, each other one through a signal whose handler confines the thread
		// it runs in. Answers kUnavailable (and changes nothing) on a kernel without Landlock;
		// kFailed, with outError saying why, when a thread could not be confined (the caller
		// must not run the game then).
		Result Apply( std::string& outError ) const;

		// The rules for the thread that runs the game's code: these, but of /proc only the
		// system-wide files named and the process's own entries, without its view of the
		// network, its command line and mount table (the machine's paths) and with its
		// threads' folders listed only (each holds that view again),
		// and nothing of another process. What a thread or process started later shows
		// there is out of that thread's reach.
		HostConfinement ForGameThread() const;

		// Confines the calling thread further with the rules, over what Apply gave it: the
		// thread and the threads and processes it starts from now on. The process's other
		// threads keep what they had (those that start the web engine's processes, which
		// read their own /proc entries; see HostThreadStarter). Call it once Apply
		// confined the process.
		Result ApplyToThisThread( std::string& outError ) const;

		// Points the GL driver's cache of compiled shaders into the directory (a folder of
		// the game's own), so that the game shares no cache with the user's other programs;
		// without a directory the cache is switched off. The cache is the driver's
		// single-file database, whose files the driver opens when it makes the cache and
		// reads and writes through those descriptors from then on: once the process is
		// confined, no thread needs the right to open anything there for writing. Call it
		// before the driver loads.
		static void PointDriverCachesInto( const std::string& directory );

		// Switches off every shader cache the driver makes from now on (another screen, a
		// helper process started later), which could open nothing once the process is
		// confined; the caches already made keep working. Call it once the screen is open,
		// before confining.
		static void EndNewDriverCaches();

		// Marks every descriptor of the process but standard input, output and error to be
		// closed when a program starts: the programs the game may start (the web engine's
		// helpers) inherit none of lumora's channels.
		static void CloseDescriptorsOnExec();

		// Closes every descriptor of the process but standard input, output and error and
		// those kept (-1 entries are ignored): what lumora's parent left open and what the
		// process made for others never reaches the game.
		static void CloseDescriptorsBut( std::vector< int > keep );

		// Leaves the user's session: a session of its own without a controlling terminal
		// (a process group's leader, which cannot start one, gives its terminal up), standard
		// input from /dev/null, and a new empty session keyring in place of the user's (each
		// thread has its own: call it while the process runs one thread). Nothing the game
		// does reaches the terminal lumora was started from or the user's keys.
		static void LeaveUserSession();

		// The Landlock version of the kernel (0: none).
		static int KernelVersion();

		// Makes Apply refuse every new local (UNIX) socket, for a game that has no root of
		// its own: on the machine's tree a socket at a path the game can name (the sound
		// server's, the session's) would be reached whatever the rules for files say, which
		// cover no connection. Socket pairs, and the sockets made before, stay.
		void RefuseLocalSockets() { fRefusesLocalSockets = true; }

	private:
		std::vector< Rule > fRules;
		bool fRefusesLocalSockets = false;
};

} // namespace Rtt

#endif // _Rtt_HostConfinement_H__
