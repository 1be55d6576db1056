/*
 * Implements writing, extracting and listing of archives on top of ArchiveReader and
 * ArchiveWriter. Writing goes through fixed stages: sources are collected with their sizes, Layout
 * turns the sizes into offsets, and WriteArchiveFile sends index and data to a temporary file that
 * is then renamed over the archive. Because the index is written before the data, sizes must not
 * change after Layout has run. Adding to an existing archive extracts it into a temporary
 * directory, copies the new files over the old ones and packs the whole directory again.
 * Extracting and listing share ReadArchiveItems, whose items point into the mapped file.
 */
#include "Archive/Rtt_ArchiveTool.h"

#include "Archive/Rtt_ArchiveReader.h"
#include "Archive/Rtt_ArchiveWriter.h"
#include "File/Rtt_FileSystem.h"
#include "File/Rtt_MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// Maps the archive and resolves its entries, reporting why it cannot.
bool ReadArchiveItems( const char* archivePath, MappedFile& file, std::vector<ArchiveReader::Item>& items )
{
	switch ( file.Open( archivePath ) )
	{
		case MappedFile::kMapped:
			break;
		case MappedFile::kCannotOpen:
			fprintf( stderr, "lar: cannot open archive '%s'\n", archivePath );
			return false;
		case MappedFile::kCannotStat:
			fprintf( stderr, "lar: cannot stat archive '%s'\n", archivePath );
			return false;
		// A file that opens but cannot be mapped gets the same message as one with a foreign
		// magic.
		case MappedFile::kCannotMap:
			fprintf( stderr, "lar: file '%s' is not a lar archive\n", archivePath );
			return false;
	}

	// The reader may go away on return, since the items point into the mapping and not into the
	// reader. The caller therefore has to keep file alive as long as it uses items.
	ArchiveReader reader( file.GetData(), file.GetSize() );
	ArchiveReader::Status status = reader.Open();
	if ( ArchiveReader::kNotArchive == status )
	{
		fprintf( stderr, "lar: file '%s' is not a lar archive\n", archivePath );
		return false;
	}
	if ( ArchiveReader::kValid != status || ! reader.CollectItems( items ) )
	{
		fprintf( stderr, "lar: archive '%s' is corrupted\n", archivePath );
		return false;
	}
	return true;
}

bool ExtractItem( const std::string& path, const ArchiveReader::Item& item )
{
	// Never write through a link planted where the entry goes.
	int fd = Rtt_DescriptorOpen( path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600 );
	if ( fd < 0 )
	{
		fprintf( stderr, "lar: cannot open '%s' for writing\n", path.c_str() );
		return false;
	}
	bool written = Rtt_WriteDescriptor( fd, item.data, item.size );
	// Closing can report a write error that was delayed until then, so its result counts too.
	if ( 0 != Rtt_DescriptorClose( fd ) ) { written = false; }
	if ( ! written )
	{
		fprintf( stderr, "lar: cannot write '%s' (%s)\n", path.c_str(), strerror( errno ) );
		// Removes the partial file, so that a truncated entry is not mistaken for a complete one.
		Rtt_DeleteFile( path.c_str() );
	}
	return written;
}

std::string BaseName( const std::string& path )
{
	// "lib/a.lu" gives "a.lu". A path ending in a slash gives an empty name, which CheckEntryName
	// refuses.
	size_t slash = path.rfind( '/' );
	return ( std::string::npos == slash ) ? path : path.substr( slash + 1 );
}

bool CheckEntryName( const char* sourcePath, const std::string& name )
{
	if ( ArchiveFormat::IsSafeEntryName( name.c_str(), name.size() ) ) { return true; }
	fprintf( stderr, "lar: cannot store '%s': '%s' is not a usable entry name\n", sourcePath, name.c_str() );
	return false;
}

bool IsRegularFile( const char* path )
{
	struct stat s;
	// stat follows symbolic links, so a link to a regular file is accepted as well.
	return 0 == stat( path, &s ) && S_ISREG( s.st_mode );
}

// A directory under /tmp that is deleted with everything in it when this goes away.
class TempDirectory
{
	public:
		TempDirectory() : fMade( false ) {}
		~TempDirectory() { if ( fMade ) { Rtt_DeleteDirectory( fPath.c_str() ); } }

		bool Make()
		{
			std::string pattern = std::string( Rtt_TempDirectoryPath() ) + "/lar.XXXXXX";
			// The call needs a writable, NUL-terminated buffer, because the final directory name
			// is read back from it.
			std::vector<char> buffer( pattern.begin(), pattern.end() );
			buffer.push_back( '\0' );
			fMade = ( nullptr != Rtt_MakeTempDirectory( buffer.data() ) );
			if ( fMade ) { fPath = buffer.data(); }
			return fMade;
		}
		const std::string& Path() const { return fPath; }

	private:
		std::string fPath;
		bool fMade;
};

// One entry to be written. Size is fixed when the source is collected and offset is filled in by
// Layout; WriteRecords relies on both. The bytes pointer is borrowed, so the vector behind it must
// outlive the source.
struct Source
{
	std::string path;
	std::string name;
	uint32_t size;
	uint32_t offset;
	const std::vector<unsigned char>* bytes; // the entry's data when it is not read from path
};

// The largest entry whose data record length still fits in 32 bits.
const uint64_t kMaxEntrySize = UINT32_MAX - 7;

// Takes the size of each source; those that cannot be read are reported and left out.
bool TakeSources( const std::vector<std::string>& paths, std::vector<Source>& sources )
{
	bool good = true;
	for ( const std::string& path : paths )
	{
		struct stat s;
		if ( 0 != stat( path.c_str(), &s ) )
		{
			fprintf( stderr, "lar: cannot stat file '%s'\n", path.c_str() );
			good = false;
			continue;
		}
		const char* problem = nullptr;
		if ( S_ISDIR( s.st_mode ) ) { problem = strerror( EISDIR ); }
		else if ( ! S_ISREG( s.st_mode ) ) { problem = "not a regular file"; }
		else if ( FILE* f = Rtt_FileOpen( path.c_str(), "rb" ) ) { Rtt_FileClose( f ); }
		else { problem = strerror( errno ); }
		// The file was opened above only to find out early whether it can be read; its content is
		// copied later by WriteRecords.
		if ( problem )
		{
			fprintf( stderr, "lar: cannot serialize file '%s' (%s)\n", path.c_str(), problem );
			good = false;
			continue;
		}
		// At the limit of 4294967288 bytes the record length is 4294967292, which still fits in 32
		// bits. One byte more would round up to 4294967296.
		if ( (uint64_t)s.st_size > kMaxEntrySize )
		{
			fprintf( stderr, "lar: file '%s' is too large for an archive\n", path.c_str() );
			good = false;
			continue;
		}
		sources.push_back( Source{ path, BaseName( path ), (uint32_t)s.st_size, 0, nullptr } );
	}
	return good;
}

// Lays out the index and the data records; false when an offset would not fit in 31 bits.
bool Layout( std::vector<Source>& sources, uint32_t& indexLength )
{
	// The 4 bytes hold the entry count, and the 12 added per entry hold its kind, offset and name
	// length. A single entry "a.lu" takes 8 + 12 bytes, so the index length is 24 and the first
	// data record starts at 4 + 8 + 24 = 36. With 5 bytes of data that record takes 8 + 12 bytes,
	// and a next one would start at 56.
	uint64_t length = 4;
	for ( const Source& s : sources ) { length += ArchiveFormat::PaddedNameSize( s.name.size() ) + 12; }
	uint64_t offset = 4 + ArchiveFormat::kRecordHeaderSize + length;
	for ( Source& s : sources )
	{
		// Offsets are stored as signed 32-bit values, and a negative one has another meaning to
		// the reader. Only the start of a record has to fit, so the last one may extend beyond
		// this limit.
		if ( offset > INT32_MAX ) { return false; }
		s.offset = (uint32_t)offset;
		offset += ArchiveFormat::kRecordHeaderSize + ArchiveFormat::DataRecordLength( s.size );
	}
	indexLength = (uint32_t)length;
	return true;
}

// Writes the archive into out; false (reported) when a source cannot be copied as laid out.
bool WriteRecords( FILE* out, const std::vector<Source>& sources, uint32_t indexLength )
{
	ArchiveWriter w( out );
	w.WriteU32( ArchiveFormat::kMagic );
	w.WriteTagAndLength( ArchiveFormat::kIndexTag, indexLength );
	w.WriteU32( (uint32_t)sources.size() );
	for ( const Source& s : sources )
	{
		w.WriteU32( ArchiveFormat::kEntryKind );
		w.WriteU32( s.offset );
		w.WriteName( s.name.c_str(), (uint32_t)s.name.size() );
	}
	// The data records must follow in the same order as the index entries, because Layout assigned
	// the offsets in that order.
	for ( const Source& s : sources )
	{
		w.WriteTagAndLength( ArchiveFormat::kDataTag, (uint32_t)ArchiveFormat::DataRecordLength( s.size ) );
		w.WriteU32( s.size );
		if ( s.bytes )
		{
			w.WriteBytes( s.bytes->data(), s.size );
			continue;
		}
		FILE* f = Rtt_FileOpen( s.path.c_str(), "rb" );
		if ( ! f )
		{
			fprintf( stderr, "lar: cannot serialize file '%s' (%s)\n", s.path.c_str(), strerror( errno ) );
			return false;
		}
		// The stream is copied and padded to exactly the length declared in the record header
		// above.
		int64_t copied = w.WriteFile( f, s.size );
		Rtt_FileClose( f );
		if ( copied < 0 )
		{
			// The index already holds the size taken before; a different size would corrupt it.
			fprintf( stderr, "lar: file '%s' changed while the archive was written\n", s.path.c_str() );
			return false;
		}
	}
	w.WriteTagAndLength( ArchiveFormat::kEndTag, 0 );
	// Says only that every source was copied. Errors on the output stream stay in its error flag,
	// which WriteArchiveFile checks.
	return true;
}

mode_t NewFileMode( const char* existingPath )
{
	struct stat s;
	// An existing archive passes its permission bits on to the file that replaces it.
	if ( 0 == stat( existingPath, &s ) ) { return s.st_mode & 07777; }
	// The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
	// archive gets mode 0644.
	mode_t mask = umask( 0 );
	umask( mask );
	return 0666 & ~mask;
}

// Writes the laid-out sources beside the archive and renames the result over it once
// complete, so a failure leaves the old archive (or none) rather than a truncated one.
bool WriteArchiveFile( const char* archivePath, const std::vector<Source>& sources, uint32_t indexLength )
{
	std::string partPath = std::string( archivePath ) + ".XXXXXX";
	std::vector<char> buffer( partPath.begin(), partPath.end() );
	buffer.push_back( '\0' );
	// The temporary file lies in the archive's own directory, which keeps the rename within one
	// file system, where it replaces the old archive in a single step.
	int fd = mkstemp( buffer.data() );
	FILE* out = ( fd >= 0 ) ? fdopen( fd, "wb" ) : nullptr;
	if ( ! out )
	{
		fprintf( stderr, "lar: cannot open archive '%s' for writing\n", archivePath );
		// When fdopen fails the descriptor still belongs to this function. After it succeeds,
		// closing the stream closes the descriptor too.
		if ( fd >= 0 ) { Rtt_DescriptorClose( fd ); Rtt_DeleteFile( buffer.data() ); }
		return false;
	}
	partPath = buffer.data();
	// mkstemp creates the file with mode 0600, so the intended permissions have to be set
	// explicitly.
	fchmod( fd, NewFileMode( archivePath ) );

	bool complete = WriteRecords( out, sources, indexLength );
	// Buffered bytes may fail only when they are flushed or closed, so both are checked before the
	// rename.
	bool streamGood = ( 0 == fflush( out ) && 0 == ferror( out ) );
	if ( 0 != Rtt_FileClose( out ) ) { streamGood = false; }
	// The order of the tests matters: rename runs only when the records are complete and the
	// stream had no error.
	if ( complete && ( ! streamGood || 0 != rename( partPath.c_str(), archivePath ) ) )
	{
		fprintf( stderr, "lar: cannot write archive '%s' (%s)\n", archivePath, strerror( errno ) );
		complete = false;
	}
	if ( ! complete )
	{
		Rtt_DeleteFile( partPath.c_str() );
		return false;
	}
	return true;
}

} // namespace

bool WriteResourceArchive( const char* archivePath, int count, const char* const* sourcePaths )
{
	bool good = true;
	std::vector<std::string> paths;
	TempDirectory temp;
	// Without sources an existing archive is rewritten from its own entries, and a missing one is
	// created with none.
	if ( count < 0 || ! sourcePaths ) { count = 0; }

	if ( Rtt_FileExists( archivePath ) )
	{
		// Gather the old entries and the new files in one directory, where a new file
		// replaces the entry of the same name.
		if ( ! temp.Make() )
		{
			fprintf( stderr, "lar: cannot make a temporary directory in '%s'\n", Rtt_TempDirectoryPath() );
			return false;
		}
		bool extracted = true;
		ExtractResourceArchive( archivePath, temp.Path().c_str(), &extracted );
		// The destructor of temp removes whatever was extracted on this and every later return.
		if ( ! extracted ) { return false; } // rewriting would lose entries: keep the archive as it is

		for ( int i = 0; i < count; i++ )
		{
			std::string name = BaseName( sourcePaths[i] );
			// An unusable name drops that one source. The others are still written, but the final
			// answer is false.
			if ( ! CheckEntryName( sourcePaths[i], name ) ) { good = false; continue; }
			std::string copy = temp.Path() + "/" + name;
			if ( ! IsRegularFile( sourcePaths[i] ) || ! Rtt_CopyFile( sourcePaths[i], copy.c_str() ) )
			{
				fprintf( stderr, "lar: cannot open '%s' for reading\n", sourcePaths[i] );
				return false;
			}
		}
		paths = Rtt_ListDirectory( temp.Path().c_str() );
		// Entries end up in name order instead of the arbitrary order of a directory listing.
		std::sort( paths.begin(), paths.end() );
	}
	else
	{
		for ( int i = 0; i < count; i++ )
		{
			std::string name = BaseName( sourcePaths[i] );
			if ( ! CheckEntryName( sourcePaths[i], name ) ) { good = false; continue; }
			// Entry names are unique: a later file of the same name replaces an earlier one.
			auto same = std::find_if( paths.begin(), paths.end(),
				[&name]( const std::string& p ) { return BaseName( p ) == name; } );
			// The replacement keeps the earlier position: "a/x.lu", "y.lu", "b/x.lu" gives
			// "b/x.lu", "y.lu".
			if ( same != paths.end() ) { *same = sourcePaths[i]; }
			else { paths.push_back( sourcePaths[i] ); }
		}
	}

	std::vector<Source> sources;
	if ( ! TakeSources( paths, sources ) ) { good = false; }

	uint32_t indexLength = 0;
	if ( ! Layout( sources, indexLength ) )
	{
		fprintf( stderr, "lar: archive '%s' would be too large\n", archivePath );
		return false;
	}

	// The archive is written first and good is consulted afterwards, so sources that were left out
	// do not prevent the write.
	return WriteArchiveFile( archivePath, sources, indexLength ) && good;
}

bool WriteResourceArchive( const char* archivePath,
	const std::vector< std::pair< std::string, std::vector< unsigned char > > >& entries )
{
	std::vector<Source> sources;
	// Iterating by reference is required, because the address of each entry's vector is kept in
	// its source until the archive is written.
	for ( const auto& entry : entries )
	{
		if ( ! CheckEntryName( entry.first.c_str(), entry.first ) ) { return false; }
		if ( entry.second.size() > kMaxEntrySize )
		{
			fprintf( stderr, "lar: entry '%s' is too large for an archive\n", entry.first.c_str() );
			return false;
		}
		// The pointer is set even for an empty vector, so WriteRecords never tries to open the
		// name as a file.
		sources.push_back( Source{ entry.first, entry.first, (uint32_t)entry.second.size(), 0, &entry.second } );
	}
	uint32_t indexLength = 0;
	if ( ! Layout( sources, indexLength ) )
	{
		fprintf( stderr, "lar: archive '%s' would be too large\n", archivePath );
		return false;
	}
	return WriteArchiveFile( archivePath, sources, indexLength );
}

int ExtractResourceArchive( const char* archivePath, const char* directory, bool* ok )
{
	bool good = true;
	int count = 0;
	MappedFile file;
	std::vector<ArchiveReader::Item> items;
	if ( ! ReadArchiveItems( archivePath, file, items ) )
	{
		good = false;
	}
	else
	{
		for ( const ArchiveReader::Item& item : items )
		{
			// A refused entry is skipped and the rest are still extracted, but ok becomes false.
			if ( ! ArchiveFormat::IsSafeEntryName( item.name, item.nameLength ) )
			{
				fprintf( stderr, "lar: refusing entry '%s' of archive '%s': its name is not a plain file name\n",
					item.name, archivePath );
				good = false;
				continue;
			}
			// When two entries share a name, the later one overwrites the file and both are
			// counted.
			if ( ExtractItem( std::string( directory ) + "/" + item.name, item ) ) { count++; }
			else { good = false; }
		}
	}
	if ( ok ) { *ok = good; }
	return count;
}

bool ListResourceArchive( const char* archivePath )
{
	MappedFile file;
	std::vector<ArchiveReader::Item> items;
	if ( ! ReadArchiveItems( archivePath, file, items ) ) { return false; }
	for ( const ArchiveReader::Item& item : items )
	{
		printf( "%7u %s\n", item.size, item.name );
	}
	// Flushing here turns a failure to deliver buffered output, such as a full disk, into a false
	// answer.
	return 0 == fflush( stdout );
}

} // namespace Rtt
