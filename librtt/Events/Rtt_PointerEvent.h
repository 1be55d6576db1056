// Pointer events: touches, taps, drags and the mouse. The platform builds them in screen
// points; the dispatch converts the point to content coordinates and offers the event to the
// display tree (the focused object's chain, or the objects under the point), and to the
// Runtime's listeners when no display object handles it.
//
// The display-tree part of the delivery (focus chains, the hit traversal and the holding
// group) belongs to the display library, which installs it through DisplayHooks; until it
// does, pointer events go to the Runtime's listeners.
#ifndef _Rtt_PointerEvent_H__
#define _Rtt_PointerEvent_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class DisplayObject;
class MContentMapping;
class StageObject;

class PointerEvent : public MEvent
{
	public:
		// The listener bits of display objects: an object is offered a hit-tested event only
		// when its bits contain the event's ListenerBit.
		enum ListenerBit
		{
			kNoListenerBit = 0,
			kTouchListenerBit = 0x1,
			kTapListenerBit = 0x2,
			kSpriteListenerBit = 0x4,
			kMouseListenerBit = 0x8,
			kFinalizeListenerBit = 0x10
		};

		// The display tree's half of the delivery, installed by the display library (the
		// core cannot reach display objects itself). Without hooks, pointer events go to
		// the Runtime's listeners only.
		struct DisplayHooks
		{
			// Offers the event (content point already set) to the current stage's focus
			// chain or, without a focus object, to the objects under the point; answers
			// whether a display object handled it.
			bool ( *dispatch )( lua_State* L, Runtime& runtime, const PointerEvent& event );
			// Offers the event along the focus chain from object; answers whether it was
			// handled.
			bool ( *dispatchFocusChain )( lua_State* L, DisplayObject& object, const PointerEvent& event );
			// The object holding the focus of one touch on the current stage (null when
			// none); stage receives that stage.
			DisplayObject* ( *touchFocus )( Runtime& runtime, void* touchId, StageObject** stage );
			// Releases object's per-touch focus on stage.
			void ( *releaseTouchFocus )( StageObject& stage, DisplayObject& object );
			// Moves the objects parked while a dispatch referred to them into the orphanage.
			void ( *releaseHeld )( Runtime& runtime );
		};
		static void SetDisplayHooks( const DisplayHooks* hooks );
		static const DisplayHooks* GetDisplayHooks();

	public:
		// The point in screen points; the content point starts equal to it.
		PointerEvent( float x, float y );

	public:
		const char* Name() const override;
		// "x", "y" (content) and "time": the runtime's elapsed milliseconds at the first
		// push, kept for later pushes so that every listener of a dispatch sees one time.
		int Push( lua_State* L ) const override;
		// The pointer dispatch: content point, display tree, then the Runtime's listeners.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

		// The bit a display object's listener bits must contain to be offered the event.
		virtual U32 ListenerBit() const;

		// Delivers the event along the focus chain of object; answers whether it was
		// handled. Only touch events take part in focus delivery: the base answers false.
		virtual bool DispatchFocused( lua_State* L, Runtime& runtime, StageObject& stage, DisplayObject& object ) const;

	public:
		// Converts the screen point into content coordinates with the mapping (identity
		// without one).
		virtual void ScreenToContent( const MContentMapping* mapping ) const;

		float X() const { return fX; }
		float Y() const { return fY; }
		float ScreenX() const { return fScreenX; }
		float ScreenY() const { return fScreenY; }
		double Time() const { return fTime; }

		void* GetId() const { return fId; }
		void SetId( void* id ) { fId = id; }

	protected:
		// The content mapping of the runtime's display, when it has one.
		static const MContentMapping* MappingOf( const Runtime& runtime );

	private:
		mutable float fX;
		mutable float fY;
		float fScreenX;
		float fScreenY;
		mutable double fTime; // -1 until the first push
		void* fId;
};

class TouchEvent : public PointerEvent
{
	public:
		enum Phase
		{
			kBegan = 0,
			kMoved,
			kStationary,
			kEnded,
			kCancelled,

			kNumPhases
		};

	public:
		// Points in screen points; pressure -1 when the device reports none.
		TouchEvent( int phase, float x, float y, float xStart, float yStart, float pressure = -1.0f );

	public:
		// "phase", "xStart", "yStart" (content), "xDelta", "yDelta" (screen, truncated to
		// integers), "pressure" (when not negative) and "id" (when set).
		int Push( lua_State* L ) const override;
		// Converts the start point too, then the pointer dispatch.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;
		U32 ListenerBit() const override;
		// Converts the start point, then offers the event along the focus chain.
		bool DispatchFocused( lua_State* L, Runtime& runtime, StageObject& stage, DisplayObject& object ) const override;

		void ScreenToContent( const MContentMapping* mapping ) const override;

		int GetPhase() const { return fPhase; }
		U16 GetFlags() const { return fFlags; }
		void SetFlags( U16 flags ) { fFlags = flags; }
		float XStart() const { return fXStartContent; }
		float YStart() const { return fYStartContent; }

	private:
		U16 fPhase;
		U16 fFlags;
		float fXStartScreen;
		float fYStartScreen;
		mutable float fXStartContent;
		mutable float fYStartContent;
		float fPressure;
		float fXDelta;
		float fYDelta;
};

// "relativeTouch": a touch with a tap count, for the Runtime's listeners only.
class RelativeTouchEvent : public TouchEvent
{
	public:
		RelativeTouchEvent( int phase, float x, float y, float xStart, float yStart, int tapCount );

	public:
		const char* Name() const override;
		// The touch fields and, when the phase is ended, "tapCount".
		int Push( lua_State* L ) const override;
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

	private:
		int fTapCount;
};

// Several touches delivered together; each is dispatched by itself.
class MultitouchEvent : public MEvent
{
	public:
		MultitouchEvent( TouchEvent* touches, int count ) : fTouches( touches ), fCount( touches && count > 0 ? count : 0 ) {}

	public:
		const char* Name() const override;
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

		int GetCount() const { return fCount; }

	private:
		TouchEvent* fTouches;
		int fCount;
};

class TapEvent : public PointerEvent
{
	public:
		TapEvent( float x, float y, int numTaps ) : PointerEvent( x, y ), fNumTaps( numTaps ) {}

	public:
		const char* Name() const override;
		// The pointer fields and "numTaps".
		int Push( lua_State* L ) const override;
		U32 ListenerBit() const override;

	private:
		int fNumTaps;
};

// Offered only to groups, the stage and the Runtime (its listener bit is 0).
class DragEvent : public PointerEvent
{
	public:
		DragEvent( float xStart, float yStart, float x, float y );

	public:
		const char* Name() const override;
		// The pointer fields and "xDelta", "yDelta" as integers.
		int Push( lua_State* L ) const override;

	private:
		float fXDelta;
		float fYDelta;
};

class MouseEvent : public PointerEvent
{
	public:
		enum Type
		{
			kGeneric = 0,
			kUp,
			kDown,
			kDrag,
			kMove,
			kScroll
		};

		struct Buttons
		{
			bool primary, secondary, middle;
		};

		struct Modifiers
		{
			bool shift, alt, ctrl, command;
		};

	public:
		MouseEvent( int type, float x, float y, float scrollX, float scrollY, int clickCount,
			const Buttons& buttons, const Modifiers& modifiers );

	public:
		const char* Name() const override;
		// The pointer fields, "scrollX", "scrollY", "clickCount", the button and modifier
		// states and "type".
		int Push( lua_State* L ) const override;
		U32 ListenerBit() const override;

	private:
		int fType;
		float fScrollX;
		float fScrollY;
		int fClickCount;
		Buttons fButtons;
		Modifiers fModifiers;
};

} // namespace Rtt

#endif // _Rtt_PointerEvent_H__
