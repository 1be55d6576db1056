// Shared ownership with a non-owning companion.
//
// `SharedPtr<T>` and `WeakPtr<T>` share one heap `UseCount` holding a strong and a weak
// count (both start at 1: the weak count carries one reference held jointly by all
// strong owners). The object is disposed when the strong count reaches 0; the record is
// freed when the weak count does. A strong reference is never taken from a disposed
// record: `WeakPtr::Lock` then answers an empty pointer. Counts are plain integers:
// main thread only.
#ifndef _Rtt_SharedPtr_H__
#define _Rtt_SharedPtr_H__

#include "Core/Rtt_Types.h"

#include <cstddef>
#include <type_traits>

namespace Rtt
{

// ----------------------------------------------------------------------------
// Use counts
// ----------------------------------------------------------------------------

class UseCount
{
	public:
		UseCount() : fStrong( 1 ), fWeak( 1 ) {}
		UseCount( const UseCount& ) = delete;
		UseCount& operator=( const UseCount& ) = delete;
		virtual ~UseCount() {}

		// Destroys the guarded object.
		virtual void Dispose() = 0;

	public:
		void RetainStrong() { ++fStrong; }
		void RetainWeak() { ++fWeak; }

		// Lowers strong; at 0 the object is disposed and the owners' joint weak reference
		// is released (which may delete this record).
		void ReleaseStrong();

		// Lowers weak; at 0 this record deletes itself.
		void ReleaseWeak();

		S32 GetStrongCount() const { return fStrong; }
		S32 GetWeakCount() const { return fWeak; }

	private:
		S32 fStrong;
		S32 fWeak;
};

template < typename T >
class TypedUseCount : public UseCount
{
	public:
		explicit TypedUseCount( T* object ) : fObject( object ) {}

		void Dispose() override
		{
			delete fObject;
			fObject = nullptr;
		}

	private:
		T* fObject;
};

class WeakCount;

class SharedCount
{
	public:
		SharedCount() : fCount( nullptr ) {}
		// Takes over the record's initial strong reference.
		explicit SharedCount( UseCount* count ) : fCount( count ) {}
		SharedCount( const SharedCount& other );
		SharedCount& operator=( const SharedCount& other );
		~SharedCount();

	public:
		// Takes a strong reference from a weak count while its object still exists.
		// Answers false, leaving this count unchanged, when it does not.
		bool AssignFrom( const WeakCount& weak );

		bool IsValid() const { return fCount && fCount->GetStrongCount() > 0; }
		UseCount* GetUseCount() const { return fCount; }

		// "\t[%p]\tstrong(%d)\tweak(%d)" on standard output, without a line end.
		void Log() const;

	private:
		void Assign( UseCount* count );

	private:
		UseCount* fCount;
};

class WeakCount
{
	public:
		WeakCount() : fCount( nullptr ) {}
		WeakCount( const WeakCount& other );
		explicit WeakCount( const SharedCount& shared );
		WeakCount& operator=( const WeakCount& other );
		WeakCount& operator=( const SharedCount& shared );
		~WeakCount();

	public:
		bool IsValid() const { return fCount && fCount->GetStrongCount() > 0; }
		UseCount* GetUseCount() const { return fCount; }

		void Log() const;

	private:
		void Assign( UseCount* count );

	private:
		UseCount* fCount;
};

// ----------------------------------------------------------------------------
// Pointers
// ----------------------------------------------------------------------------

template < typename T > class WeakPtr;

template < typename T >
class SharedPtr
{
	template < typename U > friend class SharedPtr;
	template < typename U > friend class WeakPtr;

	public:
		SharedPtr() : fPtr( nullptr ), fCount() {}

		// Guards object with a new use count (also for a null object).
		explicit SharedPtr( T* object ) : fPtr( object ), fCount( new TypedUseCount< T >( object ) ) {}

		// From a pointer of a derived type.
		template < typename U, typename = typename std::enable_if< std::is_convertible< U*, T* >::value >::type >
		SharedPtr( const SharedPtr< U >& other ) : fPtr( other.fPtr ), fCount( other.fCount ) {}

		// A strong reference from a weak one; empty when its object is gone.
		explicit SharedPtr( const WeakPtr< T >& weak ) : fPtr( nullptr ), fCount()
		{
			if ( fCount.AssignFrom( weak.fCount ) ) { fPtr = weak.fPtr; }
		}

	public:
		bool IsValid() const { return fCount.IsValid(); }
		bool IsNull() const { return nullptr == fPtr; }
		bool NotNull() const { return nullptr != fPtr; }

		T* Get() const { return fPtr; }
		T* operator->() const { return fPtr; }
		T& operator*() const { return *fPtr; }

		// Lets go of the object (empty afterwards).
		void Reset() { *this = SharedPtr(); }

		const SharedCount& GetCount() const { return fCount; }

		template < typename U >
		bool operator==( const SharedPtr< U >& other ) const { return fPtr == other.fPtr; }
		template < typename U >
		bool operator!=( const SharedPtr< U >& other ) const { return fPtr != other.fPtr; }

	private:
		T* fPtr;
		SharedCount fCount;
};

template < typename T >
class WeakPtr
{
	template < typename U > friend class SharedPtr;
	template < typename U > friend class WeakPtr;

	public:
		WeakPtr() : fPtr( nullptr ), fCount() {}
		WeakPtr( const SharedPtr< T >& shared ) : fPtr( shared.fPtr ), fCount( shared.fCount ) {}

		template < typename U, typename = typename std::enable_if< std::is_convertible< U*, T* >::value >::type >
		WeakPtr( const WeakPtr< U >& other ) : fPtr( other.fPtr ), fCount( other.fCount ) {}

		WeakPtr& operator=( const SharedPtr< T >& shared )
		{
			fCount = shared.fCount;
			fPtr = shared.fPtr;
			return *this;
		}

	public:
		// True while the object exists.
		bool IsValid() const { return fCount.IsValid(); }

		// A strong pointer to the object, or an empty one when it is gone.
		SharedPtr< T > Lock() const { return SharedPtr< T >( *this ); }

		// Lets go of the record (empty afterwards).
		void Reset() { *this = WeakPtr(); }

		const WeakCount& GetCount() const { return fCount; }

	private:
		T* fPtr;
		WeakCount fCount;
};

} // namespace Rtt

#endif // _Rtt_SharedPtr_H__
