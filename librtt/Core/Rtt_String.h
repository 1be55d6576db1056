// The engine string: owned or borrowed characters with path operations and hashes,
// the string array, fixed-size number arrays and null-safe C-string helpers.
#ifndef _Rtt_String_H__
#define _Rtt_String_H__

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Types.h"

// ----------------------------------------------------------------------------
// C-string helpers (all accept null pointers)
// ----------------------------------------------------------------------------

// strcmp order; null sorts before any text; two nulls are equal.
int Rtt_StringCompare( const char* a, const char* b );
int Rtt_StringCompareNoCase( const char* a, const char* b );

// False when either argument is null.
bool Rtt_StringEndsWith( const char* text, const char* suffix );
bool Rtt_StringEndsWithNoCase( const char* text, const char* suffix );
bool Rtt_StringStartsWith( const char* text, const char* prefix );

// True for null or "".
bool Rtt_StringIsEmpty( const char* text );

// Checked-heap copy of text (null for null); free with Rtt_FREE.
char* Rtt_StringCopy( Rtt_Allocator* allocator, const char* text );

namespace Rtt
{

// ----------------------------------------------------------------------------
// String
// ----------------------------------------------------------------------------

// The value is the borrowed text when set, else the owned text (null when neither).
// Every change first turns a borrowed value into owned characters, so borrowed text
// is never written or freed.
class String
{
	public:
		static const char kSeparators[]; // "/"

		// FNV-1 hashes of a text (null hashes as the empty text).
		static U32 Hash( const char* text );
		static U64 Hash64( const char* text );

	public:
		String();
		explicit String( Rtt_Allocator* allocator );
		String( Rtt_Allocator* allocator, const char* text );
		explicit String( const char* text );
		String( const String& other );
		String( String&& other ) noexcept;
		String& operator=( const String& other );
		String& operator=( String&& other ) noexcept;
		~String();

	public:
		// Borrowed text when set, else owned text, else null.
		const char* GetString() const { return fBorrowed ? fBorrowed : fOwned; }
		bool IsEmpty() const;
		bool IsSet() const { return GetString() != nullptr; }
		size_t GetLength() const;
		Rtt_Allocator* GetAllocator() const { return fAllocator; }

		// Drops the borrowed pointer, frees the owned characters and keeps a copy of text
		// (null leaves the String unset). Setting the String's own owned buffer keeps it.
		void Set( const char* text );

		// Refers to text without copying it; the caller keeps it alive while it is the value.
		void SetReference( const char* text );

		// Appends text (null appends nothing; an unset String counts as empty).
		void Append( const char* text );
		void Append( const String& other ) { Append( other.GetString() ); }

		// Drops the value and answers an owned buffer of length + 1 characters for the
		// caller to fill; the last one is set to NUL.
		char* Reserve( size_t length );

		// Path operations with the separator set "/".
		void AppendPathComponent( const char* text );
		void AppendPathSeparator();
		void RemoveLastPathComponent();
		// The text after the last separator (trailing separators are trimmed first); the whole
		// text when there is none; null for an empty or unset String.
		const char* GetLastPathComponent();
		void TrimTrailingSeparators() { TrimRight( kSeparators ); }

		// Remove the leading / trailing / both runs of characters occurring in set. A null or
		// empty set changes nothing; removing every character leaves an owned empty string.
		void TrimLeft( const char* set );
		void TrimRight( const char* set );
		void Trim( const char* set );

		// 32-bit and 64-bit FNV-1 of the value (bytes sign-extended).
		U32 Hash() const { return Hash( GetString() ); }
		U64 Hash64() const { return Hash64( GetString() ); }

		bool operator==( const String& other ) const { return 0 == Rtt_StringCompare( GetString(), other.GetString() ); }
		bool operator!=( const String& other ) const { return ! ( *this == other ); }

	private:
		// Turns a borrowed value into owned characters.
		void Materialize();
		void FreeOwned();

	private:
		char* fOwned;
		const char* fBorrowed;
		Rtt_Allocator* fAllocator;
		const char* fSeparators;
};

// ----------------------------------------------------------------------------
// Array of Strings of a fixed count
// ----------------------------------------------------------------------------

class StringArray
{
	public:
		explicit StringArray( Rtt_Allocator* allocator = nullptr );
		StringArray( const StringArray& ) = delete;
		StringArray& operator=( const StringArray& ) = delete;
		~StringArray();

	public:
		// Replaces the contents with count empty Strings.
		void Reserve( S32 count );
		// Copies text into element index; ignored when index is out of range.
		void SetElement( S32 index, const char* text );
		// The element's value; null when out of range.
		const char* GetElement( S32 index ) const;
		S32 GetLength() const { return fCount; }
		void Empty();

	private:
		S32 fCount;
		String* fElements;
		Rtt_Allocator* fAllocator;
};

// ----------------------------------------------------------------------------
// Fixed-size number arrays (32-bit and 16-bit elements)
// ----------------------------------------------------------------------------

template < typename T >
class FixedArray
{
	public:
		// count elements, all set to value.
		FixedArray( Rtt_Allocator* allocator, U32 count, T value )
		:	fCount( count ),
			fElements( static_cast< T* >( Rtt_Malloc( allocator, Rtt_CheckedMultiply( count, sizeof( T ) ) ) ) ),
			fAllocator( allocator )
		{
			for ( U32 i = 0; i < count; i++ ) { fElements[i] = value; }
		}
		FixedArray( const FixedArray& ) = delete;
		FixedArray& operator=( const FixedArray& ) = delete;
		~FixedArray() { Rtt_Free( fAllocator, fElements ); }

	public:
		U32 Count() const { return fCount; }
		bool IsValidIndex( U32 index ) const { return index < fCount; }
		// Address of element index; null when out of range.
		T* At( U32 index ) { return index < fCount ? fElements + index : nullptr; }
		const T* At( U32 index ) const { return index < fCount ? fElements + index : nullptr; }

	private:
		U32 fCount;
		T* fElements;
		Rtt_Allocator* fAllocator;
};

typedef FixedArray< U32 > U32Array;
typedef FixedArray< U16 > U16Array;

} // namespace Rtt

#endif // _Rtt_String_H__
