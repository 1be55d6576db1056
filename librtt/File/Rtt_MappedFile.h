// A whole regular file mapped read-only. The descriptor is closed once the mapping exists.
#ifndef _Rtt_MappedFile_H__
#define _Rtt_MappedFile_H__

#include <cstddef>

namespace Rtt
{

class MappedFile
{
	public:
		enum Status
		{
			kMapped = 0,
			kCannotOpen,
			kCannotStat,
			kCannotMap, // empty, not a regular file, or mmap failed
		};

		MappedFile();
		~MappedFile();
		MappedFile( const MappedFile& ) = delete;
		MappedFile& operator=( const MappedFile& ) = delete;

		// Replaces any previous mapping.
		Status Open( const char* path );
		void Close();

		const unsigned char* GetData() const { return fData; }
		size_t GetSize() const { return fSize; }
		bool IsMapped() const { return nullptr != fData; }

	private:
		const unsigned char* fData;
		size_t fSize;
};

} // namespace Rtt

#endif // _Rtt_MappedFile_H__
