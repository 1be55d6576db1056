#include "platform/host/Rtt_HostDigest.h"

#include "platform/host/Rtt_HostModule.h"
#include "platform/host/Rtt_HostNettle.h"
#include "platform/host/modules/Rtt_HostCrypto.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace Rtt
{

namespace
{

struct KindInfo
{
	const char* name; // OpenSSL's digest name; null: not through OpenSSL
	size_t length;
};

const KindInfo kKinds[HostDigest::kNumKinds] =
{
	{ nullptr, 16 },
	{ "MD5", 16 },
	{ "SHA1", 20 },
	{ "SHA224", 28 },
	{ "SHA256", 32 },
	{ "SHA384", 48 },
	{ "SHA512", 64 },
};

bool
IsKnown( int kind )
{
	return kind >= 0 && kind < HostDigest::kNumKinds;
}

// An empty range may come with a null pointer; the libraries want a valid one.
const void*
Bytes( const void* p )
{
	static const unsigned char kEmpty = 0;
	return p ? p : &kEmpty;
}

// Why libcrypto could not be had; read once sCryptoFailed is set.
std::string sCryptoProblem;
std::atomic< bool > sCryptoFailed( false );

// libcrypto, through the digest module opened on the first digest or HMAC that needs it: a
// game that makes none never loads it. Null when the module is missing (reported once).
const HostCrypto*
Crypto()
{
	static const HostCrypto* sCrypto = []() -> const HostCrypto*
	{
		const HostCrypto* crypto = HostModule::Open< const HostCrypto >( "crypto", HostCrypto::kVersion, sCryptoProblem );
		if ( ! crypto )
		{
			fprintf( stderr, "lumora: warning: digests and HMACs cannot be made: %s\n", sCryptoProblem.c_str() );
			sCryptoFailed = true;
		}
		return crypto;
	}();
	return sCrypto;
}

} // anonymous namespace

const char*
HostDigest::Problem( int kind )
{
	return IsKnown( kind ) && kMD4 != kind && sCryptoFailed ? sCryptoProblem.c_str() : nullptr;
}

size_t
HostDigest::Length( int kind )
{
	return IsKnown( kind ) ? kKinds[kind].length : 0;
}

bool
HostDigest::Digest( int kind, const void* data, size_t length, uint8_t* out )
{
	if ( ! IsKnown( kind ) || ! out ) { return false; }

	if ( kMD4 == kind )
	{
		// nettle takes size_t lengths: no narrowing.
		return HostNettle::Digest( HostNettle::kMD4, Bytes( data ), length, out );
	}

	const HostCrypto* crypto = Crypto();
	if ( ! crypto ) { return false; }
	uint8_t result[EVP_MAX_MD_SIZE];
	unsigned int resultLength = 0;
	EVP_MD* md = crypto->md_fetch( nullptr, kKinds[kind].name, nullptr );
	bool ok = md && 1 == crypto->digest( Bytes( data ), length, result, &resultLength, md, nullptr )
		&& resultLength == kKinds[kind].length;
	crypto->md_free( md );
	if ( ok ) { memcpy( out, result, resultLength ); }
	return ok;
}

bool
HostDigest::Hmac( int kind, const void* key, size_t keyLength, const void* data, size_t length, uint8_t* out )
{
	if ( ! IsKnown( kind ) || kMD4 == kind || ! out ) { return false; }

	const HostCrypto* crypto = Crypto();
	if ( ! crypto ) { return false; }
	EVP_MAC* mac = crypto->mac_fetch( nullptr, "HMAC", nullptr );
	EVP_MAC_CTX* ctx = mac ? crypto->mac_ctx_new( mac ) : nullptr;
	bool ok = false;
	if ( ctx )
	{
		char digestName[16];
		strncpy( digestName, kKinds[kind].name, sizeof( digestName ) - 1 );
		digestName[sizeof( digestName ) - 1] = '\0';
		// Built with the header's initializers, not libcrypto's constructors: no call needed.
		OSSL_PARAM params[] =
		{
			OSSL_PARAM_utf8_string( OSSL_MAC_PARAM_DIGEST, digestName, strlen( digestName ) ),
			OSSL_PARAM_END
		};
		uint8_t result[EVP_MAX_MD_SIZE];
		size_t resultLength = 0;
		ok = 1 == crypto->mac_init( ctx, static_cast< const unsigned char* >( Bytes( key ) ), keyLength, params )
			&& 1 == crypto->mac_update( ctx, static_cast< const unsigned char* >( Bytes( data ) ), length )
			&& 1 == crypto->mac_final( ctx, result, &resultLength, sizeof( result ) )
			&& resultLength == kKinds[kind].length;
		if ( ok ) { memcpy( out, result, resultLength ); }
	}
	crypto->mac_ctx_free( ctx );
	crypto->mac_free( mac );
	return ok;
}

} // namespace Rtt
