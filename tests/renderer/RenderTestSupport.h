// Shared helpers of the renderer tests: the headless GL context, log capture and a guard
// that restores the GL entry-point table after a test replaced entries.
#ifndef _RenderTestSupport_H__
#define _RenderTestSupport_H__

#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_RenderLog.h"

#include <gtest/gtest.h>

#include <string>

namespace RenderTest
{

// The process's context (64 x 64 pbuffer), created on first use and kept current.
Rtt::HostGLContext& Context();

// Fails the current test when no context could be made.
#define REQUIRE_GL() \
	do { \
		ASSERT_TRUE( RenderTest::Context().IsValid() ) << RenderTest::Context().GetErrorMessage(); \
		ASSERT_TRUE( RenderTest::Context().MakeCurrent() ); \
	} while ( 0 )

// Collects everything the renderer logs while it lives.
class LogCapture
{
	public:
		LogCapture();
		~LogCapture();

		const std::string& Text() const { return fText; }
		bool Contains( const std::string& needle ) const { return fText.find( needle ) != std::string::npos; }
		size_t Count( const std::string& needle ) const;
		void Clear() { fText.clear(); }

	private:
		static void Sink( const char* message, void* context );
		std::string fText;
};

// Saves the GL table and restores it when destroyed.
class GLTableGuard
{
	public:
		GLTableGuard() : fSaved( Rtt::GL() ) {}
		~GLTableGuard() { Rtt::GL() = fSaved; }

		const Rtt::GLEntryPoints& Original() const { return fSaved; }

	private:
		Rtt::GLEntryPoints fSaved;
};

// Reads one RGBA pixel of the bound frame buffer.
void ReadPixel( int x, int y, unsigned char out[4] );

} // namespace RenderTest

#endif // _RenderTestSupport_H__
