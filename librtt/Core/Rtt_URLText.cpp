/*
 * Walks a byte string once from the front, decoding UTF-8 by hand, and answers a fixed phrase for
 * the first fault it meets.
 */
#include "Core/Rtt_URLText.h"

namespace Rtt
{

bool
IsTextDirectionControl( unsigned long code )
{
	return 0x061c == code || 0x200e == code || 0x200f == code || ( code >= 0x2028 && code <= 0x202e )
		|| ( code >= 0x2066 && code <= 0x2069 );
}

const char*
URLTextRefusal( const char* text, size_t length )
{
	if ( ! text ) { return "it is no text"; }
	if ( length > kMaxURLBytes ) { return "it is longer than 32768 bytes"; }
	const unsigned char* s = (const unsigned char*)text;
	for ( size_t i = 0; i < length; )
	{
		unsigned char c = s[i];
		if ( 0 == c ) { return "it holds a NUL byte"; }
		if ( c < 0x20 || 0x7f == c ) { return "it holds a control character"; }
		if ( c < 0x80 ) { i++; continue; }
		// The length of the sequence and the smallest code point it may stand for.
		size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? ( c < 0xf0 ? 3 : 0 ) : c >= 0xc2 ? 2 : 0;
		// n is 0 for a stray continuation byte, for 0xc0 and 0xc1, and from 0xf5 up. The second
		// test keeps a cut-off sequence from being read past length.
		if ( 0 == n || i + n > length ) { return "it is not UTF-8"; }
		// The mask keeps the lead byte's payload: 5, 4 or 3 bits for n of 2, 3 or 4. The bytes e2
		// 80 ae give 0x2, 0x80, then 0x202e.
		unsigned long code = c & ( 0x7f >> n );
		for ( size_t k = 1; k < n; k++ )
		{
			if ( 0x80 != ( s[i + k] & 0xc0 ) ) { return "it is not UTF-8"; }
			code = ( code << 6 ) | ( s[i + k] & 0x3f );
		}
		const unsigned long kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
		// Refuses overlong forms, such as e0 80 80 for 0, along with surrogates and values beyond
		// Unicode.
		if ( code < kSmallest[n] || code > 0x10ffff || ( code >= 0xd800 && code <= 0xdfff ) ) { return "it is not UTF-8"; }
		if ( code <= 0x9f ) { return "it holds a control character"; }
		if ( IsTextDirectionControl( code ) ) { return "it holds a character that reorders text"; }
		i += n;
	}
	return nullptr;
}

} // namespace Rtt
