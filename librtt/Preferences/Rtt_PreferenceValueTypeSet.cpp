/*
 * Holds the kinds as codes in a std::set, which supplies the ordering and uniqueness that the
 * range test and the positional lookup depend on.
 */
#include "Preferences/Rtt_PreferenceValueTypeSet.h"

#include <iterator>

namespace Rtt
{

PreferenceValueTypeSet::PreferenceValueTypeSet()
:	fTypes()
{
}

PreferenceValueTypeSet::~PreferenceValueTypeSet()
{
}

void
PreferenceValueTypeSet::Add( S32 type )
{
	fTypes.insert( type );
}

void
PreferenceValueTypeSet::Remove( S32 type )
{
	fTypes.erase( type );
}

void
PreferenceValueTypeSet::Clear()
{
	fTypes.clear();
}

S32
PreferenceValueTypeSet::GetCount() const
{
	return static_cast<S32>( fTypes.size() );
}

bool
PreferenceValueTypeSet::Contains( S32 type ) const
{
	return fTypes.count( type ) > 0;
}

bool
PreferenceValueTypeSet::HasIntegerType() const
{
	// This finds the smallest stored code not below kTypeSignedInt8. If it lies above
	// kTypeUnsignedInt64, so do all later ones, and one comparison settles the whole range.
	auto first = fTypes.lower_bound( PreferenceValue::kTypeSignedInt8 );
	return first != fTypes.end() && *first <= PreferenceValue::kTypeUnsignedInt64;
}

bool
PreferenceValueTypeSet::HasFloatingPointType() const
{
	return Contains( PreferenceValue::kTypeFloat ) || Contains( PreferenceValue::kTypeDouble );
}

ConversionResult<PreferenceValue::Type>
PreferenceValueTypeSet::GetByIndex( S32 index ) const
{
	typedef ConversionResult<PreferenceValue::Type> Result;
	if ( index < 0 || index >= GetCount() )
	{
		return Result::Failure( SharedStringNew( "Index out of range." ) );
	}
	// Set iterators move one step at a time, so the cost grows with index. With three kinds
	// stored, index 2 reaches the highest code and 3 has already failed above.
	auto iter = fTypes.begin();
	std::advance( iter, index );
	return Result::Success( static_cast<PreferenceValue::Type>( *iter ) );
}

} // namespace Rtt
