#include "Rtt_HostTextWidget.h"

#include "platform/host/text/Rtt_HostFont.h"
#include "platform/host/text/Rtt_HostTextLayout.h"

#include <algorithm>
#include <cmath>

namespace Rtt
{

namespace
{

// Keyboard usage codes of the editing keys.
enum
{
	kEnterKey = 40,
	kBackspaceKey = 42,
	kDeleteForwardKey = 76,
	kRightKey = 79,
	kLeftKey = 80,
	kPadEnterKey = 88
};

bool
IsContinuation( unsigned char c )
{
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
	fSelStart( 0 ),
	fSelEnd( 0 ),
	fFont(),
	fColor{ 0.0f, 0.0f, 0.0f, 1.0f },
	fAlignment( HostTextLayout::kLeft ),
	fSecure( false ),
	fEditable( true ),
	fHasBackground( true ),
	fFocused( false ),
	fDirty( true ),
	fDrawnWidth( 0 ),
	fDrawnHeight( 0 ),
	fMask(),
	fImage()
{
	fPanel.SetTouchHandler( [this]( int phase, float, float )
	{
		if ( HostNativePanel::kEnded == phase ) { fDelegate.DidTap(); }
		return true;
	} );
}

int
HostTextWidget::GetLength() const
{
	return Utf8Text::Length( fText );
}

void
HostTextWidget::SetText( const std::string& text )
{
	fText = HostTextLayout::MakeValidUtf8( text.data(), text.size() );
	fSelStart = fSelEnd = GetLength();
	Invalidate();
}

void
HostTextWidget::SetPlaceholder( const std::string* placeholder )
{
	fHasPlaceholder = nullptr != placeholder;
	fPlaceholder = placeholder ? *placeholder : std::string();
	Invalidate();
}

void
HostTextWidget::SetSelection( int start, int end )
{
	int length = GetLength();
	start = std::max( 0, std::min( start, length ) );
	end = std::max( start, std::min( end, length ) );
	fSelStart = start;
	fSelEnd = end;
}

void
HostTextWidget::SetFont( const std::shared_ptr< const HostFont >& font )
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
	fAlignment = ( alignment >= HostTextLayout::kLeft && alignment <= HostTextLayout::kRight ) ? alignment : 0;
	Invalidate();
}

void
HostTextWidget::SetSecure( bool secure )
{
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
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( focused ) { layer.SetTextTarget( this ); }
	else if ( layer.GetFirstResponder() == this ) { layer.SetTextTarget( nullptr ); }
	Invalidate();
}

void
HostTextWidget::Replace( int start, int numDeleted, const std::string& replacement )
{
	if ( ! fEditable ) { return; }
	std::string valid = HostTextLayout::MakeValidUtf8( replacement.data(), replacement.size() );
	if ( ! fDelegate.ShouldChange( start, numDeleted, valid ) ) { return; }
	std::string oldText = fText;
	size_t from = Utf8Text::Offset( fText, start );
	size_t to = Utf8Text::Offset( fText, start + numDeleted );
	fText.replace( from, to - from, valid );
	fSelStart = fSelEnd = start + Utf8Text::Length( valid );
	Invalidate();
	fDelegate.DidChange( start, numDeleted, valid, oldText );
}

void
HostTextWidget::InsertText( const char* text )
{
	if ( ! text || ! *text ) { return; }
	std::string typed = text;
	if ( ! fMultiline ) { typed.erase( std::remove( typed.begin(), typed.end(), '\n' ), typed.end() ); }
	if ( typed.empty() ) { return; }
	Replace( fSelStart, fSelEnd - fSelStart, typed );
}

void
HostTextWidget::KeyDown( int code, const char* characters )
{
	switch ( code )
	{
		case kEnterKey:
		case kPadEnterKey:
			if ( fMultiline ) { Replace( fSelStart, fSelEnd - fSelStart, "\n" ); }
			else { fDelegate.DidSubmit(); }
			return;
		case kBackspaceKey:
			if ( fSelEnd > fSelStart ) { Replace( fSelStart, fSelEnd - fSelStart, "" ); }
			else if ( fSelStart > 0 ) { Replace( fSelStart - 1, 1, "" ); }
			return;
		case kDeleteForwardKey:
			if ( fSelEnd > fSelStart ) { Replace( fSelStart, fSelEnd - fSelStart, "" ); }
			else if ( fSelStart < GetLength() ) { Replace( fSelStart, 1, "" ); }
			return;
		case kLeftKey:
			fSelStart = fSelEnd = std::max( 0, fSelStart - ( fSelEnd > fSelStart ? 0 : 1 ) );
			return;
		case kRightKey:
			fSelStart = fSelEnd = std::min( GetLength(), fSelEnd + ( fSelEnd > fSelStart ? 0 : 1 ) );
			return;
		default:
			break;
	}
	// Printable text the key types.
	if ( characters && (unsigned char)characters[0] >= 0x20 && 0x7F != characters[0] ) { InsertText( characters ); }
}

void
HostTextWidget::Redraw()
{
	int width = (int)std::lround( fPanel.GetWidth() ), height = (int)std::lround( fPanel.GetHeight() );
	if ( ! fDirty && width == fDrawnWidth && height == fDrawnHeight ) { return; }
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

	// The text (or the placeholder) as coverage, then coloured over the background.
	const bool placeholder = IsShowingPlaceholder();
	std::string shown = placeholder ? fPlaceholder : fText;
	if ( fSecure && ! placeholder )
	{
		std::string dots;
		for ( int i = GetLength(); i > 0; --i ) { dots += "\xE2\x80\xA2"; }
		shown = dots;
	}
	int innerWidth = std::max( 0, width - (int)( 2 * kPadding ) );
	int innerHeight = std::max( 0, height - (int)( 2 * kPadding ) );
	if ( fFont && ! shown.empty() && innerWidth > 0 && innerHeight > 0 )
	{
		HostTextLayout layout( *fFont, shown.c_str(), fMultiline ? (float)innerWidth : 0.0f );
		fMask.assign( (size_t)innerWidth * innerHeight, 0 );
		int textHeight = (int)std::ceil( layout.GetHeight() );
		// One line sits in the middle; several start at the top.
		int top = fMultiline ? 0 : std::max( 0, ( innerHeight - textHeight ) / 2 );
		int drawnHeight = innerHeight - top;
		if ( drawnHeight > 0 )
		{
			layout.Draw( fMask.data() + (size_t)top * innerWidth, innerWidth, drawnHeight, fAlignment );
		}
		const float gray = 0.7f;
		const float color[4] = { placeholder ? gray : fColor[0], placeholder ? gray : fColor[1],
			placeholder ? gray : fColor[2], fColor[3] };
		for ( int y = 0; y < innerHeight; y++ )
		{
			for ( int x = 0; x < innerWidth; x++ )
			{
				float coverage = fMask[(size_t)y * innerWidth + x] / 255.0f * color[3];
				if ( coverage <= 0.0f ) { continue; }
				U8* p = &fImage[( (size_t)( y + (int)kPadding ) * width + x + (int)kPadding ) * 4];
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
		}
	}
	fPanel.SetImage( fImage.data(), width, height );
}

} // namespace Rtt
