// "system" (application start, suspend, resume, exit, open) and "_internalSystem", the
// engine's own companion of the suspend and resume events.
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

} // namespace Rtt

#endif // _Rtt_SystemEvent_H__
