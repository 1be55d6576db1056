// Results of services: network answers ("networkRequest", delivered to the request's
// listener), the social-connect events ("fbconnect"), colour samples ("colorSample") and
// the sound player's channel completions ("audio").
#ifndef _Rtt_ResultEvents_H__
#define _Rtt_ResultEvents_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class LuaResource;

class NetworkRequestEvent : public MEvent
{
	public:
		// status: the HTTP status; not positive means the request failed.
		NetworkRequestEvent( const char* url, const char* response, int status, const char* header = nullptr );
		// The failure form.
		NetworkRequestEvent( const char* url, const char* response );

	public:
		const char* Name() const override;
		// "url", "response" (an empty string when null), "status" (only when positive),
		// "header" (when set), "isError".
		int Push( lua_State* L ) const override;

		// Calls the listener with the event through LuaContext::DoCall, bracketed by the
		// platform's begin-work and end-work hooks of the listener state's runtime
		// (unbracketed without a runtime). Nothing when the listener's state is gone.
		void DispatchEvent( const LuaResource& listener ) const;

		bool IsError() const { return fIsError || fStatus <= 0; }

	private:
		const char* fUrl;
		const char* fResponse;
		int fStatus;
		const char* fHeader;
		bool fIsError;
};

class SocialConnectEvent : public MEvent
{
	public:
		enum Type
		{
			kSession = 0,
			kRequest,
			kDialog
		};

	public:
		SocialConnectEvent( int type, const char* response, bool isError );

	public:
		const char* Name() const override;
		// "type", "isError", "response" (an empty string when null).
		int Push( lua_State* L ) const override;

	private:
		int fType;
		const char* fResponse;
		bool fIsError;
};

class SocialConnectSessionEvent : public SocialConnectEvent
{
	public:
		enum Phase
		{
			kLogin = 0,
			kLoginFailed,
			kLoginCancelled,
			kLogout
		};

	public:
		SocialConnectSessionEvent( int phase, const char* token, double expiration );
		SocialConnectSessionEvent( int phase, const char* errorMessage );

	public:
		// Those fields, "phase", and "token" and "expiration" when a token is set.
		int Push( lua_State* L ) const override;

	private:
		int fPhase;
		const char* fToken;
		double fExpiration;
};

class SocialConnectDialogEvent : public SocialConnectEvent
{
	public:
		// type: kRequest or kDialog.
		SocialConnectDialogEvent( const char* response, bool isError, bool didComplete, int type = kDialog );

	public:
		// Those fields and "didComplete".
		int Push( lua_State* L ) const override;

	private:
		bool fDidComplete;
};

class ColorSampleEvent : public MEvent
{
	public:
		ColorSampleEvent( float x, float y, U8 r, U8 g, U8 b, U8 a );

	public:
		const char* Name() const override;
		// "x", "y", "r", "g", "b", "a" (each byte / 255).
		int Push( lua_State* L ) const override;

	private:
		float fX;
		float fY;
		U8 fColor[4];
};

// A sound channel finished playing.
class AudioEvent : public MEvent
{
	public:
		AudioEvent() : fChannel( -1 ), fSource( 0 ), fHandle( nullptr ), fCompleted( false ) {}
		// channel: 0-based; Lua sees it 1-based.
		AudioEvent( int channel, int source, void* handle, bool completed );

	public:
		const char* Name() const override;
		// "channel", "source", "handle" (light userdata), "completed", "phase" ("stopped").
		int Push( lua_State* L ) const override;

	private:
		int fChannel;
		int fSource;
		void* fHandle;
		bool fCompleted;
};

} // namespace Rtt

#endif // _Rtt_ResultEvents_H__
