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
			kReadExecute // read, and start the programs (the web engine's helper processes)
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
			std::string thread; // "": every thread; else only the thread of this name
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
		// library, the GL driver and SDL read, the null and random devices, the GPU's and
		// the input devices' nodes.
		void AllowSystem();

		// Allows the path with the access to the thread of the given name (as the kernel
		// shows it, the name its library gave it, maybe after the program's name and a
		// colon) among those running when the rules are applied, besides the rules of every
		// thread.
		void AllowThread( const std::string& thread, const std::string& path, Access access );

		// The GL driver's thread that writes its disk cache of compiled shaders.
		static const char kDriverCacheWriter[];

		const std::vector< Rule >& GetRules() const { return fRules; }

		// Confines every thread of the process and what they start from now on: the calling
		// thread itself, each other one through a signal whose handler confines the thread
		// it runs in. Answers kUnavailable (and changes nothing) on a kernel without Landlock;
		// kFailed, with outError saying why, when a thread could not be confined (the caller
		// must not run the game then).
		Result Apply( std::string& outError ) const;

		// Points the GL driver's cache of compiled shaders into the directory (a folder of
		// the game's own that only the driver's cache writer may write to once confined:
		// see AllowThread), so that the game shares no cache with the user's other
		// programs; without a directory the cache is switched off. Call it before the
		// driver loads.
		static void PointDriverCachesInto( const std::string& directory );

		// Marks every descriptor of the process but standard input, output and error to be
		// closed when a program starts: the programs the game may start (the web engine's
		// helpers) inherit none of lumora's channels.
		static void CloseDescriptorsOnExec();

		// Closes every descriptor of the process but standard input, output and error and
		// those kept (-1 entries are ignored): what lumora's parent left open and what the
		// process made for others never reaches the game.
		static void CloseDescriptorsBut( std::vector< int > keep );

		// The Landlock version of the kernel (0: none).
		static int KernelVersion();

	private:
		std::vector< Rule > fRules;
};

} // namespace Rtt

#endif // _Rtt_HostConfinement_H__
