// What the Runtime asks of the shared sound player: suspend and resume with the
// application, and shutdown when the Runtime goes. The sound library implements it.
#ifndef _Rtt_MRuntimeAudioPlayer_H__
#define _Rtt_MRuntimeAudioPlayer_H__

namespace Rtt
{

class MRuntimeAudioPlayer
{
	public:
		// Begins an audio interruption and marks the player suspended.
		virtual void RuntimeWillSuspend() = 0;
		// Ends the interruption and clears the mark when the player is marked suspended.
		virtual void RuntimeWillResume() = 0;
		virtual bool IsRuntimeSuspended() const = 0;
		virtual void BeginInterruption() = 0;
		virtual void EndInterruption() = 0;
		virtual bool IsInterrupted() const = 0;

		// Drops every channel's completion listener (halting those channels) and destroys
		// the shared player. The pointer is not used afterwards.
		virtual void Shutdown() = 0;

	protected:
		virtual ~MRuntimeAudioPlayer() {}
};

} // namespace Rtt

#endif // _Rtt_MRuntimeAudioPlayer_H__
