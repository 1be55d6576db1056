// Native widgets placed in the display tree (text fields, text boxes, map, web and video
// views, views a host or plug-in hands over): display objects that draw nothing themselves;
// the platform's view follows them. This base keeps what every platform shares: the weak
// Lua-state handle the widget reports through, the content-to-screen scale, the self bounds
// centred on the origin, the screen-bounds conversion and the native-property access with
// its warnings. The platform's kinds make their view in Initialize and move it in Prepare.
#ifndef _Rtt_PlatformDisplayObject_H__
#define _Rtt_PlatformDisplayObject_H__

#include "Core/Rtt_Rect.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Lua/Rtt_LuaContext.h"

#include <type_traits>

namespace Rtt
{

class LuaProxyVTable;
class MContentMapping;
class MEvent;

class PlatformDisplayObject : public DisplayObject
{
	public:
		// The property tables of the native kinds.
		enum Kind
		{
			kTextField = 0,
			kTextBox,
			kMapView,
			kWebView,
			kVideo
		};
		static const LuaProxyVTable& GetProxyVTable( Kind kind );

	public:
		// bounds: the content rectangle the object covers. The object is placed at its
		// centre (at its corner (xMin, yMin) when it is empty) and its self bounds are the
		// rectangle moved so that its centre is the origin.
		explicit PlatformDisplayObject( const Rect& bounds );
		~PlatformDisplayObject() override;

	public:
		// DisplayObject: nothing is drawn (the platform's view draws itself), the self
		// bounds are the construction bounds, and native objects are never hit by the
		// engine's hit testing.
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		bool HitTest( float contentX, float contentY ) override;
		bool GetTrimmedFrameOffset( float& dx, float& dy, bool force = false ) const override;
		bool GetTrimmedFrameOffsetForAnchor( float& dx, float& dy ) const override;
		void OnMessage( uintptr_t a, uintptr_t b, uintptr_t c ) override;
		// Values below 0 keep that side; each side changed invalidates the transform.
		void SetSelfBounds( float width, float height ) override;

	public:
		// Stores the reciprocals of the display's content-to-screen scale factors.
		virtual void Preinitialize( const MContentMapping& display );

		// Logs that the key is not supported and answers 0 (nothing pushed).
		virtual int GetNativeProperty( lua_State* L, const char* key ) const;
		// Logs that the key is not supported and answers false.
		virtual bool SetNativeProperty( lua_State* L, const char* key, int valueIndex );

		// Makes the platform's view; the base makes none.
		virtual bool Initialize();

		// The kind's own Lua keys, asked before the display-object keys: the count pushed
		// (0: not handled), whether a write was taken. The base handles none.
		virtual int ValueForKey( lua_State* L, const char* key ) const;
		virtual bool SetValueForKey( lua_State* L, const char* key, int valueIndex );

	public:
		// Replaces the handle with a copy of the given one.
		void SetHandle( const LuaStateHandle& handle );
		const LuaStateHandle* GetHandle() const { return fHandle; }

		// When the handle is valid: the object's Lua dispatchEvent with the event, no results.
		// The call holds the object (see CallHoldingObjects).
		void DispatchEventWithTarget( const MEvent& event );

		// Runs a call into Lua made on the object's behalf (its events, a listener it keeps)
		// while the display frees no removed object: a listener that removes the object and
		// collects garbage, or removes another native object, frees it only after the call,
		// once the display's outermost guard ends. The caller may go on using the object
		// (and the view under it) after the call; an object removed meanwhile is still alive.
		template< typename Call >
		void CallHoldingObjects( Call&& call ) const
		{
			CallHoldingObjects( []( void* c ) { ( *static_cast< typename std::remove_reference< Call >::type* >( c ) )(); }, &call );
		}
		void CallHoldingObjects( void ( *call )( void* ), void* context ) const;

		// Translates a content rectangle by the display's content origin and scales it by
		// (sx, sy) into screen points.
		static void CalculateScreenBounds( const MContentMapping& display, Rect& bounds, float sx, float sy );

		// The reciprocals of the display's content-to-screen scale factors (1 for a zero factor).
		static void ReciprocalScale( const MContentMapping& display, float& sx, float& sy );

		// A content rectangle in screen points with this object's own scale.
		void GetScreenBounds( const MContentMapping& display, Rect& bounds ) const;

		// The display's content origin (0, 0 when the object is on no stage).
		void GetContentOffsets( float& ox, float& oy ) const;

		float GetContentToScreenSx() const { return fContentToScreenSx; }
		float GetContentToScreenSy() const { return fContentToScreenSy; }

		const Rect& GetSelfBoundsRect() const { return fSelfBounds; }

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
		Rect fSelfBounds;
		const MContentMapping* fDisplay;
};

} // namespace Rtt

#endif // _Rtt_PlatformDisplayObject_H__
