/*
 * Puts an alert on screen as two native panels, draws its text and buttons into a pixel canvas,
 * and passes the press back to the caller. Show and ShowError each build a View. Touches, keys and
 * the script's Press all end in View::Answer, whose callback logs the press and goes on to Finish
 * or FinishError. Those clear the state and destroy the View before they run the caller's
 * function. The ordinary alert counts as showing while fShowing holds its nonzero id; the error
 * alert counts as showing while fError is set, so both can be up together.
 */
#include "Rtt_HostAlerts.h"

#include "Rtt_HostNativeLayer.h"
#include "Rtt_HostPanelCanvas.h"
#include "platform/host/modules/Rtt_HostTextModule.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Rtt
{

namespace
{

// Keyboard usage codes of the keys that answer an alert.
enum
{
	kEnterKey = 40,
	kPadEnterKey = 88
};
const int kEscapeKey = HostPanelCanvas::kEscapeKey;

// Sizes at a scale of 1 (a view 320 pixels across), in surface pixels, and colours.
const float kMargin = HostPanelCanvas::kMargin;
const float kPadding = 16.0f;
const float kGap = 6.0f;
const float kBoxWidth = HostPanelCanvas::kBoxWidth;
const float kButtonHeight = 40.0f;
const float kTitleSize = HostPanelCanvas::kTitleSize;
const float kMessageSize = 14.0f;
const float kButtonSize = 16.0f;

const float* const kLineColor = HostPanelCanvas::kLineColor;
const float* const kTitleColor = HostPanelCanvas::kTitleColor;
const float kMessageColor[4] = { 0.2f, 0.2f, 0.2f, 1.0f };
const float* const kButtonColor = HostPanelCanvas::kButtonColor;

// The format takes one or two %s; with one, the empty default for b is passed and ignored.
// Flushing makes the line readable at once by a process that follows the output through a pipe.
void
Log( const char* format, const std::string& a, const std::string& b = std::string() )
{
	printf( format, a.c_str(), b.c_str() );
	fflush( stdout );
}

} // namespace

// One alert's panels: the veil that takes all input while it shows and the box drawn with
// the alert, laid out again for the view's size before each draw.
class HostAlerts::View
{
	public:
		// A button pressed (counted from 0), or -1: dismissed without one.
		using Pressed = std::function< void( int button ) >;

		View( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
			Pressed pressed );

		const std::vector< std::string >& GetButtons() const { return fButtons; }
		// Presses a button (or -1: dismissed). Called last: the answer may destroy this view.
		void Answer( int button ) const;

	private:
		using Rect = HostPanelCanvas::Rect;

		void Layout();
		void Render( int width, int height, float scale );
		int ButtonAt( float x, float y ) const;

	private:
		std::string fTitle;
		std::string fMessage;
		std::vector< std::string > fButtons;
		Pressed fPressed;
		HostNativePanel fVeil;
		HostNativePanel fBox;
		std::vector< Rect > fButtonRects; // in the box
		HostPanelCanvas fCanvas;
};

HostAlerts::View::View( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
	Pressed pressed )
:	fTitle( HostTextModule::ValidUtf8( title ) ),
	fMessage( HostTextModule::ValidUtf8( message ) ),
	fButtons( buttons ),
	fPressed( std::move( pressed ) ),
	fVeil(),
	fBox(),
	fButtonRects(),
	fCanvas()
{
	// Cleaned in place, so the number and order of the buttons stay as the caller gave them and an
	// index means the same on both sides.
	for ( std::string& b : fButtons ) { b = HostTextModule::ValidUtf8( b ); }
	fVeil.SetBackground( 0.0f, 0.0f, 0.0f, 0.4f );
	fVeil.SetModal( true );
	// Does nothing with the touch, so a click outside the box leaves the alert up.
	fVeil.SetTouchHandler( []( int, float, float ) { return true; } );
	fVeil.SetKeyHandler( [this]( int code )
	{
		// With three buttons last is 2, so Return answers 0 and Escape answers 2. Without buttons
		// last is -1 and both keys dismiss.
		const int last = (int)fButtons.size() - 1;
		if ( kEnterKey == code || kPadEnterKey == code ) { Answer( last >= 0 ? 0 : -1 ); }
		else if ( kEscapeKey == code ) { Answer( last ); }
	} );
	fVeil.CoverView();
	fBox.SetWillDraw( [this]() { Layout(); } );
	fBox.SetTouchHandler( [this]( int phase, float x, float y )
	{
		// Only the end of a touch presses, and the place where it ends picks the button, wherever
		// it began.
		if ( HostNativePanel::kEnded != phase ) { return true; }
		int button = ButtonAt( x, y );
		if ( button >= 0 ) { Answer( button ); }
		return true;
	} );
	// Laid out for the view's size now, and again whenever it changes.
	Layout();
}

void
HostAlerts::View::Answer( int button ) const
{
	// The call can destroy this view and fPressed with it, so a local copy is run to keep the
	// function alive until it returns.
	Pressed pressed = fPressed;
	pressed( button );
}

void
HostAlerts::View::Layout()
{
	int width = 0, height = 0;
	// Runs before each draw of the box, but renders again only when the canvas reports a changed
	// surface.
	if ( fCanvas.TakeSurfaceChange( width, height ) ) { Render( width, height, HostPanelCanvas::Scale( width, height ) ); }
}

void
HostAlerts::View::Render( int width, int height, float scale )
{
	const float margin = kMargin * scale, padding = kPadding * scale, gap = kGap * scale;
	const float buttonHeight = std::round( kButtonHeight * scale );
	// Whole pixels, and at least 1 even in a view narrower than its margins. At scale 1 a box 280
	// wide leaves 248 for the text between the two paddings.
	const float boxWidth = std::floor( std::max( 1.0f, std::min( width - 2.0f * margin, kBoxWidth * scale ) ) );
	const float inner = std::max( 1.0f, boxWidth - 2.0f * padding );
	// Without the text module the box and its buttons show no text.
	MHostText* text = HostTextModule::Get();
	MHostText::FontRef titleFont, messageFont, buttonFont;
	std::unique_ptr< MHostText::Layout > title, message;
	if ( text )
	{
		titleFont = text->SystemFont( true, kTitleSize * scale );
		messageFont = text->SystemFont( false, kMessageSize * scale );
		buttonFont = text->SystemFont( false, kButtonSize * scale );
		title = text->NewLayout( *titleFont, fTitle.c_str(), inner );
		message = text->NewLayout( *messageFont, fMessage.c_str(), inner );
	}
	// A height of 0 stands for an empty text or a missing text module; it also drops the gap and
	// skips the drawing below.
	const float titleHeight = fTitle.empty() || ! title ? 0.0f : std::ceil( title->GetHeight() );
	const float messageHeight = fMessage.empty() || ! message ? 0.0f : std::ceil( message->GetHeight() );
	const size_t count = fButtons.size();
	const bool row = count <= 2;
	// At scale 1 two buttons share one row of 40, while three stack to 120.
	const float buttonsHeight = 0 == count ? 0.0f : ( row ? buttonHeight : count * buttonHeight );
	// At scale 1 a title of 20 and a message of 34 give 16 + 20 + 6 + 34 + 16 = 92; a row of
	// buttons makes the box 132 high.
	float textHeight = padding + titleHeight + ( titleHeight > 0.0f && messageHeight > 0.0f ? gap : 0.0f ) + messageHeight
		+ padding;
	// A box taller than the view keeps its buttons and cuts its message.
	const float boxHeight = std::floor( std::max( 1.0f, std::min( textHeight + buttonsHeight, height - 2.0f * margin ) ) );
	// The buttons take their height first and the text gets the rest. If that 132 box is held to
	// 100, the text area is 60 and ends at 44; the message starts at 42 and keeps 2 pixels.
	textHeight = std::max( 0.0f, boxHeight - buttonsHeight );
	const float boxX = std::round( ( width - boxWidth ) * 0.5f ), boxY = std::round( ( height - boxHeight ) * 0.5f );
	fBox.SetFrame( boxX, boxY, boxWidth, boxHeight );

	// From here on coordinates are relative to the box's corner, not the view.
	fCanvas.ResetBox( (int)boxWidth, (int)boxHeight );
	float y = padding;
	const float textBottom = std::max( 0.0f, textHeight - padding );
	if ( titleHeight > 0.0f )
	{
		fCanvas.DrawText( title.get(), Rect{ padding, y, inner, std::min( titleHeight, textBottom - y ) }, MHostText::Layout::kCenter,
			kTitleColor );
		y += titleHeight + gap;
	}
	if ( messageHeight > 0.0f )
	{
		fCanvas.DrawText( message.get(), Rect{ padding, y, inner, std::min( messageHeight, textBottom - y ) }, MHostText::Layout::kCenter,
			kMessageColor );
	}

	// Rebuilt with the drawing, so ButtonAt tests the same cells that are on screen.
	fButtonRects.clear();
	for ( size_t i = 0; i < count; i++ )
	{
		// In a box 280 wide two buttons get 140 each, at x 0 and 140. Three get the full width,
		// each one button height below the last.
		const float cellWidth = row ? boxWidth / count : boxWidth;
		Rect cell = { row ? i * cellWidth : 0.0f, textHeight + ( row ? 0.0f : i * buttonHeight ), cellWidth, buttonHeight };
		fButtonRects.push_back( cell );
		// A line above each button, and between the two of a row.
		fCanvas.Fill( Rect{ 1.0f, cell.y, boxWidth - 2.0f, 1.0f }, kLineColor );
		if ( row && i > 0 ) { fCanvas.Fill( Rect{ cell.x, cell.y, 1.0f, buttonHeight - 1.0f }, kLineColor ); }
		const std::unique_ptr< MHostText::Layout > label =
			text ? HostPanelCanvas::FitLabel( *text, *buttonFont, fButtons[i], cell.width - 2.0f * gap ) : nullptr;
		const float labelHeight = label ? std::ceil( label->GetHeight() ) : 0.0f;
		// Centres the label in its cell; one taller than the button starts at the cell's top and
		// is cut to the button's height.
		const float top = std::round( cell.y + std::max( 0.0f, ( buttonHeight - labelHeight ) * 0.5f ) );
		fCanvas.DrawText( label.get(), Rect{ cell.x + gap, top, cell.width - 2.0f * gap, std::min( labelHeight, buttonHeight ) },
			MHostText::Layout::kCenter, kButtonColor );
	}
	fBox.SetImage( fCanvas.GetPixels(), fCanvas.GetWidth(), fCanvas.GetHeight() );
}

int
HostAlerts::View::ButtonAt( float x, float y ) const
{
	for ( size_t i = 0; i < fButtonRects.size(); i++ )
	{
		const Rect& r = fButtonRects[i];
		// The right and bottom edges are excluded, so x = 140 between two cells of 140 belongs to
		// the second button alone.
		if ( x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height ) { return (int)i; }
	}
	return -1;
}

// ----------------------------------------------------------------------------

HostAlerts&
HostAlerts::Shared()
{
	static HostAlerts sAlerts;
	return sAlerts;
}

// Ids start at 1 because 0 means that no alert is showing.
HostAlerts::HostAlerts()
:	fWindowed( false ),
	fNextId( 1 ),
	fShowing( 0 ),
	fAnswer(),
	fView(),
	fError(),
	fErrorDone()
{
}

bool
HostAlerts::IsShowing() const
{
	return 0 != fShowing;
}

unsigned
HostAlerts::Show( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
	Answer answer )
{
	// The alert showing is a modal view: a second one is refused, and said so, as any is.
	if ( HostNativeLayer::Shared().RefusesModal( "alert" ) || fShowing ) { return 0; }
	fShowing = fNextId++;
	// Steps over 0 when the counter wraps, since Show returns 0 for a refusal.
	if ( 0 == fNextId ) { fNextId = 1; }
	fAnswer = std::move( answer );
	std::string list;
	// Each later button closes the quote before it and opens its own, and the last quote is added
	// after the loop: "Yes", "No".
	for ( size_t i = 0; i < buttons.size(); i++ ) { list += ( i ? "\", \"" : "\"" ) + buttons[i]; }
	if ( ! list.empty() ) { list += "\""; }
	printf( "[alert] \"%s\": \"%s\" buttons [%s]\n", title.c_str(), message.c_str(), list.c_str() );
	fflush( stdout );
	fView.reset( new View( title, message, buttons, [this]( int button )
	{
		if ( button < 0 )
		{
			Finish( 0, true );
			return;
		}
		// Logged before Finish, which destroys fView and its button names. The log counts from 1,
		// so button 0 appears as 1.
		Log( "[alert] button %s \"%s\"\n", std::to_string( button + 1 ), fView->GetButtons()[button] );
		Finish( button, false );
	} ) );
	return fShowing;
}

void
HostAlerts::Finish( int index, bool cancelled )
{
	// The answer is moved out and the state cleared before the call, so the answer can itself show
	// the next alert.
	Answer answer = std::move( fAnswer );
	fAnswer = nullptr;
	fShowing = 0;
	fView.reset();
	if ( answer ) { answer( index, cancelled ); }
}

bool
HostAlerts::Cancel( unsigned id, int index )
{
	// An id kept from an alert already answered doesn't match, so it can't dismiss the one that
	// followed.
	if ( 0 == id || id != fShowing ) { return false; }
	Finish( index, true );
	return true;
}

bool
HostAlerts::Press( int button, std::string& message )
{
	// The runtime-error alert shows above the other.
	const View* view = fError ? fError.get() : ( fShowing ? fView.get() : nullptr );
	if ( ! view )
	{
		message = "no alert is showing";
		return false;
	}
	if ( button < 1 || button > (int)view->GetButtons().size() )
	{
		message = "the alert has no button " + std::to_string( button );
		return false;
	}
	// The view may be gone after this call, so it isn't used again.
	view->Answer( button - 1 );
	return true;
}

bool
HostAlerts::ShowError( const std::string& title, const std::string& message, std::function< void() > done )
{
	if ( ! fWindowed || fError ) { return false; }
	Log( "[alert] \"%s\": \"%s\" buttons [\"OK\"]\n", title, message );
	fErrorDone = std::move( done );
	// With one button, Return and Escape both answer 0 and are logged as a press of OK.
	fError.reset( new View( title, message, { "OK" }, [this]( int button )
	{
		if ( 0 == button ) { Log( "[alert] button %s \"%s\"\n", "1", "OK" ); }
		FinishError();
	} ) );
	return true;
}

void
HostAlerts::FinishError()
{
	// Same order as Finish: done runs last, when fError is already empty and ShowError can be
	// called again.
	std::function< void() > done = std::move( fErrorDone );
	fErrorDone = nullptr;
	fError.reset();
	if ( done ) { done(); }
}

void
HostAlerts::Clear()
{
	// Drops both callbacks without calling them. fNextId keeps counting, so an id from before
	// doesn't name the next alert.
	fAnswer = nullptr;
	fShowing = 0;
	fView.reset();
	fError.reset();
	fErrorDone = nullptr;
}

} // namespace Rtt
