#include "Rtt_LuaLibUTF8.h"

#include "Rtt_UTF8Pattern.h"

#include "Core/Rtt_NumberConversion.h"
#include "Lua/Rtt_LumoraExport.h"

#include <lua.hpp>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Rtt
{

namespace
{

const char kInvalid[] = "invalid UTF-8 code";
const uint32_t kMaxCodePoint = 0x10FFFF;

// One well-formed UTF-8 character at s (remaining bytes left): its length, or a negative
// number. Never reads past remaining.
ptrdiff_t
DecodeOne( const char* s, size_t remaining, uint32_t& codePoint )
{
	utf8proc_int32_t c = 0;
	utf8proc_ssize_t n = utf8proc_iterate( reinterpret_cast< const utf8proc_uint8_t* >( s ),
		static_cast< utf8proc_ssize_t >( remaining ), &c );
	if ( n <= 0 || c < 0 ) { return -1; }
	codePoint = static_cast< uint32_t >( c );
	return n;
}

void
AppendCodePoint( std::string& out, uint32_t c )
{
	utf8proc_uint8_t bytes[4];
	utf8proc_ssize_t n = utf8proc_encode_char( static_cast< utf8proc_int32_t >( c ), bytes );
	out.append( reinterpret_cast< const char* >( bytes ), static_cast< size_t >( n ) );
}

bool
IsContinuation( const char* s, size_t length, size_t i )
{
	return i < length && 0x80 == ( static_cast< unsigned char >( s[i] ) & 0xC0 );
}

// A string as code points, with the byte offset of each (and of its end).
struct Text
{
	const char* bytes = nullptr;
	size_t length = 0;
	std::vector< uint32_t > codePoints;
	std::vector< size_t > offsets;

	size_t Size() const { return codePoints.size(); }

	// Decodes; answers the byte index of the first fault, or length when there is none.
	size_t Decode( const char* s, size_t n )
	{
		bytes = s;
		length = n;
		codePoints.clear();
		offsets.clear();
		size_t i = 0;
		while ( i < n )
		{
			uint32_t c = 0;
			ptrdiff_t k = DecodeOne( s + i, n - i, c );
			if ( k < 0 ) { return i; }
			codePoints.push_back( c );
			offsets.push_back( i );
			i += static_cast< size_t >( k );
		}
		offsets.push_back( n );
		return n;
	}

	// Pushes the bytes of the code points [from, to).
	void Push( lua_State* L, size_t from, size_t to ) const
	{
		lua_pushlstring( L, bytes + offsets[from], offsets[to] - offsets[from] );
	}
};

void
CheckText( lua_State* L, int index, Text& text )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, index, &length );
	if ( text.Decode( s, length ) != length ) { luaL_error( L, kInvalid ); }
}

// Integer arguments, saturated to 32 bits (NaN reads as 0): no text is longer, and
// negating or offsetting them cannot overflow.
lua_Integer
CheckInteger( lua_State* L, int index )
{
	return Rtt_ToInt32( luaL_checknumber( L, index ) );
}

lua_Integer
OptInteger( lua_State* L, int index, lua_Integer fallback )
{
	return lua_isnoneornil( L, index ) ? fallback : CheckInteger( L, index );
}

// A relative position (negative from the end) made absolute for a sequence of length n.
lua_Integer
Relative( lua_Integer position, size_t n )
{
	if ( position >= 0 ) { return position; }
	if ( static_cast< size_t >( -position ) > n ) { return 0; }
	return static_cast< lua_Integer >( n ) + position + 1;
}

// ----------------------------------------------------------------------------
// Byte-position functions
// ----------------------------------------------------------------------------

// utf8.len( s [, i [, j]] ): the characters that start between bytes i and j, or nil and
// the position of the first byte that does not start a well-formed character.
int
Len( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer i = Relative( OptInteger( L, 2, 1 ), length );
	lua_Integer j = Relative( OptInteger( L, 3, -1 ), length );
	luaL_argcheck( L, 1 <= i && i <= static_cast< lua_Integer >( length ) + 1, 2, "initial position out of string" );
	luaL_argcheck( L, j <= static_cast< lua_Integer >( length ), 3, "final position out of string" );
	size_t at = static_cast< size_t >( i - 1 );
	lua_Integer count = 0;
	while ( static_cast< lua_Integer >( at ) < j )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 )
		{
			lua_pushnil( L );
			lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
			return 2;
		}
		at += static_cast< size_t >( k );
		count++;
	}
	lua_pushinteger( L, count );
	return 1;
}

// utf8.codepoint( s [, i [, j]] ): the code points of the characters that start between
// bytes i and j (j defaults to i).
int
CodePoint( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer i = Relative( OptInteger( L, 2, 1 ), length );
	lua_Integer j = Relative( OptInteger( L, 3, i ), length );
	luaL_argcheck( L, i >= 1, 2, "out of range" );
	luaL_argcheck( L, j <= static_cast< lua_Integer >( length ), 3, "out of range" );
	if ( i > j ) { return 0; }
	int n = 0;
	size_t at = static_cast< size_t >( i - 1 );
	while ( static_cast< lua_Integer >( at ) < j )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 ) { return luaL_error( L, kInvalid ); }
		luaL_checkstack( L, 1, "string slice too long" );
		lua_pushinteger( L, static_cast< lua_Integer >( c ) );
		at += static_cast< size_t >( k );
		n++;
	}
	return n;
}

// utf8.offset( s, n [, i] ): the byte position where the n-th character counted from
// byte i starts (n = 0: the start of the character holding byte i), or nil.
int
Offset( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer n = CheckInteger( L, 2 );
	lua_Integer i = Relative( OptInteger( L, 3, n >= 0 ? 1 : static_cast< lua_Integer >( length ) + 1 ), length );
	luaL_argcheck( L, 1 <= i && i <= static_cast< lua_Integer >( length ) + 1, 3, "position out of range" );
	size_t at = static_cast< size_t >( i - 1 );
	if ( 0 == n )
	{
		while ( at > 0 && IsContinuation( s, length, at ) ) { at--; }
	}
	else
	{
		if ( IsContinuation( s, length, at ) ) { return luaL_error( L, "initial position is a continuation byte" ); }
		if ( n < 0 )
		{
			while ( n < 0 && at > 0 )
			{
				do { at--; } while ( at > 0 && IsContinuation( s, length, at ) );
				n++;
			}
		}
		else
		{
			n--;
			while ( n > 0 && at < length )
			{
				do { at++; } while ( IsContinuation( s, length, at ) );
				n--;
			}
		}
	}
	if ( 0 == n )
	{
		lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
	}
	else
	{
		lua_pushnil( L );
	}
	return 1;
}

// The iterator of utf8.codes: arguments the string and the previous byte position.
int
CodesNext( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer previous = Rtt_ToInt32( lua_tonumber( L, 2 ) );
	size_t at = 0;
	if ( previous > 0 )
	{
		at = static_cast< size_t >( previous );
		while ( IsContinuation( s, length, at ) ) { at++; }
	}
	if ( at >= length ) { return 0; }
	uint32_t c = 0;
	if ( DecodeOne( s + at, length - at, c ) < 0 ) { return luaL_error( L, kInvalid ); }
	lua_pushinteger( L, static_cast< lua_Integer >( at ) + 1 );
	lua_pushinteger( L, static_cast< lua_Integer >( c ) );
	return 2;
}

// for position, codePoint in utf8.codes( s )
int
Codes( lua_State* L )
{
	luaL_checkstring( L, 1 );
	lua_pushcfunction( L, &CodesNext );
	lua_pushvalue( L, 1 );
	lua_pushinteger( L, 0 );
	return 3;
}

// ----------------------------------------------------------------------------
// Code-point functions
// ----------------------------------------------------------------------------

// utf8.char( ... ): the string of the code points.
int
Char( lua_State* L )
{
	int n = lua_gettop( L );
	std::string out;
	for ( int i = 1; i <= n; i++ )
	{
		lua_Number v = luaL_checknumber( L, i );
		luaL_argcheck( L, v >= 0 && v <= kMaxCodePoint, i, "value out of range" );
		AppendCodePoint( out, static_cast< uint32_t >( v ) );
	}
	lua_pushlstring( L, out.data(), out.size() );
	return 1;
}

// Code-point range [from, to) of the arguments i and j as string.sub takes them.
bool
Range( lua_State* L, size_t n, int iIndex, lua_Integer iDefault, int jIndex, lua_Integer jDefault,
	size_t& from, size_t& to )
{
	lua_Integer i = Relative( OptInteger( L, iIndex, iDefault ), n );
	lua_Integer j = Relative( OptInteger( L, jIndex, jDefault ), n );
	if ( i < 1 ) { i = 1; }
	if ( j > static_cast< lua_Integer >( n ) ) { j = static_cast< lua_Integer >( n ); }
	if ( i > j ) { return false; }
	from = static_cast< size_t >( i - 1 );
	to = static_cast< size_t >( j );
	return true;
}

// utf8.sub( s, i [, j] ): the characters i to j.
int
Sub( lua_State* L )
{
	Text text;
	CheckText( L, 1, text );
	size_t from = 0, to = 0;
	if ( Range( L, text.Size(), 2, 1, 3, -1, from, to ) ) { text.Push( L, from, to ); } else { lua_pushliteral( L, "" ); }
	return 1;
}

// utf8.byte( s [, i [, j]] ): the code points of the characters i to j (j defaults to i).
int
Byte( lua_State* L )
{
	Text text;
	CheckText( L, 1, text );
	lua_Integer i = OptInteger( L, 2, 1 );
	size_t from = 0, to = 0;
	if ( ! Range( L, text.Size(), 2, 1, 3, i, from, to ) ) { return 0; }
	luaL_checkstack( L, static_cast< int >( to - from ), "string slice too long" );
	for ( size_t k = from; k < to; k++ ) { lua_pushinteger( L, static_cast< lua_Integer >( text.codePoints[k] ) ); }
	return static_cast< int >( to - from );
}

int
MapCase( lua_State* L, utf8proc_int32_t ( *map )( utf8proc_int32_t ) )
{
	Text text;
	CheckText( L, 1, text );
	std::string out;
	out.reserve( text.length );
	for ( uint32_t c : text.codePoints ) { AppendCodePoint( out, static_cast< uint32_t >( map( static_cast< utf8proc_int32_t >( c ) ) ) ); }
	lua_pushlstring( L, out.data(), out.size() );
	return 1;
}

int Upper( lua_State* L ) { return MapCase( L, &utf8proc_toupper ); }
int Lower( lua_State* L ) { return MapCase( L, &utf8proc_tolower ); }

int
Reverse( lua_State* L )
{
	Text text;
	CheckText( L, 1, text );
	std::string out;
	out.reserve( text.length );
	for ( size_t k = text.Size(); k > 0; k-- )
	{
		out.append( text.bytes + text.offsets[k - 1], text.offsets[k] - text.offsets[k - 1] );
	}
	lua_pushlstring( L, out.data(), out.size() );
	return 1;
}

int
IsValid( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	Text text;
	lua_pushboolean( L, text.Decode( s, length ) == length );
	return 1;
}

// ----------------------------------------------------------------------------
// Pattern functions
// ----------------------------------------------------------------------------

// Capture i of a match of text[s, e): its text, or its position for "()"; capture 0 of a
// pattern without captures is the whole match.
void
PushCapture( lua_State* L, const UTF8Pattern& m, const Text& text, int i, size_t s, size_t e )
{
	if ( i >= m.GetLevel() )
	{
		if ( 0 != i ) { luaL_error( L, "invalid capture index" ); }
		text.Push( L, s, e );
		return;
	}
	const UTF8Pattern::Capture& c = m.GetCapture( i );
	if ( UTF8Pattern::kPositionCapture == c.length )
	{
		lua_pushinteger( L, static_cast< lua_Integer >( c.start ) + 1 );
	}
	else if ( c.length < 0 )
	{
		luaL_error( L, "unfinished capture" );
	}
	else
	{
		text.Push( L, c.start, c.start + static_cast< size_t >( c.length ) );
	}
}

int
PushCaptures( lua_State* L, const UTF8Pattern& m, const Text& text, size_t s, size_t e, bool wholeIfNone )
{
	int n = ( 0 == m.GetLevel() && wholeIfNone ) ? 1 : m.GetLevel();
	luaL_checkstack( L, n, "too many captures" );
	for ( int i = 0; i < n; i++ ) { PushCapture( L, m, text, i, s, e ); }
	return n;
}

bool
HasSpecials( const char* p, size_t length )
{
	for ( size_t i = 0; i < length; i++ )
	{
		if ( strchr( "^$*+?.([%-", p[i] ) && '\0' != p[i] ) { return true; }
	}
	return false;
}

int
FindAux( lua_State* L, bool find )
{
	Text text, pattern;
	CheckText( L, 1, text );
	CheckText( L, 2, pattern );
	lua_Integer init = Relative( OptInteger( L, 3, 1 ), text.Size() );
	if ( init < 1 ) { init = 1; }
	if ( init > static_cast< lua_Integer >( text.Size() ) + 1 )
	{
		lua_pushnil( L );
		return 1;
	}
	size_t start = static_cast< size_t >( init - 1 );
	if ( find && ( lua_toboolean( L, 4 ) || ! HasSpecials( pattern.bytes, pattern.length ) ) )
	{
		// A plain search: well-formed UTF-8 found in well-formed UTF-8 starts on a character.
		std::string subject( text.bytes, text.length );
		size_t at = subject.find( std::string( pattern.bytes, pattern.length ), text.offsets[start] );
		if ( std::string::npos == at )
		{
			lua_pushnil( L );
			return 1;
		}
		size_t first = static_cast< size_t >( std::lower_bound( text.offsets.begin(), text.offsets.end(), at ) - text.offsets.begin() );
		lua_pushinteger( L, static_cast< lua_Integer >( first ) + 1 );
		lua_pushinteger( L, static_cast< lua_Integer >( first + pattern.Size() ) );
		return 2;
	}
	bool anchor = pattern.Size() > 0 && '^' == pattern.codePoints[0];
	UTF8Pattern m( L, text.codePoints.data(), text.Size(), pattern.codePoints.data(), pattern.Size() );
	size_t s = start;
	do
	{
		ptrdiff_t e = m.Match( s, anchor ? 1 : 0 );
		if ( e >= 0 )
		{
			if ( find )
			{
				lua_pushinteger( L, static_cast< lua_Integer >( s ) + 1 );
				lua_pushinteger( L, static_cast< lua_Integer >( e ) );
				return PushCaptures( L, m, text, 0, 0, false ) + 2;
			}
			return PushCaptures( L, m, text, s, static_cast< size_t >( e ), true );
		}
	} while ( s++ < text.Size() && ! anchor );
	lua_pushnil( L );
	return 1;
}

// utf8.find( s, pattern [, init [, plain]] ): the code-point positions of the match and its captures.
int Find( lua_State* L ) { return FindAux( L, true ); }
// utf8.match( s, pattern [, init] ): the captures (or the whole match).
int Match( lua_State* L ) { return FindAux( L, false ); }

// The iterator of utf8.gmatch: upvalues the string, the pattern and the next position.
int
GmatchNext( lua_State* L )
{
	Text text, pattern;
	CheckText( L, lua_upvalueindex( 1 ), text );
	CheckText( L, lua_upvalueindex( 2 ), pattern );
	size_t s = static_cast< size_t >( lua_tointeger( L, lua_upvalueindex( 3 ) ) );
	UTF8Pattern m( L, text.codePoints.data(), text.Size(), pattern.codePoints.data(), pattern.Size() );
	for ( ; s <= text.Size(); s++ )
	{
		ptrdiff_t e = m.Match( s );
		if ( e >= 0 )
		{
			size_t next = static_cast< size_t >( e );
			if ( next == s ) { next++; } // an empty match: go on from the next character
			lua_pushinteger( L, static_cast< lua_Integer >( next ) );
			lua_replace( L, lua_upvalueindex( 3 ) );
			return PushCaptures( L, m, text, s, static_cast< size_t >( e ), true );
		}
	}
	lua_pushinteger( L, static_cast< lua_Integer >( text.Size() ) + 1 );
	lua_replace( L, lua_upvalueindex( 3 ) );
	return 0;
}

int
Gmatch( lua_State* L )
{
	Text text, pattern;
	CheckText( L, 1, text );
	CheckText( L, 2, pattern );
	lua_settop( L, 2 );
	lua_pushinteger( L, 0 );
	lua_pushcclosure( L, &GmatchNext, 3 );
	return 1;
}

// Appends the replacement of the match text[s, e) to out.
void
AddReplacement( lua_State* L, const UTF8Pattern& m, const Text& text, size_t s, size_t e, std::string& out )
{
	switch ( lua_type( L, 3 ) )
	{
		case LUA_TNUMBER:
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* r = lua_tolstring( L, 3, &length );
			for ( size_t i = 0; i < length; i++ )
			{
				if ( '%' != r[i] || i + 1 >= length )
				{
					out.push_back( r[i] );
					continue;
				}
				char d = r[++i];
				if ( d < '0' || d > '9' )
				{
					out.push_back( d );
					continue;
				}
				if ( '0' == d ) { text.Push( L, s, e ); } else { PushCapture( L, m, text, d - '1', s, e ); }
				size_t n = 0;
				const char* v = lua_tolstring( L, -1, &n );
				out.append( v, n );
				lua_pop( L, 1 );
			}
			return;
		}
		case LUA_TFUNCTION:
		{
			lua_pushvalue( L, 3 );
			int n = PushCaptures( L, m, text, s, e, true );
			lua_call( L, n, 1 );
			break;
		}
		default: // a table
			PushCapture( L, m, text, 0, s, e );
			lua_gettable( L, 3 );
			break;
	}
	if ( ! lua_toboolean( L, -1 ) )
	{
		out.append( text.bytes + text.offsets[s], text.offsets[e] - text.offsets[s] ); // keep the original
	}
	else if ( lua_isstring( L, -1 ) )
	{
		size_t n = 0;
		const char* v = lua_tolstring( L, -1, &n );
		out.append( v, n );
	}
	else
	{
		luaL_error( L, "invalid replacement value (a %s)", luaL_typename( L, -1 ) );
	}
	lua_pop( L, 1 );
}

// utf8.gsub( s, pattern, repl [, n] ): the string with (at most n) matches replaced, and the count.
int
Gsub( lua_State* L )
{
	Text text, pattern;
	CheckText( L, 1, text );
	CheckText( L, 2, pattern );
	int tr = lua_type( L, 3 );
	luaL_argcheck( L, LUA_TNUMBER == tr || LUA_TSTRING == tr || LUA_TFUNCTION == tr || LUA_TTABLE == tr, 3,
		"string/function/table expected" );
	lua_Integer maxN = OptInteger( L, 4, static_cast< lua_Integer >( text.Size() ) + 1 );
	bool anchor = pattern.Size() > 0 && '^' == pattern.codePoints[0];
	UTF8Pattern m( L, text.codePoints.data(), text.Size(), pattern.codePoints.data(), pattern.Size() );
	std::string out;
	size_t s = 0;
	lua_Integer n = 0;
	while ( n < maxN )
	{
		ptrdiff_t e = m.Match( s, anchor ? 1 : 0 );
		if ( e >= 0 )
		{
			n++;
			AddReplacement( L, m, text, s, static_cast< size_t >( e ), out );
		}
		if ( e >= 0 && static_cast< size_t >( e ) > s )
		{
			s = static_cast< size_t >( e );
		}
		else if ( s < text.Size() )
		{
			out.append( text.bytes + text.offsets[s], text.offsets[s + 1] - text.offsets[s] );
			s++;
		}
		else
		{
			break;
		}
		if ( anchor ) { break; }
	}
	out.append( text.bytes + text.offsets[s], text.length - text.offsets[s] );
	lua_pushlstring( L, out.data(), out.size() );
	lua_pushinteger( L, n );
	return 2;
}

const luaL_Reg kFunctions[] =
{
	{ "len", &Len },
	{ "sub", &Sub },
	{ "char", &Char },
	{ "byte", &Byte },
	{ "codepoint", &CodePoint },
	{ "offset", &Offset },
	{ "codes", &Codes },
	{ "upper", &Upper },
	{ "lower", &Lower },
	{ "reverse", &Reverse },
	{ "isvalid", &IsValid },
	{ "find", &Find },
	{ "match", &Match },
	{ "gmatch", &Gmatch },
	{ "gsub", &Gsub },
	{ nullptr, nullptr },
};

} // namespace

int
LuaLibUTF8::Open( lua_State* L )
{
	lua_newtable( L );
	luaL_register( L, nullptr, kFunctions );
	// One character as a pattern of this Lua's string library (%z stands for the zero byte).
	lua_pushliteral( L, "[%z\x01-\x7F\xC2-\xF4][\x80-\xBF]*" );
	lua_setfield( L, -2, "charpattern" );
	return 1;
}

} // namespace Rtt

// Found by the plug-in loader's search of the executable for require "plugin.utf8".
LUMORA_API int
luaopen_plugin_utf8( lua_State* L )
{
	return Rtt::LuaLibUTF8::Open( L );
}
