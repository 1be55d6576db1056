// The interface of the digest module (liblumora_crypto.so): the libcrypto functions the
// host's digests and HMACs call, so that a game that makes none never loads libcrypto. Only
// OpenSSL's headers are shared: its types and constants, no code.
#ifndef _Rtt_HostCrypto_H__
#define _Rtt_HostCrypto_H__

#include <openssl/evp.h>

namespace Rtt
{

struct HostCrypto
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 1;

	decltype( &EVP_MD_fetch ) md_fetch;
	decltype( &EVP_MD_free ) md_free;
	decltype( &EVP_Digest ) digest;
	decltype( &EVP_MAC_fetch ) mac_fetch;
	decltype( &EVP_MAC_free ) mac_free;
	decltype( &EVP_MAC_CTX_new ) mac_ctx_new;
	decltype( &EVP_MAC_CTX_free ) mac_ctx_free;
	decltype( &EVP_MAC_init ) mac_init;
	decltype( &EVP_MAC_update ) mac_update;
	decltype( &EVP_MAC_final ) mac_final;
};

// The module's entry "LumoraModule_crypto": the table, or null when version is not the
// table's.
typedef const HostCrypto* ( *HostCryptoEntry )( int version );

} // namespace Rtt

#endif // _Rtt_HostCrypto_H__
