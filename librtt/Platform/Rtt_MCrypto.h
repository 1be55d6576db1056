// The platform's digest provider: message digests and HMACs of byte ranges, numbered in the
// order of the crypto library's constants. Lengths travel as size_t all the way.
#ifndef _Rtt_MCrypto_H__
#define _Rtt_MCrypto_H__

#include "Core/Rtt_Types.h"

#include <cstddef>

namespace Rtt
{

class MCrypto
{
	public:
		enum Algorithm
		{
			kMD4Algorithm = 0,
			kMD5Algorithm,
			kSHA1Algorithm,
			kSHA224Algorithm,
			kSHA256Algorithm,
			kSHA384Algorithm,
			kSHA512Algorithm,

			kNumAlgorithms
		};

		// The longest digest (SHA-512).
		enum { kMaxDigestLength = 64 };

		// A byte range; owns is never set by the library, so nothing is freed.
		struct Data
		{
			const U8* bytes;
			size_t length;
			bool owns;
		};

	public:
		virtual ~MCrypto() {}

		// Digest length in bytes; 0 for an algorithm outside 0..6.
		virtual size_t GetDigestLength( Algorithm algorithm ) const = 0;
		// Writes GetDigestLength bytes into output and answers true; answers false, leaving
		// output untouched, for an unknown algorithm or when the digest cannot be made.
		virtual bool CalculateDigest( Algorithm algorithm, const Data& data, U8* output ) const = 0;
		// Writes the HMAC into output and answers true; answers false, leaving output
		// untouched, for an algorithm the provider computes no HMAC for or when it cannot
		// be made.
		virtual bool CalculateHMAC( Algorithm algorithm, const Data& key, const Data& data, U8* output ) const = 0;
		// Why the provider cannot make the algorithm's digests and HMACs (its library could
		// not be loaded), for the game's error; null when it can, or before it first tried.
		virtual const char* GetProblem( Algorithm algorithm ) const = 0;
};

} // namespace Rtt

#endif // _Rtt_MCrypto_H__
