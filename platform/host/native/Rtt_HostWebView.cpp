#include "Rtt_HostWebView.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Rtt
{

namespace
{

struct WebState
{
	bool tried = false;
	bool ready = false;
	std::string dataDir;
	std::vector< std::string > fileDirs;
	WebKitWebContext* context = nullptr;
	std::vector< HostWebView* > views;
};

WebState&
State()
{
	static WebState sState;
	return sState;
}

// The engine starts once per process: the fdo backend with shared-memory frames.
bool
StartEngine()
{
	WebState& state = State();
	if ( state.tried ) { return state.ready; }
	state.tried = true;
	setenv( "NO_AT_BRIDGE", "1", 0 ); // no accessibility bus on a game's host
	if ( ! state.dataDir.empty() )
	{
		// What the engine's processes keep outside the data manager's folders (salts,
		// storage) goes to the game's Library as well: nothing else is writable.
		setenv( "XDG_DATA_HOME", ( state.dataDir + "/WebKit/Data" ).c_str(), 1 );
		setenv( "XDG_CACHE_HOME", ( state.dataDir + "/Caches/WebKit" ).c_str(), 1 );
	}
	if ( ! wpe_loader_init( "libWPEBackend-fdo-1.0.so.1" ) || ! wpe_fdo_initialize_shm() )
	{
		fprintf( stderr, "lumora: the web engine cannot start\n" );
		return false;
	}
	WebKitWebsiteDataManager* manager = nullptr;
	if ( ! state.dataDir.empty() )
	{
		std::string data = state.dataDir + "/WebKit", cache = state.dataDir + "/Caches/WebKit";
		manager = webkit_website_data_manager_new( "base-data-directory", data.c_str(), "base-cache-directory",
			cache.c_str(), nullptr );
	}
	state.context = manager ? webkit_web_context_new_with_website_data_manager( manager )
		: webkit_web_context_new();
	if ( manager ) { g_object_unref( manager ); }
	state.ready = nullptr != state.context;
	return state.ready;
}

// The URL without its "#" part.
std::string
PageOf( const std::string& url )
{
	return url.substr( 0, url.find( '#' ) );
}

// Pixels a page scrolls for one notch of the mouse wheel.
const double kWheelStep = 48.0;

std::string
PathOfFileUrl( const std::string& url )
{
	gchar* path = g_filename_from_uri( url.c_str(), nullptr, nullptr );
	if ( ! path ) { return std::string(); }
	std::string result = path;
	g_free( path );
	return result;
}

} // namespace

// The WebKit objects of an open view.
struct HostWebView::Engine
{
	HostWebView* owner = nullptr;
	wpe_view_backend_exportable_fdo* exportable = nullptr;
	WebKitWebView* view = nullptr;

	static void ExportShm( void* data, wpe_fdo_shm_exported_buffer* buffer )
	{
		Engine* engine = static_cast< Engine* >( data );
		wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer( buffer );
		if ( shm && engine->owner )
		{
			wl_shm_buffer_begin_access( shm );
			engine->owner->DidExportFrame( static_cast< const U8* >( wl_shm_buffer_get_data( shm ) ),
				wl_shm_buffer_get_width( shm ), wl_shm_buffer_get_height( shm ), wl_shm_buffer_get_stride( shm ) );
			wl_shm_buffer_end_access( shm );
		}
		wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer( engine->exportable, buffer );
		wpe_view_backend_exportable_fdo_dispatch_frame_complete( engine->exportable );
	}

	static gboolean DecidePolicy( WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
		gpointer data )
	{
		Engine* engine = static_cast< Engine* >( data );
		if ( WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION != type || ! engine->owner ) { return FALSE; }
		WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
			WEBKIT_NAVIGATION_POLICY_DECISION( decision ) );
		WebKitURIRequest* request = webkit_navigation_action_get_request( action );
		const gchar* uri = request ? webkit_uri_request_get_uri( request ) : nullptr;
		int kind = kOtherNavigation;
		switch ( webkit_navigation_action_get_navigation_type( action ) )
		{
			case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: kind = kLinkNavigation; break;
			case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: kind = kFormNavigation; break;
			case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: kind = kHistoryNavigation; break;
			case WEBKIT_NAVIGATION_TYPE_RELOAD: kind = kReloadNavigation; break;
			case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: kind = kFormResubmitNavigation; break;
			default: break;
		}
		engine->owner->WillNavigate( uri ? uri : "", kind );
		if ( ! engine->owner ) { return FALSE; } // closed by the delegate
		if ( engine->owner->DecideNavigation( uri ? uri : "" ) ) { webkit_policy_decision_use( decision ); }
		else { webkit_policy_decision_ignore( decision ); }
		return TRUE;
	}

	static void LoadChanged( WebKitWebView*, WebKitLoadEvent event, gpointer data )
	{
		Engine* engine = static_cast< Engine* >( data );
		if ( engine->owner )
		{
			engine->owner->DidChangeLoad( WEBKIT_LOAD_STARTED == event, WEBKIT_LOAD_FINISHED == event );
		}
	}

	static gboolean LoadFailed( WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data )
	{
		Engine* engine = static_cast< Engine* >( data );
		// A navigation the policy refused fails too: it was already answered.
		bool refused = error && error->domain == WEBKIT_POLICY_ERROR;
		if ( engine->owner && refused ) { engine->owner->DidRefuseLoad(); }
		else if ( engine->owner )
		{
			engine->owner->DidFailLoad( uri ? uri : "", error && error->message ? error->message : "", error ? error->code : 0 );
		}
		return TRUE; // no error page
	}

	bool Create( int width, int height )
	{
		static const wpe_view_backend_exportable_fdo_client kClient = { nullptr, nullptr, &ExportShm, nullptr, nullptr };
		exportable = wpe_view_backend_exportable_fdo_create( &kClient, this, (uint32_t)std::max( 1, width ),
			(uint32_t)std::max( 1, height ) );
		if ( ! exportable ) { return false; }
		// The backend owns the exportable from here on: it is destroyed with the view.
		WebKitWebViewBackend* backend = webkit_web_view_backend_new(
			wpe_view_backend_exportable_fdo_get_view_backend( exportable ),
			[]( gpointer data ) { wpe_view_backend_exportable_fdo_destroy( static_cast< wpe_view_backend_exportable_fdo* >( data ) ); },
			exportable );
		view = WEBKIT_WEB_VIEW( g_object_new( WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context", State().context,
			nullptr ) );
		if ( ! view ) { return false; }
		g_signal_connect( view, "decide-policy", G_CALLBACK( &DecidePolicy ), this );
		g_signal_connect( view, "load-changed", G_CALLBACK( &LoadChanged ), this );
		g_signal_connect( view, "load-failed", G_CALLBACK( &LoadFailed ), this );
		return true;
	}

	~Engine()
	{
		if ( view )
		{
			g_signal_handlers_disconnect_by_data( view, this );
			webkit_web_view_stop_loading( view );
			g_object_unref( view );
		}
	}
};

void
HostWebView::Configure( const std::string& dataDir, const std::vector< std::string >& fileDirs )
{
	State().dataDir = dataDir;
	State().fileDirs = fileDirs;
}

bool
HostWebView::IsAllowedUrl( const std::string& url )
{
	gchar* scheme = g_uri_parse_scheme( url.c_str() );
	std::string s = scheme ? scheme : "";
	g_free( scheme );
	std::transform( s.begin(), s.end(), s.begin(), []( unsigned char c ) { return (char)tolower( c ); } );
	if ( "http" == s || "https" == s ) { return true; }
	if ( "file" != s ) { return false; }
	return IsAllowedPath( PathOfFileUrl( url ) );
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
HostWebView::PumpAll( bool wait )
{
	WebState& state = State();
	if ( ! state.ready ) { return; }
	auto busy = [&state]()
	{
		for ( HostWebView* view : state.views )
		{
			if ( view->fOpen && ( view->fLoading || view->fAwaitingFrame ) ) { return true; }
			if ( view->fOpen && std::chrono::steady_clock::now() < view->fClickWaitUntil ) { return true; }
		}
		return false;
	};
	const auto start = std::chrono::steady_clock::now();
	for ( ;; )
	{
		while ( g_main_context_iteration( nullptr, FALSE ) ) {}
		for ( HostWebView* view : state.views )
		{
			for ( Engine* engine : view->fRetired ) { delete engine; }
			view->fRetired.clear();
		}
		if ( ! wait || ! busy() ) { break; }
		if ( std::chrono::steady_clock::now() - start > std::chrono::seconds( 5 ) )
		{
			fprintf( stderr, "lumora: the web page did not finish loading within 5 seconds\n" );
			for ( HostWebView* view : state.views ) { view->fAwaitingFrame = false; }
			break;
		}
		// Never blocks: the page's process may be gone without a word.
		if ( ! g_main_context_iteration( nullptr, FALSE ) ) { g_usleep( 1000 ); }
	}
}

HostWebView::HostWebView( Delegate& delegate )
:	fDelegate( delegate ),
	fPanel(),
	fEngine( nullptr ),
	fRetired(),
	fCurrentUrl(),
	fOpen( false ),
	fLoading( false ),
	fAwaitingFrame( false ),
	fFramesSinceStart( 0 ),
	fHasBackground( true ),
	fImage(),
	fClickWaitUntil()
{
	fPanel.SetHidden( true );
	fPanel.SetBackground( 1.0f, 1.0f, 1.0f, 1.0f );
	State().views.push_back( this );
}

HostWebView::~HostWebView()
{
	DropEngine();
	for ( Engine* engine : fRetired ) { delete engine; }
	auto& views = State().views;
	views.erase( std::remove( views.begin(), views.end(), this ), views.end() );
}

void
HostWebView::DropEngine()
{
	if ( ! fEngine ) { return; }
	fEngine->owner = nullptr;
	fRetired.push_back( fEngine );
	fEngine = nullptr;
}

bool
HostWebView::Open( const std::string& url, float x, float y, float width, float height )
{
	// A jump to another place of the page shown loads nothing: no load to wait for.
	bool jump = fOpen && fEngine && url != fCurrentUrl && PageOf( url ) == PageOf( fCurrentUrl );
	if ( ! Prepare( x, y, width, height ) ) { return false; }
	fCurrentUrl = url;
	if ( jump )
	{
		fLoading = false;
		fAwaitingFrame = false;
	}
	else { fPanel.ClearImage(); }
	fPanel.BringToFront();
	webkit_web_view_load_uri( fEngine->view, url.c_str() );
	return true;
}

bool
HostWebView::Close()
{
	bool wasOpen = fOpen;
	fOpen = false;
	fLoading = false;
	fAwaitingFrame = false;
	fCurrentUrl.clear();
	fPanel.SetHidden( true );
	fPanel.ClearImage();
	HostNativeLayer::Shared().RemoveTextTarget( this );
	DropEngine(); // the engine may be in one of its own callbacks: it goes at the next pump
	return wasOpen;
}

void
HostWebView::SetHasBackground( bool has )
{
	fHasBackground = has;
	fPanel.SetBackground( 1.0f, 1.0f, 1.0f, has ? 1.0f : 0.0f );
	ApplyBackground();
}

void
HostWebView::ApplyBackground()
{
	if ( ! fEngine ) { return; }
	// Without a background the page draws over a transparent base.
	WebKitColor color = { 1.0, 1.0, 1.0, fHasBackground ? 1.0 : 0.0 };
	webkit_web_view_set_background_color( fEngine->view, &color );
}

void
HostWebView::SendKey( uint32_t keysym, uint32_t modifiers )
{
	if ( ! fEngine || ! keysym ) { return; }
	wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend( fEngine->exportable );
	uint32_t time = (uint32_t)( g_get_monotonic_time() / 1000 );
	wpe_input_keyboard_event press = { time, keysym, 0, true, modifiers };
	wpe_view_backend_dispatch_keyboard_event( backend, &press );
	wpe_input_keyboard_event release = { time, keysym, 0, false, modifiers };
	wpe_view_backend_dispatch_keyboard_event( backend, &release );
	// What the key does on the page (a form sent, a link followed) comes a moment later.
	fClickWaitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds( 500 );
}

void
HostWebView::InsertText( const char* text )
{
	if ( ! text ) { return; }
	// Each character as the key that types it.
	const unsigned char* s = reinterpret_cast< const unsigned char* >( text );
	while ( *s )
	{
		gunichar c = g_utf8_get_char_validated( reinterpret_cast< const char* >( s ), -1 );
		if ( c == (gunichar)-1 || c == (gunichar)-2 ) { break; }
		SendKey( '\n' == c ? WPE_KEY_Return : wpe_unicode_to_key_code( c ), 0 );
		s = reinterpret_cast< const unsigned char* >( g_utf8_next_char( reinterpret_cast< const char* >( s ) ) );
	}
}

void
HostWebView::KeyPress( int code, const char* characters, bool shift, bool control )
{
	// Keyboard usage codes of the keys that type no text.
	struct Key { int code; uint32_t keysym; };
	static const Key kKeys[] = {
		{ 40, WPE_KEY_Return }, { 41, WPE_KEY_Escape }, { 42, WPE_KEY_BackSpace }, { 43, WPE_KEY_Tab },
		{ 74, WPE_KEY_Home }, { 75, WPE_KEY_Page_Up }, { 76, WPE_KEY_Delete }, { 77, WPE_KEY_End },
		{ 78, WPE_KEY_Page_Down }, { 79, WPE_KEY_Right }, { 80, WPE_KEY_Left }, { 81, WPE_KEY_Down }, { 82, WPE_KEY_Up },
		{ 88, WPE_KEY_KP_Enter },
	};
	uint32_t modifiers = ( shift ? (uint32_t)wpe_input_keyboard_modifier_shift : 0u )
		| ( control ? (uint32_t)wpe_input_keyboard_modifier_control : 0u );
	for ( const Key& key : kKeys )
	{
		if ( key.code == code )
		{
			SendKey( key.keysym, modifiers );
			return;
		}
	}
	// Control with a letter (usage codes 4 to 29): the page's own shortcut.
	if ( control && code >= 4 && code <= 29 )
	{
		SendKey( WPE_KEY_a + (uint32_t)( code - 4 ), modifiers );
		return;
	}
	if ( characters && (unsigned char)characters[0] >= 0x20 && 0x7F != characters[0] ) { InsertText( characters ); }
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
	for ( int y = 0; y < height; y++ )
	{
		const U8* in = bgra + (size_t)y * stride;
		U8* out = &fImage[(size_t)y * width * 4];
		for ( int x = 0; x < width; x++, in += 4, out += 4 )
		{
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
	++fFramesSinceStart;
	if ( ! fLoading ) { fAwaitingFrame = false; }
}

bool
HostWebView::DecideNavigation( const std::string& url )
{
	fClickWaitUntil = std::chrono::steady_clock::time_point();
	if ( url == fCurrentUrl )
	{
		// The view's own load, refused: it will not start, so nothing is waited for.
		if ( IsAllowedUrl( url ) ) { return true; }
		DidRefuseLoad();
		return false;
	}
	bool go = fDelegate.ShouldLoad( url );
	if ( ! go || ! fOpen ) { return false; }
	if ( ! IsAllowedUrl( url ) ) { return false; }
	// Another page loads from here on (a jump inside the page shown loads nothing): a
	// headless run waits for it from now, not only once the engine reports its start.
	if ( PageOf( url ) != PageOf( fCurrentUrl ) )
	{
		fLoading = true;
		fAwaitingFrame = true;
		fFramesSinceStart = 0;
	}
	fCurrentUrl = url;
	return true;
}

void
HostWebView::DidChangeLoad( bool started, bool finished )
{
	if ( started )
	{
		fLoading = true;
		fAwaitingFrame = true;
		fFramesSinceStart = 0;
	}
	if ( finished )
	{
		fLoading = false;
		if ( fFramesSinceStart > 0 ) { fAwaitingFrame = false; }
		const gchar* uri = fEngine ? webkit_web_view_get_uri( fEngine->view ) : nullptr;
		fDelegate.DidFinish( uri ? uri : fCurrentUrl );
	}
}

bool
HostWebView::Prepare( float x, float y, float width, float height )
{
	if ( ! StartEngine() ) { return false; }
	fPanel.SetFrame( x, y, width, height );
	if ( ! fEngine )
	{
		fEngine = new Engine;
		fEngine->owner = this;
		if ( ! fEngine->Create( (int)width, (int)height ) )
		{
			delete fEngine;
			fEngine = nullptr;
			fprintf( stderr, "lumora: the web view cannot be made\n" );
			return false;
		}
		// Shown and focused, so that the page takes pointer input.
		wpe_view_backend_add_activity_state( wpe_view_backend_exportable_fdo_get_view_backend( fEngine->exportable ),
			wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window );
		ApplyBackground();
	}
	fOpen = true;
	fLoading = true;
	fAwaitingFrame = true;
	fFramesSinceStart = 0;
	fPanel.SetHidden( false );
	if ( ! fPanel.HasTouchHandler() )
	{
		// Pointer input on the panel goes to the page: the primary button at the point.
		fPanel.SetTouchHandler( [this]( int phase, float px, float py )
		{
			if ( ! fEngine ) { return true; }
			// A click gives the page the keyboard.
			if ( HostNativePanel::kBegan == phase ) { HostNativeLayer::Shared().SetTextTarget( this ); }
			wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend( fEngine->exportable );
			uint32_t time = (uint32_t)( g_get_monotonic_time() / 1000 );
			wpe_input_pointer_event motion = { wpe_input_pointer_event_type_motion, time, (int)px, (int)py, 0, 0, 0 };
			wpe_view_backend_dispatch_pointer_event( backend, &motion );
			if ( HostNativePanel::kBegan == phase || HostNativePanel::kEnded == phase )
			{
				bool down = HostNativePanel::kBegan == phase;
				wpe_input_pointer_event button = { wpe_input_pointer_event_type_button, time, (int)px, (int)py, 1,
					down ? 1u : 0u, down ? (uint32_t)wpe_input_pointer_modifier_button1 : 0u };
				wpe_view_backend_dispatch_pointer_event( backend, &button );
				// A click that follows a link navigates a moment later: wait for it.
				if ( ! down ) { fClickWaitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds( 500 ); }
			}
			return true;
		} );
		// The wheel scrolls the page: one notch of the wheel is a step of 3 lines.
		fPanel.SetScrollHandler( [this]( float px, float py, float scrollX, float scrollY )
		{
			if ( ! fEngine ) { return true; }
			wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend( fEngine->exportable );
			uint32_t time = (uint32_t)( g_get_monotonic_time() / 1000 );
			wpe_input_axis_2d_event event = {};
			event.base.type = (wpe_input_axis_event_type)( wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth );
			event.base.time = time;
			event.base.x = (int)px;
			event.base.y = (int)py;
			// The page's deltas are positive towards its start (up and left).
			event.x_axis = -(double)scrollX * kWheelStep;
			event.y_axis = -(double)scrollY * kWheelStep;
			wpe_view_backend_dispatch_axis_event( backend, &event.base );
			return true;
		} );
	}
	return true;
}

bool
HostWebView::OpenHtml( const std::string& html, const std::string& baseUrl, float x, float y, float width, float height )
{
	if ( ! Prepare( x, y, width, height ) ) { return false; }
	fCurrentUrl = baseUrl;
	webkit_web_view_load_html( fEngine->view, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str() );
	return true;
}

void
HostWebView::Stop()
{
	if ( fEngine ) { webkit_web_view_stop_loading( fEngine->view ); }
}

bool
HostWebView::CanGoBack() const
{
	return fEngine && webkit_web_view_can_go_back( fEngine->view );
}

bool
HostWebView::CanGoForward() const
{
	return fEngine && webkit_web_view_can_go_forward( fEngine->view );
}

bool
HostWebView::GoBack()
{
	if ( ! CanGoBack() ) { return false; }
	fLoading = true;
	fAwaitingFrame = true;
	webkit_web_view_go_back( fEngine->view );
	return true;
}

bool
HostWebView::GoForward()
{
	if ( ! CanGoForward() ) { return false; }
	fLoading = true;
	fAwaitingFrame = true;
	webkit_web_view_go_forward( fEngine->view );
	return true;
}

void
HostWebView::Reload()
{
	if ( ! fEngine ) { return; }
	fLoading = true;
	fAwaitingFrame = true;
	webkit_web_view_reload( fEngine->view );
}

void
HostWebView::DeleteCookies()
{
	WebState& state = State();
	if ( ! state.ready ) { return; }
	WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager( state.context );
	if ( manager )
	{
		webkit_website_data_manager_clear( manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr, nullptr );
	}
}

void
HostWebView::DidRefuseLoad()
{
	fLoading = false;
	fAwaitingFrame = false;
}

void
HostWebView::DidFailLoad( const std::string& url, const std::string& message, int code )
{
	fLoading = false;
	fAwaitingFrame = false;
	if ( ! fDelegate.DidFail( url, message, code ) ) { Close(); }
}

} // namespace Rtt
