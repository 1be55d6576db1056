#include "Rtt_HostWebView.h"

#include "Core/Rtt_Teardown.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "platform/host/process/Rtt_HostThreadStarter.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "platform/host/Rtt_HostModule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// How long a headless run waits for a page that does not finish loading: 30 seconds, or for
// tests only the whole number of seconds below that LUMORA_TEST_PAGE_WAIT_SECONDS names, so
// that a test of a page that never loads does not wait half a minute. Read as the program
// starts.
int
PageWaitSeconds()
{
	const char* lowered = getenv( "LUMORA_TEST_PAGE_WAIT_SECONDS" );
	const long long seconds = lowered ? atoll( lowered ) : 0;
	return seconds > 0 && seconds < 30 ? (int)seconds : 30;
}

const int sPageWaitSeconds = PageWaitSeconds();

struct WebState
{
	bool ready = false;
	// Loading in the background (a window run): the loader thread opens the module; the
	// frame after it did, the engine starts; from the frame after that on, it is at hand.
	bool background = false;
	HostStartedThread* loader = nullptr; // never freed: it may still load at the process's end
	std::atomic< bool > loaded{ false };
	bool started = false;
	bool atHand = false;
	std::string dataDir;
	std::vector< std::string > fileDirs;
	std::vector< HostWebView* > views;
	// Pages of closed views. One may be inside its own callback (the engine's events run in
	// PumpAll): they are freed once the engine returned.
	std::vector< HostWebPage* > retired;
	bool iterating = false;
	bool ended = false; // EndEngine: no engine from here on
};

WebState&
State()
{
	static WebState sState;
	return sState;
}

void
FreeRetiredPages()
{
	WebState& state = State();
	if ( state.iterating ) { return; }
	for ( HostWebPage* page : state.retired ) { delete page; }
	state.retired.clear();
}

// The web module's engine, opened on first use; null (reported once) when it is missing.
HostWebEngine*
Engine()
{
	static HostWebEngine* sEngine = nullptr;
	static bool sTried = false;
	if ( ! sTried )
	{
		sTried = true;
		std::string error;
		HostWebEngineEntry entry = reinterpret_cast< HostWebEngineEntry >( HostModule::Entry( "web", error ) );
		sEngine = entry ? entry() : nullptr;
		if ( ! sEngine ) { fprintf( stderr, "lumora: the web engine cannot start: %s\n", error.c_str() ); }
	}
	return sEngine;
}

// Descriptors the web engine takes in this process, which it cannot do without (it aborts
// when one is refused): to start (its thread's wake-ups, the server of its frames' buffers,
// its processes' connections), and for a page with its first loads. Measured, with room to
// spare for what the game's other threads open meanwhile.
const int kEngineStartDescriptors = 48;
const int kPageDescriptors = 24;

// Whether at least count descriptors are free below the process's limit. The kernel hands
// out the lowest free numbers, so the scan stops after the open ones below the count-th free
// one (the game's leaked files, at most), whatever the limit.
bool
HasFreeDescriptors( int count )
{
	struct rlimit limit;
	if ( 0 != getrlimit( RLIMIT_NOFILE, &limit ) || RLIM_INFINITY == limit.rlim_cur ) { return true; }
	const int end = (int)std::min< rlim_t >( limit.rlim_cur, INT_MAX );
	int found = 0;
	for ( int fd = 0; fd < end; ++fd )
	{
		if ( fcntl( fd, F_GETFD ) < 0 && EBADF == errno && ++found >= count ) { return true; }
	}
	return false;
}

// The descriptors a new page needs (and the engine's, before it started).
int
DescriptorsForPage()
{
	return kPageDescriptors + ( State().ready ? 0 : kEngineStartDescriptors );
}

bool
HasDescriptorsForPage()
{
	return HasFreeDescriptors( DescriptorsForPage() );
}

// The engine starts once per process.
bool
StartEngine()
{
	WebState& state = State();
	if ( state.ended ) { return false; }
	HostWebEngine* engine = Engine();
	if ( ! engine ) { return false; }
	if ( ! state.ready )
	{
		// Not tried without the descriptors it needs: once the game closed some, a later
		// view starts it (the view that asked reports it, see Prepare).
		if ( ! HasDescriptorsForPage() ) { return false; }
		// What the engine's processes keep outside the data manager's folders (salts,
		// storage) goes to the game's Library as well: nothing else is writable. These
		// values replace those PrepareEnvironment put in place.
		if ( ! state.dataDir.empty() )
		{
			HostEnvironment::Set( "XDG_DATA_HOME", state.dataDir + "/WebKit/Data" );
			HostEnvironment::Set( "XDG_CACHE_HOME", state.dataDir + "/Caches/WebKit" );
		}
		// Started from a starter's thread: the engine's thread, and the processes it starts
		// (which read their own /proc entries), are confined as the process is, not as the
		// game's own thread.
		HostThreadStarter::RunAndWait( [engine, &state]() { state.ready = engine->Start( state.dataDir ); } );
		if ( ! state.ready ) { fprintf( stderr, "lumora: the web engine cannot start\n" ); }
		// Every ending of the run ends it first (a Lua panic, os.exit from a listener).
		else { Teardown::Add( Teardown::kWebEngine, []( int& ) { HostWebView::EndEngine(); } ); }
	}
	return state.ready;
}

// Opens the web module on a thread of its own (once); HostModule keeps it for Engine().
void
BeginLoading()
{
	WebState& state = State();
	if ( state.loader ) { return; }
	state.loader = new HostStartedThread( HostThreadStarter::Start( [&state]()
	{
		std::string error; // Engine() reports it, on the main thread
		HostModule::Entry( "web", error );
		state.loaded.store( true );
	} ) );
}

// Whether the view still exists (a listener or an operation may have freed it).
bool
IsRegistered( const HostWebView* view )
{
	const std::vector< HostWebView* >& views = State().views;
	return views.end() != std::find( views.begin(), views.end(), view );
}

// Whether what reaches the engine may run now.
bool
EngineAtHand()
{
	return ! State().background || State().atHand;
}

// Where an HTML string without a base is shown: an empty page of an origin of its own.
const char kBlankPage[] = "about:blank";

// The URL without its "#" part.
std::string
PageOf( const std::string& url )
{
	return url.substr( 0, url.find( '#' ) );
}

} // namespace

void
HostWebView::PrepareEnvironment()
{
	HostEnvironment::Set( "NO_AT_BRIDGE", "1", false ); // no accessibility bus on a game's host
	// The engine's folders, set when it starts (StartEngine); until then the values their
	// readers take when they are missing.
	const char* home = getenv( "HOME" );
	if ( home && '/' == home[0] )
	{
		HostEnvironment::Reserve( "XDG_DATA_HOME", std::string( home ) + "/.local/share" );
		HostEnvironment::Reserve( "XDG_CACHE_HOME", std::string( home ) + "/.cache" );
	}
}

void
HostWebView::Configure( const std::string& dataDir, const std::vector< std::string >& fileDirs )
{
	State().dataDir = dataDir;
	State().fileDirs = fileDirs;
}

bool
HostWebView::IsAllowedUrl( const std::string& url )
{
	HostWebEngine* engine = Engine();
	if ( ! engine ) { return false; }
	std::string s = engine->SchemeOf( url );
	if ( "http" == s || "https" == s ) { return true; }
	if ( "file" != s ) { return false; }
	return IsAllowedPath( engine->PathOfFileUrl( url ) );
}

std::string
HostWebView::ResolveUrl( const std::string& url, const std::string& base )
{
	HostWebEngine* engine = base.empty() ? nullptr : Engine();
	return engine ? engine->Resolve( url, base ) : url;
}

std::string
HostWebView::FileUrlOfPath( const std::string& path )
{
	HostWebEngine* engine = Engine();
	return engine ? engine->FileUrlOfPath( path ) : std::string();
}

bool
HostWebView::IsAllowedPath( const std::string& path )
{
	if ( path.empty() || '/' != path[0] || std::string::npos != path.find( "/../" )
		|| ( path.size() >= 3 && 0 == path.compare( path.size() - 3, 3, "/.." ) ) )
	{
		return false;
	}
	for ( const std::string& dir : State().fileDirs )
	{
		if ( dir.empty() ) { continue; }
		std::string prefix = dir.back() == '/' ? dir : dir + "/";
		if ( 0 == path.compare( 0, prefix.size(), prefix ) || path == dir ) { return true; }
	}
	return false;
}

void
HostWebView::SetLoadsInBackground( bool background )
{
	State().background = background;
}

void
HostWebView::PumpAll( bool wait )
{
	WebState& state = State();
	if ( state.ended ) { return; }
	ReportFailures();
	if ( state.background )
	{
		if ( ! state.atHand )
		{
			if ( ! state.loaded.load() ) { return; }
			if ( ! state.started )
			{
				// Starting takes several milliseconds: a frame of its own. A module that
				// could not load is reported here.
				state.loader->Join();
				state.started = true;
				StartEngine();
				return;
			}
			state.atHand = true;
		}
		// A page's making takes about ten milliseconds as well: the frames that make one
		// run nothing more of the web.
		if ( RunPending() ) { return; }
	}
	if ( ! state.ready ) { return; }
	const auto kPageWait = std::chrono::seconds( sPageWaitSeconds );
	auto busy = [&state, kPageWait]()
	{
		const auto now = std::chrono::steady_clock::now();
		bool waiting = false;
		for ( HostWebView* view : state.views )
		{
			// A finished load is shown once the page settled and a frame came after, or a
			// moment after it settled (nothing changed), or a while after its end when it does
			// not settle; nothing is said.
			if ( view->fAwaitingFrame && ! view->fLoading && view->fShownBy != std::chrono::steady_clock::time_point()
				&& now >= view->fShownBy )
			{
				view->fAwaitingFrame = false;
			}
			// A load the game asked for: its wait's clock starts when the pump first sees it
			// (a slow start of the engine's processes is waited for).
			if ( view->fWaitStarts )
			{
				view->fWaitStarts = false;
				view->fLoadWaitUntil = now + kPageWait;
			}
			const bool loading = view->fOpen && ( view->fLoading || view->fAwaitingFrame );
			if ( loading && now < view->fLoadWaitUntil ) { waiting = true; }
			else if ( loading && view->fAwaitingFrame )
			{
				fprintf( stderr, "lumora: the web page did not finish loading within %d second%s\n", sPageWaitSeconds,
					1 == sPageWaitSeconds ? "" : "s" );
				view->fAwaitingFrame = false;
			}
			if ( view->fOpen && now < view->fClickWaitUntil ) { waiting = true; }
		}
		return waiting;
	};
	HostWebEngine* engine = Engine();
	// The frame's own bound: however its pages' waits go, it waits no longer than one page's.
	const auto frameEnd = std::chrono::steady_clock::now() + kPageWait;
	for ( ;; )
	{
		state.iterating = true;
		engine->Iterate();
		state.iterating = false;
		FreeRetiredPages();
		// An ending signal ends the run at this frame's edge: nothing more is waited for.
		if ( ! wait || HostServices::HasDeferredSignal() || ! busy() || std::chrono::steady_clock::now() >= frameEnd ) { break; }
		// Never blocks: the page's process may be gone without a word.
		usleep( 1000 );
	}
}

void
HostWebView::ReportFailures()
{
	WebState& state = State();
	if ( state.views.end() == std::find_if( state.views.begin(), state.views.end(),
			[]( const HostWebView* view ) { return ! view->fFailures.empty(); } ) )
	{
		return;
	}
	// A listener may close or free its view: each view is looked up again before each report.
	const std::vector< HostWebView* > views = state.views;
	for ( HostWebView* view : views )
	{
		while ( IsRegistered( view ) && ! view->fFailures.empty() )
		{
			const std::string url = std::move( view->fFailures.front() );
			view->fFailures.pop_front();
			if ( ! view->fRemoved ) { view->fDelegate.DidFail( url, strerror( EMFILE ), EMFILE ); }
		}
	}
}

bool
HostWebView::RunPending()
{
	WebState& state = State();
	if ( state.views.end() == std::find_if( state.views.begin(), state.views.end(),
			[]( const HostWebView* view ) { return ! view->fPending.empty(); } ) )
	{
		return false; // the usual frame: nothing waits, nothing is copied
	}
	// An operation may close or free its view (a listener): each view is looked up again
	// before each of its operations.
	const std::vector< HostWebView* > views = state.views;
	for ( HostWebView* view : views )
	{
		while ( IsRegistered( view ) && ! view->fPending.empty() )
		{
			// The page of a view that has a size is made ahead (one without waits for its open).
			HostNativePanel& panel = view->fPanel;
			if ( ! view->fEngine && state.ready && panel.GetWidth() >= 1.0f && panel.GetHeight() >= 1.0f
				&& view->MakePage( panel.GetWidth(), panel.GetHeight() ) )
			{
				return true;
			}
			std::function< void() > operation = std::move( view->fPending.front() );
			view->fPending.pop_front();
			operation();
		}
	}
	return false;
}

bool
HostWebView::MakePage( float width, float height )
{
	// A page the engine could not connect would end the run: none without its descriptors.
	if ( ! HasDescriptorsForPage() ) { return false; }
	fPageWidth = std::max( 1, (int)std::lround( width ) );
	fPageHeight = std::max( 1, (int)std::lround( height ) );
	fEngine = Engine()->NewPage( *this, fPageWidth, fPageHeight );
	if ( ! fEngine )
	{
		fprintf( stderr, "lumora: the web view cannot be made\n" );
		return false;
	}
	fEngine->SetHasBackground( fHasBackground );
	return true;
}

HostWebView::HostWebView( Delegate& delegate )
:	fDelegate( delegate ),
	fPanel(),
	fEngine( nullptr ),
	fPending(),
	fFailures(),
	fCurrentUrl(),
	fOwnLoads(),
	fOpen( false ),
	fLoading( false ),
	fAwaitingFrame( false ),
	fSettled( false ),
	fFramedSinceFinish( false ),
	fHasBackground( true ),
	fPageWidth( 0 ),
	fPageHeight( 0 ),
	fImage(),
	fClickWaitUntil(),
	fLoadWaitUntil(),
	fWaitStarts( false ),
	fRemoved( false ),
	fShownBy()
{
	fPanel.SetHidden( true );
	fPanel.SetBackground( 1.0f, 1.0f, 1.0f, 1.0f );
	// Before each drawing: the page follows the panel's size.
	fPanel.SetRefresh( [this]() { FollowPanelSize(); } );
	State().views.push_back( this );
	// A view is made a frame or more before its first page, often: a head start.
	if ( State().background ) { BeginLoading(); }
}

void
HostWebView::WhenReady( std::function< void() > operation )
{
	if ( fRemoved ) { return; }
	// In a window a view's first page is made on a frame of its own (PumpAll) before the
	// operation runs on the next one.
	if ( EngineAtHand() && fPending.empty() && ( fEngine || ! State().background ) )
	{
		operation();
		return;
	}
	fPending.push_back( std::move( operation ) );
	BeginLoading();
}

HostWebView::~HostWebView()
{
	DropEngine();
	FreeRetiredPages();
	auto& views = State().views;
	views.erase( std::remove( views.begin(), views.end(), this ), views.end() );
}

void
HostWebView::DropEngine()
{
	if ( ! fEngine ) { return; }
	fEngine->Detach();
	State().retired.push_back( fEngine );
	fEngine = nullptr;
}

bool
HostWebView::Open( const std::string& url, float x, float y, float width, float height )
{
	// A jump to another place of the page shown loads nothing: no load to wait for.
	bool jump = fOpen && fEngine && url != fCurrentUrl && std::string::npos != url.find( '#' )
		&& PageOf( url ) == PageOf( fCurrentUrl );
	if ( ! Prepare( url, x, y, width, height ) ) { return false; }
	fCurrentUrl = url;
	if ( jump )
	{
		fLoading = false;
		fAwaitingFrame = false;
	}
	else { fPanel.ClearImage(); }
	fPanel.BringToFront();
	NoteOwnLoad( url );
	fEngine->LoadUrl( url );
	return true;
}

bool
HostWebView::Close()
{
	// A view that waits for the engine to open a page counts as open.
	bool wasOpen = fOpen || ! fPending.empty();
	fPending.clear();
	fFailures.clear();
	fOpen = false;
	fLoading = false;
	fAwaitingFrame = false;
	fCurrentUrl.clear();
	fOwnLoads.clear();
	fPanel.SetHidden( true );
	fPanel.ClearImage();
	HostNativeLayer::Shared().RemoveTextTarget( this );
	DropEngine(); // the engine may be in one of its own callbacks: it goes at the next pump
	return wasOpen;
}

void
HostWebView::Remove()
{
	Close();
	fRemoved = true;
}

void
HostWebView::SetHasBackground( bool has )
{
	fHasBackground = has;
	fPanel.SetBackground( 1.0f, 1.0f, 1.0f, has ? 1.0f : 0.0f );
	if ( fEngine ) { fEngine->SetHasBackground( has ); }
}

void
HostWebView::DidSendKey( bool sent )
{
	// What the key does on the page (a form sent, a link followed) comes a moment later.
	if ( sent ) { fClickWaitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds( 500 ); }
}

void
HostWebView::InsertText( const char* text )
{
	if ( fEngine && text ) { DidSendKey( fEngine->InsertText( text ) ); }
}

void
HostWebView::KeyPress( int code, const char* characters, bool shift, bool control )
{
	if ( fEngine ) { DidSendKey( fEngine->KeyPress( code, characters, shift, control ) ); }
}

void
HostWebView::PointerBegan( const HostNativePanel* panel )
{
	// A click elsewhere takes the keyboard back from the page.
	if ( panel != &fPanel && HostNativeLayer::Shared().GetFirstResponder() == this )
	{
		HostNativeLayer::Shared().SetTextTarget( nullptr );
	}
}

void
HostWebView::DidExportFrame( const U8* bgra, int width, int height, int stride )
{
	if ( ! fOpen || ! bgra || width <= 0 || height <= 0 || stride < width * 4 ) { return; }
	fImage.resize( (size_t)width * height * 4 );
	// The view's base alone (opaque white, or transparent without a background): the empty
	// page a new view paints before the page's own content, which may come after the page
	// settled. It does not end the wait (a page blank indeed is shown when its wait does).
	const U32 base = fHasBackground ? 0xFFFFFFFFu : 0u;
	bool blank = true;
	for ( int y = 0; y < height; y++ )
	{
		const U8* in = bgra + (size_t)y * stride;
		U8* out = &fImage[(size_t)y * width * 4];
		for ( int x = 0; x < width; x++, in += 4, out += 4 )
		{
			U32 pixel;
			memcpy( &pixel, in, 4 );
			blank = blank && ( fHasBackground ? pixel == base : 0 == in[3] );
			// Premultiplied BGRA to straight RGBA.
			U8 a = in[3];
			auto straight = [a]( U8 c ) { return a ? (U8)std::min( 255, ( c * 255 + a / 2 ) / a ) : (U8)0; };
			out[0] = straight( in[2] );
			out[1] = straight( in[1] );
			out[2] = straight( in[0] );
			out[3] = a;
		}
	}
	fPanel.SetImage( fImage.data(), width, height );
	if ( blank || fLoading ) { return; }
	fFramedSinceFinish = true;
	if ( fSettled ) { fAwaitingFrame = false; }
}

void
HostWebView::DidSettle()
{
	if ( fLoading || ! fAwaitingFrame ) { return; }
	fSettled = true;
	// The frame of what changed comes over another connection, most often before this
	// report: a moment for it, a longer one when no frame came since the load's end.
	fShownBy = std::chrono::steady_clock::now() + std::chrono::milliseconds( fFramedSinceFinish ? 30 : 250 );
}

bool
HostWebView::DecideNavigation( const std::string& url )
{
	const bool followsInput = std::chrono::steady_clock::now() < fClickWaitUntil;
	fClickWaitUntil = std::chrono::steady_clock::time_point();
	// The view's own loads come to be decided in the order they were asked for: one that a
	// later one replaced (a request, then an HTML string in the same frame) was reported
	// but goes no further and changes nothing; the last one asked for is the page.
	auto own = std::find( fOwnLoads.begin(), fOwnLoads.end(), url );
	if ( own != fOwnLoads.end() )
	{
		const bool replaced = url != fOwnLoads.back();
		fOwnLoads.erase( fOwnLoads.begin(), own + 1 );
		if ( replaced ) { return false; }
	}
	if ( url == fCurrentUrl )
	{
		// The view's own load (an HTML string without a base is about:blank); refused, it
		// will not start, so nothing is waited for.
		if ( IsAllowedUrl( url ) || kBlankPage == url ) { return true; }
		DidRefuseLoad();
		return false;
	}
	bool go = fDelegate.ShouldLoad( url );
	if ( ! go || ! fOpen ) { return false; }
	if ( ! IsAllowedUrl( url ) ) { return false; }
	// Another page loads from here on (a jump inside the page shown loads nothing): a
	// headless run waits for it from now, not only once the engine reports its start. One
	// that follows the player's click or key is a load of its own; one the page starts by
	// itself is waited for within the wait under way only, which it never renews (a page
	// that keeps navigating would hold the frames for ever).
	if ( PageOf( url ) != PageOf( fCurrentUrl ) )
	{
		if ( followsInput ) { AwaitLoad(); }
		else
		{
			fLoading = true;
			fAwaitingFrame = ! LoadWaitRanOut();
			fSettled = false;
		}
	}
	fCurrentUrl = url;
	return true;
}

void
HostWebView::NoteOwnLoad( const std::string& url )
{
	// The engine may report a URL in another form than asked (it is then the current URL,
	// as before): the oldest of a long list is dropped.
	if ( fOwnLoads.size() >= kOwnLoadsKept ) { fOwnLoads.erase( fOwnLoads.begin() ); }
	fOwnLoads.push_back( url );
}

void
HostWebView::DidChangeLoad( bool started, bool finished )
{
	if ( started )
	{
		fLoading = true;
		// A start reported after the wait for this load ran out (a slow engine) is the load
		// already given up on: it is not waited for, nor reported, again.
		if ( ! LoadWaitRanOut() ) { fAwaitingFrame = true; }
		fSettled = false;
		fShownBy = std::chrono::steady_clock::time_point();
	}
	if ( finished )
	{
		// Frames come at any moment of a load, and some of the page's drawing (its pictures)
		// after its end: the frame that shows the page is the one after it settled
		// (DidSettle). A page that does not settle is taken as shown a while after its end.
		fLoading = false;
		fSettled = false;
		fFramedSinceFinish = false;
		fShownBy = std::chrono::steady_clock::now() + std::chrono::seconds( 2 );
		std::string url = fEngine ? fEngine->Url() : std::string();
		fDelegate.DidFinish( url.empty() ? fCurrentUrl : url );
	}
}

bool
HostWebView::Prepare( const std::string& url, float x, float y, float width, float height )
{
	if ( fRemoved ) { return false; }
	if ( ! fEngine && ! HasDescriptorsForPage() )
	{
		// The game holds nearly every descriptor the process may open: the page is not
		// made, and the load fails as one that cannot connect does (at the next pump).
		fprintf( stderr, "lumora: warning: the web view cannot load '%s': too many files are open (a page needs %d "
			"free descriptors)\n", url.c_str(), DescriptorsForPage() );
		fFailures.push_back( url );
		return false;
	}
	if ( ! StartEngine() ) { return false; }
	fPanel.SetFrame( x, y, width, height );
	if ( ! fEngine && ! MakePage( width, height ) ) { return false; }
	fOpen = true;
	AwaitLoad();
	fPanel.SetHidden( false );
	if ( ! fPanel.HasTouchHandler() )
	{
		// Pointer input on the panel goes to the page: the primary button at the point.
		fPanel.SetTouchHandler( [this]( int phase, float px, float py )
		{
			if ( ! fEngine ) { return true; }
			// A click gives the page the keyboard.
			if ( HostNativePanel::kBegan == phase ) { HostNativeLayer::Shared().SetTextTarget( this ); }
			HostWebPage::PointerPhase pointer = HostNativePanel::kBegan == phase ? HostWebPage::kPointerDown
				: HostNativePanel::kEnded == phase ? HostWebPage::kPointerUp : HostWebPage::kPointerMoved;
			int x = 0, y = 0;
			ToPage( px, py, x, y );
			fEngine->Pointer( pointer, x, y );
			// A click that follows a link navigates a moment later: wait for it.
			if ( HostWebPage::kPointerUp == pointer )
			{
				fClickWaitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds( 500 );
			}
			return true;
		} );
		// The wheel scrolls the page: one notch of the wheel is a step of 3 lines.
		fPanel.SetScrollHandler( [this]( float px, float py, float scrollX, float scrollY )
		{
			if ( ! fEngine ) { return true; }
			int x = 0, y = 0;
			ToPage( px, py, x, y );
			fEngine->Scroll( x, y, scrollX, scrollY );
			return true;
		} );
	}
	return true;
}

void
HostWebView::FollowPanelSize()
{
	if ( ! fEngine ) { return; }
	const int width = (int)std::lround( fPanel.GetWidth() ), height = (int)std::lround( fPanel.GetHeight() );
	if ( width < 1 || height < 1 || ( width == fPageWidth && height == fPageHeight ) ) { return; }
	fPageWidth = width;
	fPageHeight = height;
	fEngine->Resize( width, height );
}

void
HostWebView::ToPage( float px, float py, int& x, int& y ) const
{
	// The page has the panel's size but for the moment between a resize and its next drawing.
	const float w = fPanel.GetWidth(), h = fPanel.GetHeight();
	x = (int)std::floor( w > 0.0f ? px * (float)fPageWidth / w : px );
	y = (int)std::floor( h > 0.0f ? py * (float)fPageHeight / h : py );
}

bool
HostWebView::OpenHtml( const std::string& html, const std::string& baseUrl, float x, float y, float width, float height )
{
	// A base that is no URL (a name without a scheme) is as none: the engine would show
	// the string as about:blank, a navigation the view would then refuse.
	HostWebEngine* engine = baseUrl.empty() ? nullptr : Engine();
	const bool hasBase = engine && ! engine->SchemeOf( baseUrl ).empty();
	const std::string url = hasBase ? baseUrl : std::string( kBlankPage );
	if ( ! Prepare( url, x, y, width, height ) ) { return false; }
	fCurrentUrl = url;
	NoteOwnLoad( fCurrentUrl );
	fEngine->LoadHtml( html, fCurrentUrl );
	return true;
}

void
HostWebView::Stop()
{
	if ( fEngine ) { fEngine->Stop(); }
}

bool
HostWebView::CanGoBack() const
{
	return fEngine && fEngine->CanGoBack();
}

bool
HostWebView::CanGoForward() const
{
	return fEngine && fEngine->CanGoForward();
}

bool
HostWebView::GoBack()
{
	if ( ! CanGoBack() ) { return false; }
	AwaitLoad();
	fEngine->GoBack();
	return true;
}

bool
HostWebView::GoForward()
{
	if ( ! CanGoForward() ) { return false; }
	AwaitLoad();
	fEngine->GoForward();
	return true;
}

void
HostWebView::Reload()
{
	if ( ! fEngine ) { return; }
	AwaitLoad();
	fEngine->Reload();
}

void
HostWebView::AwaitLoad()
{
	fLoading = true;
	fAwaitingFrame = true;
	fWaitStarts = true; // a wait of its own
	fSettled = false;
	fShownBy = std::chrono::steady_clock::time_point();
}

bool
HostWebView::LoadWaitRanOut() const
{
	return ! fWaitStarts && std::chrono::steady_clock::now() >= fLoadWaitUntil;
}

void
HostWebView::EndEngine()
{
	WebState& state = State();
	if ( state.ended ) { return; }
	state.ended = true;
	if ( state.ready ) { Engine()->End(); }
}

void
HostWebView::DeleteCookies()
{
	if ( State().ready ) { Engine()->DeleteCookies(); }
}

void
HostWebView::DidRefuseLoad()
{
	fLoading = false;
	fAwaitingFrame = false;
}

void
HostWebView::DidFailLoad( const std::string& url, const std::string& message, int code, bool refused )
{
	if ( refused )
	{
		// A load replaced by a later one (see DecideNavigation) is refused too: the wait is
		// then the later one's.
		if ( PageOf( url ) == PageOf( fCurrentUrl ) ) { DidRefuseLoad(); }
		return;
	}
	fLoading = false;
	fAwaitingFrame = false;
	if ( ! fDelegate.DidFail( url, message, code ) ) { Close(); }
}

} // namespace Rtt
