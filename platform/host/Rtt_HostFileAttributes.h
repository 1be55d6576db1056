// Extended attributes of files on this machine, in the "user." name space (the only one an
// unprivileged process may write).
#ifndef _Rtt_HostFileAttributes_H__
#define _Rtt_HostFileAttributes_H__

namespace Rtt
{

class HostFileAttributes
{
	public:
		// Sets the one-byte attribute; answers 0 or the errno of the failure (ENOTSUP when
		// the file system keeps no such attributes).
		static int SetByte( const char* path, const char* name, unsigned char value );

		// Reads the attribute's first byte; an absent attribute answers ENODATA.
		static int GetByte( const char* path, const char* name, unsigned char& outValue );
};

} // namespace Rtt

#endif // _Rtt_HostFileAttributes_H__
