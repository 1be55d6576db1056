/*
 * Implements a string whose value is either borrowed or owned, along with null-safe C-string
 * helpers and an array of such strings. Reads go through GetString, where borrowed text takes
 * precedence, while edits such as appending and trimming first call Materialize and then work on
 * fOwned. Edits that need a new buffer fill it before freeing the old one. The path operations are
 * built from trimming and appending, so they keep the same ownership rules.
 */
#include "Core/Rtt_String.h"

#include <cstring>
#include <strings.h>
#include <utility>

// ----------------------------------------------------------------------------
// C-string helpers
// ----------------------------------------------------------------------------

int Rtt_StringCompare( const char* a, const char* b )
{
	if ( a && b ) { return strcmp( a, b ); }
	if ( a ) { return 1; }
	return b ? -1 : 0;
}

int Rtt_StringCompareNoCase( const char* a, const char* b )
{
	if ( a && b ) { return strcasecmp( a, b ); }
	if ( a ) { return 1; }
	return b ? -1 : 0;
}

namespace
{

// Where suffix would start in text, or null when text is shorter or either is null.
const char* SuffixStart( const char* text, const char* suffix )
{
	if ( ! text || ! suffix ) { return nullptr; }
	size_t n = strlen( text );
	size_t m = strlen( suffix );
	// The length test keeps n - m from wrapping below zero. For "a.png" and ".png" the start is 5
	// - 4 = 1; an empty suffix yields the terminator, so it matches any non-null text.
	return m <= n ? text + ( n - m ) : nullptr;
}

} // namespace

bool Rtt_StringEndsWith( const char* text, const char* suffix )
{
	const char* start = SuffixStart( text, suffix );
	return start && 0 == strcmp( start, suffix );
}

bool Rtt_StringEndsWithNoCase( const char* text, const char* suffix )
{
	const char* start = SuffixStart( text, suffix );
	return start && 0 == strcasecmp( start, suffix );
}

bool Rtt_StringStartsWith( const char* text, const char* prefix )
{
	// A text shorter than the prefix fails at its own terminator, and an empty prefix matches any
	// non-null text.
	return text && prefix && 0 == strncmp( text, prefix, strlen( prefix ) );
}

bool Rtt_StringIsEmpty( const char* text )
{
	return ! text || '\0' == *text;
}

char* Rtt_StringCopy( Rtt_Allocator* allocator, const char* text )
{
	if ( ! text ) { return nullptr; }
	size_t n = strlen( text );
	char* copy = static_cast< char* >( Rtt_Malloc( allocator, n + 1 ) );
	memcpy( copy, text, n + 1 );
	return copy;
}

namespace Rtt
{

namespace
{

// A new owned buffer holding n characters of text followed by NUL.
char* CopyN( Rtt_Allocator* allocator, const char* text, size_t n )
{
	char* copy = static_cast< char* >( Rtt_Malloc( allocator, n + 1 ) );
	if ( n ) { memcpy( copy, text, n ); }
	// The source need not end at n, which lets TrimRight copy just the front part of a string.
	copy[n] = '\0';
	return copy;
}

bool InSet( char c, const char* set )
{
	// strchr also finds the set's terminator, so NUL must be excluded or TrimLeft would run past
	// the end of the text.
	return c != '\0' && strchr( set, c ) != nullptr;
}

} // namespace

// ----------------------------------------------------------------------------
// String
// ----------------------------------------------------------------------------

const char String::kSeparators[] = "/";

namespace
{

// FNV-1 over the bytes of text, each byte sign-extended to the hash width
// (0xE9 mixes in as 0xFFFFFFE9 for 32 bits).
template < typename H, typename SignedH >
H Fnv1( const char* text, H offset, H prime )
{
	H h = offset;
	for ( const char* p = text; p && *p; ++p )
	{
		// Multiplying before the XOR is what makes this FNV-1 rather than FNV-1a. The signed char
		// cast gives the same hash whether plain char is signed or not.
		h = ( h * prime ) ^ (H)(SignedH)(signed char)*p;
	}
	return h;
}

} // namespace

U32 String::Hash( const char* text )
{
	return Fnv1< U32, S32 >( text, 0x811C9DC5u, 16777619u );
}

U64 String::Hash64( const char* text )
{
	return Fnv1< U64, S64 >( text, 0xCBF29CE484222325ull, 0x100000001B3ull );
}

String::String()
:	fOwned( nullptr ), fBorrowed( nullptr ), fAllocator( nullptr ), fSeparators( kSeparators )
{
}

String::String( Rtt_Allocator* allocator )
:	fOwned( nullptr ), fBorrowed( nullptr ), fAllocator( allocator ), fSeparators( kSeparators )
{
}

String::String( Rtt_Allocator* allocator, const char* text )
:	fOwned( Rtt_StringCopy( allocator, text ) ), fBorrowed( nullptr ), fAllocator( allocator ), fSeparators( kSeparators )
{
}

String::String( const char* text )
:	String( nullptr, text )
{
}

String::String( const String& other )
:	fOwned( Rtt_StringCopy( other.fAllocator, other.GetString() ) ),
	fBorrowed( nullptr ),
	fAllocator( other.fAllocator ),
	fSeparators( kSeparators )
{
}

String::String( String&& other ) noexcept
:	fOwned( other.fOwned ), fBorrowed( other.fBorrowed ), fAllocator( other.fAllocator ), fSeparators( kSeparators )
{
	// Clearing both pointers leaves other unset, so only one String frees the buffer.
	other.fOwned = nullptr;
	other.fBorrowed = nullptr;
}

String& String::operator=( const String& other )
{
	// Copy assignment keeps this String's own allocator, unlike move assignment.
	if ( this != &other ) { Set( other.GetString() ); }
	return *this;
}

String& String::operator=( String&& other ) noexcept
{
	if ( this != &other )
	{
		FreeOwned();
		fOwned = other.fOwned;
		fBorrowed = other.fBorrowed;
		// The allocator travels with the buffer, which must later be freed through it. FreeOwned
		// has already used the old one above.
		fAllocator = other.fAllocator;
		other.fOwned = nullptr;
		other.fBorrowed = nullptr;
	}
	return *this;
}

String::~String()
{
	FreeOwned();
}

void String::FreeOwned()
{
	Rtt_Free( fAllocator, fOwned );
	fOwned = nullptr;
}

void String::Materialize()
{
	if ( fBorrowed )
	{
		char* copy = Rtt_StringCopy( fAllocator, fBorrowed );
		FreeOwned();
		fOwned = copy;
		fBorrowed = nullptr;
	}
}

bool String::IsEmpty() const
{
	return Rtt_StringIsEmpty( GetString() );
}

size_t String::GetLength() const
{
	const char* s = GetString();
	return s ? strlen( s ) : 0;
}

void String::Set( const char* text )
{
	fBorrowed = nullptr;
	// Also covers null given to a String that owns nothing.
	if ( text == fOwned ) { return; }
	// Copy before freeing: text may point inside the owned buffer.
	char* copy = Rtt_StringCopy( fAllocator, text );
	FreeOwned();
	fOwned = copy;
}

void String::SetReference( const char* text )
{
	FreeOwned();
	fBorrowed = text;
}

void String::Append( const char* text )
{
	if ( ! text ) { return; }
	Materialize();
	size_t n = fOwned ? strlen( fOwned ) : 0;
	size_t m = strlen( text );
	// For "ab" plus "cd" this is 2 + 2 + 1 = 5 bytes; the terminator arrives with the m + 1 bytes
	// of text.
	char* buffer = static_cast< char* >( Rtt_Malloc( fAllocator, n + m + 1 ) );
	if ( n ) { memcpy( buffer, fOwned, n ); }
	memcpy( buffer + n, text, m + 1 ); // text may lie in fOwned: copied before it is freed
	FreeOwned();
	fOwned = buffer;
}

char* String::Reserve( size_t length )
{
	fBorrowed = nullptr;
	FreeOwned();
	fOwned = static_cast< char* >( Rtt_Malloc( fAllocator, length + 1 ) );
	// The leading NUL makes the value read as empty until the caller fills the buffer.
	fOwned[0] = '\0';
	fOwned[length] = '\0';
	return fOwned;
}

void String::AppendPathComponent( const char* text )
{
	if ( ! text ) { return; }
	Materialize();
	// An empty value takes the text as it is, so "a" does not become "/a".
	if ( Rtt_StringIsEmpty( fOwned ) )
	{
		Set( text );
		return;
	}

	// The value has at least one character here, so the index cannot wrap.
	bool endsWithSeparator = InSet( fOwned[strlen( fOwned ) - 1], fSeparators );
	bool startsWithSeparator = InSet( text[0], fSeparators );
	// The three branches leave one separator at the joint: "a" and "b", "a/" and "/b", and "a/"
	// and "b" all give "a/b".
	if ( ! endsWithSeparator && ! startsWithSeparator )
	{
		// Append the separator and the text in one step (an empty text adds just "/").
		size_t n = strlen( fOwned );
		size_t m = strlen( text );
		char* buffer = static_cast< char* >( Rtt_Malloc( fAllocator, n + 1 + m + 1 ) );
		memcpy( buffer, fOwned, n );
		buffer[n] = '/';
		memcpy( buffer + n + 1, text, m + 1 );
		FreeOwned();
		fOwned = buffer;
	}
	else if ( endsWithSeparator && startsWithSeparator )
	{
		TrimRight( fSeparators );
		Append( text );
	}
	else
	{
		Append( text );
	}
}

void String::AppendPathSeparator()
{
	// An empty text never starts with a separator, so "a" becomes "a/" while "a/" stays unchanged.
	AppendPathComponent( "" );
}

void String::RemoveLastPathComponent()
{
	// Trimming first makes "a/b/" lose "b" rather than just its final slash.
	TrimTrailingSeparators();
	Materialize();
	if ( ! fOwned ) { return; }
	char* last = nullptr;
	for ( char* p = fOwned; *p; ++p )
	{
		if ( InSet( *p, fSeparators ) ) { last = p; }
	}
	// Cuts at the last separator, dropping it too: "a/b" becomes "a" and "/a" becomes "". Without
	// a separator the text stays whole.
	if ( last ) { *last = '\0'; }
}

const char* String::GetLastPathComponent()
{
	// This changes the String: trailing separators are gone afterwards and a borrowed value
	// becomes owned. The pointer returned lies inside that buffer, so it is good only until the
	// value is next replaced or freed.
	TrimTrailingSeparators();
	const char* s = GetString();
	if ( Rtt_StringIsEmpty( s ) ) { return nullptr; }
	const char* result = s;
	for ( const char* p = s; *p; ++p )
	{
		if ( InSet( *p, fSeparators ) ) { result = p + 1; }
	}
	return result;
}

void String::TrimLeft( const char* set )
{
	// The IsSet test ensures fOwned is not null once Materialize has run.
	if ( Rtt_StringIsEmpty( set ) || ! IsSet() ) { return; }
	Materialize();
	const char* p = fOwned;
	while ( InSet( *p, set ) ) { ++p; }
	if ( p == fOwned ) { return; }
	// The remainder is copied because fOwned must keep pointing at the start of its allocation to
	// be freed.
	char* rest = CopyN( fAllocator, p, strlen( p ) );
	FreeOwned();
	fOwned = rest;
}

void String::TrimRight( const char* set )
{
	if ( Rtt_StringIsEmpty( set ) || ! IsSet() ) { return; }
	Materialize();
	size_t n = strlen( fOwned );
	size_t kept = n;
	// The kept > 0 test stops the scan when every character is in the set: "//" ends with kept 0
	// and becomes "".
	while ( kept > 0 && InSet( fOwned[kept - 1], set ) ) { --kept; }
	if ( kept == n ) { return; }
	char* rest = CopyN( fAllocator, fOwned, kept );
	FreeOwned();
	fOwned = rest;
}

void String::Trim( const char* set )
{
	TrimRight( set );
	TrimLeft( set );
}

// ----------------------------------------------------------------------------
// StringArray
// ----------------------------------------------------------------------------

StringArray::StringArray( Rtt_Allocator* allocator )
:	fCount( 0 ), fElements( nullptr ), fAllocator( allocator )
{
}

StringArray::~StringArray()
{
	Empty();
}

void StringArray::Empty()
{
	// Runs each element's destructor, which frees its characters; delete[] accepts null, so
	// emptying twice is harmless.
	delete[] fElements;
	fElements = nullptr;
	fCount = 0;
}

void StringArray::Reserve( S32 count )
{
	Empty();
	if ( count <= 0 ) { return; }
	fElements = new String[count];
	// new String[count] can only use the default constructor, which sets a null allocator. Move
	// assignment then gives each element the array's allocator, so later SetElement calls allocate
	// through it.
	for ( S32 i = 0; i < count; i++ ) { fElements[i] = String( fAllocator ); }
	fCount = count;
}

void StringArray::SetElement( S32 index, const char* text )
{
	if ( index < 0 || index >= fCount ) { return; }
	fElements[index].Set( text );
}

const char* StringArray::GetElement( S32 index ) const
{
	if ( index < 0 || index >= fCount ) { return nullptr; }
	// Null here can also mean an element within range that was never set.
	return fElements[index].GetString();
}

} // namespace Rtt
