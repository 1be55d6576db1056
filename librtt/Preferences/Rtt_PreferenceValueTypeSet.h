// An ordered set of preference value kinds (ascending code order, no duplicates), used to
// say which kinds a store accepts.
#ifndef _Rtt_PreferenceValueTypeSet_H__
#define _Rtt_PreferenceValueTypeSet_H__

#include "Preferences/Rtt_PreferenceValue.h"

#include <set>

namespace Rtt
{

class PreferenceValueTypeSet
{
	public:
		PreferenceValueTypeSet();
		virtual ~PreferenceValueTypeSet();

		// Adding a kind already present changes nothing.
		void Add( S32 type );
		void Remove( S32 type );
		void Clear();

		S32 GetCount() const;
		bool Contains( S32 type ) const;

		// True when the set holds any integer kind.
		bool HasIntegerType() const;
		// True when the set holds the float or the double kind.
		bool HasFloatingPointType() const;

		// The kind at that position of the ascending order.
		ConversionResult<PreferenceValue::Type> GetByIndex( S32 index ) const;

	private:
		std::set<S32> fTypes;
};

} // namespace Rtt

#endif // _Rtt_PreferenceValueTypeSet_H__
