/*
 * Stores an outcome with an optional shared message and hides the missing-message case from
 * readers. Text passed as characters becomes a new shared string or a null pointer, while a shared
 * string is kept as given. Both message getters then substitute something empty for a null
 * pointer.
 */
#include "Preferences/Rtt_StatusResult.h"

namespace Rtt
{

namespace
{

SharedStringPtr MessageFromText( const char* text )
{
	// Empty text is treated like null, so no string is allocated for it.
	if ( ! text || '\0' == text[0] )
	{
		return SharedStringPtr();
	}
	return SharedStringNew( text );
}

} // anonymous namespace

StatusResult::StatusResult( bool success, const char* message )
:	fSuccess( success ),
	fMessage( MessageFromText( message ) )
{
}

StatusResult::StatusResult( bool success, const SharedStringPtr& message )
:	fSuccess( success ),
	fMessage( message )
{
}

StatusResult::~StatusResult()
{
}

const char*
StatusResult::GetMessageText() const
{
	const std::string* text = SharedStringGet( fMessage );
	return text ? text->c_str() : "";
}

SharedStringPtr
StatusResult::GetMessageString() const
{
	// Testing the held string rather than the pointer also covers one that was released.
	if ( SharedStringGet( fMessage ) )
	{
		return fMessage;
	}
	return EmptyMessageString();
}

StatusResult
StatusResult::MakeSuccess( const char* message )
{
	return StatusResult( true, message );
}

StatusResult
StatusResult::MakeSuccess( const SharedStringPtr& message )
{
	return StatusResult( true, message );
}

StatusResult
StatusResult::MakeFailure( const char* message )
{
	return StatusResult( false, message );
}

StatusResult
StatusResult::MakeFailure( const SharedStringPtr& message )
{
	return StatusResult( false, message );
}

const StatusResult&
StatusResult::SuccessResult()
{
	static const StatusResult sResult( true, (const char*)nullptr );
	return sResult;
}

const SharedStringPtr&
StatusResult::EmptyMessageString()
{
	// Built on the first call and then shared by every result that has no message.
	static const SharedStringPtr sEmpty( SharedStringNew() );
	return sEmpty;
}

} // namespace Rtt
