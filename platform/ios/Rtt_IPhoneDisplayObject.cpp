/*
 * Keeps a native panel lined up with an object of the display tree and lets Lua read and set the
 * panel's state. Attaching, preparing, resizing, returning to the stage and the panel's will-draw
 * callback lead to FollowObject, which works out frame, transform, visibility and alpha afresh
 * each time. The setters for visibility and alpha therefore store a field and call it. The hosted
 * kind puts a host's property hooks in front of the base keys, and LumoraPushNativeObject inserts
 * such an object before it attaches the view.
 */
#include "Rtt_IPhoneDisplayObject.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// ViewHasBackground needs an alpha above this limit; SetViewBackground writes exactly 0 or 1, so
// its results fall clearly on either side.
const float kAlphaEpsilon = 1.1920928955078125e-7f;

} // namespace

IPhoneDisplayObject::IPhoneDisplayObject( const Rect& bounds )
:	PlatformDisplayObject( bounds ),
	fView( nullptr ),
	fViewHidden( false ),
	fOffStage( false ),
	fSavedHidden( false ),
	fViewAlpha( 1.0f )
{
}

IPhoneDisplayObject::~IPhoneDisplayObject()
{
	DetachView();
}

// Clears the callback before dropping the pointer, because the callback holds this object's
// address. A second call finds null and does nothing, so a derived destructor can run it ahead of
// the base one.
void
IPhoneDisplayObject::DetachView()
{
	if ( fView ) { fView->SetWillDraw( nullptr ); }
	fView = nullptr;
}

void
IPhoneDisplayObject::AttachView( HostNativePanel* view )
{
	fView = view;
	if ( ! fView ) { return; }
	fView->SetWillDraw( [this]() { FollowObject(); } );
	// Placed at once as well, so the view has its frame before the first drawing asks for it.
	FollowObject();
}

void
IPhoneDisplayObject::Prepare( const Display& display )
{
	PlatformDisplayObject::Prepare( display );
	FollowObject();
}

void
IPhoneDisplayObject::FollowObject()
{
	if ( ! fView ) { return; }
	const Matrix& m = GetStageMatrix();
	float ox = 0.0f, oy = 0.0f;
	GetContentOffsets( ox, oy );
	// The scale of the display now: a resized window changes it.
	float sx = GetContentToScreenSx(), sy = GetContentToScreenSy();
	// Without a stage the scale fetched above stays in use.
	if ( StageObject* stage = GetStage() ) { ReciprocalScale( stage->GetDisplay(), sx, sy ); }
	bool unset = m.IsIdentity();
	float tx = unset ? 0.0f : m.Tx(), ty = unset ? 0.0f : m.Ty();
	const Rect& self = GetSelfBoundsRect();
	// Empty bounds give a view of no size, still centred on the object.
	float w = self.IsEmpty() ? 0.0f : self.Width() * sx, h = self.IsEmpty() ? 0.0f : self.Height() * sy;
	// The translation plus offset is the centre in content units, while the frame takes a corner.
	// With scale 2, translation 100, offset 10 and width 50, w is 100, cx is 220 and the left edge
	// is 170.
	float cx = sx * ( tx + ox ), cy = sy * ( ty + oy );
	// Read before SetFrame overwrites them, so that ViewDidResize runs for a changed size and not
	// for a mere move.
	float oldW = fView->GetWidth(), oldH = fView->GetHeight();
	fView->SetFrame( cx - w * 0.5f, cy - h * 0.5f, w, h );
	// The translation is already in the frame, so the transform carries just the four linear
	// terms, with B and C exchanged in the call.
	if ( unset ) { fView->SetTransform( 1.0f, 0.0f, 0.0f, 1.0f ); }
	else { fView->SetTransform( m.A(), m.C(), m.B(), m.D() ); }

	// Hidden with the object or any of its groups, and while off the stage.
	bool treeVisible = ! fOffStage && nullptr != GetParent();
	// Climbs towards the root and stops at the first hidden object. Off the stage or without a
	// parent the walk is skipped and the view is hidden.
	for ( const DisplayObject* o = this; o && treeVisible; o = o->GetParent() ) { treeVisible = o->IsVisible(); }
	fView->SetHidden( fViewHidden || ! treeVisible );
	fView->SetAlpha( fViewAlpha );
	if ( oldW != w || oldH != h ) { ViewDidResize(); }
}

void
IPhoneDisplayObject::DidLeaveStage()
{
	PlatformDisplayObject::DidLeaveStage();
	fSavedHidden = fViewHidden;
	// Keeps FollowObject from showing the view again if the will-draw callback runs while the
	// object is away.
	fOffStage = true;
	if ( fView ) { fView->SetHidden( true ); }
}

void
IPhoneDisplayObject::WillReturnToStage()
{
	PlatformDisplayObject::WillReturnToStage();
	fViewHidden = fSavedHidden;
	fSavedHidden = false;
	// Cleared before FollowObject, which would otherwise hide the view again.
	fOffStage = false;
	FollowObject();
}

void
IPhoneDisplayObject::SetSelfBounds( float width, float height )
{
	PlatformDisplayObject::SetSelfBounds( width, height );
	FollowObject();
}

void
IPhoneDisplayObject::Preinitialize( const MContentMapping& display )
{
	PlatformDisplayObject::Preinitialize( display );
}

void
IPhoneDisplayObject::SetViewBackground( bool has )
{
	if ( fView ) { fView->SetBackground( 1.0f, 1.0f, 1.0f, has ? 1.0f : 0.0f ); }
}

// Answers true while there is no view to ask.
bool
IPhoneDisplayObject::ViewHasBackground() const
{
	return ! fView || fView->GetBackground()[3] > kAlphaEpsilon;
}

int
IPhoneDisplayObject::ValueForKey( lua_State* L, const char* key ) const
{
	if ( ! key ) { return 0; }
	if ( 0 == strcmp( key, "isVisible" ) )
	{
		lua_pushboolean( L, ! fViewHidden );
		return 1;
	}
	if ( 0 == strcmp( key, "alpha" ) )
	{
		lua_pushnumber( L, fViewAlpha );
		return 1;
	}
	if ( 0 == strcmp( key, "hasBackground" ) )
	{
		lua_pushboolean( L, ViewHasBackground() );
		return 1;
	}
	return 0;
}

bool
IPhoneDisplayObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	if ( 0 == strcmp( key, "isVisible" ) )
	{
		fViewHidden = ! lua_toboolean( L, valueIndex );
		FollowObject();
		return true;
	}
	if ( 0 == strcmp( key, "alpha" ) )
	{
		float alpha = (float)lua_tonumber( L, valueIndex );
		// Clamps to 0..1, so 1.7 becomes 1 and -0.2 becomes 0; NaN and infinities become fully
		// opaque.
		fViewAlpha = std::isfinite( alpha ) ? std::fmin( 1.0f, std::fmax( 0.0f, alpha ) ) : 1.0f;
		FollowObject();
		return true;
	}
	if ( 0 == strcmp( key, "hasBackground" ) )
	{
		SetViewBackground( lua_toboolean( L, valueIndex ) );
		return true;
	}
	return false;
}

// ----------------------------------------------------------------------------

IPhoneHostedViewObject::IPhoneHostedViewObject( const Rect& bounds, LumoraNativeHost* host )
:	IPhoneDisplayObject( bounds ),
	fHost( host )
{
}

IPhoneHostedViewObject::~IPhoneHostedViewObject()
{
	// Must come before the host goes: the host keeps the panel, and the base destructor would
	// otherwise reach it through fView afterwards.
	DetachView();
	delete fHost;
	fHost = nullptr;
}

bool
IPhoneHostedViewObject::Initialize()
{
	HostNativePanel* view = fHost ? fHost->View() : nullptr;
	AttachView( view );
	return nullptr != view;
}

const LuaProxyVTable&
IPhoneHostedViewObject::ProxyVTable() const
{
	return GetProxyVTable( kWebView );
}

int
IPhoneHostedViewObject::ValueForKey( lua_State* L, const char* key ) const
{
	// The host is asked first and can so replace a base key; a count of 0 passes the key on.
	int count = fHost ? fHost->IndexForState( L, key ) : 0;
	return count ? count : IPhoneDisplayObject::ValueForKey( L, key );
}

bool
IPhoneHostedViewObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	return ( fHost && fHost->NewIndexForState( L, key, valueIndex ) )
		|| IPhoneDisplayObject::SetValueForKey( L, key, valueIndex );
}

} // namespace Rtt

int
LumoraPushNativeObject( lua_State* L, Rtt::LumoraNativeHost* host, double left, double top, double width, double height )
{
	using namespace Rtt;
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	Display* display = runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	LuaContext* context = L ? LuaContext::GetContext( L ) : nullptr;
	float w = (float)width, h = (float)height;
	// The negated comparisons refuse NaN along with zero and negative sizes. The host is deleted
	// here because no object exists yet to own it.
	if ( ! display || ! context || ! ( w > 0.0f ) || ! ( h > 0.0f ) )
	{
		delete host;
		return 0;
	}
	Rect bounds( (float)left, (float)top, (float)( left + width ), (float)( top + height ) );
	IPhoneHostedViewObject* object = new IPhoneHostedViewObject( bounds, host );
	object->Preinitialize( *display );
	object->SetHandle( context->GetHandle() );
	int count = LuaLibDisplay::InsertAndPushObject( L, *display, object, nullptr );
	// Initialize follows the insertion because FollowObject reads the object's parent and stage.
	if ( count >= 1 ) { object->Initialize(); }
	return count;
}
