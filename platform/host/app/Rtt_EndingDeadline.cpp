/*
 * Parks one detached thread until a status is armed, then has it poll the teardown's progress
 * count and leave the process once that count stands still. Start and Arm reach the thread only
 * through one mutex-guarded record. Without a successful Start, arming ends nothing.
 */
#include "Rtt_EndingDeadline.h"

#include "Core/Rtt_Teardown.h"
#include "audio/Rtt_HostAudio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Rtt
{

namespace
{

// Never destroyed: the thread waits on it to the process's end.
struct Deadline
{
	std::mutex lock;
	std::condition_variable armed;
	bool isArmed = false;
	int status = 0;
	bool started = false;
};

Deadline&
TheDeadline()
{
	static Deadline* sDeadline = new Deadline;
	return *sDeadline;
}

void
Watch( Deadline& deadline )
{
	int status = 0;
	{
		std::unique_lock< std::mutex > lock( deadline.lock );
		// An arming that came before this wait is seen at once.
		deadline.armed.wait( lock, [&deadline]() { return deadline.isArmed; } );
		status = deadline.status;
	}
	using Clock = std::chrono::steady_clock;
	const auto limit = std::chrono::milliseconds( EndingDeadline::kDeadlineMs );
	unsigned long progress = Teardown::Progress();
	Clock::time_point moved = Clock::now();
	for ( ;; )
	{
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
		const unsigned long now = Teardown::Progress();
		// Each change restarts the limit: progress last seen at 300 ms means leaving at the first
		// poll from 2300 ms on.
		if ( now != progress )
		{
			progress = now;
			moved = Clock::now();
		}
		else if ( Clock::now() - moved >= limit ) { break; }
	}
	// _exit runs no exit handlers, so the sound is finished first.
	HostAudio::FinishOnSignal();
	_exit( status );
}

} // namespace

bool
EndingDeadline::Start()
{
	Deadline& deadline = TheDeadline();
	std::lock_guard< std::mutex > guard( deadline.lock );
	if ( ! deadline.started )
	{
		try
		{
			std::thread( [&deadline]() { Watch( deadline ); } ).detach();
			// Reached only once the thread exists, so a failed start can be tried again.
			deadline.started = true;
		}
		catch ( const std::system_error& ) {}
	}
	return deadline.started;
}

void
EndingDeadline::Arm( int status )
{
	Deadline& deadline = TheDeadline();
	{
		std::lock_guard< std::mutex > guard( deadline.lock );
		if ( deadline.isArmed ) { return; }
		deadline.isArmed = true;
		deadline.status = status;
	}
	deadline.armed.notify_all();
}

} // namespace Rtt
