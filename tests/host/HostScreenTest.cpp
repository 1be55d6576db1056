// The host screen with a runtime and its display in-process: frames in which nothing changed
// present nothing, released resources go after four to eight frames, a zero size keeps the
// last valid one, and bitmaps come from the host's image files.
#include "Archive/Rtt_ArchiveTool.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LuaChunk.h"
#include "Lua/Rtt_LuaContext.h"
#include "Rtt_HostPlatform.h"
#include "Rtt_HostScreen.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_Runtime.h"
#include "Platform/Rtt_PlatformSurface.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"
#include "renderer/Rtt_CPUResource.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Rtt;

// A resource that reports its deletion.
class WatchedResource : public CPUResource
{
	public:
		WatchedResource( Rtt_Allocator* allocator, bool& deleted ) : CPUResource( allocator ), fDeleted( deleted ) {}
		~WatchedResource() override { fDeleted = true; }
		ResourceType GetType() const override { return kUniform; }

	private:
		bool& fDeleted;
};

class HostScreenGame : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-screen-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
			LuaContext::ResetRegistrations();
			EmbeddedChunks::RegisterModules();
		}

		void TearDown() override
		{
			if ( fRuntime ) { fScreen.MakeCurrent(); }
			fRuntime.reset();
			fPlatform.reset();
			Runtime::SetDisplayFactory( nullptr );
			fScreen.Close();
			LuaContext::ResetRegistrations();
			std::string command = "rm -rf '" + fDir + "'";
			if ( 0 != system( command.c_str() ) ) {}
		}

		// A bundle with main.lu compiled from source, run on a width x height headless screen
		// up to the end of its first frame.
		void Start( const std::string& source, int width = 32, int height = 32 )
		{
			std::vector< unsigned char > chunk;
			LuaChunk::Result compiled = LuaChunk::Compile( source.data(), source.size(), "@main.lua", false, chunk );
			ASSERT_TRUE( compiled.ok ) << compiled.message;
			std::string main = fDir + "/main.lu";
			std::ofstream( main, std::ios::binary ).write( (const char*)chunk.data(), (std::streamsize)chunk.size() );
			const char* paths[] = { main.c_str() };
			std::string archive = fDir + "/resource.lumora-archive";
			ASSERT_TRUE( WriteResourceArchive( archive.c_str(), 1, paths ) );

			ASSERT_TRUE( fScreen.Open( HostScreen::kHeadless, width, height ) ) << fScreen.GetErrorMessage();
			fPlatform.reset( new HostPlatform( fDir.c_str(), nullptr, HostClock::kManualClock ) );
			fPlatform->SetScreen( &fScreen );
			Runtime::SetDisplayFactory( &Display::New );
			fRuntime.reset( new Runtime( *fPlatform ) );
			fRuntime->SetDelegate( &fDelegate );
			ASSERT_EQ( 0, fRuntime->LoadApplication( Runtime::LoadParameters() ) );
			fRuntime->BeginRunLoop();
			ASSERT_NE( nullptr, fRuntime->GetDisplay() );
		}

		Display& GetDisplay() const { return *static_cast< Display* >( fRuntime->GetDisplay() ); }

		void NextFrame()
		{
			fPlatform->GetClock().SetTicks( fPlatform->GetClock().Now() + HostClock::MillisecondsToTicks( 1000.0 / 30 ) );
			fRuntime->ProcessFrame();
		}

		std::string fDir;
		HostScreen fScreen;
		std::unique_ptr< HostPlatform > fPlatform;
		MRuntimeDelegate fDelegate;
		std::unique_ptr< Runtime > fRuntime;
};

// The first frame is drawn; later frames present again only after an invalidation, or every
// frame in the forced draw mode.
TEST_F( HostScreenGame, FramesWithoutChangesPresentNothing )
{
	Start( "local frames = 0\nRuntime:addEventListener( 'enterFrame', function() frames = frames + 1 end )\n" );
	EXPECT_EQ( 1u, fScreen.GetPresentCount() );
	for ( int i = 0; i < 5; i++ ) { NextFrame(); }
	EXPECT_EQ( 1u, fScreen.GetPresentCount() ) << "nothing changed";

	GetDisplay().Invalidate();
	NextFrame();
	EXPECT_EQ( 2u, fScreen.GetPresentCount() ) << "an invalidated frame is drawn once";
	NextFrame();
	EXPECT_EQ( 2u, fScreen.GetPresentCount() );

	GetDisplay().SetDrawMode( Display::kForceRender );
	for ( int i = 0; i < 3; i++ ) { NextFrame(); }
	EXPECT_EQ( 5u, fScreen.GetPresentCount() ) << "forced drawing presents every frame";
}

// A released resource is deleted four to eight frames later, never in its own frame, wherever
// in the four-frame cycle it was queued.
TEST_F( HostScreenGame, ReleasedResourcesGoAfterFourToEightFrames )
{
	Start( "" );
	for ( int offset = 0; offset < 4; offset++ )
	{
		SCOPED_TRACE( offset );
		bool deleted = false;
		GetDisplay().QueueRelease( new WatchedResource( fPlatform->GetAllocator(), deleted ) );
		int frames = 0;
		while ( ! deleted && frames < 20 )
		{
			NextFrame();
			++frames;
			if ( frames < 4 ) { EXPECT_FALSE( deleted ) << "deleted after " << frames << " frames"; }
		}
		EXPECT_TRUE( deleted );
		EXPECT_LE( frames, 8 );
		for ( int i = 0; i <= offset; i++ ) { NextFrame(); } // another place in the cycle
	}
}

// A size of zero (a minimised window) keeps the last valid size, so the content scale stays
// finite and frames still draw; a real new size rescales.
TEST_F( HostScreenGame, ZeroSizeKeepsTheLastValidScale )
{
	Start( "", 40, 60 );
	Display& display = GetDisplay();
	float sx = display.ContentScaleX(), sy = display.ContentScaleY();
	struct Case { int w, h; } zeroes[] = { { 0, 0 }, { 0, 60 }, { 40, -1 } };
	for ( const Case& c : zeroes )
	{
		SCOPED_TRACE( c.w );
		EXPECT_FALSE( fScreen.Resize( c.w, c.h ) );
		EXPECT_EQ( 40, fScreen.GetWidth() );
		EXPECT_EQ( 60, fScreen.GetHeight() );
		display.WindowSizeChanged();
		display.Invalidate();
		U32 presents = fScreen.GetPresentCount();
		NextFrame();
		EXPECT_EQ( presents + 1, fScreen.GetPresentCount() );
		EXPECT_TRUE( std::isfinite( display.ContentScaleX() ) && std::isfinite( display.ContentScaleY() ) );
		EXPECT_FLOAT_EQ( sx, display.ContentScaleX() );
		EXPECT_FLOAT_EQ( sy, display.ContentScaleY() );
	}

	EXPECT_TRUE( fScreen.Resize( 80, 120 ) );
	display.WindowSizeChanged();
	NextFrame();
	std::vector< U8 > rgba;
	int w = 0, h = 0;
	ASSERT_TRUE( fScreen.ReadFrame( rgba, w, h ) );
	EXPECT_EQ( 80, w );
	EXPECT_EQ( 120, h );
}

TEST( HostScreen, OpeningRefusesEmptySizes )
{
	HostScreen screen;
	struct Case { int w, h; } cases[] = { { 0, 0 }, { 10, 0 }, { -1, 10 } };
	for ( const Case& c : cases )
	{
		EXPECT_FALSE( screen.Open( HostScreen::kHeadless, c.w, c.h ) );
		EXPECT_FALSE( screen.IsOpen() );
		EXPECT_FALSE( screen.GetErrorMessage().empty() );
	}
}

// Bitmaps are the host's decoded image files; unreadable files give none.
TEST_F( HostScreenGame, PlatformBitmapsComeFromImageFiles )
{
	Start( "", 16, 16 );
	std::vector< U8 > pixels( 4 * 6 * 4, 200 );
	std::string png = fDir + "/small.png";
	ASSERT_TRUE( HostImage::WritePNG( png.c_str(), 6, 4, pixels.data(), 0, false ).ok );
	std::string junk = fDir + "/junk.png";
	std::ofstream( junk ) << "not an image";

	std::unique_ptr< BitmapSource > bitmap( fPlatform->CreateBitmap( nullptr, png.c_str(), false ) );
	ASSERT_NE( nullptr, bitmap );
	EXPECT_EQ( 6u, bitmap->Width() );
	EXPECT_EQ( 4u, bitmap->Height() );
	EXPECT_EQ( nullptr, std::unique_ptr< BitmapSource >( fPlatform->CreateBitmap( nullptr, junk.c_str(), false ) ) );
	std::string missing = fDir + "/missing.png";
	EXPECT_EQ( nullptr, std::unique_ptr< BitmapSource >( fPlatform->CreateBitmap( nullptr, missing.c_str(), true ) ) );
}

// A surface of a given size, the parent of offscreen surfaces.
class SizedSurface : public PlatformSurface
{
	public:
		SizedSurface( S32 width, S32 height ) : fWidth( width ), fHeight( height ) {}
		void SetCurrent() const override {}
		void Flush() const override {}
		S32 Width() const override { return fWidth; }
		S32 Height() const override { return fHeight; }

	private:
		S32 fWidth, fHeight;
};

// The colour of the pixel at (x, y) of the bound frame buffer, as "r,g,b,a".
std::string
PixelAt( int x, int y )
{
	U8 p[4] = {};
	glReadPixels( x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p );
	return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] ) + "," + std::to_string( p[3] );
}

// An offscreen surface takes its parent's size and draws into a frame buffer of its own,
// whose texture's sides are powers of two; making it leaves the screen's frame buffer bound.
// Parents larger than 3379 pixels on a side, or empty, give none.
TEST_F( HostScreenGame, OffscreenSurfacesDrawIntoTheirOwnFrameBuffer )
{
	ASSERT_TRUE( fScreen.Open( HostScreen::kHeadless, 16, 16 ) ) << fScreen.GetErrorMessage();
	fPlatform.reset( new HostPlatform( fDir.c_str(), nullptr, HostClock::kManualClock ) );
	glClearColor( 1, 0, 0, 1 );
	glClear( GL_COLOR_BUFFER_BIT );
	GLint screen = -1;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &screen );

	std::unique_ptr< PlatformSurface > surface( fPlatform->CreateOffscreenSurface( SizedSurface( 100, 60 ) ) );
	ASSERT_NE( nullptr, surface );
	EXPECT_EQ( 100, surface->Width() );
	EXPECT_EQ( 60, surface->Height() );
	GLint bound = -1;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &bound );
	EXPECT_EQ( screen, bound ) << "making it keeps the binding";

	surface->SetCurrent();
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &bound );
	EXPECT_NE( screen, bound );
	glClearColor( 0, 1, 0, 1 );
	glClear( GL_COLOR_BUFFER_BIT );
	surface->Flush();
	EXPECT_EQ( "0,255,0,255", PixelAt( 10, 10 ) );
	EXPECT_EQ( "0,255,0,255", PixelAt( 127, 63 ) ) << "the texture is 128 x 64";
	glBindFramebuffer( GL_FRAMEBUFFER, (GLuint)screen );
	EXPECT_EQ( "255,0,0,255", PixelAt( 10, 10 ) ) << "the screen kept its pixels";

	struct Case { S32 w, h; bool made; };
	const Case cases[] = { { 3379, 2, true }, { 3380, 2, false }, { 2, 3380, false }, { 0, 10, false }, { 10, -1, false } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::to_string( c.w ) + " x " + std::to_string( c.h ) );
		std::unique_ptr< PlatformSurface > other( fPlatform->CreateOffscreenSurface( SizedSurface( c.w, c.h ) ) );
		EXPECT_EQ( c.made, nullptr != other );
	}
	EXPECT_EQ( (GLenum)GL_NO_ERROR, glGetError() );
}

} // namespace
