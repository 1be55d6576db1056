/*
 * Edits a string from keys, typed text, clicks and the wheel, and paints the result into an RGBA
 * image handed to the panel. Typing, pasting and deleting end in Replace, which asks the delegate,
 * splices the bytes and reports back; caret moves go through MoveCaret. Changes set dirty flags,
 * and Redraw later lays the text out, settles the scroll offsets and paints background, selection,
 * text and caret. LayOut's cached lines are what hit testing, scrolling and painting read, so each
 * of them lays out first with the same inner width. Positions are counted in characters and turned
 * into byte offsets where the string is touched.
 */
#include "Rtt_HostTextWidget.h"

#include "platform/host/modules/Rtt_HostTextModule.h"

#include <algorithm>
#include <cmath>

#include "platform/host/modules/Rtt_HostSdlModule.h"

namespace Rtt
{

namespace
{

// Keyboard usage codes of the editing keys.
enum
{
	// The four letter keys act only while Control is held; otherwise they fall through to the
	// characters the key types.
	kAKey = 4,
	kCKey = 6,
	kVKey = 25,
	kXKey = 27,
	kEnterKey = 40,
	kBackspaceKey = 42,
	kHomeKey = 74,
	kDeleteForwardKey = 76,
	kEndKey = 77,
	kRightKey = 79,
	kLeftKey = 80,
	kDownKey = 81,
	kUpKey = 82,
	kPadEnterKey = 88
};

// The clipboard of a run without a window (SDL's needs its video subsystem).
std::string&
LocalClipboard()
{
	// One string shared by the widgets, so text copied in one can be pasted into another.
	static std::string sText;
	return sText;
}

// Blends a colour with coverage (0..1) over a straight-alpha RGBA pixel.
void
Blend( U8* p, const float color[3], float coverage )
{
	if ( coverage <= 0.0f ) { return; }
	// Straight alpha: the colours are weighted by their alphas, then divided by the resulting
	// alpha. Over a transparent pixel a coverage of 0.5 leaves the full colour with alpha 0.5;
	// black at 0.25 over opaque white gives 0.75, stored as 191.
	float a = p[3] / 255.0f;
	float outA = coverage + a * ( 1.0f - coverage );
	for ( int c = 0; c < 3; c++ )
	{
		float below = p[c] / 255.0f * a;
		float mixed = ( color[c] * coverage + below * ( 1.0f - coverage ) ) / ( outA > 0.0f ? outA : 1.0f );
		p[c] = (U8)std::lround( std::min( 1.0f, std::max( 0.0f, mixed ) ) * 255.0f );
	}
	p[3] = (U8)std::lround( outA * 255.0f );
}

bool
IsContinuation( unsigned char c )
{
	// UTF-8 bytes after a character's first one have the top bits 10.
	return 0x80 == ( c & 0xC0 );
}

} // namespace

int
Utf8Text::Length( const std::string& text )
{
	int n = 0;
	for ( unsigned char c : text ) { n += IsContinuation( c ) ? 0 : 1; }
	return n;
}

size_t
Utf8Text::Offset( const std::string& text, int index )
{
	// Counts first bytes until the wanted character is reached. In a text of a two-byte letter and
	// "!", index 1 gives byte 2, and index 2 or more gives 3, the text's end.
	if ( index <= 0 ) { return 0; }
	int n = 0;
	for ( size_t i = 0; i < text.size(); i++ )
	{
		if ( ! IsContinuation( (unsigned char)text[i] ) )
		{
			if ( n == index ) { return i; }
			++n;
		}
	}
	return text.size();
}

HostTextWidget::HostTextWidget( bool multiline, Delegate& delegate )
:	fPanel(),
	fDelegate( delegate ),
	fMultiline( multiline ),
	fText(),
	fPlaceholder(),
	fHasPlaceholder( false ),
	fAnchor( 0 ),
	fCaret( 0 ),
	fDragged( false ),
	fFont(),
	fColor{ 0.0f, 0.0f, 0.0f, 1.0f },
	fAlignment( MHostText::Layout::kLeft ),
	fSecure( false ),
	fEditable( true ),
	fHasBackground( true ),
	fFocused( false ),
	fDirty( true ),
	fLinesDirty( true ),
	fFollowCaret( true ),
	fDrawnWidth( 0 ),
	fDrawnHeight( 0 ),
	fLines(),
	fLinesWidth( -1 ),
	fLineHeight( 0.0f ),
	fScrollX( 0.0f ),
	fScrollY( 0.0f ),
	fCaretRect{ 0.0f, 0.0f, 0.0f },
	fMask(),
	fImage()
{
	fPanel.SetTouchHandler( [this]( int phase, float x, float y )
	{
		// A press places the caret, a drag selects from there; the release focuses. The
		// caret moves first: the focus's listener may remove the widget.
		if ( HostNativePanel::kBegan == phase )
		{
			fDragged = false;
			MoveCaret( CharacterAt( x, y ), false );
		}
		else if ( HostNativePanel::kMoved == phase )
		{
			fDragged = true;
			MoveCaret( CharacterAt( x, y ), true );
		}
		else if ( HostNativePanel::kEnded == phase )
		{
			// Without a drag the caret stays where the press put it; after one, the release point
			// becomes the selection's end.
			if ( fDragged ) { MoveCaret( CharacterAt( x, y ), true ); }
			fDelegate.DidTap();
		}
		return true;
	} );
	// The wheel scrolls the text; the widget takes it even at the text's ends, so the game
	// under it never hears it.
	fPanel.SetScrollHandler( [this]( float, float, float scrollX, float scrollY )
	{
		ScrollBy( scrollX, scrollY );
		return true;
	} );
	// A change only marks the widget: it is drawn once, just before the next frame.
	fPanel.SetRefresh( [this]() { Redraw(); } );
}

int
HostTextWidget::GetLength() const
{
	return Utf8Text::Length( fText );
}

void
HostTextWidget::SetText( const std::string& text )
{
	// The text is passed through ValidUtf8 before it is stored, as in Replace, because the
	// character counts and byte offsets here rely on well-formed UTF-8.
	fText = HostTextModule::ValidUtf8( text );
	fAnchor = fCaret = GetLength();
	Invalidate();
}

void
HostTextWidget::SetPlaceholder( const std::string* placeholder )
{
	// Null removes the placeholder. An empty string still counts as one, so an empty widget then
	// takes the placeholder path in drawing and hit testing.
	fHasPlaceholder = nullptr != placeholder;
	fPlaceholder = placeholder ? *placeholder : std::string();
	Invalidate();
}

void
HostTextWidget::SetSelection( int start, int end )
{
	// Out-of-range ends are pulled in, the start first: in a text of 5 characters, 3 to 9 becomes
	// 3 to 5, and 4 to 2 becomes an empty selection at 4. The lines stay valid, so only a redraw
	// is asked for.
	int length = GetLength();
	start = std::max( 0, std::min( start, length ) );
	end = std::max( start, std::min( end, length ) );
	fAnchor = start;
	fCaret = end;
	fFollowCaret = true;
	MarkDirty();
}

void
HostTextWidget::SetFont( const MHostText::FontRef& font )
{
	fFont = font;
	Invalidate();
}

void
HostTextWidget::SetTextColor( float r, float g, float b, float a )
{
	fColor[0] = r;
	fColor[1] = g;
	fColor[2] = b;
	fColor[3] = a;
	Invalidate();
}

void
HostTextWidget::SetAlignment( int alignment )
{
	fAlignment = ( alignment >= MHostText::Layout::kLeft && alignment <= MHostText::Layout::kRight ) ? alignment : 0;
	Invalidate();
}

void
HostTextWidget::SetSecure( bool secure )
{
	// The shown text switches between characters and dots, which have other widths, so the lines
	// must be laid out again.
	fSecure = secure;
	Invalidate();
}

void
HostTextWidget::SetHasBackground( bool has )
{
	fHasBackground = has;
	Invalidate();
}

void
HostTextWidget::SetFocused( bool focused )
{
	if ( fFocused == focused ) { return; }
	fFocused = focused;
	// A field shows its start again once it is left; a box keeps its place.
	if ( ! focused && ! fMultiline ) { fScrollX = 0.0f; }
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( focused ) { layer.SetTextTarget( this ); }
	else if ( layer.GetFirstResponder() == this ) { layer.SetTextTarget( nullptr ); }
	Invalidate();
}

void
HostTextWidget::Replace( int start, int numDeleted, const std::string& replacement )
{
	// The way in for user edits; SetText goes round it and tells the delegate nothing. The
	// delegate sees the validated replacement, the same string that is inserted, and a refusal
	// leaves text and selection untouched.
	if ( ! fEditable ) { return; }
	std::string valid = HostTextModule::ValidUtf8( replacement );
	if ( ! fDelegate.ShouldChange( start, numDeleted, valid ) ) { return; }
	std::string oldText = fText;
	// Both offsets are taken before the text changes. Replacing character 1 of "héllo" by "e"
	// covers bytes 1 to 3, as the accented letter takes two, and leaves the caret at 2.
	size_t from = Utf8Text::Offset( fText, start );
	size_t to = Utf8Text::Offset( fText, start + numDeleted );
	fText.replace( from, to - from, valid );
	fAnchor = fCaret = start + Utf8Text::Length( valid );
	Invalidate();
	// Told last, when text, caret and dirty flags already agree, so the delegate can read the new
	// state from the widget.
	fDelegate.DidChange( start, numDeleted, valid, oldText );
}

void
HostTextWidget::Delete( bool backward )
{
	// A selection is deleted whichever key was pressed. At the text's start or end with nothing
	// selected the delegate is not even asked.
	int start = GetSelectionStart(), end = GetSelectionEnd();
	if ( end > start ) { Replace( start, end - start, "" ); }
	else if ( backward && start > 0 ) { Replace( start - 1, 1, "" ); }
	else if ( ! backward && start < GetLength() ) { Replace( start, 1, "" ); }
}

void
HostTextWidget::MoveCaret( int to, bool extend )
{
	// Callers may pass one step beyond either end, such as the Left key at 0; the clamp makes that
	// a move to the end itself.
	fCaret = std::max( 0, std::min( to, GetLength() ) );
	if ( ! extend ) { fAnchor = fCaret; }
	fFollowCaret = true;
	MarkDirty();
	// Drawn at once and not in the next frame, so that a following hit test or drag step works
	// with the scroll offset this move led to.
	Redraw();
}

void
HostTextWidget::InsertText( const char* text )
{
	if ( ! text || ! *text ) { return; }
	std::string typed = text;
	// A field drops line feeds, and both kinds drop carriage returns: "a\r\nb" becomes "ab" in a
	// field and "a\nb" in a box. If nothing remains, the selection is kept instead of being
	// replaced by an empty string.
	if ( ! fMultiline ) { typed.erase( std::remove( typed.begin(), typed.end(), '\n' ), typed.end() ); }
	typed.erase( std::remove( typed.begin(), typed.end(), '\r' ), typed.end() );
	if ( typed.empty() ) { return; }
	Replace( GetSelectionStart(), GetSelectionEnd() - GetSelectionStart(), typed );
}

void
HostTextWidget::Copy() const
{
	// Secure entry is never copied out.
	if ( fSecure || GetSelectionEnd() <= GetSelectionStart() ) { return; }
	size_t from = Utf8Text::Offset( fText, GetSelectionStart() ), to = Utf8Text::Offset( fText, GetSelectionEnd() );
	std::string text = fText.substr( from, to - from );
	// SDL's clipboard is used only once its video subsystem runs. Paste makes the same test, so
	// both ends agree on which clipboard holds the text.
	if ( HostSdlModule::IsOpen() && Sdl().WasInit( SDL_INIT_VIDEO ) ) { Sdl().SetClipboardText( text.c_str() ); }
	else { LocalClipboard() = text; }
}

void
HostTextWidget::Paste()
{
	std::string text = LocalClipboard();
	if ( HostSdlModule::IsOpen() && Sdl().WasInit( SDL_INIT_VIDEO ) )
	{
		// SDL hands over a copy that the caller must release with SDL's own free, so it is first
		// copied into the string.
		char* clip = Sdl().GetClipboardText();
		text = clip ? clip : "";
		Sdl().free( clip );
	}
	// Done before InsertText, which would delete the line feeds in a field and run the words on
	// both sides together.
	if ( ! fMultiline ) { std::replace( text.begin(), text.end(), '\n', ' ' ); }
	InsertText( text.c_str() );
}

void
HostTextWidget::KeyPress( int code, const char* characters, bool shift, bool control )
{
	const int length = GetLength();
	const bool selected = GetSelectionEnd() > GetSelectionStart();
	// Brings the lines up to date at the width they already have. The line pointer below holds
	// only until the next layout, so its values are read before an edit or a caret move can cause
	// one.
	LayOut( fLinesWidth );
	const Line* line = fLines.empty() ? nullptr : &fLines[LineOf( fCaret )];
	switch ( code )
	{
		case kEnterKey:
		case kPadEnterKey:
			if ( fMultiline ) { InsertText( "\n" ); }
			else { fDelegate.DidSubmit(); }
			return;
		case kBackspaceKey:
		case kDeleteForwardKey:
			Delete( kBackspaceKey == code );
			return;
		case kLeftKey:
			// With a selection and no Shift the arrow collapses it to its near edge: from 2 to 5,
			// Left goes to 2 and Right to 5.
			MoveCaret( selected && ! shift ? GetSelectionStart() : fCaret - 1, shift );
			return;
		case kRightKey:
			MoveCaret( selected && ! shift ? GetSelectionEnd() : fCaret + 1, shift );
			return;
		case kHomeKey:
			MoveCaret( control || ! line ? 0 : line->first, shift );
			return;
		case kEndKey:
			MoveCaret( control || ! line ? length : line->last, shift );
			return;
		case kUpKey:
		case kDownKey:
		{
			// One line: to its start or end. Several: the nearest boundary on the line above
			// or below.
			size_t at = line ? LineOf( fCaret ) : 0;
			bool up = kUpKey == code;
			if ( ! fMultiline || ! line || ( up ? 0 == at : at + 1 >= fLines.size() ) )
			{
				MoveCaret( up ? 0 : length, shift );
				return;
			}
			// Builds a point in the panel and lets CharacterAt find the boundary, so the caret
			// keeps its sideways place across lines of different widths and alignments.
			float x = line->x[fCaret - line->first] + LineLeft( line->x.back(), fLinesWidth );
			float y = ( (float)( up ? at - 1 : at + 1 ) + 0.5f ) * fLineHeight + HostTextWidget::kPadding - fScrollY;
			MoveCaret( CharacterAt( x + kPadding - fScrollX, y ), shift );
			return;
		}
		default:
			break;
	}
	if ( control )
	{
		switch ( code )
		{
			case kAKey:
				// The anchor is set by hand because an extending move leaves it alone.
				fAnchor = 0;
				MoveCaret( length, true );
				break;
			case kCKey:
				Copy();
				break;
			case kXKey:
				// Both conditions protect the text: Copy refuses secure text, so cutting would
				// lose it, and Delete without a selection would remove the character before the
				// caret.
				if ( ! fSecure && selected )
				{
					Copy();
					Delete( true );
				}
				break;
			case kVKey:
				Paste();
				break;
			default:
				break;
		}
		// Keys with Control type nothing.
		return;
	}
	// Printable text the key types.
	if ( characters && (unsigned char)characters[0] >= 0x20 && 0x7F != characters[0] ) { InsertText( characters ); }
}

std::string
HostTextWidget::ShownText() const
{
	if ( ! fSecure ) { return fText; }
	std::string dots;
	// One dot per character keeps the character count equal to the real text's, so caret and
	// selection indices fit both. Line feeds become dots too, which makes a secure box a single
	// paragraph.
	for ( int i = GetLength(); i > 0; --i ) { dots += "\xE2\x80\xA2"; }
	return dots;
}

void
HostTextWidget::LayOut( int innerWidth )
{
	// The lines are a cache keyed by the inner width and fLinesDirty. Whatever alters the shown
	// text or its font must set that flag, or positions of the old text stay in use.
	if ( ! fLinesDirty && innerWidth == fLinesWidth ) { return; }
	fLinesDirty = false;
	fLinesWidth = innerWidth;
	fLines.clear();
	fLineHeight = fFont ? fFont->GetMetrics().lineHeight : 0.0f;
	const std::string shown = ShownText();
	// Paragraphs end at line feeds (a field shows its text as one line); several lines wrap
	// at blanks, a word wider than the width between characters. Blanks never wrap.
	int first = 0;
	size_t from = 0;
	std::vector< float > x;
	for ( ;; )
	{
		size_t end = fMultiline ? shown.find( '\n', from ) : std::string::npos;
		size_t stop = std::string::npos == end ? shown.size() : end;
		if ( fFont ) { HostTextModule::Get()->CaretOffsets( *fFont, shown.data() + from, stop - from, x ); }
		else { x.assign( Utf8Text::Length( shown.substr( from, stop - from ) ) + 1, 0.0f ); }
		const int count = (int)x.size() - 1;
		// Where each character of the paragraph starts.
		fStarts.clear();
		for ( size_t b = from; b < stop; b++ )
		{
			if ( ! IsContinuation( (unsigned char)shown[b] ) ) { fStarts.push_back( b ); }
		}
		int start = 0;
		// Runs at least once, so an empty paragraph, as after a final line feed or in an empty
		// text, still gets a line with one boundary for the caret to stand on.
		do
		{
			int last = count;
			if ( fMultiline && innerWidth > 0 )
			{
				int blankEnd = 0;
				for ( int i = start; i < count && i < (int)fStarts.size(); i++ )
				{
					unsigned char c = (unsigned char)shown[fStarts[i]];
					bool blank = ' ' == c || '\t' == c;
					// The test for i > start leaves at least one character on each line, so the
					// loop moves on even when a single character is wider than the box.
					if ( ! blank && i > start && x[i + 1] - x[start] > (float)innerWidth )
					{
						// With 10-pixel characters and a width of 35, "ab cd" overflows at "c"
						// (40) and breaks after the blank, giving [0, 3) and [3, 5). "abcdef" has
						// no blank and breaks at 3.
						last = blankEnd > start ? blankEnd : i;
						break;
					}
					if ( blank ) { blankEnd = i + 1; }
				}
			}
			Line line;
			line.first = first + start;
			line.last = first + last;
			line.endsParagraph = last == count;
			line.x.assign( x.begin() + start, x.begin() + last + 1 );
			// Positions count from the line's own start, so its first boundary is 0 and its last
			// one is the line's width.
			for ( float& value : line.x ) { value -= x[start]; }
			fLines.push_back( std::move( line ) );
			start = last;
		}
		while ( start < count );
		if ( std::string::npos == end ) { break; }
		first += count + 1; // the line feed
		from = end + 1;
	}
}

size_t
HostTextWidget::LineOf( int index ) const
{
	// A boundary shared by two wrapped lines belongs to the later one: with [0, 3) and [3, 5),
	// index 3 is on the second. Only a paragraph's last line owns its end index. An index past the
	// text falls to the last line.
	for ( size_t i = 0; i < fLines.size(); i++ )
	{
		const Line& line = fLines[i];
		if ( index >= line.first && ( index < line.last || ( index == line.last && line.endsParagraph ) ) ) { return i; }
	}
	return fLines.empty() ? 0 : fLines.size() - 1;
}

float
HostTextWidget::LineLeft( float width, int innerWidth ) const
{
	// A line wider than the field starts at its left edge and scrolls.
	if ( width >= (float)innerWidth ) { return 0.0f; }
	if ( MHostText::Layout::kCenter == fAlignment ) { return std::floor( 0.5f * ( (float)innerWidth - width ) ); }
	// One pixel is left for the caret behind the text: a 40-pixel line in a width of 100 starts at
	// 59, which puts the end caret in column 99, the last.
	if ( MHostText::Layout::kRight == fAlignment ) { return (float)innerWidth - width - 1.0f; }
	return 0.0f;
}

void
HostTextWidget::ScrollToCaret( int innerWidth, int innerHeight )
{
	if ( fLines.empty() ) { return; }
	size_t at = LineOf( fCaret );
	const Line& line = fLines[at];
	if ( ! fMultiline )
	{
		float caret = line.x[fCaret - line.first];
		// The last column is kept for the caret. In a width of 100, a caret at 130 scrolls the
		// field to 31 and so appears at 99.
		const float room = (float)innerWidth - 1.0f;
		if ( caret - fScrollX > room ) { fScrollX = caret - room; }
		if ( caret < fScrollX ) { fScrollX = caret; }
	}
	else
	{
		float top = (float)at * fLineHeight;
		// Scrolls just far enough to show the caret's whole line, and not at all when it is
		// already in view.
		if ( top < fScrollY ) { fScrollY = top; }
		if ( top + fLineHeight > fScrollY + (float)innerHeight ) { fScrollY = top + fLineHeight - (float)innerHeight; }
	}
	ClampScroll( innerWidth, innerHeight );
}

void
HostTextWidget::ClampScroll( int innerWidth, int innerHeight )
{
	if ( fLines.empty() || IsShowingPlaceholder() )
	{
		fScrollX = fScrollY = 0.0f;
		return;
	}
	if ( ! fMultiline )
	{
		const float room = (float)innerWidth - 1.0f;
		// The lower bound is applied last, so text that fits, whose limit is negative, ends at 0.
		// The same order serves the vertical offset below.
		fScrollX = std::max( 0.0f, std::min( fScrollX, fLines[0].x.back() - room ) );
		fScrollY = 0.0f;
		return;
	}
	fScrollY = std::max( 0.0f, std::min( fScrollY, (float)fLines.size() * fLineHeight - (float)innerHeight ) );
	fScrollX = 0.0f;
}

bool
HostTextWidget::ScrollBy( float notchesX, float notchesY )
{
	const int pad = (int)kPadding;
	const int innerWidth = std::max( 0, (int)std::lround( fPanel.GetWidth() ) - 2 * pad );
	const int innerHeight = std::max( 0, (int)std::lround( fPanel.GetHeight() ) - 2 * pad );
	if ( ! std::isfinite( notchesX ) || ! std::isfinite( notchesY ) ) { return false; }
	// The line height and the limits used below come from the lines, so they must be current
	// first.
	LayOut( innerWidth );
	// One notch of the wheel is three lines.
	const float step = 3.0f * std::max( 1.0f, fLineHeight );
	const float oldX = fScrollX, oldY = fScrollY;
	// A box uses just the vertical notches. A field prefers sideways ones and otherwise takes the
	// vertical ones, so an ordinary wheel scrolls it too.
	if ( fMultiline ) { fScrollY += notchesY * step; }
	else { fScrollX += ( 0.0f != notchesX ? notchesX : notchesY ) * step; }
	ClampScroll( innerWidth, innerHeight );
	// Compared after clamping, so a wheel turn at the text's end counts as no move. MarkDirty
	// leaves fFollowCaret alone, so this scroll does not itself cause a jump back to the caret.
	if ( oldX == fScrollX && oldY == fScrollY ) { return false; }
	MarkDirty();
	return true;
}

int
HostTextWidget::CharacterAt( float x, float y )
{
	LayOut( std::max( 0, (int)std::lround( fPanel.GetWidth() ) - (int)( 2 * kPadding ) ) );
	if ( fLines.empty() || IsShowingPlaceholder() ) { return 0; }
	size_t at = 0;
	if ( fMultiline && fLineHeight > 0.0f )
	{
		// Points above the first line or below the last are clamped to those lines, so a drag that
		// leaves the panel still selects.
		float row = std::floor( ( y - kPadding + fScrollY ) / fLineHeight );
		at = (size_t)std::max( 0.0f, std::min( row, (float)fLines.size() - 1.0f ) );
	}
	const Line& line = fLines[at];
	float lx = x - kPadding + fScrollX - LineLeft( line.x.back(), fLinesWidth );
	int best = 0;
	for ( int i = 1; i < (int)line.x.size(); i++ )
	{
		// The strict comparison lets the earlier boundary win a tie: between boundaries at 10 and
		// 20, a point at 15 gives the one at 10.
		if ( std::fabs( line.x[i] - lx ) < std::fabs( line.x[best] - lx ) ) { best = i; }
	}
	// The end of a wrapped line is the next line's start: stay on this one.
	if ( best == (int)line.x.size() - 1 && ! line.endsParagraph && best > 0 ) { --best; }
	return line.first + best;
}

void
HostTextWidget::GetCaretRect( float& x, float& y, float& height ) const
{
	x = fCaretRect[0];
	y = fCaretRect[1];
	height = fCaretRect[2];
}

void
HostTextWidget::Redraw()
{
	int width = (int)std::lround( fPanel.GetWidth() ), height = (int)std::lround( fPanel.GetHeight() );
	if ( ! fDirty && width == fDrawnWidth && height == fDrawnHeight ) { return; }
	// A new size can wrap the text differently or hide the caret's line, so the caret is looked
	// for again.
	if ( width != fDrawnWidth || height != fDrawnHeight ) { fFollowCaret = true; }
	fDirty = false;
	fDrawnWidth = width;
	fDrawnHeight = height;
	if ( width <= 0 || height <= 0 || width > 8192 || height > 8192 )
	{
		fPanel.ClearImage();
		return;
	}
	// Background and border.
	fImage.assign( (size_t)width * height * 4, 0 );
	if ( fHasBackground )
	{
		const U8 border = fFocused ? 0x40 : 0xB0;
		for ( int y = 0; y < height; y++ )
		{
			for ( int x = 0; x < width; x++ )
			{
				U8* p = &fImage[( (size_t)y * width + x ) * 4];
				bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
				p[0] = p[1] = edge ? border : 0xFF;
				p[2] = edge ? ( fFocused ? 0xE0 : border ) : 0xFF;
				p[3] = 0xFF;
			}
		}
	}

	const int pad = (int)kPadding;
	const int innerWidth = std::max( 0, width - 2 * pad );
	const int innerHeight = std::max( 0, height - 2 * pad );
	LayOut( innerWidth );
	// The caret is brought into view after it moved or the text changed, not after the
	// wheel scrolled the text away from it.
	if ( fFollowCaret && fFocused ) { ScrollToCaret( innerWidth, innerHeight ); }
	else { ClampScroll( innerWidth, innerHeight ); }
	// Cleared even when the widget is not focused; SetFocused sets it again through Invalidate, so
	// the caret comes into view on gaining focus.
	fFollowCaret = false;
	if ( ! fFont || innerWidth <= 0 || innerHeight <= 0 || fLines.empty() )
	{
		fPanel.SetImage( fImage.data(), width, height );
		return;
	}

	// The lines' tops: one line sits in the middle, several start at the top.
	const int lineHeight = std::max( 1, (int)std::ceil( fLineHeight ) );
	// A field's line is centred on a whole pixel, and one taller than the inner area starts at its
	// top: 20 in 30 gives 5, 20 in 15 gives 0.
	const float firstTop = fMultiline ? -fScrollY : std::floor( std::max( 0.0f, 0.5f * (float)( innerHeight - lineHeight ) ) );
	const bool placeholder = IsShowingPlaceholder();
	const float gray = 0.7f;
	const float textColor[3] = { placeholder ? gray : fColor[0], placeholder ? gray : fColor[1], placeholder ? gray : fColor[2] };
	const float selectionColor[3] = { 0.70f, 0.82f, 1.0f };
	const int selStart = GetSelectionStart(), selEnd = GetSelectionEnd();
	const std::string shown = placeholder ? fPlaceholder : ShownText();
	// Stays zero if the caret's line is scrolled out of the inner area, as the loop skips that
	// line; a height of 0 then tells that no caret is in view.
	fCaretRect[0] = fCaretRect[1] = fCaretRect[2] = 0.0f;

	// Each line drawn alone into a mask as wide as it, then shifted into the inner area.
	for ( size_t k = 0; k < ( placeholder ? 1 : fLines.size() ); k++ )
	{
		const Line& line = fLines[k];
		const int top = (int)std::floor( firstTop + (float)k * fLineHeight );
		if ( top + lineHeight <= 0 || top >= innerHeight ) { continue; }
		std::string text = fPlaceholder;
		if ( ! placeholder )
		{
			size_t from = Utf8Text::Offset( shown, line.first ), to = Utf8Text::Offset( shown, line.last );
			text = shown.substr( from, to - from );
		}
		const std::unique_ptr< MHostText::Layout > layout = HostTextModule::Get()->NewLayout( *fFont, text.c_str(), 0.0f );
		const float lineWidth = placeholder ? layout->GetWidth() : line.x.back();
		const float left = LineLeft( lineWidth, innerWidth ) - fScrollX;
		// The selection behind the text.
		if ( ! placeholder && selEnd > selStart && selStart < line.last + ( line.endsParagraph ? 0 : 1 ) && selEnd > line.first )
		{
			// The selection is cut to this line before indexing: for the line [3, 8) and a
			// selection from 5 to 10, the band runs from boundary 2 to boundary 5, the line's end.
			float x0 = left + line.x[std::max( selStart, line.first ) - line.first];
			float x1 = left + line.x[std::min( selEnd, line.last ) - line.first];
			for ( int y = std::max( 0, top ); y < std::min( innerHeight, top + lineHeight ); y++ )
			{
				for ( int x = std::max( 0, (int)std::floor( x0 ) ); x < std::min( innerWidth, (int)std::ceil( x1 ) ); x++ )
				{
					Blend( &fImage[( (size_t)( y + pad ) * width + x + pad ) * 4], selectionColor, 1.0f );
				}
			}
		}
		// Two spare pixels allow for ink slightly beyond the measured width.
		const int maskWidth = std::min( 8192, (int)std::ceil( lineWidth ) + 2 );
		if ( ! text.empty() )
		{
			fMask.assign( (size_t)maskWidth * lineHeight, 0 );
			layout->Draw( fMask.data(), maskWidth, lineHeight, MHostText::Layout::kLeft );
			const int shift = (int)std::floor( left );
			for ( int y = std::max( 0, top ); y < std::min( innerHeight, top + lineHeight ); y++ )
			{
				// Rows and columns are limited to the inner area, so scrolled text covers neither
				// the padding nor the border, and the mask is read only within its own width.
				for ( int x = std::max( 0, shift ); x < std::min( innerWidth, shift + maskWidth ); x++ )
				{
					float coverage = fMask[(size_t)( y - top ) * maskWidth + ( x - shift )] / 255.0f * fColor[3];
					Blend( &fImage[( (size_t)( y + pad ) * width + x + pad ) * 4], textColor, coverage );
				}
			}
		}
		// The caret: a bar of the text's colour where the next character goes.
		if ( placeholder || k == LineOf( fCaret ) )
		{
			float cx = left + ( placeholder ? 0.0f : line.x[fCaret - line.first] );
			// A caret past the right edge is drawn in the last column instead of being cut off.
			int x = std::max( 0, std::min( innerWidth - 1, (int)std::floor( cx ) ) );
			fCaretRect[0] = (float)( x + pad );
			fCaretRect[1] = (float)( std::max( 0, top ) + pad );
			fCaretRect[2] = (float)( std::min( innerHeight, top + lineHeight ) - std::max( 0, top ) );
			// The rectangle above is recorded even when no bar is drawn, that is, without focus,
			// when not editable or with a selection.
			if ( fFocused && fEditable && selEnd == selStart )
			{
				for ( int y = std::max( 0, top ); y < std::min( innerHeight, top + lineHeight ); y++ )
				{
					Blend( &fImage[( (size_t)( y + pad ) * width + x + pad ) * 4], fColor, 1.0f );
				}
			}
		}
	}
	fPanel.SetImage( fImage.data(), width, height );
}

} // namespace Rtt
