// A list of input objects (devices or axes) with set semantics: an engine array of
// pointers that holds each object at most once, found by identity, by descriptor text or by
// a number, and a read-only view over such a list. The device and axis lists build on it.
#ifndef _Rtt_InputObjectList_H__
#define _Rtt_InputObjectList_H__

#include "Core/Rtt_Array.h"

#include <cstring>

struct Rtt_Allocator;

namespace Rtt
{

// T answers GetIdentity(); its identity type answers GetDescriptorText() and compares with ==.
template < typename T, typename Identity >
class InputObjectList
{
	public:
		explicit InputObjectList( Rtt_Allocator* allocator ) : fItems( allocator ) {}
		InputObjectList( const InputObjectList& other ) : fItems( other.fItems.Allocator() ) { AddAll( other ); }
		InputObjectList& operator=( const InputObjectList& other )
		{
			if ( this != &other )
			{
				fItems.Clear();
				AddAll( other );
			}
			return *this;
		}

	public:
		Rtt_Allocator* GetAllocator() const { return fItems.Allocator(); }

		// Ignores null and an object already held.
		void Add( T* item )
		{
			if ( item && ! Contains( item ) ) { fItems.Append( item ); }
		}

		void AddAll( const InputObjectList& other )
		{
			for ( S32 i = 0; i < other.GetCount(); i++ ) { Add( other.fItems[i] ); }
		}

		bool Contains( const T* item ) const { return item && fItems.Find( const_cast< T* >( item ) ) >= 0; }
		S32 GetCount() const { return fItems.Length(); }
		T* GetByIndex( S32 index ) const { return ( index >= 0 && index < fItems.Length() ) ? fItems[index] : nullptr; }

		// The first object in list order that matches, or null.
		T* GetBy( const Identity& identity ) const
		{
			return FindFirst( [&identity]( const T& item ) { return item.GetIdentity() == identity; } );
		}
		T* GetByDescriptorName( const char* name ) const
		{
			if ( ! name ) { return nullptr; }
			return FindFirst( [name]( const T& item ) { return 0 == strcmp( item.GetIdentity().GetDescriptorText(), name ); } );
		}

		// The first occurrence; answers whether it was held.
		bool Remove( const T* item ) { return RemoveAt( fItems.Find( const_cast< T* >( item ) ) ); }
		// Every match, from the end; answers whether any went.
		bool RemoveBy( const Identity& identity )
		{
			return RemoveEvery( [&identity]( const T& item ) { return item.GetIdentity() == identity; } );
		}
		bool RemoveByDescriptorName( const char* name )
		{
			if ( ! name ) { return false; }
			return RemoveEvery( [name]( const T& item ) { return 0 == strcmp( item.GetIdentity().GetDescriptorText(), name ); } );
		}
		bool RemoveAt( S32 index ) { return index >= 0 && index < fItems.Length() && fItems.Remove( index ) > 0; }

		void Clear() { fItems.Clear(); }

		// Deletes every object (through its virtual destructor), then clears.
		void DeleteAll()
		{
			for ( S32 i = 0; i < fItems.Length(); i++ ) { delete fItems[i]; }
			fItems.Clear();
		}

	protected:
		template < typename Predicate >
		T* FindFirst( Predicate matches ) const
		{
			for ( S32 i = 0; i < fItems.Length(); i++ )
			{
				if ( matches( *fItems[i] ) ) { return fItems[i]; }
			}
			return nullptr;
		}

		template < typename Predicate >
		bool RemoveEvery( Predicate matches )
		{
			bool removed = false;
			for ( S32 i = fItems.Length() - 1; i >= 0; i-- )
			{
				if ( matches( *fItems[i] ) )
				{
					fItems.Remove( i );
					removed = true;
				}
			}
			return removed;
		}

	private:
		Array< T* > fItems;
};

// A read-only view of a list (null: an empty view).
template < typename List, typename T, typename Identity >
class ReadOnlyInputObjectList
{
	public:
		explicit ReadOnlyInputObjectList( const List* list ) : fList( list ) {}

	public:
		bool Contains( const T* item ) const { return fList && fList->Contains( item ); }
		S32 GetCount() const { return fList ? fList->GetCount() : 0; }
		T* GetByIndex( S32 index ) const { return fList ? fList->GetByIndex( index ) : nullptr; }
		T* GetBy( const Identity& identity ) const { return fList ? fList->GetBy( identity ) : nullptr; }
		T* GetByDescriptorName( const char* name ) const { return fList ? fList->GetByDescriptorName( name ) : nullptr; }

	protected:
		const List* fList;
};

} // namespace Rtt

#endif // _Rtt_InputObjectList_H__
