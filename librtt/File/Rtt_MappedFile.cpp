/*
 * Checks through the open descriptor that the path names a non-empty regular file, then maps it
 * whole; Open drops the old mapping first, so a failure leaves the object unmapped.
 */
#include "File/Rtt_MappedFile.h"

#include "File/Rtt_FileSystem.h"

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>

namespace Rtt
{

MappedFile::MappedFile()
:	fData( nullptr ),
	fSize( 0 )
{
}

MappedFile::~MappedFile()
{
	Close();
}

MappedFile::Status MappedFile::Open( const char* path )
{
	Close();

	// Non-blocking so that naming a FIFO cannot hang the caller; it is refused below.
	int fd = Rtt_DescriptorOpen( path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0 );
	if ( fd < 0 ) { return kCannotOpen; }

	struct stat s;
	if ( 0 != fstat( fd, &s ) )
	{
		Rtt_DescriptorClose( fd );
		return kCannotStat;
	}
	// The size must be positive and fit size_t before the cast below; where size_t has 32 bits, a
	// 5 GiB file is refused here.
	if ( ! S_ISREG( s.st_mode ) || s.st_size <= 0 || (uint64_t)s.st_size > SIZE_MAX )
	{
		Rtt_DescriptorClose( fd );
		return kCannotMap;
	}

	size_t size = (size_t)s.st_size;
	void* p = Rtt_MapFile( fd, 0, size, 0 );
	Rtt_DescriptorClose( fd );
	if ( ! p ) { return kCannotMap; }

	fData = static_cast<const unsigned char*>( p );
	fSize = size;
	return kMapped;
}

void MappedFile::Close()
{
	Rtt_UnmapFile( const_cast<unsigned char*>( fData ), fSize );
	// Cleared so that the destructor, running after an explicit Close, does not unmap the same
	// range twice.
	fData = nullptr;
	fSize = 0;
}

} // namespace Rtt
