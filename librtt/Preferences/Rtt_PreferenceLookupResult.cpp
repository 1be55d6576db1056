/*
 * Builds the answers to a preference lookup: a success carries the value and no message, a failure
 * carries a message and a default value, and of these factories only NotFoundResult sets the
 * not-found flag.
 */
#include "Preferences/Rtt_PreferenceLookupResult.h"

namespace Rtt
{

PreferenceLookupResult::PreferenceLookupResult(
	bool success, const char* message, const PreferenceValue& value, bool notFound )
:	PreferenceValueResult( success, message, value ),
	fNotFound( notFound )
{
}

PreferenceLookupResult::PreferenceLookupResult(
	bool success, const SharedStringPtr& message, const PreferenceValue& value, bool notFound )
:	PreferenceValueResult( success, message, value ),
	fNotFound( notFound )
{
}

PreferenceLookupResult::~PreferenceLookupResult()
{
}

PreferenceLookupResult
PreferenceLookupResult::MakeSuccess( const PreferenceValue& value )
{
	return PreferenceLookupResult( true, SharedStringPtr(), value, false );
}

PreferenceLookupResult
PreferenceLookupResult::MakeFailure( const char* message )
{
	// The flag stays false, so IsNotFound keeps other errors apart from a missing key.
	return PreferenceLookupResult( false, message, PreferenceValue(), false );
}

PreferenceLookupResult
PreferenceLookupResult::MakeFailure( const SharedStringPtr& message )
{
	return PreferenceLookupResult( false, message, PreferenceValue(), false );
}

const PreferenceLookupResult&
PreferenceLookupResult::NotFoundResult()
{
	// Built once, on the first call, and shared by later ones, so the returned reference outlives
	// the call.
	static const PreferenceLookupResult sResult( false, "Preference not found.", PreferenceValue(), true );
	return sResult;
}

} // namespace Rtt
