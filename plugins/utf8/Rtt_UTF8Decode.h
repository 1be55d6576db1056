// UTF-8 decoding and encoding shared by the functions of plugin.utf8.
#ifndef _Rtt_UTF8Decode_H__
#define _Rtt_UTF8Decode_H__

#include <lua.hpp>
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Rtt
{

extern const char kUTF8Invalid[];
const uint32_t kMaxCodePoint = 0x10FFFF;

// One well-formed UTF-8 character at s (remaining bytes left): its length, or a negative
// number. Never reads past remaining.
inline ptrdiff_t
DecodeOne( const char* s, size_t remaining, uint32_t& codePoint )
{
	utf8proc_int32_t c = 0;
	utf8proc_ssize_t n = utf8proc_iterate( reinterpret_cast< const utf8proc_uint8_t* >( s ),
		static_cast< utf8proc_ssize_t >( remaining ), &c );
	if ( n <= 0 || c < 0 ) { return -1; }
	codePoint = static_cast< uint32_t >( c );
	return n;
}

inline void
AppendCodePoint( std::string& out, uint32_t c )
{
	utf8proc_uint8_t bytes[4];
	utf8proc_ssize_t n = utf8proc_encode_char( static_cast< utf8proc_int32_t >( c ), bytes );
	out.append( reinterpret_cast< const char* >( bytes ), static_cast< size_t >( n ) );
}

inline bool
IsContinuation( const char* s, size_t length, size_t i )
{
	return i < length && 0x80 == ( static_cast< unsigned char >( s[i] ) & 0xC0 );
}

// A relative position (negative from the end) made absolute for a sequence of length n.
inline lua_Integer
Relative( lua_Integer position, size_t n )
{
	if ( position >= 0 ) { return position; }
	if ( static_cast< size_t >( -position ) > n ) { return 0; }
	return static_cast< lua_Integer >( n ) + position + 1;
}

// A position or count argument, saturated to +-2^53 so that no arithmetic on it overflows
// (NaN counts as 0).
inline lua_Integer
ClampPosition( lua_Number v )
{
	const lua_Number limit = 9007199254740992.0;
	if ( ! ( v == v ) ) { return 0; }
	if ( v > limit ) { v = limit; }
	if ( v < -limit ) { v = -limit; }
	return static_cast< lua_Integer >( v );
}

inline lua_Integer CheckPosition( lua_State* L, int index ) { return ClampPosition( luaL_checknumber( L, index ) ); }
inline lua_Integer OptPosition( lua_State* L, int index, lua_Integer d ) { return ClampPosition( luaL_optnumber( L, index, static_cast< lua_Number >( d ) ) ); }

// Registers the functions of the second half of the module into the table at the top.
void RegisterUTF8Extras( lua_State* L );

} // namespace Rtt

#endif // _Rtt_UTF8Decode_H__
