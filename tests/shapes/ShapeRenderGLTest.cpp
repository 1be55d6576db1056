// Frames of the display drawn by the GL renderer on a headless context: shapes made from
// Lua, read back at probe points. The shader system is stood in for by one program that
// multiplies the fill texture by the vertex colour.
#include "tests/display/DisplayTestSupport.h"

#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "tests/renderer/TestShaders.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace Rtt;

// Mesa's GL and EGL drivers keep allocations until the process ends; leaks in engine code
// still fail.
extern "C" const char*
__lsan_default_suppressions()
{
	return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:kms_swrast_dri\nleak:libLLVM\n"
		"leak:libglapi\nleak:libEGL.so\nleak:libGLdispatch\nleak:libGLESv2\n";
}

namespace
{

const int kWidth = 320;
const int kHeight = 480;

const char kTexturedFragment[] =
	"precision mediump float;\n"
	"uniform sampler2D u_FillSampler0;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	gl_FragColor = texture2D( u_FillSampler0, v_TexCoord ) * v_ColorScale;\n"
	"}\n";

Program* sProgram = nullptr;

void
PrepareTextured( const Display&, Paint&, RenderData& data, int, int, bool )
{
	data.fProgram = sProgram;
}

HostGLContext&
Context()
{
	static HostGLContext* sContext = []()
	{
		HostGLContext* context = new HostGLContext;
		context->Create( kWidth, kHeight );
		return context;
	}();
	return *sContext;
}

struct Pixel { int r, g, b, a; };

class ShapeRenderGLTest : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE( Context().IsValid() ) << Context().GetErrorMessage();
			ASSERT_TRUE( Context().MakeCurrent() );
			DisplayFixture::SetUp();
			Display::SetRendererFactory( nullptr ); // the GL renderer
			fPlatform->surfaceWidth = kWidth;
			fPlatform->surfaceHeight = kHeight;
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{ content = { width = 320, height = 480 } }" ) );
			LuaLibDisplayConstructors::Open( L(), GetDisplay() );
			lua_pop( L(), 1 );

			sProgram = RenderTest::MakeProgram( RenderTest::kVertexShell, kTexturedFragment );
			ShapeObject::SetProgramPreparer( &PrepareTextured );
			Run( "display.setDefault( 'background', 0, 0, 0 )" );
		}

		void TearDown() override
		{
			// The program goes while its renderer still exists.
			ShapeObject::SetProgramPreparer( nullptr );
			delete sProgram;
			sProgram = nullptr;
			DisplayFixture::TearDown();
		}

		// Renders one frame and keeps its pixels.
		void Frame()
		{
			GetDisplay().Invalidate();
			GetDisplay().Render();
			fPixels.assign( size_t( kWidth ) * kHeight * 4, 0 );
			glReadPixels( 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, fPixels.data() );
		}

		// The pixel at content (x, y), y pointing down.
		Pixel At( int x, int y ) const
		{
			const U8* p = &fPixels[( size_t( kHeight - 1 - y ) * kWidth + x ) * 4];
			return Pixel{ p[0], p[1], p[2], p[3] };
		}

		void ExpectPixel( int x, int y, Pixel expected, int tolerance = 1 )
		{
			const Pixel p = At( x, y );
			SCOPED_TRACE( testing::Message() << "at " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b );
			EXPECT_NEAR( expected.r, p.r, tolerance );
			EXPECT_NEAR( expected.g, p.g, tolerance );
			EXPECT_NEAR( expected.b, p.b, tolerance );
		}

		std::vector< U8 > fPixels;
};

TEST_F( ShapeRenderGLTest, SceneOfShapesShowsTheirColoursOverTheBackground )
{
	Run( "display.setDefault( 'background', 0, 0, 0.2 )" );
	Run( "display.setDefault( 'fillColor', 1, 0, 0 ); display.newRect( 60, 40, 100, 50 )" );
	Run( "display.setDefault( 'fillColor', 0, 1, 0 ); display.newCircle( 200, 60, 30 )" );
	Run( "display.setDefault( 'fillColor', 0, 0, 1 ); display.newRoundedRect( 60, 150, 100, 60, 20 )" );
	Run( "display.setDefault( 'lineColor', 1, 1, 0 ); line = display.newLine( 20, 300, 300, 300 )" );
	static_cast< LineObject& >( Stage().ChildAt( 3 ) ).SetStrokeWidth( 4 );
	Frame();

	const Pixel background = { 0, 0, 51, 255 };
	struct Case { int x, y; Pixel expected; };
	const Case cases[] = {
		{ 60, 40, { 255, 0, 0, 255 } }, { 15, 20, { 255, 0, 0, 255 } }, { 105, 60, { 255, 0, 0, 255 } },
		{ 5, 40, background }, { 60, 10, background },
		{ 200, 60, { 0, 255, 0, 255 } }, { 220, 60, { 0, 255, 0, 255 } }, { 224, 84, background },
		{ 60, 150, { 0, 0, 255, 255 } }, { 15, 150, { 0, 0, 255, 255 } },
		{ 12, 122, background }, // cut off by the rounded corner
		{ 150, 300, { 255, 255, 0, 255 } }, { 150, 299, { 255, 255, 0, 255 } }, { 150, 296, background },
		{ 150, 305, background },
	};
	for ( const Case& c : cases ) { ExpectPixel( c.x, c.y, c.expected ); }
}

TEST_F( ShapeRenderGLTest, HalfTransparentWhiteOverBlackIsPremultiplied )
{
	// Half alpha as a byte (graphics compatibility 1 reads colours as 0..255).
	GetDisplay().GetDefaults().SetV1Compatibility( true );
	Run( "display.setDefault( 'fillColor', 255, 255, 255, 128 ); display.newRect( 30, 30, 40, 40 )" );
	Frame();
	const Pixel p = At( 50, 50 );
	EXPECT_TRUE( p.r == 127 || p.r == 128 ) << p.r;
	EXPECT_EQ( p.r, p.g );
	EXPECT_EQ( p.r, p.b );
}

TEST_F( ShapeRenderGLTest, AdditiveBlendBrightens )
{
	Run( "display.setDefault( 'fillColor', 0.4, 0.2, 0 ); display.newRect( 50, 50, 40, 40 )" );
	Run( "display.setDefault( 'fillColor', 0.2, 0.2, 0.2, 0.5 ); display.newRect( 50, 50, 20, 20 )" );
	Frame();
	const Pixel under = At( 35, 35 );
	static_cast< ShapeObject& >( Stage().ChildAt( 1 ) ).SetBlend( RenderTypes::kAdditive );
	Frame();
	const Pixel added = At( 50, 50 );
	// Additive: destination + source, the source colour premultiplied.
	const ShapeObject& top = static_cast< ShapeObject& >( Stage().ChildAt( 1 ) );
	const int src = RGBA::FromColor( Paint::PremultipliedColor( top.GetFill()->GetColor(), 255 ) ).r;
	ASSERT_GT( src, 20 );
	EXPECT_NEAR( under.r + src, added.r, 2 );
	EXPECT_NEAR( under.g + src, added.g, 2 );
	EXPECT_NEAR( src, added.b, 2 );
	EXPECT_EQ( under.r, At( 35, 35 ).r ) << "outside the top shape nothing changes";
}

TEST_F( ShapeRenderGLTest, GradientFillFollowsItsTexelsAlongTheAxis )
{
	Run( "display.newRect( 100, 200, 40, 320 )" );
	ShapeObject& shape = static_cast< ShapeObject& >( Stage().ChildAt( 0 ) );
	Run( "g = { type = 'gradient', color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 }, direction = 'down' }" );
	lua_getglobal( L(), "g" );
	Paint* paint = ColorArguments::LuaNewPaint( L(), -1, GetDisplay().GetTextureRegistry() );
	lua_pop( L(), 1 );
	ASSERT_NE( nullptr, paint );
	shape.SetFill( paint );
	Frame();

	Color texels[GradientPaint::kTexelCount];
	GradientPaint::ComputeTexels( 0xFF0000FF, 0xFFFF0000, texels );
	// color1 at the top, color2 at the bottom; the rectangle spans y 40 .. 360, each
	// texel 10 pixels high with the end texels' centres on the edges.
	const RGBA top = RGBA::FromColor( texels[GradientPaint::kTexelCount - 1] );
	const RGBA bottom = RGBA::FromColor( texels[0] );
	ExpectPixel( 100, 40, { top.r, top.g, top.b, 255 }, 3 );
	ExpectPixel( 100, 359, { bottom.r, bottom.g, bottom.b, 255 }, 3 );
	// Texel k's centre lies at 40 + 320 * ( 31 - k ) / 31.
	for ( int k : { 8, 16, 24 } )
	{
		const RGBA t = RGBA::FromColor( texels[k] );
		const int y = 40 + int( 320.0f * ( 31 - k ) / 31.0f );
		ExpectPixel( 100, y, { t.r, t.g, t.b, 255 }, 6 );
	}
	ExpectPixel( 50, 200, { 0, 0, 0, 255 } );
}

TEST_F( ShapeRenderGLTest, ImageRectShowsItsPixels )
{
	std::ifstream in( LUMORA_TEST_DATA "/quad.png", std::ios::binary );
	std::ofstream out( fResourceDir + "/quad.png", std::ios::binary );
	out << in.rdbuf();
	out.close();

	Run( "img = display.newImageRect( 'quad.png', 100, 100 ); img_ok = img ~= nil" );
	ASSERT_EQ( "true", Eval( "img_ok" ) );
	ASSERT_EQ( 1, Stage().NumChildren() );
	DisplayObject& image = Stage().ChildAt( 0 );
	EXPECT_STREQ( "ImageObject", image.GetTypeName() );
	EXPECT_FLOAT_EQ( 0.0f, image.GetGeometricProperty( DisplayObject::kOriginX ) );
	image.Translate( 100, 100 );
	Frame();
	// 2 x 2 texels: red, green over blue, white; probes on the texel centres (linear
	// filtering lets a little of the neighbours through).
	ExpectPixel( 75, 75, { 255, 0, 0, 255 }, 8 );
	ExpectPixel( 125, 75, { 0, 255, 0, 255 }, 8 );
	ExpectPixel( 75, 125, { 0, 0, 255, 255 }, 8 );
	ExpectPixel( 125, 125, { 255, 255, 255, 255 }, 8 );
	ExpectPixel( 160, 100, { 0, 0, 0, 255 } );
	std::remove( ( fResourceDir + "/quad.png" ).c_str() );
}

} // namespace
