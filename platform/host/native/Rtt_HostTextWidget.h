// The host's editable text widget (one line or several), a panel of the native layer: the
// text, its selection in characters, the placeholder, font, colour, alignment and secure
// entry, drawn with the host's text layout into the panel's image. While it is the first
// responder it takes the host's text input and edits as on a desktop: typed text replaces
// the selection; Backspace and Delete remove; the arrows, Home and End move the caret (with
// Shift they extend the selection); Ctrl+A selects all; Ctrl+C, Ctrl+X and Ctrl+V go through
// the clipboard; Return either submits (one line) or inserts a line break (several). A click
// places the caret and a drag selects. It draws its caret and selection; one line scrolls
// sideways and several lines scroll up and down to keep the caret in view, and the mouse
// wheel over the widget scrolls it. Every change is offered to the delegate first; every
// change of what it shows (text, colour, font, selection, ...) is drawn in the next frame.
#ifndef _Rtt_HostTextWidget_H__
#define _Rtt_HostTextWidget_H__

#include "Rtt_HostNativeLayer.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class HostTextWidget : public HostTextInputTarget
{
	public:
		class Delegate
		{
			public:
				virtual ~Delegate() {}
				// A change of the text: numDeleted characters from start (0-based) become
				// replacement. Answers whether it may happen.
				virtual bool ShouldChange( int start, int numDeleted, const std::string& replacement ) = 0;
				// The change happened; oldText is the text before it.
				virtual void DidChange( int start, int numDeleted, const std::string& replacement,
					const std::string& oldText ) = 0;
				// Return in a one-line widget.
				virtual void DidSubmit() = 0;
				// The widget was tapped or clicked.
				virtual void DidTap() = 0;
				// Another view (a web page) took the keyboard.
				virtual void DidLoseKeyboard() {}
		};

	public:
		// The inner margin around the text, in pixels.
		static constexpr float kPadding = 4.0f;

	public:
		HostTextWidget( bool multiline, Delegate& delegate );

		HostTextWidget( const HostTextWidget& ) = delete;
		HostTextWidget& operator=( const HostTextWidget& ) = delete;

	public:
		HostNativePanel& GetPanel() { return fPanel; }
		bool IsMultiline() const { return fMultiline; }

		const std::string& GetText() const { return fText; }
		// Replaces the whole text (no delegate call); the caret goes to the end.
		void SetText( const std::string& text );
		int GetLength() const;

		void SetPlaceholder( const std::string* placeholder );
		const std::string* GetPlaceholder() const { return fHasPlaceholder ? &fPlaceholder : nullptr; }
		// The placeholder is drawn instead of the text (text empty, placeholder set).
		bool IsShowingPlaceholder() const { return fText.empty() && fHasPlaceholder; }

		// Characters counted from 0; end >= start. The caret is at end.
		void SetSelection( int start, int end );
		int GetSelectionStart() const { return std::min( fAnchor, fCaret ); }
		int GetSelectionEnd() const { return std::max( fAnchor, fCaret ); }

		void SetFont( const MHostText::FontRef& font );
		const MHostText::FontRef& GetFont() const { return fFont; }
		void SetTextColor( float r, float g, float b, float a );
		void SetAlignment( int alignment ); // MHostText::Layout alignment
		int GetAlignment() const { return fAlignment; }
		void SetSecure( bool secure );
		bool IsSecure() const { return fSecure; }
		void SetEditable( bool editable ) { fEditable = editable; }
		bool IsEditable() const { return fEditable; }
		void SetHasBackground( bool has );
		bool HasBackground() const { return fHasBackground; }

		// First responder: takes the host's text input (and draws a focus border).
		void SetFocused( bool focused );
		bool IsFocused() const { return fFocused; }

		// Draws the panel's image again when anything it shows changed (the panel's size
		// included). The layer also calls it before each draw.
		void Redraw();

		// Scrolls the text by the mouse wheel's notches (positive: down the text; a field
		// scrolls sideways), within the text; answers whether it could move.
		bool ScrollBy( float notchesX, float notchesY );
		// The scroll offset in pixels: sideways for a field, down the lines for a box.
		float GetScrollX() const { return fScrollX; }
		float GetScrollY() const { return fScrollY; }

	public:
		// HostTextInputTarget
		void InsertText( const char* text ) override;
		void KeyDown( int code, const char* characters ) override { KeyPress( code, characters, false, false ); }
		void KeyPress( int code, const char* characters, bool shift, bool control ) override;
		void KeyboardTaken() override { fDelegate.DidLoseKeyboard(); }
		bool TakesInput() const override { return fPanel.IsShown(); }

		// The character boundary nearest to a point of the panel (pixels from its top-left).
		int CharacterAt( float x, float y );
		// The caret's rectangle in the panel (pixels from its top-left) as last drawn.
		void GetCaretRect( float& x, float& y, float& height ) const;

	private:
		// One shown line: characters [first, last) of the shown text and the pen position
		// at each boundary from first to last.
		struct Line
		{
			int first;
			int last;
			bool endsParagraph;
			std::vector< float > x;
		};

		// Offers the change to the delegate and makes it.
		void Replace( int start, int numDeleted, const std::string& replacement );
		// Deletes the selection, or one character before (backward) or after the caret.
		void Delete( bool backward );
		// Moves the caret; with extend the anchor stays (the selection grows or shrinks).
		void MoveCaret( int to, bool extend );
		// What is shown changed: drawn again before the next frame, the caret kept in view.
		void Invalidate()
		{
			fLinesDirty = true;
			fFollowCaret = true;
			MarkDirty();
		}
		void MarkDirty()
		{
			fDirty = true;
			HostNativeLayer::Shared().MarkChanged();
		}
		// The scroll offsets kept inside the laid-out text.
		void ClampScroll( int innerWidth, int innerHeight );
		// The text as drawn (dots for secure entry), laid out into fLines.
		std::string ShownText() const;
		void LayOut( int innerWidth );
		// The line the caret at character index stands on.
		size_t LineOf( int index ) const;
		// The left edge of a line this wide within the inner width, by the alignment.
		float LineLeft( float width, int innerWidth ) const;
		// Keeps the caret in view (fScrollX, fScrollY).
		void ScrollToCaret( int innerWidth, int innerHeight );
		void Copy() const;
		void Paste();

	private:
		HostNativePanel fPanel;
		Delegate& fDelegate;
		bool fMultiline;
		std::string fText;
		std::string fPlaceholder;
		bool fHasPlaceholder;
		int fAnchor;
		int fCaret;
		bool fDragged;
		MHostText::FontRef fFont;
		float fColor[4];
		int fAlignment;
		bool fSecure;
		bool fEditable;
		bool fHasBackground;
		bool fFocused;
		bool fDirty;
		bool fLinesDirty;
		bool fFollowCaret; // the next drawing scrolls the caret into view (while focused)
		int fDrawnWidth;
		int fDrawnHeight;
		std::vector< Line > fLines;
		std::vector< size_t > fStarts; // the byte offsets of a paragraph's characters
		int fLinesWidth; // the inner width fLines were laid out for
		float fLineHeight;
		float fScrollX;
		float fScrollY;
		float fCaretRect[3]; // x, y, height
		std::vector< U8 > fMask;
		std::vector< U8 > fImage;
};

// UTF-8 texts counted in characters.
namespace Utf8Text
{
	int Length( const std::string& text );
	// The byte offset of character index (clamped to the text).
	size_t Offset( const std::string& text, int index );
}

} // namespace Rtt

#endif // _Rtt_HostTextWidget_H__
