// The display library's shape constructors run from Lua on a display whose renderer
// records instead of drawing: placement, parents, default paints, geometry, hit tests,
// argument errors and the colour defaults.
#include "tests/display/DisplayTestSupport.h"

#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "renderer/Rtt_Geometry.h"

using namespace Rtt;

namespace
{

// Every test starts from a fresh 320 by 480 runtime with the constructors opened in its Lua state.
// Tests run Lua source, then inspect the resulting objects in C++ through the stage.
class ShapeConstructorTest : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{ content = { width = 320, height = 480 } }" ) );
			// Open leaves one value on the Lua stack; the pop below keeps the stack balanced for
			// the chunks that follow.
			LuaLibDisplayConstructors::Open( L(), GetDisplay() );
			lua_pop( L(), 1 );
		}

		// Runs source; answers the error message ("" on success).
		std::string RunError( const std::string& source )
		{
			if ( 0 == luaL_dostring( L(), source.c_str() ) ) { return ""; }
			// lua_tostring answers null for an error value that is neither a string nor a number,
			// and a std::string must not be built from null. The text is copied before the pop,
			// since Lua may free it afterwards.
			std::string message = lua_tostring( L(), -1 ) ? lua_tostring( L(), -1 ) : "?";
			lua_pop( L(), 1 );
			return message;
		}

		// Relies on new objects being appended, so the newest has the highest index. The stage
		// must not be empty, or the index would be -1.
		DisplayObject& Last() const { return Stage().ChildAt( Stage().NumChildren() - 1 ); }
		S32 Count() const { return Stage().NumChildren(); }

		Vertex2 Position( DisplayObject& o ) const
		{
			return Vertex2{ o.GetGeometricProperty( DisplayObject::kOriginX ), o.GetGeometricProperty( DisplayObject::kOriginY ) };
		}
};

TEST_F( ShapeConstructorTest, PlacementOfEachConstructor )
{
	// w and h are the expected bounds, not the call's arguments: a circle of radius 25 measures 50
	// by 50.
	struct Case { const char* call; float x, y, w, h; const char* type; };
	const Case cases[] = {
		{ "display.newRect( 10, 20, 100, 50 )", 10, 20, 100, 50, "ShapeObject" },
		{ "display.newRoundedRect( 30, 40, 60, 20, 5 )", 30, 40, 60, 20, "ShapeObject" },
		{ "display.newCircle( 50, 60, 25 )", 50, 60, 50, 50, "ShapeObject" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		Run( c.call );
		DisplayObject& o = Last();
		EXPECT_FLOAT_EQ( c.x, Position( o ).x );
		EXPECT_FLOAT_EQ( c.y, Position( o ).y );
		Rect bounds;
		// Self bounds are in the object's own coordinates, so the position plays no part: the 100
		// wide rectangle at x 10 starts at -50, not at -40.
		o.GetSelfBounds( bounds );
		EXPECT_NEAR( c.w, bounds.Width(), 0.01f );
		EXPECT_NEAR( c.h, bounds.Height(), 0.01f );
		// Centred on the origin.
		EXPECT_NEAR( -0.5f * c.w, bounds.xMin, 0.01f );
		EXPECT_STREQ( c.type, o.GetTypeName() );
	}
}

TEST_F( ShapeConstructorTest, LegacyCompatibilityPlacesTopLeftCorner )
{
	GetDisplay().GetDefaults().SetV1Compatibility( true );
	Run( "display.newRect( 10, 20, 100, 50 )" );
	// The corner plus half the size gives the origin: 10 + 100 / 2 = 60, and below 20 + 50 / 2 =
	// 45.
	EXPECT_FLOAT_EQ( 60.0f, Position( Last() ).x );
	EXPECT_FLOAT_EQ( 45.0f, Position( Last() ).y );
	// A circle's (x, y) stays its centre.
	Run( "display.newCircle( 10, 20, 5 )" );
	EXPECT_FLOAT_EQ( 10.0f, Position( Last() ).x );
}

TEST_F( ShapeConstructorTest, ParentGroupIsOptionalFirstArgument )
{
	// g and r are Lua globals so that the later chunk can still reach r.
	Run( "g = display.newGroup(); r = display.newRect( g, 0, 0, 10, 10 )" );
	// Only the group is a child of the stage; the rectangle went into the group instead.
	ASSERT_EQ( 1, Count() );
	GroupObject* group = Last().AsGroupObject();
	ASSERT_NE( nullptr, group );
	EXPECT_EQ( 1, group->NumChildren() );

	// A display object that is not a group is no parent: the call fails on its arguments.
	const std::string error = RunError( "display.newRect( r, 0, 0, 10, 10 )" );
	// The rejected r stays in place as the first argument, where a coordinate is expected.
	EXPECT_NE( std::string::npos, error.find( "number expected" ) ) << error;
	EXPECT_EQ( 1, group->NumChildren() );
}

TEST_F( ShapeConstructorTest, DefaultFillIsTheDefaultsColour )
{
	Run( "display.setDefault( 'fillColor', 1, 0, 0, 0.2 )" );
	Run( "display.newRect( 0, 0, 10, 10 )" );
	ShapeObject& shape = static_cast< ShapeObject& >( Last() );
	ASSERT_NE( nullptr, shape.GetFill() );
	const RGBA c = RGBA::FromColor( shape.GetFill()->GetColor() );
	EXPECT_EQ( 255, c.r );
	EXPECT_EQ( 0, c.g );
	// Alpha 0.2 becomes the byte 0.2 * 255 = 51.
	EXPECT_EQ( 51, c.a );
	EXPECT_EQ( nullptr, shape.GetStroke() );
}

TEST_F( ShapeConstructorTest, ColourDefaultsRoundTripInBothColourModes )
{
	Run( "display.setDefault( 'background', 0, 0.2, 1 )" );
	// select( 2, ... ) starts at the green channel, and the subtraction keeps just that value. 0.2
	// is exactly 51 / 255, so it survives being stored as a byte; 0.5 would land between 127 and
	// 128 and miss the tolerance.
	EXPECT_EQ( "true", Eval( "tostring( math.abs( select( 2, display.getDefault( 'background' ) ) - 0.2 ) < 1e-6 )" ) );
	const RGBA c = RGBA::FromColor( GetDisplay().GetDefaults().GetClearColor() );
	EXPECT_EQ( 51, c.g );
	EXPECT_EQ( 255, c.b );

	// In this mode channels go in and come out as 0..255, so the four numbers return unscaled.
	GetDisplay().GetDefaults().SetV1Compatibility( true );
	Run( "display.setDefault( 'lineColor', 10, 20, 30, 40 )" );
	EXPECT_EQ( "10 20 30 40", Eval( "table.concat( { display.getDefault( 'lineColor' ) }, ' ' )" ) );
}

TEST_F( ShapeConstructorTest, LinePointsAreRelativeToFirstPoint )
{
	Run( "display.newLine( 5, 5, 15, 25, 30, 5 )" );
	LineObject& line = static_cast< LineObject& >( Last() );
	EXPECT_STREQ( "LineObject", line.GetTypeName() );
	EXPECT_FLOAT_EQ( 5.0f, Position( line ).x );
	EXPECT_FLOAT_EQ( 5.0f, Position( line ).y );
	const StrokePath::ArrayVertex2& points = line.GetPath().GetPoints();
	ASSERT_EQ( 3, points.Length() );
	// The first point (5, 5) is subtracted from each: (15, 25) becomes (10, 20) and (30, 5)
	// becomes (25, 0).
	const Vertex2 expected[] = { { 0, 0 }, { 10, 20 }, { 25, 0 } };
	for ( int i = 0; i < 3; i++ )
	{
		EXPECT_FLOAT_EQ( expected[i].x, points[i].x );
		EXPECT_FLOAT_EQ( expected[i].y, points[i].y );
	}
	EXPECT_FLOAT_EQ( 1.0f, line.GetStrokeWidth() );
	ASSERT_NE( nullptr, line.GetStroke() );
	// A line takes its colour from the default line colour, through its stroke and not a fill.
	EXPECT_EQ( GetDisplay().GetDefaults().GetLineColor(), line.GetStroke()->GetColor() );
}

TEST_F( ShapeConstructorTest, ArgumentErrors )
{
	struct Case { const char* call; const char* message; };
	// The vertex messages count single coordinates, so the minimum of 4 means two points. An
	// explicit nil fails just as a left-out argument does.
	const Case cases[] = {
		{ "display.newLine( 0, 0, 10 )", "requires an even number of vertices (got 3)" },
		{ "display.newLine( 0, 0 )", "requires at least 4 vertices (got 2)" },
		{ "display.newLine( 0, 0, 'a', 1 )", "number expected" },
		{ "display.newCircle( 0, 0 )", "number expected" },
		{ "display.newRoundedRect( 0, 0, 1, 1 )", "number expected" },
		{ "display.newRect( 0, 0, 1, nil )", "number expected" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		const std::string error = RunError( c.call );
		EXPECT_NE( std::string::npos, error.find( c.message ) ) << error;
		// The cases share one stage, so this also shows that no failed call left a half-made
		// object behind.
		EXPECT_EQ( 0, Count() );
	}
	// Messages that are logged: nothing is made and nothing is raised.
	EXPECT_EQ( "", RunError( "assert( display.newImageRect( 'a.png', 100, 'x' ) == nil )" ) );
	// Lua's assert raises if the call returns an object, so an empty message proves both that
	// nothing was raised and that nil came back.
	EXPECT_EQ( "", RunError( "assert( display.newImage( true ) == nil )" ) );
	EXPECT_EQ( "", RunError( "assert( display.newImage( 'missing.png' ) == nil )" ) );
	EXPECT_EQ( 0, Count() );
}

TEST_F( ShapeConstructorTest, LegacyGroupTakesObjectsOfTheSameParent )
{
	Run( "a = display.newRect( 10, 0, 1, 1 ); b = display.newRect( 20, 0, 1, 1 ); c = display.newRect( 30, 0, 1, 1 )" );
	Run( "g = display.newGroup( a, b, c )" );
	// The three rectangles have left the stage for the group, which is now its one child.
	ASSERT_EQ( 1, Count() );
	GroupObject* group = Last().AsGroupObject();
	ASSERT_NE( nullptr, group );
	EXPECT_FLOAT_EQ( 10.0f, Position( *group ).x );
	ASSERT_EQ( 3, group->NumChildren() );
	// Children are re-expressed relative to the group's origin at 10, so x values 10, 20 and 30
	// become 0, 10 and 20 and nothing moves on screen.
	for ( int i = 0; i < 3; i++ ) { EXPECT_FLOAT_EQ( 10.0f * i, Position( group->ChildAt( i ) ).x ); }
}

TEST_F( ShapeConstructorTest, PreparedShapesAreHitInsideTheirFill )
{
	Run( "display.newRect( 100, 100, 40, 20 )" );
	Run( "display.newCircle( 200, 200, 10 )" );
	Walk();
	struct Case { int child; float x, y; bool hit; };
	// The rectangle covers x 80..120 and y 90..110. For the circle, (208, 208) is inside the
	// bounding box but about 11.3 from the centre, beyond the radius of 10, so the box alone does
	// not decide a hit.
	const Case cases[] = {
		{ 0, 100, 100, true }, { 0, 119, 109, true }, { 0, 121, 100, false }, { 0, 100, 111, false },
		{ 1, 200, 200, true }, { 1, 208, 208, false }, { 1, 209, 200, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << c.child << " " << c.x << "," << c.y );
		EXPECT_EQ( c.hit, Stage().ChildAt( c.child ).HitTest( c.x, c.y ) );
	}
}

TEST_F( ShapeConstructorTest, ShapeWithoutPaintIsNeverHit )
{
	Run( "display.newRect( 0, 0, 40, 20 )" );
	ShapeObject& shape = static_cast< ShapeObject& >( Last() );
	Walk();
	// The baseline: the same point must hit first, so that the miss below can come only from
	// removing the fill.
	EXPECT_TRUE( shape.HitTest( 0, 0 ) );
	// No stroke was ever set, so this takes away the shape's last paint.
	shape.SetFill( nullptr );
	Walk();
	EXPECT_FALSE( shape.HitTest( 0, 0 ) );
}

} // namespace

namespace
{

TEST_F( ShapeConstructorTest, LineOfCoincidentPointsHasNoStrokeGeometry )
{
	Run( "display.newLine( 5, 5, 5, 5, 5, 5 )" );
	LineObject& line = static_cast< LineObject& >( Last() );
	Walk();
	// No geometry at all and geometry without vertices are both accepted as drawing nothing.
	const Geometry* geometry = line.GetStrokeData().fGeometry;
	EXPECT_TRUE( nullptr == geometry || 0 == geometry->GetVerticesUsed() );

	// A segment after the repeated points is stroked.
	line.Append( 20, 5 );
	// The appended point is stored as (15, 0), which gives the path its first segment with a
	// length; the second walk rebuilds the stroke from it.
	Walk();
	ASSERT_NE( nullptr, line.GetStrokeData().fGeometry );
	EXPECT_LT( 0u, line.GetStrokeData().fGeometry->GetVerticesUsed() );
}

} // namespace
