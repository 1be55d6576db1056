/*
 * Draws an open path with its stroke paint and keeps the render data for it in step with changes.
 * Setters change the path or its paint and raise dirty flags; the next Prepare turns those flags
 * into work on fStrokeData, and Draw submits that data. Draw skips a line whose flags are still
 * set, unless drawing is forced. A line may have no stroke: it then keeps its points and width but
 * draws nothing.
 */
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"
#include "Display/Rtt_Scene.h"

#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "renderer/Rtt_Renderer.h"

#include <cmath>

namespace Rtt
{

LineObject*
LineObject::New( Rtt_Allocator* allocator, float x1, float y1, float x2, float y2 )
{
	StrokePath* path = new StrokePath( allocator );
	path->Insert( -1, Vertex2{ x1, y1 } );
	path->Insert( -1, Vertex2{ x2, y2 } );
	return new LineObject( path );
}

LineObject::LineObject( StrokePath* path )
:	Super(),
	fStrokeData(),
	fPath( path ),
	fAnchorSegments( false )
{
	fPath->SetObserver( this );
	SetTypeName( "LineObject" );
}

LineObject::~LineObject()
{
	delete fPath;
}

bool
LineObject::UpdateTransform( const Matrix& parentToStage )
{
	const bool changed = Super::UpdateTransform( parentToStage );
	// The path's Update is given the stage matrix, so a changed matrix makes the vertices already
	// built stale.
	if ( changed ) { fPath->Invalidate( StrokePath::kCopyVertices ); }
	return changed;
}

void
LineObject::Prepare( const Display& display )
{
	Super::Prepare( display );

	// The flags stay set while the line does not render, so the work put off is done by the first
	// Prepare after it renders again.
	if ( ! IsDirty( kPreparedMask ) || ! Renders() ) { return; }

	Paint* stroke = fPath->GetStroke();
	if ( IsDirty( kPaintFlag ) )
	{
		if ( stroke ) { stroke->UpdatePaint( fStrokeData ); }
		ClearDirty( kPaintFlag );
	}
	// The colour step below writes into fStrokeData.fGeometry, so the path's update must run
	// before it.
	if ( IsDirty( kGeometryFlag ) )
	{
		fPath->Update( fStrokeData, GetStageMatrix() );
		ClearDirty( kGeometryFlag );
	}
	if ( IsDirty( kColorFlag ) )
	{
		if ( stroke && fStrokeData.fGeometry ) { stroke->UpdateColor( *fStrokeData.fGeometry, GetEffectiveAlpha() ); }
		ClearDirty( kColorFlag );
	}
	ClearDirty( kProgramDataFlag );
	if ( IsDirty( kProgramFlag ) )
	{
		Rect bounds;
		fPath->GetSelfBounds( bounds );
		int w = 0, h = 0;
		// The sizes are cut to whole units: bounds of 10.9 by 4.2 give w = 10 and h = 4, and empty
		// bounds give 0 and 0.
		if ( ! bounds.IsEmpty() ) { w = int( bounds.Width() ); h = int( bounds.Height() ); }
		ShapeObject::ProgramPreparer preparer = ShapeObject::GetProgramPreparer();
		if ( stroke && preparer ) { preparer( display, *stroke, fStrokeData, w, h, false ); }
		ClearDirty( kProgramFlag );
	}
}

void
LineObject::Draw( Renderer& renderer ) const
{
	const bool drawn = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPreparedMask ) && IsVisible() && GetAlpha() > 0 );
	if ( ! drawn ) { return; }

	fPath->UpdateResources( renderer );
	const Paint* stroke = fPath->GetStroke();
	if ( stroke && fPath->GetWidth() > 0.0f && RGBA::FromColor( stroke->GetColor() ).a > 0 )
	{
		Paint::Draw( renderer, stroke, fStrokeData );
	}
}

void
LineObject::GetSelfBounds( Rect& rect ) const
{
	fPath->GetSelfBounds( rect );
}

bool
LineObject::ShouldOffsetWithAnchor() const
{
	if ( IsV1Compatibility() ) { return Super::ShouldOffsetWithAnchor(); }
	return fAnchorSegments;
}

void
LineObject::SetAnchorSegments( bool newValue )
{
	if ( newValue != fAnchorSegments )
	{
		Invalidate( kGeometryFlag | kStageTransformFlag | kMaskFlag | kStageBoundsFlag );
	}
	fAnchorSegments = newValue;
}

void
LineObject::QueueReleaseProxy( LuaUserdataProxy* proxy )
{
	Scene::QueueReleaseProxy( GetScene(), proxy );
}

void
LineObject::SetStroke( Paint* paint )
{
	// The old paint has to be compared before fPath->SetStroke replaces it. Differing colours add
	// bit 0x04 to the mask, and a first stroke also asks for geometry.
	Paint* current = fPath->GetStroke();
	U16 bits = Paint::ColorsDiffer( current, paint ) ? 0x16 : 0x12;
	if ( paint && ! current ) { bits |= kGeometryFlag; }
	Invalidate( bits );
	fPath->SetStroke( paint );
	// These fields may still refer to what the former paint supplied; once cleared, they hold
	// nothing stale until the next Prepare fills them from the new paint.
	fStrokeData.fProgram = nullptr;
	fStrokeData.fFillTexture0 = nullptr;
	fStrokeData.fFillTexture1 = nullptr;
	fStrokeData.fUserUniform0 = nullptr;
	fStrokeData.fUserUniform1 = nullptr;
	fStrokeData.fUserUniform2 = nullptr;
	fStrokeData.fUserUniform3 = nullptr;
}

Paint*
LineObject::GetStroke() const
{
	return fPath->GetStroke();
}

void
LineObject::SetStrokeColor( U32 color )
{
	if ( Paint* stroke = fPath->GetStroke() )
	{
		stroke->SetColor( color );
		Invalidate( kGeometryFlag | kColorFlag );
	}
}

void
LineObject::SetStrokeWidth( float width )
{
	if ( width != fPath->GetWidth() )
	{
		fPath->SetWidth( width );
		Invalidate( kGeometryFlag | kStageBoundsFlag );
	}
}

float
LineObject::GetStrokeWidth() const
{
	return fPath->GetWidth();
}

void
LineObject::Append( float x, float y )
{
	const Matrix& local = GetLocalMatrix();
	if ( ! local.IsIdentity() )
	{
		// With a local translation of (100, 50), the parent point (130, 70) is stored as (30, 20).
		x -= local.Tx();
		y -= local.Ty();
	}
	fPath->Insert( -1, Vertex2{ x, y } );
	Invalidate( kGeometryFlag | kStageBoundsFlag );
}

void
LineObject::SetBlend( RenderTypes::BlendType mode )
{
	if ( Paint* stroke = fPath->GetStroke() ) { stroke->SetBlend( mode ); }
}

RenderTypes::BlendType
LineObject::GetBlend() const
{
	const Paint* stroke = fPath->GetStroke();
	return stroke ? stroke->GetBlend() : RenderTypes::BlendType( 0 );
}

const LuaProxyVTable&
LineObject::ProxyVTable() const
{
	return LineProxyVTable::Instance();
}

} // namespace Rtt
