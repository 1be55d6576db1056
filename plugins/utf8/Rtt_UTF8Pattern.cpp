/*
 * Matches a pattern against a subject by backtracking over code points, in the way of Lua's own
 * string matcher. Match resets the state and enters DoMatch, which walks plain items in a loop and
 * recurses for captures, repetitions and optional items. The expand and capture helpers hand the
 * rest of the pattern back to DoMatch, so an index they return is the end of the whole match,
 * while -1 makes the caller try its next alternative. ClassEnd checks that an item is complete
 * before SingleMatch and MatchBracketClass read it without bounds tests. A malformed pattern
 * raises a Lua error, which does not return.
 */
#include "Rtt_UTF8Pattern.h"

#include <lua.hpp>
#include <utf8proc.h>

#include <cctype>
#include <initializer_list>

namespace Rtt
{

namespace
{

const uint32_t kEscape = '%';
const int kMaxDepth = 200; // nested calls of the matcher before the pattern is "too complex"

bool
IsCategory( uint32_t c, std::initializer_list< utf8proc_category_t > categories )
{
	utf8proc_category_t category = utf8proc_category( static_cast< utf8proc_int32_t >( c ) );
	for ( utf8proc_category_t k : categories ) { if ( k == category ) { return true; } }
	return false;
}

} // namespace

UTF8Pattern::UTF8Pattern( lua_State* L, const uint32_t* subject, size_t subjectLength,
	const uint32_t* pattern, size_t patternLength )
:	fL( L ),
	fSubject( subject ),
	fSubjectLength( subjectLength ),
	fPattern( pattern ),
	fPatternLength( patternLength ),
	fLevel( 0 ),
	fDepth( 0 ),
	fCapture()
{
}

ptrdiff_t
UTF8Pattern::Match( size_t s, size_t p )
{
	// A successful match leaves its captures in place for GetCapture, so the level has to be
	// cleared before the next attempt.
	fLevel = 0;
	fDepth = 0;
	return DoMatch( s, p );
}

bool
UTF8Pattern::MatchClass( uint32_t c, uint32_t cl )
{
	bool result;
	bool ascii = c < 0x80;
	int ch = static_cast< int >( c );
	// The C library's character functions accept only unsigned char values and EOF, so a cl beyond
	// ASCII is switched on as 0 and reaches the default. That case returns before the inversion at
	// the end: %. is a literal dot.
	switch ( cl < 0x80 ? tolower( static_cast< int >( cl ) ) : 0 )
	{
		case 'a':
			result = ascii ? 0 != isalpha( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL,
				UTF8PROC_CATEGORY_LT, UTF8PROC_CATEGORY_LM, UTF8PROC_CATEGORY_LO } );
			break;
		case 'c': result = ascii ? 0 != iscntrl( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_CC } ); break;
		case 'd': result = ascii ? 0 != isdigit( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_ND } ); break;
		case 'g': // printable, not a space
			result = ascii ? 0 != isgraph( ch ) : ! IsCategory( c, { UTF8PROC_CATEGORY_CC, UTF8PROC_CATEGORY_CF,
				UTF8PROC_CATEGORY_CS, UTF8PROC_CATEGORY_CO, UTF8PROC_CATEGORY_CN, UTF8PROC_CATEGORY_ZS,
				UTF8PROC_CATEGORY_ZL, UTF8PROC_CATEGORY_ZP } );
			break;
		case 'l': result = ascii ? 0 != islower( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_LL } ); break;
		case 'u': result = ascii ? 0 != isupper( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_LU } ); break;
		case 'p':
			// The symbol categories are not listed, so U+20AC (category Sc) is not %p, whereas an
			// ASCII '$' is one by ispunct in the C locale.
			result = ascii ? 0 != ispunct( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_PC, UTF8PROC_CATEGORY_PD,
				UTF8PROC_CATEGORY_PS, UTF8PROC_CATEGORY_PE, UTF8PROC_CATEGORY_PI, UTF8PROC_CATEGORY_PF,
				UTF8PROC_CATEGORY_PO } );
			break;
		case 's':
			result = ascii ? 0 != isspace( ch ) : IsCategory( c, { UTF8PROC_CATEGORY_ZS, UTF8PROC_CATEGORY_ZL,
				UTF8PROC_CATEGORY_ZP } );
			break;
		case 'w': result = MatchClass( c, 'a' ) || MatchClass( c, 'd' ); break;
		case 'x': result = ascii && 0 != isxdigit( ch ); break;
		case 'z': result = 0 == c; break;
		default: return cl == c;
	}
	return ( cl < 0x80 && isupper( static_cast< int >( cl ) ) ) ? ! result : result;
}

// Answers the index just past the single item at p, where a quantifier may stand. For "%d+" at 0
// it gives 2, for "[a-z]*" it gives 5.
size_t
UTF8Pattern::ClassEnd( size_t p ) const
{
	uint32_t c = fPattern[p++];
	if ( kEscape == c )
	{
		if ( p >= fPatternLength ) { luaL_error( fL, "malformed pattern (ends with '%%')" ); }
		return p + 1;
	}
	if ( '[' == c )
	{
		if ( p < fPatternLength && '^' == fPattern[p] ) { p++; }
		// The body runs before the first test for ']', so a ']' directly after '[' or "[^" is a
		// member: "[]]" ends at 3. Running out of pattern keeps the loop going, so that the error
		// is raised.
		do // look for a ']'
		{
			if ( p >= fPatternLength ) { luaL_error( fL, "malformed pattern (missing ']')" ); }
			c = fPattern[p++];
			if ( kEscape == c && p < fPatternLength ) { p++; } // skip escapes (e.g. '%]')
		} while ( p >= fPatternLength || ']' != fPattern[p] );
		return p + 1;
	}
	return p;
}

// p at the '[' of a set, ec at its ']'.
bool
UTF8Pattern::MatchBracketClass( uint32_t c, size_t p, size_t ec ) const
{
	bool sig = true;
	if ( '^' == fPattern[p + 1] )
	{
		sig = false;
		p++; // skip the '^'
	}
	// A '-' forms a range only with a member on both sides before ec. In "[a-]" ec is 3, so p + 2
	// < ec fails at the 'a', and both 'a' and '-' are compared literally.
	while ( ++p < ec )
	{
		if ( kEscape == fPattern[p] )
		{
			p++;
			if ( MatchClass( c, fPattern[p] ) ) { return sig; }
		}
		else if ( p + 2 < ec && '-' == fPattern[p + 1] )
		{
			if ( fPattern[p] <= c && c <= fPattern[p + 2] ) { return sig; }
			p += 2;
		}
		else if ( fPattern[p] == c )
		{
			return sig;
		}
	}
	return ! sig;
}

bool
UTF8Pattern::SingleMatch( uint32_t c, size_t p, size_t ep ) const
{
	switch ( fPattern[p] )
	{
		case '.': return true;
		case kEscape: return MatchClass( c, fPattern[p + 1] );
		case '[': return MatchBracketClass( c, p, ep - 1 );
		default: return fPattern[p] == c;
	}
}

// p is at the two delimiters after "%b". With "()" on "(a(b)c)" the count goes 1, 2, 1, 0 and the
// answer is 7. The closer is tested first, so with equal delimiters the next occurrence ends the
// match.
ptrdiff_t
UTF8Pattern::MatchBalance( size_t s, size_t p ) const
{
	if ( p + 1 >= fPatternLength ) { luaL_error( fL, "malformed pattern (missing arguments to '%%b')" ); }
	if ( s >= fSubjectLength || fSubject[s] != fPattern[p] ) { return -1; }
	uint32_t b = fPattern[p], e = fPattern[p + 1];
	int cont = 1;
	while ( ++s < fSubjectLength )
	{
		if ( fSubject[s] == e )
		{
			if ( 0 == --cont ) { return static_cast< ptrdiff_t >( s + 1 ); }
		}
		else if ( fSubject[s] == b )
		{
			cont++;
		}
	}
	return -1;
}

// Greedy repetition: counts how far the item matches, then gives back one character at a time
// until the rest matches. For "a*ab" on "aaab", i starts at 3 and the rest succeeds at i = 2.
ptrdiff_t
UTF8Pattern::MaxExpand( size_t s, size_t p, size_t ep )
{
	size_t i = 0;
	while ( s + i < fSubjectLength && SingleMatch( fSubject[s + i], p, ep ) ) { i++; }
	// Try with the most repetitions, then one fewer each time.
	for ( ;; )
	{
		ptrdiff_t res = DoMatch( s + i, ep + 1 );
		if ( res >= 0 ) { return res; }
		if ( 0 == i ) { return -1; }
		i--;
	}
}

// Lazy repetition: tries the rest of the pattern first and consumes one more character only when
// that fails.
ptrdiff_t
UTF8Pattern::MinExpand( size_t s, size_t p, size_t ep )
{
	for ( ;; )
	{
		ptrdiff_t res = DoMatch( s, ep + 1 );
		if ( res >= 0 ) { return res; }
		if ( s < fSubjectLength && SingleMatch( fSubject[s], p, ep ) ) { s++; } else { return -1; }
	}
}

// The level must be raised before the recursion so that the rest of the pattern can close or refer
// to this capture. A what of -1 marks it as still open.
ptrdiff_t
UTF8Pattern::StartCapture( size_t s, size_t p, ptrdiff_t what )
{
	if ( fLevel >= kMaxCaptures ) { luaL_error( fL, "too many captures" ); }
	fCapture[fLevel].start = s;
	fCapture[fLevel].length = what;
	fLevel++;
	ptrdiff_t res = DoMatch( s, p );
	if ( res < 0 ) { fLevel--; } // undo the capture
	return res;
}

// Searches from the newest capture down, so ')' closes the innermost open one. Position captures
// hold -2 and are passed over.
int
UTF8Pattern::CaptureToClose() const
{
	int level = fLevel;
	for ( level--; level >= 0; level-- )
	{
		if ( -1 == fCapture[level].length ) { return level; }
	}
	return luaL_error( fL, "invalid pattern capture" );
}

ptrdiff_t
UTF8Pattern::EndCapture( size_t s, size_t p )
{
	int l = CaptureToClose();
	fCapture[l].length = static_cast< ptrdiff_t >( s - fCapture[l].start );
	ptrdiff_t res = DoMatch( s, p );
	if ( res < 0 ) { fCapture[l].length = -1; } // undo the capture
	return res;
}

int
UTF8Pattern::CheckCapture( uint32_t l ) const
{
	int level = static_cast< int >( l ) - '1';
	// Refuses %0, captures not yet begun and captures still open, as in "(a%1)".
	if ( l < '1' || level >= fLevel || -1 == fCapture[level].length )
	{
		return luaL_error( fL, "invalid capture index" );
	}
	return level;
}

ptrdiff_t
UTF8Pattern::MatchCapture( size_t s, uint32_t l )
{
	int level = CheckCapture( l );
	// A position capture's -2 becomes a huge size_t here, so the length test below fails the
	// match.
	size_t length = static_cast< size_t >( fCapture[level].length );
	if ( fSubjectLength - s < length ) { return -1; }
	for ( size_t i = 0; i < length; i++ )
	{
		if ( fSubject[fCapture[level].start + i] != fSubject[s + i] ) { return -1; }
	}
	return static_cast< ptrdiff_t >( s + length );
}

ptrdiff_t
UTF8Pattern::DoMatch( size_t s, size_t p )
{
	// Only nested calls count towards the limit; plain items are consumed by the loop at the same
	// depth. The guard lowers the count on each return.
	if ( ++fDepth > kMaxDepth ) { luaL_error( fL, "pattern too complex" ); }
	struct DepthGuard { int& d; ~DepthGuard() { d--; } } guard{ fDepth };
	for ( ;; )
	{
		if ( p >= fPatternLength ) { return static_cast< ptrdiff_t >( s ); } // end of pattern
		switch ( fPattern[p] )
		{
			case '(':
				if ( p + 1 < fPatternLength && ')' == fPattern[p + 1] ) { return StartCapture( s, p + 2, kPositionCapture ); }
				return StartCapture( s, p + 1, -1 );
			case ')':
				return EndCapture( s, p + 1 );
			case kEscape:
				if ( p + 1 < fPatternLength && 'b' == fPattern[p + 1] )
				{
					ptrdiff_t r = MatchBalance( s, p + 2 );
					if ( r < 0 ) { return -1; }
					s = static_cast< size_t >( r );
					p += 4;
					continue;
				}
				if ( p + 1 < fPatternLength && 'f' == fPattern[p + 1] )
				{
					p += 2;
					if ( p >= fPatternLength || '[' != fPattern[p] ) { luaL_error( fL, "missing '[' after '%%f' in pattern" ); }
					size_t ep = ClassEnd( p );
					// Both ends of the subject count as code point 0, so "%f[%w]" can match at the
					// start of a word that opens the subject. The test consumes no subject
					// characters.
					uint32_t previous = ( 0 == s ) ? 0 : fSubject[s - 1];
					uint32_t current = ( s < fSubjectLength ) ? fSubject[s] : 0;
					if ( MatchBracketClass( previous, p, ep - 1 ) || ! MatchBracketClass( current, p, ep - 1 ) ) { return -1; }
					p = ep;
					continue;
				}
				if ( p + 1 < fPatternLength && fPattern[p + 1] < 0x80 && isdigit( static_cast< int >( fPattern[p + 1] ) ) )
				{
					ptrdiff_t r = MatchCapture( s, fPattern[p + 1] );
					if ( r < 0 ) { return -1; }
					s = static_cast< size_t >( r );
					p += 2;
					continue;
				}
				break;
			case '$':
				// '$' is an anchor only as the last pattern element; elsewhere it is matched as an
				// ordinary character below.
				if ( p + 1 == fPatternLength ) { return ( s == fSubjectLength ) ? static_cast< ptrdiff_t >( s ) : -1; }
				break;
			default:
				break;
		}
		size_t ep = ClassEnd( p );
		bool m = s < fSubjectLength && SingleMatch( fSubject[s], p, ep );
		uint32_t next = ( ep < fPatternLength ) ? fPattern[ep] : 0;
		switch ( next )
		{
			case '?':
			{
				if ( m )
				{
					// Tries with the item first; if the rest then fails, the loop goes on from the
					// same s without it.
					ptrdiff_t res = DoMatch( s + 1, ep + 1 );
					if ( res >= 0 ) { return res; }
				}
				p = ep + 1;
				continue;
			}
			case '*': return MaxExpand( s, p, ep );
			// The required first repetition is already matched by m, so the expansion starts at s
			// + 1 and may add none.
			case '+': return m ? MaxExpand( s + 1, p, ep ) : -1;
			case '-': return MinExpand( s, p, ep );
			default:
				if ( ! m ) { return -1; }
				s++;
				p = ep;
				continue;
		}
	}
}

} // namespace Rtt
