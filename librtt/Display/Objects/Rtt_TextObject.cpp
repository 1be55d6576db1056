/*
 * Rasterises a text through the platform and keeps the result in step with the settings and the
 * display's scale. The setters compare first and, on a real change, call DropRendering, which
 * removes the mask. UpdateTransform and GetSelfBounds call UpdateScaledFont, which also drops the
 * mask when the content scale has changed, and then call Rebuild if no mask is there. A missing
 * mask is thus the sign that the text must be rasterised again, so a setting that affects the
 * letters has to go through DropRendering.
 */
#include "Display/Objects/Rtt_TextObject.h"

#include "Display/Lua/Proxies/Rtt_TextProxyVTable.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_Display.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Platform/Rtt_PlatformFont.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

bool
SameString( const String& a, const char* b )
{
	const char* s = a.GetString() ? a.GetString() : "";
	return 0 == strcmp( s, b ? b : "" );
}

// A box side as given, 0 for what is no size (negative, infinite, NaN).
float
BoxSide( float v )
{
	return ( std::isfinite( v ) && v > 0.0f ) ? v : 0.0f;
}

bool
Near( float a, float b )
{
	return std::fabs( a - b ) < 0.1f;
}

} // namespace

TextObject::TextObject( Display& display, const char* text, PlatformFont* font, float width, float height,
	const char* alignment )
:	Super( RectTesselatedPath::NewRect( display.GetAllocator(), BoxSide( width ), BoxSide( height ) ) ),
	fDisplay( display ),
	fText( display.GetAllocator() ),
	fFont( font ),
	fScaledFont( nullptr ),
	fWidth( BoxSide( width ) ),
	fHeight( BoxSide( height ) ),
	fBaselineOffset( 0.0f ),
	fAlignment( display.GetAllocator() )
{
	SetTypeName( "TextObject" );
	if ( ! fFont )
	{
		fFont = display.GetRuntime().Platform().CreateSystemFont( 0, StandardSize() );
	}
	SetText( text );
	SetAlignment( alignment );
	Invalidate( kMaskFlag );
	Rebuild();
	// A text is hit by its rectangle, not by its letters.
	SetHitTestMasked( false );
}

TextObject::~TextObject()
{
	delete fScaledFont;
	delete fFont;
}

float
TextObject::ContentPerPixel( const Display& display )
{
	// A scale that is zero, negative or not finite counts as 1, so callers can divide by the
	// result. Scales of 0.5 and 0.4 give 0.4, the axis with more pixels per unit.
	auto valid = []( float s ) { return ( std::isfinite( s ) && s > 0.0f ) ? s : 1.0f; };
	return std::min( valid( display.ContentScaleX() ), valid( display.ContentScaleY() ) );
}

float
TextObject::StandardSize() const
{
	return fDisplay.GetRuntime().Platform().GetStandardFontSize() * ContentPerPixel();
}

void
TextObject::DropRendering()
{
	SetMask( fDisplay.GetAllocator(), nullptr );
	delete fScaledFont;
	fScaledFont = nullptr;
	Invalidate( kGeometryFlag | kMaskFlag | kStageBoundsFlag );
	GetPath().Invalidate( FilledPath::kRegenFillVertices | FilledPath::kRegenStrokeVertices );
}

void
TextObject::SetText( const char* text )
{
	if ( SameString( fText, text ) ) { return; }
	fText.Set( text ? text : "" );
	DropRendering();
}

void
TextObject::SetAlignment( const char* alignment )
{
	// SameString takes an unset string for "", so the IsSet test is what lets a first "" be
	// stored.
	if ( ! alignment || ( fAlignment.IsSet() && SameString( fAlignment, alignment ) ) ) { return; }
	fAlignment.Set( alignment );
	DropRendering();
}

void
TextObject::SetSize( float size )
{
	if ( ! fFont ) { return; }
	// The negated >= also catches NaN, which a plain size < 1 would let through.
	if ( ! ( size >= 1.0f ) ) { size = StandardSize(); }
	if ( fFont->Size() == size ) { return; }
	fFont->SetSize( size );
	DropRendering();
}

float
TextObject::GetSize() const
{
	return fFont ? fFont->Size() : 0.0f;
}

void
TextObject::UpdateScaledFont()
{
	if ( ! fFont ) { return; }
	const float screenSize = fFont->Size() / ContentPerPixel();
	// A font of 16 units at 0.5 units per pixel needs 32 pixels and so a copy. At scale 1 the
	// sizes agree within 0.1 and fFont itself serves; a copy left from another scale is then
	// dropped together with the mask.
	if ( Near( screenSize, fFont->Size() ) )
	{
		if ( fScaledFont ) { DropRendering(); }
		return;
	}
	if ( fScaledFont && Near( fScaledFont->Size(), screenSize ) ) { return; }

	// This comes before the new copy is stored, since DropRendering deletes fScaledFont.
	DropRendering();
	fScaledFont = fFont->CloneUsing( fDisplay.GetAllocator() );
	if ( fScaledFont ) { fScaledFont->SetSize( screenSize ); }
}

void
TextObject::Rebuild()
{
	if ( ! fFont ) { return; }
	// The raster's pixels are this many content units on both axes, so the text's content
	// size is the same whatever the window's shape.
	const float perPixel = ContentPerPixel();
	const bool scaled = std::fabs( perPixel - 1.0f ) >= kEpsilon;

	UpdateScaledFont();
	const PlatformFont& font = fScaledFont ? *fScaledFont : *fFont;

	float w = fWidth, h = fHeight;
	// The raster is measured in pixels: at 0.5 units per pixel a wrap width of 100 becomes 200,
	// and a bitmap 200 pixels wide is turned back into 100 units below.
	if ( w > 0.0f && scaled )
	{
		w /= perPixel;
		h /= perPixel;
	}

	const char* text = fText.GetString();
	// An unset or empty text is rasterised as one space, so the platform gets at least one
	// character.
	if ( ! text || ! *text ) { text = " "; }
	float baselineOffset = 0.0f;
	MPlatform& platform = fDisplay.GetRuntime().Platform();
	BitmapSource* bitmap = platform.CreateBitmapMask( text, font, w, h, GetAlignment(), baselineOffset );
	// On failure the baseline offset and bounds stay as they were; while there is no mask, the
	// next UpdateTransform or GetSelfBounds tries again.
	if ( ! bitmap ) { return; }
	float bw = (float)bitmap->Width(), bh = (float)bitmap->Height();
	BitmapPaint* paint = BitmapPaint::NewForBitmap( fDisplay.GetTextureRegistry(), bitmap, false );
	if ( ! paint ) { return; }
	if ( scaled )
	{
		bw *= perPixel;
		bh *= perPixel;
		baselineOffset *= perPixel;
	}
	fBaselineOffset = baselineOffset;

	SetMask( fDisplay.GetAllocator(), new PaintMask( paint, bw, bh ) );
	SetSelfBounds( bw, bh );
}

bool
TextObject::UpdateTransform( const Matrix& parentToStage )
{
	UpdateScaledFont();
	if ( ! GetMask() ) { Rebuild(); }
	return Super::UpdateTransform( parentToStage );
}

void
TextObject::GetSelfBounds( Rect& rect ) const
{
	// Bounds asked for before the next transform update follow the display's scale too.
	TextObject* self = const_cast< TextObject* >( this );
	self->UpdateScaledFont();
	if ( ! GetMask() ) { self->Rebuild(); }
	if ( ! GetMask() )
	{
		rect.SetEmpty();
		return;
	}
	Super::GetSelfBounds( rect );
}

const LuaProxyVTable&
TextObject::ProxyVTable() const
{
	return TextProxyVTable::Instance();
}

} // namespace Rtt
