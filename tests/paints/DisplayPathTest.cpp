// Display paths: regeneration bounded by the dirty bits, copying into the renderer
// geometry, paint ownership, stroke visibility, per-vertex colours and the line path.
#include "PaintsTestSupport.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_Matrix.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paths/Rtt_RectTesselator.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Rtt;
using PaintsTest::CountingTesselator;
using PaintsTest::MakeColor;
using PaintsTest::TestObserver;
using PaintsTest::TestRegistryHost;

namespace
{

// A colour paint that reports its deletion.
class TrackedPaint : public Paint
{
	public:
		// The flag is written when the paint dies, so it must outlive it. The fixture's path is
		// destroyed after the test body, so a test has to make the path drop a tracked paint
		// before the local flag goes out of scope.
		explicit TrackedPaint( bool* deleted, Color color = ColorWhite() )
		: Paint( SharedPtr< TextureResource >(), color ), fDeleted( deleted ) {}
		~TrackedPaint() override { *fDeleted = true; }

	private:
		bool* fDeleted;
};

// A copy of the tesselator's call counters. Subtracting two copies shows which parts one frame
// rebuilt.
struct Counts
{
	// Snapshot and the step table fill these by position, so a change of order here must be made
	// there as well.
	int fills, fillTextures, fillIndices, strokes, strokeTextures;
};

Counts
Snapshot( const CountingTesselator& t )
{
	return { t.fills, t.fillTextures, t.fillIndices, t.strokes, t.strokeTextures };
}

// Holds one path over a counting tesselator of 20 x 10, centred on the origin. Tests change the
// path, call Prepare for one frame, and then read the counters, the observer or the vertices in
// the two render data. The fixture keeps its own pointer to the tesselator only to read and adjust
// it, and does not delete it.
class PathTest : public ::testing::Test
{
	protected:
		PathTest() : fRegistry( fHost )
		{
			fTesselator = new CountingTesselator( 20.0f, 10.0f );
			fPath.reset( new TesselatedPath( nullptr, fTesselator ) );
			fPath->SetObserver( &fObserver );
		}

		// Prepares the path as its object would: paint, geometry, colour.
		void Prepare( const Matrix& m = Matrix(), U8 alpha = 255 )
		{
			// Strokes are written to a separate target that is attached only for the length of
			// this call. Tests that call Update themselves have to attach it first if they want a
			// stroke.
			fPath->SetStrokeData( &fStrokeData );
			fPath->UpdatePaint( fFillData );
			fPath->Update( fFillData, m );
			// Comes after Update, which lays out the vertices that these colours are written to.
			// The alpha is the object's own and is multiplied into the paint's colour.
			fPath->UpdateColor( fFillData, alpha );
			fPath->SetStrokeData( nullptr );
		}

		// Makes a small textured paint, for the cases where texture coordinates matter. It is a
		// bare pointer meant to be handed to SetFill or SetStroke, which take ownership.
		BitmapPaint* NewBitmapPaint()
		{
			return BitmapPaint::NewForBitmap( fRegistry, new BufferBitmap( nullptr, 2, 2, BitmapSource::kRGBA, 1 ), false );
		}

		TestRegistryHost fHost;
		TextureRegistry fRegistry;
		// Must be declared before fPath, because the path still reports its geometries and proxies
		// to the observer while it is being destroyed.
		TestObserver fObserver;
		CountingTesselator* fTesselator;
		std::unique_ptr< TesselatedPath > fPath;
		RenderData fFillData;
		RenderData fStrokeData;
};

// One path goes through all the steps in order, so each row depends on the state the previous rows
// left. Adding or moving a row can change what the later ones should expect.
TEST_F( PathTest, RegeneratesOnlyWhatItsBitsName )
{
	fPath->SetFill( new Paint() );
	fPath->SetStroke( new Paint() );
	// Both widths are set before the first frame, so the stroke is visible from the start and the
	// first row can expect it to be generated.
	fPath->SetInnerStrokeWidth( 1 );
	fPath->SetOuterStrokeWidth( 2 );

	// The delta is how much each counter may grow in the single Prepare that follows the action.
	// Zeros matter as much as ones, since they catch needless work.
	struct Step
	{
		const char* name;
		std::function< void() > action;
		Counts delta;
	};
	// A moved object only copies its vertices again, so the tesselator is not called. A stroke
	// width rebuilds the stroke alone, a new size rebuilds both outlines, and a texture transform
	// touches just the coordinates of the paint it was set on.
	const Step steps[] = {
		{ "first frame", [] {}, { 1, 1, 0, 1, 0 } },
		{ "nothing changed", [] {}, { 0, 0, 0, 0, 0 } },
		{ "transform changed", [this] { fPath->Invalidate( FilledPath::kCopyFillVertices | FilledPath::kCopyStrokeVertices ); }, { 0, 0, 0, 0, 0 } },
		{ "stroke width", [this] { fPath->SetInnerStrokeWidth( 3 ); }, { 0, 0, 0, 1, 0 } },
		{ "size", [this] { fPath->SetSelfBounds( 30.0f, 30.0f ); }, { 1, 0, 0, 1, 0 } },
		{ "fill texture transform", [this] { fPath->GetFill()->Invalidate( Paint::kTextureTransformFlag ); }, { 0, 1, 0, 0, 0 } },
		{ "fill indices", [this] { fPath->Invalidate( FilledPath::kRegenFillIndices ); }, { 0, 0, 1, 0, 0 } },
		{ "textured stroke", [this] { fPath->SetStroke( NewBitmapPaint() ); fPath->Invalidate( FilledPath::kRegenStrokeVertices ); }, { 0, 0, 0, 1, 1 } },
		{ "stroke texture transform", [this] { fPath->GetStroke()->Invalidate( Paint::kTextureTransformFlag ); }, { 0, 0, 0, 0, 1 } },
		{ "textured fill after new vertices", [this] { fPath->SetFill( NewBitmapPaint() ); fPath->Invalidate( FilledPath::kRegenFillVertices ); }, { 1, 1, 0, 0, 0 } },
		{ "settled", [] {}, { 0, 0, 0, 0, 0 } },
	};
	for ( const Step& s : steps )
	{
		// Taken before the action, so that tesselator work done by the setter itself would count
		// too.
		const Counts before = Snapshot( *fTesselator );
		s.action();
		Prepare();
		const Counts after = Snapshot( *fTesselator );
		EXPECT_EQ( s.delta.fills, after.fills - before.fills ) << s.name;
		EXPECT_EQ( s.delta.fillTextures, after.fillTextures - before.fillTextures ) << s.name;
		EXPECT_EQ( s.delta.fillIndices, after.fillIndices - before.fillIndices ) << s.name;
		EXPECT_EQ( s.delta.strokes, after.strokes - before.strokes ) << s.name;
		EXPECT_EQ( s.delta.strokeTextures, after.strokeTextures - before.strokeTextures ) << s.name;
		// An untextured stroke never builds texture coordinates: that request just waits.
		EXPECT_EQ( 0, fPath->GetDirtyFlags() & ~FilledPath::kRegenStrokeTexCoords ) << s.name;
	}
	// The stroke has become textured along the way, so its waiting coordinate request has been
	// served and the exception made in the loop is no longer needed.
	EXPECT_EQ( 0, fPath->GetDirtyFlags() );
	// The inner width of 3 comes from the stroke width step, the outer width of 2 from the setup.
	EXPECT_FLOAT_EQ( 3.0f, fTesselator->lastInner );
	EXPECT_FLOAT_EQ( 2.0f, fTesselator->lastOuter );
}

TEST_F( PathTest, NothingIsGeneratedWithoutPaints )
{
	Prepare();
	EXPECT_EQ( 0, fTesselator->fills );
	EXPECT_EQ( 0, fTesselator->strokes );
	// Without a fill the render data must stay empty, so there is nothing to draw from it.
	EXPECT_EQ( nullptr, fFillData.fGeometry );
	// The pending regeneration waits for the first fill.
	EXPECT_FALSE( fPath->IsValid( FilledPath::kRegenFillVertices ) );
}

TEST_F( PathTest, PositionsAreCopiedThroughTheMatrixOnlyWhenAsked )
{
	fPath->SetFill( new Paint() );
	// The third and sixth arguments are the translation. The first corner of the box, (-10, -5),
	// therefore lands at (90, 45).
	Prepare( Matrix( 1, 0, 100, 0, 1, 50 ) );
	Geometry* g = fFillData.fGeometry;
	ASSERT_NE( nullptr, g );
	ASSERT_EQ( 4u, g->GetVerticesUsed() );
	EXPECT_FLOAT_EQ( 90.0f, g->GetVertexData()[0].x );
	EXPECT_FLOAT_EQ( 45.0f, g->GetVertexData()[0].y );
	EXPECT_FLOAT_EQ( 1.0f, g->GetVertexData()[3].u );
	EXPECT_FLOAT_EQ( 1.0f, g->GetVertexData()[3].q );

	// A new matrix alone changes nothing until the object says its transform changed.
	Prepare( Matrix( 1, 0, 0, 0, 1, 0 ) );
	EXPECT_FLOAT_EQ( 90.0f, g->GetVertexData()[0].x );
	// Asks only for a copy, not for new vertices: the cached corner goes through the new matrix
	// and arrives at -10.
	fPath->Invalidate( FilledPath::kCopyFillVertices );
	Prepare( Matrix( 1, 0, 0, 0, 1, 0 ) );
	EXPECT_FLOAT_EQ( -10.0f, g->GetVertexData()[0].x );
}

TEST_F( PathTest, NewVerticesAskForNewColours )
{
	fPath->SetFill( new Paint() );
	fObserver.Reset();
	// Update is called directly here, so the stroke target that Prepare would attach is set by
	// hand.
	fPath->SetStrokeData( &fStrokeData );
	fPath->Update( fFillData, Matrix() );
	// Fresh vertices do not have their colours yet, so Update has to tell the observer that colour
	// work is due.
	EXPECT_EQ( 0x04, fObserver.dirty & 0x04 );

	// A second Update with nothing pending must stay silent. If it reported again, the owner would
	// be marked as changed on every frame.
	fObserver.Reset();
	fPath->Update( fFillData, Matrix() );
	EXPECT_EQ( 0, fObserver.invalidations );
}

TEST_F( PathTest, PremultipliedColourReachesFillAndStrokeVertices )
{
	fPath->SetFill( new Paint( SharedPtr< TextureResource >(), MakeColor( 255, 255, 255, 128 ) ) );
	fPath->SetStroke( new Paint( SharedPtr< TextureResource >(), MakeColor( 200, 0, 0, 255 ) ) );
	fPath->SetOuterStrokeWidth( 1 );
	Prepare( Matrix(), 255 );

	const Geometry::Vertex& fill = fFillData.fGeometry->GetVertexData()[2];
	// White at alpha 128 is stored premultiplied: 255 x 128 / 255 = 128 in each colour channel.
	EXPECT_EQ( MakeColor( 128, 128, 128, 128 ), RGBA( { fill.rs, fill.gs, fill.bs, fill.as } ).ToColor() );

	ASSERT_NE( nullptr, fStrokeData.fGeometry );
	// The reference is kept across the next Prepare. That works because only the alpha changes
	// there, so the vertices are neither regenerated nor moved to new storage.
	const Geometry::Vertex& stroke = fStrokeData.fGeometry->GetVertexData()[5];
	// Object alpha 128: alpha 255 x 128 / 255 = 128, red 200 x 128 / 255 rounded = 100.
	Prepare( Matrix(), 128 );
	EXPECT_EQ( MakeColor( 100, 0, 0, 128 ), RGBA( { stroke.rs, stroke.gs, stroke.bs, stroke.as } ).ToColor() );
}

// Follows the fill through each kind of handover: the same paint again, a refused one, a replaced
// one, and one that is only referenced. Deletion is seen through the flags of the tracked paints.
TEST_F( PathTest, FillOwnership )
{
	// The same paint again: nothing changes, no bit is set.
	bool firstDeleted = false;
	TrackedPaint* first = new TrackedPaint( &firstDeleted );
	fPath->SetFill( first );
	// Marks everything as up to date, so that any bit found afterwards was set by the call under
	// test.
	fPath->SetValid( 0xFFFF );
	fPath->SetFill( first );
	EXPECT_EQ( 0, fPath->GetDirtyFlags() );
	// Setting the same paint again must not detach it from the observer either.
	EXPECT_EQ( &fObserver, first->GetObserver() );

	// A locked fill refuses and deletes what it is offered.
	fPath->SetProperty( FilledPath::kIsFillLocked, true );
	// SetFill takes ownership even when it refuses the paint. If it did not delete the refused
	// one, the paint would leak, because the caller has already given it away.
	bool offeredDeleted = false;
	fPath->SetFill( new TrackedPaint( &offeredDeleted ) );
	EXPECT_TRUE( offeredDeleted );
	EXPECT_EQ( first, fPath->GetFill() );
	fPath->SetFill( first ); // offering the current fill keeps it
	EXPECT_FALSE( firstDeleted );
	// Unlocked again, as the replacements below would otherwise be refused as well.
	fPath->SetProperty( FilledPath::kIsFillLocked, false );

	// Replacing an owned fill deletes it; a fill that is not owned survives the path.
	bool weakDeleted = false;
	// Lives on the stack, so the path must not delete it. SetFillReference is the call that leaves
	// ownership with the caller.
	TrackedPaint weak( &weakDeleted );
	// Clearing the fill deletes the owned paint, and the next call then goes from no fill to a
	// fill.
	fPath->SetFill( nullptr );
	EXPECT_TRUE( firstDeleted );
	fPath->SetFillReference( &weak );
	// Going from no fill to a referenced one must ask for both vertices and texture coordinates,
	// just as for an owned fill. Other bits are masked out because they are not the point here.
	EXPECT_EQ( FilledPath::kRegenFillVertices | FilledPath::kRegenFillTexCoords,
		fPath->GetDirtyFlags() & ( FilledPath::kRegenFillVertices | FilledPath::kRegenFillTexCoords ) );
	// A paint handed over after a referenced one is owned again.
	bool ownedDeleted = false;
	fPath->SetFill( new TrackedPaint( &ownedDeleted ) );
	// Replacing a referenced fill only lets go of it.
	EXPECT_FALSE( weakDeleted );
	fPath->SetFillReference( &weak );
	EXPECT_TRUE( ownedDeleted );
	// Destroys the path while weak is its current fill, which is the last moment at which it could
	// be deleted by mistake.
	fPath.reset();
	EXPECT_FALSE( weakDeleted );
}

TEST_F( PathTest, FirstStrokeAsksForStrokeVertices )
{
	fPath->SetValid( 0xFFFF );
	fPath->SetStroke( new Paint() );
	// With no stroke before, there are no stroke vertices to reuse, so both requests are raised.
	EXPECT_EQ( FilledPath::kRegenStrokeVertices | FilledPath::kRegenStrokeTexCoords, fPath->GetDirtyFlags() );

	fPath->SetValid( 0xFFFF );
	bool oldDeleted = false;
	fPath->SetStroke( new TrackedPaint( &oldDeleted ) );
	// Swapping one stroke paint for another keeps the outline and sets no bit. A caller that needs
	// new vertices has to invalidate them itself, as the textured stroke step above does.
	EXPECT_EQ( 0, fPath->GetDirtyFlags() );
	fPath->SetStroke( new Paint() );
	EXPECT_TRUE( oldDeleted );
}

TEST_F( PathTest, VisibilityOfFillAndStroke )
{
	// A stroke shows only if its alpha is not 0 and its total width is not 0. The total is a byte:
	// 128 + 128 = 256 wraps to 0 and hides the stroke, while 200 + 100 = 300 wraps to 44 and still
	// shows.
	struct Case { U8 inner; U8 outer; U8 alpha; bool visible; };
	const Case cases[] = {
		{ 1, 0, 255, true },
		{ 0, 3, 1, true },
		{ 0, 0, 255, false },
		{ 2, 2, 0, false },
		{ 128, 128, 255, false }, // the byte sum wraps to 0
		{ 200, 100, 255, true },
	};
	for ( const Case& c : cases )
	{
		TesselatedPath path( nullptr, new CountingTesselator( 1, 1 ) );
		// A new path has no stroke paint, which counts as invisible and must not crash.
		EXPECT_FALSE( path.IsStrokeVisible() );
		path.SetStroke( new Paint( SharedPtr< TextureResource >(), MakeColor( 1, 2, 3, c.alpha ) ) );
		path.SetInnerStrokeWidth( c.inner );
		path.SetOuterStrokeWidth( c.outer );
		EXPECT_EQ( c.visible, path.IsStrokeVisible() ) << int( c.inner ) << "+" << int( c.outer ) << " alpha " << int( c.alpha );
		// The expectation is cut to a byte as well, so it wraps in the same way as the path's own
		// sum.
		EXPECT_EQ( U8( c.inner + c.outer ), path.GetStrokeWidth() );

		EXPECT_FALSE( path.HasFill() );
		path.SetFill( new Paint( SharedPtr< TextureResource >(), MakeColor( 1, 2, 3, c.alpha ) ) );
		// A fully transparent fill counts as no fill, even though the paint is set.
		EXPECT_EQ( 0 != c.alpha, path.HasFill() );
	}
}

TEST_F( PathTest, BoundsGrowByTheOuterStrokeWidth )
{
	// The box reaches from (-10, -5) to (10, 5). An outer width of 4 moves each side out by 4,
	// giving -14 and -9, but only if there is a stroke paint; the width alone changes nothing.
	struct Case { bool stroke; U8 outer; Rect expected; };
	const Case cases[] = {
		{ false, 4, Rect( -10, -5, 10, 5 ) },
		{ true, 0, Rect( -10, -5, 10, 5 ) },
		{ true, 4, Rect( -14, -9, 14, 9 ) },
	};
	for ( const Case& c : cases )
	{
		TesselatedPath path( nullptr, new CountingTesselator( 20, 10 ) );
		if ( c.stroke ) { path.SetStroke( new Paint() ); }
		path.SetOuterStrokeWidth( c.outer );
		Rect r;
		path.GetSelfBounds( r );
		EXPECT_EQ( c.expected, r ) << c.stroke << " " << int( c.outer );
	}
}

TEST_F( PathTest, ResizingDependsOnTheTesselator )
{
	// A tesselator that cannot be resized makes the call return false, and no bit may be set,
	// since the shape is unchanged.
	fTesselator->resizable = false;
	fPath->SetValid( 0xFFFF );
	EXPECT_FALSE( fPath->SetSelfBounds( 5, 5 ) );
	EXPECT_EQ( 0, fPath->GetDirtyFlags() );

	fTesselator->resizable = true;
	EXPECT_TRUE( fPath->SetSelfBounds( 5, 5 ) );
	// Accepting a size makes both outlines stale, but asks for no new texture coordinates.
	EXPECT_EQ( FilledPath::kRegenFillVertices | FilledPath::kRegenStrokeVertices, fPath->GetDirtyFlags() );
}

TEST_F( PathTest, TextureScaleAndUprightTurnComeFromTheBitmap )
{
	// A gradient bitmap: v scale 31/32, turned a quarter for "right".
	std::unique_ptr< GradientPaint > probe;
	// The right direction is used because its quarter turn shows up as 90 degrees, so the rotation
	// check cannot pass on a default of 0.
	Paint* gradient = GradientPaint::New( fRegistry, ColorWhite(), ColorZero(), GradientPaint::kRight, 0.0f );
	fPath->SetFill( gradient );
	Prepare();
	EXPECT_FLOAT_EQ( 0.0f, fTesselator->lastScaleX );
	EXPECT_FLOAT_EQ( 0.96875f, fTesselator->lastScaleY );
	EXPECT_FLOAT_EQ( 90.0f, fTesselator->lastTextureRotation );

	// A colour that replaces it does not inherit the scale.
	fPath->SetFill( new Paint() );
	// Forces the coordinates to be generated again. Without it the tesselator might not be called,
	// and the values below would still be those of the gradient.
	fPath->GetFill()->Invalidate( Paint::kTextureTransformFlag );
	Prepare();
	EXPECT_FLOAT_EQ( 0.0f, fTesselator->lastScaleY );
	EXPECT_FLOAT_EQ( 0.0f, fTesselator->lastTextureRotation );
}

TEST_F( PathTest, VertexColoursAttachOnFirstUse )
{
	fPath->SetFill( new Paint() );
	// The rows run on one path and in order. The first sets red, the second repeats it and so
	// reports no change, and the third finds white because the first use filled all the vertices
	// with white. The last index is out of range for four vertices and is ignored.
	struct Case { U32 index; Color color; bool changed; };
	const Case cases[] = {
		{ 1, MakeColor( 255, 0, 0, 255 ), true },
		{ 1, MakeColor( 255, 0, 0, 255 ), false },
		{ 3, ColorWhite(), false }, // attached white
		{ 4, MakeColor( 1, 1, 1, 1 ), false }, // beyond the four vertices
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.changed, fPath->SetFillVertexColor( c.index, c.color ) ) << c.index;
	}

	Prepare();
	const Geometry::Vertex* v = fFillData.fGeometry->GetVertexData();
	EXPECT_EQ( MakeColor( 255, 0, 0, 255 ), RGBA( { v[1].rs, v[1].gs, v[1].bs, v[1].as } ).ToColor() );
	// Vertex 0 was never set, so it has to come through as white and not as zeros.
	EXPECT_EQ( ColorWhite(), RGBA( { v[0].rs, v[0].gs, v[0].bs, v[0].as } ).ToColor() );

	U32 count = 0;
	U32* colors = fPath->GetWritableFillVertexColors( count );
	// The array may be longer than the shape needs, so only a lower limit is checked.
	ASSERT_GE( count, 4u );
	EXPECT_EQ( MakeColor( 255, 0, 0, 255 ), colors[1] );
}

TEST_F( PathTest, TranslateMovesTheGeometryNotTheCache )
{
	fPath->SetFill( new Paint() );
	fPath->SetStroke( new Paint() );
	fPath->SetOuterStrokeWidth( 1 );
	Prepare();
	// Shifts the vertices already written to both geometries: the corner (-10, -5) becomes (-5,
	// -7) with no new Update.
	fPath->Translate( 5, -2 );
	EXPECT_FLOAT_EQ( -5.0f, fFillData.fGeometry->GetVertexData()[0].x );
	EXPECT_FLOAT_EQ( -7.0f, fFillData.fGeometry->GetVertexData()[0].y );
	EXPECT_FLOAT_EQ( -5.0f, fStrokeData.fGeometry->GetVertexData()[0].x );
	// The cache keeps the shape's own coordinates. If it moved too, the next copy through the
	// object's matrix would apply the shift twice.
	EXPECT_FLOAT_EQ( -10.0f, fPath->GetFillCache().Vertices()[0].x );
}

TEST_F( PathTest, DestructionQueuesBothGeometriesAndTheProxies )
{
	// Stands in for a real proxy. Only its address is used, to recognise it later in the released
	// list.
	LuaUserdataProxy* proxy = reinterpret_cast< LuaUserdataProxy* >( &fObserver );
	fPath->SetProxy( proxy );
	// Gives the fill geometry an extension with a proxy of its own, so that there are two proxies
	// to release, one on the geometry and one on the path.
	fPath->GetFillGeometry()->EnsureExtension()->fProxy = &fRegistry;
	// The pointers are taken before the reset, because the path can no longer be asked afterwards.
	Geometry* fill = fPath->GetFillGeometry();
	Geometry* stroke = fPath->GetStrokeGeometry();
	fPath.reset();

	// The path hands its geometries to the observer, fill first and then stroke. The proxies
	// follow the same idea: the one on the geometry's extension comes before the path's own.
	ASSERT_EQ( 2u, fObserver.released.size() );
	EXPECT_EQ( fill, fObserver.released[0] );
	EXPECT_EQ( stroke, fObserver.released[1] );
	ASSERT_EQ( 2u, fObserver.releasedProxies.size() );
	EXPECT_EQ( static_cast< void* >( &fRegistry ), static_cast< void* >( fObserver.releasedProxies[0] ) );
	EXPECT_EQ( proxy, fObserver.releasedProxies[1] );
}

TEST( GeometryCopyTest, DepthComesFromTheCacheArrays )
{
	// Three vertices but only two depths, so every row with depths also covers a vertex that has
	// none and must get 0.
	struct Case
	{
		const char* name;
		bool depths;
		bool indexMap;
		float expected[3];
	};
	// With the map 1, 0, 5, vertex 0 reads depth entry 1, which is 2, and vertex 1 reads entry 0,
	// which is 1. Vertex 2 asks for entry 5 of two and gets 0 instead of reading past the array.
	const Case cases[] = {
		{ "no depths", false, false, { 0, 0, 0 } },
		{ "depth per vertex", true, false, { 1, 2, 0 } }, // the third vertex has no entry
		{ "depth through the map", true, true, { 2, 1, 0 } }, // vertex 2 maps past the depths
	};
	for ( const Case& c : cases )
	{
		VertexCache cache( nullptr );
		cache.Vertices().Append( { 0, 0 } );
		cache.Vertices().Append( { 1, 0 } );
		cache.Vertices().Append( { 0, 1 } );
		if ( c.depths )
		{
			VertexCache::ArrayFloat& z = cache.EnsureFloatArray( VertexCache::kZKey );
			z.Append( 1.0f );
			z.Append( 2.0f );
		}
		if ( c.indexMap )
		{
			VertexCache::ArrayIndex& map = cache.EnsureIndexArray( VertexCache::kIndexMapKey );
			map.Append( 1 );
			map.Append( 0 );
			map.Append( 5 );
		}

		// Starts with no room at all, so the copy also has to make the geometry large enough for
		// the three vertices.
		Geometry geometry( nullptr, Geometry::kTriangles, 0, 0, false );
		DisplayPath::UpdateGeometry( geometry, cache, Matrix(), DisplayPath::kVerticesMask, nullptr );
		ASSERT_EQ( 3u, geometry.GetVerticesUsed() ) << c.name;
		for ( int i = 0; i < 3; i++ )
		{
			EXPECT_FLOAT_EQ( c.expected[i], geometry.GetVertexData()[i].z ) << c.name << " vertex " << i;
		}
	}
}

TEST( GeometryCopyTest, FlagsChooseWhatIsCopied )
{
	VertexCache cache( nullptr );
	cache.Vertices().Append( { 2, 3 } );
	cache.TexVertices().Append( { 0.5f, 0.25f } );
	Array< U16 > indices( nullptr );
	indices.Append( 0 );
	indices.Append( 0 );
	indices.Append( 0 );

	Geometry geometry( nullptr, Geometry::kIndexedTriangles, 0, 0, false );
	// With no flag set, nothing may be touched, not even the allocation, although vertices and
	// indices are there to copy.
	DisplayPath::UpdateGeometry( geometry, cache, Matrix(), 0, &indices );
	EXPECT_EQ( 0u, geometry.GetVerticesAllocated() );

	// Asks for texture coordinates only. The position stays 0 and the indices are left out even
	// though they are passed in.
	DisplayPath::UpdateGeometry( geometry, cache, Matrix(), DisplayPath::kTexVerticesMask, &indices );
	EXPECT_FLOAT_EQ( 0.5f, geometry.GetVertexData()[0].u );
	EXPECT_FLOAT_EQ( 1.0f, geometry.GetVertexData()[0].q );
	EXPECT_FLOAT_EQ( 0.0f, geometry.GetVertexData()[0].x );
	EXPECT_EQ( 0u, geometry.GetIndicesUsed() );

	// Adds positions and indices in a second pass. It must write only its own fields, so the
	// coordinates from the first pass are still there.
	DisplayPath::UpdateGeometry( geometry, cache, Matrix(), DisplayPath::kVerticesMask | DisplayPath::kIndicesMask, &indices );
	EXPECT_FLOAT_EQ( 2.0f, geometry.GetVertexData()[0].x );
	EXPECT_FLOAT_EQ( 0.5f, geometry.GetVertexData()[0].u ); // kept
	EXPECT_EQ( 3u, geometry.GetIndicesUsed() );
	EXPECT_GE( geometry.GetIndicesAllocated(), 3u );
}

TEST( RectPathTest, CornerOffsetsGiveProjectiveCoordinatesInTheFillOnly )
{
	TestRegistryHost host;
	TextureRegistry registry( host );
	std::unique_ptr< RectTesselatedPath > path( RectTesselatedPath::NewRect( nullptr, 20, 20 ) );
	// The room for fill and stroke is already there when the path is created, before any Update.
	EXPECT_EQ( 4u, path->GetFillGeometry()->GetVerticesAllocated() );
	EXPECT_EQ( 10u, path->GetStrokeGeometry()->GetVerticesAllocated() );

	path->SetFill( new Paint() );
	// The stroke needs a texture, as an untextured one would get no texture coordinates to check.
	path->SetStroke( BitmapPaint::NewForBitmap( registry, new BufferBitmap( nullptr, 2, 2, BitmapSource::kRGBA, 1 ), false ) );
	path->SetOuterStrokeWidth( 2 );
	path->GetRectTesselator()->SetCornerOffset( 0, -10.0f ); // pull the top-left corner out
	// The offset is set on the tesselator itself, past the path, so the path has to be told which
	// parts are out of date.
	path->Invalidate( FilledPath::kRegenFillVertices | FilledPath::kRegenFillTexCoords );

	RenderData fill, stroke;
	path->SetStrokeData( &stroke );
	path->Update( fill, Matrix() );

	// Guards the loop below. If all the factors were 1, it would pass without showing that the
	// corner offset has any effect.
	bool anyProjective = false;
	for ( U32 i = 0; i < fill.fGeometry->GetVerticesUsed(); i++ )
	{
		const Geometry::Vertex& v = fill.fGeometry->GetVertexData()[i];
		const float q = path->GetRectTesselator()->GetProjectiveFactor( (S32)i );
		EXPECT_FLOAT_EQ( q, v.q ) << i;
		anyProjective = anyProjective || std::fabs( v.q - 1.0f ) > 1e-4f;
	}
	EXPECT_TRUE( anyProjective );

	ASSERT_NE( nullptr, stroke.fGeometry );
	// The stroke comes from the same distorted tesselator, but its q must stay 1: the projective
	// factors belong to the fill.
	for ( U32 i = 0; i < stroke.fGeometry->GetVerticesUsed(); i++ )
	{
		EXPECT_FLOAT_EQ( 1.0f, stroke.fGeometry->GetVertexData()[i].q ) << i;
	}
}

TEST( StrokePathTest, WidthPointsAndBounds )
{
	// The bounds grow by the stored width plus 1: with width 4, the points (0, 0) and (10, 1) give
	// -5 to 15 across and -5 to 6 down. A negative width or NaN is stored as 0, which still leaves
	// the margin of 1.
	struct Case { float width; float stored; Rect bounds; };
	const Case cases[] = {
		{ 4.0f, 4.0f, Rect( -5, -5, 15, 6 ) },
		{ -3.0f, 0.0f, Rect( -1, -1, 11, 2 ) },
		{ std::nanf( "" ), 0.0f, Rect( -1, -1, 11, 2 ) },
	};
	for ( const Case& c : cases )
	{
		StrokePath path( nullptr );
		// An index of -1 appends the point.
		path.Insert( -1, { 0, 0 } );
		path.Insert( -1, { 10, 1 } );
		path.SetWidth( c.width );
		EXPECT_FLOAT_EQ( c.stored, path.GetWidth() ) << c.width;
		Rect r;
		path.GetSelfBounds( r );
		EXPECT_EQ( c.bounds, r ) << c.width;
	}

	StrokePath path( nullptr );
	path.Insert( -1, { 1, 1 } );
	// Index 0 inserts in front, so (0, 0) becomes the first point although it was added last.
	path.Insert( 0, { 0, 0 } );
	ASSERT_EQ( 2, path.GetPoints().Length() );
	EXPECT_FLOAT_EQ( 0.0f, path.GetPoints()[0].x );
	// Before any Update this is an amount worked out from the points, 2 x 2 + 2 = 6. A straight
	// line of two points ends up using only 4 vertices, as the next test shows.
	EXPECT_EQ( 6u, path.GetStrokeVertexCount() ); // due: points x 2 + 2
}

TEST( StrokePathTest, RegeneratesOnlyAfterEdits )
{
	TestRegistryHost host;
	TextureRegistry registry( host );
	TestObserver observer;
	StrokePath path( nullptr );
	path.SetObserver( &observer );
	path.Insert( -1, { 0, 0 } );
	path.Insert( -1, { 10, 0 } );
	path.SetWidth( 2 );

	RenderData data;
	path.Update( data, Matrix() );
	EXPECT_EQ( nullptr, data.fGeometry ) << "no stroke paint, no geometry";

	// The observer was set before the stroke, so SetStroke has to pass it on to the new paint.
	path.SetStroke( BitmapPaint::NewForBitmap( registry, new BufferBitmap( nullptr, 2, 2, BitmapSource::kRGBA, 1 ), false ) );
	EXPECT_EQ( &observer, path.GetStroke()->GetObserver() );
	path.Update( data, Matrix( 1, 0, 0, 0, 1, 100 ) );
	ASSERT_EQ( path.GetGeometry(), data.fGeometry );
	const U32 n = data.fGeometry->GetVerticesUsed();
	// Each of the two points gives one vertex on either side of the line.
	ASSERT_EQ( 4u, n );
	EXPECT_FLOAT_EQ( 99.0f, data.fGeometry->GetVertexData()[0].y ); // inner side, y - 1 + 100
	EXPECT_FLOAT_EQ( 1.0f, data.fGeometry->GetVertexData()[0].v ); // textured: (0.5, 1) then (0.5, 0)
	EXPECT_FLOAT_EQ( 0.0f, data.fGeometry->GetVertexData()[1].v );
	EXPECT_EQ( 0, path.GetDirtyFlags() );
	EXPECT_EQ( 0x04, observer.dirty & 0x04 );
	EXPECT_TRUE( path.IsStrokeVisible() );

	// Nothing to do: the geometry keeps what the last copy wrote.
	data.fGeometry->GetVertexData()[0].y = -1.0f;
	// The matrix differs from the last one, but nothing was invalidated, so the -1 written above
	// must survive.
	path.Update( data, Matrix() );
	EXPECT_FLOAT_EQ( -1.0f, data.fGeometry->GetVertexData()[0].y );

	path.Insert( -1, { 10, 10 } ); // a corner: one more pair
	path.Update( data, Matrix() );
	EXPECT_EQ( 6u, data.fGeometry->GetVerticesUsed() );

	path.Translate( 1, 2 );
	// The edited line was last copied with the identity matrix, which put its first vertex at x 0;
	// the shift moves it to 1.
	EXPECT_FLOAT_EQ( 1.0f, data.fGeometry->GetVertexData()[0].x );

	EXPECT_TRUE( path.SetStrokeVertexColor( 5, MakeColor( 1, 2, 3, 4 ) ) );
	// Six vertices are in use, so 5 is the last valid index and 6 is refused.
	EXPECT_FALSE( path.SetStrokeVertexColor( 6, MakeColor( 1, 2, 3, 4 ) ) );

	// The paint is still set and opaque, so the width alone hides the line.
	path.SetWidth( 0 );
	EXPECT_FALSE( path.IsStrokeVisible() );
}

} // namespace

namespace
{

TEST( PathFactoryTest, ShapeKindsGetTheirTesselatorAndAdapter )
{
	// Any distinct addresses serve as adapters here.
	static const int kAdapterTags[ShapeTesselator::kNumTypes] = {};
	for ( int t = 0; t < ShapeTesselator::kNumTypes; t++ )
	{
		// The addresses are only compared and stand for nothing real. One tag for each type makes
		// a path that picked up another type's adapter fail the check.
		TesselatedPath::SetAdapterForType( t, reinterpret_cast< const MUserdataAdapter* >( &kAdapterTags[t] ) );
	}

	struct Case
	{
		const char* name;
		// A function instead of a finished path, so that each path is created inside the loop,
		// after the adapters have been registered.
		std::function< TesselatedPath*() > make;
		ShapeTesselator::Type type;
		bool storedOnGPU;
	};
	// Of these shapes only the indexed mesh keeps its fill geometry on the GPU. An unknown mesh
	// mode still gives a usable mesh, stored like the plain triangles.
	const Case cases[] = {
		{ "circle", [] { return TesselatedPath::NewCircle( nullptr, 10 ); }, ShapeTesselator::kCircle, false },
		{ "rounded rect", [] { return TesselatedPath::NewRoundedRect( nullptr, 10, 20, 3 ); }, ShapeTesselator::kRoundedRect, false },
		{ "polygon", [] { return TesselatedPath::NewPolygon( nullptr ); }, ShapeTesselator::kPolygon, false },
		{ "mesh", [] { return TesselatedPath::NewMesh( nullptr, ShapeTesselator::kTriangles ); }, ShapeTesselator::kMesh, false },
		{ "indexed mesh", [] { return TesselatedPath::NewMesh( nullptr, ShapeTesselator::kIndexedTriangles ); }, ShapeTesselator::kMesh, true },
		{ "mesh of an unknown mode", [] { return TesselatedPath::NewMesh( nullptr, 99 ); }, ShapeTesselator::kMesh, false },
		{ "rect", [] { return RectTesselatedPath::NewRect( nullptr, 10, 10 ); }, ShapeTesselator::kRect, false },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< TesselatedPath > path( c.make() );
		EXPECT_EQ( c.type, path->GetTesselator()->GetType() ) << c.name;
		EXPECT_EQ( reinterpret_cast< const MUserdataAdapter* >( &kAdapterTags[c.type] ), path->GetAdapter() ) << c.name;
		EXPECT_EQ( c.storedOnGPU, path->GetFillGeometry()->GetStoredOnGPU() ) << c.name;
		// Cast to int because the tesselator and the geometry each have their own enum. The two
		// have to agree in value.
		EXPECT_EQ( (int)path->GetTesselator()->GetFillPrimitive(), (int)path->GetFillGeometry()->GetPrimitiveType() ) << c.name;
	}

	// The adapters are kept for the whole program, so they are cleared again for the tests that
	// run later.
	for ( int t = 0; t < ShapeTesselator::kNumTypes; t++ ) { TesselatedPath::SetAdapterForType( t, nullptr ); }

	// A real circle fills on its first frame.
	std::unique_ptr< TesselatedPath > circle( TesselatedPath::NewCircle( nullptr, 10 ) );
	circle->SetFill( new Paint() );
	RenderData fill;
	// A new path already has its regeneration pending, so a single Update after setting the fill
	// is enough to produce the geometry.
	circle->Update( fill, Matrix() );
	ASSERT_NE( nullptr, fill.fGeometry );
	EXPECT_EQ( circle->GetTesselator()->GetFillVertexCount(), fill.fGeometry->GetVerticesUsed() );
	Rect bounds;
	circle->GetSelfBounds( bounds );
	// The radius of 10 reaches the same distance on each side of the centre.
	EXPECT_EQ( Rect( -10, -10, 10, 10 ), bounds );
}

} // namespace

namespace
{

// A renderer without GPU: its queues can be read.
class QueueRenderer : public Renderer
{
	public:
		QueueRenderer() : Renderer( nullptr ) {}
		// Creates nothing, so a test can see what was queued without a graphics context.
		GPUResource* Create( const CPUResource* ) override { return nullptr; }
};

TEST( PathResourcesTest, OnlyVisibleGPUGeometryIsQueued )
{
	// The first two rows differ only in alpha and the first and last only in mode, so each row
	// shows one of the two conditions on its own.
	struct Case { const char* name; int mode; U8 alpha; size_t queued; };
	const Case cases[] = {
		{ "indexed, visible", ShapeTesselator::kIndexedTriangles, 255, 1 },
		{ "indexed, transparent", ShapeTesselator::kIndexedTriangles, 0, 0 },
		{ "triangles stay on the CPU", ShapeTesselator::kTriangles, 255, 0 },
	};
	for ( const Case& c : cases )
	{
		std::unique_ptr< TesselatedPath > path( TesselatedPath::NewMesh( nullptr, c.mode ) );
		path->SetFill( new Paint( SharedPtr< TextureResource >(), RGBA{ 9, 9, 9, c.alpha }.ToColor() ) );
		// Every case has a visible stroke as well. The expected count is still 1 at most, so the
		// stroke geometry must not be queued.
		path->SetStroke( new Paint() );
		path->SetOuterStrokeWidth( 1 );
		// A new renderer for each case, so the queue starts empty and the counts do not add up.
		QueueRenderer renderer;
		path->UpdateResources( renderer );
		EXPECT_EQ( c.queued, renderer.GetUpdateQueueSize() ) << c.name;
	}

	StrokePath line( nullptr );
	line.SetStroke( new Paint() );
	line.SetWidth( 2 );
	QueueRenderer renderer;
	line.UpdateResources( renderer );
	// The line has a visible stroke, yet its geometry must not be queued either.
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );
}

} // namespace
