// The one ending of a run. However a run ends (its last frame, os.exit, a Lua panic, an
// ending signal, the window closed, a load failure), the process ends here: the steps that
// the parts of the engine registered as they started run once each, stage by stage in the
// order below (the recordings kept, the application's end, the engine's threads, then the
// game's files, the GL preparing thread, the screen and the process's own end), and the
// process leaves with _exit.
// No exit handler or static destructor runs after it: the libraries register their own exit
// handlers while they work (the GL driver's compiler does so lazily), and run through exit()
// they would free what an engine thread still uses.
#ifndef _Rtt_Teardown_H__
#define _Rtt_Teardown_H__

#include <functional>
#include <utility>

namespace Rtt
{

class Teardown
{
	public:
		// The stages, in the order they run.
		enum Stage
		{
			kGameCode = 0, // the game's code: nothing watches or stops it any more
			kRecorder, // recordings: stopped, their files kept
			// The application's own end, where the run's frames ended it: the runtime goes
			// (the Lua state closes, running the game's finalizers unwatched) while
			// everything below still works.
			kApplication,
			kWebEngine, // the web engine's thread and its queued calls
			kNetwork, // transfer threads
			kMixer, // the sound kit's thread and device
			kFiles, // the game's files: the services' state, the sound file
			// The native layer's GL preparing thread, whose compile may take seconds on a busy
			// machine: the game's files do not wait for it, the screen's closing does.
			kNativeLayer,
			kScreen, // the keeper told; the window and the GL driver (which writes its shader cache as it closes)
			kProcess, // the process's own end: the output flushed, the leak check of a sanitizer build
			kStageCount
		};

		// status: the run's exit status, which a step may change (a services' write that failed).
		typedef std::function< void( int& status ) > Step;

	public:
		// Adds a step to the stage, after those added to it before. Any thread. Answers a
		// token for Remove (never 0).
		static unsigned Add( Stage stage, Step step );
		// Takes a step out (an object that registered one and goes away before the end).
		static void Remove( unsigned token );

		// Runs the steps and ends the process with the status (after the steps changed it).
		// On the thread that ends, a second call (a step's code that ends again) leaves at
		// once with the first status; another thread that calls it waits for the end.
		[[noreturn]] static void End( int status );

		// Whether End has started.
		static bool IsEnding();

		// Counts the steps End began and finished: a count that stays the same for long tells
		// a step that does not return.
		static unsigned long Progress();

		// A step for as long as this object lives: one that refers to what a scope owns.
		class Scoped
		{
			public:
				Scoped( Stage stage, Step step ) : fToken( Add( stage, std::move( step ) ) ) {}
				~Scoped() { Remove( fToken ); }
				Scoped( const Scoped& ) = delete;
				Scoped& operator=( const Scoped& ) = delete;

			private:
				unsigned fToken;
		};
};

} // namespace Rtt

#endif // _Rtt_Teardown_H__
