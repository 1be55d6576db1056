/*
 * Keeps two shifted, recoloured copies of a text's fill geometry and queues them ahead of the text
 * itself. Prepare lets the base class build the fill, then PreparePass refreshes each copy
 * together with its mask matrix; Draw points two render data records at the copies and inserts
 * them. The colour methods only record a choice and invalidate the colour, so a change reaches the
 * vertices at the next Prepare.
 */
#include "Display/Objects/Rtt_EmbossedTextObject.h"

#include "Display/Lua/Proxies/Rtt_TextProxyVTable.h"
#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_Matrix.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_Uniform.h"

#include <cmath>
#include <cstring>

namespace Rtt
{

EmbossedTextObject::EmbossedTextObject( Display& display, const char* text, PlatformFont* font, float width,
	float height, const char* alignment )
:	Super( display, text, font, width, height, alignment ),
	fHighlightGeometry( nullptr ),
	fShadowGeometry( nullptr ),
	fHighlightMaskUniform( nullptr ),
	fShadowMaskUniform( nullptr ),
	fHighlightColor( ColorWhite() ),
	fShadowColor( ColorWhite() ),
	fHighlightIsDefault( true ),
	fShadowIsDefault( true ),
	fHighlightData(),
	fShadowData()
{
	SetTypeName( "EmbossedTextObject" );
}

EmbossedTextObject::~EmbossedTextObject()
{
	QueueRelease( fHighlightGeometry );
	QueueRelease( fShadowGeometry );
	QueueRelease( fHighlightMaskUniform );
	QueueRelease( fShadowMaskUniform );
}

Color
EmbossedTextObject::DefaultColor( bool highlight ) const
{
	const Paint* fill = GetFill();
	const RGBA f = RGBA::FromColor( fill ? fill->GetColor() : ColorWhite() );
	// The sum runs from 0 to 765, so 382 is about its middle. A white fill (765) gives highlight
	// strength 20 and shadow strength 128; a black one (0) gives 140 and 20.
	const bool bright = (int)f.r + (int)f.g + (int)f.b >= 382;
	const unsigned strength = highlight ? ( bright ? 20u : 140u ) : ( bright ? 128u : 20u );
	RGBA c;
	c.r = c.g = c.b = highlight ? 255 : 0;
	c.a = RGBA::Multiply( RGBA::Multiply( strength, f.a ), GetAlpha() );
	return c.ToColor();
}

void
EmbossedTextObject::SetHighlightColor( Color color )
{
	// Leaving the default counts as a change even for an equal colour, since PreparePass stores
	// the computed default in the same field.
	const bool changed = fHighlightIsDefault || color != fHighlightColor;
	fHighlightColor = color;
	fHighlightIsDefault = false;
	if ( changed ) { Invalidate( kColorFlag ); }
}

void
EmbossedTextObject::SetShadowColor( Color color )
{
	const bool changed = fShadowIsDefault || color != fShadowColor;
	fShadowColor = color;
	fShadowIsDefault = false;
	if ( changed ) { Invalidate( kColorFlag ); }
}

void
EmbossedTextObject::UseDefaultHighlight()
{
	if ( ! fHighlightIsDefault )
	{
		fHighlightIsDefault = true;
		Invalidate( kColorFlag );
	}
}

void
EmbossedTextObject::UseDefaultShadow()
{
	if ( ! fShadowIsDefault )
	{
		fShadowIsDefault = true;
		Invalidate( kColorFlag );
	}
}

void
EmbossedTextObject::PreparePass( const Display& display, bool highlight, Geometry*& geometry, Uniform*& uniform,
	Color& color, bool isDefault )
{
	// The parameter refers to the member, so the colour getters return the computed default after
	// this.
	if ( isDefault ) { color = DefaultColor( highlight ); }

	// Premultiplied by the effective alpha.
	RGBA c = RGBA::FromColor( color );
	c.ModulateAlpha( GetEffectiveAlpha() );
	c.PremultiplyAlpha();

	// The highlight moves by the content scale and the shadow by its negative: at a scale of 0.5
	// they move by +0.5 and -0.5 on both axes.
	float dx = display.ContentScaleX(), dy = display.ContentScaleY();
	if ( ! highlight )
	{
		dx = -dx;
		dy = -dy;
	}

	// The copy of the last frame is refilled when it can hold the vertices; otherwise a new
	// copy replaces it.
	const Geometry* fill = GetFillData().fGeometry;
	const uint32_t used = fill->GetVerticesUsed();
	// Only vertices are copied on this path, so a fill with indices or an extension block needs
	// the full copy below.
	const bool reusable = geometry && geometry->GetVerticesAllocated() >= used && 0 == fill->GetIndicesUsed()
		&& ! fill->GetExtensionBlock() && ! geometry->GetExtensionBlock() && geometry->GetVertexData() && fill->GetVertexData();
	if ( reusable )
	{
		memcpy( geometry->GetVertexData(), fill->GetVertexData(), used * sizeof( Geometry::Vertex ) );
		geometry->SetVerticesUsed( used );
		geometry->SetPrimitiveType( fill->GetPrimitiveType() );
		geometry->Invalidate();
	}
	else
	{
		QueueRelease( geometry );
		geometry = new Geometry( *fill );
	}
	Geometry::Vertex* v = geometry->GetVertexData();
	for ( uint32_t i = 0, n = geometry->GetVerticesUsed(); v && i < n; i++ )
	{
		// The positions were copied afresh above, so the shift is added once and does not pile up
		// between calls.
		v[i].x += dx;
		v[i].y += dy;
		v[i].rs = c.r;
		v[i].gs = c.g;
		v[i].bs = c.b;
		v[i].as = c.a;
	}

	if ( ! uniform ) { uniform = new Uniform( display.GetAllocator(), Uniform::kMat3 ); }
	Matrix m( GetStageMatrix() );
	// The mask matrix gets the same shift as the vertices, which keeps the glyph mask aligned with
	// the moved copy.
	Matrix offset;
	offset.Translate( dx, dy );
	offset.Concat( m );
	UpdateMaskUniform( *uniform, offset, *GetMask() );
}

void
EmbossedTextObject::Prepare( const Display& display )
{
	// The copies follow the text: they are made again whenever the text was prepared.
	const bool due = IsDirty( kPreparedMask ) || ! fHighlightGeometry || ! fShadowGeometry;
	Super::Prepare( display );
	// PreparePass dereferences both the mask and the fill geometry, so it must not run without
	// them.
	if ( ! due || ! GetMask() || ! GetFillData().fGeometry ) { return; }

	PreparePass( display, true, fHighlightGeometry, fHighlightMaskUniform, fHighlightColor, fHighlightIsDefault );
	PreparePass( display, false, fShadowGeometry, fShadowMaskUniform, fShadowColor, fShadowIsDefault );
}

void
EmbossedTextObject::Draw( Renderer& renderer ) const
{
	const bool drawn = IsProperty( kIsForceDraw ) || ( ! IsDirty( kPreparedMask ) && IsVisible() && GetAlpha() > 0 );
	if ( drawn && GetMask() && fHighlightGeometry && fShadowGeometry && GetPath().HasFill() )
	{
		// Copying the text's own record on each draw keeps the other render settings equal to the
		// text's; only geometry and mask uniform differ.
		fHighlightData = GetFillData();
		fHighlightData.fGeometry = fHighlightGeometry;
		fHighlightData.fMaskUniform = fHighlightMaskUniform;
		renderer.Insert( &fHighlightData );

		fShadowData = GetFillData();
		fShadowData.fGeometry = fShadowGeometry;
		fShadowData.fMaskUniform = fShadowMaskUniform;
		renderer.Insert( &fShadowData );
	}
	Super::Draw( renderer );
}

const LuaProxyVTable&
EmbossedTextObject::ProxyVTable() const
{
	return EmbossedTextProxyVTable::Instance();
}

} // namespace Rtt
