// The platform's digest provider, over the host's digest functions.
#ifndef _Rtt_AppleCrypto_H__
#define _Rtt_AppleCrypto_H__

#include "Platform/Rtt_MCrypto.h"

namespace Rtt
{

class AppleCrypto : public MCrypto
{
	public:
		size_t GetDigestLength( Algorithm algorithm ) const override;
		bool CalculateDigest( Algorithm algorithm, const Data& data, U8* output ) const override;
		// MD4 has no HMAC here: false, output untouched.
		bool CalculateHMAC( Algorithm algorithm, const Data& key, const Data& data, U8* output ) const override;
		const char* GetProblem( Algorithm algorithm ) const override;
};

} // namespace Rtt

#endif // _Rtt_AppleCrypto_H__
