// Files beneath a sandbox, reached without following a symbolic link.
//
// A game may leave links in its folders (Library pointing outside, a state file pointing at
// one of the user's) for a later run to follow while it is not yet confined, or for code
// that runs outside the confinement. What lumora opens, makes, renames or removes there goes
// through a descriptor of the folder, opened beneath the sandbox with no link on the way
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else one name
// at a time with O_NOFOLLOW), and then openat, mkdirat, renameat or unlinkat relative to it.
// A link met on the way is refused (ELOOP) with one warning a run naming it.
#ifndef _Rtt_HostSandboxFiles_H__
#define _Rtt_HostSandboxFiles_H__

#include <string>
#include <sys/types.h>

namespace Rtt
{

class HostSandboxFiles
{
	public:
		// The largest file lumora parses from a sandbox (its settings files): larger ones are
		// ignored with a warning.
		static const size_t kMaxParsedFile = 4 * 1024 * 1024;

		// Opens relative (names separated by '/', none "." or "..") beneath the folder dir,
		// following no symbolic link on the way or at its end. shownAs is dir's path, for the
		// warning. Answers the descriptor (close on exec), or -1 with errno: ELOOP for a link,
		// EINVAL for a name that would leave dir.
		static int Open( int dir, const std::string& relative, int flags, mode_t mode, const std::string& shownAs );

		// Opens the folder at relative beneath dir ("" opens dir again), making the missing
		// folders on the way when make is set.
		static int OpenFolder( int dir, const std::string& relative, bool make, const std::string& shownAs );

		// The sandbox whose files go through here by path (the one this process holds).
		static void SetRoot( const std::string& root );
		static const std::string& Root();

		// Opens the folder at path (absolute): beneath the sandbox without following a link
		// when it lies in it, else as it is. Makes the missing folders when make is set. -1
		// with errno on failure.
		static int OpenPath( const std::string& path, bool make );

		// Opens the folder holding path, with its last name in name: beneath the sandbox
		// without following a link when path lies in it, else as it is. Makes the missing
		// folders when make is set. -1 with errno on failure.
		static int OpenParent( const std::string& path, std::string& name, bool make );

		// Reads the regular file name in dir into content. Answers 0 or the errno: EINVAL
		// when it is not a regular file, EFBIG when it holds more than limit bytes (content is
		// then left empty: nothing beyond the limit is read).
		static int Read( int dir, const std::string& name, std::string& content, size_t limit, const std::string& shownAs );

		// What a failed Read says of its file: "larger than 4 MiB" or "cannot be read".
		static std::string ReadProblem( int error );

		// Writes bytes to a new file "name.XXXXXX" in dir and renames it to name: readers see
		// the old file or the new one whole, also after a power cut (the data is synced before
		// the rename, the folder after it). The new file is removed when a step fails.
		static bool WriteAtomically( int dir, const std::string& name, const std::string& bytes );
};

} // namespace Rtt

#endif // _Rtt_HostSandboxFiles_H__
