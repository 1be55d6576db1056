// The host's native layer: the platform's own views (text fields, the activity indicator,
// web pages, advertising and game-centre panels, ...) are view models that the host draws
// with GL above the scene, just before each frame is presented. Windowed and headless runs
// draw them alike, so `--capture` shows them.
//
// Adding a panel (main thread only):
//
//     HostNativePanel panel;                      // joins the layer on top, shown
//     panel.SetFrame( 10, 400, 300, 50 );         // surface pixels, origin top-left
//     panel.SetBackground( 0.2f, 0.2f, 0.2f, 1 ); // straight-alpha colour
//     panel.SetImage( rgba, w, h );               // optional: RGBA rows top first, stretched
//     panel.SetText( "Hello", 14, 1, 1, 1, 1 );   // optional: a label, wrapped and cut inside
//     panel.SetTouchHandler( []( int phase, float x, float y ) { return true; } );
//
// The panel leaves the layer when it is destroyed. SetHidden, SetAlpha, SetBorder and
// SetTransform (a 2x2 matrix about the frame's centre) change how it is drawn; BringToFront
// restacks it. A shown panel with a touch handler takes the pointer input that lands on it
// (HostNativeLayer::Touch) before the game sees it; a hidden or fully transparent one
// (alpha 0) takes none: the input goes to what is below it.
//
// A modal panel (SetModal: an alert, a full-screen ad or player) takes all input while it
// shows: pointer input that lands on no panel at or above it goes nowhere, and keys go to
// the key handler of the topmost shown modal panel (or nowhere), never to the game.
//
// A text widget that becomes the first responder registers a HostTextInputTarget with
// SetTextTarget: text and keys then go to it, not to the game. A modal view (the full-screen
// video player) takes the keyboard over it with PushModalTextTarget and hands it back with
// RemoveTextTarget; a target forgets itself when it is destroyed, so the keyboard never goes
// back to a freed one.
//
// The layer also draws the window's displacement (keyboard avoidance): with a displacement
// of d pixels the whole frame, scene and panels, is drawn d pixels higher, the uncovered
// band black.
#ifndef _Rtt_HostNativeLayer_H__
#define _Rtt_HostNativeLayer_H__

#include "Core/Rtt_Types.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Rtt
{

class HostNativeLayer;
class HostNativePanel;

// What takes the keyboard while a native text widget is the first responder: the host's text
// input (a window's SDL text input, the script's "text" and "key" lines) goes to it instead
// of the game.
class HostTextInputTarget
{
	public:
		// Leaves the layer wherever it still stands (first responder or modal).
		virtual ~HostTextInputTarget();
		// Typed text (UTF-8).
		virtual void InsertText( const char* text ) = 0;
		// A key going down (a keyboard usage code) and the text it types (null for none).
		virtual void KeyDown( int code, const char* characters ) = 0;
		// The same with the modifiers held (Control stands for Command as well).
		virtual void KeyPress( int code, const char* characters, bool shift, bool control )
		{
			(void)shift;
			(void)control;
			KeyDown( code, characters );
		}
		// A pointer went down while this is the first responder, on the panel given (null:
		// on the game).
		virtual void PointerBegan( const HostNativePanel* panel ) { (void)panel; }
		// Another first responder took the keyboard from this one.
		virtual void KeyboardTaken() {}
		// Whether the first responder takes the keyboard now: a view that is hidden or fully
		// transparent does not (its keys and text go to the game).
		virtual bool TakesInput() const { return true; }
};

class HostNativePanel
{
	public:
		// Pointer phases given to the touch handler.
		enum Phase
		{
			kBegan = 0,
			kMoved,
			kEnded,
			kCancelled
		};
		// Answers whether the panel took the input (the point of the frame drawn under the
		// pointer, in pixels from the frame's top-left corner before its transform: see
		// ToLocal).
		using TouchHandler = std::function< bool( int phase, float x, float y ) >;
		// A key going down (a keyboard usage code), given to a modal panel.
		using KeyHandler = std::function< void( int code ) >;

	public:
		HostNativePanel();
		~HostNativePanel();

		HostNativePanel( const HostNativePanel& ) = delete;
		HostNativePanel& operator=( const HostNativePanel& ) = delete;

	public:
		void SetFrame( float x, float y, float width, float height );
		float GetX() const { return fX; }
		float GetY() const { return fY; }
		float GetWidth() const { return fWidth; }
		float GetHeight() const { return fHeight; }

		// A linear map (a, b; c, d) applied about the frame's centre: x' = a x + c y,
		// y' = b x + d y. Identity by default.
		void SetTransform( float a, float b, float c, float d );

		void SetHidden( bool hidden );
		bool IsHidden() const { return fHidden; }
		void SetAlpha( float alpha );
		float GetAlpha() const { return fAlpha; }
		// Neither hidden nor fully transparent: only such a panel takes input.
		bool IsShown() const { return ! fHidden && fAlpha > 0.0f; }

		void SetBackground( float r, float g, float b, float a );
		const float* GetBackground() const { return fBackground; }
		void SetBorder( float r, float g, float b, float a, float width );

		// The panel's content: straight-alpha RGBA rows, top row first, drawn stretched over
		// the frame. Copied; uploaded on the next draw.
		void SetImage( const U8* rgba, int width, int height );
		void ClearImage();
		bool HasImage() const { return fImageWidth > 0; }
		// How the image covers the frame: stretched over it (the default), fitted inside it
		// at its own aspect with black bars where it does not reach, or filling it at its
		// own aspect with what sticks out cut evenly from both sides. Worked out at each
		// draw, so a frame that changes size needs no new image.
		enum ImageFit { kImageStretch = 0, kImageFit, kImageFill };
		void SetImageFit( ImageFit fit );

		// A label drawn above the image with the system font at size pixels, in a colour
		// (straight alpha), centred in the frame less the border and a margin: its lines wrap
		// at that width (a word wider than it between characters), and what does not fit the
		// height is cut, so no text ever shows outside the panel. "" removes it.
		void SetText( const std::string& text, float size, float r, float g, float b, float a );
		const std::string& GetText() const { return fText; }
		// The margin between the border and the text, in pixels.
		static constexpr float kTextMargin = 6.0f;

		void SetTouchHandler( TouchHandler handler ) { fTouch = std::move( handler ); }
		// The mouse wheel over the panel (the point of the frame under the pointer, as for
		// the touch handler; scrollY positive down the screen). Answers whether the panel took it.
		using ScrollHandler = std::function< bool( float x, float y, float scrollX, float scrollY ) >;
		void SetScrollHandler( ScrollHandler handler ) { fScroll = std::move( handler ); }

		// While a modal panel shows, the game gets no input (see above).
		void SetModal( bool modal ) { fModal = modal; }
		bool IsModal() const { return fModal; }
		void SetKeyHandler( KeyHandler handler ) { fKey = std::move( handler ); }

		// Called just before every draw of the layer, shown or hidden: an owner that follows
		// something else (a display object) updates the panel here. It must not add or
		// remove panels.
		void SetWillDraw( std::function< void() > willDraw ) { fWillDraw = std::move( willDraw ); }
		// Called just before every draw of the layer, after every will-draw: an owner that
		// draws the panel's content lazily (after a change it only marked) brings the image
		// up to date here, so that every change shows in the next frame. The same rules as
		// for the will-draw hold.
		void SetRefresh( std::function< void() > refresh ) { fRefresh = std::move( refresh ); }
		// The frame covers the whole view at its present size, before every draw (this is the
		// panel's will-draw).
		void CoverView();
		bool HasTouchHandler() const { return static_cast< bool >( fTouch ); }

		void BringToFront();

		// Whether the surface point lies in the frame (transform included).
		bool Contains( float x, float y ) const;
		// The point of the frame drawn at the surface point: relative to the frame's top-left
		// corner before the transform, through the inverse of the map the panel is drawn with.
		// Contains, pointer input and the wheel all go through it. Answers false (and the
		// point as if untransformed) when the transform flattens the frame.
		bool ToLocal( float x, float y, float& localX, float& localY ) const;

	private:
		friend class HostNativeLayer;
		// The four corners (top-left, top-right, bottom-left, bottom-right) in surface pixels.
		void Corners( float out[8], float inset ) const { Corners( out, inset, inset ); }
		void Corners( float out[8], float insetX, float insetY ) const;
		// The inset of the text from the frame's edges.
		float TextInset() const;
		// Lays the text out into fTextImage for an area of width x height pixels.
		void RenderText( int width, int height );

	private:
		float fX, fY, fWidth, fHeight;
		float fA, fB, fC, fD;
		bool fHidden;
		float fAlpha;
		float fBackground[4];
		float fBorder[4];
		float fBorderWidth;
		std::vector< U8 > fImage;
		int fImageWidth;
		int fImageHeight;
		bool fImageDirty;
		ImageFit fImageFit;
		unsigned fTexture;
		int fTextureWidth; // the size the texture's storage was made for
		int fTextureHeight;
		std::string fText;
		float fTextSize;
		float fTextColor[4];
		std::vector< U8 > fTextImage;
		int fTextWidth; // the size fTextImage was laid out for (0: not laid out)
		int fTextHeight;
		bool fTextDirty; // laid out again and uploaded on the next draw
		unsigned fTextTexture;
		TouchHandler fTouch;
		ScrollHandler fScroll;
		KeyHandler fKey;
		bool fModal;
		std::function< void() > fWillDraw;
		std::function< void() > fRefresh;
};

class HostNativeLayer
{
	public:
		static HostNativeLayer& Shared();

		HostNativeLayer( const HostNativeLayer& ) = delete;
		HostNativeLayer& operator=( const HostNativeLayer& ) = delete;

	public:
		// Draws the displacement and every shown panel, bottom to top, over the frame the
		// scene drew into the default framebuffer; restores the GL state it touches.
		void Draw( int width, int height );

		// Frees the layer's GL objects; the window's context must be current (the layer's own
		// one is entered for what belongs to it alone). The next Draw makes them again, in the
		// window's context.
		void ReleaseGL();

		// Starts preparing the layer's drawing, so that no frame compiles the layer's program
		// or its drawing and no frame before the first panel's does any of the layer's GL
		// work: a thread of its own calls bind to make current a context that shares objects
		// with the one Draw is called in (false: it makes nothing), makes the program while
		// the game starts and draws nothing with it each way the layer draws, which has the
		// driver compile the code of those draws for that context (bind's drawable must have
		// the window's attributes), then calls unbind (whether bind succeeded or not). The
		// first Draw after the thread is done (see PollPreparing) takes the program. From
		// then on Draw draws in the prepared context: enter makes it current on the main
		// thread with the window's drawable (false: the layer is not drawn that frame) and
		// leave makes the window's own context current again. Without enter the layer draws
		// in the window's context, whose driver code comes from the driver's disk cache at
		// best. A Draw that shows a panel before then waits for the thread; without a
		// prepared program the first Draw that shows a panel makes it.
		void Prepare( std::function< bool() > bind, std::function< void() > unbind,
			std::function< bool() > enter = nullptr, std::function< void() > leave = nullptr );
		// Each frame: once the preparing thread is done, asks for a frame (MarkChanged), so
		// that a Draw takes the program soon even while the scene stays the same.
		void PollPreparing();
		// Waits for the preparing thread and keeps what it made: call it before the shared
		// context goes away.
		void FinishPreparing();
		// Waits for the preparing thread and keeps nothing: no GL call (at exit).
		void JoinPreparing();

		// The window's displacement in surface pixels (positive: drawn higher).
		void SetDisplacement( float pixels );
		float GetDisplacement() const { return fDisplacement; }

		// Pointer input in surface pixels. A began that lands on a shown panel with a touch
		// handler goes to it, and so does the rest of that pointer's gesture; answers whether
		// a panel took it (the game then does not see it).
		bool Touch( int phase, float x, float y );

		// The mouse wheel at a surface point: the topmost shown panel under it (PanelAt: none
		// below a shown modal panel) takes it when it has a scroll handler; answers whether
		// one did.
		bool Scroll( float x, float y, float scrollX, float scrollY );

		// The topmost shown panel (IsShown) with a touch handler under the point, or null;
		// below a shown modal panel there is none.
		HostNativePanel* PanelAt( float x, float y ) const;

		// Whether a modal panel shows: the game then gets no pointer, key or text input.
		bool HasModal() const;
		// One modal view at a time, in a window and headless alike: while a modal panel
		// shows, a modal view of that name (an alert, a picker) is not shown. Answers whether
		// it is refused, and then logs "ERROR: There is already a native modal interface being
		// displayed. The 'name' popup will not be shown."
		bool RefusesModal( const char* name ) const;
		// A key going down or up: answers whether the layer took it (a modal panel shows);
		// the topmost modal panel's key handler hears the keys going down.
		bool Key( int code, bool down );

		size_t GetPanelCount() const { return fPanels.size(); }

		// Told whenever a panel or the displacement changes: the host then draws a frame
		// even when the scene did not change. Null: nobody is told.
		void SetChangeListener( std::function< void() > listener ) { fChangeListener = std::move( listener ); }
		void MarkChanged();

		// The surface size of the last draw (0 before the first).
		int GetSurfaceWidth() const { return fSurfaceWidth; }
		int GetSurfaceHeight() const { return fSurfaceHeight; }

		// The first responder of text input, or null (the game has the keyboard).
		void SetTextTarget( HostTextInputTarget* target );
		HostTextInputTarget* GetFirstResponder() const { return fTextTarget; }
		// A modal view takes the keyboard over the first responder until it is removed.
		void PushModalTextTarget( HostTextInputTarget* target );
		// The target stops taking input, as first responder or as modal view.
		void RemoveTextTarget( HostTextInputTarget* target );
		// Where text and keys go now: the topmost modal view, else the first responder while
		// it takes input (null: the game has them).
		HostTextInputTarget* GetTextTarget() const
		{
			if ( ! fModalTargets.empty() ) { return fModalTargets.back(); }
			return fTextTarget && fTextTarget->TakesInput() ? fTextTarget : nullptr;
		}

	private:
		friend class HostNativePanel;
		HostNativeLayer();
		~HostNativeLayer();
		void Add( HostNativePanel* panel );
		void Remove( HostNativePanel* panel );
		void Raise( HostNativePanel* panel );
		bool MakeProgram();
		// Makes the layer's vertex array and the buffer of its quads (none without vertex
		// array objects: the quads then come from client memory); frees them.
		void MakeQuadArray();
		void ReleaseQuadArray();
		// Draws the panel's text (laid out again when it or the frame's size changed).
		void DrawText( HostNativePanel& panel, float shift, float alpha, int color );
		// Uploads the panel's image, into the texture's storage when it has the same size.
		static void UploadImage( HostNativePanel& panel );
		// Draws the panel's image over the area of the corners as its fit says.
		void DrawImage( const HostNativePanel& panel, const float corners[8], float alpha, int color ) const;
		// Draw's work in the context it draws in: frees the stale textures, then draws the
		// displacement and the shown panels.
		void DrawPanels( int width, int height, float shift, bool anyShown );

	private:
		std::vector< HostNativePanel* > fPanels; // bottom first
		HostNativePanel* fCaptured;
		bool fHeld; // the pointer's gesture belongs to the layer (fCaptured or a modal panel)
		HostTextInputTarget* fTextTarget;
		std::vector< HostTextInputTarget* > fModalTargets; // bottom first
		float fDisplacement;
		std::function< void() > fChangeListener;
		int fSurfaceWidth;
		int fSurfaceHeight;
		unsigned fProgram;
		std::thread fPreparing;
		unsigned fProgramMade; // by the thread (read once it is joined)
		std::atomic< bool > fPrepared; // the thread is done
		unsigned fWhite;
		unsigned fCopy;
		int fCopyWidth;
		int fCopyHeight;
		unsigned fQuadArray;
		unsigned fQuadBuffer;
		unsigned fQuadArrayMade; // by the thread, in its context (read once it is joined)
		unsigned fQuadBufferMade;
		std::function< bool() > fEnter; // see Prepare
		std::function< void() > fLeave;
		bool fInOwnContext; // Draw draws in the prepared context (fEnter)
		std::vector< unsigned > fStaleTextures;
};

} // namespace Rtt

#endif // _Rtt_HostNativeLayer_H__
