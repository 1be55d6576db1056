// The GL renderer: the twin made for each resource type, the GPU's limits and strings and
// how often they are queried, and the GL error reports.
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

std::vector<GLenum> gQueried;

void GL_APIENTRY CountGetIntegerv( GLenum name, GLint* value )
{
	gQueried.push_back( name );
	glGetIntegerv( name, value );
}

GLenum gNextError = GL_NO_ERROR;

GLenum GL_APIENTRY FakeGetError()
{
	const GLenum error = gNextError;
	gNextError = GL_NO_ERROR;
	return error;
}

size_t Queries( GLenum name )
{
	size_t count = 0;
	for ( GLenum queried : gQueried )
	{
		count += queried == name ? 1 : 0;
	}
	return count;
}

} // anonymous namespace

TEST( GLRendererTest, EachResourceTypeGetsItsTwin )
{
	REQUIRE_GL();
	GLRenderer renderer( nullptr );
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kNearest, Texture::kClampToEdge, Texture::kClampToEdge );
	FrameBufferObject fbo( nullptr, &texture );
	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, false );
	std::unique_ptr<Program> program( RenderTest::MakeProgram() );
	Uniform uniform( nullptr, Uniform::kVec4 );
	VideoTexture video( nullptr );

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
	EXPECT_EQ( nullptr, renderer.Create( &uniform ) );

	// A uniform never enters the queues.
	renderer.QueueCreate( &uniform );
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	EXPECT_EQ( nullptr, uniform.GetGPUResource() );
}

TEST( GLRendererTest, LimitsAndHowOftenTheyAreRead )
{
	REQUIRE_GL();
	RenderTest::GLTableGuard guard;
	// Prime the values read once per process.
	GLRenderer::GetMaxTextureSize();
	GLRenderer::GetMaxVertexTextureUnits();
	GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders();

	gQueried.clear();
	GL().GetIntegerv = &CountGetIntegerv;
	GLint maxTexture = 0, fragmentUnits = 0, vertexVectors = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &maxTexture );
	glGetIntegerv( GL_MAX_TEXTURE_IMAGE_UNITS, &fragmentUnits );
	glGetIntegerv( GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexVectors );

	EXPECT_EQ( uint32_t( maxTexture ), GLRenderer::GetMaxTextureSize() );
	EXPECT_EQ( fragmentUnits, GLRenderer::GetMaxVertexTextureUnits() ) << "the fragment stage's units";
	EXPECT_EQ( uint32_t( vertexVectors - 20 ), GLRenderer::GetMaxUniformVectorsCount() );
	EXPECT_EQ( uint32_t( vertexVectors - 20 ), GLRenderer::GetMaxUniformVectorsCount() );
	EXPECT_EQ( 0u, Queries( GL_MAX_TEXTURE_SIZE ) ) << "read once per process";
	EXPECT_EQ( 0u, Queries( GL_MAX_TEXTURE_IMAGE_UNITS ) ) << "read once per process";
	EXPECT_EQ( 2u, Queries( GL_MAX_VERTEX_UNIFORM_VECTORS ) ) << "read every time";

	// The renderer's functions of the same names answer the same.
	EXPECT_EQ( GLRenderer::GetMaxTextureSize(), Renderer::GetMaxTextureSize() );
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
		ASSERT_NE( nullptr, expected ) << n.name;
		EXPECT_STREQ( expected, GLRenderer::GetGlString( n.name ) ) << n.name;
		EXPECT_STREQ( expected, Renderer::GetGlString( n.name ) ) << n.name;
	}
	for ( const char* other : { "gl_vendor", "GL_VENDOR ", "", "GL_MAX_TEXTURE_SIZE" } )
	{
		EXPECT_STREQ( "", GLRenderer::GetGlString( other ) ) << other;
	}
}

TEST( GLRendererTest, ErrorsAreReportedWithTheirPlace )
{
	REQUIRE_GL();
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
		RenderTest::LogCapture log;
		gNextError = c.error;
		GLCheckError( "file.cpp", 12 );
		EXPECT_TRUE( log.Contains( c.message ) ) << log.Text();
	}
	RenderTest::LogCapture log;
	GLCheckError( "file.cpp", 12 );
	EXPECT_EQ( "", log.Text() ) << "no error, no report";
}
