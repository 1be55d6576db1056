// Growable arrays: the untyped storage `ArrayStorage`, the typed `Array<T>` over it,
// the owning `PtrArray<T>`, the element-sized `SizedArray` and `ElementLayoutBase`.
//
// Elements are moved with memcpy/memmove, so `Array<T>` holds trivially copyable
// types only (numbers, plain structs, pointers). Buffers come from the checked heap
// functions: an allocation failure ends the process with a message.
#ifndef _Rtt_Array_H__
#define _Rtt_Array_H__

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Assert.h"
#include "Core/Rtt_Types.h"

#include <cstring>
#include <type_traits>

// ----------------------------------------------------------------------------
// Untyped storage. The element size is passed to every operation.
// ----------------------------------------------------------------------------

struct ArrayStorage
{
	void* items; // null when nothing was ever stored
	S32 length; // elements in use
	S32 capacity; // elements the buffer holds
	Rtt_Allocator* allocator;
};

// items null, length 0, capacity 0.
void ArrayStorageInit( ArrayStorage* storage, Rtt_Allocator* allocator );

// Stores a new buffer of `capacity` elements; length 0. A previous buffer is not
// freed: the caller still holds it.
void ArrayStorageAllocate( ArrayStorage* storage, S32 capacity, size_t elementSize );

// A buffer for other's length; length and capacity become other's length. Answers the
// byte size; the caller copies the elements. A previous buffer is not freed.
size_t ArrayStorageAllocateForCopy( ArrayStorage* storage, const ArrayStorage* other, size_t elementSize );

// New capacity for a buffer of `capacity` that must hold `wanted`:
// c = max(capacity, wanted, 4); c + min(c, 64).
S32 ArrayStorageGrownCapacity( S32 capacity, S32 wanted );

// Allocates a larger buffer, stores it and its capacity, and answers the old buffer:
// the caller copies `length` elements over and frees the old buffer.
void* ArrayStorageGrow( ArrayStorage* storage, size_t elementSize, S32 wanted );

// Moves the elements from index to the end by delta places (positive opens a gap,
// negative closes one). Does not change the length. A move that would leave the
// buffer or start before element 0 is refused (answers false, nothing moves).
bool ArrayStorageShift( ArrayStorage* storage, S32 index, S32 delta, size_t elementSize );

// Grows the buffer when newLength exceeds the capacity and raises the length to
// newLength when larger; elements gained are zero-filled. Answers whether the buffer grew.
bool ArrayStorageResize( ArrayStorage* storage, size_t elementSize, S32 newLength );

// Frees the buffer; the storage is left empty.
void ArrayStorageDestroy( ArrayStorage* storage );

namespace Rtt
{

// ----------------------------------------------------------------------------
// Typed array
// ----------------------------------------------------------------------------

template < typename T >
class Array
{
	Rtt_STATIC_ASSERT( std::is_trivially_copyable< T >::value );

	public:
		explicit Array( Rtt_Allocator* allocator = nullptr ) { ArrayStorageInit( &fStorage, allocator ); }

		Array( const Array& other )
		{
			ArrayStorageInit( &fStorage, other.fStorage.allocator );
			CopyFrom( other );
		}

		Array& operator=( const Array& other )
		{
			if ( this != &other )
			{
				ArrayStorageDestroy( &fStorage );
				CopyFrom( other );
			}
			return *this;
		}

		~Array() { ArrayStorageDestroy( &fStorage ); }

	public:
		S32 Length() const { return fStorage.length; }
		S32 Capacity() const { return fStorage.capacity; }
		bool IsEmpty() const { return 0 == fStorage.length; }
		Rtt_Allocator* Allocator() const { return fStorage.allocator; }

		T& operator[]( S32 index )
		{
			Rtt_ASSERT( index >= 0 && index < fStorage.length );
			return Items()[index];
		}

		const T& operator[]( S32 index ) const
		{
			Rtt_ASSERT( index >= 0 && index < fStorage.length );
			return Items()[index];
		}

		T* WriteAccess() { return Items(); }
		const T* ReadAccess() const { return Items(); }

		// Inserts before index; a negative index, or one past the end, appends.
		void Insert( S32 index, const T& element )
		{
			const T item = element; // element may live in the buffer that growth frees
			if ( index < 0 || index > fStorage.length ) { index = fStorage.length; }
			if ( fStorage.length == fStorage.capacity )
			{
				void* old = ArrayStorageGrow( &fStorage, sizeof( T ), 0 );
				if ( old )
				{
					memcpy( fStorage.items, old, (size_t)fStorage.length * sizeof( T ) );
					Rtt_Free( fStorage.allocator, old );
				}
			}
			if ( index < fStorage.length )
			{
				ArrayStorageShift( &fStorage, index, 1, sizeof( T ) );
			}
			Items()[index] = item;
			++fStorage.length;
		}

		void Append( const T& item ) { Insert( -1, item ); }

		// Removes count elements from index. Out-of-range requests remove only the
		// part inside the array; answers the number removed.
		S32 Remove( S32 index, S32 count = 1 )
		{
			if ( index < 0 || index >= fStorage.length || count <= 0 ) { return 0; }
			if ( count > fStorage.length - index ) { count = fStorage.length - index; }
			ArrayStorageShift( &fStorage, index + count, -count, sizeof( T ) );
			fStorage.length -= count;
			return count;
		}

		// Index of the first element equal to item (==), or -1.
		S32 Find( const T& item ) const
		{
			for ( S32 i = 0; i < fStorage.length; i++ )
			{
				if ( Items()[i] == item ) { return i; }
			}
			return -1;
		}

		// Length 0; the buffer is kept.
		void Clear() { fStorage.length = 0; }

		// Length 0 and the buffer freed.
		void Empty() { ArrayStorageDestroy( &fStorage ); }

		// Makes room for at least capacity elements, keeping the contents.
		void Reserve( S32 capacity )
		{
			if ( capacity <= fStorage.capacity ) { return; }
			void* old = fStorage.items;
			S32 length = fStorage.length;
			ArrayStorageAllocate( &fStorage, capacity, sizeof( T ) );
			if ( old )
			{
				memcpy( fStorage.items, old, (size_t)length * sizeof( T ) );
				Rtt_Free( fStorage.allocator, old );
			}
			fStorage.length = length;
		}

		// Sets the length; elements gained are zero-filled.
		void SetLength( S32 length )
		{
			if ( length < 0 ) { length = 0; }
			if ( length <= fStorage.length ) { fStorage.length = length; }
			else { ArrayStorageResize( &fStorage, sizeof( T ), length ); }
		}

		ArrayStorage& Storage() { return fStorage; }
		const ArrayStorage& Storage() const { return fStorage; }

	private:
		T* Items() const { return static_cast< T* >( fStorage.items ); }

		void CopyFrom( const Array& other )
		{
			size_t bytes = ArrayStorageAllocateForCopy( &fStorage, &other.fStorage, sizeof( T ) );
			if ( bytes ) { memcpy( fStorage.items, other.fStorage.items, bytes ); }
		}

	private:
		ArrayStorage fStorage;
};

// ----------------------------------------------------------------------------
// Array of owned pointers: removing or destroying deletes the elements.
// ----------------------------------------------------------------------------

template < typename T >
class PtrArray : public Array< T* >
{
	typedef Array< T* > Super;

	public:
		explicit PtrArray( Rtt_Allocator* allocator = nullptr ) : Super( allocator ) {}
		PtrArray( const PtrArray& ) = delete;
		PtrArray& operator=( const PtrArray& ) = delete;
		~PtrArray() { DeleteAll(); }

		// Deletes the elements in [index, index + count) and removes them.
		S32 Remove( S32 index, S32 count = 1 )
		{
			for ( S32 i = index; i >= 0 && (S64)i < (S64)index + count && i < Super::Length(); i++ )
			{
				delete Super::operator[]( i );
			}
			return Super::Remove( index, count );
		}

		// Removes the element at index without deleting it and answers it (null when out of range).
		T* Release( S32 index )
		{
			if ( index < 0 || index >= Super::Length() ) { return nullptr; }
			T* item = Super::operator[]( index );
			Super::Remove( index, 1 );
			return item;
		}

		void DeleteAll()
		{
			for ( S32 i = 0; i < Super::Length(); i++ ) { delete Super::operator[]( i ); }
			Super::Clear();
		}
};

// ----------------------------------------------------------------------------
// Array whose element size is a field (used for raw vertex and index data).
// ----------------------------------------------------------------------------

class SizedArray
{
	public:
		SizedArray( Rtt_Allocator* allocator, size_t elementSize );
		SizedArray( const SizedArray& ) = delete;
		SizedArray& operator=( const SizedArray& ) = delete;
		~SizedArray();

	public:
		size_t ElementSize() const { return fElementSize; }
		S32 Length() const { return fStorage.length; }
		S32 Capacity() const { return fStorage.capacity; }
		void* Data() { return fStorage.items; }
		const void* Data() const { return fStorage.items; }

		// Address of element index (null when out of range).
		void* At( S32 index );

		// Sets the length, growing the buffer when needed (elements gained are zero).
		// Answers whether the buffer grew.
		bool Resize( S32 newLength );

		// Lowers the length to the capacity when it exceeds it.
		void ClampLength();

		// Writes n elements at index, growing the length to index + n when needed.
		void Write( S32 index, const void* elements, S32 n = 1 );

		// Appends n elements.
		void Append( const void* elements, S32 n = 1 );

		// Appends a copy of the last element; nothing when empty.
		void AppendCopyOfLast();

	protected:
		ArrayStorage fStorage;
		size_t fElementSize;
};

// The byte-array part of a vertex element layout: a kind (0: 1 byte per element,
// 1 and 2: 4 bytes, anything else 0) and a byte size fixed once.
class ElementLayoutBase
{
	public:
		ElementLayoutBase( Rtt_Allocator* allocator, S32 kind );

	public:
		S32 GetKind() const { return fKind; }
		size_t GetByteSize() const { return fByteSize; }

		// Bytes per element for a kind.
		static size_t ElementSizeOfKind( S32 kind );

		// Fixes the byte size to count times the kind's element size, only while it is 0.
		// Answers whether the size was set.
		bool SetByteSize( S32 count );

		SizedArray& Bytes() { return fBytes; }
		const SizedArray& Bytes() const { return fBytes; }

	private:
		SizedArray fBytes;
		S32 fKind;
		size_t fByteSize;
};

} // namespace Rtt

#endif // _Rtt_Array_H__
