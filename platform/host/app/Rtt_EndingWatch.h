// Ends a run whose game's code keeps the main thread from its frame loop (a loop that never
// ends, in the main chunk or a listener). The frame loop takes an ending signal at a frame's
// edge and sees the window closed as it pumps the window's events; while the game's code
// runs it can do neither. A thread of this watch sees both waiting: an ending signal not
// taken within kBound, or a window run whose frame loop has not come back for kBound, and
// sets a Lua count hook on the game's state. The hook runs inside the game's code, on the
// main thread: it ends the run there (Teardown) with the signal's status, or, in a window,
// pumps the window's events every kPollInterval and ends the run when the window was closed
// (with the status a closed window's run has). Once the frame loop comes back, the hook takes
// itself away. A signal that not even the hook can take (the main thread blocked outside Lua,
// or looping in a coroutine, which has hooks of its own) ends the process kLastResort later,
// as a second signal does.
#ifndef _Rtt_EndingWatch_H__
#define _Rtt_EndingWatch_H__

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct lua_State;
struct lua_Debug;

namespace Rtt
{

class HostScreen;

class EndingWatch
{
	public:
		static constexpr int kBoundMs = 1000;
		static constexpr int kPollIntervalMs = 100;
		static constexpr int kLastResortMs = 5000;

	public:
		// window: the run's window, nullptr for a headless run. closedStatus: the status of a
		// run whose window was closed (main thread).
		EndingWatch( HostScreen* window, std::function< int() > closedStatus );
		~EndingWatch();

		// The game's state, which the hook goes on; nullptr before it closes. Main thread.
		void Watch( lua_State* L );
		// The frame loop came back (each turn). Main thread.
		void Beat() { fBeats.fetch_add( 1, std::memory_order_relaxed ); }
		// Stops watching for good (the run ends): the hook goes and the thread ends. Main
		// thread, also from inside the hook.
		void Stop();

	private:
		void Run();
		void SetHook();
		static void Hook( lua_State* L, lua_Debug* ar );

	private:
		HostScreen* fWindow;
		std::function< int() > fClosedStatus;
		std::atomic< unsigned long > fBeats;
		std::chrono::steady_clock::time_point fPolled; // main thread, in the hook
		std::mutex fLock; // guards fL, fHooked and fBeatsAtHook
		unsigned long fBeatsAtHook; // the frame loop's turns when the hook was set
		lua_State* fL;
		bool fHooked;
		std::condition_variable fWake;
		bool fStopping;
		std::thread fThread;
};

} // namespace Rtt

#endif // _Rtt_EndingWatch_H__
