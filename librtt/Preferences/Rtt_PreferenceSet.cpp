/*
 * Keeps preferences as heap copies that the set owns: the vector holds their order and the map
 * finds them by key. Both hold the same pointers, so a change to one must be matched in the other.
 * The map's keys point into the key text of the stored preferences, so an entry has to leave the
 * map before its preference is deleted. Additions go through Add, and single removals go through
 * RemoveItem, to keep the two in step.
 */
#include "Preferences/Rtt_PreferenceSet.h"

#include "Core/Rtt_String.h"

#include <algorithm>

namespace Rtt
{

bool
PreferenceSet::KeyLess::operator()( const char* a, const char* b ) const
{
	return Rtt_StringCompare( a, b ) < 0;
}

PreferenceSet::PreferenceSet()
:	fIndex(),
	fItems()
{
}

PreferenceSet::PreferenceSet( const PreferenceSet& other )
:	fIndex(),
	fItems()
{
	CopyFrom( other );
}

PreferenceSet&
PreferenceSet::operator=( const PreferenceSet& other )
{
	// Emptying first would lose the preferences to be copied when a set is assigned to itself.
	if ( this != &other )
	{
		Clear();
		CopyFrom( other );
	}
	return *this;
}

PreferenceSet::~PreferenceSet()
{
	Clear();
}

void
PreferenceSet::CopyFrom( const PreferenceSet& other )
{
	// Expects this set to be empty. The source's keys are unique, so Add refuses none of them and
	// the order is kept.
	fItems.reserve( other.fItems.size() );
	for ( const Preference* item : other.fItems )
	{
		Add( *item );
	}
}

bool
PreferenceSet::AddValue( const char* keyName, const PreferenceValue& value )
{
	return Add( Preference( keyName, value ) );
}

bool
PreferenceSet::AddValue( const SharedStringPtr& keyName, const PreferenceValue& value )
{
	return Add( Preference( keyName, value ) );
}

bool
PreferenceSet::Add( const Preference& preference )
{
	if ( Contains( preference.GetKeyName() ) )
	{
		return false;
	}
	Preference* copy = new Preference( preference );
	fItems.push_back( copy );
	// Index by the copy's own key text, since the caller's text may not live as long as the set.
	fIndex.emplace( copy->GetKeyName(), copy );
	return true;
}

void
PreferenceSet::Update( const char* keyName, const PreferenceValue& value )
{
	Preference* existing = GetByKey( keyName ? keyName : "" );
	if ( existing )
	{
		existing->SetValue( value );
	}
	else
	{
		AddValue( keyName, value );
	}
}

void
PreferenceSet::Update( const SharedStringPtr& keyName, const PreferenceValue& value )
{
	const std::string* key = SharedStringGet( keyName );
	Preference* existing = GetByKey( key ? key->c_str() : "" );
	if ( existing )
	{
		existing->SetValue( value );
	}
	else
	{
		AddValue( keyName, value );
	}
}

void
PreferenceSet::RemoveItem( size_t position )
{
	Preference* item = fItems[position];
	// The index entry goes first, because erasing it compares key text that the item holds.
	fIndex.erase( item->GetKeyName() );
	delete item;
	fItems.erase( fItems.begin() + position );
}

bool
PreferenceSet::Remove( const char* keyName )
{
	Preference* item = GetByKey( keyName );
	if ( ! item )
	{
		return false;
	}
	// The index knows no positions, so the vector is searched for the same pointer.
	auto position = std::find( fItems.begin(), fItems.end(), item );
	RemoveItem( static_cast<size_t>( position - fItems.begin() ) );
	return true;
}

bool
PreferenceSet::RemoveByIndex( S32 index )
{
	if ( index < 0 || index >= GetCount() )
	{
		return false;
	}
	RemoveItem( static_cast<size_t>( index ) );
	return true;
}

void
PreferenceSet::Clear()
{
	fIndex.clear();
	for ( Preference* item : fItems )
	{
		delete item;
	}
	fItems.clear();
}

Preference*
PreferenceSet::GetByIndex( S32 index ) const
{
	if ( index < 0 || index >= GetCount() )
	{
		return nullptr;
	}
	return fItems[static_cast<size_t>( index )];
}

Preference*
PreferenceSet::GetByKey( const char* keyName ) const
{
	auto found = fIndex.find( keyName );
	return ( found != fIndex.end() ) ? found->second : nullptr;
}

bool
PreferenceSet::Contains( const char* keyName ) const
{
	return GetByKey( keyName ) != nullptr;
}

} // namespace Rtt
