// What a plug-in gets from LumoraLuaGetContext: the runtime context that the host registers
// for plug-ins. Plug-ins compiled into the executable and plug-ins built as shared objects
// use it alike: every operation is virtual, so nothing here needs a symbol of the host.
//
//   LumoraRuntime* runtime = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
//   lua_State* main = runtime->L();                        // the main state, also from a coroutine
//   LumoraAppViewController* root = runtime->appViewController();
//   if ( ! root->presentedViewController() ) { root->presentViewController( "myPlugin.prompt" ); }
//   ...
//   root->dismissViewController( "myPlugin.prompt" );
#ifndef _LumoraRuntime_H__
#define _LumoraRuntime_H__

struct lua_State;

// A point in the engine view's coordinates or in content units.
struct LumoraPoint
{
	double x;
	double y;
};

// The application's root view controller as the host records it: the views that plug-ins
// present on it, topmost last. Plug-in views have no windows of their own here, so the
// record is what tells a plug-in that a modal view is already up.
class LumoraAppViewController
{
	public:
		virtual ~LumoraAppViewController() {}

		// The name of the topmost presented view, or null when none is presented.
		virtual const char* presentedViewController() const = 0;
		// Presents a view named by its plug-in on top of the others (a null or empty name
		// is refused: false).
		virtual bool presentViewController( const char* name ) = 0;
		// Dismisses the topmost view of that name (and the views presented on it); false when
		// it is not presented.
		virtual bool dismissViewController( const char* name ) = 0;
		// How many views are presented.
		virtual int presentedCount() const = 0;
};

class LumoraRuntime
{
	public:
		virtual ~LumoraRuntime() {}

		// The engine's main Lua state; null once it closed.
		virtual lua_State* L() const = 0;
		virtual LumoraAppViewController* appViewController() const = 0;
		// The application window (the host's screen; opaque to plug-ins).
		virtual void* appWindow() const = 0;
		// A point in content units as a point of the engine view (unchanged at scale 1).
		virtual LumoraPoint lumoraPointToUIKitPoint( LumoraPoint contentPoint ) const = 0;
		// Suspends and resumes the engine view.
		virtual void suspend() = 0;
		virtual void resume() = 0;
};

#endif // _LumoraRuntime_H__
