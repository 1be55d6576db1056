// The application's view controller: the orientations the application supports (from its
// properties), its status-bar preferences, and the orientation passes it gives the view on
// layout.
#ifndef _Rtt_AppViewController_H__
#define _Rtt_AppViewController_H__

#include "Rtt_LumoraViewController.h"

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_NativeValue.h"

namespace Rtt
{

class AppViewController : public LumoraViewController
{
	public:
		explicit AppViewController( const NativeValue& info );

	public:
		// The mask of LumoraViewSupportedInterfaceOrientations (30: all four).
		int SupportedInterfaceOrientations() const;
		// The interface orientation (1 portrait, 2 upside down, 3 landscape right,
		// 4 landscape left).
		int InterfaceOrientation() const override;

		void ViewWillLayoutSubviews() override;
		void WillRotateToInterfaceOrientation( int orientation );

		bool PrefersStatusBarHidden() const { return fPrefersStatusBarHidden; }
		void SetPrefersStatusBarHidden( bool hidden ) { fPrefersStatusBarHidden = hidden; }
		S64 PreferredStatusBarStyle() const { return fPreferredStatusBarStyle; }
		void SetPreferredStatusBarStyle( S64 style ) { fPreferredStatusBarStyle = style; }
		bool PrefersHomeIndicatorAutoHidden() const { return fPrefersHomeIndicatorAutoHidden; }
		void SetPrefersHomeIndicatorAutoHidden( bool hidden ) { fPrefersHomeIndicatorAutoHidden = hidden; }
		bool IsSystemGestureDeferralEnabled() const { return fDeferSystemGestures; }
		void SetSystemGestureDeferralEnabled( bool on ) { fDeferSystemGestures = on; }
		U64 SystemGestureDeferEdges() const { return fDeferEdges; }
		void SetSystemGestureDeferEdges( U64 edges ) { fDeferEdges = edges; }
		U64 PreferredScreenEdgesDeferringSystemGestures() const { return fDeferSystemGestures ? fDeferEdges : 0; }

	private:
		NativeValue fInfo;
		bool fDeferSystemGestures;
		U64 fDeferEdges;
		bool fPrefersHomeIndicatorAutoHidden;
		bool fPrefersStatusBarHidden;
		S64 fPreferredStatusBarStyle;
};

} // namespace Rtt

#endif // _Rtt_AppViewController_H__
