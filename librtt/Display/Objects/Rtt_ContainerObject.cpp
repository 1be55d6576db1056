/*
 * Keeps the container's size, its clip mask and the uniform that places the mask, and wraps the
 * drawing of the children in a push and pop of that mask. InitializeClipMask has to run before
 * clipping takes effect; until then the children are drawn unclipped. UpdateTransform refreshes
 * the uniform when the stage matrix or the contents have changed.
 */
#include "Display/Objects/Rtt_ContainerObject.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Rtt_Display.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_Uniform.h"

#include <cmath>

namespace Rtt
{

namespace
{

const float kSizeEpsilon = 1.1920929e-7f;

} // anonymous namespace

ContainerObject::ContainerObject( Rtt_Allocator* allocator, StageObject* stage, float width, float height )
:	Super( allocator, stage ),
	fAllocator( allocator ),
	fClipMask( nullptr ),
	fClipUniform( nullptr ),
	fWidth( width ),
	fHeight( height )
{
	Invalidate( kContentsFlag );
	SetProperty( kIsAnchorChildren, true );
	SetTypeName( "ContainerObject" );
}

ContainerObject::~ContainerObject()
{
	if ( fClipUniform )
	{
		// The uniform goes through QueueRelease instead of a plain delete, because a scene may
		// still refer to it.
		QueueRelease( fClipUniform );
		fClipUniform = nullptr;
	}
	delete fClipMask;
}

void
ContainerObject::InitializeClipMask( Display& display )
{
	if ( fClipMask ) { return; }
	BitmapPaint* paint = new BitmapPaint( display.GetTextureRegistry().GetContainerMask() );
	fClipMask = new PaintMask( paint, fWidth, fHeight );
	fClipUniform = new Uniform( fAllocator, Uniform::kMat3 );
	Invalidate( kContentsFlag );
}

bool
ContainerObject::IsClipOffsetByAnchor() const
{
	// True when children are not shifted with the anchor and the anchor is off centre.
	// UpdateTransform and GetSelfBounds both ask this, so that the drawn clip and the bounds
	// agree.
	return ! ShouldOffsetWithAnchor() && ( 0.5f != GetAnchorX() || 0.5f != GetAnchorY() );
}

bool
ContainerObject::UpdateTransform( const Matrix& parentToStage )
{
	bool changed = Super::UpdateTransform( parentToStage );
	if ( ( ! changed && ! IsDirty( kContentsFlag ) ) || ! fClipMask || ! fClipUniform ) { return changed; }

	// Without anchored children the rectangle follows the anchor while the children stay.
	Transform& clipTransform = fClipMask->GetTransform();
	clipTransform.Reset();
	clipTransform.Invalidate();
	if ( IsClipOffsetByAnchor() )
	{
		Vertex2 offset = GetAnchorOffset();
		clipTransform.Translate( offset.x, offset.y );
	}

	// The container's rectangle lands on the opaque centre half (0.25 .. 0.75) of the
	// shared texture.
	Matrix m;
	GetMaskMatrix( m, GetStageMatrix(), *fClipMask );
	// GetMaskMatrix maps the rectangle to 0..1. For a width of 100, x = -50 gives 0, then 0.25,
	// and x = 50 gives 1, then 0.75.
	m.Scale( 0.5f, 0.5f );
	m.Translate( 0.25f, 0.25f );
	float values[9];
	m.ToMatrix3( values );
	fClipUniform->SetValues( values );
	return changed;
}

void
ContainerObject::Draw( Renderer& renderer ) const
{
	bool shouldDraw = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPreparedMask ) && IsVisible() && 0 != GetAlpha() );
	if ( ! shouldDraw || ! ( fWidth > 0.0f && fHeight > 0.0f ) ) { return; }

	Texture* clipTexture = fClipMask ? fClipMask->GetTexture() : nullptr;
	if ( ! clipTexture || ! fClipUniform )
	{
		Super::Draw( renderer );
		return;
	}
	renderer.PushMask( clipTexture, fClipUniform );
	Super::Draw( renderer );
	renderer.PopMask();
}

void
ContainerObject::GetSelfBoundsForAnchor( Rect& rect ) const
{
	rect.xMin = -0.5f * fWidth;
	rect.yMin = -0.5f * fHeight;
	rect.xMax = 0.5f * fWidth;
	rect.yMax = 0.5f * fHeight;
}

void
ContainerObject::GetSelfBounds( Rect& rect ) const
{
	GetSelfBoundsForAnchor( rect );
	if ( IsClipOffsetByAnchor() )
	{
		// With a width of 100 and an anchor X of 0 this shifts by 50, the same amount
		// UpdateTransform gives the clip.
		rect.Translate( -( GetAnchorX() - 0.5f ) * fWidth, -( GetAnchorY() - 0.5f ) * fHeight );
	}
}

bool
ContainerObject::HitTest( float contentX, float contentY )
{
	return GetStageBounds().HitTest( contentX, contentY );
}

bool
ContainerObject::CanCull() const
{
	return true;
}

void
ContainerObject::SetSelfBounds( float width, float height )
{
	// Unlike the base version, this changes the stored size and leaves the scale alone.
	if ( std::fabs( width - fWidth ) <= kSizeEpsilon && std::fabs( height - fHeight ) <= kSizeEpsilon ) { return; }
	if ( width >= 0.0f ) { fWidth = width; }
	if ( height >= 0.0f ) { fHeight = height; }
	if ( fClipMask ) { fClipMask->SetSize( fWidth, fHeight ); }
	// The geometry bit also makes the local matrix (which holds the anchor offset) stale.
	Invalidate( kGeometryFlag | kStageTransformFlag | kContentsFlag );
}

} // namespace Rtt
