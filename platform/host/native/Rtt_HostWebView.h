// The host's web view: a page of the web engine rendered off-screen and shown as a panel of
// the native layer. The web engine lives in the web module (HostWebEngine), opened when the
// first view opens, so a game without web views never loads it. Each page frame arrives as
// a BGRA buffer, which is copied into the panel's image. Navigation decisions and load
// events reach the delegate; the engine's events are iterated from the host's frame loop
// without blocking (PumpAll), and a headless run waits there, before each frame, until no
// load the game asked for is pending nor the frame that shows its settled page (each load's
// wait bounded, and each frame's), so that the page's events and pictures land on the same
// frames every run.
//
// Content: http and https, file: URLs inside the allowed folders (the game's resource
// and sandbox folders), and an HTML string without a base as about:blank. Other navigations
// are put to the delegate and then cancelled; a cancelled one leaves nothing loading.
//
// A click on the page gives it the keyboard (it becomes the native layer's text target)
// until a click lands elsewhere; the mouse wheel over it scrolls the page. Without a
// background the page's own background is transparent.
// Website data lives in the data folder given once (the sandbox's Library/).
//
// The engine aborts the process when it cannot have a descriptor it needs (to start, and to
// make a page): a page is made only while enough are free, and otherwise the view's load
// fails with "too many open files", reported at the next pump.
//
// A window run spreads the engine's first use over frames, none of which it holds: the web
// module loads on a thread of its own when the first view is made (its libraries take a
// tenth of a second), the engine starts on the frame after, and each view's page is made on
// a frame of its own; what a view is asked to do meanwhile (WhenReady) waits, in order, and
// runs on the frame after its page was made. A headless run does all of it at once, so that
// every run sees the same frames.
#ifndef _Rtt_HostWebView_H__
#define _Rtt_HostWebView_H__

#include "Rtt_HostNativeLayer.h"
#include "platform/host/modules/Rtt_HostWebEngine.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class HostWebView : public HostTextInputTarget, private HostWebPageClient
{
	public:
		class Delegate
		{
			public:
				virtual ~Delegate() {}
				// A navigation to another URL than the one opened: whether it may go on.
				virtual bool ShouldLoad( const std::string& url ) = 0;
				// A load failed: whether the view stays open.
				virtual bool DidFail( const std::string& url, const std::string& message, int code ) = 0;
				// Every navigation, before the policy decides on it (kind: a NavigationKind).
				virtual void WillNavigate( const std::string& url, int kind ) {}
				// A load finished; url is the page's current URL.
				virtual void DidFinish( const std::string& url ) {}
		};

		// Puts the variables the web engine reads in the environment (HostEnvironment): call
		// it before the process starts other threads.
		static void PrepareEnvironment();
		// Where website data is kept and which folders file: URLs may come from; set before
		// the first view opens.
		static void Configure( const std::string& dataDir, const std::vector< std::string >& fileDirs );
		// Whether the engine loads in the background (window runs); set before the first view.
		static void SetLoadsInBackground( bool background );
		// Iterates the web engine's events; with wait, first waits (at most 5 s) until no
		// open view loads or waits for its first frame.
		static void PumpAll( bool wait );
		// Whether the URL may be shown: http, https, or a file inside an allowed folder.
		static bool IsAllowedUrl( const std::string& url );
		// Whether the absolute path lies inside an allowed folder.
		static bool IsAllowedPath( const std::string& path );
		// The URL resolved against the base URL (the URL itself without a base or the engine).
		static std::string ResolveUrl( const std::string& url, const std::string& base );
		// The file: URL of an absolute path ("" without the engine).
		static std::string FileUrlOfPath( const std::string& path );

		// What started a navigation.
		enum NavigationKind
		{
			kLinkNavigation = 0,
			kFormNavigation,
			kHistoryNavigation,
			kReloadNavigation,
			kFormResubmitNavigation,
			kOtherNavigation
		};

		// Deletes every cookie of the web engine's data.
		static void DeleteCookies();

		// Ends the web engine for the rest of the process (see HostWebEngine::End): every
		// ending of a run calls it before the screen closes, through the step of the run's
		// ending (Teardown) registered when the engine starts; the end of a run that
		// returns calls it too.
		static void EndEngine();

	public:
		explicit HostWebView( Delegate& delegate );
		~HostWebView() override;

		HostWebView( const HostWebView& ) = delete;
		HostWebView& operator=( const HostWebView& ) = delete;

	public:
		// Loads the URL into a view over the frame (surface pixels); a view already open
		// only loads it. False when the web engine cannot start.
		bool Open( const std::string& url, float x, float y, float width, float height );
		// Closes the view (its page is dropped once the engine's current event is done);
		// answers whether it was open.
		bool Close();
		// Closes the view for good (the game removed it): its page is stopped, its delegate
		// hears nothing more, and what it is asked from now on does nothing.
		void Remove();
		// Runs the operation now when the engine is at hand and nothing of this view waits;
		// else once it is, after what waited before (dropped by Close and with the view).
		// Whatever reaches the engine (URL helpers included) goes through here.
		void WhenReady( std::function< void() > operation );
		bool IsOpen() const { return fOpen; }
		bool IsLoading() const { return fLoading; }

		// An HTML string shown with the base URL (relative links resolve against it); opens
		// the view over the frame like Open. Without a base the page is about:blank: an
		// origin of its own that reaches no file of the game, only what any web page reaches.
		bool OpenHtml( const std::string& html, const std::string& baseUrl, float x, float y, float width, float height );
		void Stop();
		bool CanGoBack() const;
		bool CanGoForward() const;
		// Answer whether there was a page to go to.
		bool GoBack();
		bool GoForward();
		void Reload();

		void SetHasBackground( bool has );
		bool HasBackground() const { return fHasBackground; }
		HostNativePanel& GetPanel() { return fPanel; }

	public:
		// HostTextInputTarget: keys and text go to the page.
		void InsertText( const char* text ) override;
		void KeyDown( int code, const char* characters ) override { KeyPress( code, characters, false, false ); }
		void KeyPress( int code, const char* characters, bool shift, bool control ) override;
		void PointerBegan( const HostNativePanel* panel ) override;
		bool TakesInput() const override { return fPanel.IsShown(); }

	private:
		// HostWebPageClient: what the page reports.
		void DidExportFrame( const U8* bgra, int width, int height, int stride ) override;
		bool DecideNavigation( const std::string& url ) override;
		void WillNavigate( const std::string& url, int kind ) override { fDelegate.WillNavigate( url, kind ); }
		void DidChangeLoad( bool started, bool finished ) override;
		void DidSettle() override;
		void DidFailLoad( const std::string& url, const std::string& message, int code, bool refused ) override;
		// The policy refused the view's own load: nothing loads any more.
		void DidRefuseLoad();
		// A load the view asks the engine for; the last one asked for wins over those
		// still undecided.
		void NoteOwnLoad( const std::string& url );

	private:
		void DropEngine();
		// Makes the engine's view when needed and shows the panel over the frame. Without
		// the descriptors the engine needs, nothing is made and the load of url is to be
		// reported as failed.
		bool Prepare( const std::string& url, float x, float y, float width, float height );
		// Makes the page (reported when it cannot be made).
		bool MakePage( float width, float height );
		// Lays the page out again when the panel's size in pixels changed (a resized window,
		// a new width or height), so that it is never stretched.
		void FollowPanelSize();
		// A point of the panel (pixels) as a point of the page.
		void ToPage( float px, float py, int& x, int& y ) const;
		// Runs what waits for the engine; true when a page was made (the rest waits a frame).
		static bool RunPending();
		// Reports the loads that could not start (Prepare) to their views' delegates.
		static void ReportFailures();
		// After a key, a headless run waits a moment for what it does on the page.
		void DidSendKey( bool sent );

	private:
		Delegate& fDelegate;
		HostNativePanel fPanel;
		HostWebPage* fEngine;
		std::deque< std::function< void() > > fPending; // waiting for the engine (WhenReady)
		std::deque< std::string > fFailures; // loads that could not start, reported at the next pump
		std::string fCurrentUrl;
		std::vector< std::string > fOwnLoads; // asked of the engine and not yet decided, in order
		static const size_t kOwnLoadsKept = 8;
		bool fOpen;
		bool fLoading;
		bool fAwaitingFrame;
		bool fSettled; // the finished load's page settled (DidSettle)
		bool fFramedSinceFinish; // a frame of the page came since the load's end
		bool fHasBackground;
		int fPageWidth; // the size the page is laid out at (pixels)
		int fPageHeight;
		std::vector< U8 > fImage;
		// After a click, a headless run waits this long for the page's navigation.
		std::chrono::steady_clock::time_point fClickWaitUntil;
		// A headless run waits for a page's load until this time. The game's loads (a
		// request, a string, back, forward, reload, a click or key that navigates) start a
		// wait of their own, whose clock starts when the pump first sees it (fWaitStarts): a
		// slow start of the web engine's processes is waited for. Navigations the page starts
		// by itself are waited for only within that time, which they never renew; a page that
		// never loads holds the run once, not at every frame.
		std::chrono::steady_clock::time_point fLoadWaitUntil;
		bool fWaitStarts;
		bool fRemoved; // Remove: the view opens nothing more
		// A load the game asks for from here on: a headless run waits for it, a wait of its own.
		void AwaitLoad();
		// Whether the wait for the load under way ran out.
		bool LoadWaitRanOut() const;
		// When a finished load is taken as shown without a frame after it settled: a moment
		// after it settled, or a while after its end when it does not settle (unset while
		// it loads).
		std::chrono::steady_clock::time_point fShownBy;
};

} // namespace Rtt

#endif // _Rtt_HostWebView_H__
