/*
 * Keeps a line's points, width and paint and turns them into stroke geometry when Update() runs.
 * Setters store their value and mark work as due in fDirtyFlags; Update() then regenerates
 * vertices and texture coordinates into fCache and passes what changed on to fGeometry. Vertices
 * come first because the texture coordinates are made to match their count. The path owns its
 * paint and geometry and deletes both.
 */
#include "Display/Paths/Rtt_OpenPath.h"

#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"

namespace Rtt
{

StrokePath::StrokePath( Rtt_Allocator* allocator )
:	Super(),
	fStroke( nullptr ),
	fGeometry( Rtt_NEW( allocator, Geometry( allocator, Geometry::kTriangleStrip, 0, 0, false ) ) ),
	fCache( allocator ),
	fPoints( allocator ),
	fBounds(),
	fWidth( 0.0f ),
	fDirtyFlags( kInitialDirtyFlags )
{
	fBounds.SetEmpty();
}

StrokePath::~StrokePath()
{
	ReleaseExtensionProxy( fGeometry );
	delete fGeometry;
	delete fStroke;
}

void
StrokePath::SetObserver( MPaintObserver* observer )
{
	Super::SetObserver( observer );
	if ( fStroke ) { fStroke->SetObserver( observer ); }
}

void
StrokePath::SetStroke( Paint* paint )
{
	if ( ReplacePaint( fStroke, paint ) )
	{
		fDirtyFlags |= kRegenVertices | kRegenTexCoords;
	}
}

void
StrokePath::SetWidth( float width )
{
	fWidth = ( width > 0.0f ) ? width : 0.0f;
	fDirtyFlags |= kRegenVertices;
}

void
StrokePath::Insert( S32 index, const Vertex2& p )
{
	fPoints.Insert( index, p );
	fBounds.UnionPoint( p.x, p.y );
	fDirtyFlags |= kRegenVertices;
}

bool
StrokePath::IsStrokeVisible() const
{
	return fStroke && 0 != RGBA::FromColor( fStroke->GetColor() ).a && fWidth > 0.0f;
}

void
StrokePath::Update( RenderData& data, const Matrix& srcToDst )
{
	// Without a paint the dirty flags stay set, so the work is done once a stroke exists.
	if ( ! fStroke ) { return; }

	const bool textured = ( nullptr != fStroke->AsPaint( Paint::kBitmap ) );
	PolylineTesselator tesselator( &fPoints, false );
	tesselator.SetInnerWidth( 0.5f * fWidth );
	tesselator.SetOuterWidth( 0.5f * fWidth );

	if ( ! IsValid( kRegenVertices ) )
	{
		fCache.Vertices().Clear();
		tesselator.GenerateStroke( fCache.Vertices() );
		SetValid( kRegenVertices );
		Invalidate( kCopyVertices | ( textured ? kRegenTexCoords : 0 ) );
		if ( GetObserver() ) { GetObserver()->Invalidate( 0x04 ); }
	}

	// The transform's flag lives on the paint, so a changed texture transform rebuilds the
	// coordinates without touching the vertices.
	if ( textured && ( ! IsValid( kRegenTexCoords ) || ! fStroke->IsValid( Paint::kTextureTransformFlag ) ) )
	{
		fStroke->SetValid( Paint::kTextureTransformFlag );
		fCache.TexVertices().Clear();
		tesselator.GenerateStrokeTexture( fCache.TexVertices(), fCache.Vertices().Length() );
		SetValid( kRegenTexCoords );
		Invalidate( kCopyTexCoords );
	}

	U32 flags = 0;
	if ( ! IsValid( kCopyVertices ) ) { flags |= kVerticesMask; }
	if ( ! IsValid( kCopyTexCoords ) ) { flags |= kTexVerticesMask; }
	UpdateGeometry( *fGeometry, fCache, srcToDst, flags, nullptr );
	data.fGeometry = fGeometry;
	SetValid( kCopyVertices | kCopyTexCoords );
}

void
StrokePath::UpdateResources( Renderer& renderer ) const
{
}

void
StrokePath::Translate( float dx, float dy )
{
	if ( fStroke ) { fStroke->Translate( dx, dy ); }
	TranslateGeometry( *fGeometry, dx, dy );
}

void
StrokePath::GetSelfBounds( Rect& rect ) const
{
	// Half the width lies on each side of the points, so this leaves room to spare: width 4 grows
	// the bounds by 5, while a straight run reaches 2 from its points.
	rect = fBounds.Outset( fWidth + 1.0f );
}

U32
StrokePath::GetStrokeVertexCount() const
{
	return IsValid( kRegenVertices ) ? fGeometry->GetVerticesUsed() : U32( fPoints.Length() ) * 2 + 2;
}

bool
StrokePath::SetStrokeVertexColor( U32 index, Color color )
{
	// While the geometry has no vertices allocated, as before the first Update(), the colours are
	// sized by the estimate: 4 points give 10.
	U32 n = fGeometry->GetVerticesAllocated();
	if ( 0 == n ) { n = GetStrokeVertexCount(); }
	fGeometry->AttachPerVertexColors( &fCache.Colors(), n );
	return fGeometry->SetVertexColor( index, color );
}

} // namespace Rtt
