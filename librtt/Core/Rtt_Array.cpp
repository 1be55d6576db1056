/*
 * Implements growable arrays in two layers: free functions that manage a raw buffer described by
 * ArrayStorage, and classes that keep the element size beside it. ArrayStorageInit must come
 * first, because the other functions read the allocator and the old buffer from the struct. Growth
 * replaces the buffer, so addresses taken earlier become stale. Some functions leave copying the
 * elements or freeing the old buffer to the caller, while ArrayStorageResize does both itself.
 */
#include "Core/Rtt_Array.h"

#include <climits>

namespace
{

// Checked allocation of count elements of elementSize bytes.
void* AllocateElements( Rtt_Allocator* allocator, S32 count, size_t elementSize )
{
	return Rtt_Malloc( allocator, Rtt_CheckedMultiply( (size_t)( count > 0 ? count : 0 ), elementSize ) );
}

} // namespace

void ArrayStorageInit( ArrayStorage* storage, Rtt_Allocator* allocator )
{
	storage->items = nullptr;
	storage->length = 0;
	storage->capacity = 0;
	storage->allocator = allocator;
}

void ArrayStorageAllocate( ArrayStorage* storage, S32 capacity, size_t elementSize )
{
	if ( capacity < 0 ) { capacity = 0; }
	storage->items = AllocateElements( storage->allocator, capacity, elementSize );
	storage->length = 0;
	storage->capacity = capacity;
}

size_t ArrayStorageAllocateForCopy( ArrayStorage* storage, const ArrayStorage* other, size_t elementSize )
{
	S32 length = other->length;
	// An empty source needs no buffer, and the 0 answered tells the caller to skip its copy.
	if ( length <= 0 )
	{
		storage->items = nullptr;
		storage->length = 0;
		storage->capacity = 0;
		return 0;
	}
	storage->items = AllocateElements( storage->allocator, length, elementSize );
	storage->length = length;
	storage->capacity = length;
	return (size_t)length * elementSize;
}

S32 ArrayStorageGrownCapacity( S32 capacity, S32 wanted )
{
	// Doubles small arrays and adds 64 to larger ones: 0 gives 8, 10 gives 20, 100 gives 164. The
	// sum is 64-bit so that it can be compared with INT_MAX before narrowing.
	S64 c = capacity > wanted ? capacity : wanted;
	if ( c < 4 ) { c = 4; }
	S64 grown = c + ( c < 64 ? c : 64 );
	if ( grown > INT_MAX )
	{
		Rtt_FatalError( "array capacity overflow (%lld elements)", (long long)grown );
	}
	return (S32)grown;
}

void* ArrayStorageGrow( ArrayStorage* storage, size_t elementSize, S32 wanted )
{
	// The length stays as it was, so the caller knows how many elements to copy from the old
	// buffer, which may be null on first growth.
	void* old = storage->items;
	S32 capacity = ArrayStorageGrownCapacity( storage->capacity, wanted );
	storage->items = AllocateElements( storage->allocator, capacity, elementSize );
	storage->capacity = capacity;
	return old;
}

bool ArrayStorageShift( ArrayStorage* storage, S32 index, S32 delta, size_t elementSize )
{
	S32 length = storage->length;
	if ( index < 0 || index > length ) { return false; }
	// Shifting from the end moves no elements, so it succeeds before the capacity is checked.
	if ( delta == 0 || index == length ) { return true; }
	if ( delta > 0 && (S64)length + delta > storage->capacity ) { return false; }
	if ( delta < 0 && (S64)index + delta < 0 ) { return false; }

	char* base = static_cast< char* >( storage->items );
	// Source and destination may overlap, hence memmove. With length 5, index 2 and delta 1,
	// elements 2 to 4 land at 3 to 5.
	memmove( base + ( (S64)index + delta ) * (S64)elementSize, base + (S64)index * (S64)elementSize,
		(size_t)( length - index ) * elementSize );
	return true;
}

bool ArrayStorageResize( ArrayStorage* storage, size_t elementSize, S32 newLength )
{
	bool grew = false;
	S32 oldLength = storage->length;
	if ( newLength > storage->capacity )
	{
		// The new capacity follows the requested length, not the old capacity: a length of 10
		// gives 20, and a length of 1 gives 8.
		S32 c = newLength > 4 ? newLength : 4;
		S32 capacity = ArrayStorageGrownCapacity( c, 0 );
		void* old = storage->items;
		storage->items = AllocateElements( storage->allocator, capacity, elementSize );
		storage->capacity = capacity;
		if ( old )
		{
			memcpy( storage->items, old, (size_t)oldLength * elementSize );
			Rtt_Free( storage->allocator, old );
		}
		grew = true;
	}
	// A smaller newLength changes nothing here; callers shorten the length themselves.
	if ( newLength > oldLength )
	{
		// Zero-filled even within the capacity, so no element is ever read uninitialised.
		memset( static_cast< char* >( storage->items ) + (size_t)oldLength * elementSize, 0,
			(size_t)( newLength - oldLength ) * elementSize );
		storage->length = newLength;
	}
	return grew;
}

void ArrayStorageDestroy( ArrayStorage* storage )
{
	// The allocator field survives, so the storage can be filled again without another init.
	Rtt_Free( storage->allocator, storage->items );
	storage->items = nullptr;
	storage->length = 0;
	storage->capacity = 0;
}

namespace Rtt
{

SizedArray::SizedArray( Rtt_Allocator* allocator, size_t elementSize )
:	fElementSize( elementSize )
{
	ArrayStorageInit( &fStorage, allocator );
}

SizedArray::~SizedArray()
{
	ArrayStorageDestroy( &fStorage );
}

void* SizedArray::At( S32 index )
{
	if ( index < 0 || index >= fStorage.length ) { return nullptr; }
	return static_cast< char* >( fStorage.items ) + (size_t)index * fElementSize;
}

bool SizedArray::Resize( S32 newLength )
{
	if ( newLength < 0 ) { newLength = 0; }
	// Shrinking keeps the buffer. Elements dropped here are zeroed again if the length later grows
	// back over them.
	if ( newLength <= fStorage.length )
	{
		fStorage.length = newLength;
		return false;
	}
	return ArrayStorageResize( &fStorage, fElementSize, newLength );
}

void SizedArray::ClampLength()
{
	if ( fStorage.length > fStorage.capacity ) { fStorage.length = fStorage.capacity; }
}

void SizedArray::Write( S32 index, const void* elements, S32 n )
{
	if ( index < 0 || n <= 0 || ! elements ) { return; }
	// Summed in 64 bits, since index + n could overflow S32 before the check.
	S64 end = (S64)index + n;
	if ( end > INT_MAX ) { Rtt_FatalError( "array length overflow" ); }
	// Writing beyond the current length leaves a zero-filled gap: length 2 with index 5 and n 1
	// gives length 6, with elements 2 to 4 zero.
	if ( end > fStorage.length ) { ArrayStorageResize( &fStorage, fElementSize, (S32)end ); }
	memcpy( static_cast< char* >( fStorage.items ) + (size_t)index * fElementSize, elements, (size_t)n * fElementSize );
}

void SizedArray::Append( const void* elements, S32 n )
{
	Write( fStorage.length, elements, n );
}

void SizedArray::AppendCopyOfLast()
{
	S32 length = fStorage.length;
	if ( length <= 0 ) { return; }
	ArrayStorageResize( &fStorage, fElementSize, length + 1 );
	// Fetched after the resize, which may have moved the buffer.
	char* base = static_cast< char* >( fStorage.items );
	memcpy( base + (size_t)length * fElementSize, base + (size_t)( length - 1 ) * fElementSize, fElementSize );
}

ElementLayoutBase::ElementLayoutBase( Rtt_Allocator* allocator, S32 kind )
:	fBytes( allocator, 1 ),
	fKind( kind ),
	fByteSize( 0 )
{
}

size_t ElementLayoutBase::ElementSizeOfKind( S32 kind )
{
	switch ( kind )
	{
		case 0: return 1;
		case 1:
		case 2: return 4;
		default: return 0;
	}
}

bool ElementLayoutBase::SetByteSize( S32 count )
{
	// Zero doubles as the "not set" mark, so a count of 0 or an unknown kind succeeds yet leaves
	// the size open to a later call.
	if ( fByteSize != 0 || count < 0 ) { return false; }
	fByteSize = Rtt_CheckedMultiply( (size_t)count, ElementSizeOfKind( fKind ) );
	return true;
}

} // namespace Rtt
