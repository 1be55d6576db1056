// The second half of plugin.utf8: escapes, moving by characters in byte positions,
// inserting and removing characters, display widths, case-insensitive comparison, cleaning
// and finding malformed bytes, NFC normalisation and grapheme clusters. Character
// properties, widths, normalisation and cluster breaks come from utf8proc; East Asian
// ambiguous widths from a table generated from ICU's data (Rtt_UTF8Width.h).
#include "Rtt_UTF8Decode.h"
#include "Rtt_UTF8Grapheme.h"
#include "Rtt_UTF8Width.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Rtt
{

const char kUTF8Invalid[] = "invalid UTF-8 code";

namespace
{

// ----------------------------------------------------------------------------
// Moving by characters
// ----------------------------------------------------------------------------

// The byte index (from 0) of the start of the character holding byte at.
size_t
CharStart( const char* s, size_t length, size_t at )
{
	while ( at > 0 && IsContinuation( s, length, at ) ) { at--; }
	return at;
}

size_t
NextChar( const char* s, size_t length, size_t at )
{
	if ( at >= length ) { return length; }
	do { at++; } while ( IsContinuation( s, length, at ) );
	return at;
}

size_t
PreviousChar( const char* s, size_t length, size_t at )
{
	if ( 0 == at ) { return 0; }
	return CharStart( s, length, at - 1 );
}

// Moves count characters from the character start at; false when that leaves the string.
bool
Move( const char* s, size_t length, size_t& at, lua_Integer count )
{
	for ( ; count > 0; count-- )
	{
		if ( at >= length ) { return false; }
		at = NextChar( s, length, at );
	}
	for ( ; count < 0; count++ )
	{
		if ( 0 == at ) { return false; }
		at = PreviousChar( s, length, at );
	}
	return at < length;
}

// Pushes the 1-based byte position at and the code point there (nil for a malformed byte).
int
PushPosition( lua_State* L, const char* s, size_t length, size_t at )
{
	lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
	uint32_t c = 0;
	if ( DecodeOne( s + at, length - at, c ) < 0 ) { lua_pushnil( L ); } else { lua_pushinteger( L, c ); }
	return 2;
}

// Where character index n (negative from the end; 0 the first) starts; false when there is
// none.
bool
IndexToByte( const char* s, size_t length, lua_Integer n, size_t& at )
{
	if ( n >= 0 ) { at = 0; return n <= 1 ? length > 0 : Move( s, length, at, n - 1 ); }
	at = length;
	return Move( s, length, at, n );
}

// Where moving count characters from byte position from lands (1-based; 0 stands before the
// first character and length + 1 just after the last). Moving starts at the byte itself: a
// step forward from inside a character reaches the next one, a step back reaches that
// character's own start; count 0 is the character holding the byte. False when that is
// outside the string.
bool
MoveFrom( const char* s, size_t length, lua_Integer from, lua_Integer count, size_t& at )
{
	if ( from < 0 || from > static_cast< lua_Integer >( length ) + 1 ) { return false; }
	if ( 0 == from )
	{
		if ( count <= 0 ) { return false; }
		// The first step from before the string reaches its first character.
		at = 0;
		while ( IsContinuation( s, length, at ) ) { at++; }
		return Move( s, length, at, count - 1 );
	}
	at = static_cast< size_t >( from - 1 );
	if ( 0 != count ) { return Move( s, length, at, count ); }
	if ( at >= length ) { return false; }
	at = CharStart( s, length, at );
	return true;
}

// Pushes the position and code point MoveFrom answers, or nil.
int
PushMove( lua_State* L, const char* s, size_t length, lua_Integer from, lua_Integer count )
{
	size_t at = 0;
	if ( ! MoveFrom( s, length, from, count, at ) ) { lua_pushnil( L ); return 1; }
	return PushPosition( L, s, length, at );
}

// utf8.charpos( s [[, charpos], index] ): the byte position of character index (from the
// start, or from the end when negative; 0 is the first), or of the character index
// characters away from byte charpos (a charpos before the string counts as 1); and the code
// point there. nil outside the string.
int
CharPos( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	if ( lua_isnoneornil( L, 3 ) )
	{
		size_t at = 0;
		if ( ! IndexToByte( s, length, OptPosition( L, 2, 1 ), at ) ) { lua_pushnil( L ); return 1; }
		return PushPosition( L, s, length, at );
	}
	lua_Integer from = Relative( OptPosition( L, 2, 1 ), length );
	lua_Integer count = CheckPosition( L, 3 );
	return PushMove( L, s, length, from < 1 ? 1 : from, count );
}

// utf8.next( s [, charpos [, offset]] ): the character offset (1) characters away from byte
// charpos (a charpos before the string stands before its first character), or the one at
// byte 1 offset (0) characters on without charpos; nil outside the string. With s alone it
// serves as the iterator of a generic for.
int
Next( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	bool fromStart = lua_isnoneornil( L, 2 );
	lua_Integer from = fromStart ? 1 : Relative( CheckPosition( L, 2 ), length );
	lua_Integer count = OptPosition( L, 3, fromStart ? 0 : 1 );
	return PushMove( L, s, length, from, count );
}

// ----------------------------------------------------------------------------
// Editing by characters
// ----------------------------------------------------------------------------

size_t
CountChars( const char* s, size_t length )
{
	size_t n = 0;
	for ( size_t at = 0; at < length; at = NextChar( s, length, at ) ) { n++; }
	return n;
}

// The byte index where character index i (1 to n + 1) starts.
size_t
ByteOfIndex( const char* s, size_t length, lua_Integer i )
{
	size_t at = 0;
	for ( ; i > 1 && at < length; i-- ) { at = NextChar( s, length, at ); }
	return at;
}

// utf8.insert( s [, index], substring ): substring inserted before character index (from the
// end when negative), or appended (without index, or with 0).
int
Insert( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	size_t at = length;
	int subIndex = 2;
	if ( lua_gettop( L ) >= 3 )
	{
		size_t n = CountChars( s, length );
		lua_Integer i = CheckPosition( L, 2 );
		if ( 0 == i ) { i = static_cast< lua_Integer >( n ) + 1; }
		if ( i < 0 ) { i = Relative( i, n ); }
		luaL_argcheck( L, i >= 1 && i <= static_cast< lua_Integer >( n ) + 1, 2, "index out of range" );
		at = ByteOfIndex( s, length, i );
		subIndex = 3;
	}
	size_t subLength = 0;
	const char* sub = luaL_checklstring( L, subIndex, &subLength );
	luaL_Buffer b;
	luaL_buffinit( L, &b );
	luaL_addlstring( &b, s, at );
	luaL_addlstring( &b, sub, subLength );
	luaL_addlstring( &b, s + at, length - at );
	luaL_pushresult( &b );
	return 1;
}

// utf8.remove( s [, start [, stop]] ): s without its last character, or without the
// characters start to stop (to the end without stop); negative indices count from the end.
int
Remove( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	size_t n = CountChars( s, length );
	lua_Integer i = Relative( OptPosition( L, 2, -1 ), n );
	lua_Integer j = Relative( OptPosition( L, 3, -1 ), n );
	if ( i < 1 ) { i = 1; }
	if ( j > static_cast< lua_Integer >( n ) ) { j = static_cast< lua_Integer >( n ); }
	if ( i > j ) { lua_pushvalue( L, 1 ); return 1; }
	size_t from = ByteOfIndex( s, length, i );
	size_t to = ByteOfIndex( s, length, j + 1 );
	luaL_Buffer b;
	luaL_buffinit( L, &b );
	luaL_addlstring( &b, s, from );
	luaL_addlstring( &b, s + to, length - to );
	luaL_pushresult( &b );
	return 1;
}

// ----------------------------------------------------------------------------
// Widths
// ----------------------------------------------------------------------------

struct WidthRule
{
	bool ambiguousIsDouble = false; // East Asian ambiguous-width characters take two columns
	int defaultWidth = 1; // the width of controls and format characters, which have no glyph
};

WidthRule
ReadWidthRule( lua_State* L, int index )
{
	WidthRule rule;
	rule.ambiguousIsDouble = lua_toboolean( L, index );
	if ( ! lua_isnoneornil( L, index + 1 ) ) { rule.defaultWidth = static_cast< int >( ClampPosition( luaL_checknumber( L, index + 1 ) ) ); }
	return rule;
}

// Whether a character of no width is one with no glyph at all (a control, a format
// character, a separator or an unassigned code point) rather than a mark drawn on the
// character before it.
bool
IsUnprintable( uint32_t c )
{
	switch ( utf8proc_category( static_cast< utf8proc_int32_t >( c ) ) )
	{
		case UTF8PROC_CATEGORY_CC: case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS:
		case UTF8PROC_CATEGORY_CN: case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP:
			return true;
		default:
			return false;
	}
}

int
CharWidth( uint32_t c, const WidthRule& rule )
{
	utf8proc_int32_t cp = static_cast< utf8proc_int32_t >( c );
	int width = utf8proc_charwidth( cp );
	// An ambiguous character takes the columns the flag gives even when it has none of its
	// own (the combining marks U+0300 to U+036F, variation selectors).
	if ( width < 2 && IsEastAsianAmbiguous( c ) ) { return rule.ambiguousIsDouble ? 2 : 1; }
	if ( 0 == width && IsUnprintable( c ) ) { return rule.defaultWidth; }
	return width;
}

// Calls visit( start, end, width ) for each character of s (bytes [start, end)); stops when
// visit answers false. Raises for malformed UTF-8.
template< typename Visit >
void
ForEachWidth( lua_State* L, const char* s, size_t length, const WidthRule& rule, Visit visit )
{
	for ( size_t at = 0; at < length; )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 ) { luaL_error( L, kUTF8Invalid ); }
		if ( ! visit( at, at + static_cast< size_t >( k ), CharWidth( c, rule ) ) ) { return; }
		at += static_cast< size_t >( k );
	}
}

lua_Integer
TotalWidth( lua_State* L, const char* s, size_t length, const WidthRule& rule )
{
	lua_Integer total = 0;
	ForEachWidth( L, s, length, rule, [&]( size_t, size_t, int w ) { total += w; return true; } );
	return total;
}

// The bytes [from, to) of the characters that start between byte positions i (argument
// index; 1 when nil) and j (index + 1; the end when nil); negative positions count from the
// end. A character that starts before i is left out.
void
CheckCharRange( lua_State* L, int index, const char* s, size_t length, size_t& from, size_t& to )
{
	lua_Integer i = Relative( OptPosition( L, index, 1 ), length );
	lua_Integer j = Relative( OptPosition( L, index + 1, -1 ), length );
	luaL_argcheck( L, 1 <= i && i <= static_cast< lua_Integer >( length ) + 1, index, "initial position out of string" );
	luaL_argcheck( L, j <= static_cast< lua_Integer >( length ), index + 1, "final position out of string" );
	from = static_cast< size_t >( i - 1 );
	while ( IsContinuation( s, length, from ) ) { from++; }
	to = from;
	while ( static_cast< lua_Integer >( to ) < j ) { to = NextChar( s, length, to ); }
}

// The characters a width function works on and its width rule: all of s with the rule at
// argument first, or, when argument first is a number or the rule comes after it (the call
// has more than first + 1 arguments), those starting between bytes i (argument first) and j
// with the rule after them.
WidthRule
ReadWidthRange( lua_State* L, int first, const char* s, size_t length, size_t& from, size_t& to )
{
	from = 0;
	to = length;
	if ( LUA_TNUMBER != lua_type( L, first ) && lua_gettop( L ) <= first + 1 ) { return ReadWidthRule( L, first ); }
	CheckCharRange( L, first, s, length, from, to );
	return ReadWidthRule( L, first + 2 );
}

// utf8.width( s [, ambiguousIsDouble [, defaultWidth]] ) or utf8.width( s, i [, j
// [, ambiguousIsDouble [, defaultWidth]]] ): the columns s (the characters starting between
// bytes i and j) takes: wide and full-width characters two, East Asian ambiguous ones two
// with ambiguousIsDouble and one without, combining marks none, controls and format
// characters defaultWidth (1); s may be one code point.
int
Width( lua_State* L )
{
	if ( LUA_TNUMBER == lua_type( L, 1 ) )
	{
		WidthRule rule = ReadWidthRule( L, 2 );
		lua_Number v = lua_tonumber( L, 1 );
		luaL_argcheck( L, v >= 0 && v <= kMaxCodePoint, 1, "value out of range" );
		lua_pushinteger( L, CharWidth( static_cast< uint32_t >( v ), rule ) );
		return 1;
	}
	if ( LUA_TSTRING != lua_type( L, 1 ) ) { return luaL_typerror( L, 1, "number/string" ); }
	size_t length = 0;
	const char* s = lua_tolstring( L, 1, &length );
	size_t from = 0, to = 0;
	WidthRule rule = ReadWidthRange( L, 2, s, length, from, to );
	lua_pushinteger( L, TotalWidth( L, s + from, to - from, rule ) );
	return 1;
}

// utf8.widthindex( s, column [, i [, j]] [, ambiguousIsDouble [, defaultWidth]] ): the index
// of the character at that column (counting from the first character from byte i), the column
// within it and its width; past the end the number of characters, nil and nil.
int
WidthIndex( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer column = CheckPosition( L, 2 );
	size_t from = 0, to = 0;
	WidthRule rule = ReadWidthRange( L, 3, s, length, from, to );
	lua_Integer index = 0, before = 0;
	bool found = false;
	int width = 1;
	ForEachWidth( L, s + from, to - from, rule, [&]( size_t, size_t, int w )
	{
		index++;
		if ( column <= before + w ) { found = true; width = w; return false; }
		before += w;
		return true;
	} );
	lua_pushinteger( L, index );
	if ( ! found )
	{
		lua_pushnil( L );
		lua_pushnil( L );
		return 3;
	}
	lua_pushinteger( L, column - before );
	lua_pushinteger( L, width );
	return 3;
}

// utf8.widthlimit( s, limit [, i [, j]] [, ambiguousIsDouble [, defaultWidth]] ): of the
// characters of s (those starting between bytes i and j), taken one by one from the start
// (limit >= 0) or from the end (limit < 0) until the next would take more than |limit|
// columns: with limit >= 0 the byte position where those characters end (just before the
// first when none fits), with limit < 0 where they start (just past the last when none
// fits); and the columns left over, with the limit's sign. A wide character that does not
// fit whole is left out; one of no width always fits.
int
WidthLimit( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer limit = CheckPosition( L, 2 );
	size_t from = 0, to = 0;
	WidthRule rule = ReadWidthRange( L, 3, s, length, from, to );
	const char* chars = s + from;
	const size_t count = to - from;
	lua_Integer width = 0;
	if ( limit >= 0 )
	{
		size_t end = 0;
		ForEachWidth( L, chars, count, rule, [&]( size_t, size_t next, int w )
		{
			if ( width + w > limit ) { return false; }
			width += w;
			end = next;
			return true;
		} );
		lua_pushinteger( L, static_cast< lua_Integer >( from + end ) );
		lua_pushinteger( L, limit - width );
		return 2;
	}
	// Back from the end, character by character, until one does not fit.
	size_t start = count;
	while ( start > 0 )
	{
		size_t previous = PreviousChar( chars, count, start );
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( chars + previous, count - previous, c );
		if ( k < 0 || previous + static_cast< size_t >( k ) != start ) { return luaL_error( L, kUTF8Invalid ); }
		int w = CharWidth( c, rule );
		if ( width + w > -limit ) { break; }
		width += w;
		start = previous;
	}
	lua_pushinteger( L, static_cast< lua_Integer >( from + start ) + 1 );
	lua_pushinteger( L, limit + width );
	return 2;
}

// ----------------------------------------------------------------------------
// Comparison, cleaning, normalisation
// ----------------------------------------------------------------------------

// utf8.ncasecmp( a, b ): -1, 0 or 1 as a sorts before, with or after b, case ignored.
int
NCaseCmp( lua_State* L )
{
	size_t la = 0, lb = 0;
	const char* a = luaL_checklstring( L, 1, &la );
	const char* b = luaL_checklstring( L, 2, &lb );
	size_t i = 0, j = 0;
	for ( ;; )
	{
		if ( i >= la || j >= lb )
		{
			lua_pushinteger( L, i < la ? 1 : ( j < lb ? -1 : 0 ) );
			return 1;
		}
		uint32_t ca = 0, cb = 0;
		ptrdiff_t ka = DecodeOne( a + i, la - i, ca );
		ptrdiff_t kb = DecodeOne( b + j, lb - j, cb );
		if ( ka < 0 || kb < 0 ) { return luaL_error( L, kUTF8Invalid ); }
		utf8proc_int32_t fa = utf8proc_tolower( static_cast< utf8proc_int32_t >( ca ) );
		utf8proc_int32_t fb = utf8proc_tolower( static_cast< utf8proc_int32_t >( cb ) );
		if ( fa != fb )
		{
			lua_pushinteger( L, fa < fb ? -1 : 1 );
			return 1;
		}
		i += static_cast< size_t >( ka );
		j += static_cast< size_t >( kb );
	}
}

// utf8.clean( s [, replacement [, separately]] ): s with each run of malformed bytes (each
// malformed sequence, with separately) replaced (by U+FFFD by default), and whether s was
// well-formed.
int
Clean( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	size_t replacementLength = 0;
	const char* replacement = luaL_optlstring( L, 2, "\xEF\xBF\xBD", &replacementLength );
	bool separately = lua_toboolean( L, 3 );
	for ( size_t at = 0; at < replacementLength; )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( replacement + at, replacementLength - at, c );
		if ( k < 0 ) { return luaL_argerror( L, 2, "replacement string must be valid UTF-8" ); }
		at += static_cast< size_t >( k );
	}
	luaL_Buffer b;
	luaL_buffinit( L, &b );
	bool valid = true;
	bool inRun = false;
	for ( size_t at = 0; at < length; )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 )
		{
			valid = false;
			if ( separately || ! inRun ) { luaL_addlstring( &b, replacement, replacementLength ); }
			inRun = true;
			at++;
			// A malformed sequence's continuation bytes belong to it.
			while ( separately && IsContinuation( s, length, at ) ) { at++; }
			continue;
		}
		inRun = false;
		luaL_addlstring( &b, s + at, static_cast< size_t >( k ) );
		at += static_cast< size_t >( k );
	}
	luaL_pushresult( &b );
	lua_pushboolean( L, valid );
	return 2;
}

// utf8.invalidoffset( s [, init] ): the byte position of the first malformed sequence from
// byte init on (negative from the end), or nil when there is none.
int
InvalidOffset( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer init = Relative( OptPosition( L, 2, 1 ), length );
	if ( init < 1 ) { init = 1; }
	for ( size_t at = static_cast< size_t >( init - 1 ); at < length; )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 )
		{
			lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
			return 1;
		}
		at += static_cast< size_t >( k );
	}
	lua_pushnil( L );
	return 1;
}

// Pushes the NFC form of the string at index 1; answers whether it equals the string.
bool
PushNFC( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	utf8proc_uint8_t* nfc = nullptr;
	utf8proc_ssize_t n = utf8proc_map( reinterpret_cast< const utf8proc_uint8_t* >( s ),
		static_cast< utf8proc_ssize_t >( length ), &nfc, static_cast< utf8proc_option_t >( UTF8PROC_STABLE | UTF8PROC_COMPOSE ) );
	if ( n < 0 ) { luaL_error( L, kUTF8Invalid ); }
	lua_pushlstring( L, reinterpret_cast< const char* >( nfc ), static_cast< size_t >( n ) );
	free( nfc );
	return static_cast< size_t >( n ) == length && 0 == memcmp( lua_tostring( L, -1 ), s, length );
}

// utf8.isnfc( s ): whether s is in normalisation form C.
int
IsNFC( lua_State* L )
{
	bool same = PushNFC( L );
	lua_pushboolean( L, same );
	return 1;
}

// utf8.normalize_nfc( s ): s in normalisation form C, and whether it was already.
int
NormalizeNFC( lua_State* L )
{
	bool same = PushNFC( L );
	lua_pushboolean( L, same );
	return 2;
}

// ----------------------------------------------------------------------------
// Escapes and grapheme clusters
// ----------------------------------------------------------------------------

// The number of an escape at s (decimal, or hexadecimal), optionally in braces; advances s.
uint32_t
ParseEscapeNumber( lua_State* L, const char*& s, const char* e, bool hex )
{
	bool braced = s < e && '{' == *s;
	if ( braced ) { s++; }
	uint64_t code = 0;
	bool digits = false;
	for ( ; s < e; s++ )
	{
		int ch = static_cast< unsigned char >( *s );
		int value = -1;
		if ( ch >= '0' && ch <= '9' ) { value = ch - '0'; }
		else if ( hex && ch >= 'a' && ch <= 'f' ) { value = ch - 'a' + 10; }
		else if ( hex && ch >= 'A' && ch <= 'F' ) { value = ch - 'A' + 10; }
		if ( value < 0 )
		{
			if ( ! braced ) { break; }
			if ( '}' == ch ) { s++; braced = false; break; }
			luaL_error( L, "invalid escape '%c'", ch );
		}
		code = code * ( hex ? 16 : 10 ) + static_cast< uint64_t >( value );
		if ( code > kMaxCodePoint ) { luaL_error( L, "invalid escape (code point out of range)" ); }
		digits = true;
	}
	if ( braced ) { luaL_error( L, "invalid escape (missing '}')" ); }
	if ( ! digits ) { luaL_error( L, "invalid escape (no digits)" ); }
	return static_cast< uint32_t >( code );
}

// utf8.escape( s ): s with its escapes made characters: %ddd and %{ddd} (decimal), %uddd and
// %u{ddd} (the same), %xhhh and %x{hhh} (hexadecimal); % before any other character stands
// for that character.
int
Escape( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	const char* e = s + length;
	std::string out;
	out.reserve( length );
	while ( s < e )
	{
		if ( '%' != *s )
		{
			uint32_t c = 0;
			ptrdiff_t k = DecodeOne( s, static_cast< size_t >( e - s ), c );
			if ( k < 0 ) { return luaL_error( L, kUTF8Invalid ); }
			out.append( s, static_cast< size_t >( k ) );
			s += k;
			continue;
		}
		s++;
		if ( s >= e ) { return luaL_error( L, "invalid escape (ends with '%%')" ); }
		char kind = *s;
		bool hex = 'x' == kind || 'X' == kind;
		if ( hex || 'u' == kind || 'U' == kind ) { s++; }
		else if ( ! ( ( kind >= '0' && kind <= '9' ) || '{' == kind ) )
		{
			uint32_t c = 0;
			ptrdiff_t k = DecodeOne( s, static_cast< size_t >( e - s ), c );
			if ( k < 0 ) { return luaL_error( L, kUTF8Invalid ); }
			out.append( s, static_cast< size_t >( k ) );
			s += k;
			continue;
		}
		AppendCodePoint( out, ParseEscapeNumber( L, s, e, hex ) );
	}
	lua_pushlstring( L, out.data(), out.size() );
	return 1;
}

// The iterator of grapheme_indices: upvalues the string, the next byte index and the end.
int
GraphemeNext( lua_State* L )
{
	size_t length = 0;
	const char* s = lua_tolstring( L, lua_upvalueindex( 1 ), &length );
	size_t at = static_cast< size_t >( lua_tonumber( L, lua_upvalueindex( 2 ) ) );
	size_t end = static_cast< size_t >( lua_tonumber( L, lua_upvalueindex( 3 ) ) );
	if ( at >= end ) { return 0; }
	uint32_t previous = 0;
	ptrdiff_t k = DecodeOne( s + at, length - at, previous );
	if ( k < 0 ) { return luaL_error( L, kUTF8Invalid ); }
	size_t next = at + static_cast< size_t >( k );
	GraphemeBreaks breaks;
	while ( next < end )
	{
		uint32_t c = 0;
		k = DecodeOne( s + next, length - next, c );
		if ( k < 0 ) { return luaL_error( L, kUTF8Invalid ); }
		if ( breaks.IsBreak( previous, c ) ) { break; }
		previous = c;
		next += static_cast< size_t >( k );
	}
	lua_pushnumber( L, static_cast< lua_Number >( next ) );
	lua_replace( L, lua_upvalueindex( 2 ) );
	lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
	lua_pushinteger( L, static_cast< lua_Integer >( next ) );
	return 2;
}

// for i, j in utf8.grapheme_indices( s [, start [, stop]] ): the first and last byte
// position of each grapheme cluster that starts between bytes start and stop.
int
GraphemeIndices( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer start = Relative( OptPosition( L, 2, 1 ), length );
	lua_Integer stop = Relative( OptPosition( L, 3, -1 ), length );
	if ( start < 1 ) { start = 1; }
	if ( stop > static_cast< lua_Integer >( length ) ) { stop = static_cast< lua_Integer >( length ); }
	size_t from = CharStart( s, length, static_cast< size_t >( start - 1 ) );
	// Clusters that start by stop run to their own end.
	size_t end = stop < start ? from : length;
	size_t limit = stop < start ? from : static_cast< size_t >( stop );
	lua_pushvalue( L, 1 );
	lua_pushnumber( L, static_cast< lua_Number >( from ) );
	lua_pushnumber( L, static_cast< lua_Number >( end ) );
	lua_pushnumber( L, static_cast< lua_Number >( limit ) );
	lua_pushcclosure( L, []( lua_State* L ) -> int
	{
		// Stop once the next cluster would start after the limit.
		if ( lua_tonumber( L, lua_upvalueindex( 2 ) ) >= lua_tonumber( L, lua_upvalueindex( 4 ) ) ) { return 0; }
		return GraphemeNext( L );
	}, 4 );
	return 1;
}

const luaL_Reg kExtras[] =
{
	{ "escape", &Escape },
	{ "charpos", &CharPos },
	{ "next", &Next },
	{ "insert", &Insert },
	{ "remove", &Remove },
	{ "width", &Width },
	{ "widthindex", &WidthIndex },
	{ "widthlimit", &WidthLimit },
	{ "ncasecmp", &NCaseCmp },
	{ "clean", &Clean },
	{ "invalidoffset", &InvalidOffset },
	{ "isnfc", &IsNFC },
	{ "normalize_nfc", &NormalizeNFC },
	{ "grapheme_indices", &GraphemeIndices },
	{ nullptr, nullptr },
};

} // namespace

void
RegisterUTF8Extras( lua_State* L )
{
	luaL_register( L, nullptr, kExtras );
}

} // namespace Rtt
