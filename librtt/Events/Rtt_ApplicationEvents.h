// Events of the screen and the application: "orientation", "resize", "windowState",
// "memoryWarning", "notification", "completion", "popupClosed", "adsRequest" and
// "gameNetwork", delivered to the Runtime's listeners.
#ifndef _Rtt_ApplicationEvents_H__
#define _Rtt_ApplicationEvents_H__

#include "Events/Rtt_ErrorEvent.h"

namespace Rtt
{

class OrientationEvent : public MEvent
{
	public:
		// DeviceOrientation values.
		OrientationEvent( int type, int previousType ) : fType( type ), fPreviousType( previousType ) {}

	public:
		const char* Name() const override;
		// "type" (the new orientation's name) and "delta" (minus the rotation from the
		// previous orientation to the new one).
		int Push( lua_State* L ) const override;

	private:
		int fType;
		int fPreviousType;
};

class ResizeEvent : public MEvent
{
	public:
		const char* Name() const override;
};

class WindowStateEvent : public MEvent
{
	public:
		explicit WindowStateEvent( bool foreground ) : fForeground( foreground ) {}

	public:
		const char* Name() const override;
		// "phase": "foreground" or "background".
		int Push( lua_State* L ) const override;

	private:
		bool fForeground;
};

class MemoryWarningEvent : public MEvent
{
	public:
		const char* Name() const override;
};

// The base of the notification plug-in's events.
class NotificationEvent : public MEvent
{
	public:
		enum Type
		{
			kLocal = 0,
			kRemote,
			kRemoteRegistration
		};

		enum ApplicationState
		{
			kBackground = 0,
			kActive,
			kInactive
		};

	public:
		NotificationEvent( int type, int applicationState ) : fType( type ), fApplicationState( applicationState ) {}

	public:
		const char* Name() const override;
		// "type" and "applicationState".
		int Push( lua_State* L ) const override;

	private:
		int fType;
		int fApplicationState;
};

// The base of completion events (sounds, media sessions).
class CompletionEvent : public MEvent
{
	public:
		const char* Name() const override;
};

class PopupClosedEvent : public MEvent
{
	public:
		PopupClosedEvent( const char* type, bool wasCancelled ) : fType( type ), fWasCancelled( wasCancelled ) {}

	public:
		const char* Name() const override;
		// "type" and "cancelled".
		int Push( lua_State* L ) const override;

	private:
		const char* fType;
		bool fWasCancelled;
};

class AdsRequestEvent : public MEvent
{
	public:
		AdsRequestEvent( const char* provider, bool isError ) : fProvider( provider ), fIsError( isError ) {}

	public:
		const char* Name() const override;
		// "provider" and "isError".
		int Push( lua_State* L ) const override;

	private:
		const char* fProvider;
		bool fIsError;
};

// The base of the game-centre plug-in's events: a failure adds "errorMessage" and
// "errorCode"; subclasses add their fields after these.
class GameNetworkEvent : public ErrorEvent
{
	public:
		const char* Name() const override;
};

} // namespace Rtt

#endif // _Rtt_ApplicationEvents_H__
