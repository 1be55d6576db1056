/*
 * Gives the renderer tests a real GL context, a log collector and pixel readback. Context makes
 * one 64 x 64 context on its first call and hands the same one to later callers. The fixture
 * copies the GL table in SetUp, before a test can replace entries, and writes it back in TearDown.
 * LogCapture points the render log sink at itself, and its destructor clears the sink, so captures
 * should not overlap.
 */
#include "RenderTestSupport.h"

#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_TextureVolatile.h"

namespace RenderTest
{

Rtt::HostGLContext& Context()
{
	static Rtt::HostGLContext* sContext = []()
	{
		Rtt::HostGLContext* context = new Rtt::HostGLContext;
		context->Create( 64, 64 );
		return context;
	}();
	return *sContext;
}

LogCapture::LogCapture()
{
	Rtt::SetRenderLogSink( &Sink, this );
}

LogCapture::~LogCapture()
{
	Rtt::SetRenderLogSink( nullptr, nullptr );
}

void LogCapture::Sink( const char* message, void* context )
{
	static_cast<LogCapture*>( context )->fText += message;
}

size_t LogCapture::Count( const std::string& needle ) const
{
	size_t count = 0;
	// The search resumes after the whole match, so overlapping matches count once: "aa" is found
	// once in "aaa".
	for ( size_t at = fText.find( needle ); at != std::string::npos; at = fText.find( needle, at + needle.size() ) )
	{
		++count;
	}
	return count;
}

void ReadPixel( int x, int y, unsigned char out[4] )
{
	Rtt::GL().ReadPixels( x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out );
}

void GLRendererFixture::SetUp()
{
	REQUIRE_GL();
	fGL = Rtt::GL();
	fRenderer.reset( new Rtt::GLRenderer( nullptr ) );
	fRenderer->Initialize();
	fTarget = Own( new Rtt::TextureVolatile( nullptr, 64, 64, Rtt::Texture::kRGBA, Rtt::Texture::kNearest,
		Rtt::Texture::kClampToEdge, Rtt::Texture::kClampToEdge ) );
	fFbo = Own( new Rtt::FrameBufferObject( nullptr, fTarget ) );
}

void GLRendererFixture::TearDown()
{
	fOwned.clear();
	// fRenderer is still null when REQUIRE_GL ended SetUp early.
	if ( fRenderer )
	{
		fRenderer->Swap();
	}
	fRenderer.reset();
	Rtt::GL() = fGL;
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glUseProgram( 0 );
}

std::vector<int> GLRendererFixture::Pixel( int x, int y, Rtt::FrameBufferObject* fbo )
{
	fbo = fbo ? fbo : fFbo;
	glBindFramebuffer( GL_FRAMEBUFFER, static_cast<Rtt::GLFrameBufferObject*>( fbo->GetGPUResource() )->GetName() );
	// If the read writes nothing, the result is 1, 2, 3, 4, which equals none of the colours the
	// tests expect.
	unsigned char rgba[4] = { 1, 2, 3, 4 };
	ReadPixel( x, y, rgba );
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	return { rgba[0], rgba[1], rgba[2], rgba[3] };
}

} // namespace RenderTest
