// Changes to the process's environment that are safe for the threads reading it. Adding a
// variable to the list, or removing one, moves or rewrites the list that getenv walks in
// other threads (glibc's setenv reallocates it and frees the old one): the GL driver's, the
// sound library's and the web engine's threads read it. Replacing the value of a variable
// already in the list stores one pointer in its place, and glibc keeps the old string for
// readers that still hold it. So every variable the runtime sets is in the list before the
// game's process starts a second thread: with its value when that is known at start-up,
// else with the value its readers take when it is missing (Reserve), which the value known
// later replaces in place.
#ifndef _Rtt_HostEnvironment_H__
#define _Rtt_HostEnvironment_H__

#include <initializer_list>
#include <string>

namespace Rtt
{

class HostEnvironment
{
	public:
		// Sets the variable (with overwrite false, only when it is missing). A variable that
		// is missing is added only while the process runs one thread: otherwise nothing
		// changes and the answer is false.
		static bool Set( const char* name, const std::string& value, bool overwrite = true );

		// Removes the variable; only while the process runs one thread (else answers false).
		static bool Unset( const char* name );

		// Puts a missing variable in the list with the value its readers take when it is
		// missing, so that the value it gets later replaces that one in place.
		static void Reserve( const char* name, const std::string& meaning );

		// The path the process's program was started by (what was given to execve; for a
		// program that the dynamic loader was started to run, the loader's), or null where the
		// kernel's record of the process cannot be read. Safe before the C library's
		// constructors run.
		static const char* StartedAs();

		// Clears, in the environment's strings as the process was started with them (what
		// /proc/self/environ shows), each variable that the environment no longer holds with
		// that value (removed, or set to another value): a variable the runtime removed or
		// replaced is not shown there. Call it while nothing holds such a string: while the
		// process runs one thread, before the game's code runs.
		static void HideWhatIsGone();

		// Clears the variables in the environment's strings as the process was started with
		// them (what /proc/self/environ shows), keeping each in the environment itself with its
		// value (a copy of its own): the libraries read it, the game does not read it there.
		// Call it while the process runs one thread, before the libraries read the variables.
		static void HideFromStartingBlock( std::initializer_list< const char* > names );

		// The number of threads the kernel counts in the process (0 when that cannot be read).
		static int ThreadCount();

		// Whether the process runs one thread (false when that cannot be read).
		static bool RunsOneThread();
};

} // namespace Rtt

#endif // _Rtt_HostEnvironment_H__
