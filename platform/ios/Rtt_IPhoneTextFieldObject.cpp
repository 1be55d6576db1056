/*
 * Implements the native text box and text field as one display object around a host text widget.
 * The widget's callbacks come in as taps, edits and submits, and leave as Lua events; the game
 * reaches the widget through ValueForKey and SetValueForKey and the Lua methods they hand out. One
 * static pointer holds the focus, so at most one widget has it. Edits wait in a queue for a short
 * delay and are sent before any "submitted" or "ended" event. A listener may destroy the object
 * during a dispatch, so code that goes on afterwards must check for that first. Font sizes exist
 * twice, in the game's units and in pixels, with the display's content scale between them.
 */
#include "Rtt_IPhoneTextFieldObject.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_Time.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Library/Rtt_LuaLibNative.h"
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Rtt_AppleFont.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/native/Rtt_HostKeyboard.h"

#include <lua.hpp>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// The widget that has the focus, or null. The destructor clears it, so it does not outlive its
// object.
IPhoneTextWidgetObject* sActive = nullptr;

// The same delay for each edit, so the queue's front is the first to fall due.
const double kEditingDelayMs = 50.0;

// A value table: names by number, the first the default.
struct NameTable
{
	const char* const* names;
	int count;

	int Find( lua_State* L, int index ) const
	{
		// The type is checked strictly because lua_tostring would also accept a number and turn it
		// into a string in place. A wrong type or an unknown name gives 0, the default.
		if ( LUA_TSTRING != lua_type( L, index ) ) { return 0; }
		const char* name = lua_tostring( L, index );
		for ( int i = 0; i < count; i++ )
		{
			if ( names[i] && 0 == strcmp( names[i], name ) ) { return i; }
		}
		return 0;
	}
	// A value out of range, or one whose entry is null, is answered with the default name.
	const char* Name( int value ) const { return ( value >= 0 && value < count && names[value] ) ? names[value] : names[0]; }
};

const char* const kKeyboardNames[] = { "default", "UIKeyboardTypeASCIICapable", "UIKeyboardTypeNumbersAndPunctuation", "url",
	"number", "phone", "UIKeyboardTypeNamePhonePad", "email", "decimal", "UIKeyboardTypeTwitter", "UIKeyboardTypeWebSearch" };
const char* const kAutocorrectionNames[] = { "UITextAutocorrectionTypeDefault", "UITextAutocorrectionTypeNo",
	"UITextAutocorrectionTypeYes" };
const char* const kSpellCheckingNames[] = { "UITextSpellCheckingTypeDefault", "UITextSpellCheckingTypeNo",
	"UITextSpellCheckingTypeYes" };
const char* const kClearButtonNames[] = { "UITextClearButtonModeNever", "UITextClearButtonModeWhileEditing",
	"UITextClearButtonModeUnlessEditing", "UITextClearButtonModeAlways" };
// The position is the value handed to the widget as its alignment: 0 left, 1 center, 2 right.
const char* const kAlignNames[] = { "left", "center", "right" };
// The null entries hold the places of values without a name, so that "join" stays 3 and "done"
// stays 9; Find and Name both step over them.
const char* const kReturnKeyNames[] = { "default", "go", nullptr, "join", "next", "route", "search", "send", nullptr, "done",
	"emergencycall" };

// The count comes from sizeof, so the argument must be the array itself; a pointer would give a
// wrong count.
#define Rtt_NAME_TABLE( names ) NameTable{ names, (int)( sizeof( names ) / sizeof( names[0] ) ) }
const NameTable kKeyboards = Rtt_NAME_TABLE( kKeyboardNames );
const NameTable kAutocorrections = Rtt_NAME_TABLE( kAutocorrectionNames );
const NameTable kSpellCheckings = Rtt_NAME_TABLE( kSpellCheckingNames );
const NameTable kClearButtons = Rtt_NAME_TABLE( kClearButtonNames );
const NameTable kAligns = Rtt_NAME_TABLE( kAlignNames );
const NameTable kReturnKeys = Rtt_NAME_TABLE( kReturnKeyNames );
#undef Rtt_NAME_TABLE

// Whether the text holds a character of the category "other symbol" (pictographs, emoji).
bool
HasOtherSymbol( const std::string& text )
{
	const utf8proc_uint8_t* p = (const utf8proc_uint8_t*)text.data();
	utf8proc_ssize_t left = (utf8proc_ssize_t)text.size();
	while ( left > 0 )
	{
		utf8proc_int32_t c = 0;
		utf8proc_ssize_t n = utf8proc_iterate( p, left, &c );
		// Malformed UTF-8 gives a negative length. The scan ends there, since the position could
		// not be moved on; what follows is not looked at.
		if ( n <= 0 ) { break; }
		if ( UTF8PROC_CATEGORY_SO == utf8proc_category( c ) ) { return true; }
		p += n;
		left -= n;
	}
	return false;
}

// The font of a "native.Font" at index, or null for any other value.
PlatformFont*
FontArgument( lua_State* L, int index )
{
	PlatformFont** box = static_cast< PlatformFont** >( Lua::ToKind( L, index, "native.Font" ) );
	return box ? *box : nullptr;
}

// The object of a method's argument 1 when it is a text widget of the given kind.
IPhoneTextWidgetObject*
WidgetArgument( lua_State* L, bool textBox )
{
	if ( ! lua_istable( L, 1 ) ) { return nullptr; }
	DisplayObject* object = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	IPhoneTextWidgetObject* widget = dynamic_cast< IPhoneTextWidgetObject* >( object );
	// The kind must match as well: a method taken from a text box and called with a text field
	// finds no widget and does nothing.
	return ( widget && widget->IsTextBox() == textBox ) ? widget : nullptr;
}

// A lua_CFunction carries no state of its own, so the widget's kind is compiled in as a template
// argument. ValueForKey picks the instance that fits the object.
template < bool kTextBox >
int
SetTextColor( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	bool byteMode = widget->IsV1Compatibility();
	RGBA c = RGBA::FromColor( ColorArguments::ToColor( L, 2, byteMode ) );
	// The widget takes fractions: a channel of 51 becomes 0.2.
	widget->GetWidget().SetTextColor( c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f );
	return 0;
}

template < bool kTextBox >
int
SetReturnKey( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	// The name is the last argument; only its type is kept on this host.
	(void)kReturnKeys.Find( L, lua_gettop( L ) );
	return 0;
}

template < bool kTextBox >
int
SetSelection( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	int length = widget->GetWidget().GetLength();
	int start = Rtt_ToInt32( lua_tonumber( L, 2 ) ), end = Rtt_ToInt32( lua_tonumber( L, 3 ) );
	// Both ends are brought into 0 to length. With a length of 5, (2, 9) selects 2 to 5. A start
	// past the end puts both ends at the end, so (8, 2) gives 5 and 5, not a caret at 2.
	int s = start > length ? length : std::min( start, length );
	int e = start > length ? length : std::min( end, length );
	s = std::max( 0, s );
	e = std::max( 0, e );
	// A reversed range collapses to a caret at its end: (4, 2) gives 2 and 2.
	s = std::min( s, e );
	widget->GetWidget().SetSelection( s, e );
	return 0;
}

template < bool kTextBox >
int
GetSelection( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	lua_pushinteger( L, widget->GetWidget().GetSelectionStart() );
	lua_pushinteger( L, widget->GetWidget().GetSelectionEnd() );
	return 2;
}

// object:resizeFontToFitHeight(): the font becomes as large as one line of it plus the
// inner margins fits the height.
template < bool kTextBox >
int
ResizeFontToFitHeight( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	// lua_getfield honours metamethods, so this reads the property as the game would. A value that
	// is no number counts as 0, which leaves the font's size alone.
	lua_getfield( L, 1, "height" );
	float height = (float)lua_tonumber( L, -1 );
	lua_pop( L, 1 );
	widget->FitFontToHeight( height );
	return 0;
}

// object:resizeHeightToFitFont(): the height becomes one line of the font plus the inner
// margins.
template < bool kTextBox >
int
ResizeHeightToFitFont( lua_State* L )
{
	IPhoneTextWidgetObject* widget = WidgetArgument( L, kTextBox );
	if ( ! widget ) { return 0; }
	lua_pushnumber( L, widget->HeightFittingFont() );
	// Written through the Lua object, with metamethods, as if the game had assigned the height
	// itself.
	lua_setfield( L, 1, "height" );
	return 0;
}

} // namespace

void
IPhoneTextWidgetObject::FitFontToHeight( float contentHeight )
{
	// Takes off the margins, turns content units into pixels, then divides by the line height of
	// one font pixel. A height of 32 with margins of 8, a height scale of 1 and a ratio of 1.2
	// gives 20 pixels.
	float pixels = ( contentHeight - InnerMargins() ) / HeightScale() / LineHeightPerPixel();
	// A height too small for a one-pixel font, or a result that is not finite, keeps the present
	// size.
	if ( std::isfinite( pixels ) && pixels >= 1.0f )
	{
		pixels = std::min( pixels, MHostText::Font::kMaxSize );
		SetGameSize( fIsFontSizeScaled ? pixels * FontScale() : pixels );
	}
	fWidget.Redraw();
}

float
IPhoneTextWidgetObject::HeightFittingFont() const
{
	const auto& font = fWidget.GetFont();
	float pixels = font ? font->GetSize() : 0.0f;
	// The reverse of FitFontToHeight: 20 pixels x 1.2 x 1 + 8 = 32. Without a font just the
	// margins remain.
	return pixels * LineHeightPerPixel() * HeightScale() + InnerMargins();
}

// fSelf is a shared cell with the object's address. Queued steps and running loops hold the cell,
// not the object, and read null from it once the destructor has run. The scaling flag set here is
// provisional; Initialize takes the display's default when there is a runtime.
IPhoneTextWidgetObject::IPhoneTextWidgetObject( const Rect& bounds, bool multiline )
:	IPhoneDisplayObject( bounds ),
	fWidget( multiline, *this ),
	fIsFontSizeScaled( ! multiline ),
	fGameSize( 0.0f ),
	fAppliedScale( 1.0f ),
	fNoEmoji( false ),
	fKeyboardType( 0 ),
	fReturnKey( 0 ),
	fAutocorrection( 0 ),
	fSpellChecking( 0 ),
	fClearButtonMode( 0 ),
	fPending(),
	fSelf( std::make_shared< IPhoneTextWidgetObject* >( this ) )
{
	// A new box is not editable until the game says so.
	fWidget.SetEditable( ! multiline );
	fWidget.GetPanel().SetHidden( true ); // until the object places it
}

IPhoneTextWidgetObject::~IPhoneTextWidgetObject()
{
	*fSelf = nullptr;
	// The focus is dropped directly and not through ResignFirstResponder, which would send pending
	// edits and "ended" to Lua from an object that is being destroyed.
	if ( sActive == this )
	{
		sActive = nullptr;
		HostKeyboard::Shared().Hide();
	}
	fWidget.SetFocused( false );
	DetachView();
}

IPhoneTextWidgetObject*
IPhoneTextWidgetObject::GetActive()
{
	return sActive;
}

namespace
{

float
ValidScale( float perPixel )
{
	// Zero, negative and non-finite scales become 1, so that the divisions by a scale stay
	// defined.
	return ( std::isfinite( perPixel ) && perPixel > 0.0f ) ? perPixel : 1.0f;
}

} // namespace

float
IPhoneTextWidgetObject::FontScale() const
{
	StageObject* stage = GetStage();
	if ( ! stage ) { return 1.0f; }
	const Display& display = stage->GetDisplay();
	// Content units per pixel, the larger of the two axes: 0.5 across and 0.4 down gives 0.5. Off
	// the stage there is no display to ask, and the scale is 1.
	return std::max( ValidScale( display.ContentScaleX() ), ValidScale( display.ContentScaleY() ) );
}

float
IPhoneTextWidgetObject::HeightScale() const
{
	StageObject* stage = GetStage();
	// Heights use the vertical scale alone, which differs from FontScale when the axes are scaled
	// unequally.
	return stage ? ValidScale( stage->GetDisplay().ContentScaleY() ) : 1.0f;
}

void
IPhoneTextWidgetObject::SetGameSize( float size )
{
	fGameSize = size;
	ApplyGameSize();
}

void
IPhoneTextWidgetObject::ApplyGameSize()
{
	fAppliedScale = FontScale();
	// A scaled size of 18 at 0.5 content units per pixel becomes a font of 36 pixels. The scale is
	// remembered so that ViewDidResize can tell when it has changed.
	ApplyFontSize( fIsFontSizeScaled ? fGameSize / fAppliedScale : fGameSize );
}

float
IPhoneTextWidgetObject::DefaultGameSize() const
{
	const LuaStateHandle* handle = GetHandle();
	Runtime* runtime = handle && handle->Dereference() ? LuaContext::GetRuntime( handle->Dereference() ) : nullptr;
	float standard = runtime ? runtime->Platform().GetStandardFontSize() : 17.0f;
	// Multiplying here cancels the division in ApplyGameSize: 17 at a scale of 0.5 is 8.5 for the
	// game and 17 pixels on the screen.
	return fIsFontSizeScaled ? standard * FontScale() : standard;
}

void
IPhoneTextWidgetObject::ViewDidResize()
{
	// Off the stage FontScale falls back to 1, which would pass for a change of scale, so the
	// stage is checked first.
	if ( GetStage() && FontScale() != fAppliedScale ) { ApplyGameSize(); }
	fWidget.Redraw();
}

void
IPhoneTextWidgetObject::ApplyFontSize( float pixels )
{
	// Written as a negation so that NaN is turned away along with zero and negative sizes; the
	// font then stays as it is.
	if ( ! ( pixels > 0.0f ) ) { return; }
	const auto& font = fWidget.GetFont();
	if ( font && font->GetSize() == pixels ) { return; }
	if ( font )
	{
		// The same face at the new size.
		fWidget.SetFont( font->Resized( pixels ) );
		return;
	}
	// Reached when the widget has no font yet: the system face is the starting point, and later
	// sizes are made from the font in place.
	AppleFont system( AppleFont::kSystemFont, pixels );
	fWidget.SetFont( system.GetFontObject() );
}

float
IPhoneTextWidgetObject::LineHeightPerPixel() const
{
	const auto& font = fWidget.GetFont();
	float ratio = font && font->GetSize() > 0.0f ? font->GetMetrics().lineHeight / font->GetSize() : 0.0f;
	// 1.2 stands in when there is no font or its metrics give no usable ratio, so callers may
	// divide by the result.
	return ( std::isfinite( ratio ) && ratio > 0.0f ) ? ratio : 1.2f;
}

float
IPhoneTextWidgetObject::InnerMargins() const
{
	// The padding above and below, turned from pixels into content units.
	return 2.0f * HostTextWidget::kPadding * HeightScale();
}

bool
IPhoneTextWidgetObject::Initialize()
{
	Runtime* runtime = nullptr;
	if ( const LuaStateHandle* handle = GetHandle() )
	{
		if ( lua_State* L = handle->Dereference() ) { runtime = LuaContext::GetRuntime( L ); }
	}
	if ( Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr )
	{
		// The game's display default says whether sizes are in content units.
		const DisplayDefaultValues& defaults = display->GetDefaults();
		// Must be settled before the size is set below, because both DefaultGameSize and
		// ApplyGameSize depend on it.
		fIsFontSizeScaled = IsTextBox() ? defaults.IsNativeTextBoxFontSizeScaled() : defaults.IsNativeTextFieldFontSizeScaled();
	}
	// The standard size at the scale of now; a scaled one follows the scale from then on.
	SetGameSize( DefaultGameSize() );
	SetViewBackground( true );
	fWidget.GetPanel().SetHidden( false );
	AttachView( &fWidget.GetPanel() );
	fWidget.Redraw();
	return true;
}

void
IPhoneTextWidgetObject::SetViewBackground( bool has )
{
	fWidget.SetHasBackground( has );
	fWidget.Redraw();
}

bool
IPhoneTextWidgetObject::ViewHasBackground() const
{
	return fWidget.HasBackground();
}

double
IPhoneTextWidgetObject::NowMs() const
{
	const LuaStateHandle* handle = GetHandle();
	lua_State* L = handle ? handle->Dereference() : nullptr;
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	// Due times are set and compared through this one method, so they share a clock: the
	// platform's when there is a runtime, the global one otherwise.
	U64 ticks = runtime ? runtime->Platform().GetAbsoluteTime() : Rtt_GetAbsoluteTime();
	return (double)Rtt_AbsoluteToMicroseconds( ticks ) / 1000.0;
}

void
IPhoneTextWidgetObject::BecomeFirstResponder()
{
	if ( sActive == this ) { return; }
	if ( sActive )
	{
		sActive->ResignFirstResponder();
		// The old widget's "ended" listener moved the focus itself: its choice stands.
		if ( sActive ) { return; }
	}
	// The focus is taken before "began" is sent, so a listener that asks for the active widget
	// finds this one, and a second call returns at once.
	sActive = this;
	fWidget.SetFocused( true );
	fWidget.Redraw();
	DispatchEventWithTarget( UserInputEvent( UserInputEvent::kBegan ) );
	// The "began" listener may have moved the focus or destroyed this object, whose destructor
	// clears sActive. Either way the keyboard must not be shown for it.
	if ( sActive == this )
	{
		HostNativePanel& panel = fWidget.GetPanel();
		float surface = (float)HostNativeLayer::Shared().GetSurfaceHeight();
		HostKeyboard::Shared().Show( panel.GetY() + panel.GetHeight(), surface );
	}
}

void
IPhoneTextWidgetObject::ResignFirstResponder()
{
	if ( sActive != this ) { return; }
	// The focus goes before "ended" is sent, so that a listener that moves it (or calls
	// this again) finds nothing left to end.
	sActive = nullptr;
	fWidget.SetFocused( false );
	fWidget.Redraw();
	HostKeyboard::Shared().Hide();
	// Edits go out first so that "ended" follows the changes it closes. False means a listener
	// destroyed the object, and no member may be touched after that.
	if ( ! SendPendingEdits( true ) ) { return; }
	DispatchEventWithTarget( UserInputEvent( UserInputEvent::kEnded ) );
}

bool
IPhoneTextWidgetObject::ShouldChange( int, int, const std::string& replacement )
{
	// Just the inserted text is tested, and just in a field set to "no-emoji". A deletion brings
	// no new characters and passes.
	return IsTextBox() || ! fNoEmoji || ! HasOtherSymbol( replacement );
}

void
IPhoneTextWidgetObject::DidChange( int start, int numDeleted, const std::string& replacement, const std::string& oldText )
{
	fWidget.Redraw();
	PendingEdit edit;
	edit.dueMs = NowMs() + kEditingDelayMs;
	edit.start = start;
	edit.numDeleted = numDeleted;
	edit.replacement = replacement;
	edit.oldText = oldText;
	// The text is copied now because more edits can arrive before the event is sent: typing "a"
	// and then "b" into an empty field within the delay still reports "a" and then "ab".
	edit.newText = fWidget.GetText();
	// If edits were already waiting, a step for them is on its way and will reach this one too.
	bool scheduled = ! fPending.empty();
	fPending.push_back( edit );
	if ( scheduled ) { return; }
	// The event is built once its delay passed, so that "text" holds the changed text.
	std::shared_ptr< IPhoneTextWidgetObject* > self = fSelf;
	// Runs on the main queue and adds itself again while edits are waiting. It may run after the
	// object is gone, so it goes through the shared cell and stops on null.
	struct Step
	{
		std::shared_ptr< IPhoneTextWidgetObject* > self;
		void operator()() const
		{
			IPhoneTextWidgetObject* object = *self;
			if ( ! object ) { return; }
			if ( ! object->SendPendingEdits( false ) ) { return; }
			if ( ! object->fPending.empty() ) { HostMainQueue::Main().Add( Step{ self } ); }
		}
	};
	HostMainQueue::Main().Add( Step{ self } );
}

bool
IPhoneTextWidgetObject::SendPendingEdits( bool all )
{
	double now = NowMs();
	// This local copy keeps the cell alive even if the object, and fSelf with it, is destroyed in
	// the loop.
	std::shared_ptr< IPhoneTextWidgetObject* > self = fSelf;
	// The small tolerance lets an edit count as due despite rounding in the floating-point times.
	while ( ! fPending.empty() && ( all || fPending.front().dueMs <= now + 1e-6 ) )
	{
		// The edit is copied and removed before the dispatch, so a listener that causes another
		// send does not repeat it, and its strings stay alive for the event. The start is sent
		// counting from 1: an edit at offset 0 is reported as 1.
		PendingEdit edit = fPending.front();
		fPending.erase( fPending.begin() );
		// Each event carries the text as its own edit left it.
		UserInputEvent event( edit.start + 1, edit.numDeleted, edit.replacement.c_str(), edit.oldText.c_str(),
			edit.newText.c_str() );
		DispatchEventWithTarget( event );
		if ( ! *self ) { return false; } // a listener removed the object
	}
	return true;
}

void
IPhoneTextWidgetObject::DidSubmit()
{
	// Edits still waiting for their delay come first.
	if ( ! SendPendingEdits( true ) ) { return; }
	DispatchEventWithTarget( UserInputEvent( UserInputEvent::kSubmitted ) );
}

void
IPhoneTextWidgetObject::DidTap()
{
	BecomeFirstResponder();
}

int
IPhoneTextWidgetObject::ValueForKey( lua_State* L, const char* key ) const
{
	// Returns the number of values pushed. Keys common to both kinds come first, then the methods,
	// then those of one kind; the rest go to the base class, including a field's keys asked of a
	// box.
	if ( ! key ) { return 0; }
	const bool box = IsTextBox();
	const HostTextWidget& w = fWidget;
	if ( 0 == strcmp( key, "text" ) )
	{
		// While the placeholder shows, the game reads no text, not the placeholder.
		lua_pushstring( L, w.IsShowingPlaceholder() ? "" : w.GetText().c_str() );
		return 1;
	}
	// The size the game gave, whatever the window's size since.
	if ( 0 == strcmp( key, "size" ) )
	{
		lua_pushnumber( L, w.GetFont() ? fGameSize : 0.0f );
		return 1;
	}
	if ( 0 == strcmp( key, "font" ) )
	{
		if ( ! w.GetFont() ) { return 0; }
		AppleFont* font = new AppleFont( w.GetFont() );
		// The widget's font is sized in pixels; the copy for the game carries the size in the
		// game's units, matching "size".
		font->SetSize( fGameSize );
		return LuaLibNative::PushFont( L, font );
	}
	if ( 0 == strcmp( key, "isFontSizeScaled" ) )
	{
		lua_pushboolean( L, fIsFontSizeScaled );
		return 1;
	}
	if ( 0 == strcmp( key, "placeholder" ) )
	{
		if ( w.GetPlaceholder() ) { lua_pushstring( L, w.GetPlaceholder()->c_str() ); }
		else { lua_pushnil( L ); }
		return 1;
	}
	if ( 0 == strcmp( key, "align" ) )
	{
		lua_pushstring( L, kAligns.Name( w.GetAlignment() ) );
		return 1;
	}
	lua_CFunction method = nullptr;
	if ( 0 == strcmp( key, "setTextColor" ) ) { method = box ? &SetTextColor< true > : &SetTextColor< false >; }
	else if ( 0 == strcmp( key, "setReturnKey" ) ) { method = box ? &SetReturnKey< true > : &SetReturnKey< false >; }
	else if ( 0 == strcmp( key, "setSelection" ) ) { method = box ? &SetSelection< true > : &SetSelection< false >; }
	else if ( 0 == strcmp( key, "getSelection" ) ) { method = box ? &GetSelection< true > : &GetSelection< false >; }
	else if ( 0 == strcmp( key, "resizeFontToFitHeight" ) )
	{
		method = box ? &ResizeFontToFitHeight< true > : &ResizeFontToFitHeight< false >;
	}
	else if ( 0 == strcmp( key, "resizeHeightToFitFont" ) )
	{
		method = box ? &ResizeHeightToFitFont< true > : &ResizeHeightToFitFont< false >;
	}
	if ( method )
	{
		Lua::PushCachedCFunction( L, method );
		return 1;
	}
	if ( box )
	{
		if ( 0 == strcmp( key, "isEditable" ) )
		{
			lua_pushboolean( L, w.IsEditable() );
			return 1;
		}
		return IPhoneDisplayObject::ValueForKey( L, key );
	}
	const char* name = nullptr;
	if ( 0 == strcmp( key, "isSecure" ) )
	{
		lua_pushboolean( L, w.IsSecure() );
		return 1;
	}
	if ( 0 == strcmp( key, "inputType" ) ) { name = fNoEmoji ? "no-emoji" : kKeyboards.Name( fKeyboardType ); }
	else if ( 0 == strcmp( key, "autocorrectionType" ) ) { name = kAutocorrections.Name( fAutocorrection ); }
	else if ( 0 == strcmp( key, "spellCheckingType" ) ) { name = kSpellCheckings.Name( fSpellChecking ); }
	else if ( 0 == strcmp( key, "clearButtonMode" ) ) { name = kClearButtons.Name( fClearButtonMode ); }
	if ( name )
	{
		lua_pushstring( L, name );
		return 1;
	}
	if ( 0 == strcmp( key, "margin" ) )
	{
		// The padding of one side in content units; InnerMargins counts two sides, at the vertical
		// scale.
		lua_pushnumber( L, HostTextWidget::kPadding * FontScale() );
		return 1;
	}
	return IPhoneDisplayObject::ValueForKey( L, key );
}

bool
IPhoneTextWidgetObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	const bool box = IsTextBox();
	HostTextWidget& w = fWidget;
	// Stays true for a known key even when its value has the wrong type and is ignored, so the
	// base class does not see that key.
	bool handled = true;
	if ( 0 == strcmp( key, "text" ) )
	{
		// A number is not converted here: the text changes for a real string alone.
		if ( LUA_TSTRING == lua_type( L, valueIndex ) ) { w.SetText( lua_tostring( L, valueIndex ) ); }
	}
	else if ( 0 == strcmp( key, "size" ) )
	{
		// Less than a pixel (or no number): the standard size.
		float scale = fIsFontSizeScaled ? FontScale() : 1.0f;
		float size = lua_isnumber( L, valueIndex ) ? (float)lua_tonumber( L, valueIndex ) : 0.0f;
		// The limit is tested in pixels: at a scale of 0.5 a scaled size of 0.4 is 0.8 pixels and
		// gives way to the standard size, while 10 is 20 pixels and stays.
		SetGameSize( size / scale >= 1.0f ? size : DefaultGameSize() );
	}
	else if ( 0 == strcmp( key, "font" ) )
	{
		AppleFont* apple = dynamic_cast< AppleFont* >( FontArgument( L, valueIndex ) );
		if ( apple )
		{
			// The face at the font's size, in the game's units.
			float size = apple->Size();
			fGameSize = size >= 1.0f ? size : DefaultGameSize();
			fAppliedScale = FontScale();
			// Resized as a copy, so the font object the game passed in keeps its own size.
			AppleFont copy( *apple );
			copy.SetSize( fIsFontSizeScaled ? fGameSize / fAppliedScale : fGameSize );
			w.SetFont( copy.GetFontObject() );
		}
	}
	else if ( 0 == strcmp( key, "isFontSizeScaled" ) )
	{
		// The font keeps its pixel size; "size" answers it in the new units.
		if ( lua_isboolean( L, valueIndex ) && fIsFontSizeScaled != (bool)lua_toboolean( L, valueIndex ) )
		{
			fIsFontSizeScaled = lua_toboolean( L, valueIndex );
			const float pixels = w.GetFont() ? w.GetFont()->GetSize() : 0.0f;
			fAppliedScale = FontScale();
			// With a font of 36 pixels at a scale of 0.5, turning scaling on makes "size" 18 and
			// turning it off makes it 36; the drawn text does not change.
			fGameSize = fIsFontSizeScaled ? pixels * fAppliedScale : pixels;
		}
	}
	else if ( 0 == strcmp( key, "placeholder" ) )
	{
		std::string text = LUA_TSTRING == lua_type( L, valueIndex ) ? lua_tostring( L, valueIndex ) : "";
		// Any value that is not a string, nil included, passes null to the widget in place of a
		// text.
		w.SetPlaceholder( LUA_TSTRING == lua_type( L, valueIndex ) ? &text : nullptr );
	}
	else if ( 0 == strcmp( key, "align" ) )
	{
		w.SetAlignment( kAligns.Find( L, valueIndex ) );
	}
	else if ( box && 0 == strcmp( key, "isEditable" ) )
	{
		// Lua's truth rule applies: nil and false turn it off, and any other value, even 0, turns
		// it on.
		w.SetEditable( lua_toboolean( L, valueIndex ) );
	}
	else if ( ! box && 0 == strcmp( key, "isSecure" ) )
	{
		w.SetSecure( lua_toboolean( L, valueIndex ) );
	}
	else if ( ! box && 0 == strcmp( key, "inputType" ) )
	{
		if ( LUA_TSTRING == lua_type( L, valueIndex ) && 0 == strcmp( lua_tostring( L, valueIndex ), "no-emoji" ) )
		{
			fNoEmoji = true;
			fKeyboardType = 0;
		}
		else
		{
			fKeyboardType = kKeyboards.Find( L, valueIndex );
		}
	}
	else if ( ! box && 0 == strcmp( key, "autocorrectionType" ) ) { fAutocorrection = kAutocorrections.Find( L, valueIndex ); }
	else if ( ! box && 0 == strcmp( key, "spellCheckingType" ) ) { fSpellChecking = kSpellCheckings.Find( L, valueIndex ); }
	else if ( ! box && 0 == strcmp( key, "clearButtonMode" ) ) { fClearButtonMode = kClearButtons.Find( L, valueIndex ); }
	else { handled = false; }
	if ( handled )
	{
		w.Redraw();
		return true;
	}
	return IPhoneDisplayObject::SetValueForKey( L, key, valueIndex );
}

} // namespace Rtt
