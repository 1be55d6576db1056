// Display objects: initial state, transforms and their no-op thresholds, alpha, upward
// invalidation, anchors, culling, masks, stage bounds and content conversions.
#include "DisplayTestSupport.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "renderer/Rtt_Uniform.h"

#include <cmath>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

// Drives single shapes and groups through the changes a scene makes to them and checks what is
// marked dirty, what is computed and who is told. Setters change an object and set dirty bits,
// some of which climb to its ancestors; Walk then goes through the stage and brings alpha,
// matrices, culling state and mask data up to date. Tests therefore often clear the bits, make one
// change and look at the bits before or after a walk. The runtime is made for each test, but the
// screen is set up only by tests that need culling or a scene. Notifications to shapes are
// gathered in CallLog.
class DisplayObjectTest : public DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
		}

		// Content 320 x 480 on a 320 x 480 surface: the screen is the content rectangle.
		void InitializeScreen() { ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480 }" ) ); }
};

// Compares within 1e-4, since rotations and scales leave small float errors. The text names the
// check, because a failure is reported at the lines in here and not at the caller.
void
ExpectPoint( float x, float y, const Vertex2& p, const char* what )
{
	EXPECT_NEAR( x, p.x, 1e-4 ) << what;
	EXPECT_NEAR( y, p.y, 1e-4 ) << what;
}

// The bits are compared as plain numbers, so moving a flag to another bit fails here even if the
// named constants still agree with each other. The shape is never added to a group, so it has
// neither parent nor stage.
TEST_F( DisplayObjectTest, NewObjectStartsVisibleMaskedAtTheCentreWithEverythingToDo )
{
	TestShape shape( "a" );
	EXPECT_EQ( 0x001F, shape.GetDirtyFlags() );
	EXPECT_EQ( 0x0011, shape.GetProperties() );
	EXPECT_EQ( 255, shape.GetAlpha() );
	EXPECT_EQ( 255, shape.GetEffectiveAlpha() );
	EXPECT_FLOAT_EQ( 0.5f, shape.GetAnchorX() );
	EXPECT_FLOAT_EQ( 0.5f, shape.GetAnchorY() );
	EXPECT_EQ( 0, shape.GetListenerMask() );
	EXPECT_EQ( nullptr, shape.GetParent() );
	EXPECT_EQ( nullptr, shape.GetStage() );
	EXPECT_STREQ( "DisplayObject", shape.GetTypeName() );
	EXPECT_FALSE( shape.IsHitTestable() );
}

TEST_F( DisplayObjectTest, ChangesBelowTheToleranceDoNothing )
{
	struct Case
	{
		const char* name;
		// The lambdas capture nothing, so they convert to plain function pointers and the table
		// needs no wrapper.
		void ( *apply )( DisplayObject& );
	}
	kCases[] =
	{
		{ "Translate(0, 0)", []( DisplayObject& o ) { o.Translate( 0.0f, 0.0f ); } },
		{ "Translate(tiny)", []( DisplayObject& o ) { o.Translate( 1e-8f, -1e-8f ); } },
		{ "Rotate(0)", []( DisplayObject& o ) { o.Rotate( 0.0f ); } },
		{ "Scale(1, 1, relative)", []( DisplayObject& o ) { o.Scale( 1.0f, 1.0f, false ); } },
		{ "x to its own value", []( DisplayObject& o ) { o.SetGeometricProperty( DisplayObject::kOriginX, o.GetTransform().GetX() ); } },
		{ "anchorX within tolerance", []( DisplayObject& o ) { o.SetAnchorX( 0.5f + 1e-8f ); } },
		{ "xScale 0", []( DisplayObject& o ) { o.SetGeometricProperty( DisplayObject::kScaleX, 0.0f ); } },
	};
	for ( const Case& c : kCases )
	{
		TestShape* shape = AddShape( "a" );
		shape->Translate( 3.0f, 4.0f );
		shape->Scale( 2.0f, 2.0f, true );
		// Adding and placing the shape has set dirty bits. They are cleared so that a bit seen
		// afterwards can come only from the change under test.
		shape->ClearDirty( 0xFFFF );
		c.apply( *shape );
		// No bit may be set, and the values from the setup must survive. For the row with xScale 0
		// this means that the zero is refused and the scale stays 2.
		EXPECT_EQ( 0, shape->GetDirtyFlags() ) << c.name;
		EXPECT_FLOAT_EQ( 3.0f, shape->GetTransform().GetX() ) << c.name;
		EXPECT_FLOAT_EQ( 2.0f, shape->GetTransform().GetXScale() ) << c.name;
		EXPECT_FLOAT_EQ( 0.0f, shape->GetTransform().GetRotation() ) << c.name;
	}
}

TEST_F( DisplayObjectTest, TransformsAccumulateAndAbsoluteScaleResets )
{
	TestShape* shape = AddShape( "a" );
	shape->ClearDirty( 0xFFFF );
	shape->Translate( 2.0f, 3.0f );
	EXPECT_EQ( DisplayObject::kGeometryFlag | DisplayObject::kStageTransformFlag | DisplayObject::kStageBoundsFlag,
		shape->GetDirtyFlags() ) << "no mask: the mask bit is dropped from the request";
	shape->Translate( 1.0f, 1.0f );
	shape->Rotate( 30.0f );
	shape->Rotate( 15.0f );
	// With false as the last argument the factors multiply the present scale: x goes 1, 2, 4 and y
	// goes 1, 3, 3. With true, as further down, they replace it.
	shape->Scale( 2.0f, 3.0f, false );
	shape->Scale( 2.0f, 1.0f, false );
	EXPECT_FLOAT_EQ( 3.0f, shape->GetTransform().GetX() );
	EXPECT_FLOAT_EQ( 4.0f, shape->GetTransform().GetY() );
	EXPECT_FLOAT_EQ( 45.0f, shape->GetTransform().GetRotation() );
	EXPECT_FLOAT_EQ( 4.0f, shape->GetTransform().GetXScale() );
	EXPECT_FLOAT_EQ( 3.0f, shape->GetTransform().GetYScale() );

	shape->Scale( 1.0f, 1.0f, true );
	EXPECT_FLOAT_EQ( 1.0f, shape->GetTransform().GetXScale() );
	EXPECT_FLOAT_EQ( 1.0f, shape->GetTransform().GetYScale() );
}

// The product is divided by 255 and rounded, not cut: 191 x 64 / 255 = 47.94 gives 48, and 128 x
// 128 / 255 = 64.25 gives 64. An opaque parent leaves the value unchanged.
TEST_F( DisplayObjectTest, EffectiveAlphaCombinesWithTheParentsHalvingAt128 )
{
	struct { U8 own; U8 parent; U8 expected; } kCases[] =
	{
		{ 128, 255, 128 },
		{ 128, 128, 64 },
		{ 255, 255, 255 },
		{ 255, 128, 128 }, // 255 x 128 / 255, rounded
		{ 191, 64, 48 }, // 47.94
		{ 0, 255, 0 },
		{ 200, 0, 0 },
	};
	for ( const auto& c : kCases )
	{
		TestShape shape( "a" );
		shape.SetAlpha( c.own );
		shape.UpdateEffectiveAlpha( c.parent );
		EXPECT_EQ( c.expected, shape.GetEffectiveAlpha() ) << (int)c.own << " under " << (int)c.parent;
	}

	// Through the walk: a group of alpha 128 in the stage, its child of alpha 128.
	TestGroup* group = AddGroup( "g" );
	TestShape* child = AddShape( "c", group );
	group->SetAlpha( 128 );
	child->SetAlpha( 128 );
	// The walk hands each group's effective alpha down to its children. The group ends at 128
	// under an opaque stage, and the child takes 128 of that, which is 64.
	Walk();
	EXPECT_EQ( 128, group->GetEffectiveAlpha() );
	EXPECT_EQ( 64, child->GetEffectiveAlpha() );
}

// A change to a leaf makes the bounds of the groups above it stale, so the mark climbs. It ends
// below the stage, at a render-target root, which is still marked itself, or at an ancestor that
// already has the mark.
TEST_F( DisplayObjectTest, StageBoundsInvalidationClimbsToTheStageAndStopsAtARenderTargetRoot )
{
	// stage > g1 > g2 > g3 > leaf
	TestGroup* g1 = AddGroup( "g1" );
	TestGroup* g2 = AddGroup( "g2", g1 );
	TestGroup* g3 = AddGroup( "g3", g2 );
	TestShape* leaf = AddShape( "leaf", g3 );
	// The order matches the marked array, so index i means the same link in both.
	DisplayObject* chain[] = { &Stage(), g1, g2, g3, leaf };

	struct Case
	{
		const char* name;
		DisplayObject* renderTargetRoot; // property 0x0400 set on it
		DisplayObject* premarked; // already has the stage-bounds bit
		DisplayObject* invalidated;
		bool marked[5]; // stage, g1, g2, g3, leaf
	}
	kCases[] =
	{
		{ "up to, not including, the stage", nullptr, nullptr, leaf, { false, true, true, true, true } },
		{ "stops after a render-target root", g2, nullptr, leaf, { false, false, true, true, true } },
		{ "stops at an ancestor already marked", nullptr, g2, leaf, { false, false, true, true, true } },
		{ "a render-target root marks only itself", g2, nullptr, g2, { false, false, true, false, false } },
	};
	for ( const Case& c : kCases )
	{
		for ( DisplayObject* o : chain )
		{
			o->ClearDirty( 0xFFFF );
			// True for the chosen link and false for the others, which also removes the property
			// left by the previous case. When no root is named, the comparison with null is false
			// for every link.
			o->SetProperty( DisplayObject::kIsRenderTargetRoot, o == c.renderTargetRoot );
		}
		if ( c.premarked ) { c.premarked->Invalidate( DisplayObject::kStageBoundsFlag ); }
		// Marking g2 also climbs to g1, so the other links are cleared again. That leaves a lone
		// mark on g2, and g1 staying clean then proves that the climb from the leaf ended there.
		if ( c.premarked ) { for ( DisplayObject* o : chain ) { if ( o != c.premarked ) { o->ClearDirty( 0xFFFF ); } } }

		c.invalidated->Invalidate( DisplayObject::kStageBoundsFlag );
		for ( int i = 0; i < 5; i++ )
		{
			EXPECT_EQ( c.marked[i], chain[i]->IsDirty( DisplayObject::kStageBoundsFlag ) ) << c.name << ", link " << i;
		}
	}
}

TEST_F( DisplayObjectTest, InvalidationRedrawsTheSceneOfTheObjectsStageOnly )
{
	InitializeScreen();
	Scene& scene = GetDisplay().GetScene();
	TestShape* onStage = AddShape( "a" );
	TestShape loose( "loose" );

	// Rendering makes the scene valid, which gives both moves below a known state to start from.
	GetDisplay().Render();
	ASSERT_TRUE( scene.IsValid() );
	loose.Translate( 5.0f, 0.0f );
	EXPECT_TRUE( scene.IsValid() ) << "an object outside every stage has no scene";

	// The same move as for the loose shape, but this one can reach a scene through its stage, so
	// the next frame has to be drawn again.
	onStage->Translate( 5.0f, 0.0f );
	EXPECT_FALSE( scene.IsValid() );
}

// Alpha matters to the bounds only where it passes to or from 0, since that decides whether the
// object is drawn at all. 255 to 128 changes only the colour; 128 to 0 and 0 to 200 mark the
// bounds too.
TEST_F( DisplayObjectTest, VisibilityAndAlphaMarkStageBoundsOnlyWhenRenderingChanges )
{
	struct { U8 from; U8 to; bool boundsMarked; } kAlpha[] =
	{
		{ 255, 128, false },
		{ 128, 0, true },
		{ 0, 200, true },
		{ 77, 77, false },
	};
	for ( const auto& c : kAlpha )
	{
		TestShape* shape = AddShape( "a" );
		shape->SetAlpha( c.from );
		shape->ClearDirty( 0xFFFF );
		shape->SetAlpha( c.to );
		EXPECT_EQ( c.boundsMarked, shape->IsDirty( DisplayObject::kStageBoundsFlag ) ) << (int)c.from << "->" << (int)c.to;
		EXPECT_EQ( c.from != c.to, shape->IsDirty( DisplayObject::kColorFlag ) ) << (int)c.from << "->" << (int)c.to;
	}

	TestGroup* group = AddGroup( "g" );
	TestShape* shape = AddShape( "b", group );
	group->ClearDirty( 0xFFFF );
	shape->ClearDirty( 0xFFFF );
	shape->SetVisible( false );
	EXPECT_FALSE( shape->IsVisible() );
	EXPECT_TRUE( shape->IsDirty( DisplayObject::kStageBoundsFlag ) );
	// The mark must reach the group as well, because its bounds are made from those of its
	// children.
	EXPECT_TRUE( group->IsDirty( DisplayObject::kStageBoundsFlag ) );
	shape->ClearDirty( 0xFFFF );
	shape->SetVisible( false );
	EXPECT_EQ( 0, shape->GetDirtyFlags() ) << "unchanged visibility does nothing";
}

TEST_F( DisplayObjectTest, AnchorsMoveTheLocalOriginAndReferencePointsMapToAnchorPairs )
{
	TestShape* shape = AddShape( "a", nullptr, 10.0f, 20.0f );
	Vertex2 corner = { -5.0f, -10.0f }; // top left of the bounds
	// The bounds are centred on the local origin, from (-5, -10) to (5, 10). Anchor (0, 0) shifts
	// them by (5, 10), so the corner lands exactly on the object's position.
	shape->SetAnchorX( 0.0f );
	shape->SetAnchorY( 0.0f );
	shape->LocalToContent( corner );
	ExpectPoint( 0.0f, 0.0f, corner, "top-left anchor puts the corner at the position" );
	ExpectPoint( 5.0f, 10.0f, shape->GetAnchorOffset(), "anchor offset" );

	// Index 0 is the centre, and 1 to 8 run around the edge from the top left through the top
	// right and bottom right. Indices outside the range, such as 9 and -3, count as the centre.
	struct { int index; float x; float y; } kPoints[] =
	{
		{ 0, 0.5f, 0.5f }, { 1, 0.0f, 0.0f }, { 2, 0.5f, 0.0f }, { 3, 1.0f, 0.0f }, { 4, 1.0f, 0.5f },
		{ 5, 1.0f, 1.0f }, { 6, 0.5f, 1.0f }, { 7, 0.0f, 1.0f }, { 8, 0.0f, 0.5f }, { 9, 0.5f, 0.5f }, { -3, 0.5f, 0.5f },
	};
	for ( const auto& p : kPoints )
	{
		// No row expects 0.25, so a call that did nothing would show up.
		shape->SetAnchorX( 0.25f );
		shape->SetReferencePoint( p.index );
		EXPECT_FLOAT_EQ( p.x, shape->GetAnchorX() ) << "reference point " << p.index;
		EXPECT_FLOAT_EQ( p.y, shape->GetAnchorY() ) << "reference point " << p.index;
		EXPECT_TRUE( shape->IsProperty( DisplayObject::kIsReferencePoint ) );
	}
	shape->ResetReferencePoint();
	EXPECT_FALSE( shape->IsProperty( DisplayObject::kIsReferencePoint ) );
	EXPECT_FLOAT_EQ( 0.5f, shape->GetAnchorX() );
}

// Anchor x = 0 on a shape 10 wide normally adds 5, which takes the left edge from -5 to 0. In
// compatibility mode that shift is not applied, and the same point stays at -5.
TEST_F( DisplayObjectTest, CompatibilityModeChangesHowTheAnchorPlacesTheObject )
{
	TestShape* shape = AddShape( "a", nullptr, 10.0f, 10.0f );
	shape->SetAnchorX( 0.0f );
	Vertex2 p = { -5.0f, 0.0f };
	shape->LocalToContent( p );
	ExpectPoint( 0.0f, 0.0f, p, "the anchor point sits at the position" );

	shape->SetV1Compatibility( true );
	EXPECT_TRUE( shape->IsV1Compatibility() );
	// A new point is needed, because LocalToContent writes its result over the one it is given.
	Vertex2 q = { -5.0f, 0.0f };
	shape->LocalToContent( q );
	ExpectPoint( -5.0f, 0.0f, q, "the position is the centre again" );
}

TEST_F( DisplayObjectTest, CulledObjectsHearOnceWhenTheyLeaveAndOnceWhenTheyReturn )
{
	InitializeScreen();
	TestShape* shape = AddShape( "s" );
	// An object that starts on the screen hears nothing: messages are sent on a change of state,
	// not for the state itself.
	shape->Translate( 100.0f, 100.0f );
	Walk();
	EXPECT_FALSE( shape->IsOffScreen() );
	EXPECT_TRUE( CallLog().empty() );

	shape->Translate( 1000.0f, 0.0f );
	// The first walk finds the shape at x = 1100, beyond the 320 units of the screen, and tells
	// it. The second finds it already off screen and must not tell it again.
	Walk();
	Walk();
	EXPECT_TRUE( shape->IsOffScreen() );
	EXPECT_EQ( std::vector< std::string >{ "s:DidLeaveStage" }, CallLog() );

	shape->Translate( -1000.0f, 0.0f );
	Walk();
	Walk();
	EXPECT_FALSE( shape->IsOffScreen() );
	EXPECT_EQ( ( std::vector< std::string >{ "s:DidLeaveStage", "s:WillReturnToStage" } ), CallLog() );

	// Touching edges do not count as on screen: the right edge at x = 0.
	shape->Translate( -105.0f, 0.0f );
	// The shape now stands at x = -5 and spans -10 to 0, so it shares only an edge with the
	// screen.
	Walk();
	EXPECT_TRUE( shape->IsOffScreen() );

	// An empty culling rectangle (a capture without crop) brings every culled object back.
	CallLog().clear();
	const Rect noCulling;
	Stage().SetCullingRect( &noCulling );
	Walk();
	// Culling by the screen is restored once the walk is done; noCulling is still alive at this
	// point, so the stage was never left with a rectangle that had gone.
	Stage().SetCullingRect( nullptr );
	EXPECT_FALSE( shape->IsOffScreen() );
	EXPECT_EQ( std::vector< std::string >{ "s:WillReturnToStage" }, CallLog() );
}

// Moving the group to 5000 takes both children far off the screen. The ordinary one is culled, the
// one with the property is not, and the group itself stays in play so that the walk still reaches
// its children.
TEST_F( DisplayObjectTest, GroupsAreNeverCulledAndSkipsCullingIsHonoured )
{
	InitializeScreen();
	TestGroup* group = AddGroup( "g" );
	TestShape* inside = AddShape( "in", group );
	TestShape* skipping = AddShape( "skip", group );
	skipping->SetProperty( DisplayObject::kSkipsCulling, true );
	group->Translate( 5000.0f, 5000.0f );
	Walk();
	EXPECT_FALSE( group->IsOffScreen() );
	EXPECT_TRUE( inside->IsOffScreen() );
	EXPECT_FALSE( skipping->IsOffScreen() );
}

TEST_F( DisplayObjectTest, TransparentObjectsAreNotUpdatedUnlessHitTestable )
{
	InitializeScreen();
	TestShape* shape = AddShape( "s" );
	shape->Translate( 1000.0f, 1000.0f );
	shape->SetAlpha( 0 );
	// The walk passes over an object with alpha 0, so its transform stays dirty and its culling
	// state is not touched, although it lies outside the screen.
	Walk();
	EXPECT_TRUE( shape->IsDirty( DisplayObject::kStageTransformFlag ) ) << "not updated";
	EXPECT_FALSE( shape->IsOffScreen() ) << "not culled";
	EXPECT_TRUE( CallLog().empty() );

	shape->SetProperty( DisplayObject::kIsHitTestable, true );
	// A hit-testable object still needs a current matrix while it can't be seen, so its transform
	// is updated now. Culling, and with it the messages, stays off.
	Walk();
	EXPECT_FALSE( shape->IsDirty( DisplayObject::kStageTransformFlag ) );
	EXPECT_FLOAT_EQ( 1000.0f, shape->GetStageMatrix().Tx() );
	EXPECT_FALSE( shape->IsOffScreen() ) << "culling needs a visible object";
}

// The 10 x 10 shape at (5, 5) covers 0 to 10 on both axes in the group. The group doubles x and
// adds 100, which gives 100 to 120 across and leaves 0 to 10 down.
TEST_F( DisplayObjectTest, StageBoundsFollowTheAncestorsWhetherCachedOrNot )
{
	TestGroup* group = AddGroup( "g" );
	TestShape* shape = AddShape( "s", group );
	group->Translate( 100.0f, 0.0f );
	group->Scale( 2.0f, 1.0f, true );
	shape->Translate( 5.0f, 5.0f );

	// Before any walk the bounds come from the local matrices.
	Rect lazy = shape->GetStageBounds();
	EXPECT_EQ( Rect( 100.0f, 0.0f, 120.0f, 10.0f ), lazy );

	Walk();
	Rect cached = shape->GetStageBounds();
	EXPECT_EQ( lazy, cached );
	// The stage width includes the group's scale, 10 x 2 = 20, while the plain height below is the
	// shape's own 10.
	EXPECT_FLOAT_EQ( 20.0f, shape->GetGeometricProperty( DisplayObject::kStageWidth ) );
	EXPECT_FLOAT_EQ( 10.0f, shape->GetGeometricProperty( DisplayObject::kWidth ) );

	// Moving the group makes the child's cached bounds stale.
	group->Translate( 50.0f, 0.0f );
	// Read without another walk: the getter must notice the moved group and not return the bounds
	// stored by the last one.
	EXPECT_EQ( Rect( 150.0f, 0.0f, 170.0f, 10.0f ), shape->GetStageBounds() );
}

TEST_F( DisplayObjectTest, LocalAndContentConversionsAreInverse )
{
	TestGroup* group = AddGroup( "g" );
	TestShape* shape = AddShape( "s", group );
	group->Translate( 40.0f, -20.0f );
	group->Rotate( 90.0f );
	shape->Translate( 10.0f, 0.0f );
	shape->Scale( 2.0f, 2.0f, true );

	Vertex2 p = { 1.0f, 0.0f };
	shape->LocalToContent( p );
	// Local (1, 0): scaled to (2, 0), moved to (12, 0), a quarter turn to (0, 12), then (40, -8).
	ExpectPoint( 40.0f, -8.0f, p, "local to content" );
	shape->ContentToLocal( p );
	ExpectPoint( 1.0f, 0.0f, p, "and back" );

	// A render-target root ends the climb.
	group->SetProperty( DisplayObject::kIsRenderTargetRoot, true );
	// The root's own matrix still counts: the origin moves to (10, 0), a quarter turn takes it to
	// (0, 10), and the group's position gives (40, -10).
	Vertex2 q = { 0.0f, 0.0f };
	shape->LocalToContent( q );
	ExpectPoint( 40.0f, -10.0f, q, "through the root, which is applied" );
}

TEST_F( DisplayObjectTest, MaskClipsBoundsOnlyWhenHitTestMasked )
{
	TestShape* shape = AddShape( "s", nullptr, 10.0f, 10.0f );
	shape->ClearDirty( 0xFFFF );
	shape->SetMask( nullptr, new BitmapMask( 4.0f, 6.0f ) );
	EXPECT_TRUE( shape->IsDirty( DisplayObject::kMaskFlag ) );
	// An ASSERT and not an EXPECT, because the next line reads through the pointer and must not
	// run if it is null.
	ASSERT_NE( nullptr, shape->GetMaskUniform() );
	EXPECT_EQ( Uniform::kMat3, shape->GetMaskUniform()->GetDataType() );

	// The 4 x 6 mask is centred on the shape, so it cuts the 10 x 10 bounds to 2 units either side
	// across and 3 down. With masked hit testing off, the full bounds return.
	EXPECT_EQ( Rect( -2.0f, -3.0f, 2.0f, 3.0f ), shape->GetStageBounds() );
	shape->SetHitTestMasked( false );
	EXPECT_EQ( Rect( -5.0f, -5.0f, 5.0f, 5.0f ), shape->GetStageBounds() );

	shape->SetHitTestMasked( true );
	// Moving the mask by 3 gives 3 - 2 = 1 to 3 + 2 = 5 across, which still just fits within the
	// shape's right edge.
	shape->SetMaskGeometricProperty( DisplayObject::kOriginX, 3.0f );
	EXPECT_FLOAT_EQ( 3.0f, shape->GetMaskGeometricProperty( DisplayObject::kOriginX ) );
	EXPECT_EQ( Rect( 1.0f, -3.0f, 5.0f, 3.0f ), shape->GetStageBounds() );

	shape->SetMask( nullptr, nullptr );
	EXPECT_EQ( nullptr, shape->GetMaskUniform() );
	// Without a mask there is no mask transform to read, so the getter answers 0 and not the 3 set
	// before.
	EXPECT_FLOAT_EQ( 0.0f, shape->GetMaskGeometricProperty( DisplayObject::kOriginX ) );
	shape->ClearDirty( 0xFFFF );
	shape->Invalidate( DisplayObject::kMaskFlag );
	EXPECT_FALSE( shape->IsDirty( DisplayObject::kMaskFlag ) ) << "the mask bit needs a mask";
}

// The source matrix moves by 100 and the mask's own transform by 10, so the 4 x 8 mask is centred
// on (110, 0). Its corners (108, -4) and (112, 4) must map to (0, 0) and (1, 1), the range of
// texture coordinates.
TEST_F( DisplayObjectTest, MaskMatrixMapsTheMaskOntoTextureCoordinates )
{
	BitmapMask mask( 4.0f, 8.0f );
	mask.GetTransform().Translate( 10.0f, 0.0f );
	Matrix source; // identity
	source.Translate( 100.0f, 0.0f );
	Matrix m;
	DisplayObject::GetMaskMatrix( m, source, mask );

	Vertex2 topLeft = { 108.0f, -4.0f };
	Vertex2 bottomRight = { 112.0f, 4.0f };
	m.ApplyToPoint( topLeft );
	m.ApplyToPoint( bottomRight );
	ExpectPoint( 0.0f, 0.0f, topLeft, "mask top left" );
	ExpectPoint( 1.0f, 1.0f, bottomRight, "mask bottom right" );
}

TEST_F( DisplayObjectTest, MasksWithoutAreaGiveAFiniteMatrixThatShowsNothing )
{
	// Mapping a mask onto 0 to 1 divides by its size, so a size of 0 needs care. The 1e-30 row is
	// not zero, yet its area of 1e-60 is too small for a float and becomes 0, so a test of each
	// side against 0 would miss it.
	struct { float w; float h; } kSizes[] = { { 0.0f, 4.0f }, { 4.0f, 0.0f }, { 0.0f, 0.0f }, { 1e-30f, 1e-30f } };
	for ( const auto& s : kSizes )
	{
		BitmapMask mask( 1.0f, 1.0f );
		mask.SetSize( s.w, s.h );
		Matrix m;
		DisplayObject::GetMaskMatrix( m, Matrix(), mask );
		float values[9];
		m.ToMatrix3( values );
		for ( float v : values ) { EXPECT_TRUE( std::isfinite( v ) ) << s.w << " x " << s.h; }
		Vertex2 p = { 0.0f, 0.0f };
		m.ApplyToPoint( p );
		// The shape's centre must get a coordinate outside 0 to 1, so it reads no part of the
		// mask.
		EXPECT_TRUE( p.x < 0.0f || p.x > 1.0f ) << "outside the mask, " << s.w << " x " << s.h;

		// The same through an object's prepare.
		TestShape* shape = AddShape( "s" );
		BitmapMask* objectMask = new BitmapMask( 1.0f, 1.0f );
		objectMask->SetSize( s.w, s.h );
		shape->SetMask( nullptr, objectMask );
		// The walk prepares the shape and writes the mask matrix into its uniform. The nine floats
		// are read back from there, so bad values on that path show as well.
		Walk();
		const float* data = shape->GetMaskUniform()->GetData();
		for ( int i = 0; i < 9; i++ ) { EXPECT_TRUE( std::isfinite( data[i] ) ) << i; }
	}
}

TEST_F( DisplayObjectTest, ListenerNamesAndGeometricPropertyNames )
{
	// Names must match exactly, including their case. Each known name has a bit of its own, so
	// several listeners fit into one mask, and anything else, null included, gives 0.
	struct { const char* name; U8 mask; } kListeners[] =
	{
		{ "touch", 0x01 }, { "tap", 0x02 }, { "sprite", 0x04 }, { "mouse", 0x08 }, { "finalize", 0x10 },
		{ "enterFrame", 0 }, { "Touch", 0 }, { "", 0 }, { nullptr, 0 },
	};
	for ( const auto& c : kListeners )
	{
		// Streaming a null char pointer is undefined, so the message puts a text in its place.
		EXPECT_EQ( c.mask, DisplayObject::ListenerMaskForName( c.name ) ) << ( c.name ? c.name : "(null)" );
	}

	// kNumGeometricProperties stands for "no such property". The name with an extra '#' shows that
	// a matching beginning is not enough.
	struct { const char* name; DisplayObject::GeometricProperty kind; } kKinds[] =
	{
		{ "xOrigin", DisplayObject::kOriginX }, { "yOrigin", DisplayObject::kOriginY },
		{ "xScale", DisplayObject::kScaleX }, { "yScale", DisplayObject::kScaleY },
		{ "rotation", DisplayObject::kRotation }, { "width", DisplayObject::kWidth },
		{ "height", DisplayObject::kHeight }, { "stageWidth", DisplayObject::kStageWidth },
		{ "stageHeight", DisplayObject::kStageHeight }, { "x", DisplayObject::kNumGeometricProperties },
		{ "xOrigin#", DisplayObject::kNumGeometricProperties }, { nullptr, DisplayObject::kNumGeometricProperties },
	};
	for ( const auto& c : kKinds )
	{
		EXPECT_EQ( c.kind, DisplayObject::GeometricPropertyKindForName( c.name ) ) << ( c.name ? c.name : "(null)" );
	}
}

TEST_F( DisplayObjectTest, GeometricPropertiesWriteThroughTheTransform )
{
	TestShape* shape = AddShape( "s", nullptr, 10.0f, 4.0f );
	shape->SetGeometricProperty( DisplayObject::kOriginX, 7.0f );
	shape->SetGeometricProperty( DisplayObject::kOriginY, -3.0f );
	shape->SetGeometricProperty( DisplayObject::kRotation, 30.0f );
	// Rotation is set twice to show that the second value replaces the first: 45, and not 30 + 45
	// = 75.
	shape->SetGeometricProperty( DisplayObject::kRotation, 45.0f );
	shape->SetGeometricProperty( DisplayObject::kScaleY, 3.0f );
	EXPECT_FLOAT_EQ( 7.0f, shape->GetGeometricProperty( DisplayObject::kOriginX ) );
	EXPECT_FLOAT_EQ( -3.0f, shape->GetGeometricProperty( DisplayObject::kOriginY ) );
	EXPECT_FLOAT_EQ( 45.0f, shape->GetGeometricProperty( DisplayObject::kRotation ) );
	EXPECT_FLOAT_EQ( 3.0f, shape->GetGeometricProperty( DisplayObject::kScaleY ) );

	// Width and height scale the object by the ratio to the self bounds.
	shape->SetGeometricProperty( DisplayObject::kWidth, 20.0f );
	// The requested width over the shape's own width is the new scale: 20 / 10 = 2.
	EXPECT_FLOAT_EQ( 2.0f, shape->GetTransform().GetXScale() );
	shape->SetGeometricProperty( DisplayObject::kHeight, -1.0f );
	EXPECT_FLOAT_EQ( 3.0f, shape->GetTransform().GetYScale() ) << "a size <= 0 is ignored";
}

// A setter that adds the difference to the old value could never leave such a state: NaN + (12.5 -
// NaN) is NaN, and infinity + (12.5 - infinity) is NaN too. The new value has to be stored
// directly in that case.
TEST_F( DisplayObjectTest, APositionOrRotationThatWasNotFiniteTakesTheNextValue )
{
	const DisplayObject::GeometricProperty kKinds[] =
		{ DisplayObject::kOriginX, DisplayObject::kOriginY, DisplayObject::kRotation };
	const float kBad[] = { NAN, INFINITY, -INFINITY };
	// One shape serves all the passes, so a bad value that stuck to one property would also be
	// seen by the final check or by later passes.
	TestShape* shape = AddShape( "s", nullptr, 10.0f, 4.0f );
	for ( DisplayObject::GeometricProperty kind : kKinds )
	{
		for ( float bad : kBad )
		{
			shape->SetGeometricProperty( kind, bad );
			shape->SetGeometricProperty( kind, 12.5f );
			EXPECT_FLOAT_EQ( 12.5f, shape->GetGeometricProperty( kind ) ) << "kind " << kind << " after " << bad;
			shape->SetGeometricProperty( kind, 0.0f );
			EXPECT_FLOAT_EQ( 0.0f, shape->GetGeometricProperty( kind ) ) << "kind " << kind << " after " << bad;
		}
	}
	EXPECT_TRUE( std::isfinite( shape->GetTransform().GetX() ) );
}

TEST_F( DisplayObjectTest, UpdateTransformRecomputesOnlyWhenAskedAndKeepsTheParentMatrix )
{
	TestShape* shape = AddShape( "s" );
	shape->Translate( 3.0f, 4.0f );
	Matrix parent;
	parent.Translate( 10.0f, 0.0f );
	// The result tells whether anything was recomputed. The parent's shift is added to the shape's
	// own, 10 + 3 = 13, and the bounds bit stays set because only the matrix is brought up to date
	// here.
	EXPECT_TRUE( shape->UpdateTransform( parent ) );
	EXPECT_FLOAT_EQ( 13.0f, shape->GetStageMatrix().Tx() );
	EXPECT_FLOAT_EQ( 4.0f, shape->GetStageMatrix().Ty() );
	EXPECT_FALSE( shape->IsDirty( DisplayObject::kStageTransformFlag ) );
	EXPECT_TRUE( shape->IsDirty( DisplayObject::kStageBoundsFlag ) );
	EXPECT_FALSE( shape->UpdateTransform( parent ) ) << "nothing to do the second time";
}

TEST_F( DisplayObjectTest, CopyAndResetTransform )
{
	TestShape* a = AddShape( "a" );
	TestShape* b = AddShape( "b" );
	a->Translate( 5.0f, 6.0f );
	a->Rotate( 90.0f );
	// The bits from adding b are cleared, so the transform bit checked after the copy must come
	// from CopyTransform.
	b->ClearDirty( 0xFFFF );
	b->CopyTransform( a->GetTransform() );
	EXPECT_FLOAT_EQ( 5.0f, b->GetTransform().GetX() );
	EXPECT_FLOAT_EQ( 90.0f, b->GetTransform().GetRotation() );
	EXPECT_TRUE( b->IsDirty( DisplayObject::kStageTransformFlag ) );

	b->SetAnchorX( 0.0f );
	b->ResetTransform();
	EXPECT_FLOAT_EQ( 0.0f, b->GetTransform().GetX() );
	// The anchor is not part of the transform, so the reset keeps it. With anchor x = 0 the left
	// edge at -5 is still moved by 5, onto the position at 0.
	Vertex2 p = { -5.0f, 0.0f };
	b->LocalToContent( p );
	ExpectPoint( 0.0f, 0.0f, p, "the anchor still offsets the reset transform" );
}

} // namespace
