// Lua userdata of paints and shape paths: every key of fill, stroke and path reads back what
// was written, unknown keys answer nil, and a proxy whose paint or path went away reads nil
// and ignores writes.
#include "LuaLibrariesFixture.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Paths/Rtt_CircleTesselator.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_RectTesselator.h"
#include "Display/Rtt_Scene.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_TextureRegistry.h"

#include <string>

using namespace Rtt;
using namespace PropsTest;

namespace
{

class UserdataProxyTest : public LuaLibrariesFixture
{
	protected:
		void SetUp() override
		{
			LuaLibrariesFixture::SetUp();
			// Numbers compared as text with three decimals.
			Run( "function f3( v ) return type( v ) == 'number' and string.format( '%.3f', v ) or tostring( v ) end" );
		}

		ShapeObject* Rect( const char* name )
		{
			Run( std::string( name ) + " = display.newRect( 100, 100, 40, 20 )" );
			lua_getglobal( L(), name );
			ShapeObject* shape = dynamic_cast< ShapeObject* >( LuaProxy::ToObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return shape;
		}

		// A 4 x 4 image fill over a bitmap made here.
		void GiveImageFill( ShapeObject& shape )
		{
			BufferBitmap* bitmap = new BufferBitmap( fRuntime->Allocator(), 4, 4, BitmapSource::kRGBA8888, 0 );
			shape.SetFill( BitmapPaint::NewForBitmap( GetDisplay().GetTextureRegistry(), bitmap, false ) );
		}

		// A fill of frame 1 of a sheet of four 2 x 2 frames.
		void GiveSheetFill( ShapeObject& shape )
		{
			BufferBitmap* bitmap = new BufferBitmap( fRuntime->Allocator(), 8, 2, BitmapSource::kRGBA8888, 0 );
			TextureRegistry::Resource texture = GetDisplay().GetTextureRegistry().RegisterBitmap( bitmap, false );
			ImageSheet::Reference sheet( new ImageSheet( fRuntime->Allocator(), texture ) );
			Run( "sheetOptions = { width = 2, height = 2, numFrames = 4 }" );
			lua_getglobal( L(), "sheetOptions" );
			sheet->ReadOptions( L(), lua_gettop( L() ), GetDisplay().GetTextureDefaults() );
			lua_pop( L(), 1 );
			shape.SetFill( ImageSheetPaint::New( sheet, 0 ) );
		}

		// Enough collection passes for the orphans to be deleted and the proxies let go.
		void CollectAll()
		{
			for ( int i = 0; i < 64; i++ ) { GetDisplay().GetScene().Collect( L() ); }
			lua_gc( L(), LUA_GCCOLLECT, 0 );
		}
};

TEST_F( UserdataProxyTest, PaintKeysReadBackWhatWasWritten )
{
	enum Fill { kColor, kImage, kGradient, kSheet };
	struct Case
	{
		Fill fill;
		const char* write; // Lua statement, "" for a plain read
		const char* read;
		const char* expected;
	}
	cases[] =
	{
		// Colour channels are clamped to 0..1 and stored as the nearest bytes.
		{ kColor, "r:setFillColor( 1, 0.5, 0, 0.25 )", "f3(r.fill.r)..f3(r.fill.g)..f3(r.fill.b)..f3(r.fill.a)",
			"1.0000.5020.0000.251" }, // the nearest bytes, 128 and 64
		{ kColor, "r.fill.r = 2", "f3(r.fill.r)", "1.000" },
		{ kColor, "r.fill.g = -1", "f3(r.fill.g)", "0.000" },
		{ kColor, "r.fill.b = 0.2", "f3(r.fill.b)", "0.200" },
		{ kColor, "r.fill.a = 0.5", "f3(r.fill.a)", "0.502" },
		{ kColor, "r.fill.r = 'red'", "f3(r.fill.r)", "1.000" }, // a wrong type is ignored
		{ kColor, "r.stroke = { 0, 0, 1 }; r.stroke.g = 1", "f3(r.stroke.g)..f3(r.stroke.b)", "1.0001.000" },
		// Blend modes by name and as a table of factors; equations by name.
		{ kColor, "", "r.fill.blendMode", "normal" },
		{ kColor, "r.fill.blendMode = 'add'", "r.fill.blendMode", "add" },
		{ kColor, "r.fill.blendMode = 'multiply'", "r.fill.blendMode", "multiply" },
		{ kColor, "r.fill.blendMode = 'add'; r.fill.blendMode = { srcColor = 'bogus', dstColor = 'one' }",
			"r.fill.blendMode", "add" },
		{ kColor, "r.fill.blendEquation = 'subtract'", "r.fill.blendEquation", "subtract" },
		{ kColor, "", "r.fill.effect", "nil" },
		{ kColor, "r.fill.effect = 'filter.noSuchEffect'", "r.fill.effect", "nil" },
		{ kColor, "r.fill.effect = 'filter.blur'", "r.fill.effect ~= nil", "true" },
		{ kColor, "", "r.fill.x", "nil" }, // a colour has no texture transform
		{ kColor, "r.fill.bogus = 1", "r.fill.bogus", "nil" },
		{ kColor, "", "r.fill == r.fill", "true" }, // one userdata per paint
		// Image fills: the texture transform; scales read as written.
		{ kImage, "r.fill.x = 0.25", "f3(r.fill.x)", "0.250" },
		{ kImage, "r.fill.y = -0.5", "f3(r.fill.y)", "-0.500" },
		{ kImage, "r.fill.scaleX = 2", "f3(r.fill.scaleX)", "2.000" },
		{ kImage, "r.fill.scaleY = 0.5", "f3(r.fill.scaleY)", "0.500" },
		{ kImage, "r.fill.rotation = 45", "f3(r.fill.rotation)", "45.000" },
		{ kImage, "r.fill.r = 0", "f3(r.fill.r)..r.fill.blendMode", "0.000normal" },
		{ kImage, "", "r.fill.frame", "nil" },
		// Gradients: both colours, unclamped (2 gives the low byte of 510, 254).
		{ kGradient, "", "f3(r.fill.r1)..f3(r.fill.b2)", "1.0001.000" },
		{ kGradient, "r.fill.g1 = 0.5", "f3(r.fill.g1)", "0.498" },
		{ kGradient, "r.fill.a2 = 0.2", "f3(r.fill.a2)", "0.200" },
		{ kGradient, "r.fill.r2 = 2", "f3(r.fill.r2)", "0.996" },
		{ kGradient, "r.fill.x = 0.1", "f3(r.fill.x)", "0.100" },
		// Sheet frames from 1, kept within the sheet.
		{ kSheet, "", "r.fill.frame", "1" },
		{ kSheet, "r.fill.frame = 3.9", "r.fill.frame", "3" },
		{ kSheet, "r.fill.frame = 9", "r.fill.frame", "4" },
		{ kSheet, "r.fill.frame = 0", "r.fill.frame", "1" },
		{ kSheet, "r.fill.frame = 2; r.fill.frame = 'x'", "r.fill.frame", "2" },
		{ kSheet, "r.fill.rotation = 90", "f3(r.fill.rotation)", "90.000" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::string( c.write ) + " => " + c.read );
		ShapeObject* shape = Rect( "r" );
		ASSERT_NE( nullptr, shape );
		switch ( c.fill )
		{
			case kImage: GiveImageFill( *shape ); break;
			case kSheet: GiveSheetFill( *shape ); break;
			case kGradient:
				Run( "r.fill = { type = 'gradient', color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 }, direction = 'down' }" );
				break;
			default: break;
		}
		Run( c.write );
		EXPECT_EQ( c.expected, Eval( c.read ) );
		Run( "r:removeSelf(); r = nil" );
	}
}

TEST_F( UserdataProxyTest, WritesChangeThePaint )
{
	ShapeObject* shape = Rect( "r" );
	ASSERT_NE( nullptr, shape );
	Run( "r.fill.r = 0; r.fill.g = 1; r.fill.b = 0.2" );
	EXPECT_EQ( 0xFF33FF00u, shape->GetFill()->GetColor() );
	GiveImageFill( *shape );
	Run( "r.fill.x = 0.5; r.fill.scaleX = 4" );
	const BitmapPaint* paint = dynamic_cast< const BitmapPaint* >( shape->GetFill() );
	ASSERT_NE( nullptr, paint );
	EXPECT_FLOAT_EQ( 0.5f, paint->GetTransform().GetX() );
	EXPECT_FLOAT_EQ( 0.25f, paint->GetTransform().GetXScale() ); // stored inverted
	EXPECT_FALSE( paint->IsValid( Paint::kTextureTransformFlag ) );
}

TEST_F( UserdataProxyTest, PropertiesDescribeTheKeys )
{
	Rect( "r" );
	Run( "r:setFillColor( 1, 0, 0 )" );
	EXPECT_EQ( "\"r\": 1, \"g\": 0, \"b\": 0, \"a\": 1, \"effect\": \"nil\", \"blendMode\": \"normal\", "
		"\"blendEquation\": \"add\"", Eval( "r.fill._properties" ) );
	EXPECT_EQ( "userdata", Eval( "type( r.fill )" ) );
	EXPECT_EQ( "nil", Eval( "r.stroke" ) );
}

// A proxy kept by the game outlives its paint: replaced or removed with its object, the
// paint is gone and the proxy reads nil and ignores writes (no use of freed memory).
TEST_F( UserdataProxyTest, ProxiesOfGonePaintsReadNil )
{
	struct Case { const char* drop; bool goneAtOnce; } cases[] =
	{
		{ "r.fill = { 0, 1, 0 }", true }, // the paint is replaced and deleted at once
		{ "r.fill = nil", true },
		{ "r:removeSelf()", false }, // the object goes with the next collection of orphans
		{ "r.stroke = nil; r:removeSelf()", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.drop );
		Rect( "r" );
		Run( "r:setStrokeColor( 1, 0, 0 ); kept = r.fill; keptStroke = r.stroke" );
		EXPECT_EQ( "1.000", Eval( "f3( kept.r )" ) );
		Run( c.drop );
		if ( c.goneAtOnce ) { EXPECT_EQ( "nil", Eval( "kept.r" ) ); }
		CollectAll();
		EXPECT_EQ( "nil", Eval( "kept.r" ) );
		Run( "kept.r = 0.5; kept.blendMode = 'add'" );
		EXPECT_EQ( "nil", Eval( "kept.blendMode" ) );
		EXPECT_EQ( "nil", Eval( "kept._properties" ) );
		Run( "kept = nil; keptStroke = nil; r = nil" );
		CollectAll();
	}
	// Every proxy handed to the scene was let go.
	EXPECT_EQ( 0u, GetDisplay().GetScene().NumQueuedProxies() );
}

TEST_F( UserdataProxyTest, PathKeysReadBackWhatWasWritten )
{
	struct Case
	{
		const char* make; // the shape, as s
		const char* write;
		const char* read;
		const char* expected;
	}
	cases[] =
	{
		{ "display.newRect( 0, 0, 40, 20 )", "", "s.path.type..f3(s.path.width)..f3(s.path.height)", "rect40.00020.000" },
		{ "display.newRect( 0, 0, 40, 20 )", "s.path.x1 = -5", "f3(s.path.x1)", "-5.000" },
		{ "display.newRect( 0, 0, 40, 20 )", "s.path.y1 = 1; s.path.x2 = 2; s.path.y2 = 3; s.path.x3 = 4; s.path.y3 = 5; s.path.x4 = 6; s.path.y4 = 7",
			"s.path.y1..s.path.x2..s.path.y2..s.path.x3..s.path.y3..s.path.x4..s.path.y4", "1234567" },
		{ "display.newRect( 0, 0, 40, 20 )", "s.path.width = 10; s.path.height = 30", "f3(s.path.width)..f3(s.path.height)",
			"10.00030.000" },
		{ "display.newRect( 0, 0, 40, 20 )", "", "table.concat( s.path.textureBounds, ',' )", "0,0,1,1" },
		{ "display.newRect( 0, 0, 40, 20 )", "", "#s.path.textureVertices", "8" },
		{ "display.newRect( 0, 0, 40, 20 )", "s.path.radius = 3", "s.path.radius", "nil" },
		{ "display.newCircle( 0, 0, 10 )", "", "s.path.type..f3(s.path.radius)", "circle10.000" },
		{ "display.newCircle( 0, 0, 10 )", "s.path.radius = 25", "f3(s.path.radius)", "25.000" },
		{ "display.newCircle( 0, 0, 10 )", "s.path.x1 = 1", "s.path.x1", "nil" },
		{ "display.newCircle( 0, 0, 10 )", "s.path.type = 'rect'", "s.path.type", "circle" }, // read-only
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "", "s.path.type..f3(s.path.width)..f3(s.path.height)..f3(s.path.radius)",
			"roundedRect40.00020.0004.000" },
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "s.path.width = 50; s.path.height = 60", "f3(s.path.width)..f3(s.path.height)",
			"50.00060.000" },
		// The radius is kept within half the smaller side.
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "s.path.radius = 100", "f3(s.path.radius)", "10.000" },
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "s.path.radius = 6", "f3(s.path.radius)", "6.000" },
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "", "s.path.bogus", "nil" },
		{ "display.newRoundedRect( 0, 0, 40, 20, 4 )", "", "s.path == s.path", "true" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::string( c.make ) + ": " + c.write + " => " + c.read );
		Run( std::string( "s = " ) + c.make );
		Run( c.write );
		EXPECT_EQ( c.expected, Eval( c.read ) );
		Run( "s:removeSelf(); s = nil" );
	}
}

// Writes reach the tesselator and mark the path's geometry and the object for the next frame.
TEST_F( UserdataProxyTest, PathWritesInvalidateThePathAndObject )
{
	ShapeObject* rect = Rect( "r" );
	ASSERT_NE( nullptr, rect );
	Walk();
	Run( "r.path.x1 = -5" );
	const RectTesselator* tesselator = dynamic_cast< const RectTesselator* >( rect->GetPath().GetTesselator() );
	ASSERT_NE( nullptr, tesselator );
	EXPECT_FLOAT_EQ( -5.0f, tesselator->GetCornerOffset( 0 ) );
	EXPECT_TRUE( tesselator->HasCornerOffsets() );
	EXPECT_FALSE( rect->GetPath().IsValid( FilledPath::kRegenFillVertices | FilledPath::kRegenFillTexCoords ) );
	EXPECT_TRUE( rect->IsDirty( DisplayObject::kGeometryFlag ) );

	Run( "c = display.newCircle( 0, 0, 10 )" );
	lua_getglobal( L(), "c" );
	ShapeObject* circle = dynamic_cast< ShapeObject* >( LuaProxy::ToObject( L(), -1 ) );
	lua_pop( L(), 1 );
	ASSERT_NE( nullptr, circle );
	Run( "c.path.radius = 30" );
	const CircleTesselator* round = dynamic_cast< const CircleTesselator* >( circle->GetPath().GetTesselator() );
	ASSERT_NE( nullptr, round );
	EXPECT_FLOAT_EQ( 30.0f, round->GetRadius() );
	Rtt::Rect bounds;
	circle->GetSelfBounds( bounds );
	EXPECT_FLOAT_EQ( 60.0f, bounds.xMax - bounds.xMin );
}

TEST_F( UserdataProxyTest, ProxiesOfGonePathsReadNil )
{
	Rect( "r" );
	Run( "keptPath = r.path; r:removeSelf(); r = nil" );
	CollectAll();
	EXPECT_EQ( "nil", Eval( "keptPath.width" ) );
	Run( "keptPath.x1 = 3" );
	EXPECT_EQ( "nil", Eval( "keptPath.type" ) );
}

} // namespace
