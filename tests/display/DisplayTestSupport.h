// Shared set-up of the display tests: a Runtime on a host platform (manual clock) whose
// screen surface has a chosen size, with the engine's Display made through the Runtime's
// display factory and a renderer that needs no GL context; Lua runs the engine's real
// start-up chunk, so proxies dispatch events through the engine's own Lua classes.
//
// Test objects record their notices in a shared call log.
#ifndef _DisplayTestSupport_H__
#define _DisplayTestSupport_H__

#include "Display/Rtt_Display.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Scene.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Platform/Rtt_PlatformSurface.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_Renderer.h"
#include "tests/renderer/RecordingCommandBuffer.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace DisplayTest
{

// Notices of the test objects, in call order ("name:event").
std::vector< std::string >& CallLog();

// A surface of a fixed pixel size (device, scaled and current size alike).
class TestSurface : public Rtt::PlatformSurface
{
	public:
		TestSurface( S32 w, S32 h, S32 adaptiveW = 0, S32 adaptiveH = 0 )
		: fWidth( w ), fHeight( h ), fAdaptiveWidth( adaptiveW ), fAdaptiveHeight( adaptiveH ) {}

		void SetCurrent() const override {}
		void Flush() const override {}
		S32 Width() const override { return fWidth; }
		S32 Height() const override { return fHeight; }
		S32 AdaptiveWidth() const override { return fAdaptiveWidth ? fAdaptiveWidth : fWidth; }
		S32 AdaptiveHeight() const override { return fAdaptiveHeight ? fAdaptiveHeight : fHeight; }

		S32 fWidth, fHeight, fAdaptiveWidth, fAdaptiveHeight;
};

// The host platform with a screen surface of the size set before the Runtime is made.
class TestPlatform : public Rtt::HostPlatform
{
	public:
		explicit TestPlatform( const char* resourceDir );
		Rtt::PlatformSurface* CreateScreenSurface() const override;

		S32 surfaceWidth = 320;
		S32 surfaceHeight = 480;
		S32 adaptiveWidth = 0;
		S32 adaptiveHeight = 0;
};

// A renderer without GPU that records the commands of each frame; counts swaps.
class TestRenderer : public RenderTest::RecordingRenderer
{
	public:
		void Swap() override { ++swaps; RenderTest::RecordingRenderer::Swap(); }
		// Keeps the frame's calls before executing them.
		void Render() override { lastFrame = Front().calls; RenderTest::RecordingRenderer::Render(); }
		// Stands in for the GPU's read-back: every pixel becomes readPixel.
		void CaptureFrameBuffer( Rtt::RenderingStream&, const Rtt::RenderingStream::PixelBuffer& destination,
			int32_t, int32_t, int32_t width, int32_t height ) override
		{
			readWidth = width;
			readHeight = height;
			for ( int32_t i = 0; i < width * height; i++ ) { memcpy( destination.pixels + 4 * i, readPixel, 4 ); }
		}

		std::vector< RenderTest::RecordedCall > lastFrame;
		U8 readPixel[4] = { 64, 32, 0, 128 }; // premultiplied
		int32_t readWidth = 0, readHeight = 0;

		int swaps = 0;
};

// A rectangle of w x h centred on its origin that logs its notices.
class TestShape : public Rtt::DisplayObject
{
	public:
		TestShape( const char* name, float w = 10.0f, float h = 10.0f ) : fName( name ), fWidth( w ), fHeight( h ) {}
		~TestShape() override;

		void Draw( Rtt::Renderer& ) const override { ++fDraws; }
		void GetSelfBounds( Rtt::Rect& rect ) const override { rect.InitializeCentered( 0.5f * fWidth, 0.5f * fHeight ); }
		bool HitTest( float, float ) override { return true; }
		void DidLeaveStage() override;
		void WillReturnToStage() override;
		void AddedToParent( lua_State* L, Rtt::GroupObject* parent ) override;
		void RemovedFromParent( lua_State* L, Rtt::GroupObject* parent ) override;
		void InitProxy( lua_State* L ) override;
		void FinalizeSelf( lua_State* L ) override;
		void SetV1Compatibility( bool newValue ) override;

		std::string fName;
		float fWidth, fHeight;
		mutable int fDraws = 0;
		bool fLogDestruction = false;
};

// A group that logs its child notices (and its own like TestShape).
class TestGroup : public Rtt::GroupObject
{
	public:
		TestGroup( const char* name, Rtt_Allocator* allocator = nullptr ) : Rtt::GroupObject( allocator, nullptr ), fName( name ) {}

		void InvalidateSelf( bool isNewChild ) override;
		void InvalidateChildren() override;
		void FinalizeSelf( lua_State* L ) override;
		void DidLeaveStage() override;
		void WillReturnToStage() override;

		std::string fName;
};

// Names of a group's children in order, joined by ",".
std::string ChildNames( const Rtt::GroupObject& group );

class DisplayFixture : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		// Makes the runtime and its display (surface size from fPlatform's fields).
		void MakeRuntime();

		// Runs display.Initialize with a content table built from Lua source (an
		// expression giving the table); answers Initialize's result.
		bool InitializeWith( const std::string& contentTable, int orientation = 1 );

		void Run( const std::string& source );
		std::string Eval( const std::string& expression );

		lua_State* L() const { return fRuntime->VMState(); }
		Rtt::Display& GetDisplay() const { return *static_cast< Rtt::Display* >( fRuntime->GetDisplay() ); }
		Rtt::StageObject& Stage() const { return GetDisplay().GetStage(); }

		// Inserts a new shape into group (the stage when null) and answers it.
		TestShape* AddShape( const char* name, Rtt::GroupObject* group = nullptr, float w = 10.0f, float h = 10.0f );
		TestGroup* AddGroup( const char* name, Rtt::GroupObject* group = nullptr );

		// Updates transforms, culling and preparation as a render pass does.
		void Walk();

		std::string fResourceDir;
		std::unique_ptr< TestPlatform > fPlatform;
		std::unique_ptr< Rtt::Runtime > fRuntime;
};

} // namespace DisplayTest

#endif // _DisplayTestSupport_H__
