// Writing the resource archive format (see Rtt_ArchiveReader.h) to a stream.
#ifndef _Rtt_ArchiveWriter_H__
#define _Rtt_ArchiveWriter_H__

#include <cstdint>
#include <cstdio>

namespace Rtt
{

class ArchiveWriter
{
	public:
		explicit ArchiveWriter( FILE* out ) : fOut( out ) {}

		void WriteU32( uint32_t value );
		void WriteTagAndLength( uint32_t tag, uint32_t length );
		// Length, the bytes, their NUL and zero padding.
		void WriteName( const char* name, uint32_t length );

		// Copies exactly size bytes from source and pads them with zeros to a multiple of 4.
		// Answers the padded size, or -1 when source holds fewer or more than size bytes
		// (the file changed after its size was taken) or cannot be read.
		int64_t WriteFile( FILE* source, uint32_t size );

		// Writes size bytes and pads them with zeros to a multiple of 4.
		void WriteBytes( const void* bytes, uint32_t size );

		// True when nothing has failed on the output stream so far.
		bool IsGood() const { return 0 == ferror( fOut ); }

	private:
		void WritePadding( uint64_t count );

		FILE* fOut;
};

} // namespace Rtt

#endif // _Rtt_ArchiveWriter_H__
