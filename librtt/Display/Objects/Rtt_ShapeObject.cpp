/*
 * Carries a shape from change to picture: setters alter the path or its paints and raise dirty
 * bits, Prepare turns those bits into current render data, and Draw hands that data to the
 * renderer. Prepare has to run between a change and the next Draw, because Draw skips a shape
 * whose preparation bits are still set unless drawing is forced. Replacing a paint empties the
 * entries it had filled in the render data, and the next Prepare fills them again. The rectangle
 * kind at the end differs only in asking its path's tesselator about bounds and corners.
 */
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"
#include "Display/Rtt_Scene.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paths/Rtt_RectTesselator.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_Renderer.h"

#include <cmath>

namespace Rtt
{

namespace
{

// Shared by all shapes. Prepare clears kProgramFlag even while this is null, so a shape prepared
// before the preparer is set gets its program only when that bit is raised again.
ShapeObject::ProgramPreparer sProgramPreparer = nullptr;

// The bits that call for preparation (every bit but the stage bounds).
constexpr U16 kPrepareMask = DisplayObject::kPreparedMask;

// Integer width and height of bounds; 0 for empty bounds.
void
IntegerSize( const Rect& bounds, int& w, int& h )
{
	// The casts drop the fraction: bounds of 100.7 x 0.5 give 100 and 0, so a side can be 0
	// although the bounds are not empty.
	w = h = 0;
	if ( bounds.IsEmpty() ) { return; }
	w = int( bounds.Width() );
	h = int( bounds.Height() );
}

bool
IsImageSheetPaint( const Paint* paint )
{
	return paint && paint->AsPaint( Paint::kImageSheet );
}

bool
IsGradientPaint( const Paint* paint )
{
	return paint && paint->AsPaint( Paint::kGradient );
}

} // anonymous namespace

void
ShapeObject::SetProgramPreparer( ProgramPreparer preparer )
{
	sProgramPreparer = preparer;
}

ShapeObject::ProgramPreparer
ShapeObject::GetProgramPreparer()
{
	return sProgramPreparer;
}

ShapeObject::ShapeObject( TesselatedPath* path )
:	Super(),
	fFillData(),
	fStrokeData(),
	fPath( path )
{
	fPath->SetObserver( this );
	SetTypeName( "ShapeObject" );
}

ShapeObject::~ShapeObject()
{
	delete fPath;
}

// Empties only what comes from a paint. The mask texture and mask uniform, which DidSetMask
// writes, stay, so a new paint keeps the object's mask.
void
ShapeObject::ClearPaintEntries( RenderData& data )
{
	data.fProgram = nullptr;
	data.fFillTexture0 = nullptr;
	data.fFillTexture1 = nullptr;
	data.fUserUniform0 = nullptr;
	data.fUserUniform1 = nullptr;
	data.fUserUniform2 = nullptr;
	data.fUserUniform3 = nullptr;
}

bool
ShapeObject::UpdateTransform( const Matrix& parentToStage )
{
	const bool changed = Super::UpdateTransform( parentToStage );
	if ( changed )
	{
		// The geometries hold stage-space vertices, so a new matrix makes the copies for both fill
		// and stroke stale.
		fPath->Invalidate( FilledPath::kCopyFillVertices | FilledPath::kCopyStrokeVertices );
	}
	return changed;
}

void
ShapeObject::Prepare( const Display& display )
{
	Super::Prepare( display );

	// A shape that does not render keeps its bits, so the pending work is done by the first
	// Prepare after it renders again.
	if ( ! IsDirty( kPrepareMask ) || ! Renders() ) { return; }

	// The update calls below take only the fill's data as an argument. The path reaches the
	// stroke's data through this pointer, which is lent until the updates are done and then taken
	// back.
	fPath->SetStrokeData( &fStrokeData );
	if ( IsDirty( kPaintFlag ) )
	{
		fPath->UpdatePaint( fFillData );
		ClearDirty( kPaintFlag );
	}
	if ( IsDirty( kGeometryFlag ) )
	{
		fPath->Update( fFillData, GetStageMatrix() );
		ClearDirty( kGeometryFlag );
	}
	// The geometry update may ask for colours again (new vertices).
	if ( IsDirty( kColorFlag ) )
	{
		fPath->UpdateColor( fFillData, GetEffectiveAlpha() );
		ClearDirty( kColorFlag );
	}
	ClearDirty( kProgramDataFlag );
	fPath->SetStrokeData( nullptr );

	if ( IsDirty( kProgramFlag ) )
	{
		// Programs come last, so that the bounds are those of the updated geometry. Fill and
		// stroke get the same size, in whole units.
		Rect bounds;
		fPath->GetSelfBounds( bounds );
		int w, h;
		IntegerSize( bounds, w, h );
		if ( sProgramPreparer )
		{
			if ( Paint* fill = fPath->GetFill() ) { sProgramPreparer( display, *fill, fFillData, w, h, HasCornerOffsets() ); }
			if ( Paint* stroke = fPath->GetStroke() ) { sProgramPreparer( display, *stroke, fStrokeData, w, h, HasCornerOffsets() ); }
		}
		ClearDirty( kProgramFlag );
	}
}

void
ShapeObject::Draw( Renderer& renderer ) const
{
	// Forced drawing skips every test, the dirty bits included. Otherwise a shape with pending
	// preparation is left out, since its render data may not match its state.
	const bool drawn = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPrepareMask ) && IsVisible() && GetAlpha() > 0 );
	if ( ! drawn ) { return; }

	fPath->UpdateResources( renderer );
	// The fill is drawn first, so that the stroke lies over it.
	if ( fPath->HasFill() )
	{
		Paint::Draw( renderer, fPath->GetFill(), fFillData );
	}
	if ( fPath->IsStrokeVisible() )
	{
		Paint::Draw( renderer, fPath->GetStroke(), fStrokeData );
	}
}

void
ShapeObject::GetSelfBounds( Rect& rect ) const
{
	fPath->GetSelfBounds( rect );
}

// Writes dx and dy only when it returns true. Without force, a sheet counts only if it corrects
// trimming; with force, any trimmed frame does.
bool
ShapeObject::GetTrimmedFrameOffset( float& dx, float& dy, bool force ) const
{
	Paint* fill = fPath->GetFill();
	if ( ! IsImageSheetPaint( fill ) ) { return false; }

	const ImageSheetPaint* paint = static_cast< const ImageSheetPaint* >( fill->AsPaint( Paint::kImageSheet ) );
	const ImageSheet::Reference& sheet = paint->GetSheet();
	if ( sheet.IsNull() || ! ( sheet->IsTrimCorrected() || force ) ) { return false; }

	const ImageSheetFrame* frame = paint->GetFrame();
	if ( ! frame || ! frame->IsTrimmed() ) { return false; }

	dx = frame->GetOffsetX();
	dy = frame->GetOffsetY();
	return true;
}

bool
ShapeObject::HitTest( float contentX, float contentY )
{
	return HitTestLocal( contentX, contentY );
}

bool
ShapeObject::HitTestLocal( float x, float y ) const
{
	// The geometries hold stage-space vertices, so the point is tested as given.
	const Geometry* fillGeometry = fPath->GetFillGeometry();
	// The first paint that qualifies decides alone: the stroke is tested only when there is no
	// fill, or one that is neither shown nor made hit-testable.
	if ( fPath->GetFill() && ( fPath->HasFill() || IsHitTestable() ) )
	{
		return fillGeometry && fillGeometry->HitTest( x, y );
	}
	const Geometry* strokeGeometry = fPath->GetStrokeGeometry();
	if ( fPath->GetStroke() && ( fPath->IsStrokeVisible() || IsHitTestable() ) )
	{
		return strokeGeometry && strokeGeometry->HitTest( x, y );
	}
	return false;
}

void
ShapeObject::DidUpdateTransform( Matrix& stageMatrix )
{
	float dx, dy;
	// Forced, so that frames of sheets without trim correction are shifted by their offset as
	// well.
	if ( GetTrimmedFrameOffset( dx, dy, true ) )
	{
		Matrix offset;
		offset.Translate( dx, dy );
		stageMatrix.Concat( offset );
	}
}

void
ShapeObject::DidSetMask( BitmapMask* mask, Uniform* uniform )
{
	Texture* texture = nullptr;
	if ( mask ) { texture = mask->GetTexture(); }
	fFillData.fMaskTexture = texture;
	fStrokeData.fMaskTexture = texture;
	fFillData.fMaskUniform = uniform;
	fStrokeData.fMaskUniform = uniform;
}

void
ShapeObject::SetSelfBounds( float width, float height )
{
	// A path that does not take the size returns false, and the base class deals with it instead.
	if ( fPath->SetSelfBounds( width, height ) )
	{
		Invalidate( kTransformRequest );
	}
	else
	{
		Super::SetSelfBounds( width, height );
	}
}

bool
ShapeObject::HasCornerOffsets() const
{
	return false;
}

void
ShapeObject::QueueReleaseProxy( LuaUserdataProxy* proxy )
{
	Scene::QueueReleaseProxy( GetScene(), proxy );
}

void
ShapeObject::SetFill( Paint* paint )
{
	ReplaceFill( paint, true );
}

void
ShapeObject::SetFillReference( Paint* paint )
{
	ReplaceFill( paint, false );
}

void
ShapeObject::ReplaceFill( Paint* paint, bool owned )
{
	// The old paint is compared before the path swaps it out, because an owned paint may not
	// outlive the swap.
	Paint* current = fPath->GetFill();
	const bool sameColor = paint && current && paint->GetColor() == current->GetColor();
	// The two words differ in bit 0x4, which is left out only when both paints exist and have the
	// same colour. Removing the fill therefore sets it.
	U16 bits = sameColor ? 0x12 : 0x16;
	if ( ( paint && ! current ) || IsGradientPaint( paint ) || IsGradientPaint( current ) )
	{
		bits |= kGeometryFlag;
	}
	if ( IsImageSheetPaint( paint ) || IsImageSheetPaint( current ) )
	{
		// A sheet's frame covers just a part of its texture, so the coordinates change both when a
		// sheet paint arrives and when one leaves.
		fPath->Invalidate( FilledPath::kRegenFillTexCoords );
		bits |= kGeometryFlag;
	}
	Invalidate( bits );
	if ( owned ) { fPath->SetFill( paint ); } else { fPath->SetFillReference( paint ); }
	// Drops the old paint's program and textures, so that nothing of it can be drawn with the new
	// paint.
	ClearPaintEntries( fFillData );
}

void
ShapeObject::SetStroke( Paint* paint )
{
	// Follows the same order as ReplaceFill: compare with the old paint, invalidate, swap, then
	// empty the entries.
	Paint* current = fPath->GetStroke();
	U16 bits = Paint::ColorsDiffer( current, paint ) ? 0x16 : 0x12;
	if ( paint && ! current ) { bits |= kGeometryFlag; }
	Invalidate( bits );
	fPath->SetStroke( paint );
	ClearPaintEntries( fStrokeData );
}

void
ShapeObject::SetFillColor( U32 color )
{
	if ( Paint* fill = fPath->GetFill() )
	{
		// The paint only stores the word; Prepare applies it together with the effective alpha.
		fill->SetColor( color );
		Invalidate( kGeometryFlag | kColorFlag );
	}
}

void
ShapeObject::SetStrokeColor( U32 color )
{
	if ( Paint* stroke = fPath->GetStroke() )
	{
		stroke->SetColor( color );
		Invalidate( kGeometryFlag | kColorFlag );
	}
}

Paint*
ShapeObject::GetFill() const
{
	return fPath->GetFill();
}

Paint*
ShapeObject::GetStroke() const
{
	return fPath->GetStroke();
}

void
ShapeObject::SetInnerStrokeWidth( U8 width )
{
	fPath->SetInnerStrokeWidth( width );
	Invalidate( kGeometryFlag | kStageBoundsFlag );
}

void
ShapeObject::SetOuterStrokeWidth( U8 width )
{
	fPath->SetOuterStrokeWidth( width );
	// An outer stroke changes how far the shape reaches, so its stage bounds go stale along with
	// its geometry.
	Invalidate( kGeometryFlag | kStageBoundsFlag );
}

U8
ShapeObject::GetInnerStrokeWidth() const
{
	return fPath->GetInnerStrokeWidth();
}

U8
ShapeObject::GetOuterStrokeWidth() const
{
	return fPath->GetOuterStrokeWidth();
}

U8
ShapeObject::GetStrokeWidth() const
{
	return fPath->GetStrokeWidth();
}

void
ShapeObject::SetBlend( RenderTypes::BlendType mode )
{
	if ( Paint* fill = fPath->GetFill() ) { fill->SetBlend( mode ); }
	if ( Paint* stroke = fPath->GetStroke() ) { stroke->SetBlend( mode ); }
}

RenderTypes::BlendType
ShapeObject::GetBlend() const
{
	const Paint* fill = fPath->GetFill();
	return fill ? fill->GetBlend() : RenderTypes::BlendType( 0 );
}

// ----------------------------------------------------------------------------

ImageObject*
ImageObject::New( Rtt_Allocator* allocator, float width, float height )
{
	return new ImageObject( RectTesselatedPath::NewRect( allocator, width, height ) );
}

ImageObject::ImageObject( RectTesselatedPath* path )
:	Super( path )
{
}

void
ImageObject::GetSelfBoundsForAnchor( Rect& rect ) const
{
	// The cast holds because the constructor accepts only a rectangle path and the path is not
	// replaced later. Undistorted bounds keep the anchor in place when a corner is moved.
	static_cast< RectTesselatedPath& >( GetPath() ).GetRectTesselator()->GetUndistortedBounds( rect );
}

bool
ImageObject::HasCornerOffsets() const
{
	return static_cast< RectTesselatedPath& >( GetPath() ).GetRectTesselator()->HasCornerOffsets();
}

const LuaProxyVTable&
ShapeObject::ProxyVTable() const
{
	return ShapeProxyVTable::Instance();
}

} // namespace Rtt
