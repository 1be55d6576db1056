// The time limit of an ending that the game's code held (EndingWatch): once armed, the process
// leaves with the armed status and a whole sound file when the run's ending (Teardown) has
// made no progress for kDeadline, a step waiting for what never comes (a lock the stopped main
// thread holds, a library that does not return), or, where no ending runs at all, kDeadline
// after it was armed. A slow ending that goes on step by step is let finish, its files
// written.
//
// Its thread is started ahead of any ending and waits, parked, until it is armed: arming it
// allocates nothing and starts no thread, so it works while another thread, stopped where it
// is, holds the allocator's lock.
#ifndef _Rtt_EndingDeadline_H__
#define _Rtt_EndingDeadline_H__

namespace Rtt
{

class EndingDeadline
{
	public:
		static constexpr int kDeadlineMs = 2000;

	public:
		// Starts the parked thread (once a process; later calls do nothing). Answers whether
		// it runs.
		static bool Start();
		// Arms it with the status the process leaves with at the deadline (the first arming
		// counts). Any thread.
		static void Arm( int status );
};

} // namespace Rtt

#endif // _Rtt_EndingDeadline_H__
