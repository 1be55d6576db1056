#include "platform/host/Rtt_HostDigest.h"

#include <nettle/md4.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>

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

} // anonymous namespace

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
		md4_ctx ctx;
		md4_init( &ctx );
		md4_update( &ctx, length, static_cast< const uint8_t* >( Bytes( data ) ) );
		md4_digest( &ctx, MD4_DIGEST_SIZE, out );
		return true;
	}

	uint8_t result[EVP_MAX_MD_SIZE];
	unsigned int resultLength = 0;
	EVP_MD* md = EVP_MD_fetch( nullptr, kKinds[kind].name, nullptr );
	bool ok = md && 1 == EVP_Digest( Bytes( data ), length, result, &resultLength, md, nullptr )
		&& resultLength == kKinds[kind].length;
	EVP_MD_free( md );
	if ( ok ) { memcpy( out, result, resultLength ); }
	return ok;
}

bool
HostDigest::Hmac( int kind, const void* key, size_t keyLength, const void* data, size_t length, uint8_t* out )
{
	if ( ! IsKnown( kind ) || kMD4 == kind || ! out ) { return false; }

	EVP_MAC* mac = EVP_MAC_fetch( nullptr, "HMAC", nullptr );
	EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new( mac ) : nullptr;
	bool ok = false;
	if ( ctx )
	{
		char digestName[16];
		strncpy( digestName, kKinds[kind].name, sizeof( digestName ) - 1 );
		digestName[sizeof( digestName ) - 1] = '\0';
		OSSL_PARAM params[] =
		{
			OSSL_PARAM_construct_utf8_string( OSSL_MAC_PARAM_DIGEST, digestName, 0 ),
			OSSL_PARAM_construct_end()
		};
		uint8_t result[EVP_MAX_MD_SIZE];
		size_t resultLength = 0;
		ok = 1 == EVP_MAC_init( ctx, static_cast< const unsigned char* >( Bytes( key ) ), keyLength, params )
			&& 1 == EVP_MAC_update( ctx, static_cast< const unsigned char* >( Bytes( data ) ), length )
			&& 1 == EVP_MAC_final( ctx, result, &resultLength, sizeof( result ) )
			&& resultLength == kKinds[kind].length;
		if ( ok ) { memcpy( out, result, resultLength ); }
	}
	EVP_MAC_CTX_free( ctx );
	EVP_MAC_free( mac );
	return ok;
}

} // namespace Rtt
