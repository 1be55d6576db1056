// The digest module: libcrypto's functions in the table the host's digests call through.
#include "platform/host/modules/Rtt_HostCrypto.h"

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::HostCrypto*
LumoraModule_crypto( int version )
{
	if ( Rtt::HostCrypto::kVersion != version ) { return nullptr; }
	static const Rtt::HostCrypto sCrypto = {
		&EVP_MD_fetch, &EVP_MD_free, &EVP_Digest,
		&EVP_MAC_fetch, &EVP_MAC_free, &EVP_MAC_CTX_new, &EVP_MAC_CTX_free, &EVP_MAC_init, &EVP_MAC_update, &EVP_MAC_final,
	};
	return &sCrypto;
}
