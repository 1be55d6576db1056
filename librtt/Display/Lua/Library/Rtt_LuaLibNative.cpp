/*
 * Builds the global native table through which Lua scripts reach the platform's alerts, fonts, web
 * pop-up, widgets and system pop-ups. An entry reads its arguments from the Lua stack, finds the
 * runtime through the Lua state and passes the work to the platform object, so most of the code
 * here decides what a missing or wrong argument means. Fonts and alerts travel through Lua as
 * userdata that hold one pointer, told apart by their metatables, which Open must have made before
 * a script uses them. Widgets become display objects and go into the display tree, while the web
 * pop-up is one object fetched from the platform at each call. An alert's answer comes back later
 * through AlertComplete, which sends an event to the listener given to showAlert.
 */
#include "Display/Lua/Library/Rtt_LuaLibNative.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Objects/Rtt_PlatformDisplayObject.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Rtt_Display.h"
#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaResource.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Platform/Rtt_PlatformFont.h"
#include "Platform/Rtt_WebPopup.h"
#include "Runtime/Rtt_RuntimeGuard.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

const char kFontMetatable[] = "native.Font";
const char kAlertMetatable[] = "native.Alert";
// Only the addresses of these two elements matter: they serve as light userdata that identify the
// regular (0) and the bold (1) system font. The count 2 given to the handle functions has to match
// the array's length.
const char kSystemFontBase[2] = {};

// Content units per pixel of a text's raster (1 without a display).
float
ContentPerPixel( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	return display ? TextObject::ContentPerPixel( *display ) : 1.0f;
}

// A light userdata made from something else is not accepted, because its address must also belong
// to kSystemFontBase.
bool
IsSystemFontConstant( lua_State* L, int index )
{
	return lua_islightuserdata( L, index ) && Lua::IsConstantHandle( kSystemFontBase, lua_touserdata( L, index ), 2 );
}

// Finalizer of the font userdata. The box owns its font, so this is where a font given to PushFont
// is freed once Lua drops the last reference.
int
FontGC( lua_State* L )
{
	PlatformFont** box = static_cast< PlatformFont** >( Lua::FinalizedKind( L, kFontMetatable ) );
	if ( ! box ) { return 0; } // another kind's userdata given this metatable
	// The pointer is cleared after the delete, so running the finalizer again on the same box
	// deletes null, which does nothing.
	delete *box;
	*box = nullptr;
	return 0;
}

int
newFont( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( ! runtime ) { return 0; }
	// A size that is not a number becomes 0, which CreateFont reads as "keep the copied font's
	// size" or "use the standard size". lua_isnumber also accepts a string such as "12".
	const float size = lua_isnumber( L, 2 ) ? (float)lua_tonumber( L, 2 ) : 0.0f;
	return LuaLibNative::PushFont( L, LuaLibNative::CreateFont( L, runtime->Platform(), 1, size ) );
}

int
getFontNames( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	// The table is pushed before the platform is asked, so a script gets a table, possibly empty,
	// even without a runtime. The platform fills it in place at the index of the stack top.
	lua_newtable( L );
	const int count = runtime ? runtime->Platform().GetFontNames( L, lua_gettop( L ) ) : 0;
	if ( count < 1 ) { LumoraLuaWarning( L, "No system fonts found" ); }
	return 1;
}


Display*
DisplayOf( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
}

// The two types that lua_tostring can turn into text. Testing first keeps nil, booleans and tables
// from giving a null string later.
bool
IsStringOrNumber( lua_State* L, int index )
{
	int type = lua_type( L, index );
	return LUA_TSTRING == type || LUA_TNUMBER == type;
}

// The "completion" event of an alert: the button counted from 1 and how it closed.
class AlertCompletionEvent : public MEvent
{
	public:
		AlertCompletionEvent( int index, bool cancelled ) : fIndex( index ), fCancelled( cancelled ) {}
		const char* Name() const override { return "completion"; }
		int Push( lua_State* L ) const override
		{
			// The base call comes first because it pushes the event table that the two fields are
			// then written to. Button index 0 is reported as 1, following Lua's counting.
			MEvent::Push( L );
			EventFields::SetNumber( L, "index", fIndex + 1 );
			EventFields::SetString( L, "action", fCancelled ? "cancelled" : "clicked" );
			return 1;
		}

	private:
		int fIndex;
		bool fCancelled;
};

// Shows an alert and answers a userdata that cancelAlert accepts. Title and message are required;
// without them, or without a runtime, an error is reported and nil is returned.
int
showAlert( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	LuaContext* context = LuaContext::GetContext( L );
	const char* title = IsStringOrNumber( L, 1 ) ? lua_tostring( L, 1 ) : nullptr;
	const char* message = IsStringOrNumber( L, 2 ) ? lua_tostring( L, 2 ) : nullptr;
	if ( ! title || ! message || ! runtime || ! context )
	{
		LumoraLuaError( L, "native.showAlert() called with unexpected parameters" );
		lua_pushnil( L );
		return 1;
	}
	const int kMaxButtons = 5;
	const char* labels[kMaxButtons] = {};
	U32 count = 0;
	LuaResource* listener = nullptr;
	if ( lua_istable( L, 3 ) )
	{
		// Reading stops at the first entry that is not a label, so { "Yes", false, "No" } gives
		// one button, and entries after the fifth are not looked at.
		for ( int i = 1; i <= kMaxButtons; i++ )
		{
			lua_rawgeti( L, 3, i );
			bool isLabel = IsStringOrNumber( L, -1 );
			if ( isLabel ) { labels[count++] = lua_tostring( L, -1 ); }
			lua_pop( L, 1 ); // the string stays alive in the table
			if ( ! isLabel ) { break; }
		}
		// A listener is considered only when a table of buttons was given, since this test sits
		// inside that branch.
		if ( Lua::IsListener( L, 4, "completion" ) )
		{
			listener = new LuaResource( context->GetHandle(), L, 4 );
		}
		else if ( ! lua_isnone( L, 4 ) )
		{
			LumoraLuaError( L, "native.showAlert() expects a listener as argument #4 (got %s)", luaL_typename( L, 4 ) );
		}
	}
	// The userdata is made before the alert is shown. If Lua runs out of memory here, no alert is
	// left on screen without a handle to cancel it.
	void** box = static_cast< void** >( Lua::NewUserdata( L, sizeof( void* ), kAlertMetatable ) );
	// An alert that cannot be shown (another one shows) still answers its userdata, with
	// no handle: cancelling it does nothing.
	*box = runtime->Platform().ShowNativeAlert( title, message, count > 0 ? labels : nullptr, count, listener );
	return 1;
}

// Raises for a value that is not an alert userdata. Without a runtime the handle stays in the box,
// so a later call can still use it.
int
cancelAlert( lua_State* L )
{
	void** box = static_cast< void** >( Lua::CheckKind( L, 1, kAlertMetatable ) );
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( *box && runtime )
	{
		// The box is emptied before the platform is called, so a second cancel, even one made
		// while this call is still running, finds no handle and does nothing.
		void* alert = *box;
		*box = nullptr;
		// Without a number the button index is 0. The value goes to the platform as given, with no
		// shift between counting from 1 and from 0.
		S32 index = lua_isnumber( L, 2 ) ? Rtt_ToInt32( lua_tonumber( L, 2 ) ) : 0;
		runtime->Platform().CancelNativeAlert( alert, index );
	}
	return 0;
}

int
setActivityIndicator( lua_State* L )
{
	if ( Runtime* runtime = LuaContext::GetRuntime( L ) )
	{
		runtime->Platform().SetActivityIndicator( lua_toboolean( L, 1 ) );
	}
	return 0;
}

int
showWebPopup( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = DisplayOf( L );
	LuaContext* context = LuaContext::GetContext( L );
	if ( ! runtime || ! display || ! context ) { return 0; }
	// Two argument forms: ( x, y, width, height, url, options ) and ( url, options ). urlIndex
	// tells them apart, and the options are looked for right after it.
	int urlIndex = 1;
	Rect bounds;
	if ( lua_isnumber( L, 1 ) && lua_isnumber( L, 2 ) && lua_isnumber( L, 3 ) && lua_isnumber( L, 4 ) )
	{
		float x = (float)lua_tonumber( L, 1 ), y = (float)lua_tonumber( L, 2 );
		float w = (float)lua_tonumber( L, 3 ), h = (float)lua_tonumber( L, 4 );
		urlIndex = 5;
		// Written as a negated comparison so that NaN is refused along with zero and negative
		// sizes.
		if ( ! ( w > 0.0f ) || ! ( h > 0.0f ) )
		{
			// Nothing is shown: a pop-up without a size has no place to go.
			LumoraLuaError( L, "Bad parameters to native.showWebPopup() width (%g) and height (%g) must be positive",
				(double)w, (double)h );
			return 0;
		}
		// The rectangle takes edges, not a size: x 10, y 20, width 300 and height 200 give 10, 20,
		// 310, 220.
		bounds.Initialize( x, y, x + w, y + h );
	}
	else
	{
		// Without four leading numbers the pop-up covers the whole content area.
		bounds.Initialize( 0.0f, 0.0f, (float)display->ContentWidth(), (float)display->ContentHeight() );
	}
	if ( ! IsStringOrNumber( L, urlIndex ) )
	{
		LumoraLuaError( L, "Bad parameter to native.showWebPopup() string expected for url parameter" );
		return 0;
	}
	const char* url = lua_tostring( L, urlIndex );
	WebPopup* popup = runtime->Platform().GetWebPopup();
	if ( ! popup ) { return 0; }
	// The pop-up is shared between calls, so a listener of the running pop-up may not set it up
	// again while its own callback is still on the stack.
	if ( popup->IsInCallback() )
	{
		LumoraLuaLogPrefix( L, "ERROR: ", "Cannot call native.showWebPopup() from another native.showWebPopup()\n" );
		return 0;
	}
	int options = urlIndex + 1;
	if ( lua_istable( L, options ) )
	{
		// When an options table is given, the callback is always set, to null if there is no valid
		// listener, so that an earlier call's listener does not hear this pop-up.
		lua_getfield( L, options, "urlRequest" );
		if ( Lua::IsListener( L, -1, "urlRequest" ) )
		{
			popup->SetCallback( new LuaResource( context->GetHandle(), L, lua_gettop( L ) ) );
		}
		else
		{
			popup->SetCallback( nullptr );
		}
		lua_pop( L, 1 );
		static const char* const kOptions[] = { "hasBackground", "baseUrl", "autoCancel" };
		for ( const char* key : kOptions )
		{
			lua_getfield( L, options, key );
			// baseUrl is handed over whatever its type, nil included, so leaving it out still
			// reaches the pop-up. The other two are passed only as real booleans; otherwise the
			// pop-up keeps its present setting.
			bool always = 0 == strcmp( key, "baseUrl" );
			if ( always || lua_isboolean( L, -1 ) ) { popup->SetNativeProperty( L, key, lua_gettop( L ) ); }
			lua_pop( L, 1 );
		}
	}
	// Show comes last, when the callback, the properties and the bounds are all in place.
	popup->Preinitialize( *display );
	popup->SetStageBounds( bounds );
	popup->Show( url );
	return 0;
}

// Answers false when there is no pop-up and the result of Close otherwise. Called from the
// pop-up's own listener it logs an error and returns no value.
int
cancelWebPopup( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	WebPopup* popup = runtime ? runtime->Platform().GetWebPopup() : nullptr;
	if ( ! popup )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	if ( popup->IsInCallback() )
	{
		LumoraLuaLogPrefix( L, "ERROR: ", "Cannot call native.cancelWebPopup() from native.showWebPopup() listener\n" );
		return 0;
	}
	lua_pushboolean( L, popup->Close() );
	return 1;
}

// The native widget constructors: which platform operation makes the object, the
// constructor's name and the event of its deprecated listener argument.
enum WidgetKind
{
	// The values index kNames in NewWidget, so a new kind needs its name at the same position
	// there, as well as a case in the switch.
	kTextBoxWidget = 0,
	kTextFieldWidget,
	kMapViewWidget,
	kWebViewWidget,
	kVideoWidget
};

// Shared body of the five widget constructors. It returns the number of Lua results, which is 0
// when nothing could be made, so the script sees nil.
int
NewWidget( lua_State* L, WidgetKind kind )
{
	static const char* const kNames[] = { "newTextBox", "newTextField", "newMapView", "newWebView", "newVideo" };
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = DisplayOf( L );
	LuaContext* context = LuaContext::GetContext( L );
	if ( ! runtime || ! display || ! context ) { return 0; }
	// lua_tonumber gives 0 for a missing or non-numeric argument. A missing position therefore
	// means 0, while a missing size fails the check below.
	float x = (float)lua_tonumber( L, 1 ), y = (float)lua_tonumber( L, 2 );
	float w = (float)lua_tonumber( L, 3 ), h = (float)lua_tonumber( L, 4 );
	bool badWidth = ! ( w > 0.0f ), badHeight = ! ( h > 0.0f );
	if ( badWidth || badHeight )
	{
		// Only the text box raises for a bad size; the other kinds quietly return nothing.
		if ( kTextBoxWidget == kind )
		{
			luaL_error( L, "native.newTextBox() requires %s greater than zero",
				badWidth ? ( badHeight ? "width and height" : "width" ) : "height" );
		}
		return 0;
	}
	Rect bounds;
	// In the 1.0 mode x and y are the top left corner, so 100, 50 with size 40 by 20 spans 100, 50
	// to 140, 70. Otherwise they are the centre.
	if ( display->GetDefaults().IsV1Compatibility() ) { bounds.Initialize( x, y, x + w, y + h ); }
	else { bounds.InitializeFromCenter( x, y, w, h ); }

	MPlatform& platform = runtime->Platform();
	PlatformDisplayObject* object = nullptr;
	switch ( kind )
	{
		case kTextBoxWidget: object = platform.CreateNativeTextBox( bounds ); break;
		case kTextFieldWidget: object = platform.CreateNativeTextField( bounds ); break;
		case kMapViewWidget: object = platform.CreateNativeMapView( bounds ); break;
		case kWebViewWidget: object = platform.CreateNativeWebView( bounds ); break;
		case kVideoWidget: object = platform.CreateNativeVideo( bounds ); break;
	}
	// The platform may answer null for a kind it cannot make, and the call then returns no value.
	if ( ! object ) { return 0; }
	// The object gets its display and Lua handle before it is inserted and pushed to Lua.
	object->Preinitialize( *display );
	object->SetHandle( context->GetHandle() );
	int result = LuaLibDisplay::InsertAndPushObject( L, *display, object, nullptr );
	if ( kVideoWidget != kind && lua_gettop( L ) >= 5 )
	{
		// The event name depends on the kind and is used for the listener check, the warning and
		// the registration alike. Videos are left out of this branch.
		const char* event = kWebViewWidget == kind ? "urlRequest" : "userInput";
		if ( Lua::IsListener( L, 5, event ) )
		{
			LumoraLuaWarning( L, "The 'listener' argument to native.%s( left, top, width, height [, listener] ) is "
				"deprecated. Call the object method o:addEventListener( '%s', listener ) instead", kNames[kind], event );
			object->AddEventListener( L, 5, event );
		}
	}
	// Initialization waits until the object is in the display tree and any listener from the
	// arguments has been added.
	object->Initialize();
	return result;
}

int newTextBox( lua_State* L ) { return NewWidget( L, kTextBoxWidget ); }
int newTextField( lua_State* L ) { return NewWidget( L, kTextFieldWidget ); }
int newMapView( lua_State* L ) { return NewWidget( L, kMapViewWidget ); }
int newWebView( lua_State* L ) { return NewWidget( L, kWebViewWidget ); }
int newVideo( lua_State* L ) { return NewWidget( L, kVideoWidget ); }

int
requestExit( lua_State* L )
{
	if ( Runtime* runtime = LuaContext::GetRuntime( L ) )
	{
		runtime->Platform().RequestSystem( L, "exitApplication", 0 );
	}
	return 0;
}

int
setKeyboardFocus( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( ! runtime ) { return 0; }
	// Stays null for a value that is not a table or an object that is not a native widget. Null is
	// passed to the platform as well, so every call with a runtime reaches it.
	PlatformDisplayObject* object = nullptr;
	if ( lua_istable( L, 1 ) )
	{
		object = dynamic_cast< PlatformDisplayObject* >( LuaProxy::ToObject( L, 1 ) );
	}
	runtime->Platform().SetKeyboardFocus( object );
	return 0;
}

int
setProperty( lua_State* L )
{
	if ( ! IsStringOrNumber( L, 1 ) ) { luaL_argerror( L, 1, "no string key provided" ); }
	// Only an absent value is refused. An explicit nil is passed on to the platform as the new
	// value.
	if ( lua_isnone( L, 2 ) ) { luaL_argerror( L, 2, "no value provided" ); }
	if ( Runtime* runtime = LuaContext::GetRuntime( L ) )
	{
		runtime->Platform().SetNativeProperty( L, lua_tostring( L, 1 ), 2 );
	}
	return 0;
}

int
getProperty( lua_State* L )
{
	if ( ! IsStringOrNumber( L, 1 ) ) { luaL_argerror( L, 1, "no string key provided" ); }
	Runtime* runtime = LuaContext::GetRuntime( L );
	// The platform pushes the value itself, and its count of pushed values becomes the number of
	// Lua results.
	return runtime ? runtime->Platform().PushNativeProperty( L, lua_tostring( L, 1 ) ) : 0;
}

int
canShowPopup( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	// A missing runtime or a name of another type gives false instead of an error.
	bool answer = runtime && IsStringOrNumber( L, 1 ) && runtime->Platform().CanShowPopup( lua_tostring( L, 1 ) );
	lua_pushboolean( L, answer );
	return 1;
}

int
showPopup( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	// Numbers are refused here, unlike in canShowPopup, because the type must be exactly a string.
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		LumoraLuaError( L, "native.showPopup() bad argument #1 (expected string name of the popup but got %s)",
			luaL_typename( L, 1 ) );
		lua_pushboolean( L, 0 );
		return 1;
	}
	// Stack index of the options table, with 0 standing for none. Nil and an absent argument both
	// count as none; any other type is an error and answers false.
	int options = 0;
	if ( lua_istable( L, 2 ) ) { options = 2; }
	else if ( ! lua_isnoneornil( L, 2 ) )
	{
		LumoraLuaError( L, "native.showPopup() bad argument #2 (expected table but got %s)", luaL_typename( L, 2 ) );
		lua_pushboolean( L, 0 );
		return 1;
	}
	const char* name = lua_tostring( L, 1 );
	bool shown = runtime && runtime->Platform().ShowPopup( L, name, options );
	if ( ! shown ) { LumoraLuaError( L, "native.showPopup() does not support %s popups on this device", name ); }
	lua_pushboolean( L, shown );
	return 1;
}

int
hidePopup( lua_State* L )
{
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		LumoraLuaError( L, "native.hidePopup() bad argument #1 (expected string name of the popup but got %s)",
			luaL_typename( L, 1 ) );
		return 0;
	}
	Runtime* runtime = LuaContext::GetRuntime( L );
	const char* name = lua_tostring( L, 1 );
	// A missing runtime is reported in the same way as a platform that does not know the pop-up.
	// Unlike showPopup, nothing is returned to the script.
	if ( ! runtime || ! runtime->Platform().HidePopup( name ) )
	{
		LumoraLuaError( L, "native.hidePopup() does not support %s popups on this device", name );
	}
	return 0;
}

// The platform reads the arguments directly from the stack and reports how many results it pushed.
int
setSync( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? runtime->Platform().SetSync( L ) : 0;
}

int
getSync( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? runtime->Platform().GetSync( L ) : 0;
}

} // namespace

void
LuaLibNative::AlertComplete( LuaResource& listener, int buttonIndex, bool cancelled )
{
	lua_State* L = listener.GetLuaState();
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	if ( ! L || ! runtime ) { return; }
	AlertCompletionEvent event( buttonIndex, cancelled );
	// The guard lives until the end of the function and so spans the whole dispatch to the
	// listener.
	RuntimeGuard guard( *runtime );
	listener.DispatchEvent( event );
}

PlatformFont*
LuaLibNative::CreateFont( lua_State* L, MPlatform& platform, int index, float size )
{
	// lua_isuserdata is also true for light userdata, so the system font constants must be
	// excluded here or CheckFont would raise for them.
	if ( lua_isuserdata( L, index ) && ! IsSystemFontConstant( L, index ) )
	{
		PlatformFont* font = CheckFont( L, index );
		// A copy is made because the caller owns the result and may resize or delete it, while the
		// original still belongs to the script's userdata.
		PlatformFont* copy = font ? font->CloneUsing( platform.GetAllocator() ) : nullptr;
		if ( copy && size >= 1.0f ) { copy->SetSize( size ); }
		return copy;
	}

	// The negated test also catches NaN. With a standard size of 16 and 0.5 content units per
	// pixel, the font gets size 8.
	if ( ! ( size >= 1.0f ) ) { size = platform.GetStandardFontSize() * ContentPerPixel( L ); }

	if ( lua_type( L, index ) == LUA_TSTRING || lua_type( L, index ) == LUA_TNUMBER )
	{
		// A name the platform cannot turn into a font falls through to the system font below.
		if ( PlatformFont* font = platform.CreateFont( lua_tostring( L, index ), size ) ) { return font; }
	}
	// Kind 0 is the regular font and 1 the bold one. Values other than the two constants count as
	// 0.
	const int kind = IsSystemFontConstant( L, index )
		? Lua::ConstantHandleToIndex( kSystemFontBase, lua_touserdata( L, index ), 2, 0 ) : 0;
	return platform.CreateSystemFont( kind, size );
}

PlatformFont*
LuaLibNative::CheckFont( lua_State* L, int index )
{
	PlatformFont** box = static_cast< PlatformFont** >( Lua::CheckKind( L, index, kFontMetatable ) );
	// The userdata keeps ownership, so the pointer is good only as long as that userdata is alive
	// and must not be deleted by the caller.
	return *box;
}

int
LuaLibNative::PushFont( lua_State* L, PlatformFont* font )
{
	if ( ! font ) { return 0; }
	PlatformFont** box = static_cast< PlatformFont** >( Lua::NewUserdata( L, sizeof( PlatformFont* ), kFontMetatable ) );
	*box = font;
	return 1;
}

void
LuaLibNative::Open( lua_State* L, Runtime& )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "showAlert", &showAlert },
		{ "cancelAlert", &cancelAlert },
		{ "setActivityIndicator", &setActivityIndicator },
		{ "showWebPopup", &showWebPopup },
		{ "cancelWebPopup", &cancelWebPopup },
		{ "newTextBox", &newTextBox },
		{ "newTextField", &newTextField },
		{ "newMapView", &newMapView },
		{ "newWebView", &newWebView },
		{ "newVideo", &newVideo },
		{ "requestExit", &requestExit },
		{ "newFont", &newFont },
		{ "getFontNames", &getFontNames },
		{ "setKeyboardFocus", &setKeyboardFocus },
		{ "setProperty", &setProperty },
		{ "getProperty", &getProperty },
		{ "canShowPopup", &canShowPopup },
		{ "showPopup", &showPopup },
		{ "hidePopup", &hidePopup },
		{ "setSync", &setSync },
		{ "getSync", &getSync },
		{ nullptr, nullptr }
	};
	// luaL_register leaves the library table on the stack. The two constants are stored into it at
	// index -2, and the pop afterwards restores the stack.
	luaL_register( L, "native", kFunctions );
	lua_pushlightuserdata( L, Lua::ConstantHandle( kSystemFontBase, 0 ) );
	lua_setfield( L, -2, "systemFont" );
	lua_pushlightuserdata( L, Lua::ConstantHandle( kSystemFontBase, 1 ) );
	lua_setfield( L, -2, "systemFontBold" );
	lua_pop( L, 1 );

	// Fonts get a finalizer, but the alert metatable has none, so an alert userdata being
	// collected does not dismiss the alert.
	LumoraLuaInitializeGCMetatable( L, kFontMetatable, &FontGC );
	luaL_newmetatable( L, kAlertMetatable );
	lua_pop( L, 1 );
}

} // namespace Rtt
