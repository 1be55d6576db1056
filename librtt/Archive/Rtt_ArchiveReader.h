// Reading the resource archive format.
//
// Layout (all integers 32-bit little-endian, offsets from the start of the file):
//   magic 'r' 'a' 'l' 0x01
//   records, each: tag, length (bytes after these 8, a multiple of 4), content
//     tag 1 index: entry count n, then n entries of
//         kind (1), offset (s32) of the entry's data record, name length L,
//         the name with its NUL, zero-padded to (L & ~3) + 4 bytes
//     tag 2 data: size s, then s bytes, zero-padded to a multiple of 4
//     tag 0xFFFFFFFF end: length 0
// The index is the first record and the records end with the end record.
//
// ArchiveReader is a cursor over an archive in memory. Every read is checked against the
// memory it was given; a read that does not fit fails and marks the reader invalid.
#ifndef _Rtt_ArchiveReader_H__
#define _Rtt_ArchiveReader_H__

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Rtt
{

namespace ArchiveFormat
{
	constexpr uint32_t kMagic = 0x016C6172; // "ral\1"
	constexpr uint32_t kIndexTag = 1;
	constexpr uint32_t kDataTag = 2;
	constexpr uint32_t kEndTag = 0xFFFFFFFF;
	constexpr uint32_t kEntryKind = 1;
	constexpr size_t kRecordHeaderSize = 8;

	// Bytes a name of length L takes in the index: the name, its NUL and zero padding.
	inline uint64_t PaddedNameSize( uint64_t nameLength ) { return ( nameLength & ~(uint64_t)3 ) + 4; }

	// The length field of a data record holding size bytes.
	inline uint64_t DataRecordLength( uint64_t size ) { return ( ( size + 3 ) & ~(uint64_t)3 ) + 4; }

	// True when a name can be used as a file name inside one directory: not empty, no "/",
	// no "..", not ".", and no NUL within its length.
	bool IsSafeEntryName( const char* name, size_t length );
}

class ArchiveReader
{
	public:
		enum Status
		{
			kValid = 0,
			kNotArchive, // 4 bytes or fewer, or another magic
			kNoIndex,    // the first record is not an index
			kCorrupted,  // an offset, size, count or name does not fit, or no end record
		};

		struct Entry
		{
			uint32_t kind;
			int32_t offset;
			uint32_t nameLength;
			const char* name; // NUL-terminated, inside the archive
		};

		struct Record
		{
			size_t offset;              // of the record's tag
			uint32_t tag;
			uint32_t length;
			const unsigned char* data;  // data records: the entry's bytes
			uint32_t size;              // data records: their count
		};

		// An entry resolved to its data record.
		struct Item
		{
			const char* name;
			uint32_t nameLength;
			const unsigned char* data;
			uint32_t size;
		};

	public:
		ArchiveReader( const void* base, size_t size );

		// Cursor operations. Each answers false, and marks the reader invalid, when the read
		// or move does not fit inside the archive.
		size_t GetPosition() const { return fPosition; }
		bool IsValid() const { return fValid; }
		bool MoveTo( size_t offset );
		bool MoveBy( int64_t delta );
		bool ReadU32( uint32_t& value );
		bool ReadTagAndLength( uint32_t& tag, uint32_t& length );
		// A name of `length` bytes followed by its NUL and padding; fails when the NUL is
		// missing or the name holds another NUL.
		bool ReadName( uint32_t length, const char*& name );
		bool ReadData( size_t count, const unsigned char*& data );

		// Checks the magic, reads the index and follows the records after it to the end
		// record. Only a kValid archive has entries.
		Status Open();
		const std::vector<Entry>& GetEntries() const { return fEntries; }

		// The record that starts at offset, when offset is one of the record starts found
		// by Open (the index, data, end or other records).
		bool RecordAt( size_t offset, Record& record ) const;

		// The data records of the entries in index order, reading a negative offset as the
		// record after the previously visited one (the first entry's previous is the index).
		// Entries whose record is not a data record are left out. False when an entry's
		// record cannot be resolved.
		bool CollectItems( std::vector<Item>& items ) const;

	private:
		bool Fail() { fValid = false; return false; }
		Status ReadIndex();
		Status ReadRecords();

	private:
		const unsigned char* fBase;
		size_t fSize;
		size_t fPosition;
		bool fValid;
		size_t fIndexEnd;
		std::vector<Entry> fEntries;
		std::vector<size_t> fRecordStarts; // ascending
};

} // namespace Rtt

#endif // _Rtt_ArchiveReader_H__
