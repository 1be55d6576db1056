#include "Rtt_EndingWatch.h"

#include "Core/Rtt_Teardown.h"
#include "Rtt_EndingDeadline.h"
#include "Rtt_HookChain.h"
#include "Rtt_HostScreen.h"
#include "services/Rtt_HostServices.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The check finds the watch here (one run a process).
std::atomic< EndingWatch* > sWatch( nullptr );

// Set once the watch's thread runs the run's ending: the main thread, should it come back
// into the game's code, waits there for the end.
std::atomic< bool > sEndingHere( false );

// The main thread stopped where it is while the watch's thread ends the run: the handler of
// HoldSignal waits (every signal blocked) until it is let go, which happens only when the
// main thread had begun the ending itself, or when the hold came too late to be waited for.
std::atomic< bool > sHeld( false );
std::atomic< bool > sLetGo( false );

int
HoldSignal()
{
	return SIGRTMIN + 7;
}

void
Hold( int )
{
	int saved = errno;
	sHeld.store( true );
	while ( ! sLetGo.load() )
	{
		struct timespec pause = { 0, 5 * 1000 * 1000 };
		nanosleep( &pause, nullptr );
	}
	sLetGo.store( false );
	sHeld.store( false );
	errno = saved;
}

void
HandleHoldSignal()
{
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_handler = &Hold;
	sigfillset( &action.sa_mask );
	// A call of the main thread that the hold interrupts goes on once it is let go.
	action.sa_flags = SA_RESTART;
	sigaction( HoldSignal(), &action, nullptr );
}

// Ends the run (Teardown) with the status, for an ending the game's code held: should a step
// wait for what never comes (a lock the stopped main thread holds, a library that does not
// return), the process leaves with the same status and a whole sound file (EndingDeadline).
[[noreturn]] void
EndWithin( int status )
{
	EndingDeadline::Arm( status );
	Teardown::End( status );
}

} // namespace

EndingWatch::EndingWatch( HostScreen* window, std::function< int() > closedStatus )
:	fWindow( window ),
	fClosedStatus( std::move( closedStatus ) ),
	fMain( pthread_self() ),
	fBeats( 0 ),
	fActing( false ),
	fBeatsWhenActing( 0 ),
	fPolled(),
	fStopping( false ),
	fLeaving( false )
{
	// Started now, while nothing is stopped: an ending only arms it.
	EndingDeadline::Start();
	HandleHoldSignal();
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
	sWatch.store( nullptr );
	{
		std::lock_guard< std::mutex > guard( fLock );
		fStopping = true;
	}
	fWake.notify_all();
	if ( ! fThread.joinable() ) { return; }
	// The watch's thread ending the run stops the watch from within.
	if ( fThread.get_id() == std::this_thread::get_id() || sEndingHere.load() ) { fThread.detach(); }
	else { fThread.join(); }
}

void
EndingWatch::Watch( lua_State* L )
{
	if ( L ) { HookChain::Install( L, &Check ); }
}

void
EndingWatch::Check()
{
	if ( sEndingHere.load( std::memory_order_relaxed ) ) { Teardown::End( 0 ); } // waits: the watch's thread ends the run
	EndingWatch* watch = sWatch.load( std::memory_order_relaxed );
	if ( ! watch || ! watch->fActing.load( std::memory_order_relaxed ) ) { return; }
	if ( watch->fBeats.load( std::memory_order_relaxed ) != watch->fBeatsWhenActing.load() )
	{
		// The frame loop came back since: the game's code was only slow.
		watch->fActing.store( false );
		return;
	}
	if ( int signal = HostServices::TakeDeferredSignal() ) { EndWithin( 128 + signal ); }
	if ( ! watch->fWindow ) { return; }
	auto now = std::chrono::steady_clock::now();
	if ( now - watch->fPolled < std::chrono::milliseconds( kPollIntervalMs ) ) { return; }
	watch->fPolled = now;
	if ( ! watch->fWindow->PumpEvents() ) { EndWithin( watch->fClosedStatus() ); }
}

void
EndingWatch::Run()
{
	using Clock = std::chrono::steady_clock;
	const auto bound = std::chrono::milliseconds( kBoundMs );
	const auto grace = std::chrono::milliseconds( kGraceMs );
	unsigned long beats = fBeats.load();
	Clock::time_point beaten = Clock::now();
	Clock::time_point signalled;
	Clock::time_point closed;
	unsigned long beatsWhenClosed = 0;
	bool pending = false;
	bool closeTaken = false;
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
		const bool held = now - beaten >= bound;
		if ( ( ( pending && now - signalled >= bound ) || ( fWindow && held ) ) && ! fActing.load() )
		{
			fBeatsWhenActing.store( beats );
			fActing.store( true );
		}
		// While the frame loop is held, the window's close is looked for here too: the main
		// thread may not pump the window's events for a long while (one long C call).
		if ( fWindow && held && ! closeTaken && fWindow->TakeCloseRequest() )
		{
			closeTaken = true;
			closed = now;
			beatsWhenClosed = beats;
		}
		if ( Teardown::IsEnding() || fLeaving ) { continue; }
		// A request the main thread has not taken by now, neither at a frame's edge nor in
		// the check, is carried out here.
		const bool signalWaits = pending && now - signalled >= bound + grace;
		const bool closeWaits = closeTaken && beats == beatsWhenClosed && now - closed >= grace;
		if ( signalWaits || closeWaits )
		{
			lock.unlock();
			EndFromHere( signalWaits );
			lock.lock();
		}
	}
}

void
EndingWatch::EndFromHere( bool signalled )
{
	// The main thread stops where it is: nothing it does races with the ending.
	sLetGo.store( false );
	bool held = false;
	if ( 0 == pthread_kill( fMain, HoldSignal() ) )
	{
		for ( int i = 0; i < 200 && ! ( held = sHeld.load() ); i++ ) { usleep( 1000 ); }
	}
	if ( Teardown::IsEnding() )
	{
		// It had begun the ending itself: it goes on with it.
		sLetGo.store( true );
		return;
	}
	int signal = signalled ? HostServices::TakeDeferredSignal() : 0;
	const int status = signal ? 128 + signal : fClosedStatus();
	if ( ! held )
	{
		// The main thread did not stop (it blocks the signal, sleeps where no signal reaches
		// it, or the game's code took the signal's handler): it goes on running the game, so
		// nothing of the run is ended under it. The process leaves at the deadline with the
		// status and a whole sound file, or, should the main thread begin the ending itself,
		// once that ending is done. A hold that comes later is let go at once.
		sLetGo.store( true );
		fLeaving = true;
		EndingDeadline::Arm( status );
		return;
	}
	sEndingHere.store( true );
	EndWithin( status );
}

} // namespace Rtt
