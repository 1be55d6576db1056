/*
 * Makes, fills, searches and compares values that carry a type tag beside one field for each sort
 * of content. The factories set the tag and the matching field, and the container methods test the
 * tag first or rely on the other containers being empty. Dictionaries are plain vectors of pairs,
 * so a lookup walks the entries and compares keys with operator==.
 */
#include "Lua/Rtt_NativeValue.h"

namespace Rtt
{

NativeValue
NativeValue::Boolean( bool value )
{
	NativeValue v;
	v.fType = kBoolean;
	v.fBoolean = value;
	return v;
}

NativeValue
NativeValue::Number( double value )
{
	NativeValue v;
	v.fType = kNumber;
	v.fNumber = value;
	return v;
}

NativeValue
NativeValue::String( const std::string& value )
{
	NativeValue v;
	v.fType = kString;
	v.fText = value;
	return v;
}

NativeValue
NativeValue::Data( const std::string& bytes, bool isImage )
{
	NativeValue v;
	v.fType = kData;
	v.fText = bytes;
	v.fBoolean = isImage;
	return v;
}

NativeValue
NativeValue::NewArray()
{
	NativeValue v;
	v.fType = kArray;
	return v;
}

NativeValue
NativeValue::NewDictionary()
{
	NativeValue v;
	v.fType = kDictionary;
	return v;
}

size_t
NativeValue::Count() const
{
	switch ( fType )
	{
		case kArray: return fArray.size();
		case kDictionary: return fDictionary.size();
		default: return 0;
	}
}

void
NativeValue::Append( const NativeValue& value )
{
	if ( kArray == fType ) { fArray.push_back( value ); }
}

void
NativeValue::Set( const NativeValue& key, const NativeValue& value )
{
	if ( kDictionary != fType ) { return; }
	for ( auto& entry : fDictionary )
	{
		if ( entry.first == key )
		{
			entry.second = value;
			return;
		}
	}
	fDictionary.emplace_back( key, value );
}

// Find answers the first match, so a second entry added under an equal key would stay hidden
// behind it.
void
NativeValue::Add( const NativeValue& key, const NativeValue& value )
{
	if ( kDictionary == fType ) { fDictionary.emplace_back( key, value ); }
}

// Needs no type test, since fDictionary is empty for other types. The pointer aims into the
// vector, so a later Set or Add may invalidate it.
const NativeValue*
NativeValue::Find( const NativeValue& key ) const
{
	for ( const auto& entry : fDictionary )
	{
		if ( entry.first == key ) { return &entry.second; }
	}
	return nullptr;
}

bool
NativeValue::operator==( const NativeValue& other ) const
{
	if ( fType != other.fType ) { return false; }
	switch ( fType )
	{
		case kNull: return true;
		case kBoolean: return fBoolean == other.fBoolean;
		case kNumber: return fNumber == other.fNumber;
		case kString: return fText == other.fText;
		case kData: return fText == other.fText && fBoolean == other.fBoolean;
		case kArray: return fArray == other.fArray;
		case kDictionary:
			// Entry order doesn't count: {a=1, b=2} equals {b=2, a=1}. The size test stops a
			// smaller dictionary from equalling a larger one that contains it.
			if ( fDictionary.size() != other.fDictionary.size() ) { return false; }
			for ( const auto& entry : fDictionary )
			{
				const NativeValue* v = other.Find( entry.first );
				if ( ! v || *v != entry.second ) { return false; }
			}
			return true;
	}
	return false;
}

} // namespace Rtt
