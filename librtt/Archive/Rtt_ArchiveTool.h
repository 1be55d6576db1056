// The archive tool's operations: write, extract and list resource archives. Messages go to
// standard error and start with "lar: "; the listing goes to standard output.
#ifndef _Rtt_ArchiveTool_H__
#define _Rtt_ArchiveTool_H__

#include <string>
#include <utility>
#include <vector>

namespace Rtt
{

// Writes the files at sourcePaths into the archive, each as an entry named by its base name.
// When the archive exists, its entries are kept and those with the same name as a source are
// replaced. The archive is replaced only once the new one is complete. Answers true when no
// error was reported (a file that cannot be stat'ed or opened is reported and left out, and
// the others are still written).
bool WriteResourceArchive( const char* archivePath, int count, const char* const* sourcePaths );

// Writes a fresh archive holding exactly these entries (name and bytes, in this order),
// replacing the archive at archivePath only once the new one is complete. Answers false
// (reported) when a name is not a plain file name, an entry is too large, or the archive
// cannot be written; the old archive is kept then.
bool WriteResourceArchive( const char* archivePath,
	const std::vector< std::pair< std::string, std::vector< unsigned char > > >& entries );

// Writes every entry into directory as directory + "/" + name. Answers the number of files
// written; *ok (when given) says whether no error was reported. Entries whose names could
// leave the directory are refused; a corrupted archive extracts nothing.
int ExtractResourceArchive( const char* archivePath, const char* directory, bool* ok = nullptr );

// Prints "%7u %s\n" (size and name) for each entry. Answers true when no error was reported.
bool ListResourceArchive( const char* archivePath );

} // namespace Rtt

#endif // _Rtt_ArchiveTool_H__
