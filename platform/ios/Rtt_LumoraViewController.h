// The engine view's controller: its refresh is the frame clock. The host's run loop asks it
// for the frame rate to pace a window at and whether it is paused, and calls the view's
// DrawRect once per refresh. It keeps the runtime context handed to plug-ins, which lives as
// long as the controller (a plug-in may keep it past the game's state).
#ifndef _Rtt_LumoraViewController_H__
#define _Rtt_LumoraViewController_H__

#include "Rtt_LumoraViewPluginContext.h"

namespace Rtt
{

class LumoraView;

class LumoraViewController
{
	public:
		LumoraViewController() : fView( nullptr ), fPreferredFramesPerSecond( 30 ), fPaused( false ), fPluginContext( *this ) {}
		virtual ~LumoraViewController() {}

		LumoraViewController( const LumoraViewController& ) = delete;
		LumoraViewController& operator=( const LumoraViewController& ) = delete;

	public:
		LumoraView* GetView() const { return fView; }
		void SetView( LumoraView* view ) { fView = view; }

		int GetPreferredFramesPerSecond() const { return fPreferredFramesPerSecond; }
		void SetPreferredFramesPerSecond( int fps ) { fPreferredFramesPerSecond = fps; }

		LumoraViewPluginContext& GetPluginContext() { return fPluginContext; }

		bool IsPaused() const { return fPaused; }
		void SetPaused( bool paused ) { fPaused = paused; }

		// Layout pass (the window changed): nothing here; the application's controller
		// tells the view about the orientation.
		virtual void ViewWillLayoutSubviews() {}

		// The interface orientation the view is laid out in (1 portrait, 2 upside down,
		// 3 landscape right, 4 landscape left); the screen surface measures by it.
		virtual int InterfaceOrientation() const { return 1; }

	private:
		LumoraView* fView;
		int fPreferredFramesPerSecond;
		bool fPaused;
		LumoraViewPluginContext fPluginContext;
};

} // namespace Rtt

#endif // _Rtt_LumoraViewController_H__
