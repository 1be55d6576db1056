/*
 * Keeps a shape's fill and stroke paints and turns tesselator output into the geometry that the
 * render data points to. Update works in stages driven by dirty bits: regenerate bits refill the
 * vertex caches, which sets copy bits, and the copy then transforms the cached points by srcToDst
 * into the Geometry. UpdateColor has to come after Update, because it writes into the geometry
 * that Update stored in the render data. Setters of paints, sizes and stroke widths only mark
 * bits. The rectangle path replaces the copy step with its own, which adds projective texture
 * coordinates.
 */
#include "Display/Paths/Rtt_ClosedPath.h"

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Paths/Rtt_CircleTesselator.h"
#include "Display/Paths/Rtt_FillTesselator.h"
#include "Display/Rtt_Matrix.h"
#include "Display/Paths/Rtt_MeshTesselator.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Paths/Rtt_PolygonTesselator.h"
#include "Display/Paths/Rtt_RectTesselator.h"
#include "Display/Paths/Rtt_RoundedRectTesselator.h"
#include "Display/Rtt_Transform.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_Renderer.h"

namespace Rtt
{

namespace
{

const MUserdataAdapter* sAdapters[ShapeTesselator::kNumTypes] = {};

// Returns the type it was given, so NewRect keeps a RectTesselatedPath. The adapter is looked up
// once here: a path made before its type is registered gets null.
template < typename P >
P*
WithAdapter( P* path, int type )
{
	path->SetAdapter( TesselatedPath::AdapterForType( type ) );
	return path;
}

bool
IsOpaqueEnough( const Paint* paint )
{
	// Only alpha 0 counts as invisible; alpha 1 of 255 still passes.
	return paint && 0 != RGBA::FromColor( paint->GetColor() ).a;
}

} // namespace

// ----------------------------------------------------------------------------
// FilledPath
// ----------------------------------------------------------------------------

FilledPath::FilledPath()
:	Super(),
	fFill( nullptr ),
	fStroke( nullptr ),
	fStrokeData( nullptr ),
	fProperties( 0 ),
	fDirtyFlags( kInitialDirtyFlags ),
	fInnerStrokeWidth( 0 ),
	fOuterStrokeWidth( 0 )
{
}

FilledPath::~FilledPath()
{
	delete fStroke;
	// The stroke is always owned, but a fill set by reference belongs to someone else.
	if ( ! IsProperty( kIsFillWeakReference ) ) { delete fFill; }
}

bool
FilledPath::SetSelfBounds( float width, float height )
{
	return false;
}

void
FilledPath::SetObserver( MPaintObserver* observer )
{
	Super::SetObserver( observer );
	if ( fFill ) { fFill->SetObserver( observer ); }
	if ( fStroke ) { fStroke->SetObserver( observer ); }
}

void
FilledPath::SetFill( Paint* paint )
{
	ReplaceFill( paint, true );
}

void
FilledPath::SetFillReference( Paint* paint )
{
	ReplaceFill( paint, false );
}

// Both fill setters meet here; owned decides whether this path deletes the paint later. A locked
// path keeps its present fill.
void
FilledPath::ReplaceFill( Paint* paint, bool owned )
{
	if ( IsProperty( kIsFillLocked ) )
	{
		// An offered paint that was handed over is not kept, so it goes.
		if ( owned && paint != fFill ) { delete paint; }
		return;
	}
	// Must come before the delete below, which would otherwise destroy the paint that is about to
	// be kept.
	if ( paint == fFill ) { return; }

	if ( ! fFill )
	{
		// UpdateFill does nothing while there is no fill, so the caches may be empty or out of
		// date.
		fDirtyFlags |= kRegenFillVertices | kRegenFillTexCoords;
	}
	else if ( ! IsProperty( kIsFillWeakReference ) )
	{
		delete fFill;
	}

	fFill = paint;
	// Changed only after the old paint was dealt with, since until then the bit describes that
	// paint's ownership.
	SetProperty( kIsFillWeakReference, ! owned );
	if ( paint ) { paint->SetObserver( GetObserver() ); }
}

void
FilledPath::SetStroke( Paint* paint )
{
	if ( ReplacePaint( fStroke, paint ) )
	{
		fDirtyFlags |= kRegenStrokeVertices | kRegenStrokeTexCoords;
	}
}

void
FilledPath::SetInnerStrokeWidth( U8 width )
{
	fInnerStrokeWidth = width;
	fDirtyFlags |= kRegenStrokeVertices;
}

void
FilledPath::SetOuterStrokeWidth( U8 width )
{
	fOuterStrokeWidth = width;
	fDirtyFlags |= kRegenStrokeVertices;
}

bool
FilledPath::HasFill() const
{
	return IsOpaqueEnough( fFill );
}

bool
FilledPath::IsStrokeVisible() const
{
	return IsOpaqueEnough( fStroke ) && 0 != GetStrokeWidth();
}

void
FilledPath::UpdatePaint( RenderData& fillData )
{
	if ( fFill ) { fFill->UpdatePaint( fillData ); }
	if ( fStroke && fStrokeData ) { fStroke->UpdatePaint( *fStrokeData ); }
}

void
FilledPath::UpdateColor( RenderData& fillData, U8 alpha )
{
	// UpdateFill stores fGeometry, so the colours have nowhere to go before the first update.
	if ( fFill && fillData.fGeometry ) { fFill->UpdateColor( *fillData.fGeometry, alpha ); }
	if ( fStroke && fStrokeData && fStrokeData->fGeometry ) { fStroke->UpdateColor( *fStrokeData->fGeometry, alpha ); }
}

void
FilledPath::SetProperty( U8 mask, bool value )
{
	fProperties = value ? U8( fProperties | mask ) : U8( fProperties & ~mask );
}

void
FilledPath::InvalidateObserver( U16 bits ) const
{
	if ( GetObserver() ) { GetObserver()->Invalidate( bits ); }
}

// ----------------------------------------------------------------------------
// TesselatedPath
// ----------------------------------------------------------------------------

void
TesselatedPath::SetAdapterForType( int tesselatorType, const MUserdataAdapter* adapter )
{
	if ( tesselatorType >= 0 && tesselatorType < ShapeTesselator::kNumTypes ) { sAdapters[tesselatorType] = adapter; }
}

const MUserdataAdapter*
TesselatedPath::AdapterForType( int tesselatorType )
{
	return ( tesselatorType >= 0 && tesselatorType < ShapeTesselator::kNumTypes ) ? sAdapters[tesselatorType] : nullptr;
}

TesselatedPath*
TesselatedPath::NewCircle( Rtt_Allocator* allocator, float radius )
{
	return WithAdapter( new TesselatedPath( allocator, new CircleTesselator( radius ) ), ShapeTesselator::kCircle );
}

TesselatedPath*
TesselatedPath::NewRoundedRect( Rtt_Allocator* allocator, float width, float height, float radius )
{
	return WithAdapter( new TesselatedPath( allocator, new RoundedRectTesselator( width, height, radius ) ),
		ShapeTesselator::kRoundedRect );
}

TesselatedPath*
TesselatedPath::NewPolygon( Rtt_Allocator* allocator )
{
	return WithAdapter( new TesselatedPath( allocator, new PolygonTesselator( allocator ) ), ShapeTesselator::kPolygon );
}

TesselatedPath*
TesselatedPath::NewMesh( Rtt_Allocator* allocator, int mode )
{
	// An unknown mode falls back to separate triangles instead of being cast to an invalid
	// primitive.
	if ( mode < 0 || mode >= ShapeTesselator::kNumPrimitives ) { mode = ShapeTesselator::kTriangles; }
	return WithAdapter( new TesselatedPath( allocator, new MeshTesselator( allocator, (ShapeTesselator::Primitive)mode ) ),
		ShapeTesselator::kMesh );
}

TesselatedPath::TesselatedPath( Rtt_Allocator* allocator, FillTesselator* tesselator )
:	Super(),
	fFillGeometry( nullptr ),
	fStrokeGeometry( nullptr ),
	fFillIndices( allocator ),
	fFillCache( allocator ),
	fStrokeCache( allocator ),
	fTesselator( tesselator ),
	fGeometryUpdater( nullptr )
{
	// The tesselator must not be null and belongs to the path from here on. Its primitives are
	// read once, so they must not change later.
	const Geometry::Mode fillMode = (Geometry::Mode)tesselator->GetFillPrimitive();
	const Geometry::Mode strokeMode = (Geometry::Mode)tesselator->GetStrokePrimitive();
	fFillGeometry = Rtt_NEW( allocator, Geometry( allocator, fillMode, 0, 0, Geometry::kIndexedTriangles == fillMode ) );
	fStrokeGeometry = Rtt_NEW( allocator, Geometry( allocator, strokeMode, 0, 0, false ) );
}

TesselatedPath::~TesselatedPath()
{
	// The extension proxies are released through the geometries, so they go first.
	ReleaseExtensionProxy( fFillGeometry );
	ReleaseExtensionProxy( fStrokeGeometry );
	ReleaseGeometry( fFillGeometry );
	ReleaseGeometry( fStrokeGeometry );
	delete fTesselator;
	// The paints go in the FilledPath destructor, the path's own proxy in DisplayPath's.
}

void
TesselatedPath::Update( RenderData& fillData, const Matrix& srcToDst )
{
	UpdateFill( fillData, srcToDst, true );
	UpdateStroke( srcToDst, true );
}

// Order matters: new vertices may ask for new texture coordinates, and each regenerated cache sets
// its copy bit, so regeneration comes before the flags are collected. pullPaintBits says whether a
// pending texture transform of the paint also forces new coordinates.
void
TesselatedPath::UpdateFill( RenderData& fillData, const Matrix& srcToDst, bool pullPaintBits )
{
	Paint* fill = GetFill();
	if ( ! fill ) { return; }

	if ( pullPaintBits && ! fill->IsValid( Paint::kTextureTransformFlag ) )
	{
		Invalidate( kRegenFillTexCoords );
	}

	const bool textured = fill->IsTextured();

	if ( ! IsValid( kRegenFillVertices ) )
	{
		fFillCache.Vertices().Clear();
		fTesselator->GenerateFill( fFillCache.Vertices() );
		SetValid( kRegenFillVertices );
		// After a size change, for example, a bitmap fill goes on to kRegenFillTexCoords and then
		// to both copies in this same call, while a plain colour needs only the vertex copy.
		Invalidate( kCopyFillVertices | ( textured ? kRegenFillTexCoords : 0 ) );
		// The per-vertex colours must follow the new vertex count.
		InvalidateObserver( 0x04 );
	}

	if ( ! IsValid( kRegenFillIndices ) )
	{
		fFillIndices.Clear();
		fTesselator->GenerateFillIndices( fFillIndices );
		SetValid( kRegenFillIndices );
		Invalidate( kCopyFillIndices );
	}

	if ( ! IsValid( kRegenFillTexCoords ) )
	{
		UpdateFillTexCoords( *fill, textured );
		SetValid( kRegenFillTexCoords );
		Invalidate( kCopyFillTexCoords );
	}

	U32 flags = 0;
	if ( ! IsValid( kCopyFillVertices ) ) { flags |= kVerticesMask; }
	if ( ! IsValid( kCopyFillTexCoords ) ) { flags |= kTexVerticesMask; }
	if ( ! IsValid( kCopyFillIndices ) ) { flags |= kIndicesMask; }
	CopyIntoGeometry( *fFillGeometry, fFillCache, srcToDst, flags, &fFillIndices );
	if ( flags & kVerticesMask ) { GrowExtensionData( *fFillGeometry ); }
	// Set even when nothing was copied, so that a new render data gets the geometry too.
	fillData.fGeometry = fFillGeometry;
	SetValid( kCopyFillVertices | kCopyFillTexCoords | kCopyFillIndices );
}

void
TesselatedPath::UpdateFillTexCoords( Paint& paint, bool textured )
{
	Transform t;
	if ( textured || ! paint.IsValid( Paint::kTextureTransformFlag ) )
	{
		// The paint's bit is cleared here because the coordinates below take its transform in. A
		// plain colour with nothing pending keeps the identity t.
		paint.SetValid( Paint::kTextureTransformFlag );
		paint.ApplyTextureTransform( t );

		// A paint without bitmap must not inherit the scale of a paint it replaced.
		float uScale = 0.0f, vScale = 0.0f;
		if ( const BitmapSource* bitmap = paint.GetBitmap() )
		{
			uScale = bitmap->GetUScale();
			vScale = bitmap->GetVScale();
			const int degrees = bitmap->DegreesToUpright();
			if ( 0 != degrees ) { t.Rotate( float( degrees ) ); }
		}
		fTesselator->SetTextureScale( uScale, vScale );
	}

	fFillCache.TexVertices().Clear();
	fTesselator->GenerateFillTexture( fFillCache.TexVertices(), t );
	// Runs last because it maps finished coordinates, such as moving 0..1 into an image-sheet
	// frame.
	paint.AdjustTextureCoordinates( fFillCache.TexVertices() );
}

void
TesselatedPath::UpdateStroke( const Matrix& srcToDst, bool pullPaintBits )
{
	Paint* stroke = GetStroke();
	if ( ! stroke ) { return; }

	if ( pullPaintBits && ! stroke->IsValid( Paint::kTextureTransformFlag ) )
	{
		Invalidate( kRegenStrokeTexCoords );
	}

	// Only paints that answer to kBitmap get stroke coordinates; for others kRegenStrokeTexCoords
	// stays pending until such a paint is set.
	const bool textured = ( nullptr != stroke->AsPaint( Paint::kBitmap ) );
	// Must precede GenerateStroke, which reads the widths from the tesselator.
	fTesselator->SetInnerWidth( float( GetInnerStrokeWidth() ) );
	fTesselator->SetOuterWidth( float( GetOuterStrokeWidth() ) );

	if ( ! IsValid( kRegenStrokeVertices ) )
	{
		fStrokeCache.Vertices().Clear();
		fTesselator->GenerateStroke( fStrokeCache.Vertices() );
		SetValid( kRegenStrokeVertices );
		Invalidate( kCopyStrokeVertices | ( textured ? kRegenStrokeTexCoords : 0 ) );
		InvalidateObserver( 0x04 );
	}

	if ( textured && ( ! IsValid( kRegenStrokeTexCoords ) || ! stroke->IsValid( Paint::kTextureTransformFlag ) ) )
	{
		stroke->SetValid( Paint::kTextureTransformFlag );
		fStrokeCache.TexVertices().Clear();
		// Takes the vertex count, so the stroke vertices must already be up to date.
		fTesselator->GenerateStrokeTexture( fStrokeCache.TexVertices(), fStrokeCache.Vertices().Length() );
		SetValid( kRegenStrokeTexCoords );
		Invalidate( kCopyStrokeTexCoords );
	}

	U32 flags = 0;
	if ( ! IsValid( kCopyStrokeVertices ) ) { flags |= kVerticesMask; }
	if ( ! IsValid( kCopyStrokeTexCoords ) ) { flags |= kTexVerticesMask; }
	CopyIntoGeometry( *fStrokeGeometry, fStrokeCache, srcToDst, flags, nullptr );
	if ( flags & kVerticesMask ) { GrowExtensionData( *fStrokeGeometry ); }
	if ( RenderData* strokeData = GetStrokeData() ) { strokeData->fGeometry = fStrokeGeometry; }
	SetValid( kCopyStrokeVertices | kCopyStrokeTexCoords );
}

void
TesselatedPath::CopyIntoGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst, U32 flags,
	const Array< U16 >* indices )
{
	if ( fGeometryUpdater )
	{
		// A custom updater takes no index array, so the index bit is removed.
		fGeometryUpdater->UpdateGeometry( geometry, cache, srcToDst, flags & ~U32( kIndicesMask ) );
	}
	else
	{
		UpdateGeometry( geometry, cache, srcToDst, flags, indices );
	}
}

void
TesselatedPath::UpdateResources( Renderer& renderer ) const
{
	// Only geometry that is kept on the GPU and visible is queued; a fill of alpha 0 is skipped.
	if ( GetFill() && HasFill() && fFillGeometry->GetStoredOnGPU() )
	{
		renderer.QueueUpdate( fFillGeometry );
	}
	if ( GetStroke() && IsStrokeVisible() && fStrokeGeometry->GetStoredOnGPU() )
	{
		renderer.QueueUpdate( fStrokeGeometry );
	}
}

void
TesselatedPath::Translate( float dx, float dy )
{
	if ( GetFill() ) { GetFill()->Translate( dx, dy ); }
	if ( GetStroke() ) { GetStroke()->Translate( dx, dy ); }

	// Moves the points already in the geometries; no dirty bit is set here, so nothing is
	// regenerated.
	TranslateGeometry( *fFillGeometry, dx, dy );
	if ( GetStroke() ) { TranslateGeometry( *fStrokeGeometry, dx, dy ); }
}

void
TesselatedPath::GetSelfBounds( Rect& rect ) const
{
	fTesselator->GetSelfBounds( rect );
	if ( GetStroke() && 0 != GetOuterStrokeWidth() )
	{
		// Only the part outside the outline widens the bounds: a circle of radius 10 with outer
		// width 3 reaches from -13 to 13.
		rect = rect.Outset( float( GetOuterStrokeWidth() ) );
	}
}

bool
TesselatedPath::SetSelfBounds( float width, float height )
{
	const bool accepted = fTesselator->SetSelfBounds( width, height );
	// A refused size leaves the caches valid; texture coordinates follow through UpdateFill when
	// the fill is textured.
	if ( accepted ) { Invalidate( kRegenFillVertices | kRegenStrokeVertices ); }
	return accepted;
}

U32
TesselatedPath::AttachColors( Geometry& geometry, VertexCache& cache, U32 fallbackCount )
{
	// Every vertex the geometry can hold gets an entry, so that colour updates never read
	// past the array.
	U32 n = geometry.GetVerticesAllocated();
	// A geometry that holds nothing yet has its size predicted by the tesselator, for instance 50
	// for a circle fill at level 2.
	if ( 0 == n ) { n = fallbackCount; }
	geometry.AttachPerVertexColors( &cache.Colors(), n );
	return (U32)cache.Colors().size();
}

bool
TesselatedPath::SetFillVertexColor( U32 index, Color color )
{
	AttachColors( *fFillGeometry, fFillCache, fTesselator->GetFillVertexCount() );
	return fFillGeometry->SetVertexColor( index, color );
}

bool
TesselatedPath::SetStrokeVertexColor( U32 index, Color color )
{
	AttachColors( *fStrokeGeometry, fStrokeCache, fTesselator->GetStrokeVertexCount() );
	return fStrokeGeometry->SetVertexColor( index, color );
}

// The pointer goes stale when the colour array is resized, so it must not be kept across updates.
// Writing through it sets no dirty bit; the caller has to request the colour update.
U32*
TesselatedPath::GetWritableFillVertexColors( U32& count )
{
	count = AttachColors( *fFillGeometry, fFillCache, fTesselator->GetFillVertexCount() );
	return count ? fFillCache.Colors().data() : nullptr;
}

U32
TesselatedPath::GetFillVertexCount() const
{
	// The cache length is right only while the vertices are valid; otherwise the tesselator
	// predicts the count without building them.
	return IsValid( kRegenFillVertices ) ? (U32)fFillCache.Vertices().Length() : fTesselator->GetFillVertexCount();
}

U32
TesselatedPath::GetStrokeVertexCount() const
{
	return IsValid( kRegenStrokeVertices ) ? (U32)fStrokeCache.Vertices().Length() : fTesselator->GetStrokeVertexCount();
}

// ----------------------------------------------------------------------------
// RectTesselatedPath
// ----------------------------------------------------------------------------

RectTesselatedPath*
RectTesselatedPath::NewRect( Rtt_Allocator* allocator, float width, float height )
{
	RectTesselator* tesselator = Rtt_NEW( allocator, RectTesselator( width, height ) );
	return WithAdapter( Rtt_NEW( allocator, RectTesselatedPath( allocator, tesselator ) ), ShapeTesselator::kRect );
}

RectTesselatedPath::RectTesselatedPath( Rtt_Allocator* allocator, RectTesselator* tesselator )
:	Super( allocator, tesselator )
{
	// Space is reserved up front; UpdateGeometry grows it if a fill or stroke yields more
	// vertices.
	GetFillGeometry()->Resize( 4, false );
	GetStrokeGeometry()->Resize( 10, false );
	// Routes CopyIntoGeometry to the UpdateGeometry below instead of the inherited one.
	SetGeometryUpdater( this );
}

RectTesselator*
RectTesselatedPath::GetRectTesselator() const
{
	// The constructor accepts nothing but a RectTesselator, which makes the unchecked cast valid.
	return static_cast< RectTesselator* >( GetTesselator() );
}

void
RectTesselatedPath::Update( RenderData& fillData, const Matrix& srcToDst )
{
	// With offset corners the texture coordinates depend on the corners only.
	const bool pullPaintBits = ! GetRectTesselator()->HasCornerOffsets();
	UpdateFill( fillData, srcToDst, pullPaintBits );
	UpdateStroke( srcToDst, pullPaintBits );
}

void
RectTesselatedPath::UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
	U32 flags ) const
{
	if ( 0 == flags ) { return; }

	const VertexCache::ArrayVertex2& vertices = cache.Vertices();
	const VertexCache::ArrayVertex2& texVertices = cache.TexVertices();
	const U32 n = (U32)vertices.Length();
	if ( geometry.GetVerticesAllocated() < n )
	{
		geometry.Resize( n, geometry.GetIndicesAllocated(), true );
	}

	const RectTesselator* tesselator = GetRectTesselator();
	// Only the fill is drawn with projective coordinates; a stroke keeps q at 1.
	const bool projective = ( &geometry == GetFillGeometry() ) && tesselator->HasCornerOffsets();

	Geometry::Vertex* dst = geometry.GetVertexData();
	const S32 texCount = texVertices.Length();
	for ( U32 i = 0; i < n; i++ )
	{
		Geometry::Vertex& v = dst[i];
		if ( flags & kVerticesMask )
		{
			Vertex2 p = vertices[i];
			srcToDst.ApplyToPoint( p );
			v.x = p.x;
			v.y = p.y;
			v.z = DepthForVertex( cache, (S32)i, false );
		}
		// With fewer coordinates than vertices, the remaining vertices keep their old u, v and q.
		if ( ( flags & kTexVerticesMask ) && (S32)i < texCount )
		{
			const float q = projective ? tesselator->GetProjectiveFactor( (S32)i ) : 1.0f;
			// Stored as homogeneous coordinates: u 0.5 and v 1 with q 2 become 1, 2 and 2, and
			// dividing by q gives 0.5 and 1 again.
			v.u = texVertices[i].x * q;
			v.v = texVertices[i].y * q;
			v.q = q;
		}
	}
	geometry.SetVerticesUsed( n );
}

} // namespace Rtt
