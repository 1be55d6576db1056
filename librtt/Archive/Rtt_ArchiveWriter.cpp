/*
 * Encodes integers, names and entry data in the layout that ArchiveReader checks, taking the
 * padding from the same ArchiveFormat functions. Apart from WriteFile's check of its source,
 * failures are left in the output stream's error flag for the caller to test.
 */
#include "Archive/Rtt_ArchiveWriter.h"

#include "Archive/Rtt_ArchiveReader.h"

namespace Rtt
{

void ArchiveWriter::WriteU32( uint32_t value )
{
	fputc( (int)( value & 0xFF ), fOut );
	fputc( (int)( ( value >> 8 ) & 0xFF ), fOut );
	fputc( (int)( ( value >> 16 ) & 0xFF ), fOut );
	fputc( (int)( ( value >> 24 ) & 0xFF ), fOut );
}

void ArchiveWriter::WriteTagAndLength( uint32_t tag, uint32_t length )
{
	WriteU32( tag );
	WriteU32( length );
}

void ArchiveWriter::WritePadding( uint64_t count )
{
	for ( uint64_t i = 0; i < count; i++ ) { fputc( 0, fOut ); }
}

void ArchiveWriter::WriteName( const char* name, uint32_t length )
{
	WriteU32( length );
	fwrite( name, 1, length, fOut );
	// At least one zero is written, which is the NUL: a length of 5 gets 3 zeros, a length of 4
	// gets 4.
	WritePadding( ArchiveFormat::PaddedNameSize( length ) - length );
}

int64_t ArchiveWriter::WriteFile( FILE* source, uint32_t size )
{
	unsigned char buffer[16384];
	uint64_t remaining = size;
	while ( remaining > 0 )
	{
		size_t want = remaining < sizeof( buffer ) ? (size_t)remaining : sizeof( buffer );
		size_t got = fread( buffer, 1, want, source );
		if ( got > 0 ) { fwrite( buffer, 1, got, fOut ); }
		if ( got < want ) { return -1; } // shorter than its size said, or a read error
		remaining -= got;
	}
	// One extra read detects a source that has grown; fgetc also gives EOF on an error, hence
	// ferror.
	if ( EOF != fgetc( source ) || ferror( source ) ) { return -1; } // longer than its size said

	uint64_t padded = ArchiveFormat::DataRecordLength( size ) - 4;
	WritePadding( padded - size );
	return (int64_t)padded;
}

void ArchiveWriter::WriteBytes( const void* bytes, uint32_t size )
{
	// An empty vector may hand over a null pointer.
	if ( size > 0 ) { fwrite( bytes, 1, size, fOut ); }
	WritePadding( ArchiveFormat::DataRecordLength( size ) - 4 - size );
}

} // namespace Rtt
