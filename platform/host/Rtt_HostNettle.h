// nettle's MD4 and MD5 (the digests OpenSSL's module does not give, and the device
// identifier's), opened on first use rather than linked: every shared library lumora maps
// costs its start, and every library opened later is looked up through all of them.
#ifndef _Rtt_HostNettle_H__
#define _Rtt_HostNettle_H__

#include <cstddef>
#include <cstdint>

namespace Rtt
{

namespace HostNettle
{

enum Kind { kMD4 = 0, kMD5 };

// The 16-byte digest of data into out. False (the reason printed once on standard error)
// when the library cannot be opened.
bool Digest( Kind kind, const void* data, size_t length, uint8_t out[16] );

} // namespace HostNettle

} // namespace Rtt

#endif // _Rtt_HostNettle_H__
