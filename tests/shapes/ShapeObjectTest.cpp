// Shape and line objects on their own: the dirty bits their setters ask for, resizing,
// appended points and stroke widths.
#include "tests/display/DisplayTestSupport.h"

#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"

using namespace Rtt;

namespace
{

// Objects are built directly in C++ here, so the Lua constructors are not opened.
class ShapeObjectTest : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{ content = { width = 320, height = 480 } }" ) );
		}

		// Puts the object on the stage, walks the display once and then clears all 16 dirty bits,
		// so that a test sees just the bits its own later calls set.
		template < typename T >
		T* Add( T* object )
		{
			Stage().Insert( -1, object, false );
			Walk();
			object->ClearDirty( 0xFFFF );
			return object;
		}
};

TEST_F( ShapeObjectTest, FillChangesAskForColourOnlyWhenColoursDiffer )
{
	ShapeObject* shape = Add( new ShapeObject( TesselatedPath::NewCircle( nullptr, 5 ) ) );
	shape->SetFill( new Paint( SharedPtr< TextureResource >(), 0xFF0000FF ) );
	// The mask 0x17 limits the check to bits 0x01, 0x02, 0x04 and 0x10; other bits may be set
	// without failing the test.
	EXPECT_EQ( 0x17, shape->GetDirtyFlags() & 0x17 ) << "a first fill also asks for geometry";

	struct Case { Color color; U16 expected; };
	// The first case repeats the current colour in a new Paint and expects 0x12; the second
	// changes it, which adds the colour bit 0x04. Neither sets 0x01, the geometry bit, because a
	// fill already exists. The order matters, as each case is compared with the fill before it.
	const Case cases[] = { { 0xFF0000FF, 0x12 }, { 0xFF00FF00, 0x16 } };
	for ( const Case& c : cases )
	{
		shape->ClearDirty( 0xFFFF );
		shape->SetFill( new Paint( SharedPtr< TextureResource >(), c.color ) );
		EXPECT_EQ( c.expected, shape->GetDirtyFlags() & 0x17 ) << std::hex << c.color;
	}
}

TEST_F( ShapeObjectTest, ResizingAcceptedByRectanglesNotCircles )
{
	ShapeObject* rect = Add( ImageObject::New( nullptr, 10, 10 ) );
	ShapeObject* circle = Add( new ShapeObject( TesselatedPath::NewCircle( nullptr, 5 ) ) );
	rect->SetSelfBounds( 30, 40 );
	circle->SetSelfBounds( 30, 40 );
	Rect r, c;
	rect->GetSelfBounds( r );
	circle->GetSelfBounds( c );
	EXPECT_FLOAT_EQ( 30.0f, r.Width() );
	EXPECT_FLOAT_EQ( 40.0f, r.Height() );
	// The rectangle's path itself took the new size, so no scale is needed.
	EXPECT_FLOAT_EQ( 1.0f, rect->GetGeometricProperty( DisplayObject::kScaleX ) );
	// The circle keeps its path and is scaled instead.
	EXPECT_FLOAT_EQ( 10.0f, c.Width() );
	// The requested width over the diameter: 30 / 10 = 3.
	EXPECT_FLOAT_EQ( 3.0f, circle->GetGeometricProperty( DisplayObject::kScaleX ) );
}

TEST_F( ShapeObjectTest, LineAppendsRelativeToItsPosition )
{
	LineObject* line = Add( LineObject::New( nullptr, 0, 0, 10, 0 ) );
	line->Translate( 100, 50 );
	// Append takes the point in the coordinates the line is placed in and subtracts the line's
	// position: 130 - 100 = 30 and 80 - 50 = 30.
	line->Append( 130, 80 );
	const StrokePath::ArrayVertex2& points = line->GetPath().GetPoints();
	ASSERT_EQ( 3, points.Length() );
	EXPECT_FLOAT_EQ( 30.0f, points[2].x );
	EXPECT_FLOAT_EQ( 30.0f, points[2].y );
}

TEST_F( ShapeObjectTest, LineWidthAndAnchorSegmentsInvalidateOnlyOnChange )
{
	LineObject* line = Add( LineObject::New( nullptr, 0, 0, 10, 0 ) );
	// Sets the width to 0 beforehand, so that the same call after the clear is a true repeat and
	// must leave every flag unset.
	line->SetStrokeWidth( 0 );
	line->ClearDirty( 0xFFFF );

	line->SetStrokeWidth( 0 );
	line->SetAnchorSegments( false );
	EXPECT_EQ( 0, line->GetDirtyFlags() );

	// Width 0 draws nothing but the bounds are still the points grown by 1.
	Rect bounds;
	line->GetSelfBounds( bounds );
	EXPECT_FLOAT_EQ( -1.0f, bounds.xMin );
	EXPECT_FLOAT_EQ( 11.0f, bounds.xMax );

	// Of the bits in 0xC9, the line must set 0x80, 0x08 and 0x01; 0x40 is the mask bit and stays
	// clear because this line has no mask.
	line->SetAnchorSegments( true );
	// The mask bit is kept only while a mask exists.
	EXPECT_EQ( 0x89, line->GetDirtyFlags() & 0xC9 );
	EXPECT_TRUE( line->ShouldOffsetWithAnchor() );

	line->ClearDirty( 0xFFFF );
	// Negative widths are clamped to 0.
	line->SetStrokeWidth( -3 );
	EXPECT_FLOAT_EQ( 0.0f, line->GetStrokeWidth() );
}

} // namespace
