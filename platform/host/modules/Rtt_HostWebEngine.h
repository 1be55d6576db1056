// The interface of the web module (liblumora_web.so, opened on first use through
// HostModule): the web engine's pages, driven by HostWebView. The module holds every call
// into the web engine and its toolkit, so a game that shows no web page never loads them.
// Its entry "LumoraModule_web" answers the one HostWebEngine of the process. The module
// reaches the engine only through the HostWebPageClient each page is given.
#ifndef _Rtt_HostWebEngine_H__
#define _Rtt_HostWebEngine_H__

#include <string>

namespace Rtt
{

// What a page reports; called on the main thread while the engine iterates.
class HostWebPageClient
{
	public:
		virtual ~HostWebPageClient() {}
		// A page frame: premultiplied BGRA rows.
		virtual void DidExportFrame( const unsigned char* bgra, int width, int height, int stride ) = 0;
		// Every navigation, before the policy decides on it (kind: a HostWebView::NavigationKind).
		virtual void WillNavigate( const std::string& url, int kind ) = 0;
		// Whether the navigation may go on (asked unless the page was detached meanwhile).
		virtual bool DecideNavigation( const std::string& url ) = 0;
		virtual void DidChangeLoad( bool started, bool finished ) = 0;
		// After a finished load, the page has drawn what it loaded (its pictures decoded, two
		// of its rendering updates since): the frame that shows it comes next, if anything
		// changed. Never reported for a load that another one followed.
		virtual void DidSettle() = 0;
		// A load failed; refused: the policy had refused it.
		virtual void DidFailLoad( const std::string& url, const std::string& message, int code, bool refused ) = 0;
};

// One view of a page, rendered off-screen.
class HostWebPage
{
	public:
		enum PointerPhase { kPointerMoved = 0, kPointerDown, kPointerUp };

	public:
		virtual ~HostWebPage() {}
		// The client is called no more (the page is freed later, outside the engine's callbacks).
		virtual void Detach() = 0;
		virtual void LoadUrl( const std::string& url ) = 0;
		virtual void LoadHtml( const std::string& html, const std::string& baseUrl ) = 0;
		virtual void Stop() = 0;
		virtual bool CanGoBack() const = 0;
		virtual bool CanGoForward() const = 0;
		virtual void GoBack() = 0;
		virtual void GoForward() = 0;
		virtual void Reload() = 0;
		// The page's current URL ("" when none).
		virtual std::string Url() const = 0;
		// Without a background the page draws over a transparent base.
		virtual void SetHasBackground( bool has ) = 0;
		// Lays the page out at a new size (pixels); its frames come at that size from then on.
		virtual void Resize( int width, int height ) = 0;
		// The primary button at a point of the page (pixels).
		virtual void Pointer( PointerPhase phase, int x, int y ) = 0;
		// The wheel at a point: notches, positive towards the end of the page.
		virtual void Scroll( int x, int y, float notchesX, float notchesY ) = 0;
		// A key (a keyboard usage code) with the text it types; answers whether it reached the page.
		virtual bool KeyPress( int code, const char* characters, bool shift, bool control ) = 0;
		// Each character as the key that types it; answers whether any reached the page.
		virtual bool InsertText( const char* text ) = 0;
};

class HostWebEngine
{
	public:
		// Starts the engine once per process; website data and caches go under dataDir
		// (none when empty). Later calls answer the first one's result.
		virtual bool Start( const std::string& dataDir ) = 0;
		// A view of the size (pixels); null when it cannot be made.
		virtual HostWebPage* NewPage( HostWebPageClient& client, int width, int height ) = 0;
		// Dispatches a share of the engine's pending events (bounded in count and time)
		// without blocking; what is left waits for the next call.
		virtual void Iterate() = 0;
		virtual void DeleteCookies() = 0;
		// Stops the engine for good: its thread ends (waited for a bounded time), the calls
		// still queued for it are dropped, a navigation waiting for its answer is refused, and
		// no page reports anything more. Called before the screen closes on every ending.
		virtual void End() = 0;

		// URL helpers: the lower-cased scheme ("" when none); a file: URL's path ("" when it
		// is none); a path as a file: URL; a URL resolved against a base URL.
		virtual std::string SchemeOf( const std::string& url ) = 0;
		virtual std::string PathOfFileUrl( const std::string& url ) = 0;
		virtual std::string FileUrlOfPath( const std::string& path ) = 0;
		virtual std::string Resolve( const std::string& url, const std::string& base ) = 0;

	protected:
		~HostWebEngine() {}
};

// The module's entry.
typedef HostWebEngine* ( *HostWebEngineEntry )();

} // namespace Rtt

#endif // _Rtt_HostWebEngine_H__
