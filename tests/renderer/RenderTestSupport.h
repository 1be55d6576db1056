// Shared helpers of the renderer tests: the headless GL context, log capture and a guard
// that restores the GL entry-point table after a test replaced entries.
#ifndef _RenderTestSupport_H__
#define _RenderTestSupport_H__

#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_Texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// A texture whose size, format and pixels a test sets freely.
class PixelTexture : public Rtt::Texture
{
	public:
		PixelTexture( uint32_t w, uint32_t h, Format format, std::vector<uint8_t> pixels )
		:	Rtt::Texture( nullptr ), fWidth( w ), fHeight( h ), fFormat( format ), fPixels( std::move( pixels ) ), fReleases( 0 ) {}

		uint32_t GetWidth() const override { return fWidth; }
		uint32_t GetHeight() const override { return fHeight; }
		Format GetFormat() const override { return fFormat; }
		Filter GetFilter() const override { return kNearest; }
		const uint8_t* GetData() const override { return fPixels.empty() ? nullptr : fPixels.data(); }
		void ReleaseData() override { ++fReleases; }

		uint32_t fWidth, fHeight;
		Format fFormat;
		std::vector<uint8_t> fPixels;
		int fReleases;
};

// Reads one RGBA pixel of the bound frame buffer.
void ReadPixel( int x, int y, unsigned char out[4] );

// A GL renderer on the headless context with a 64 x 64 RGBA target. The GL table is
// restored and the resources a test owns go before the renderer.
class GLRendererFixture : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		template < typename T >
		T* Own( T* resource )
		{
			fOwned.emplace_back( resource );
			return resource;
		}

		// A pixel of the target (or of another frame buffer), origin at the bottom left.
		std::vector<int> Pixel( int x, int y, Rtt::FrameBufferObject* fbo = nullptr );

		Rtt::GLEntryPoints fGL;
		std::unique_ptr<Rtt::GLRenderer> fRenderer;
		std::vector<std::unique_ptr<Rtt::CPUResource>> fOwned;
		Rtt::Texture* fTarget = nullptr;
		Rtt::FrameBufferObject* fFbo = nullptr;
};

} // namespace RenderTest

#endif // _RenderTestSupport_H__
