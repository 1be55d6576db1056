/*
 * Builds a preference from either a plain or a shared key, making sure that the key pointer is not
 * null afterwards.
 */
#include "Preferences/Rtt_Preference.h"

namespace Rtt
{

namespace
{

SharedStringPtr
KeyFrom( const SharedStringPtr& keyName )
{
	// GetKeyName dereferences the key without a check, so a null pointer is replaced by a new
	// string here.
	return SharedStringGet( keyName ) ? keyName : SharedStringNew();
}

} // anonymous namespace

Preference::Preference( const char* keyName )
:	fKeyName( SharedStringNew( keyName ) ),
	fValue()
{
}

Preference::Preference( const SharedStringPtr& keyName )
:	fKeyName( KeyFrom( keyName ) ),
	fValue()
{
}

Preference::Preference( const char* keyName, const PreferenceValue& value )
:	fKeyName( SharedStringNew( keyName ) ),
	fValue( value )
{
}

Preference::Preference( const SharedStringPtr& keyName, const PreferenceValue& value )
:	fKeyName( KeyFrom( keyName ) ),
	fValue( value )
{
}

Preference::~Preference()
{
}

} // namespace Rtt
