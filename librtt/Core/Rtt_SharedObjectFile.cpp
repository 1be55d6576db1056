/*
 * Checks from its headers alone that an ELF shared object is complete, without mapping or loading
 * it. The file size from fstat is the limit against which the header, the program header table and
 * then each segment are measured. The order matters, because each step uses fields that the
 * previous one has read or bounded. The first failed check fills reason and returns false; on
 * success reason is left untouched.
 */
#include "Core/Rtt_SharedObjectFile.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Rtt
{

namespace
{

// Reads exactly size bytes at offset.
bool
ReadAt( int fd, void* buffer, size_t size, off_t offset )
{
	char* out = static_cast< char* >( buffer );
	while ( size > 0 )
	{
		// pread may deliver fewer bytes than asked, so the loop advances by n and asks again. A
		// result of 0 means end of file and counts as failure.
		ssize_t n = pread( fd, out, size, offset );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		out += n;
		size -= (size_t)n;
		offset += n;
	}
	return true;
}

// Whether [offset, offset + size) lies within a file of length bytes.
bool
Within( uint64_t offset, uint64_t size, uint64_t length )
{
	// Subtracting avoids the wraparound that offset + size could suffer. With length 100, offset
	// 90 and size 20, the test is 20 <= 10, so it fails.
	return offset <= length && size <= length - offset;
}

} // namespace

bool
SharedObjectFileIsWhole( const std::string& path, std::string& reason )
{
	int fd = open( path.c_str(), O_RDONLY | O_CLOEXEC );
	if ( fd < 0 )
	{
		reason = path + ": " + strerror( errno );
		return false;
	}
	// Closes the descriptor on every return from here on.
	struct Closer { int fd; ~Closer() { close( fd ); } } closer{ fd };

	struct stat st;
	if ( 0 != fstat( fd, &st ) || ! S_ISREG( st.st_mode ) )
	{
		reason = path + ": not a regular file";
		return false;
	}
	const uint64_t length = (uint64_t)st.st_size;

	ElfW( Ehdr ) header;
	if ( length < sizeof( header ) || ! ReadAt( fd, &header, sizeof( header ), 0 ) )
	{
		reason = path + ": file too short";
		return false;
	}
#if __BYTE_ORDER == __LITTLE_ENDIAN
	const unsigned char order = ELFDATA2LSB;
#else
	const unsigned char order = ELFDATA2MSB;
#endif
	const unsigned char elfClass = ( sizeof( void* ) == 8 ) ? ELFCLASS64 : ELFCLASS32;
	if ( 0 != memcmp( header.e_ident, ELFMAG, SELFMAG ) || elfClass != header.e_ident[EI_CLASS]
		|| order != header.e_ident[EI_DATA] || ET_DYN != header.e_type )
	{
		reason = path + ": not a shared object of this machine";
		return false;
	}
	// The table is read as an array of Phdr, so the entry size must match exactly.
	if ( header.e_phentsize != sizeof( ElfW( Phdr ) ) || 0 == header.e_phnum
		|| ! Within( header.e_phoff, (uint64_t)header.e_phnum * sizeof( ElfW( Phdr ) ), length ) )
	{
		reason = path + ": damaged (its program headers lie outside the file)";
		return false;
	}

	std::vector< ElfW( Phdr ) > segments( header.e_phnum );
	if ( ! ReadAt( fd, segments.data(), segments.size() * sizeof( ElfW( Phdr ) ), (off_t)header.e_phoff ) )
	{
		reason = path + ": damaged (its program headers cannot be read)";
		return false;
	}
	for ( const ElfW( Phdr )& segment : segments )
	{
		// Every part the loader maps or reads from the file: loaded segments, the dynamic
		// section, notes and the rest all name bytes of the file.
		if ( PT_NULL == segment.p_type || 0 == segment.p_filesz ) { continue; }
		// Only p_filesz counts; a segment's memory size may be larger, as with zero-filled data
		// that has no bytes in the file.
		if ( ! Within( segment.p_offset, segment.p_filesz, length ) )
		{
			reason = path + ": damaged (a segment lies outside the file)";
			return false;
		}
	}
	return true;
}

} // namespace Rtt
