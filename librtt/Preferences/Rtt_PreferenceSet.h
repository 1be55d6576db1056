// An owning collection of preferences with unique keys, kept in insertion order and indexed
// by key (byte order, case-sensitive).
#ifndef _Rtt_PreferenceSet_H__
#define _Rtt_PreferenceSet_H__

#include "Preferences/Rtt_Preference.h"

#include <map>
#include <vector>

namespace Rtt
{

class PreferenceSet
{
	public:
		PreferenceSet();
		PreferenceSet( const PreferenceSet& other );
		PreferenceSet& operator=( const PreferenceSet& other );
		virtual ~PreferenceSet();

		// Adds a preference of that key and value; false, changing nothing, when the key is
		// already present.
		bool AddValue( const char* keyName, const PreferenceValue& value );
		bool AddValue( const SharedStringPtr& keyName, const PreferenceValue& value );

		// Adds a copy of the preference (sharing its strings); false when its key is present.
		bool Add( const Preference& preference );

		// Adds the key with that value, or gives the present key that value in its place.
		void Update( const char* keyName, const PreferenceValue& value );
		void Update( const SharedStringPtr& keyName, const PreferenceValue& value );

		bool Remove( const char* keyName );
		bool RemoveByIndex( S32 index );
		void Clear();

		S32 GetCount() const { return static_cast<S32>( fItems.size() ); }

		// The preference at that insertion-order place (owned by the set); null out of range.
		Preference* GetByIndex( S32 index ) const;
		// The preference with exactly that key; null when there is none.
		Preference* GetByKey( const char* keyName ) const;
		bool Contains( const char* keyName ) const;

	private:
		// strcmp order with a null key before every other key.
		struct KeyLess
		{
			bool operator()( const char* a, const char* b ) const;
		};

		void CopyFrom( const PreferenceSet& other );
		void RemoveItem( size_t position );

	private:
		std::map<const char*, Preference*, KeyLess> fIndex;
		std::vector<Preference*> fItems;
};

} // namespace Rtt

#endif // _Rtt_PreferenceSet_H__
