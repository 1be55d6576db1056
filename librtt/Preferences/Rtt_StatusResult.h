// The engine's report of an operation that does not raise errors: a success flag and an
// optional message. Copies share the message string; they never copy its characters.
#ifndef _Rtt_StatusResult_H__
#define _Rtt_StatusResult_H__

#include "Preferences/Rtt_SharedString.h"

namespace Rtt
{

class StatusResult
{
	public:
		// The message is kept only when text is neither null nor empty.
		StatusResult( bool success, const char* message );
		// The given string is shared as it is (null included).
		StatusResult( bool success, const SharedStringPtr& message );
		virtual ~StatusResult();

		StatusResult( const StatusResult& ) = default;
		StatusResult& operator=( const StatusResult& ) = default;

		bool IsSuccess() const { return fSuccess; }
		bool IsFailure() const { return ! fSuccess; }

		// The message's characters; an empty text when there is none. Never null.
		const char* GetMessageText() const;

		// The message; the shared empty message when there is none.
		SharedStringPtr GetMessageString() const;

		static StatusResult MakeSuccess( const char* message = nullptr );
		static StatusResult MakeSuccess( const SharedStringPtr& message );
		static StatusResult MakeFailure( const char* message );
		static StatusResult MakeFailure( const SharedStringPtr& message );

		// The process-wide successful result without a message.
		static const StatusResult& SuccessResult();

		// The one empty string answered for results without a message.
		static const SharedStringPtr& EmptyMessageString();

	protected:
		// The message as a shared pointer, possibly null.
		const SharedStringPtr& GetMessagePointer() const { return fMessage; }

	private:
		bool fSuccess;
		SharedStringPtr fMessage;
};

} // namespace Rtt

#endif // _Rtt_StatusResult_H__
