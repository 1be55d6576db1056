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
	return fScope ? sHooks.store( fScope, object, kind ) : object;
}

} // namespace Rtt
