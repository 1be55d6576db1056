// The platform-neutral part of native widgets placed in the display tree (text fields, map,
// web and video views): the weak Lua-state handle the widget reports through, the
// content-to-screen scale, the screen-bounds conversion and the native-property access
// with its warnings.
//
// In the display tree a native widget is a display object; the display-object base joins
// this class with the display objects themselves. Until then the object side is reached
// through MLuaProxyable (the display object's proxy interface) when the most derived object
// has it.
#ifndef _Rtt_PlatformDisplayObject_H__
#define _Rtt_PlatformDisplayObject_H__

#include "Core/Rtt_Rect.h"
#include "Lua/Rtt_LuaContext.h"

namespace Rtt
{

class MContentMapping;
class MEvent;

class PlatformDisplayObject
{
	public:
		PlatformDisplayObject();
		virtual ~PlatformDisplayObject();

		PlatformDisplayObject( const PlatformDisplayObject& ) = delete;
		PlatformDisplayObject& operator=( const PlatformDisplayObject& ) = delete;

	public:
		// Native objects are never hit by the engine's hit testing.
		virtual bool HitTest( float contentX, float contentY );

		// Stores the reciprocals of the display's content-to-screen scale factors.
		virtual void Preinitialize( const MContentMapping& display );

		// Logs that the key is not supported and answers 0 (nothing pushed).
		virtual int GetNativeProperty( lua_State* L, const char* key ) const;
		// Logs that the key is not supported and answers false.
		virtual bool SetNativeProperty( lua_State* L, const char* key, int valueIndex );

	public:
		// Replaces the handle with a copy of the given one.
		void SetHandle( const LuaStateHandle& handle );
		const LuaStateHandle* GetHandle() const { return fHandle; }

		// When the handle is valid: the object's Lua dispatchEvent with the event, no results.
		void DispatchEventWithTarget( const MEvent& event );

		// Translates a content rectangle by the display's content origin and scales it by
		// (sx, sy) into screen points.
		static void CalculateScreenBounds( const MContentMapping& display, Rect& bounds, float sx, float sy );

		// The reciprocals of the display's content-to-screen scale factors (1 for a zero factor).
		static void ReciprocalScale( const MContentMapping& display, float& sx, float& sy );

		// The content rectangle in screen points with this object's own scale.
		void GetScreenBounds( const MContentMapping& display, Rect& bounds ) const;

		float GetContentToScreenSx() const { return fContentToScreenSx; }
		float GetContentToScreenSy() const { return fContentToScreenSy; }

	public:
		// The Lua methods getNativeProperty (key) and setNativeProperty (key, value). The
		// object comes from upvalue 1 (a light userdata) when argument 1 is a string, else
		// from the proxy at argument 1 (the key then being argument 2).
		static int GetNativePropertyFunction( lua_State* L );
		static int SetNativePropertyFunction( lua_State* L );

	private:
		LuaStateHandle* fHandle;
		float fContentToScreenSx;
		float fContentToScreenSy;
};

} // namespace Rtt

#endif // _Rtt_PlatformDisplayObject_H__
