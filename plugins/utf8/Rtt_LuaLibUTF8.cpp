#include "Rtt_LuaLibUTF8.h"

#include "Rtt_UTF8Decode.h"
#include "Rtt_UTF8Grapheme.h"
#include "Rtt_UTF8Pattern.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraExport.h"

#include <lua.hpp>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Rtt
{

namespace
{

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
	if ( text.Decode( s, length ) != length ) { luaL_error( L, kUTF8Invalid ); }
}

// The decoded forms of the strings used last. Games call these functions over and over on
// one text (a gmatch loop, find from a moving position, sub character by character), so a
// text is decoded once rather than at every call. Each entry keeps its string alive through
// a registry reference, so the characters it points at cannot move or be reused. An entry
// in use is pinned: Lua code that runs meanwhile (a gsub replacement function, a __gc
// metamethod) cannot replace it under the caller.
const char kDecodeCacheType[] = "plugin.utf8 decode cache";

struct DecodeCache
{
	struct Entry
	{
		int ref = LUA_NOREF;
		size_t fault = 0; // the byte index of the first malformed character, or the length
		unsigned long lastUse = 0;
		int pins = 0;
		Text text;
	};
	enum { kEntries = 4 };
	Entry entries[kEntries];
	unsigned long clock = 0;

	static int Gc( lua_State* L )
	{
		// Another kind's userdata given this metatable is left alone.
		if ( DecodeCache* cache = static_cast< DecodeCache* >( Lua::FinalizedKind( L, kDecodeCacheType ) ) ) { cache->~DecodeCache(); }
		return 0;
	}
};

// The decoded text of a string argument, pinned in the cache while the handle lives (or
// decoded privately when every entry is pinned).
class CachedText
{
	public:
		// The string at index through the cache at cacheIndex (upvalue 1 of the library's
		// functions); raises for malformed UTF-8.
		CachedText( lua_State* L, int index, int cacheIndex = lua_upvalueindex( 1 ) )
		{
			size_t length = 0;
			const char* s = luaL_checklstring( L, index, &length );
			DecodeCache* cache = static_cast< DecodeCache* >( Lua::CheckKind( L, cacheIndex, kDecodeCacheType ) );
			size_t fault = 0;
			for ( DecodeCache::Entry& e : cache->entries )
			{
				if ( e.ref != LUA_NOREF && e.text.bytes == s && e.text.length == length ) { fEntry = &e; break; }
			}
			if ( ! fEntry )
			{
				for ( DecodeCache::Entry& e : cache->entries )
				{
					if ( 0 == e.pins && ( ! fEntry || e.lastUse < fEntry->lastUse ) ) { fEntry = &e; }
				}
				if ( fEntry )
				{
					luaL_unref( L, LUA_REGISTRYINDEX, fEntry->ref );
					fEntry->ref = LUA_NOREF;
					fEntry->fault = fEntry->text.Decode( s, length );
					lua_pushvalue( L, index );
					fEntry->ref = luaL_ref( L, LUA_REGISTRYINDEX );
				}
			}
			if ( fEntry )
			{
				fEntry->lastUse = ++cache->clock;
				++fEntry->pins;
				fText = &fEntry->text;
				fault = fEntry->fault;
			}
			else
			{
				fault = fOwn.Decode( s, length );
				fText = &fOwn;
			}
			if ( fault != length ) { luaL_error( L, kUTF8Invalid ); }
		}
		~CachedText() { if ( fEntry ) { --fEntry->pins; } }
		CachedText( const CachedText& ) = delete;
		CachedText& operator=( const CachedText& ) = delete;

		const Text& Get() const { return *fText; }

	private:
		DecodeCache::Entry* fEntry = nullptr;
		const Text* fText = nullptr;
		Text fOwn;
};

// ----------------------------------------------------------------------------
// Byte-position functions
// ----------------------------------------------------------------------------

// utf8.len( s [, i [, j [, lax]]] ): the characters that start between bytes i and j, or nil
// and the position of the first byte that does not start a well-formed character. With lax
// nothing is checked: a byte and the continuation bytes after it count as one character.
int
Len( lua_State* L )
{
	size_t length = 0;
	const char* s = luaL_checklstring( L, 1, &length );
	lua_Integer i = Relative( OptPosition( L, 2, 1 ), length );
	lua_Integer j = Relative( OptPosition( L, 3, -1 ), length );
	luaL_argcheck( L, 1 <= i && i <= static_cast< lua_Integer >( length ) + 1, 2, "initial position out of string" );
	luaL_argcheck( L, j <= static_cast< lua_Integer >( length ), 3, "final position out of string" );
	bool lax = lua_toboolean( L, 4 );
	size_t at = static_cast< size_t >( i - 1 );
	lua_Integer count = 0;
	while ( static_cast< lua_Integer >( at ) < j )
	{
		if ( lax )
		{
			do { at++; } while ( IsContinuation( s, length, at ) );
			count++;
			continue;
		}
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
	lua_Integer i = Relative( OptPosition( L, 2, 1 ), length );
	lua_Integer j = Relative( OptPosition( L, 3, i ), length );
	luaL_argcheck( L, i >= 1, 2, "out of range" );
	luaL_argcheck( L, j <= static_cast< lua_Integer >( length ), 3, "out of range" );
	if ( i > j ) { return 0; }
	int n = 0;
	size_t at = static_cast< size_t >( i - 1 );
	while ( static_cast< lua_Integer >( at ) < j )
	{
		uint32_t c = 0;
		ptrdiff_t k = DecodeOne( s + at, length - at, c );
		if ( k < 0 ) { return luaL_error( L, kUTF8Invalid ); }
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
	lua_Integer n = CheckPosition( L, 2 );
	lua_Integer i = Relative( OptPosition( L, 3, n >= 0 ? 1 : static_cast< lua_Integer >( length ) + 1 ), length );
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
	lua_Integer previous = ClampPosition( lua_tonumber( L, 2 ) );
	size_t at = 0;
	if ( previous > 0 )
	{
		at = static_cast< size_t >( previous );
		while ( IsContinuation( s, length, at ) ) { at++; }
	}
	if ( at >= length ) { return 0; }
	uint32_t c = 0;
	if ( DecodeOne( s + at, length - at, c ) < 0 ) { return luaL_error( L, kUTF8Invalid ); }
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
	lua_Integer i = Relative( OptPosition( L, iIndex, iDefault ), n );
	lua_Integer j = Relative( OptPosition( L, jIndex, jDefault ), n );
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
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	size_t from = 0, to = 0;
	if ( Range( L, text.Size(), 2, 1, 3, -1, from, to ) ) { text.Push( L, from, to ); } else { lua_pushliteral( L, "" ); }
	return 1;
}

// utf8.byte( s [, i [, j]] ): the code points of the characters i to j (j defaults to i).
int
Byte( lua_State* L )
{
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	lua_Integer i = OptPosition( L, 2, 1 );
	size_t from = 0, to = 0;
	if ( ! Range( L, text.Size(), 2, 1, 3, i, from, to ) ) { return 0; }
	luaL_checkstack( L, static_cast< int >( to - from ), "string slice too long" );
	for ( size_t k = from; k < to; k++ ) { lua_pushinteger( L, static_cast< lua_Integer >( text.codePoints[k] ) ); }
	return static_cast< int >( to - from );
}

int
MapCase( lua_State* L, utf8proc_int32_t ( *map )( utf8proc_int32_t ) )
{
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	std::string out;
	out.reserve( text.length );
	for ( uint32_t c : text.codePoints ) { AppendCodePoint( out, static_cast< uint32_t >( map( static_cast< utf8proc_int32_t >( c ) ) ) ); }
	lua_pushlstring( L, out.data(), out.size() );
	return 1;
}

// The simple (one-to-one) uppercase of UnicodeData. utf8proc departs from it for one
// character: it gives U+00DF (sharp s) the capital U+1E9E, which UnicodeData does not.
utf8proc_int32_t
SimpleUpper( utf8proc_int32_t c )
{
	return 0xDF == c ? c : utf8proc_toupper( c );
}

int Upper( lua_State* L ) { return MapCase( L, &SimpleUpper ); }
int Lower( lua_State* L ) { return MapCase( L, &utf8proc_tolower ); }

// utf8.reverse( s [, lax] ): the characters of s in reverse order, each combining mark still
// after its base; malformed UTF-8 raises unless lax.
int
Reverse( lua_State* L )
{
	if ( lua_toboolean( L, 2 ) )
	{
		// Lax: nothing is checked; a byte and the continuation bytes after it move as one.
		size_t length = 0;
		const char* s = luaL_checklstring( L, 1, &length );
		std::string out;
		out.reserve( length );
		for ( size_t end = length; end > 0; )
		{
			size_t start = end - 1;
			while ( start > 0 && IsContinuation( s, length, start ) ) { start--; }
			out.append( s + start, end - start );
			end = start;
		}
		lua_pushlstring( L, out.data(), out.size() );
		return 1;
	}
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	// Grapheme clusters keep their order inside: a combining mark stays after its base.
	std::string out( text.length, '\0' );
	size_t end = text.length;
	size_t clusterStart = 0;
	GraphemeBreaks breaks;
	for ( size_t k = 1; k <= text.Size(); k++ )
	{
		bool boundary = k == text.Size() || breaks.IsBreak( text.codePoints[k - 1], text.codePoints[k] );
		if ( ! boundary ) { continue; }
		size_t from = text.offsets[clusterStart];
		size_t bytes = text.offsets[k] - from;
		end -= bytes;
		memcpy( &out[end], text.bytes + from, bytes );
		clusterStart = k;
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
	Text pattern;
	CheckText( L, 2, pattern );
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	lua_Integer init = Relative( OptPosition( L, 3, 1 ), text.Size() );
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
		size_t from = text.offsets[start];
		const void* found = memmem( text.bytes + from, text.length - from, pattern.bytes, pattern.length );
		if ( ! found )
		{
			lua_pushnil( L );
			return 1;
		}
		size_t at = static_cast< size_t >( static_cast< const char* >( found ) - text.bytes );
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
	Text pattern;
	CheckText( L, lua_upvalueindex( 2 ), pattern );
	CachedText cached( L, lua_upvalueindex( 1 ), lua_upvalueindex( 4 ) );
	const Text& text = cached.Get();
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
	Text pattern;
	CheckText( L, 2, pattern );
	CachedText checked( L, 1 ); // a malformed text is refused now, and the loop starts decoded
	lua_settop( L, 2 );
	lua_pushinteger( L, 0 );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_pushcclosure( L, &GmatchNext, 4 );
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
				if ( '%' != r[i] )
				{
					out.push_back( r[i] );
					continue;
				}
				char d = i + 1 < length ? r[++i] : '\0';
				if ( '%' == d )
				{
					out.push_back( d );
					continue;
				}
				if ( d < '0' || d > '9' ) { luaL_error( L, "invalid use of '%%' in replacement string" ); }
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
	Text pattern;
	CheckText( L, 2, pattern );
	CachedText cached( L, 1 );
	const Text& text = cached.Get();
	int tr = lua_type( L, 3 );
	luaL_argcheck( L, LUA_TNUMBER == tr || LUA_TSTRING == tr || LUA_TFUNCTION == tr || LUA_TTABLE == tr, 3,
		"string/function/table expected" );
	lua_Integer maxN = OptPosition( L, 4, static_cast< lua_Integer >( text.Size() ) + 1 );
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
	new ( Lua::NewUserdata( L, sizeof( DecodeCache ), kDecodeCacheType ) ) DecodeCache();
	luaL_newmetatable( L, kDecodeCacheType );
	lua_pushcfunction( L, &DecodeCache::Gc );
	lua_setfield( L, -2, "__gc" );
	lua_setmetatable( L, -2 );
	luaL_openlib( L, nullptr, kFunctions, 1 );
	RegisterUTF8Extras( L );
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
