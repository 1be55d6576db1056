// Ends a run whose game's code keeps the main thread from its frame loop (a loop that never
// ends, in the main chunk, a listener or a coroutine; one long call of a C function). The
// frame loop takes an ending signal at a frame's edge and sees the window closed as it pumps
// the window's events; while the game's code runs it can do neither.
//
// The game's state carries the engine's hook on every thread for its whole life (HookChain),
// whose check costs one load while nothing waits. A thread of this watch sees an ending wait:
// an ending signal not taken within kBound, or a window run whose frame loop has not come back
// for kBound; it then has the check act, inside the game's code on the main thread: it ends
// the run there with the signal's status, or, in a window, pumps the window's events every
// kPollInterval and ends the run when the window was closed (with the status a closed
// window's run has). Once the frame loop comes back, the check stands down.
//
// Where no hook runs (the main thread in one long C call, in the game's own hook, or blocked
// outside Lua), the watch's thread takes the window manager's close request from the window
// system's queue itself while the frame loop is held (handing it on to the frame loop as a
// quit event), and an ending request that the main thread has not taken kGrace after the
// watch knew of it is carried out from the watch's thread: the main thread is stopped where it
// is (a signal whose handler waits) and the run's ordered ending (Teardown) runs there,
// writing the game's files.
//
// An ending either way that stops making progress (a step waits for what the stopped main
// thread holds) leaves the process EndingDeadline::kDeadline later, with its status and a
// whole sound file; so does one whose main thread could not be stopped, which runs no step
// under the game's running code. From an ending request to the end of the process takes
// kBound + kGrace, the watch's own steps and the ending's (about two seconds on an idle
// machine; the game's files are written before the ending waits for any thread that only the
// screen's closing needs).
#ifndef _Rtt_EndingWatch_H__
#define _Rtt_EndingWatch_H__

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

struct lua_State;

namespace Rtt
{

class HostScreen;

class EndingWatch
{
	public:
		static constexpr int kBoundMs = 1000;
		static constexpr int kPollIntervalMs = 100;
		static constexpr int kGraceMs = 500;

	public:
		// window: the run's window, nullptr for a headless run. closedStatus: the status of a
		// run whose window was closed. Made on the main thread.
		EndingWatch( HostScreen* window, std::function< int() > closedStatus );
		~EndingWatch();

		// The game's state: the engine's hook goes on it before the game's code runs. Main
		// thread.
		void Watch( lua_State* L );
		// The frame loop came back (each turn). Main thread.
		void Beat() { fBeats.fetch_add( 1, std::memory_order_relaxed ); }
		// Stops watching for good (the run ends): the check does nothing from then on and the
		// thread ends. From the run's ending, on whichever thread runs it.
		void Stop();

	private:
		void Run();
		// The hook's check (HookChain), on the main thread inside the game's code.
		static void Check();
		// Ends the run from the watch's thread with the waiting signal's status, or else a
		// closed window's; returns when the main thread turned out to be ending the run already.
		void EndFromHere( bool signalled );

	private:
		HostScreen* fWindow;
		std::function< int() > fClosedStatus;
		pthread_t fMain;
		std::atomic< unsigned long > fBeats;
		// Set by the watch's thread while an ending waits: the check acts until the frame loop
		// turned again since fBeatsWhenActing.
		std::atomic< bool > fActing;
		std::atomic< unsigned long > fBeatsWhenActing;
		std::chrono::steady_clock::time_point fPolled; // main thread, in the check
		std::mutex fLock; // guards fStopping
		std::condition_variable fWake;
		bool fStopping;
		bool fLeaving; // the watch's thread: the main thread did not stop, and the deadline runs
		std::thread fThread;
};

} // namespace Rtt

#endif // _Rtt_EndingWatch_H__
