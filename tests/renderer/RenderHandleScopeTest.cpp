// The handles that render callbacks get: bare addresses until the engine installs its
// hooks, then whatever the hooks answer, and null when no scope could be opened for them.
#include "renderer/Rtt_RenderHandleScope.h"

#include <gtest/gtest.h>

namespace
{

using Rtt::RenderHandleScope;

int sOpened = 0;
int sClosed = 0;
int sScope = 0;
// Compared by address, not by text: it only has to differ from the address of the object being
// stored.
const char kStored[] = "stored";

void* OpenScope() { ++sOpened; return &sScope; }
// Counts the attempt although it fails, so a case can expect one open and no close.
void* OpenNoScope() { ++sOpened; return nullptr; }
void CloseScope( void* ) { ++sClosed; }
const void* StoreInScope( void*, void*, RenderHandleScope::Kind ) { return kStored; }

class RenderHandleScopeTest : public ::testing::Test
{
	protected:
		void SetUp() override { sOpened = sClosed = 0; }
		// The hooks are set for the whole class, not one scope, so they are removed here to keep
		// them from reaching later tests.
		void TearDown() override { RenderHandleScope::SetHooks( nullptr ); }
};

TEST_F( RenderHandleScopeTest, HandlesFollowTheInstalledHooks )
{
	int object = 0;
	const RenderHandleScope::Hooks working = { &OpenScope, &CloseScope, &StoreInScope };
	const RenderHandleScope::Hooks failing = { &OpenNoScope, &CloseScope, &StoreInScope };
	// Lacks the close hook. The case expects the open hook not to be called either, since that
	// scope could never be closed.
	const RenderHandleScope::Hooks incomplete = { &OpenScope, nullptr, &StoreInScope };
	struct Case
	{
		const char* what;
		const RenderHandleScope::Hooks* hooks;
		const void* handle;
		int opened;
		int closed;
	}
	cases[] =
	{
		{ "no hooks: the address", nullptr, &object, 0, 0 },
		{ "hooks: their handle, the scope closed", &working, kStored, 1, 1 },
		{ "no scope to be had: no handle", &failing, nullptr, 1, 0 },
		{ "incomplete hooks count as none", &incomplete, &object, 0, 0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		sOpened = sClosed = 0;
		RenderHandleScope::SetHooks( c.hooks );
		{
			// The inner block destroys the scope before the counts are checked; the close is
			// expected by then.
			RenderHandleScope scope;
			EXPECT_EQ( c.handle, scope.Store( &object, RenderHandleScope::kRendererHandle ) );
		}
		EXPECT_EQ( c.opened, sOpened );
		EXPECT_EQ( c.closed, sClosed );
	}
}

} // namespace
