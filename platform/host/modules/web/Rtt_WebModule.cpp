// The web module: WPE WebKit pages rendered off-screen through the fdo backend, which hands
// over each page frame as a shared-memory BGRA buffer (Mesa's surfaceless EGL).
#include "platform/host/modules/Rtt_HostWebEngine.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Rtt
{

namespace
{

// Navigation kinds as HostWebView numbers them.
enum { kLinkNavigation = 0, kFormNavigation, kHistoryNavigation, kReloadNavigation, kFormResubmitNavigation, kOtherNavigation };

// Pixels a page scrolls for one notch of the mouse wheel.
const double kWheelStep = 48.0;

// The share of the engine's events one Iterate dispatches: at most this many, for at most
// this long (a frame's few milliseconds).
const int kIterateEvents = 256;
const gint64 kIterateMicroseconds = 4000;

WebKitWebContext* sContext = nullptr;

class WebPage final : public HostWebPage
{
	public:
		explicit WebPage( HostWebPageClient& client ) : fClient( &client ) {}

		~WebPage() override
		{
			if ( fView )
			{
				g_signal_handlers_disconnect_by_data( fView, this );
				webkit_web_view_stop_loading( fView );
				g_object_unref( fView );
			}
		}

		bool Create( int width, int height )
		{
			static const wpe_view_backend_exportable_fdo_client kClient = { nullptr, nullptr, &ExportShm, nullptr, nullptr };
			fExportable = wpe_view_backend_exportable_fdo_create( &kClient, this, (uint32_t)std::max( 1, width ),
				(uint32_t)std::max( 1, height ) );
			if ( ! fExportable ) { return false; }
			// The backend owns the exportable from here on: it is destroyed with the view.
			WebKitWebViewBackend* backend = webkit_web_view_backend_new( Backend(),
				[]( gpointer data ) { wpe_view_backend_exportable_fdo_destroy( static_cast< wpe_view_backend_exportable_fdo* >( data ) ); },
				fExportable );
			fView = WEBKIT_WEB_VIEW( g_object_new( WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context", sContext, nullptr ) );
			if ( ! fView ) { return false; }
			g_signal_connect( fView, "decide-policy", G_CALLBACK( &DecidePolicy ), this );
			g_signal_connect( fView, "load-changed", G_CALLBACK( &LoadChanged ), this );
			g_signal_connect( fView, "load-failed", G_CALLBACK( &LoadFailed ), this );
			// Shown and focused, so that the page takes pointer input.
			wpe_view_backend_add_activity_state( Backend(),
				wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window );
			return true;
		}

	public:
		void Detach() override { fClient = nullptr; }
		void LoadUrl( const std::string& url ) override { webkit_web_view_load_uri( fView, url.c_str() ); }
		void LoadHtml( const std::string& html, const std::string& baseUrl ) override
		{
			webkit_web_view_load_html( fView, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str() );
		}
		void Stop() override { webkit_web_view_stop_loading( fView ); }
		bool CanGoBack() const override { return webkit_web_view_can_go_back( fView ); }
		bool CanGoForward() const override { return webkit_web_view_can_go_forward( fView ); }
		void GoBack() override { webkit_web_view_go_back( fView ); }
		void GoForward() override { webkit_web_view_go_forward( fView ); }
		void Reload() override { webkit_web_view_reload( fView ); }
		std::string Url() const override
		{
			const gchar* uri = webkit_web_view_get_uri( fView );
			return uri ? uri : "";
		}

		void SetHasBackground( bool has ) override
		{
			WebKitColor color = { 1.0, 1.0, 1.0, has ? 1.0 : 0.0 };
			webkit_web_view_set_background_color( fView, &color );
		}

		void Resize( int width, int height ) override
		{
			wpe_view_backend_dispatch_set_size( Backend(), (uint32_t)std::max( 1, width ), (uint32_t)std::max( 1, height ) );
		}

		void Pointer( PointerPhase phase, int x, int y ) override
		{
			uint32_t time = Now();
			wpe_input_pointer_event motion = { wpe_input_pointer_event_type_motion, time, x, y, 0, 0, 0 };
			wpe_view_backend_dispatch_pointer_event( Backend(), &motion );
			if ( kPointerMoved == phase ) { return; }
			bool down = kPointerDown == phase;
			wpe_input_pointer_event button = { wpe_input_pointer_event_type_button, time, x, y, 1, down ? 1u : 0u,
				down ? (uint32_t)wpe_input_pointer_modifier_button1 : 0u };
			wpe_view_backend_dispatch_pointer_event( Backend(), &button );
		}

		void Scroll( int x, int y, float notchesX, float notchesY ) override
		{
			wpe_input_axis_2d_event event = {};
			event.base.type = (wpe_input_axis_event_type)( wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth );
			event.base.time = Now();
			event.base.x = x;
			event.base.y = y;
			// The page's deltas are positive towards its start (up and left).
			event.x_axis = -(double)notchesX * kWheelStep;
			event.y_axis = -(double)notchesY * kWheelStep;
			wpe_view_backend_dispatch_axis_event( Backend(), &event.base );
		}

		bool KeyPress( int code, const char* characters, bool shift, bool control ) override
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
				if ( key.code == code ) { return SendKey( key.keysym, modifiers ); }
			}
			// Control with a letter (usage codes 4 to 29): the page's own shortcut.
			if ( control && code >= 4 && code <= 29 ) { return SendKey( WPE_KEY_a + (uint32_t)( code - 4 ), modifiers ); }
			if ( characters && (unsigned char)characters[0] >= 0x20 && 0x7F != characters[0] ) { return InsertText( characters ); }
			return false;
		}

		bool InsertText( const char* text ) override
		{
			bool sent = false;
			for ( const char* s = text; s && *s; s = g_utf8_next_char( s ) )
			{
				gunichar c = g_utf8_get_char_validated( s, -1 );
				if ( c == (gunichar)-1 || c == (gunichar)-2 ) { break; }
				sent = SendKey( '\n' == c ? WPE_KEY_Return : wpe_unicode_to_key_code( c ), 0 ) || sent;
			}
			return sent;
		}

	private:
		wpe_view_backend* Backend() { return wpe_view_backend_exportable_fdo_get_view_backend( fExportable ); }
		static uint32_t Now() { return (uint32_t)( g_get_monotonic_time() / 1000 ); }

		// One key pressed and released on the page (an X keysym).
		bool SendKey( uint32_t keysym, uint32_t modifiers )
		{
			if ( ! keysym ) { return false; }
			uint32_t time = Now();
			wpe_input_keyboard_event press = { time, keysym, 0, true, modifiers };
			wpe_view_backend_dispatch_keyboard_event( Backend(), &press );
			wpe_input_keyboard_event release = { time, keysym, 0, false, modifiers };
			wpe_view_backend_dispatch_keyboard_event( Backend(), &release );
			return true;
		}

		static void ExportShm( void* data, wpe_fdo_shm_exported_buffer* buffer )
		{
			WebPage* page = static_cast< WebPage* >( data );
			wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer( buffer );
			if ( shm && page->fClient )
			{
				wl_shm_buffer_begin_access( shm );
				page->fClient->DidExportFrame( static_cast< const unsigned char* >( wl_shm_buffer_get_data( shm ) ),
					wl_shm_buffer_get_width( shm ), wl_shm_buffer_get_height( shm ), wl_shm_buffer_get_stride( shm ) );
				wl_shm_buffer_end_access( shm );
			}
			wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer( page->fExportable, buffer );
			wpe_view_backend_exportable_fdo_dispatch_frame_complete( page->fExportable );
		}

		static gboolean DecidePolicy( WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
			gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			if ( WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION != type || ! page->fClient ) { return FALSE; }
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
			page->fClient->WillNavigate( uri ? uri : "", kind );
			if ( ! page->fClient ) { return FALSE; } // closed by the game
			if ( page->fClient->DecideNavigation( uri ? uri : "" ) ) { webkit_policy_decision_use( decision ); }
			else { webkit_policy_decision_ignore( decision ); }
			return TRUE;
		}

		static void LoadChanged( WebKitWebView*, WebKitLoadEvent event, gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			if ( page->fClient ) { page->fClient->DidChangeLoad( WEBKIT_LOAD_STARTED == event, WEBKIT_LOAD_FINISHED == event ); }
		}

		static gboolean LoadFailed( WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			if ( page->fClient )
			{
				// A navigation the policy refused fails too: it was already answered.
				bool refused = error && error->domain == WEBKIT_POLICY_ERROR;
				page->fClient->DidFailLoad( uri ? uri : "", error && error->message ? error->message : "",
					error ? error->code : 0, refused );
			}
			return TRUE; // no error page
		}

	private:
		HostWebPageClient* fClient;
		wpe_view_backend_exportable_fdo* fExportable = nullptr;
		WebKitWebView* fView = nullptr;
};

class WebEngine final : public HostWebEngine
{
	public:
		bool Start( const std::string& dataDir ) override
		{
			if ( fTried ) { return fReady; }
			fTried = true;
			if ( ! wpe_loader_init( "libWPEBackend-fdo-1.0.so.1" ) || ! wpe_fdo_initialize_shm() ) { return false; }
			WebKitWebsiteDataManager* manager = nullptr;
			if ( ! dataDir.empty() )
			{
				std::string data = dataDir + "/WebKit", cache = dataDir + "/Caches/WebKit";
				manager = webkit_website_data_manager_new( "base-data-directory", data.c_str(), "base-cache-directory",
					cache.c_str(), nullptr );
			}
			sContext = manager ? webkit_web_context_new_with_website_data_manager( manager ) : webkit_web_context_new();
			if ( manager ) { g_object_unref( manager ); }
			fReady = nullptr != sContext;
			return fReady;
		}

		HostWebPage* NewPage( HostWebPageClient& client, int width, int height ) override
		{
			if ( ! fReady ) { return nullptr; }
			WebPage* page = new WebPage( client );
			if ( ! page->Create( width, height ) )
			{
				delete page;
				return nullptr;
			}
			return page;
		}

		void Iterate() override
		{
			if ( ! fReady ) { return; }
			// The engine's events keep coming while pages load or animate: a call takes a
			// share of them, bounded in count and in time, and leaves the rest to the next.
			const gint64 end = g_get_monotonic_time() + kIterateMicroseconds;
			for ( int i = 0; i < kIterateEvents && g_main_context_iteration( nullptr, FALSE ); ++i )
			{
				if ( g_get_monotonic_time() >= end ) { break; }
			}
		}

		void DeleteCookies() override
		{
			WebKitWebsiteDataManager* manager = fReady ? webkit_web_context_get_website_data_manager( sContext ) : nullptr;
			if ( manager ) { webkit_website_data_manager_clear( manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr, nullptr ); }
		}

		std::string SchemeOf( const std::string& url ) override
		{
			gchar* scheme = g_uri_parse_scheme( url.c_str() );
			std::string s = scheme ? scheme : "";
			g_free( scheme );
			std::transform( s.begin(), s.end(), s.begin(), []( unsigned char c ) { return (char)tolower( c ); } );
			return s;
		}

		std::string PathOfFileUrl( const std::string& url ) override
		{
			return Take( g_filename_from_uri( url.c_str(), nullptr, nullptr ) );
		}

		std::string FileUrlOfPath( const std::string& path ) override
		{
			return Take( g_filename_to_uri( path.c_str(), nullptr, nullptr ) );
		}

		std::string Resolve( const std::string& url, const std::string& base ) override
		{
			GError* error = nullptr;
			gchar* resolved = g_uri_resolve_relative( base.c_str(), url.c_str(), G_URI_FLAGS_NONE, &error );
			if ( error ) { g_error_free( error ); }
			return resolved ? Take( resolved ) : url;
		}

	private:
		static std::string Take( gchar* s )
		{
			std::string result = s ? s : "";
			g_free( s );
			return result;
		}

	private:
		bool fTried = false;
		bool fReady = false;
};

} // namespace

} // namespace Rtt

extern "C" __attribute__(( visibility( "default" ) )) Rtt::HostWebEngine*
LumoraModule_web()
{
	static Rtt::WebEngine* sEngine = new Rtt::WebEngine;
	return sEngine;
}
