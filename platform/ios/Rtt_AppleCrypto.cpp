/*
 * Forwards digest, HMAC, length and problem queries to HostDigest and keeps no state of its own.
 */
#include "platform/ios/Rtt_AppleCrypto.h"

#include "platform/host/Rtt_HostDigest.h"

namespace Rtt
{

size_t
AppleCrypto::GetDigestLength( Algorithm algorithm ) const
{
	return HostDigest::Length( algorithm );
}

// No output size is passed on, so the caller has to provide room for GetDigestLength( algorithm )
// bytes.
bool
AppleCrypto::CalculateDigest( Algorithm algorithm, const Data& data, U8* output ) const
{
	return HostDigest::Digest( algorithm, data.bytes, data.length, output );
}

bool
AppleCrypto::CalculateHMAC( Algorithm algorithm, const Data& key, const Data& data, U8* output ) const
{
	return HostDigest::Hmac( algorithm, key.bytes, key.length, data.bytes, data.length, output );
}

const char*
AppleCrypto::GetProblem( Algorithm algorithm ) const
{
	return HostDigest::Problem( algorithm );
}

} // namespace Rtt
