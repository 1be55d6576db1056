/*
 * Gives plug-ins access to the running game and passes their suspend and resume requests to its
 * view. Calls that need the game start from the controller's current view, so without one they
 * give null, the unchanged point or no effect. Presented names form a stack with the latest on
 * top.
 */
#include "Rtt_LumoraViewPluginContext.h"

#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"

#include <algorithm>

namespace Rtt
{

const char*
LumoraPresentedViews::presentedViewController() const
{
	// The pointer is into the stack's own string, so a later present or dismiss can invalidate it.
	return fPresented.empty() ? nullptr : fPresented.back().c_str();
}

bool
LumoraPresentedViews::presentViewController( const char* name )
{
	if ( ! name || ! *name ) { return false; }
	fPresented.push_back( name );
	return true;
}

bool
LumoraPresentedViews::dismissViewController( const char* name )
{
	if ( ! name ) { return false; }
	auto it = std::find( fPresented.rbegin(), fPresented.rend(), std::string( name ) );
	if ( it == fPresented.rend() ) { return false; }
	// The reverse search found the topmost entry of that name, and next( it ).base() is the
	// forward iterator to that same entry. It goes with everything above it: dismissing B from A,
	// B, C leaves A.
	fPresented.erase( std::next( it ).base(), fPresented.end() );
	return true;
}

lua_State*
LumoraViewPluginContext::L() const
{
	LumoraView* view = fOwner.GetView();
	Runtime* runtime = view ? view->GetRuntime() : nullptr;
	LuaContext* context = runtime ? runtime->VMContext() : nullptr;
	return context ? context->GetHandle().Dereference() : nullptr;
}

void*
LumoraViewPluginContext::appWindow() const
{
	LumoraView* view = fOwner.GetView();
	return view ? &view->GetScreen() : nullptr;
}

LumoraPoint
LumoraViewPluginContext::lumoraPointToUIKitPoint( LumoraPoint contentPoint ) const
{
	LumoraView* view = fOwner.GetView();
	Runtime* runtime = view ? view->GetRuntime() : nullptr;
	const Display* display = runtime ? dynamic_cast< const Display* >( runtime->GetDisplay() ) : nullptr;
	if ( ! display ) { return contentPoint; }
	float x = (float)contentPoint.x;
	float y = (float)contentPoint.y;
	display->ContentToScreenUnrounded( x, y );
	return LumoraPoint{ x, y };
}

void
LumoraViewPluginContext::suspend()
{
	if ( LumoraView* view = fOwner.GetView() ) { view->Suspend(); }
}

void
LumoraViewPluginContext::resume()
{
	if ( LumoraView* view = fOwner.GetView() ) { view->Resume(); }
}

} // namespace Rtt
