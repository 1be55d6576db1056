// Events addressed to one object rather than to the Runtime: web requests ("urlRequest"),
// text input ("userInput"), video ("video"), sprite animation ("sprite") and finalisation
// ("finalize"). The native-object senders deliver the first three themselves (to the web
// object's listener, or to the native object); sprite and finalize events deliver
// themselves to their target's Lua listeners.
#ifndef _Rtt_NativeObjectEvents_H__
#define _Rtt_NativeObjectEvents_H__

#include "Events/Rtt_ErrorEvent.h"

namespace Rtt
{

class MLuaProxyable;

class UrlRequestEvent : public ErrorEvent
{
	public:
		// EventNames::kUrlRequestType values.
		enum Type
		{
			kUnknown = -1,
			kLink = 0,
			kForm,
			kHistory,
			kReload,
			kFormResubmit,
			kOther,
			kLoaded
		};

	public:
		UrlRequestEvent( const char* url, int type = kUnknown );
		// The failure form (type unknown).
		UrlRequestEvent( const char* url, const char* errorMessage, int errorCode );

	public:
		const char* Name() const override;
		// "url", "type" (left out when unknown), then the error fields when failed.
		int Push( lua_State* L ) const override;

	private:
		const char* fUrl;
		int fType;
};

class UserInputEvent : public MEvent
{
	public:
		enum Phase
		{
			kBegan = 0,
			kEditing,
			kSubmitted,
			kEnded
		};

	public:
		explicit UserInputEvent( int phase );
		// The "editing" form.
		UserInputEvent( int startPosition, int numDeleted, const char* newCharacters, const char* oldText,
			const char* text );

	public:
		const char* Name() const override;
		// "phase"; for "editing" also "startPosition", "numDeleted", "newCharacters",
		// "oldText", "text".
		int Push( lua_State* L ) const override;

	private:
		int fPhase;
		int fStartPosition;
		int fNumDeleted;
		const char* fNewCharacters;
		const char* fOldText;
		const char* fText;
};

class VideoEvent : public MEvent
{
	public:
		enum Phase
		{
			kReady = 0,
			kEnded,
			kFailed
		};

	public:
		explicit VideoEvent( int phase ) : fPhase( phase ) {}

	public:
		const char* Name() const override;
		// "phase".
		int Push( lua_State* L ) const override;

	private:
		int fPhase;
};

class SpriteEvent : public MEvent
{
	public:
		enum Phase
		{
			kBegan = 0,
			kNext,
			kBounce,
			kLoop,
			kEnded
		};

	public:
		SpriteEvent( MLuaProxyable& sprite, int phase ) : fSprite( sprite ), fPhase( phase ) {}

	public:
		const char* Name() const override;
		// "phase", "target" (the sprite's proxy).
		int Push( lua_State* L ) const override;
		// To the sprite's own listeners.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

	private:
		MLuaProxyable& fSprite;
		int fPhase;
};

class FinalizeEvent : public MEvent
{
	public:
		// target: the display object being finalised (null: the event is delivered by its
		// sender and Dispatch does nothing).
		explicit FinalizeEvent( MLuaProxyable* target = nullptr ) : fTarget( target ) {}

	public:
		const char* Name() const override;
		// To the target's own listeners.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

	private:
		MLuaProxyable* fTarget;
};

} // namespace Rtt

#endif // _Rtt_NativeObjectEvents_H__
