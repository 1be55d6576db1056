// Lua keys of shapes and lines: stroke widths, colours, paints, blend modes and vertex
// colours, falling through to the display-object keys.
#include "PropsFixture.h"

#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"

using namespace Rtt;
using namespace PropsTest;

namespace
{

// Drives shapes and lines from Lua and checks the result on both sides: Run executes assignments
// and method calls, Eval reads a value back as text, and the native object is fetched from its Lua
// global to look at its paints and stroke widths. SetUp opens the display constructors, which each
// test needs before it can create anything. The tests cover strokes, fills, blend modes, vertex
// colours, line keys and, at the end, reference points with the compatibility switch off and then
// on.
class ShapePropertyTest : public PropsFixture
{
	protected:
		void SetUp() override
		{
			// The base set-up has to come first, because the Lua state and the display are used on
			// the next line.
			PropsFixture::SetUp();
			LuaLibDisplayConstructors::Open( L(), GetDisplay() );
			lua_pop( L(), 1 );
		}

		// The new rectangle is stored in a Lua global of the given name, which later scripts use.
		// The result is null if the global is no ShapeObject, so callers that use the pointer
		// check it first.
		ShapeObject* Rect( const char* name )
		{
			Run( std::string( name ) + " = display.newRect( 100, 100, 40, 20 )" );
			lua_getglobal( L(), name );
			ShapeObject* shape = dynamic_cast< ShapeObject* >( LuaProxy::ToObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return shape;
		}
};

TEST_F( ShapePropertyTest, StrokeWidthSplitsIntoInnerAndOuter )
{
	// The width is cut to a whole number, the inner part gets half of it rounded down and the
	// outer part the rest: 5 gives 2 and 3, 4.9 counts as 4 and gives 2 and 2, and 0/0 (not a
	// number) counts as 0. In the last row 4 is split into 2 and 2, then the inner part becomes 1,
	// so the total reads 3.
	const struct { const char* assignment; int inner, outer; const char* read; } kCases[] =
	{
		{ "r.strokeWidth = 5", 2, 3, "5,2" },
		{ "r.strokeWidth = 255", 127, 128, "255,127" },
		{ "r.strokeWidth = 0", 0, 0, "0,0" },
		{ "r.strokeWidth = 4.9", 2, 2, "4,2" },
		{ "r.strokeWidth = 0/0", 0, 0, "0,0" },
		{ "r.strokeWidth = 4; r.innerStrokeWidth = 1", 1, 2, "3,1" },
	};
	for ( const auto& c : kCases )
	{
		SCOPED_TRACE( c.assignment );
		ShapeObject* shape = Rect( "r" );
		ASSERT_NE( nullptr, shape );
		EXPECT_EQ( nullptr, shape->GetStroke() );
		Run( c.assignment );
		EXPECT_EQ( c.inner, shape->GetInnerStrokeWidth() );
		EXPECT_EQ( c.outer, shape->GetOuterStrokeWidth() );
		EXPECT_EQ( c.read, Eval( "r.strokeWidth .. ',' .. r.innerstrokeWidth" ) );
		// A width gives the shape a stroke in the default stroke colour.
		ASSERT_NE( nullptr, shape->GetStroke() );
		// This holds for the zero rows too: assigning a width of 0 still creates a stroke.
		EXPECT_EQ( GetDisplay().GetDefaults().GetStrokeColor(), shape->GetStroke()->GetColor() );
		Run( "r:removeSelf()" );
	}
	// The capital-S spelling is no read key of shapes.
	Rect( "r" );
	EXPECT_EQ( "nil", Eval( "r.innerStrokeWidth" ) );
}

TEST_F( ShapePropertyTest, FillAndStrokeColours )
{
	ShapeObject* shape = Rect( "r" );
	ASSERT_NE( nullptr, shape );
	Run( "r:setFillColor( 1, 0, 0 )" );
	ASSERT_NE( nullptr, shape->GetFill() );
	// Colours are packed with red in the lowest byte and alpha in the highest; alpha is 1 when
	// left out.
	EXPECT_EQ( 0xFF0000FFu, shape->GetFill()->GetColor() );
	Run( "r:setFillColor( 0, 0.5, 0, 0.5 )" );
	// 0.5 becomes 0x80, and green stays 0x80 beside the half alpha, so the colour is not
	// multiplied by it.
	EXPECT_EQ( 0x80008000u, shape->GetFill()->GetColor() );

	EXPECT_EQ( nullptr, shape->GetStroke() );
	Run( "r:setStrokeColor( 0, 0, 1 )" );
	ASSERT_NE( nullptr, shape->GetStroke() );
	EXPECT_EQ( 0xFFFF0000u, shape->GetStroke()->GetColor() );
	Run( "r:setStrokeColor( 1, 1, 1 )" );
	EXPECT_EQ( 0xFFFFFFFFu, shape->GetStroke()->GetColor() );

	Run( "r.fill = { 0, 1, 0 }" );
	EXPECT_EQ( 0xFF00FF00u, shape->GetFill()->GetColor() );
	Run( "r.stroke = nil" );
	EXPECT_EQ( nullptr, shape->GetStroke() );
	EXPECT_EQ( "nil", Eval( "r.stroke" ) );
}

TEST_F( ShapePropertyTest, BlendModeAndFallThrough )
{
	Rect( "r" );
	EXPECT_EQ( "normal", Eval( "r.blendMode" ) );
	Run( "r.blendMode = 'add'" );
	EXPECT_EQ( "add", Eval( "r.blendMode" ) );
	Run( "r.x = 30; r.alpha = 0.5; r.custom = 'mine'" );
	// Alpha is kept in eight bits: 0.5 becomes 128, and 128 / 255 reads back as 0.50196078431373.
	// The unknown key "custom" simply keeps its value.
	EXPECT_EQ( "30,0.50196078431373,mine", Eval( "r.x .. ',' .. r.alpha .. ',' .. r.custom" ) );
	std::string text = Eval( "r._properties" );
	EXPECT_NE( std::string::npos, text.find( "\"strokeWidth\": 0" ) ) << text;
	EXPECT_NE( std::string::npos, text.find( "\"alpha\"" ) ) << text;
}

TEST_F( ShapePropertyTest, VertexColoursNeedAPaintAndAValidIndex )
{
	ShapeObject* shape = Rect( "r" );
	ASSERT_NE( nullptr, shape );
	Run( "r.fill = nil" );
	Run( "r:setFillVertexColor( 1, 1, 0, 0 )" );
	ASSERT_NE( nullptr, shape->GetFill() ); // a white fill was made first
	EXPECT_EQ( "true", Eval( "r.fillVertexCount >= 4" ) );
	// Indices below the first vertex and one far above the last, which is also too large for a
	// 32-bit int.
	Run( "r:setFillVertexColor( 0, 1, 0, 0 ); r:setFillVertexColor( 1e12, 1, 0, 0 ); r:setFillVertexColor( -3, 1, 0, 0 )" );
}

TEST_F( ShapePropertyTest, LineKeys )
{
	Run( "l = display.newLine( 0, 0, 10, 10 )" );
	lua_getglobal( L(), "l" );
	LineObject* line = dynamic_cast< LineObject* >( LuaProxy::ToObject( L(), -1 ) );
	lua_pop( L(), 1 );
	ASSERT_NE( nullptr, line );
	Run( "l.strokeWidth = 3" );
	// For a line, width reads the stroke width and not its extent, which would be about 10 here.
	EXPECT_EQ( "3,3", Eval( "l.strokeWidth .. ',' .. l.width" ) );
	Run( "l:setStrokeColor( 1, 0, 0 )" );
	ASSERT_NE( nullptr, line->GetStroke() );
	EXPECT_EQ( 0xFF0000FFu, line->GetStroke()->GetColor() );
	Run( "l:setColor( 0, 1, 0 )" );
	EXPECT_EQ( 0xFF00FF00u, line->GetStroke()->GetColor() );
	Run( "l.anchorSegments = true" );
	EXPECT_EQ( "true", Eval( "l.anchorSegments" ) );
	Run( "l.blendMode = 'multiply'" );
	EXPECT_EQ( "multiply", Eval( "l.blendMode" ) );
	// Assigning to a method name does not replace the method, so the append call below still
	// works.
	Run( "l.setColor = 5; l.append = 5" );
	EXPECT_EQ( "function", Eval( "type( l.append )" ) );
	Run( "l:append( 20, 0, 30 )" ); // the unpaired 30 is ignored
	EXPECT_EQ( "LineObject", Eval( "l._type" ) );
	EXPECT_EQ( '{', Eval( "l._properties" )[0] );
}

TEST_F( ShapePropertyTest, ReferencePointsOnlyInCompatibilityMode )
{
	Run( "r = display.newRect( 10, 20, 10, 20 )" );
	// pcall returns false and then the message, and select picks that second value.
	std::string message = Eval( "select( 2, pcall( r.setReferencePoint, r, display.TopLeftReferencePoint ) )" );
	EXPECT_NE( std::string::npos, message.find( "only available in graphicsCompatibility 1.0 mode" ) ) << message;

	lua_getglobal( L(), "r" );
	DisplayObject* r = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L(), -1 ) );
	lua_pop( L(), 1 );
	ASSERT_NE( nullptr, r );
	r->SetV1Compatibility( true );
	Run( "r.x = 10; r.y = 20; r:setReferencePoint( display.TopLeftReferencePoint )" );
	// x and y are reported at the reference point (the top left, 5 and 10 from the centre).
	EXPECT_EQ( "10,20,5,10", Eval( "r.xOrigin .. ',' .. r.yOrigin .. ',' .. r.x .. ',' .. r.y" ) );
	// The assignment places the reference point, so with the top left at 0 the centre comes to 0 +
	// 5.
	Run( "r.x = 0" );
	EXPECT_EQ( "5", Eval( "r.xOrigin" ) );
	Run( "r:setReferencePoint( display.BottomRightReferencePoint )" );
	EXPECT_EQ( "10", Eval( "r.x" ) ); // 5 + 5: the bottom right lies 5 right of the centre
	Run( "r:setReferencePoint( nil )" );
	// Clearing the reference point brings back the centre, where x equals xOrigin.
	EXPECT_EQ( "5", Eval( "r.x" ) );
}

} // namespace
