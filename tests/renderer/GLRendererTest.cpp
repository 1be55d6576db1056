// The GL renderer: the twin made for each resource type, the GPU's limits (which hold on the
// GPU) and strings, and the GL error reports.
#include "RenderTestSupport.h"
#include "TestShaders.h"

#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_Uniform.h"
#include "renderer/Rtt_VideoTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Checks the GL renderer against a live context: which twin each resource gets, whether the
// reported limits hold when GL is asked to use them, and which strings it returns. Error reports
// are tested without causing real errors: FakeGetError replaces the GetError entry in the GL
// function table and hands out the value a test has put in gNextError.
GLenum gNextError = GL_NO_ERROR;

GLenum GL_APIENTRY FakeGetError()
{
	const GLenum error = gNextError;
	// Each error is delivered once, as with the real call, so a caller that reads until
	// GL_NO_ERROR comes to an end.
	gNextError = GL_NO_ERROR;
	return error;
}

} // anonymous namespace

TEST( GLRendererTest, EachResourceTypeGetsItsTwin )
{
	REQUIRE_GL();
	GLRenderer renderer( nullptr );
	// Declared before the frame buffer object, which is built on its address.
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kNearest, Texture::kClampToEdge, Texture::kClampToEdge );
	FrameBufferObject fbo( nullptr, &texture );
	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, false );
	std::unique_ptr<Program> program( RenderTest::MakeProgram() );
	Uniform uniform( nullptr, Uniform::kVec4 );
	VideoTexture video( nullptr );

	// Create returns a new object that the caller owns. Being declared last, the twins are
	// destroyed before their resources and the renderer.
	std::unique_ptr<GPUResource> twins[] =
	{
		std::unique_ptr<GPUResource>( renderer.Create( &fbo ) ),
		std::unique_ptr<GPUResource>( renderer.Create( &geometry ) ),
		std::unique_ptr<GPUResource>( renderer.Create( program.get() ) ),
		std::unique_ptr<GPUResource>( renderer.Create( &texture ) ),
		std::unique_ptr<GPUResource>( renderer.Create( &video ) ),
	};
	EXPECT_NE( nullptr, dynamic_cast<GLFrameBufferObject*>( twins[0].get() ) );
	EXPECT_NE( nullptr, dynamic_cast<GLGeometry*>( twins[1].get() ) );
	EXPECT_NE( nullptr, dynamic_cast<GLProgram*>( twins[2].get() ) );
	EXPECT_NE( nullptr, dynamic_cast<GLTexture*>( twins[3].get() ) );
	EXPECT_NE( nullptr, dynamic_cast<GLTexture*>( twins[4].get() ) ) << "until the camera back end gives its own";
	// A uniform has no twin of its own, so null is the expected answer here and not a failure.
	EXPECT_EQ( nullptr, renderer.Create( &uniform ) );

	// A uniform never enters the queues.
	renderer.QueueCreate( &uniform );
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	EXPECT_EQ( nullptr, uniform.GetGPUResource() );
}

// The limits the renderer reports (and games read through system.getInfo) hold on the GPU: a
// texture as wide as the largest size is taken and one texel more is refused; shaders using
// as many uniform vectors and samplers as reported, and high precision where it is reported,
// compile and link.
TEST( GLRendererTest, ReportedLimitsHoldOnTheGPU )
{
	REQUIRE_GL();
	// Clears errors left by earlier code, so that the checks below see just those of their own
	// calls.
	while ( GL_NO_ERROR != glGetError() ) {}
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	const GLsizei largest = GLsizei( GLRenderer::GetMaxTextureSize() );
	ASSERT_GT( largest, 0 );
	// A height of 1 keeps the test cheap: at a limit of 16384, RGBA takes 64 KB where a square
	// would take 1 GB. The null pointer reserves storage without uploading anything.
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, largest, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr );
	EXPECT_EQ( GLenum( GL_NO_ERROR ), glGetError() );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, largest + 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr );
	// GL must refuse a width above its limit with this error, so a limit reported too low is
	// noticed as well.
	EXPECT_EQ( GLenum( GL_INVALID_VALUE ), glGetError() );
	glDeleteTextures( 1, &texture );

	// Compile results are not looked at separately, because a program with a shader that failed to
	// compile does not link.
	auto links = []( const std::string& vertex, const std::string& fragment )
	{
		auto compile = []( GLenum kind, const std::string& source )
		{
			GLuint shader = glCreateShader( kind );
			const char* text = source.c_str();
			glShaderSource( shader, 1, &text, nullptr );
			glCompileShader( shader );
			return shader;
		};
		GLuint program = glCreateProgram();
		GLuint v = compile( GL_VERTEX_SHADER, vertex ), f = compile( GL_FRAGMENT_SHADER, fragment );
		glAttachShader( program, v );
		glAttachShader( program, f );
		glLinkProgram( program );
		GLint linked = 0;
		glGetProgramiv( program, GL_LINK_STATUS, &linked );
		// An attached shader is only marked for deletion here and goes away with the program.
		glDeleteShader( v );
		glDeleteShader( f );
		glDeleteProgram( program );
		return 0 != linked;
	};
	const std::string plainFragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4( 1.0 ); }\n";
	// Put into the shader source as text. For 256 the shader declares u[256] and reads u[255], and
	// using the last element keeps the array at its full size.
	const std::string n = std::to_string( GLRenderer::GetMaxUniformVectorsCount() );
	// Zero would declare an empty array, which GLSL does not allow, so the test stops here instead
	// of failing with a misleading link error.
	ASSERT_NE( "0", n );
	EXPECT_TRUE( links( "uniform vec4 u[" + n + "];\nvoid main() { gl_Position = u[" + n + " - 1]; }\n", plainFragment ) )
		<< n << " uniform vectors";
	const std::string units = std::to_string( GLRenderer::GetMaxVertexTextureUnits() );
	ASSERT_NE( "0", units );
	// The reported number is tried as samplers of the fragment shader; 16 units would give s[16]
	// with s[15] read.
	EXPECT_TRUE( links( "void main() { gl_Position = vec4( 0.0 ); }\n", "precision mediump float;\nuniform sampler2D s[" + units
		+ "];\nvoid main() { gl_FragColor = texture2D( s[" + units + " - 1], vec2( 0.5 ) ); }\n" ) ) << units << " samplers";
	if ( GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders() )
	{
		// 1.0e30 lies far beyond the range guaranteed for mediump, and the uniform keeps the
		// product from being worked out at compile time.
		EXPECT_TRUE( links( "void main() { gl_Position = vec4( 0.0 ); }\n",
			"precision highp float;\nuniform float h;\nvoid main() { gl_FragColor = vec4( h * 1.0e30 ); }\n" ) );
	}

	// The renderer's functions of the same names answer the same.
	EXPECT_EQ( GLRenderer::GetMaxTextureSize(), Renderer::GetMaxTextureSize() );
	// Compares the functions reached through Renderer with those of GLRenderer, so that both ways
	// report the same limits.
	EXPECT_EQ( GLRenderer::GetMaxVertexTextureUnits(), Renderer::GetMaxVertexTextureUnits() );
	EXPECT_EQ( GLRenderer::GetMaxUniformVectorsCount(), Renderer::GetMaxUniformVectorsCount() );
	EXPECT_EQ( GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders(), Renderer::GetGpuSupportsHighPrecisionFragmentShaders() );
}

TEST( GLRendererTest, StringsByName )
{
	REQUIRE_GL();
	const struct { const char* name; GLenum value; } names[] =
	{
		{ "GL_VENDOR", GL_VENDOR },
		{ "GL_RENDERER", GL_RENDERER },
		{ "GL_VERSION", GL_VERSION },
		{ "GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION },
		{ "GL_EXTENSIONS", GL_EXTENSIONS },
	};
	for ( const auto& n : names )
	{
		const char* expected = reinterpret_cast<const char*>( glGetString( n.value ) );
		// GL returns null on failure; stopping here keeps the comparisons below from passing with
		// null on both sides.
		ASSERT_NE( nullptr, expected ) << n.name;
		EXPECT_STREQ( expected, GLRenderer::GetGlString( n.name ) ) << n.name;
		EXPECT_STREQ( expected, Renderer::GetGlString( n.name ) ) << n.name;
	}
	// Near misses: wrong case, a trailing space, an empty name, and a real GL constant that names
	// no string. The answer is an empty string and not null, a difference EXPECT_STREQ notices.
	for ( const char* other : { "gl_vendor", "GL_VENDOR ", "", "GL_MAX_TEXTURE_SIZE" } )
	{
		EXPECT_STREQ( "", GLRenderer::GetGlString( other ) ) << other;
	}
}

TEST( GLRendererTest, ErrorsAreReportedWithTheirPlace )
{
	REQUIRE_GL();
	// Has to stand before the next line, which changes an entry of the GL table that other code
	// uses too.
	RenderTest::GLTableGuard guard;
	GL().GetError = &FakeGetError;
	const struct { GLenum error; const char* message; } cases[] =
	{
		{ GL_INVALID_ENUM, "GL_INVALID_ENUM (file.cpp:12)" },
		{ GL_INVALID_VALUE, "GL_INVALID_VALUE (file.cpp:12)" },
		{ GL_INVALID_OPERATION, "GL_INVALID_OPERATION (file.cpp:12)" },
		{ GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION (file.cpp:12)" },
		{ GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY (file.cpp:12)" },
		{ 0x1234, "Unknown OpenGL error (file.cpp:12)" },
	};
	for ( const auto& c : cases )
	{
		// A new capture for each case, so a message from an earlier one cannot satisfy the check.
		RenderTest::LogCapture log;
		gNextError = c.error;
		// The file and line passed in are what appears in brackets in the expected messages.
		GLCheckError( "file.cpp", 12 );
		EXPECT_TRUE( log.Contains( c.message ) ) << log.Text();
	}
	// The last case's error has been used up, so the fake now answers GL_NO_ERROR and the log must
	// stay empty.
	RenderTest::LogCapture log;
	GLCheckError( "file.cpp", 12 );
	EXPECT_EQ( "", log.Text() ) << "no error, no report";
}
