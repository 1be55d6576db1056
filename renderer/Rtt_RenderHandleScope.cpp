#include "renderer/Rtt_RenderHandleScope.h"

namespace Rtt
{

namespace
{

RenderHandleScope::Hooks sHooks = { nullptr, nullptr, nullptr };
bool sHasHooks = false;

} // anonymous namespace

void RenderHandleScope::SetHooks( const Hooks* hooks )
{
	sHasHooks = hooks && hooks->open && hooks->close && hooks->store;
	sHooks = sHasHooks ? *hooks : Hooks{ nullptr, nullptr, nullptr };
}

RenderHandleScope::RenderHandleScope()
:	fScope( sHasHooks ? sHooks.open() : nullptr )
{
}

RenderHandleScope::~RenderHandleScope()
{
	if ( fScope )
	{
		sHooks.close( fScope );
	}
}

const void* RenderHandleScope::Store( void* object, Kind kind )
{
	if ( fScope )
	{
		return sHooks.store( fScope, object, kind );
	}
	// With hooks installed but no scope to be had, a bare address would not decode anyway.
	return sHasHooks ? nullptr : object;
}

} // namespace Rtt
