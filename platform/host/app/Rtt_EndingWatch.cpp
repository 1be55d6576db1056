#include "Rtt_EndingWatch.h"

#include "Core/Rtt_Teardown.h"
#include "Rtt_HostScreen.h"
#include "audio/Rtt_HostAudio.h"
#include "services/Rtt_HostServices.h"

#include <lua.hpp>

#include <system_error>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The hook finds the watch here (one run a process).
std::atomic< EndingWatch* > sWatch( nullptr );

// Lua instructions between two calls of the hook: often enough that the window is polled
// every kPollIntervalMs, rarely enough to cost nothing a loop would notice.
const int kHookCount = 10000;

} // namespace

EndingWatch::EndingWatch( HostScreen* window, std::function< int() > closedStatus )
:	fWindow( window ),
	fClosedStatus( std::move( closedStatus ) ),
	fBeats( 0 ),
	fPolled(),
	fBeatsAtHook( 0 ),
	fL( nullptr ),
	fHooked( false ),
	fStopping( false )
{
	sWatch.store( this );
	try { fThread = std::thread( [this]() { Run(); } ); }
	catch ( const std::system_error& ) {} // no watch: the frame loop still takes what comes
}

EndingWatch::~EndingWatch()
{
	Stop();
}

void
EndingWatch::Stop()
{
	Watch( nullptr );
	{
		std::lock_guard< std::mutex > guard( fLock );
		fStopping = true;
	}
	fWake.notify_all();
	if ( fThread.joinable() ) { fThread.join(); }
	sWatch.store( nullptr );
}

void
EndingWatch::Watch( lua_State* L )
{
	std::lock_guard< std::mutex > guard( fLock );
	if ( fL && fHooked && lua_gethook( fL ) == &Hook ) { lua_sethook( fL, nullptr, 0, 0 ); }
	fL = L;
	fHooked = false;
}

// Watch thread: under fLock. lua_sethook only stores the hook and its counts in the state,
// which is what makes it safe from outside the thread that runs the state (Lua's own
// interpreter sets it from a signal handler); the state stays open while fL holds it.
void
EndingWatch::SetHook()
{
	// Set already (and not replaced by the game's own debug.sethook).
	if ( ! fL || ( fHooked && lua_gethook( fL ) == &Hook ) ) { return; }
	fHooked = true;
	fBeatsAtHook = fBeats.load( std::memory_order_relaxed );
	lua_sethook( fL, &Hook, LUA_MASKCOUNT, kHookCount );
}

void
EndingWatch::Hook( lua_State* L, lua_Debug* )
{
	EndingWatch* watch = sWatch.load();
	if ( ! watch ) { return; }
	if ( int signal = HostServices::TakeDeferredSignal() ) { Teardown::End( 128 + signal ); }
	{
		std::lock_guard< std::mutex > guard( watch->fLock );
		if ( watch->fBeats.load( std::memory_order_relaxed ) != watch->fBeatsAtHook )
		{
			// The frame loop came back since the hook was set: the game's code was only slow.
			lua_sethook( L, nullptr, 0, 0 );
			watch->fHooked = false;
			return;
		}
	}
	if ( ! watch->fWindow ) { return; }
	auto now = std::chrono::steady_clock::now();
	if ( now - watch->fPolled < std::chrono::milliseconds( kPollIntervalMs ) ) { return; }
	watch->fPolled = now;
	if ( ! watch->fWindow->PumpEvents() ) { Teardown::End( watch->fClosedStatus() ); }
}

void
EndingWatch::Run()
{
	using Clock = std::chrono::steady_clock;
	const auto bound = std::chrono::milliseconds( kBoundMs );
	unsigned long beats = fBeats.load();
	Clock::time_point beaten = Clock::now();
	Clock::time_point signalled;
	bool pending = false;
	std::unique_lock< std::mutex > lock( fLock );
	while ( ! fStopping )
	{
		fWake.wait_for( lock, std::chrono::milliseconds( 50 ) );
		if ( fStopping ) { break; }
		const Clock::time_point now = Clock::now();
		const unsigned long seen = fBeats.load( std::memory_order_relaxed );
		if ( seen != beats )
		{
			beats = seen;
			beaten = now;
		}
		const bool deferred = HostServices::HasDeferredSignal();
		if ( deferred && ! pending ) { signalled = now; }
		pending = deferred;
		if ( ( pending && now - signalled >= bound ) || ( fWindow && now - beaten >= bound ) ) { SetHook(); }
		if ( pending && now - signalled >= bound + std::chrono::milliseconds( kLastResortMs ) )
		{
			// Not even the hook took it: what a second signal does (main.cpp's handler).
			if ( int signal = HostServices::TakeDeferredSignal() )
			{
				HostAudio::FinishOnSignal();
				_exit( 128 + signal );
			}
		}
	}
}

} // namespace Rtt
