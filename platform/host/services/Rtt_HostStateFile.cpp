#include "platform/host/services/Rtt_HostStateFile.h"

#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// Where a folder lies: its file system and, where the kernel tells it, its mount (bind
// mounts of one file system differ only there).
struct Mount
{
	dev_t device = 0;
	bool hasId = false;
	unsigned long long id = 0;
};

bool
MountOf( int fd, Mount& mount )
{
	struct statx info;
	if ( 0 == statx( fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info ) )
	{
		mount.device = makedev( info.stx_dev_major, info.stx_dev_minor );
		mount.hasId = 0 != ( info.stx_mask & STATX_MNT_ID );
		mount.id = info.stx_mnt_id;
		return true;
	}
	struct stat st;
	if ( 0 != fstat( fd, &st ) ) { return false; }
	mount.device = st.st_dev;
	mount.hasId = false;
	return true;
}

bool
SameMount( const Mount& a, const Mount& b )
{
	return a.device == b.device && ( ! a.hasId || ! b.hasId || a.id == b.id );
}

// Removes, in the folder dir and the folders beneath it (depth levels at most), the files a
// run killed while it wrote one left: those whose names only lumora's writes make
// (HostSandboxFiles::TemporaryName). Any other file, such as a user's "state.json.backup",
// stays. No link is followed, and no folder mounted on another file system or elsewhere
// (a bind mount) than the sandbox's root is entered: what is there is not the sandbox's.
// A file is looked at only when its name is such a one (or its kind is not told by the
// listing), so the walk costs the listing of the sandbox's own folders.
void
RemoveTemporaries( int dir, int depth, const Mount& root )
{
	int listed = openat( dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	DIR* files = listed >= 0 ? fdopendir( listed ) : nullptr;
	if ( ! files )
	{
		if ( listed >= 0 ) { close( listed ); }
		return;
	}
	while ( struct dirent* file = readdir( files ) )
	{
		const char* name = file->d_name;
		if ( 0 == strcmp( name, "." ) || 0 == strcmp( name, ".." ) ) { continue; }
		const bool temporary = HostSandboxFiles::IsTemporaryName( name );
		unsigned char type = file->d_type;
		if ( DT_UNKNOWN == type || ( temporary && DT_REG == type ) )
		{
			struct stat info;
			if ( 0 != fstatat( dirfd( files ), name, &info, AT_SYMLINK_NOFOLLOW ) ) { continue; }
			type = S_ISREG( info.st_mode ) ? DT_REG : S_ISDIR( info.st_mode ) ? DT_DIR : DT_UNKNOWN;
		}
		if ( DT_REG == type && temporary ) { unlinkat( dirfd( files ), name, 0 ); }
		else if ( DT_DIR == type && depth > 0 )
		{
			int folder = openat( dirfd( files ), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
			if ( folder < 0 ) { continue; }
			Mount mount;
			if ( MountOf( folder, mount ) && SameMount( mount, root ) ) { RemoveTemporaries( folder, depth - 1, root ); }
			close( folder );
		}
	}
	closedir( files );
}

// The damaged copies of the file name kept in the folder dir ("name.damaged-<UTC time>",
// with "-2", "-3"... for copies of one second), oldest first.
struct DamagedCopy
{
	std::string name;
	std::string stamp;
	long order;
	struct stat info;
};

std::vector< DamagedCopy >
DamagedCopies( int dir, const char* name )
{
	std::vector< DamagedCopy > copies;
	const std::string prefix = std::string( name ) + ".damaged-";
	int listed = openat( dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	DIR* files = listed >= 0 ? fdopendir( listed ) : nullptr;
	if ( ! files )
	{
		if ( listed >= 0 ) { close( listed ); }
		return copies;
	}
	while ( struct dirent* file = readdir( files ) )
	{
		const std::string entry = file->d_name;
		if ( 0 != entry.compare( 0, prefix.size(), prefix ) ) { continue; }
		// "YYYYmmdd-HHMMSS", then "-N" or nothing.
		const std::string rest = entry.substr( prefix.size() );
		if ( rest.size() < 15 || '-' != rest[8] ) { continue; }
		DamagedCopy copy;
		copy.name = entry;
		copy.stamp = rest.substr( 0, 15 );
		copy.order = rest.size() > 16 && '-' == rest[15] ? atol( rest.c_str() + 16 ) : 1;
		if ( 0 != fstatat( dir, entry.c_str(), &copy.info, AT_SYMLINK_NOFOLLOW ) || ! S_ISREG( copy.info.st_mode ) ) { continue; }
		copies.push_back( std::move( copy ) );
	}
	closedir( files );
	std::sort( copies.begin(), copies.end(), []( const DamagedCopy& a, const DamagedCopy& b )
	{
		return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
	} );
	return copies;
}

// Damaged copies kept beside a state file: the newest, and older ones while they are at most
// kMaxDamagedCopies together and hold at most a quarter of the file system (and never more
// than a state file may hold), so that copies alone never fill a disk.
const size_t kMaxDamagedCopies = 4;

// Reads at most limit + 1 bytes of fd into content.
bool
ReadBounded( int fd, size_t limit, std::string& content )
{
	content.clear();
	char buffer[65536];
	while ( content.size() <= limit )
	{
		ssize_t got = read( fd, buffer, std::min( sizeof( buffer ), limit + 1 - content.size() ) );
		if ( got < 0 && EINTR == errno ) { continue; }
		if ( got < 0 ) { return false; }
		if ( 0 == got ) { break; }
		content.append( buffer, (size_t)got );
	}
	return true;
}

bool
WriteAll( int fd, const char* bytes, size_t size )
{
	for ( size_t done = 0; done < size; )
	{
		ssize_t n = write( fd, bytes + done, size - done );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		done += (size_t)n;
	}
	return true;
}

// Rewrites the file name of dir (open as fd; its text ends at end) with its lines from the
// first that starts at or after offset from, then bytes: through a temporary file renamed over
// it, the kept part copied a buffer at a time. dropped is the number of lines left out.
bool
KeepNewestLines( int dir, const std::string& name, int fd, unsigned long long from, unsigned long long end, const std::string& bytes,
	unsigned long long& dropped )
{
	char buffer[65536];
	// The dropped lines are counted, and the kept part starts at a line's start.
	dropped = 0;
	unsigned long long at = 0;
	bool lineStart = true;
	while ( at < end && ( at < from || ! lineStart ) )
	{
		const size_t n = (size_t)std::min< unsigned long long >( sizeof( buffer ), end - at );
		ssize_t got = pread( fd, buffer, n, (off_t)at );
		if ( got < 0 && EINTR == errno ) { continue; }
		if ( got <= 0 ) { return false; }
		size_t i = 0;
		for ( ; i < (size_t)got && ( at + i < from || ! lineStart ); i++ )
		{
			lineStart = '\n' == buffer[i];
			if ( lineStart ) { ++dropped; }
		}
		at += i;
	}
	return HostSandboxFiles::WriteAtomically( dir, name, [&]( int out )
	{
		while ( at < end )
		{
			const size_t n = (size_t)std::min< unsigned long long >( sizeof( buffer ), end - at );
			ssize_t got = pread( fd, buffer, n, (off_t)at );
			if ( got < 0 && EINTR == errno ) { continue; }
			if ( got <= 0 || ! WriteAll( out, buffer, (size_t)got ) ) { return false; }
			at += (unsigned long long)got;
		}
		return WriteAll( out, bytes.data(), bytes.size() );
	} );
}

// Whether linkat failed because the file system makes no second name for a file (FAT, some
// FUSE and network file systems), rather than because of the name or the folder.
bool
IsNoLinkError( int error )
{
	return EPERM == error || EOPNOTSUPP == error || EXDEV == error || EMLINK == error || ENOSYS == error;
}

// Copies the regular file name of dir (info: what was read) to the new file aside, beneath dir
// and following no link, synced before it is named: a copy that is not whole is removed.
// False with errno (EEXIST: aside is taken).
bool
CopyAside( int dir, const char* name, const struct stat& info, const std::string& aside )
{
	int from = openat( dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	struct stat now;
	if ( from < 0 ) { return false; }
	if ( 0 != fstat( from, &now ) || now.st_dev != info.st_dev || now.st_ino != info.st_ino )
	{
		close( from );
		errno = ESTALE; // another file took its place
		return false;
	}
	int to = openat( dir, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644 );
	if ( to < 0 )
	{
		int error = errno;
		close( from );
		errno = error;
		return false;
	}
	char buffer[65536];
	bool ok = true;
	for ( ;; )
	{
		ssize_t got = read( from, buffer, sizeof( buffer ) );
		if ( got < 0 && EINTR == errno ) { continue; }
		if ( got < 0 ) { ok = false; }
		if ( got <= 0 ) { break; }
		if ( ! WriteAll( to, buffer, (size_t)got ) )
		{
			ok = false;
			break;
		}
	}
	// Dated as the damaged file, so that a later run finding the file again knows its copy.
	const struct timespec times[2] = { now.st_atim, now.st_mtim };
	if ( 0 != futimens( to, times ) ) {}
	ok = ok && 0 == fdatasync( to );
	int error = errno;
	ok = ( 0 == close( to ) ) && ok;
	close( from );
	if ( ! ok )
	{
		unlinkat( dir, aside.c_str(), 0 );
		errno = EEXIST == error ? EIO : error;
		return false;
	}
	fsync( dir );
	return true;
}

// Whether the damaged copy is a copy of the bytes of the file name of dir (info: its own): of
// its size and time, and then of its bytes.
bool
IsCopyOf( int dir, const DamagedCopy& copy, const char* name, const struct stat& info )
{
	if ( copy.info.st_size != info.st_size || copy.info.st_mtim.tv_sec != info.st_mtim.tv_sec
		|| copy.info.st_mtim.tv_nsec != info.st_mtim.tv_nsec )
	{
		return false;
	}
	int a = openat( dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	int b = a < 0 ? -1 : openat( dir, copy.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	bool same = b >= 0;
	char left[65536], right[65536];
	for ( off_t at = 0; same; )
	{
		ssize_t n = pread( a, left, sizeof( left ), at );
		ssize_t m = n < 0 ? -1 : pread( b, right, (size_t)n + ( 0 == n ? 1 : 0 ), at );
		same = n >= 0 && n == m && 0 == memcmp( left, right, (size_t)n );
		if ( n <= 0 ) { break; }
		at += n;
	}
	if ( a >= 0 ) { close( a ); }
	if ( b >= 0 ) { close( b ); }
	return same;
}

// 256 MiB, or the test's bound (see Bound).
size_t
BoundFromEnvironment()
{
	const size_t bound = (size_t)256 << 20;
	const char* lowered = getenv( "LUMORA_TEST_STATE_MIB" );
	// Compared in MiB, before the shift: a huge number cannot wrap to a small bound.
	const long long mib = lowered ? atoll( lowered ) : 0;
	return mib > 0 && mib < (long long)( bound >> 20 ) ? (size_t)mib << 20 : bound;
}

} // namespace

size_t
HostStateFile::Bound()
{
	static const size_t sBound = BoundFromEnvironment();
	return sBound;
}

HostStateFile::Outcome
HostStateFile::Read( int dir, const char* name, size_t bound, bool head, std::string& content, struct stat& info,
	unsigned long long& zeroTail, std::string& problem )
{
	content.clear();
	zeroTail = 0;
	// Not blocking on a pipe left in the file's place.
	int fd = openat( dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	int error = errno;
	if ( fd < 0 && ENOENT == error ) { return kMissing; }
	if ( fd < 0 || 0 != fstat( fd, &info ) || ! S_ISREG( info.st_mode ) )
	{
		struct stat entry;
		if ( fd >= 0 ) { problem = "not a regular file"; }
		else if ( ELOOP == error && 0 == fstatat( dir, name, &entry, AT_SYMLINK_NOFOLLOW ) && S_ISLNK( entry.st_mode ) )
		{
			problem = "a symbolic link, which lumora does not follow";
		}
		else { problem = strerror( error ); }
		if ( fd >= 0 ) { close( fd ); }
		return kRefused;
	}
	// The bound holds for the text before a zero tail: the writer never writes more text
	// than that.
	const unsigned long long size = (unsigned long long)info.st_size;
	const unsigned long long end = TextEnd( fd, size );
	Outcome outcome = kRead;
	if ( (off_t)-1 == lseek( fd, 0, SEEK_SET ) || ( end <= bound && ! ReadBounded( fd, (size_t)end, content ) ) )
	{
		problem = std::string( "cannot be read: " ) + strerror( errno );
		outcome = kDamaged;
	}
	else if ( end > bound )
	{
		problem = "larger than the " + std::to_string( bound >> 20 ) + " MiB a state file may hold";
		// What a reader can still salvage of it is in its first bytes.
		content.clear();
		if ( head && ! ReadBounded( fd, bound - 1, content ) ) { content.clear(); }
		outcome = kDamaged;
	}
	else
	{
		if ( content.size() > end ) { content.resize( (size_t)end ); }
		zeroTail = size - end;
	}
	close( fd );
	return outcome;
}

void
HostStateFile::PruneDamagedCopies( int dir, const char* name, const std::string& folder, const std::string& keep,
	std::vector< std::string >& warnings )
{
	std::vector< DamagedCopy > copies = DamagedCopies( dir, name );
	struct statvfs disk;
	unsigned long long room = Bound();
	if ( 0 == fstatvfs( dir, &disk ) )
	{
		room = std::min( room, (unsigned long long)disk.f_blocks * disk.f_frsize / 4 );
	}
	unsigned long long total = 0;
	size_t count = 0;
	// From the newest back: the first ones within the bounds stay.
	for ( size_t i = copies.size(); i-- > 0; )
	{
		const DamagedCopy& copy = copies[i];
		total += (unsigned long long)copy.info.st_size;
		++count;
		if ( copy.name == keep || ( count <= kMaxDamagedCopies && total <= room ) ) { continue; }
		if ( 0 == unlinkat( dir, copy.name.c_str(), 0 ) )
		{
			warnings.push_back( folder + "/" + copy.name + ": removed, an older damaged copy of " + name + " than the " +
				std::to_string( kMaxDamagedCopies ) + " newest (which together may take a quarter of the disk)" );
		}
	}
}

std::string
HostStateFile::KeepAside( int dir, const char* name, const struct stat& info )
{
	for ( const DamagedCopy& copy : DamagedCopies( dir, name ) )
	{
		if ( copy.info.st_dev == info.st_dev && copy.info.st_ino == info.st_ino ) { return copy.name; }
		if ( IsCopyOf( dir, copy, name, info ) ) { return copy.name; }
	}
	char stamp[32];
	time_t now = time( nullptr );
	struct tm parts;
	gmtime_r( &now, &parts );
	strftime( stamp, sizeof( stamp ), "%Y%m%d-%H%M%S", &parts );
	// A second name for the file where the file system has them; else a copy of its bytes.
	bool links = true;
	for ( int n = 1; n < 1000; n++ )
	{
		std::string aside = std::string( name ) + ".damaged-" + stamp + ( n > 1 ? "-" + std::to_string( n ) : std::string() );
		if ( links && 0 == linkat( dir, name, dir, aside.c_str(), 0 ) ) { return aside; }
		if ( links && EEXIST != errno && ! IsNoLinkError( errno ) ) { return std::string(); }
		links = links && EEXIST == errno;
		if ( ! links && CopyAside( dir, name, info, aside ) ) { return aside; }
		if ( EEXIST != errno ) { return std::string(); }
	}
	errno = EEXIST;
	return std::string();
}

unsigned long long
HostStateFile::TextEnd( int fd, unsigned long long size )
{
	// The stretches of data, in order (the whole file where holes cannot be told).
	std::vector< std::pair< unsigned long long, unsigned long long > > stretches;
	off_t data = lseek( fd, 0, SEEK_DATA );
	if ( data < 0 && ENXIO == errno ) { return 0; } // holes only
	if ( data < 0 ) { stretches.emplace_back( 0, size ); }
	for ( off_t at = data; at >= 0 && (unsigned long long)at < size; at = lseek( fd, at, SEEK_DATA ) )
	{
		off_t hole = lseek( fd, at, SEEK_HOLE );
		if ( hole <= at )
		{
			stretches.assign( 1, std::make_pair( 0ULL, size ) );
			break;
		}
		stretches.emplace_back( (unsigned long long)at, std::min( (unsigned long long)hole, size ) );
		at = hole;
	}
	char buffer[65536];
	for ( size_t s = stretches.size(); s-- > 0; )
	{
		const unsigned long long start = stretches[s].first;
		for ( unsigned long long end = stretches[s].second; end > start; )
		{
			const size_t n = (size_t)std::min< unsigned long long >( sizeof( buffer ), end - start );
			ssize_t got = pread( fd, buffer, n, (off_t)( end - n ) );
			if ( got < 0 && EINTR == errno ) { continue; }
			if ( got != (ssize_t)n ) { return end; }
			for ( size_t i = n; i-- > 0; )
			{
				if ( '\0' != buffer[i] ) { return end - n + i + 1; }
			}
			end -= n;
		}
	}
	return 0;
}

std::string
HostStateFile::NotRegularProblem( const struct stat& info )
{
	return S_ISLNK( info.st_mode ) ? "a symbolic link, which lumora does not follow" : S_ISDIR( info.st_mode ) ? "a folder"
		: "not a regular file";
}

bool
HostStateFile::WriteAtomically( const std::string& path, const std::string& bytes, std::string* refusal )
{
	std::string name;
	int dir = HostSandboxFiles::OpenParent( path, name, false );
	if ( dir < 0 ) { return false; }
	// What is not a regular file (a pipe, a folder, a link) was not made by lumora: it is
	// left as it is.
	struct stat info;
	if ( 0 == fstatat( dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW ) && ! S_ISREG( info.st_mode ) )
	{
		if ( refusal ) { *refusal = NotRegularProblem( info ); }
		close( dir );
		errno = EPERM;
		return false;
	}
	bool ok = HostSandboxFiles::WriteAtomically( dir, name, bytes );
	int error = errno;
	close( dir );
	errno = error;
	return ok;
}

int
HostStateFile::ReadRegular( const std::string& path, std::string& bytes, size_t limit, std::string& problem )
{
	bytes.clear();
	std::string name;
	int dir = HostSandboxFiles::OpenParent( path, name, false );
	if ( dir < 0 ) { return errno; }
	// Not blocking on a pipe left in the file's place.
	int error = HostSandboxFiles::Read( dir, name, bytes, limit, path.substr( 0, path.rfind( '/' ) ) );
	if ( EINVAL == error || ELOOP == error )
	{
		struct stat info;
		problem = 0 == fstatat( dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW ) ? NotRegularProblem( info ) : "not a regular file";
		error = EINVAL;
	}
	close( dir );
	return error;
}

int
HostStateFile::ReadLines( const std::string& path, size_t limit, const std::function< void( std::string& line ) >& each,
	std::string& problem, std::vector< std::string >& warnings )
{
	std::string name;
	int dir = HostSandboxFiles::OpenParent( path, name, false );
	if ( dir < 0 ) { return errno; }
	// Not blocking on a pipe left in the file's place.
	int fd = HostSandboxFiles::Open( dir, name, O_RDONLY | O_NONBLOCK, 0, path.substr( 0, path.rfind( '/' ) ) );
	int error = fd < 0 ? errno : 0;
	struct stat info;
	if ( fd >= 0 && ( 0 != fstat( fd, &info ) || ! S_ISREG( info.st_mode ) ) ) { error = EINVAL; }
	if ( ( EINVAL == error || ELOOP == error ) )
	{
		struct stat entry;
		problem = 0 == fstatat( dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW ) ? NotRegularProblem( entry ) : "not a regular file";
		error = EINVAL;
	}
	close( dir );
	if ( 0 != error )
	{
		if ( fd >= 0 ) { close( fd ); }
		return error;
	}
	const unsigned long long size = (unsigned long long)info.st_size;
	const unsigned long long end = TextEnd( fd, size );
	if ( end < size ) { warnings.push_back( path + ": ends in " + std::to_string( size - end ) + " zero bytes, which are left out" ); }
	// The newest lines within the bound: from the first line that starts in its last bytes.
	unsigned long long at = end > limit ? end - limit : 0;
	char buffer[65536];
	bool skipping = false;
	if ( at > 0 )
	{
		warnings.push_back( path + ": larger than the " + std::to_string( limit >> 20 ) + " MiB a state file may hold; the lines before "
			"its last " + std::to_string( limit >> 20 ) + " MiB are left out" );
		skipping = ! ( 1 == pread( fd, buffer, 1, (off_t)at - 1 ) && '\n' == buffer[0] );
	}
	std::string line;
	while ( at < end )
	{
		ssize_t got = pread( fd, buffer, (size_t)std::min< unsigned long long >( sizeof( buffer ), end - at ), (off_t)at );
		if ( got < 0 && EINTR == errno ) { continue; }
		if ( got <= 0 )
		{
			error = got < 0 ? errno : EIO;
			break;
		}
		for ( const char* p = buffer; p < buffer + got; )
		{
			const char* newline = static_cast< const char* >( memchr( p, '\n', (size_t)( buffer + got - p ) ) );
			const char* stop = newline ? newline : buffer + got;
			if ( ! skipping ) { line.append( p, (size_t)( stop - p ) ); }
			p = newline ? newline + 1 : stop;
			if ( newline )
			{
				if ( ! skipping ) { each( line ); }
				skipping = false;
				line.clear();
			}
		}
		at += (unsigned long long)got;
	}
	if ( 0 == error && ! line.empty() ) { each( line ); }
	close( fd );
	return error;
}

bool
HostStateFile::AppendLines( const std::string& path, const std::string& text, size_t bound, std::string& problem, std::vector< std::string >& warnings )
{
	std::string name;
	int dir = HostSandboxFiles::OpenParent( path, name, false );
	int fd = dir < 0 ? -1
		: HostSandboxFiles::Open( dir, name, O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK, 0644, path.substr( 0, path.rfind( '/' ) ) );
	struct stat info;
	if ( fd < 0 || 0 != fstat( fd, &info ) || ! S_ISREG( info.st_mode ) )
	{
		int error = errno;
		struct stat entry;
		if ( fd >= 0 ) { problem = "not a regular file"; }
		else if ( dir >= 0 && ( ELOOP == error || EISDIR == error ) && 0 == fstatat( dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW ) )
		{
			problem = NotRegularProblem( entry );
		}
		if ( fd >= 0 ) { close( fd ); }
		if ( dir >= 0 ) { close( dir ); }
		errno = problem.empty() ? error : EPERM;
		return false;
	}
	const unsigned long long size = (unsigned long long)info.st_size;
	const unsigned long long end = TextEnd( fd, size );
	bool ok = true;
	if ( end < size )
	{
		ok = 0 == ftruncate( fd, (off_t)end );
		if ( ok ) { warnings.push_back( path + ": ends in " + std::to_string( size - end ) + " zero bytes, which are left out" ); }
	}
	char last = '\n';
	std::string bytes = ( ok && end > 0 && 1 == pread( fd, &last, 1, (off_t)end - 1 ) && '\n' != last ) ? "\n" : "";
	bytes += text;
	if ( ok && end + bytes.size() > bound )
	{
		// The newest lines kept: at least half the bound, and all of what is added when it fits.
		unsigned long long keep = std::max< unsigned long long >( bound / 2, std::min< unsigned long long >( bytes.size(), bound ) );
		const unsigned long long total = end + bytes.size();
		unsigned long long dropped = 0;
		struct statvfs disk;
		if ( 0 == fstatvfs( fd, &disk ) && disk.f_blocks > 0 && (unsigned long long)disk.f_bavail * disk.f_frsize < keep )
		{
			// The kept lines go to a new file beside the old one, which stays until the rename:
			// without room for them the copy is not tried. On a full disk it would read the
			// file and write what room there is at every try, only to fail.
			ok = false;
			errno = ENOSPC;
		}
		else if ( total - keep < end )
		{
			ok = KeepNewestLines( dir, name, fd, total - keep, end, bytes, dropped );
		}
		else
		{
			// More than the bound added at once: its own oldest lines go too.
			size_t from = (size_t)( total - keep - end );
			size_t cut = 0 == from ? 0 : bytes.find( '\n', from - 1 );
			cut = std::string::npos == cut ? bytes.size() : cut + ( 0 == from ? 0 : 1 );
			ok = KeepNewestLines( dir, name, fd, end, end, bytes.substr( cut ), dropped );
			dropped += (unsigned long long)std::count( bytes.begin(), bytes.begin() + (long)cut, '\n' );
		}
		if ( ok )
		{
			warnings.push_back( path + ": would grow past the " + std::to_string( bound >> 20 ) + " MiB it may hold; its " +
				std::to_string( dropped ) + " oldest " + ( 1 == dropped ? "line is" : "lines are" ) + " dropped" );
		}
		int error = errno;
		close( fd );
		close( dir );
		errno = error;
		return ok;
	}
	if ( ok && ! WriteAll( fd, bytes.data(), bytes.size() ) )
	{
		// What went in of a cut write is taken back, so that a later try does not repeat it.
		int error = errno;
		if ( 0 != ftruncate( fd, (off_t)end ) ) {}
		errno = error;
		ok = false;
	}
	int error = errno;
	close( fd );
	close( dir );
	errno = error;
	return ok;
}

void
HostStateFile::RemoveUnfinishedWrites( const std::string& root )
{
	if ( root.empty() ) { return; }
	// Through descriptors beneath the sandbox: a link the game left on the way (Library
	// pointing outside, a service's folder) leads nowhere.
	int sandbox = HostSandboxFiles::OpenPath( root, false );
	if ( sandbox < 0 ) { return; }
	// The cloud's documents lie deepest of lumora's own files:
	// Library/Services/cloud/containers/<id>/Documents/<name>; a game's folders may go deeper.
	Mount mount;
	if ( MountOf( sandbox, mount ) ) { RemoveTemporaries( sandbox, 16, mount ); }
	close( sandbox );
}

} // namespace Rtt
