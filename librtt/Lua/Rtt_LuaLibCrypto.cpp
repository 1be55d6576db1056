#include "Lua/Rtt_LuaLibCrypto.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Platform/Rtt_MCrypto.h"
#include "Runtime/Rtt_MPlatform.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}


namespace Rtt
{

namespace
{

// The constants are light userdata at kAlgorithmKeys + index.
const char kAlgorithmKeys[MCrypto::kNumAlgorithms] = {};

const char* const kAlgorithmNames[MCrypto::kNumAlgorithms] =
{
	"md4", "md5", "sha1", "sha224", "sha256", "sha384", "sha512"
};

// The algorithm at index, or -1 when it is not one of the constants.
int
ToAlgorithm( lua_State* L, int index )
{
	if ( ! lua_islightuserdata( L, index ) ) { return -1; }
	return Lua::ConstantHandleToIndex( kAlgorithmKeys, lua_touserdata( L, index ), MCrypto::kNumAlgorithms, -1 );
}

// The string (or number as text) at index, over its full length: embedded zeros count.
MCrypto::Data
CheckData( lua_State* L, int index )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, index, &length );
	return MCrypto::Data{ reinterpret_cast< const U8* >( s ), length, false };
}

void
PushResult( lua_State* L, const U8* bytes, size_t length, bool raw )
{
	if ( raw )
	{
		lua_pushlstring( L, reinterpret_cast< const char* >( bytes ), length );
		return;
	}

	static const char kHex[] = "0123456789abcdef";
	char text[2 * MCrypto::kMaxDigestLength];
	for ( size_t i = 0; i < length; i++ )
	{
		text[2 * i] = kHex[bytes[i] >> 4];
		text[2 * i + 1] = kHex[bytes[i] & 0xF];
	}
	lua_pushlstring( L, text, 2 * length );
}

const MCrypto*
GetProvider( lua_State* L )
{
	MPlatform* platform = LuaContext::GetPlatform( L );
	return platform ? platform->GetCrypto() : nullptr;
}

// The provider and the digest length of a known algorithm; null when there is no provider
// or the provider gives no usable length.
const MCrypto*
ProviderFor( lua_State* L, int algorithm, size_t& length )
{
	const MCrypto* crypto = GetProvider( L );
	length = crypto ? crypto->GetDigestLength( static_cast< MCrypto::Algorithm >( algorithm ) ) : 0;
	return ( length > 0 && length <= MCrypto::kMaxDigestLength ) ? crypto : nullptr;
}

// A digest or HMAC the provider did not make: the error says why when the provider knows
// (its library could not be loaded), else the algorithm is one it does not compute.
void
ReportNotMade( lua_State* L, const MCrypto* crypto, int algorithm, const char* function, const char* unknown )
{
	const char* problem = crypto ? crypto->GetProblem( static_cast< MCrypto::Algorithm >( algorithm ) ) : nullptr;
	if ( problem ) { LumoraLuaError( L, "%s cannot be computed: %s. No bytes returned", function, problem ); }
	else { LumoraLuaError( L, "%s", unknown ); }
}

int
digest( lua_State* L )
{
	static const char kUnknown[] = "crypto.digest() unknown message digest algorithm. No bytes returned";

	int algorithm = ToAlgorithm( L, 1 );
	if ( algorithm < 0 )
	{
		LumoraLuaError( L, kUnknown );
		return 0;
	}

	MCrypto::Data data = CheckData( L, 2 );
	size_t length = 0;
	const MCrypto* crypto = ProviderFor( L, algorithm, length );
	if ( ! crypto )
	{
		LumoraLuaError( L, kUnknown );
		return 0;
	}

	U8 output[MCrypto::kMaxDigestLength] = {};
	if ( ! crypto->CalculateDigest( static_cast< MCrypto::Algorithm >( algorithm ), data, output ) )
	{
		ReportNotMade( L, crypto, algorithm, "crypto.digest()", kUnknown );
		return 0;
	}
	PushResult( L, output, length, lua_toboolean( L, 3 ) );
	return 1;
}

int
hmac( lua_State* L )
{
	static const char kUnknown[] = "crypto.hmac() unknown HMAC digest algorithm. No bytes returned";

	int algorithm = ToAlgorithm( L, 1 );
	if ( algorithm < 0 )
	{
		LumoraLuaError( L, kUnknown );
		return 0;
	}

	MCrypto::Data data = CheckData( L, 2 );
	MCrypto::Data key = CheckData( L, 3 );
	size_t length = 0;
	const MCrypto* crypto = ProviderFor( L, algorithm, length );
	U8 output[MCrypto::kMaxDigestLength] = {};
	// A provider without an HMAC for the algorithm (MD4) leaves the output unwritten: that
	// block is never handed out.
	if ( ! crypto || ! crypto->CalculateHMAC( static_cast< MCrypto::Algorithm >( algorithm ), key, data, output ) )
	{
		ReportNotMade( L, crypto, algorithm, "crypto.hmac()", kUnknown );
		return 0;
	}

	PushResult( L, output, length, lua_toboolean( L, 4 ) );
	return 1;
}

} // anonymous namespace

int
LuaLibCrypto::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "digest", digest },
		{ "hmac", hmac },
		{ nullptr, nullptr }
	};

	luaL_register( L, "crypto", kFunctions );
	for ( int i = 0; i < MCrypto::kNumAlgorithms; i++ )
	{
		lua_pushlightuserdata( L, Lua::ConstantHandle( kAlgorithmKeys, i ) );
		lua_setfield( L, -2, kAlgorithmNames[i] );
	}
	return 1;
}

} // namespace Rtt
