// The durable files the simulated services keep beneath the sandbox (state files, the lines
// they add to files of their own, receipts and documents) and what reading and writing them
// takes: reading in bounded memory without blocking or following links, keeping a damaged
// file aside (with a bounded number of older copies), writing through a temporary file
// renamed over the old one, appending lines within a bound, and the start's sweep of what
// writes killed half-way left behind.
//
// Every path here lies beneath the sandbox: it is opened through HostSandboxFiles, following
// no link a game left on the way, and nothing that is not a regular file is read or written.
#ifndef _Rtt_HostStateFile_H__
#define _Rtt_HostStateFile_H__

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct stat;

namespace Rtt
{

class HostStateFile
{
	public:
		// The most text a state file holds, read or written: 256 MiB, or for tests only the
		// whole number of MiB below that LUMORA_TEST_STATE_MIB names (a test then grows a
		// state past the bound without 256 MiB of text). Read once.
		static size_t Bound();

		// What Read found.
		enum Outcome
		{
			kMissing, // no file
			kRefused, // not opened, or no regular file: never to be replaced
			kRead,    // its text, within the bound
			kDamaged  // it could not be read, or its text is larger than the bound
		};
		// Reads the file name of the folder dir, following no link and not blocking on a pipe
		// left in its place. info is the file's (kRead, kDamaged); problem says what is wrong
		// (kRefused, kDamaged). kRead: content is its text, zero bytes at its end (a crash on
		// some file systems, a file extended) left out and counted in zeroTail. kDamaged: a
		// text over the bound leaves in content its first bound - 1 bytes when head is set
		// (what a reader can still salvage), else nothing.
		static Outcome Read( int dir, const char* name, size_t bound, bool head, std::string& content, struct stat& info,
			unsigned long long& zeroTail, std::string& problem );

		// Keeps the damaged file name of the folder dir under "name.damaged-<UTC time>" (with
		// "-2", "-3"... when a copy of that second exists already: none is ever replaced),
		// beneath dir and following no link, while the file stays in its place until what
		// replaces it is written: a run that ends before finds it again. The copy is a second
		// name for the file, or where the file system has none (FAT, some FUSE and network
		// ones) a copy of its bytes, synced before it is named. A copy of the same file made
		// before is named again. Answers the copy's name, "" with errno when it could not be
		// made.
		static std::string KeepAside( int dir, const char* name, const struct stat& info );
		// Removes the oldest damaged copies of name beyond the newest few, which together hold
		// at most a quarter of the file system (and never more than a state file may), so that
		// copies alone never fill a disk; never keep, the copy just made. One warning for
		// each, naming it (folder is dir's path).
		static void PruneDamagedCopies( int dir, const char* name, const std::string& folder, const std::string& keep,
			std::vector< std::string >& warnings );

		// The end of the text of the file fd of size bytes: where the zero bytes that end it
		// start. Only the stretches of data are read, from the last one back: holes, wherever
		// they lie, are skipped without reading them.
		static unsigned long long TextEnd( int fd, unsigned long long size );

		// Writes bytes to path through a temporary file of a name no other write uses,
		// renamed over path: a reader sees the old file or the new one, never a part.
		// False with errno set when it could not; a path that holds something other than a
		// regular file (a pipe, a folder, a link) is left as it is, with refusal saying what.
		static bool WriteAtomically( const std::string& path, const std::string& bytes, std::string* refusal );
		// Reads the regular file at path (opened without blocking, following no link beneath
		// the sandbox) into bytes: 0, or the errno (ENOENT: none; EINVAL: no regular file,
		// with problem saying what it is; EFBIG: more than limit bytes).
		static int ReadRegular( const std::string& path, std::string& bytes, size_t limit, std::string& problem );
		// Reads the lines of the regular file at path (opened as ReadRegular does) in bounded
		// memory: each line, without its end, goes to each. Zero bytes at the file's end are
		// left out, and of a text larger than limit only the lines that start in its last
		// limit bytes are read; warnings say so. Answers as ReadRegular.
		static int ReadLines( const std::string& path, size_t limit, const std::function< void( std::string& line ) >& each,
			std::string& problem, std::vector< std::string >& warnings );
		// Appends text (whole lines) to the file at path, made when missing. Only a regular
		// file is written: anything else (a pipe, a folder, a link) is refused with problem
		// saying what, and it is opened without blocking. Zero bytes at its end are cut first
		// and a last line that was cut (a run killed while it wrote) gets its end. The file
		// holds at most bound bytes: when the text would take it past, its oldest lines are
		// dropped (the newest half of the bound kept, so that this happens seldom), each such
		// change told in warnings. False with errno set when it could not.
		static bool AppendLines( const std::string& path, const std::string& text, size_t bound, std::string& problem,
			std::vector< std::string >& warnings );

		// What a file that is not a regular one is, for a warning ("not a regular file").
		static std::string NotRegularProblem( const struct stat& info );

		// Removes the unfinished writes of the sandbox at root (the services' state files,
		// receipts, documents and their copies, saved pictures): the files whose names only
		// lumora's writes make (HostSandboxFiles::TemporaryName). The run holds the sandbox,
		// so no other writer owns them. Any other file stays; no link is followed.
		static void RemoveUnfinishedWrites( const std::string& root );
};

} // namespace Rtt

#endif // _Rtt_HostStateFile_H__
