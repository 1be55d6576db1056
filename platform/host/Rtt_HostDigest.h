// Message digests and HMACs on this machine: OpenSSL 3's EVP interface for MD5, SHA-1 and
// SHA-2 (digests and EVP_MAC "HMAC"), and nettle for MD4, which OpenSSL 3's default
// provider refuses. libcrypto is reached through the digest module (modules/Rtt_HostCrypto.h),
// opened on the first digest or HMAC that needs it.
#ifndef _Rtt_HostDigest_H__
#define _Rtt_HostDigest_H__

#include <cstddef>
#include <cstdint>

namespace Rtt
{

class HostDigest
{
	public:
		enum Kind
		{
			kMD4 = 0,
			kMD5,
			kSHA1,
			kSHA224,
			kSHA256,
			kSHA384,
			kSHA512,

			kNumKinds
		};

	public:
		// Bytes of the digest; 0 for a kind outside the table.
		static size_t Length( int kind );
		// Writes Length( kind ) bytes into out; false (out untouched) for an unknown kind, a
		// provider failure or a missing digest module.
		static bool Digest( int kind, const void* data, size_t length, uint8_t* out );
		// HMAC of data under key; false (out untouched) for MD4, unknown kinds or failure.
		static bool Hmac( int kind, const void* key, size_t keyLength, const void* data, size_t length, uint8_t* out );
		// Why the kind's digests and HMACs cannot be made (the digest module could not be
		// loaded; warned once on standard error); null when they can, when none was tried,
		// and for MD4, which needs no module.
		static const char* Problem( int kind );
};

} // namespace Rtt

#endif // _Rtt_HostDigest_H__
