// A window run's sound in the game's process: a thread that hands the sound relay
// (HostSoundRelay) the frames its output asks for, rendered from the mixer's loopback output
// as a sound library's own mixing thread renders for a device, and tells it once at which rate
// the mixer runs. While no request comes (the relay is gone, or its server is away and looked
// for again) the thread renders on the monotonic clock and drops what it rendered, so that
// channels still end and their listeners hear of it; the game is never held up by the relay.
// A relay that ended is said once, on standard error; the game goes on silent.
#ifndef _Rtt_HostSoundFeed_H__
#define _Rtt_HostSoundFeed_H__

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace Rtt
{

class HostSoundFeed
{
	public:
		// Writes frames of 16-bit stereo at the mixer's rate (silence while the mixer does not
		// run yet). Called on the feed's thread only.
		typedef std::function< void( int16_t* pcm, size_t frames ) > Render;

		// channel: the game's end of the relay's playback channel (-1: none, the sound is
		// rendered on the clock alone).
		HostSoundFeed( int channel, Render render );
		~HostSoundFeed();

		HostSoundFeed( const HostSoundFeed& ) = delete;
		HostSoundFeed& operator=( const HostSoundFeed& ) = delete;

		// Starts the thread (from the thread whose confinement it is to take).
		void Start();
		// Stops and joins it; later calls do nothing.
		void Stop();

	private:
		void Run();
		// Renders frames into the packet after its head.
		void RenderIntoPacket( size_t frames );

	private:
		int fChannel;
		Render fRender;
		int fWake[2];
		std::thread fThread;
		std::vector< uint8_t > fPacket;
};

} // namespace Rtt

#endif // _Rtt_HostSoundFeed_H__
