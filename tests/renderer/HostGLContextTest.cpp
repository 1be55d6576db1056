// The headless EGL context helper.
#include "RenderTestSupport.h"

#include "platform/host/gl/Rtt_HostGLContext.h"

#include <gtest/gtest.h>

#include <cstring>

// A zero width must fail with a message and leave the object unusable, so MakeCurrent refuses too
// instead of binding something half built.
TEST( HostGLContextTest, RefusesAnEmptySurface )
{
	Rtt::HostGLContext context;
	EXPECT_FALSE( context.Create( 0, 16 ) );
	EXPECT_FALSE( context.IsValid() );
	EXPECT_FALSE( context.GetErrorMessage().empty() );
	EXPECT_FALSE( context.MakeCurrent() );
}

TEST( HostGLContextTest, ASecondContextComesAndGoesBesideTheFirst )
{
	REQUIRE_GL();
	{
		Rtt::HostGLContext second;
		ASSERT_TRUE( second.Create( 8, 4 ) ) << second.GetErrorMessage();
		EXPECT_EQ( 8, second.GetWidth() );
		EXPECT_EQ( 4, second.GetHeight() );
		GLint viewport[4] = { 0 };
		// GL sets the viewport from the surface when a context is first made current, so 8 proves
		// which context is active.
		glGetIntegerv( GL_VIEWPORT, viewport );
		EXPECT_EQ( 8, viewport[2] ) << "the new context is current, sized by its pbuffer";
		glClearColor( 0.f, 1.f, 0.f, 1.f );
		glClear( GL_COLOR_BUFFER_BIT );
		unsigned char rgba[4] = { 0 };
		// Pixel (7, 3) is the far corner of the 8 by 4 surface, so the clear must have covered its
		// full size.
		RenderTest::ReadPixel( 7, 3, rgba );
		EXPECT_EQ( 255, rgba[1] );
	}
	// The shared display stays initialised for the first context.
	ASSERT_TRUE( RenderTest::Context().MakeCurrent() );
	const char* renderer = reinterpret_cast<const char*>( glGetString( GL_RENDERER ) );
	ASSERT_NE( nullptr, renderer );
	EXPECT_GT( strlen( renderer ), 0u );
	EXPECT_EQ( GLenum( GL_NO_ERROR ), glGetError() );
}
