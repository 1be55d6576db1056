// The base of the platform's web pop-up: a web view shown above the content, whose Lua
// listener decides which URLs load and hears about load failures ("urlRequest" events).
#ifndef _Rtt_WebPopup_H__
#define _Rtt_WebPopup_H__

#include "Core/Rtt_Rect.h"

struct lua_State;

namespace Rtt
{

class LuaResource;
class MContentMapping;

class WebPopup
{
	public:
		WebPopup();
		virtual ~WebPopup();

		WebPopup( const WebPopup& ) = delete;
		WebPopup& operator=( const WebPopup& ) = delete;

	public:
		virtual int GetNativeProperty( lua_State* L, const char* key ) const = 0;
		virtual bool SetNativeProperty( lua_State* L, const char* key, int valueIndex ) = 0;

		virtual void SetStageBounds( const Rect& bounds ) { fStageBounds = bounds; }
		virtual const Rect& GetStageBounds() const { return fStageBounds; }

		virtual void Show( const char* url ) = 0;
		virtual bool Close() = 0;

		// As a native display object's: the reciprocals of the display's content-to-screen
		// scale factors.
		virtual void Preinitialize( const MContentMapping& display );

	public:
		// Takes the listener (may be null), deleting the previous one.
		void SetCallback( LuaResource* callback );
		LuaResource* GetCallback() const { return fCallback; }

		// The stage bounds in screen points.
		void GetScreenBounds( const MContentMapping& display, Rect& bounds ) const;

		// Without a listener true; else asks the listener with a "urlRequest" event and
		// answers its result's truth (true when the call failed).
		bool ShouldLoadUrl( const char* url ) const;

		// Without a listener false; else tells the listener with the failed "urlRequest"
		// event and answers its result's truth.
		bool DidFailLoadUrl( const char* url, const char* errorMessage, int errorCode ) const;

		bool IsInCallback() const { return fInCallback; }

	private:
		LuaResource* fCallback;
		mutable bool fInCallback;
		float fContentToScreenSx;
		float fContentToScreenSy;
		Rect fStageBounds;
};

} // namespace Rtt

#endif // _Rtt_WebPopup_H__
