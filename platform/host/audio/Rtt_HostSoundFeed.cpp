#include "platform/host/audio/Rtt_HostSoundFeed.h"
#include "platform/host/audio/Rtt_HostSoundRelay.h"

#include "Audio/Rtt_SoundMixer.h"
#include "Log/Rtt_Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// Without a request for this long, the relay is taken to be away: the mixer goes on by the
// clock.
const std::chrono::milliseconds kAway( 250 );
// Until the relay's output first asks (it is opening: the sound server's client connects,
// which takes a while on a loaded machine), the mixer waits for it this long, so that the
// first sounds are heard late rather than rendered into nothing.
const std::chrono::milliseconds kFirstAway( 3000 );
// How often the thread looks at the clock while it renders on it: the mixer's period.
const int kTickMs = 10;
// How far behind the clock the thread catches up.
const uint64_t kMaxBacklogSeconds = 1;

} // namespace

HostSoundFeed::HostSoundFeed( int channel, Render render )
:	fChannel( channel ),
	fRender( std::move( render ) ),
	fWake{ -1, -1 },
	fPacket( sizeof( HostSoundRelay::Message ) + HostSoundRelay::kMaxFrames * 4 )
{
	if ( 0 != pipe2( fWake, O_CLOEXEC | O_NONBLOCK ) ) { fWake[0] = fWake[1] = -1; }
}

HostSoundFeed::~HostSoundFeed()
{
	Stop();
	for ( int fd : fWake ) { if ( fd >= 0 ) { close( fd ); } }
}

void
HostSoundFeed::Start()
{
	if ( fThread.joinable() || fWake[0] < 0 ) { return; }
	fThread = std::thread( &HostSoundFeed::Run, this );
}

void
HostSoundFeed::Stop()
{
	if ( ! fThread.joinable() ) { return; }
	const char byte = 1;
	while ( write( fWake[1], &byte, 1 ) < 0 && EINTR == errno ) {}
	fThread.join();
}

void
HostSoundFeed::RenderIntoPacket( size_t frames )
{
	// The frames start after the 12-byte head: 16-bit samples stay aligned.
	fRender( reinterpret_cast< int16_t* >( fPacket.data() + sizeof( HostSoundRelay::Message ) ), frames );
}

void
HostSoundFeed::Run()
{
	using Clock = std::chrono::steady_clock;
	int channel = fChannel;
	bool rateSent = false;
	bool saidSilent = false;
	Clock::time_point heard = Clock::now();
	bool asked = false; // the relay's output asked for frames, or said it has none
	// Rendering on the clock: since when, and how many frames since then.
	bool onClock = false;
	Clock::time_point clockStart;
	uint64_t clockFrames = 0;
	for ( ;; )
	{
		struct pollfd watched[2] = { { fWake[0], POLLIN, 0 }, { channel, POLLIN, 0 } };
		int ready = poll( watched, channel >= 0 ? 2 : 1, kTickMs );
		if ( ready < 0 && EINTR != errno ) { break; }
		if ( watched[0].revents ) { break; }
		const Clock::time_point now = Clock::now();
		const unsigned rate = SoundMixer::IsInitialized() ? SoundMixer::GetFrequency() : 0;
		if ( channel >= 0 && ! rateSent && rate > 0 )
		{
			const HostSoundRelay::Message open = { HostSoundRelay::kOpen, 0, rate };
			send( channel, &open, sizeof( open ), MSG_DONTWAIT | MSG_NOSIGNAL );
			rateSent = true;
			heard = now;
		}
		if ( channel >= 0 && watched[1].revents )
		{
			HostSoundRelay::Message m = { 0, 0, 0 };
			ssize_t n = ( watched[1].revents & POLLIN ) ? recv( channel, &m, sizeof( m ), MSG_DONTWAIT ) : 0;
			if ( 0 == n || ( n < 0 && EAGAIN != errno && EWOULDBLOCK != errno && EINTR != errno ) )
			{
				fprintf( stderr, "lumora: warning: the sound relay ended; the game goes on silent\n" );
				channel = -1;
			}
			else if ( (ssize_t)sizeof( m ) == n && HostSoundRelay::kRequest == m.kind && m.value >= 1
				&& m.value <= HostSoundRelay::kMaxFrames )
			{
				RenderIntoPacket( m.value );
				const HostSoundRelay::Message head = { HostSoundRelay::kFrames, m.sequence, m.value };
				memcpy( fPacket.data(), &head, sizeof( head ) );
				send( channel, fPacket.data(), sizeof( head ) + (size_t)m.value * 4, MSG_DONTWAIT | MSG_NOSIGNAL );
				heard = now;
				asked = true;
				onClock = false;
			}
			else if ( (ssize_t)sizeof( m ) == n && HostSoundRelay::kNoOutput == m.kind && ! saidSilent )
			{
				saidSilent = true;
				asked = true; // no output opened: the mixer goes on by the clock
				Rtt_Log( "No sound device could be opened: the game's sound is silent.\n" );
			}
		}
		const bool away = channel < 0 || ( rateSent && now - heard > ( asked ? kAway : kFirstAway ) );
		if ( ! away || 0 == rate ) { continue; }
		if ( ! onClock )
		{
			onClock = true;
			clockStart = now;
			clockFrames = 0;
		}
		uint64_t due = (uint64_t)( std::chrono::duration< double >( now - clockStart ).count() * rate );
		// After a stall (the process stopped, the machine suspended) the gap is not made up all
		// at once: the clock starts again from now, as a device's would.
		if ( due > clockFrames + kMaxBacklogSeconds * rate )
		{
			clockStart = now;
			clockFrames = due = 0;
		}
		while ( clockFrames < due )
		{
			const size_t frames = (size_t)std::min< uint64_t >( due - clockFrames, HostSoundRelay::kMaxFrames );
			RenderIntoPacket( frames );
			clockFrames += frames;
		}
	}
}

} // namespace Rtt
