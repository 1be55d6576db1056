// The process-wide lists in which the fixed input kinds (device kinds, axis kinds) register
// themselves at static initialisation, and the backwards search over them.
#ifndef _Rtt_InputKindRegistry_H__
#define _Rtt_InputKindRegistry_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_SharedPtr.h"

#include <cstring>

namespace Rtt
{

template < typename T >
class InputKindRegistry
{
	public:
		// The list, made on first use (thread-safe local static) and destroyed at exit.
		static Array< const T* >& List()
		{
			static Array< const T* > sList( nullptr );
			return sList;
		}

		static void Register( const T* kind ) { List().Append( kind ); }

		// A heap copy of the last registered kind that the predicate accepts, or empty.
		template < typename Predicate >
		static SharedPtr< T > FindLast( Predicate accepts )
		{
			const Array< const T* >& list = List();
			for ( S32 i = list.Length() - 1; i >= 0; i-- )
			{
				if ( accepts( *list[i] ) ) { return SharedPtr< T >( new T( *list[i] ) ); }
			}
			return SharedPtr< T >();
		}

		// Whether a name is a non-empty text equal to the other.
		static bool NameMatches( const char* name, const char* other )
		{
			return name && *name && other && 0 == strcmp( name, other );
		}
};

} // namespace Rtt

#endif // _Rtt_InputKindRegistry_H__
