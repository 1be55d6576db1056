// The display wired into a runtime on the headless GL context: the display library opens
// with the engine libraries, the display brings its default program, and a Lua game's
// shapes show their colours at probe points without any test-installed shader.
#include "tests/display/DisplayTestSupport.h"

#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Lua/Rtt_LuaContext.h"
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "renderer/Rtt_RenderLog.h"

#include <GLES2/gl2.h>

#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

// Mesa's GL and EGL drivers keep allocations until the process ends; leaks in engine code
// still fail.
extern "C" const char*
__lsan_default_suppressions()
{
	// LeakSanitizer looks this function up by its C name and ignores a leak when a frame of its
	// allocation stack matches one of the patterns. Each pattern needs its own line; the two
	// literals join into one string.
	return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:kms_swrast_dri\nleak:libLLVM\n"
		"leak:libglapi\nleak:libEGL.so\nleak:libGLdispatch\nleak:libGLESv2\n";
}

namespace
{

// The GL surface, the platform's surface and the content size given in SetUp all have to agree, so
// that one content unit is one pixel. A change here also moves the probe points of the tests.
const int kWidth = 320;
const int kHeight = 480;

HostGLContext&
Context()
{
	// Created on the first call and shared by both fixtures. It is never deleted, and the static
	// pointer keeps it reachable, so it does not count as a leak. Each SetUp asks IsValid before
	// using it.
	static HostGLContext* sContext = []()
	{
		HostGLContext* context = new HostGLContext;
		context->Create( kWidth, kHeight );
		return context;
	}();
	return *sContext;
}

// Everything the renderer logs while it lives (compile and link errors among it).
class RenderLogCapture
{
	public:
		// There is a single sink, and the destructor clears it instead of restoring an earlier
		// one, so two captures must not overlap.
		RenderLogCapture() { SetRenderLogSink( &Sink, this ); }
		~RenderLogCapture() { SetRenderLogSink( nullptr, nullptr ); }
		const std::string& Text() const { return fText; }

	private:
		static void Sink( const char* message, void* context )
		{
			static_cast< RenderLogCapture* >( context )->fText += message ? message : "";
		}
		std::string fText;
};

// Plain ints, because a U8 streamed into a failure message would print as a character.
struct Pixel { int r, g, b; };

class WiringGLTest : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			// A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws
			// without a current context.
			ASSERT_TRUE( Context().IsValid() ) << Context().GetErrorMessage();
			ASSERT_TRUE( Context().MakeCurrent() );
			DisplayFixture::SetUp();
			Display::SetRendererFactory( nullptr ); // the GL renderer
			fPlatform->surfaceWidth = kWidth;
			fPlatform->surfaceHeight = kHeight;
			MakeRuntime(); // opens the engine libraries
			ASSERT_TRUE( InitializeWith( "{ content = { width = 320, height = 480 } }" ) );
		}

		void Frame()
		{
			GetDisplay().Invalidate();
			GetDisplay().Render();
			// Zeroed for every frame, so a failed read shows as black and not as the previous
			// picture. A row is 320 x 4 = 1280 bytes, a multiple of four, so GL's default pack
			// alignment adds no padding.
			fPixels.assign( size_t( kWidth ) * kHeight * 4, 0 );
			glReadPixels( 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, fPixels.data() );
		}

		// The pixel at content (x, y), y pointing down.
		Pixel At( int x, int y ) const
		{
			// GL stores the bottom row first, so y is flipped: content (80, 100) is row 379, at
			// byte (379 x 320 + 80) x 4 = 485440. Frame must have run before, and the point must
			// lie inside the surface, as nothing checks it here.
			const U8* p = &fPixels[( size_t( kHeight - 1 - y ) * kWidth + x ) * 4];
			return Pixel{ p[0], p[1], p[2] };
		}

		std::vector< U8 > fPixels;
};

TEST_F( WiringGLTest, GameShapesShowTheirColoursOverTheBackground )
{
	// In place before the script and the frame, so shader errors raised by either end up in the
	// text.
	RenderLogCapture log;
	// A default colour applies to the objects created after it, which is why it is set anew before
	// each shape. Creation order is also stacking order and child index: the veil lies over the
	// circle, and the line is child 4.
	Run(
		"display.setDefault( 'background', 0, 0, 0.5 )\n"
		"display.setDefault( 'fillColor', 1, 0, 0 )\n"
		"rect = display.newRect( 80, 100, 100, 60 )\n"
		"display.setDefault( 'fillColor', 0, 1, 0 )\n"
		"circle = display.newCircle( 220, 300, 40 )\n"
		"display.setDefault( 'fillColor', 1, 1, 1, 0.5 )\n"
		"veil = display.newRect( 220, 300, 20, 20 )\n"
		"display.setDefault( 'fillColor', 0.2, 0.4, 0.6 )\n"
		"rounded = display.newRoundedRect( 80, 300, 80, 80, 30 )\n"
		"display.setDefault( 'lineColor', 1, 1, 0 )\n"
		"line = display.newLine( 10, 440, 310, 440 )\n" );
	ASSERT_EQ( 5, Stage().NumChildren() );
	// Six units wide around y = 440 covers 437 to 443, so the probe at 440 hits the line and the
	// one at 446 misses it.
	static_cast< LineObject& >( Stage().ChildAt( 4 ) ).SetStrokeWidth( 6 );
	Frame();
	EXPECT_EQ( "", log.Text() ) << "the default program compiles and links";

	// 0.5 x 255 is 127.5; the tolerance of 2 below absorbs such rounding.
	const Pixel background = { 0, 0, 128 };
	struct Case { const char* what; int x, y; Pixel expected; };
	// Shapes are centred on their position: the 100 x 60 rect spans x 30 to 130 and y 70 to 130.
	// The point (250, 270) is about 42 from the circle's centre, beyond its radius of 40. The
	// corner probe (43, 263) is about 38 from the corner arc's centre (70, 290), beyond its radius
	// of 30, though still inside the 80 x 80 box.
	const Case cases[] = {
		{ "rect centre", 80, 100, { 255, 0, 0 } },
		{ "rect near its top-left corner", 32, 72, { 255, 0, 0 } },
		{ "rect near its bottom-right corner", 128, 128, { 255, 0, 0 } },
		{ "left of the rect", 26, 100, background },
		{ "below the rect", 80, 133, background },
		{ "circle inside its rim", 220, 264, { 0, 255, 0 } },
		{ "outside the circle's rim", 250, 270, background },
		// Half-transparent white over green, premultiplied: 0.5 + 0.5 x destination.
		{ "veil over the circle", 220, 300, { 128, 255, 128 } },
		{ "rounded rect centre", 80, 300, { 51, 102, 153 } },
		{ "cut off by a rounded corner", 43, 263, background },
		{ "line", 160, 440, { 255, 255, 0 } },
		{ "beside the line", 160, 446, background },
	};
	for ( const Case& c : cases )
	{
		const Pixel p = At( c.x, c.y );
		SCOPED_TRACE( testing::Message() << c.what << ": " << p.r << " " << p.g << " " << p.b );
		EXPECT_NEAR( c.expected.r, p.r, 2 );
		EXPECT_NEAR( c.expected.g, p.g, 2 );
		EXPECT_NEAR( c.expected.b, p.b, 2 );
	}
}

TEST_F( WiringGLTest, ShapesGetTheDisplaysProgramUntilTheDisplayGoes )
{
	Program* plain = DefaultShader::GetProgram( GetDisplay(), false );
	Program* depth = DefaultShader::GetProgram( GetDisplay(), true );
	ASSERT_NE( nullptr, plain );
	ASSERT_NE( nullptr, depth );
	EXPECT_NE( plain, depth );
	EXPECT_EQ( &DefaultShader::Prepare, ShapeObject::GetProgramPreparer() );
	// Only the texture-depth program divides the texture coordinate.
	EXPECT_EQ( nullptr, strstr( plain->GetHeaderSource(), "TEX_COORD_Z" ) );
	EXPECT_NE( nullptr, strstr( depth->GetHeaderSource(), "#define TEX_COORD_Z 1\n" ) );

	Run( "display.newRect( 50, 50, 20, 20 ); display.newLine( 0, 0, 10, 10 )" );
	Frame();
	const ShapeObject& rect = static_cast< const ShapeObject& >( Stage().ChildAt( 0 ) );
	// Comparing pointers shows that the fill and the line's stroke share the display's one plain
	// program and do not hold copies.
	EXPECT_EQ( plain, rect.GetFillData().fProgram );
	EXPECT_EQ( plain, static_cast< const LineObject& >( Stage().ChildAt( 1 ) ).GetStrokeData().fProgram );

	// Taken now because no display is left to ask once the runtime is reset.
	const Display* display = &GetDisplay();
	fRuntime.reset();
	EXPECT_EQ( nullptr, DefaultShader::GetProgram( *display, false ) );
	EXPECT_EQ( nullptr, ShapeObject::GetProgramPreparer() ) << "cleared with the last display";
}

// Does nothing on purpose: only its address matters, and its signature has to match what
// SetProgramPreparer takes.
void
OtherPreparer( const Display&, Paint&, RenderData&, int, int, bool )
{
}

TEST_F( WiringGLTest, AnotherPreparerOutlivesTheDisplay )
{
	// Replaces the preparer after SetUp has made the display. A display that goes may clear only
	// the default preparer, not one set by somebody else.
	ShapeObject::SetProgramPreparer( &OtherPreparer );
	fRuntime.reset();
	EXPECT_EQ( &OtherPreparer, ShapeObject::GetProgramPreparer() );
	// The preparer is static state, so it is cleared by hand lest it reach later tests.
	ShapeObject::SetProgramPreparer( nullptr );
}

TEST_F( WiringGLTest, DisplayLibraryOpensOnlyWithADisplay )
{
	EXPECT_EQ( "function", Eval( "type( display.newRect )" ) );
	EXPECT_EQ( "function", Eval( "type( display.setDefault )" ) );

	// A runtime made without a display factory opens no display table, even though the
	// display slot has its opener.
	Runtime::SetDisplayFactory( nullptr );
	// A second runtime beside the fixture's, on the same platform. As a local it is destroyed
	// before TearDown releases that platform.
	std::unique_ptr< Runtime > plain( new Runtime( *fPlatform ) );
	ASSERT_EQ( nullptr, plain->GetDisplay() );
	plain->VMContext()->Initialize( *fPlatform, plain.get() );
	lua_State* L = plain->VMState();
	lua_getglobal( L, "display" );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );
}

// The default program on the GL renderer: each mask version of the plain and the
// texture-depth program compiles and links, and its samplers sit on their units.
class DefaultProgramGLTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE( Context().IsValid() ) << Context().GetErrorMessage();
			ASSERT_TRUE( Context().MakeCurrent() );
			// Made only once the context is current, because the renderer issues its GL calls to
			// the current context.
			fRenderer.reset( new GLRenderer( nullptr ) );
			fRenderer->Initialize();
		}

		void TearDown() override
		{
			// The programs go while the renderer still exists, and the swap lets it work off
			// anything their deletion queued. The null check covers a SetUp that stopped at an
			// assertion before making the renderer.
			fPrograms.clear();
			if ( fRenderer ) { fRenderer->Swap(); }
			fRenderer.reset();
			// The context outlives the test, so no program may stay current; GL also puts off
			// deleting a program while it is in use.
			glUseProgram( 0 );
		}

		GLProgram* Make( Program* program )
		{
			// Takes ownership, so callers pass a fresh or released pointer and must not delete it.
			// The GL program is fetched after the swap, because QueueCreate only queues the work.
			fPrograms.emplace_back( program );
			fRenderer->QueueCreate( program );
			fRenderer->Swap();
			return static_cast< GLProgram* >( program->GetGPUResource() );
		}

		std::unique_ptr< GLRenderer > fRenderer;
		std::vector< std::unique_ptr< Program > > fPrograms;
};

TEST_F( DefaultProgramGLTest, EveryMaskVersionLinksWithAndWithoutTextureDepth )
{
	ProgramHeader header;
	for ( bool depth : { false, true } )
	{
		GLProgram* glProgram = Make( DefaultShader::NewProgram( nullptr, header, depth ) );
		ASSERT_NE( nullptr, glProgram );
		for ( Program::Version version : { Program::kMaskCount0, Program::kMaskCount1, Program::kMaskCount2,
			Program::kMaskCount3 } )
		{
			SCOPED_TRACE( testing::Message() << "depth " << depth << ", version " << int( version ) );
			// A new capture for each version, so a message can be tied to the version named in the
			// trace.
			RenderLogCapture log;
			glProgram->Bind( version );
			const GLuint id = glProgram->GetVersionData( version ).fProgram;
			ASSERT_NE( 0u, id );
			GLint linked = GL_FALSE;
			glGetProgramiv( id, GL_LINK_STATUS, &linked );
			EXPECT_EQ( GL_TRUE, linked ) << log.Text();
			EXPECT_EQ( "", log.Text() );

			// Starts at -1 because a query that fails leaves it untouched, and no sampler sits on
			// that unit.
			GLint unit = -1;
			glGetUniformiv( id, glGetUniformLocation( id, "u_FillSampler0" ), &unit );
			EXPECT_EQ( 0, unit );
			// Each active mask has its matrix and sampler; the others are compiled out.
			const char* const samplers[] = { "u_MaskSampler0", "u_MaskSampler1", "u_MaskSampler2" };
			for ( int m = 0; m < 3; m++ )
			{
				// The version's value is its mask count: for kMaskCount2, masks 0 and 1 are active
				// and sit on units 2 and 3, while mask 2 must be absent. GL answers -1 for a
				// uniform the linked program does not use.
				const bool active = m < int( version );
				EXPECT_EQ( active, -1 != glGetUniformLocation( id, samplers[m] ) ) << samplers[m];
				if ( active )
				{
					glGetUniformiv( id, glGetUniformLocation( id, samplers[m] ), &unit );
					EXPECT_EQ( 2 + m, unit ) << samplers[m];
				}
			}
		}
	}
}

TEST_F( DefaultProgramGLTest, MissingKernelsAreTheDefaultKernel )
{
	ProgramHeader header;
	const char kFragment[] =
		"P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )\n"
		"{\n"
		"	return vec4( texCoord, 0.0, 1.0 );\n"
		"}\n";
	// The null stands for the vertex kernel, so only the fragment kernel is replaced and the
	// vertex source must equal the standard one.
	std::unique_ptr< Program > custom( DefaultShader::NewProgram( nullptr, header, false, nullptr, kFragment ) );
	std::unique_ptr< Program > standard( DefaultShader::NewProgram( nullptr, header, false ) );
	EXPECT_STREQ( standard->GetVertexShaderSource(), custom->GetVertexShaderSource() );
	const std::string fragment = custom->GetFragmentShaderSource();
	EXPECT_NE( std::string::npos, fragment.find( kFragment ) );
	EXPECT_EQ( std::string::npos, fragment.find( "u_FillSampler0, texCoord" ) ) << "no default fragment kernel";
	// Compiler messages are related to the kernel by the shell's line counts.
	EXPECT_EQ( Program::CountLines( DefaultShader::ShellFragmentSource() ), custom->GetFragmentShellNumLines() );

	// Release hands the program to Make, which stores it in fPrograms; keeping it in both places
	// would delete it twice.
	GLProgram* glProgram = Make( custom.release() );
	RenderLogCapture log;
	glProgram->Bind( Program::kMaskCount0 );
	GLint linked = GL_FALSE;
	glGetProgramiv( glProgram->GetVersionData( Program::kMaskCount0 ).fProgram, GL_LINK_STATUS, &linked );
	EXPECT_EQ( GL_TRUE, linked ) << log.Text();
}

} // namespace
