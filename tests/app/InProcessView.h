// A fixture for tests that run the engine view in this process on a headless screen: the
// engine's Lua modules and display are registered for the test and let go after it.
#ifndef _InProcessView_H__
#define _InProcessView_H__

#include "ProgramRunner.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Rtt_HostScreen.h"
#include "Rtt_LumoraView.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>

#include <string>

class InProcessView : public ProgramRunner::LumoraProgram
{
	protected:
		explicit InProcessView( int width = 32, int height = 32 ) : fWidth( width ), fHeight( height ) {}

		void SetUp() override
		{
			LumoraProgram::SetUp();
			ASSERT_TRUE( fScreen.Open( Rtt::HostScreen::kHeadless, fWidth, fHeight ) ) << fScreen.GetErrorMessage();
			// The engine's Lua side (the Runtime object and its events).
			Rtt::EmbeddedChunks::RegisterModules();
			Rtt::Runtime::SetDisplayFactory( &Rtt::Display::New );
		}

		void TearDown() override
		{
			Rtt::Runtime::SetDisplayFactory( nullptr );
			LumoraProgram::TearDown();
		}

		// A view's platform on the game folder dir, with a sandbox of its own and the clock
		// stepped by the test.
		Rtt::LumoraView::PlatformSettings Settings( const std::string& dir, const char* appId,
			const std::string& sandbox = "sandbox" ) const
		{
			Rtt::LumoraView::PlatformSettings settings;
			settings.resourceDir = dir;
			settings.sandboxDir = Path( sandbox );
			settings.appId = appId;
			settings.manualClock = true;
			return settings;
		}

		Rtt::HostScreen fScreen;

	private:
		int fWidth, fHeight;
};

#endif // _InProcessView_H__
