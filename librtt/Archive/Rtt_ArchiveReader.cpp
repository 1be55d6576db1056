/*
 * Parses a resource archive that is already in memory and hands out pointers into it, copying
 * nothing. Open must come first: it checks the magic, reads the index into fEntries, then walks
 * the records after it and notes where each one starts. RecordAt and CollectItems rely on those
 * starts, so an entry's offset counts only when it hits the beginning of a checked record. The
 * cursor keeps fPosition at or below fSize, which lets the bounds checks subtract the two without
 * wrapping.
 */
#include "Archive/Rtt_ArchiveReader.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

bool ArchiveFormat::IsSafeEntryName( const char* name, size_t length )
{
	if ( ! name || 0 == length ) { return false; }
	if ( memchr( name, '\0', length ) || memchr( name, '/', length ) ) { return false; }
	if ( 1 == length && '.' == name[0] ) { return false; }
	// Two dots in a row are refused anywhere, so "a..b" fails as well as "..", while "a.b.lu"
	// passes.
	for ( size_t i = 0; i + 1 < length; i++ )
	{
		if ( '.' == name[i] && '.' == name[i + 1] ) { return false; }
	}
	return true;
}

ArchiveReader::ArchiveReader( const void* base, size_t size )
:	fBase( static_cast<const unsigned char*>( base ) ),
	fSize( base ? size : 0 ),
	fPosition( 0 ),
	fValid( true ),
	fIndexEnd( 0 )
{
}

bool ArchiveReader::MoveTo( size_t offset )
{
	// An offset equal to fSize is allowed: the cursor may rest at the end, where any read of a
	// byte or more fails.
	if ( ! fValid || offset > fSize ) { return Fail(); }
	fPosition = offset;
	return true;
}

bool ArchiveReader::MoveBy( int64_t delta )
{
	if ( delta < 0 )
	{
		// Compare in unsigned terms so that the most negative delta cannot overflow.
		uint64_t back = 0 - (uint64_t)delta;
		if ( back > fPosition ) { return Fail(); }
		return MoveTo( fPosition - (size_t)back );
	}
	if ( (uint64_t)delta > fSize - fPosition ) { return Fail(); }
	return MoveTo( fPosition + (size_t)delta );
}

bool ArchiveReader::ReadU32( uint32_t& value )
{
	if ( ! fValid || fSize - fPosition < 4 ) { return Fail(); }
	const unsigned char* p = fBase + fPosition;
	// Assembling single bytes makes the result independent of the host's byte order and alignment.
	value = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
	fPosition += 4;
	return true;
}

bool ArchiveReader::ReadTagAndLength( uint32_t& tag, uint32_t& length )
{
	return ReadU32( tag ) && ReadU32( length );
}

bool ArchiveReader::ReadName( uint32_t length, const char*& name )
{
	// Computed in 64 bits so that a length near the 32-bit limit cannot wrap to a small size. The
	// padded size exceeds length, so the bounds check also covers p[length].
	uint64_t padded = ArchiveFormat::PaddedNameSize( length );
	if ( ! fValid || padded > fSize - fPosition ) { return Fail(); }
	const char* p = reinterpret_cast<const char*>( fBase + fPosition );
	if ( '\0' != p[length] || memchr( p, '\0', length ) ) { return Fail(); }
	name = p;
	fPosition += (size_t)padded;
	return true;
}

bool ArchiveReader::ReadData( size_t count, const unsigned char*& data )
{
	if ( ! fValid || count > fSize - fPosition ) { return Fail(); }
	data = fBase + fPosition;
	fPosition += count;
	return true;
}

ArchiveReader::Status ArchiveReader::Open()
{
	fEntries.clear();
	fRecordStarts.clear();
	fValid = true;
	fPosition = 0;

	uint32_t magic = 0;
	if ( fSize <= 4 || ! ReadU32( magic ) || ArchiveFormat::kMagic != magic ) { return kNotArchive; }

	Status status = ReadIndex();
	if ( kValid == status ) { status = ReadRecords(); }
	if ( kValid != status )
	{
		fEntries.clear();
		fRecordStarts.clear();
	}
	return status;
}

ArchiveReader::Status ArchiveReader::ReadIndex()
{
	uint32_t tag = 0, length = 0;
	if ( ! ReadTagAndLength( tag, length ) ) { return kCorrupted; }
	if ( ArchiveFormat::kIndexTag != tag ) { return kNoIndex; }

	const size_t start = fPosition - ArchiveFormat::kRecordHeaderSize;
	if ( length % 4 != 0 || length < 4 || length > fSize - fPosition ) { return kCorrupted; }
	fIndexEnd = fPosition + length;
	fRecordStarts.push_back( start );

	uint32_t count = 0;
	// Cannot fail, as the length check above left room for these 4 bytes.
	ReadU32( count );
	// Each entry takes at least 16 bytes, which bounds the count before anything is allocated.
	if ( count > ( length - 4 ) / 16 ) { return kCorrupted; }
	fEntries.reserve( count );
	for ( uint32_t i = 0; i < count; i++ )
	{
		Entry e;
		uint32_t offset = 0;
		if ( ! ReadU32( e.kind ) || ! ReadU32( offset ) || ! ReadU32( e.nameLength ) ) { return kCorrupted; }
		e.offset = (int32_t)offset;
		// ReadName checks only against the end of the archive; the second test stops an entry from
		// running past the index into later records.
		if ( ! ReadName( e.nameLength, e.name ) || fPosition > fIndexEnd ) { return kCorrupted; }
		fEntries.push_back( e );
	}
	// The index length must account for exactly its entries.
	return ( fPosition == fIndexEnd ) ? kValid : kCorrupted;
}

ArchiveReader::Status ArchiveReader::ReadRecords()
{
	for ( ;; )
	{
		const size_t start = fPosition;
		uint32_t tag = 0, length = 0;
		if ( ! ReadTagAndLength( tag, length ) ) { return kCorrupted; } // no end record
		if ( length % 4 != 0 || length > fSize - fPosition ) { return kCorrupted; }
		if ( ArchiveFormat::kDataTag == tag )
		{
			uint32_t size = 0;
			// The 64-bit result cannot wrap into a match. For 5 bytes of data the length must be
			// 12: 4 for the size field and 8 for the padded bytes.
			if ( ! ReadU32( size ) || ArchiveFormat::DataRecordLength( size ) != length ) { return kCorrupted; }
		}
		else if ( ArchiveFormat::kEndTag == tag )
		{
			if ( 0 != length ) { return kCorrupted; }
			fRecordStarts.push_back( start );
			return kValid;
		}
		// Records with other tags are noted and skipped by their length.
		fRecordStarts.push_back( start );
		// Counted from start because the data branch has already read 4 bytes of the content.
		if ( ! MoveTo( start + ArchiveFormat::kRecordHeaderSize + length ) ) { return kCorrupted; }
	}
}

bool ArchiveReader::RecordAt( size_t offset, Record& record ) const
{
	// The search needs ascending starts, which holds because ReadRecords appends them in file
	// order.
	if ( ! std::binary_search( fRecordStarts.begin(), fRecordStarts.end(), offset ) ) { return false; }

	// Open checked every record that it listed, so these reads fit.
	ArchiveReader r( fBase, fSize );
	r.MoveTo( offset );
	record = Record();
	record.offset = offset;
	r.ReadTagAndLength( record.tag, record.length );
	if ( ArchiveFormat::kDataTag == record.tag )
	{
		r.ReadU32( record.size );
		r.ReadData( record.size, record.data );
	}
	return r.IsValid();
}

bool ArchiveReader::CollectItems( std::vector<Item>& items ) const
{
	items.clear();
	size_t position = fIndexEnd;
	for ( const Entry& e : fEntries )
	{
		Record record;
		size_t offset = ( e.offset >= 0 ) ? (size_t)e.offset : position;
		if ( ! RecordAt( offset, record ) ) { return false; }
		// Updated for every resolved entry, data or not, so that a following negative offset
		// continues from here.
		position = offset + ArchiveFormat::kRecordHeaderSize + record.length;
		if ( ArchiveFormat::kDataTag == record.tag )
		{
			items.push_back( Item{ e.name, e.nameLength, record.data, record.size } );
		}
	}
	return true;
}

} // namespace Rtt
