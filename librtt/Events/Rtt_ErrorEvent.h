// The base of events that can report a failure: an error message and an error code, pushed
// as "errorMessage" and "errorCode" when a message is set.
#ifndef _Rtt_ErrorEvent_H__
#define _Rtt_ErrorEvent_H__

#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class ErrorEvent : public MEvent
{
	public:
		ErrorEvent() : fErrorMsg( nullptr ), fErrorCode( 0 ) {}

	public:
		int Push( lua_State* L ) const override;

		// Stores both; a null message means no failure.
		void SetError( const char* errorMsg, int errorCode ) { fErrorMsg = errorMsg; fErrorCode = errorCode; }
		const char* GetErrorMessage() const { return fErrorMsg; }
		int GetErrorCode() const { return fErrorCode; }
		bool IsError() const { return nullptr != fErrorMsg; }

	private:
		const char* fErrorMsg;
		int fErrorCode;
};

} // namespace Rtt

#endif // _Rtt_ErrorEvent_H__
