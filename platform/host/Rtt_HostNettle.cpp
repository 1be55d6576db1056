/*
 * Computes 16-byte MD4 and MD5 digests with nettle functions looked up at run time. Digest asks
 * Library for the function table; the first request opens the library and resolves all six
 * entries, and later ones reuse that outcome, good or bad. Each digest works in a context on the
 * stack, so concurrent calls share only the table, which is not written after loading.
 */
#include "platform/host/Rtt_HostNettle.h"
#include "Core/Rtt_SystemLibrary.h"

#include <nettle/md4.h>
#include <nettle/md5.h>

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace Rtt
{

namespace
{

// The library's run-time name in the Debian package the build uses.
const char kLibrary[] = "libnettle.so.8";

struct Functions
{
	// decltype does not evaluate its operand, so nettle's headers give the exact pointer types
	// without a link-time reference.
	decltype( &nettle_md4_init ) md4Init = nullptr;
	decltype( &nettle_md4_update ) md4Update = nullptr;
	decltype( &nettle_md4_digest ) md4Digest = nullptr;
	decltype( &nettle_md5_init ) md5Init = nullptr;
	decltype( &nettle_md5_update ) md5Update = nullptr;
	decltype( &nettle_md5_digest ) md5Digest = nullptr;
};

template < typename F >
bool
Resolve( void* library, const char* name, F& out )
{
	out = reinterpret_cast< F >( dlsym( library, name ) );
	return nullptr != out;
}

const Functions*
Library()
{
	static Functions sFunctions;
	static bool sLoaded = false;
	static std::once_flag sOnce;
	// Concurrent first callers wait here until loading is over. A failure is remembered too, with
	// no second attempt.
	std::call_once( sOnce, []()
	{
		void* library = OpenSystemLibrary( kLibrary, RTLD_NOW | RTLD_LOCAL );
		Functions& f = sFunctions;
		// The chain stops at the first missing symbol; a half-filled table is never handed out.
		sLoaded = library && Resolve( library, "nettle_md4_init", f.md4Init ) && Resolve( library, "nettle_md4_update", f.md4Update )
			&& Resolve( library, "nettle_md4_digest", f.md4Digest ) && Resolve( library, "nettle_md5_init", f.md5Init )
			&& Resolve( library, "nettle_md5_update", f.md5Update ) && Resolve( library, "nettle_md5_digest", f.md5Digest );
		if ( ! sLoaded )
		{
			const char* reason = dlerror();
			fprintf( stderr, "lumora: warning: MD4 and MD5 digests cannot be computed: %s\n", reason ? reason : kLibrary );
		}
	} );
	return sLoaded ? &sFunctions : nullptr;
}

} // namespace

bool
HostNettle::Digest( Kind kind, const void* data, size_t length, uint8_t out[16] )
{
	const Functions* f = Library();
	if ( ! f ) { return false; }
	const uint8_t* bytes = static_cast< const uint8_t* >( data );
	if ( kMD4 == kind )
	{
		md4_ctx ctx;
		f->md4Init( &ctx );
		f->md4Update( &ctx, length, bytes );
		f->md4Digest( &ctx, MD4_DIGEST_SIZE, out );
	}
	else
	{
		md5_ctx ctx;
		f->md5Init( &ctx );
		f->md5Update( &ctx, length, bytes );
		f->md5Digest( &ctx, MD5_DIGEST_SIZE, out );
	}
	return true;
}

} // namespace Rtt
