// The web module: WPE WebKit pages rendered off-screen through the fdo backend, which hands
// over each page frame as a shared-memory BGRA buffer (Mesa's surfaceless EGL).
//
// The engine runs on a thread of its own, with a main loop of its own: some of its work
// (starting pages and their processes) holds the thread that runs it for a tenth of a second
// and more, which on the game's main thread would hold its frames. The main thread's calls
// are handed to the engine's thread in order (EngineThread::Post); what the engine reports
// comes back as events that the main thread takes when it iterates (Iterate), so the page's
// client is only ever called on the main thread. The page the main thread holds (PageProxy)
// answers from what the engine last reported (its URL, its history).
#include "platform/host/modules/Rtt_HostWebEngine.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server.h>

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

WebKitWebContext* sContext = nullptr; // the engine thread's

// The engine's thread: runs the main loop of a context of its own, and the main thread's
// calls in the order they were made.
class EngineThread
{
	public:
		static EngineThread& Shared()
		{
			static EngineThread* sThread = new EngineThread; // lives as long as the process
			return *sThread;
		}

		// Starts the thread (once); false when it cannot start.
		bool Begin()
		{
			if ( fContext ) { return true; }
			fContext = g_main_context_new();
			try
			{
				std::thread thread( [this]() { Run(); } );
				sEngineThread.store( thread.native_handle() );
				thread.detach();
			}
			catch ( const std::exception& )
			{
				g_main_context_unref( fContext );
				fContext = nullptr;
				return false;
			}
			return true;
		}

		// The call runs on the engine's thread, after those posted before it; once the thread
		// ends (End), calls are dropped.
		void Post( std::function< void() > call )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			if ( fEnding ) { return; }
			Queue( std::move( call ) );
		}

		// Runs the call on the engine's thread and waits for it.
		void Call( std::function< void() > call )
		{
			std::mutex mutex;
			std::condition_variable done;
			bool finished = false;
			Post( [&]()
			{
				call();
				std::lock_guard< std::mutex > lock( mutex );
				finished = true;
				done.notify_one();
			} );
			std::unique_lock< std::mutex > lock( mutex );
			done.wait( lock, [&finished]() { return finished; } );
		}

		// A page lives until its thread deletes it or the process ends: kept here, it stays
		// reachable when the calls that would have deleted it are dropped (End).
		void Keep( void* page )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			fPages.insert( page );
		}

		void Forget( void* page )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			fPages.erase( page );
		}

		// Stops the thread: the calls still queued are dropped (the one running finishes),
		// nothing posted from now on runs, and the thread's loop ends; waited for up to
		// kEndSeconds. Answers whether the thread ended.
		bool End()
		{
			std::unique_lock< std::mutex > lock( fMutex );
			if ( ! fContext ) { return true; }
			if ( ! fEnding )
			{
				fEnding = true;
				fCalls.clear();
				Queue( [this]() { g_main_loop_quit( fLoop ); } );
			}
			return fEnded.wait_for( lock, std::chrono::seconds( kEndSeconds ), [this]() { return fDone; } );
		}

		static constexpr int kEndSeconds = 5;

		// Whether the calling thread is the engine's.
		static bool IsCurrent()
		{
			const pthread_t engine = sEngineThread.load();
			return 0 != engine && pthread_equal( engine, pthread_self() );
		}

	private:
		static std::atomic< pthread_t > sEngineThread;

	private:
		void Run()
		{
			// The engine and its toolkit attach their sources to the thread's own context.
			g_main_context_push_thread_default( fContext );
			fLoop = g_main_loop_new( fContext, FALSE );
			g_main_loop_run( fLoop );
			std::lock_guard< std::mutex > lock( fMutex );
			fDone = true;
			fEnded.notify_all();
		}

		// Under fMutex.
		void Queue( std::function< void() > call )
		{
			fCalls.push_back( std::move( call ) );
			if ( fScheduled ) { return; }
			fScheduled = true;
			// Always a source of the engine's context, even when posted from its own thread.
			GSource* source = g_idle_source_new();
			g_source_set_priority( source, G_PRIORITY_DEFAULT );
			g_source_set_callback( source, &RunCalls, this, nullptr );
			g_source_attach( source, fContext );
			g_source_unref( source );
		}

		// Runs the calls queued when it starts, one at a time, so that End drops those not
		// yet begun; calls posted meanwhile run on the next turn of the loop.
		static gboolean RunCalls( gpointer data )
		{
			EngineThread* thread = static_cast< EngineThread* >( data );
			size_t count = 0;
			{
				std::lock_guard< std::mutex > lock( thread->fMutex );
				count = thread->fCalls.size();
			}
			for ( size_t i = 0; i < count; ++i )
			{
				std::function< void() > call;
				{
					std::lock_guard< std::mutex > lock( thread->fMutex );
					if ( thread->fCalls.empty() ) { break; }
					call = std::move( thread->fCalls.front() );
					thread->fCalls.pop_front();
				}
				call();
			}
			std::lock_guard< std::mutex > lock( thread->fMutex );
			if ( ! thread->fCalls.empty() ) { return G_SOURCE_CONTINUE; }
			thread->fScheduled = false;
			return G_SOURCE_REMOVE;
		}

	private:
		GMainContext* fContext = nullptr;
		GMainLoop* fLoop = nullptr;
		std::mutex fMutex;
		std::deque< std::function< void() > > fCalls;
		bool fScheduled = false;
		bool fEnding = false;
		std::unordered_set< void* > fPages;
		std::condition_variable fEnded;
		bool fDone = false;
};

std::atomic< pthread_t > EngineThread::sEngineThread{ 0 };

// The engine's helper processes (its network process, a web process for each page) inherit
// the game's standard error and write to it themselves: the web process warns there of a
// broken image and of a power profile it cannot read. Unless diagnostics are asked for, each
// gets /dev/null for its standard error instead (with them, each keeps the game's). The
// engine starts each through a subprocess launcher it makes on its thread: every launcher
// made there is given a copy of sHelperError for the standard error of what it starts, the
// moment it is made, and lumora's own descriptor 2 stays as it is.
int sHelperError = -1;
void ( *sLauncherConstructed )( GObject* ) = nullptr;

void QuietLauncher( GObject* object )
{
	if ( sLauncherConstructed ) { sLauncherConstructed( object ); }
	if ( ! EngineThread::IsCurrent() ) { return; }
	const int error = fcntl( sHelperError, F_DUPFD_CLOEXEC, 0 );
	if ( error >= 0 ) { g_subprocess_launcher_take_stderr_fd( G_SUBPROCESS_LAUNCHER( object ), error ); }
}

// Makes the engine's launchers give their processes sHelperError (once).
void QuietHelpers()
{
	if ( sHelperError >= 0 ) { return; }
	sHelperError = open( "/dev/null", O_WRONLY | O_CLOEXEC );
	if ( sHelperError < 0 ) { return; }
	GObjectClass* launcher = G_OBJECT_CLASS( g_type_class_ref( G_TYPE_SUBPROCESS_LAUNCHER ) ); // kept for good
	sLauncherConstructed = launcher->constructed;
	launcher->constructed = &QuietLauncher;
}

// A page's newest frame, written by the engine's thread and taken by the main thread: each
// side keeps its buffer, and the two are swapped, so frames allocate nothing once sized.
struct FrameSlot
{
	std::mutex mutex;
	std::vector< unsigned char > pixels; // packed rows
	int width = 0;
	int height = 0;
	bool reported = false; // an event for it waits on the main thread
};

// What the engine reports, taken by the main thread (Iterate) in the order it came.
struct PageEvent
{
	enum Kind { kFrame, kNavigation, kLoad, kFailure, kUnmade, kSettled };
	Kind kind = kFrame;
	unsigned page = 0;
	std::string url; // the navigation's or the failed load's
	std::string pageUrl; // the page's URL then
	std::string message;
	int number = 0; // the navigation's kind, the failure's code, a finished or settled load's number
	bool started = false; // a load's start; a failure the policy had refused
	bool finished = false;
	bool canGoBack = false;
	bool canGoForward = false;
};

class EventQueue
{
	public:
		static EventQueue& Shared()
		{
			static EventQueue* sQueue = new EventQueue;
			return *sQueue;
		}

		void Push( PageEvent&& event )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			if ( fEnding ) { return; }
			fEvents.push_back( std::move( event ) );
		}

		bool Pop( PageEvent& outEvent )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			if ( fEvents.empty() ) { return false; }
			outEvent = std::move( fEvents.front() );
			fEvents.pop_front();
			return true;
		}

		// A navigation is decided while the engine waits in its policy signal, as the engine
		// expects (a decision given later makes a jump inside a page an entry of the history
		// of its own, which going back to then loads nothing): the engine's thread waits for
		// the main thread's answer, given when the main thread takes the event (a frame at
		// most). Only the engine's thread asks, one navigation at a time.
		// Once the engine ends, every navigation is refused without waiting.
		bool AwaitAnswer()
		{
			std::unique_lock< std::mutex > lock( fMutex );
			fAnswered.wait( lock, [this]() { return fHasAnswer || fEnding; } );
			const bool use = fHasAnswer && fAnswer && ! fEnding;
			fHasAnswer = false;
			return use;
		}

		// The main thread takes no more events: a navigation waiting for its answer is refused.
		void End()
		{
			std::lock_guard< std::mutex > lock( fMutex );
			fEnding = true;
			fEvents.clear();
			fAnswered.notify_one();
		}

		void Answer( bool use )
		{
			std::lock_guard< std::mutex > lock( fMutex );
			fAnswer = use;
			fHasAnswer = true;
			fAnswered.notify_one();
		}

	private:
		std::mutex fMutex;
		std::deque< PageEvent > fEvents;
		std::condition_variable fAnswered;
		bool fHasAnswer = false;
		bool fAnswer = false;
		bool fEnding = false;
};

// The X keysym of a key that types no text (a keyboard usage code); 0 for the others.
uint32_t KeysymOfKey( int code, bool control )
{
	struct Key { int code; uint32_t keysym; };
	static const Key kKeys[] = {
		{ 40, WPE_KEY_Return }, { 41, WPE_KEY_Escape }, { 42, WPE_KEY_BackSpace }, { 43, WPE_KEY_Tab },
		{ 74, WPE_KEY_Home }, { 75, WPE_KEY_Page_Up }, { 76, WPE_KEY_Delete }, { 77, WPE_KEY_End },
		{ 78, WPE_KEY_Page_Down }, { 79, WPE_KEY_Right }, { 80, WPE_KEY_Left }, { 81, WPE_KEY_Down }, { 82, WPE_KEY_Up },
		{ 88, WPE_KEY_KP_Enter },
	};
	for ( const Key& key : kKeys )
	{
		if ( key.code == code ) { return key.keysym; }
	}
	// Control with a letter (usage codes 4 to 29): the page's own shortcut.
	if ( control && code >= 4 && code <= 29 ) { return WPE_KEY_a + (uint32_t)( code - 4 ); }
	return 0;
}

// The keysyms that type a text, one per character (up to the first invalid one).
std::vector< uint32_t > KeysymsOfText( const char* text )
{
	std::vector< uint32_t > keysyms;
	for ( const char* s = text; s && *s; s = g_utf8_next_char( s ) )
	{
		gunichar c = g_utf8_get_char_validated( s, -1 );
		if ( c == (gunichar)-1 || c == (gunichar)-2 ) { break; }
		uint32_t keysym = '\n' == c ? WPE_KEY_Return : wpe_unicode_to_key_code( c );
		if ( keysym ) { keysyms.push_back( keysym ); }
	}
	return keysyms;
}

// A page on the engine's thread: its view, and what it reports as events.
class WebPage
{
	public:
		WebPage( unsigned id, std::shared_ptr< FrameSlot > slot ) : fId( id ), fSlot( std::move( slot ) )
		{
			EngineThread::Shared().Keep( this );
		}

		~WebPage()
		{
			EngineThread::Shared().Forget( this );
			// The view may outlive the page (a script call under way holds it): its frames
			// go nowhere from now on.
			if ( fExported ) { fExported->page = nullptr; }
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
			Exported* exported = new Exported{ this, nullptr };
			exported->exportable = wpe_view_backend_exportable_fdo_create( &kClient, exported, (uint32_t)std::max( 1, width ),
				(uint32_t)std::max( 1, height ) );
			if ( ! exported->exportable )
			{
				delete exported;
				return false;
			}
			fExported = exported;
			// The backend owns the exportable from here on: it is destroyed with the view.
			WebKitWebViewBackend* backend = webkit_web_view_backend_new( Backend(), []( gpointer data )
			{
				Exported* exported = static_cast< Exported* >( data );
				wpe_view_backend_exportable_fdo_destroy( exported->exportable );
				delete exported;
			}, exported );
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

		WebKitWebView* View() const { return fView; }

		void SetHasBackground( bool has )
		{
			WebKitColor color = { 1.0, 1.0, 1.0, has ? 1.0 : 0.0 };
			webkit_web_view_set_background_color( fView, &color );
		}

		void Resize( int width, int height )
		{
			wpe_view_backend_dispatch_set_size( Backend(), (uint32_t)std::max( 1, width ), (uint32_t)std::max( 1, height ) );
		}

		void Pointer( HostWebPage::PointerPhase phase, int x, int y, uint32_t time )
		{
			wpe_input_pointer_event motion = { wpe_input_pointer_event_type_motion, time, x, y, 0, 0, 0 };
			wpe_view_backend_dispatch_pointer_event( Backend(), &motion );
			if ( HostWebPage::kPointerMoved == phase ) { return; }
			bool down = HostWebPage::kPointerDown == phase;
			wpe_input_pointer_event button = { wpe_input_pointer_event_type_button, time, x, y, 1, down ? 1u : 0u,
				down ? (uint32_t)wpe_input_pointer_modifier_button1 : 0u };
			wpe_view_backend_dispatch_pointer_event( Backend(), &button );
		}

		void Scroll( int x, int y, float notchesX, float notchesY, uint32_t time )
		{
			wpe_input_axis_2d_event event = {};
			event.base.type = (wpe_input_axis_event_type)( wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth );
			event.base.time = time;
			event.base.x = x;
			event.base.y = y;
			// The page's deltas are positive towards its start (up and left).
			event.x_axis = -(double)notchesX * kWheelStep;
			event.y_axis = -(double)notchesY * kWheelStep;
			wpe_view_backend_dispatch_axis_event( Backend(), &event.base );
		}

		// One key pressed and released on the page (an X keysym).
		void SendKey( uint32_t keysym, uint32_t modifiers, uint32_t time )
		{
			wpe_input_keyboard_event press = { time, keysym, 0, true, modifiers };
			wpe_view_backend_dispatch_keyboard_event( Backend(), &press );
			wpe_input_keyboard_event release = { time, keysym, 0, false, modifiers };
			wpe_view_backend_dispatch_keyboard_event( Backend(), &release );
		}

	private:
		wpe_view_backend* Backend() { return wpe_view_backend_exportable_fdo_get_view_backend( fExported->exportable ); }

		// An event for the main thread, with the page's state as it is now.
		PageEvent Event( PageEvent::Kind kind ) const
		{
			PageEvent event;
			event.kind = kind;
			event.page = fId;
			const gchar* uri = fView ? webkit_web_view_get_uri( fView ) : nullptr;
			event.pageUrl = uri ? uri : "";
			event.canGoBack = fView && webkit_web_view_can_go_back( fView );
			event.canGoForward = fView && webkit_web_view_can_go_forward( fView );
			return event;
		}

		// The frame is copied into the page's slot and given back to the engine at once: the
		// main thread shows the newest one when it comes to it.
		static void ExportShm( void* data, wpe_fdo_shm_exported_buffer* buffer )
		{
			Exported* exported = static_cast< Exported* >( data );
			WebPage* page = exported->page;
			wl_shm_buffer* shm = page ? wpe_fdo_shm_exported_buffer_get_shm_buffer( buffer ) : nullptr;
			if ( shm )
			{
				const int width = wl_shm_buffer_get_width( shm ), height = wl_shm_buffer_get_height( shm );
				const int stride = wl_shm_buffer_get_stride( shm );
				bool report = false;
				if ( width > 0 && height > 0 && stride >= width * 4 )
				{
					FrameSlot& slot = *page->fSlot;
					std::lock_guard< std::mutex > lock( slot.mutex );
					wl_shm_buffer_begin_access( shm );
					const unsigned char* rows = static_cast< const unsigned char* >( wl_shm_buffer_get_data( shm ) );
					const size_t row = (size_t)width * 4;
					slot.pixels.resize( row * (size_t)height );
					for ( int y = 0; y < height; y++ ) { memcpy( &slot.pixels[row * (size_t)y], rows + (size_t)stride * (size_t)y, row ); }
					wl_shm_buffer_end_access( shm );
					slot.width = width;
					slot.height = height;
					report = ! slot.reported;
					slot.reported = true;
				}
				if ( report )
				{
					PageEvent event;
					event.kind = PageEvent::kFrame;
					event.page = page->fId;
					EventQueue::Shared().Push( std::move( event ) );
				}
			}
			wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer( exported->exportable, buffer );
			wpe_view_backend_exportable_fdo_dispatch_frame_complete( exported->exportable );
		}

		// Every navigation waits for the main thread's answer (the game's listener is asked
		// first).
		static gboolean DecidePolicy( WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
			gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			if ( WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION != type ) { return FALSE; }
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
			PageEvent event = page->Event( PageEvent::kNavigation );
			event.url = uri ? uri : "";
			event.number = kind;
			EventQueue::Shared().Push( std::move( event ) );
			if ( EventQueue::Shared().AwaitAnswer() ) { webkit_policy_decision_use( decision ); }
			else { webkit_policy_decision_ignore( decision ); }
			return TRUE;
		}

		static void LoadChanged( WebKitWebView* view, WebKitLoadEvent load, gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			PageEvent event = page->Event( PageEvent::kLoad );
			event.started = WEBKIT_LOAD_STARTED == load;
			event.finished = WEBKIT_LOAD_FINISHED == load;
			if ( event.finished ) { event.number = (int)++page->fFinished; }
			EventQueue::Shared().Push( std::move( event ) );
			if ( WEBKIT_LOAD_FINISHED == load ) { Settle( view, page->fId, page->fFinished ); }
		}

		// Once the page's pictures are decoded and two of its rendering updates ran, a
		// kSettled event with the load's number (in a world of its own: the page's scripts
		// see nothing of it). The answer names the page by number: it may come after the
		// page was deleted.
		static void Settle( WebKitWebView* view, unsigned id, unsigned finished )
		{
			static const char kSettle[] =
				"return Promise.all( Array.prototype.map.call( document.images || [], function( i ) {"
				"  return i.decode ? i.decode().catch( function() {} ) : null; } ) ).then( function() {"
				"  return new Promise( function( r ) { requestAnimationFrame( function() { requestAnimationFrame("
				"    function() { r( true ); } ); } ); } ); } );";
			struct Asked { unsigned id; unsigned finished; };
			Asked* asked = new Asked{ id, finished };
			webkit_web_view_run_async_javascript_function_in_world( view, kSettle, nullptr, "lumora", nullptr,
				[]( GObject* source, GAsyncResult* result, gpointer data )
				{
					std::unique_ptr< Asked > asked( static_cast< Asked* >( data ) );
					GError* error = nullptr;
					WebKitJavascriptResult* value = webkit_web_view_run_javascript_in_world_finish( WEBKIT_WEB_VIEW( source ),
						result, &error );
					if ( value ) { webkit_javascript_result_unref( value ); }
					if ( error ) { g_error_free( error ); }
					PageEvent event;
					event.kind = PageEvent::kSettled;
					event.page = asked->id;
					event.number = (int)asked->finished;
					EventQueue::Shared().Push( std::move( event ) );
				}, asked );
		}

		static gboolean LoadFailed( WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data )
		{
			WebPage* page = static_cast< WebPage* >( data );
			PageEvent event = page->Event( PageEvent::kFailure );
			event.url = uri ? uri : "";
			event.message = error && error->message ? error->message : "";
			event.number = error ? error->code : 0;
			// A navigation the policy refused fails too: it was already answered.
			event.started = error && error->domain == WEBKIT_POLICY_ERROR;
			EventQueue::Shared().Push( std::move( event ) );
			return TRUE; // no error page
		}

	private:
		unsigned fId;
		unsigned fFinished = 0; // the loads finished so far
		std::shared_ptr< FrameSlot > fSlot;
		// What the view's frames go to: owned by the view's backend, which may outlive the page.
		struct Exported
		{
			WebPage* page;
			wpe_view_backend_exportable_fdo* exportable;
		};
		Exported* fExported = nullptr;
		WebKitWebView* fView = nullptr;
};

// A page as the main thread holds it: its calls go to the engine's thread in order; its
// queries answer from what the engine last reported.
class PageProxy final : public HostWebPage
{
	public:
		PageProxy( unsigned id, HostWebPageClient& client ) : fId( id ), fClient( &client ), fSlot( std::make_shared< FrameSlot >() ) {}

		~PageProxy() override
		{
			Pages().erase( fId );
			WebPage* page = fPage;
			EngineThread::Shared().Post( [page]() { delete page; } );
		}

		// The engine's page is made on its thread (its start holds that thread a while).
		void Make( int width, int height )
		{
			WebPage* page = new WebPage( fId, fSlot );
			fPage = page;
			Pages()[fId] = this;
			const unsigned id = fId;
			EngineThread::Shared().Post( [page, id, width, height]()
			{
				if ( ! page->Create( width, height ) )
				{
					PageEvent event;
					event.kind = PageEvent::kUnmade;
					event.page = id;
					EventQueue::Shared().Push( std::move( event ) );
				}
			} );
		}

		// The pages the main thread holds, by number.
		static std::unordered_map< unsigned, PageProxy* >& Pages()
		{
			static std::unordered_map< unsigned, PageProxy* >* sPages = new std::unordered_map< unsigned, PageProxy* >;
			return *sPages;
		}

		// An event of this page, on the main thread.
		void Deliver( PageEvent& event )
		{
			if ( PageEvent::kFrame != event.kind && PageEvent::kSettled != event.kind )
			{
				fUrl = event.pageUrl;
				fCanGoBack = event.canGoBack;
				fCanGoForward = event.canGoForward;
			}
			switch ( event.kind )
			{
				case PageEvent::kFrame:
				{
					int width = 0, height = 0;
					{
						std::lock_guard< std::mutex > lock( fSlot->mutex );
						fPixels.swap( fSlot->pixels );
						width = fSlot->width;
						height = fSlot->height;
						fSlot->reported = false;
					}
					if ( fClient && ! fPixels.empty() ) { fClient->DidExportFrame( fPixels.data(), width, height, width * 4 ); }
					break;
				}
				case PageEvent::kNavigation:
				{
					// A page the game closed lets the navigation go on, as the engine would.
					bool use = true;
					if ( fClient ) { fClient->WillNavigate( event.url, event.number ); }
					if ( fClient ) { use = fClient->DecideNavigation( event.url ); } // may be closed by the game
					EventQueue::Shared().Answer( use );
					break;
				}
				case PageEvent::kLoad:
					if ( event.finished ) { fFinished = event.number; }
					if ( fClient ) { fClient->DidChangeLoad( event.started, event.finished ); }
					break;
				case PageEvent::kSettled:
					// Only the last load's: an earlier one's answer may come after a later load.
					if ( fClient && event.number == fFinished ) { fClient->DidSettle(); }
					break;
				case PageEvent::kFailure:
					if ( fClient ) { fClient->DidFailLoad( event.url, event.message, event.number, event.started ); }
					break;
				case PageEvent::kUnmade:
					fprintf( stderr, "lumora: the web view cannot be made\n" );
					break;
			}
		}

	public:
		void Detach() override { fClient = nullptr; }
		void LoadUrl( const std::string& url ) override
		{
			OnEngine( [url]( WebPage& page ) { webkit_web_view_load_uri( page.View(), url.c_str() ); } );
		}
		void LoadHtml( const std::string& html, const std::string& baseUrl ) override
		{
			OnEngine( [html, baseUrl]( WebPage& page )
			{
				webkit_web_view_load_html( page.View(), html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str() );
			} );
		}
		void Stop() override { OnEngine( []( WebPage& page ) { webkit_web_view_stop_loading( page.View() ); } ); }
		bool CanGoBack() const override { return fCanGoBack; }
		bool CanGoForward() const override { return fCanGoForward; }
		void GoBack() override { OnEngine( []( WebPage& page ) { webkit_web_view_go_back( page.View() ); } ); }
		void GoForward() override { OnEngine( []( WebPage& page ) { webkit_web_view_go_forward( page.View() ); } ); }
		void Reload() override { OnEngine( []( WebPage& page ) { webkit_web_view_reload( page.View() ); } ); }
		std::string Url() const override { return fUrl; }
		void SetHasBackground( bool has ) override { OnEngine( [has]( WebPage& page ) { page.SetHasBackground( has ); } ); }
		void Resize( int width, int height ) override
		{
			OnEngine( [width, height]( WebPage& page ) { page.Resize( width, height ); } );
		}
		void Pointer( PointerPhase phase, int x, int y ) override
		{
			const uint32_t time = Now();
			OnEngine( [phase, x, y, time]( WebPage& page ) { page.Pointer( phase, x, y, time ); } );
		}
		void Scroll( int x, int y, float notchesX, float notchesY ) override
		{
			const uint32_t time = Now();
			OnEngine( [x, y, notchesX, notchesY, time]( WebPage& page ) { page.Scroll( x, y, notchesX, notchesY, time ); } );
		}

		bool KeyPress( int code, const char* characters, bool shift, bool control ) override
		{
			uint32_t modifiers = ( shift ? (uint32_t)wpe_input_keyboard_modifier_shift : 0u )
				| ( control ? (uint32_t)wpe_input_keyboard_modifier_control : 0u );
			if ( uint32_t keysym = KeysymOfKey( code, control ) )
			{
				const uint32_t time = Now();
				OnEngine( [keysym, modifiers, time]( WebPage& page ) { page.SendKey( keysym, modifiers, time ); } );
				return true;
			}
			if ( characters && (unsigned char)characters[0] >= 0x20 && 0x7F != characters[0] ) { return InsertText( characters ); }
			return false;
		}

		bool InsertText( const char* text ) override
		{
			std::vector< uint32_t > keysyms = KeysymsOfText( text );
			if ( keysyms.empty() ) { return false; }
			const uint32_t time = Now();
			OnEngine( [keysyms, time]( WebPage& page )
			{
				for ( uint32_t keysym : keysyms ) { page.SendKey( keysym, 0, time ); }
			} );
			return true;
		}

	private:
		static uint32_t Now() { return (uint32_t)( g_get_monotonic_time() / 1000 ); }

		// The call runs on the engine's thread, on a page that was made.
		void OnEngine( std::function< void( WebPage& ) > call )
		{
			WebPage* page = fPage;
			EngineThread::Shared().Post( [page, call]() { if ( page->View() ) { call( *page ); } } );
		}

	private:
		unsigned fId;
		HostWebPageClient* fClient;
		std::shared_ptr< FrameSlot > fSlot;
		WebPage* fPage = nullptr; // the engine thread's
		std::vector< unsigned char > fPixels; // the frame last taken
		std::string fUrl;
		int fFinished = 0; // the number of the last load the engine reported finished
		bool fCanGoBack = false;
		bool fCanGoForward = false;
};

class WebEngine final : public HostWebEngine
{
	public:
		bool Start( const std::string& dataDir ) override
		{
			if ( fTried ) { return fReady; }
			fTried = true;
			// The engine and its toolkit say what the game's confined host lacks (a power
			// profile, an accessibility bus) and what a page misses (a broken image) on every
			// run: none of the game's business. Their messages, in lumora's process and in
			// the engine's own, go to standard error only when LUMORA_WEB_DIAGNOSTICS is set.
			const char* diagnostics = getenv( "LUMORA_WEB_DIAGNOSTICS" );
			if ( ! diagnostics || ! *diagnostics )
			{
				g_log_set_writer_func( &QuietLog, nullptr, nullptr );
				QuietHelpers();
			}
			if ( ! EngineThread::Shared().Begin() ) { return false; }
			EngineThread::Shared().Call( [this, dataDir]() { fReady = StartOnEngine( dataDir ); } );
			return fReady;
		}

		void End() override
		{
			if ( ! fReady || fEnded ) { return; }
			fEnded = true;
			EventQueue::Shared().End();
			if ( ! EngineThread::Shared().End() )
			{
				fprintf( stderr, "lumora: the web engine did not stop within %d seconds\n", EngineThread::kEndSeconds );
			}
		}

		HostWebPage* NewPage( HostWebPageClient& client, int width, int height ) override
		{
			if ( ! fReady || fEnded ) { return nullptr; }
			PageProxy* page = new PageProxy( ++fLastPage, client );
			page->Make( width, height );
			return page;
		}

		void Iterate() override
		{
			if ( ! fReady || fEnded ) { return; }
			// The engine's events keep coming while pages load or animate: a call takes a
			// share of them, bounded in count and in time, and leaves the rest to the next.
			const gint64 end = g_get_monotonic_time() + kIterateMicroseconds;
			PageEvent event;
			for ( int i = 0; i < kIterateEvents && EventQueue::Shared().Pop( event ); ++i )
			{
				auto found = PageProxy::Pages().find( event.page );
				if ( found != PageProxy::Pages().end() ) { found->second->Deliver( event ); }
				// A page gone: its navigation goes on, as the engine would let it.
				else if ( PageEvent::kNavigation == event.kind ) { EventQueue::Shared().Answer( true ); }
				if ( g_get_monotonic_time() >= end ) { break; }
			}
		}

		void DeleteCookies() override
		{
			if ( ! fReady ) { return; }
			EngineThread::Shared().Post( []()
			{
				WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager( sContext );
				if ( manager ) { webkit_website_data_manager_clear( manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr, nullptr ); }
			} );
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
		// Drops every message but a fatal error's.
		static GLogWriterOutput QuietLog( GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data )
		{
			if ( level & G_LOG_LEVEL_ERROR ) { return g_log_writer_default( level, fields, count, data ); }
			return G_LOG_WRITER_HANDLED;
		}

		// Runs on the engine's thread, which the engine takes for its own from here on.
		static bool StartOnEngine( const std::string& dataDir )
		{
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
			return nullptr != sContext;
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
		bool fEnded = false;
		unsigned fLastPage = 0;
};

} // namespace

} // namespace Rtt

extern "C" __attribute__(( visibility( "default" ) )) Rtt::HostWebEngine*
LumoraModule_web()
{
	static Rtt::WebEngine* sEngine = new Rtt::WebEngine;
	return sEngine;
}
