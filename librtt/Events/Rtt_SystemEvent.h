// "system" (application start, suspend, resume, exit, open), "_internalSystem", the
// engine's own companion of the suspend and resume events, and the "system" event of an
// application opened by URL.
#ifndef _Rtt_SystemEvent_H__
#define _Rtt_SystemEvent_H__

#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class SystemEvent : public MEvent
{
	public:
		enum Type
		{
			kOnAppExit = 0,
			kOnAppStart,
			kOnAppSuspend,
			kOnAppResume,
			kOnAppOpen,

			kNumTypes
		};

		// "applicationExit" ... "applicationOpen"; null for a value out of range.
		static const char* StringForType( int type );

	public:
		explicit SystemEvent( int type ) : fType( type ) {}

	public:
		const char* Name() const override;
		// Adds "type"; an unknown type leaves it out.
		int Push( lua_State* L ) const override;

		int GetType() const { return fType; }

	private:
		int fType;
};

class InternalSystemEvent : public SystemEvent
{
	public:
		explicit InternalSystemEvent( int type ) : SystemEvent( type ) {}

	public:
		const char* Name() const override;
};

// "applicationOpen" with the URL and the command line that opened the application.
class SystemOpenEvent : public SystemEvent
{
	public:
		// args: numArgs strings (a null entry reads as an empty string); any may be null.
		SystemOpenEvent( const char* url, const char* const* args = nullptr, int numArgs = 0, const char* dir = nullptr );

	public:
		// Adds "url", "commandLineArgs" (a table 1..n, always present) and "commandLineDir".
		int Push( lua_State* L ) const override;

	private:
		const char* fUrl;
		const char* const* fArgs;
		int fNumArgs;
		const char* fDir;
};

} // namespace Rtt

#endif // _Rtt_SystemEvent_H__
