/*
 * Pairs a status with a PreferenceValue through three factories. A failure stores a
 * default-constructed value, so GetValue has something to return on either outcome, and callers
 * need IsSuccess to tell them apart.
 */
#include "Preferences/Rtt_PreferenceValueResult.h"

namespace Rtt
{

PreferenceValueResult::PreferenceValueResult( bool success, const char* message, const PreferenceValue& value )
:	StatusResult( success, message ),
	fValue( value )
{
}

PreferenceValueResult::PreferenceValueResult(
	bool success, const SharedStringPtr& message, const PreferenceValue& value )
:	StatusResult( success, message ),
	fValue( value )
{
}

PreferenceValueResult::~PreferenceValueResult()
{
}

PreferenceValueResult
PreferenceValueResult::MakeSuccess( const PreferenceValue& value )
{
	// The null message pointer makes GetMessageText answer an empty text.
	return PreferenceValueResult( true, SharedStringPtr(), value );
}

PreferenceValueResult
PreferenceValueResult::MakeFailure( const char* message )
{
	return PreferenceValueResult( false, message, PreferenceValue() );
}

PreferenceValueResult
PreferenceValueResult::MakeFailure( const SharedStringPtr& message )
{
	return PreferenceValueResult( false, message, PreferenceValue() );
}

} // namespace Rtt
