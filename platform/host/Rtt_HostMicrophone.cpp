/*
 * Supplies microphone sound from two sources: live samples received from the relay's channel, and
 * a sound file played against the engine clock. Live recordings register in one process-wide
 * share; the first asks the relay to start, the last to stop, and whichever calls Take drains the
 * channel for all of them through Add. The scripted side decodes a file into a mono feed, and
 * Render computes each frame from its time alone, so it keeps no read position.
 */
#include "platform/host/Rtt_HostMicrophone.h"

#include "Audio/Rtt_SoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundRelay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace Rtt
{

namespace
{

// Recordings under way share the relay's input: it records from the first one's start, at the
// first one's rate, to the last one's end. One reader at a time takes the capture channel's
// packets and hands their samples to every recording.
struct CaptureShare
{
	// Also guards each registered device's pending samples, because a Take on one device adds to
	// the others.
	std::mutex lock;
	std::vector< HostCaptureDevice* > devices;
	unsigned rate = 0; // the input's
	// One byte more than the largest valid packet, so an oversized one shows a wrong length
	// instead of being cut to a valid one.
	std::vector< uint8_t > packet = std::vector< uint8_t >( sizeof( HostSoundRelay::Message ) + HostSoundRelay::kMaxCaptureSamples * 2 + 1 );
	std::vector< int16_t > samples = std::vector< int16_t >( HostSoundRelay::kMaxCaptureSamples );
};

CaptureShare&
Share()
{
	static CaptureShare sShare;
	return sShare;
}

void
SendCapture( int channel, uint32_t kind, uint32_t rate )
{
	const HostSoundRelay::Message m = { kind, 0, rate };
	// A full channel does not block the caller, and a closed one raises no SIGPIPE.
	send( channel, &m, sizeof( m ), MSG_DONTWAIT | MSG_NOSIGNAL );
}

// One packet of the channel: its head (0 kind when there is none or it is malformed), and
// for samples, their count in share.samples. With the share's lock held.
HostSoundRelay::Message
ReceiveCapture( CaptureShare& share, int channel, bool& outEnded )
{
	HostSoundRelay::Message m = { 0, 0, 0 };
	ssize_t n = recv( channel, share.packet.data(), share.packet.size(), MSG_DONTWAIT );
	// Zero means the other end closed; -1, as when nothing is waiting, is not an end and falls
	// under the length check below.
	outEnded = 0 == n;
	if ( n < (ssize_t)sizeof( m ) ) { return HostSoundRelay::Message{ 0, 0, 0 }; }
	memcpy( &m, share.packet.data(), sizeof( m ) );
	if ( HostSoundRelay::kSamples == m.kind )
	{
		// The count is checked against the buffer before the copy, and the length must match
		// exactly: 3 samples need the head plus 6 bytes.
		if ( m.value > HostSoundRelay::kMaxCaptureSamples || (size_t)n != sizeof( m ) + (size_t)m.value * 2 ) { return HostSoundRelay::Message{ 0, 0, 0 }; }
		memcpy( share.samples.data(), share.packet.data() + sizeof( m ), (size_t)m.value * 2 );
	}
	return m;
}

} // namespace

HostCaptureDevice::HostCaptureDevice( unsigned rate, size_t bufferFrames )
:	fChannel( HostSoundRelay::CaptureChannel() ),
	fRate( rate ),
	fLimit( std::max< size_t >( { bufferFrames, (size_t)rate, HostSoundRelay::kMaxCaptureSamples } ) ),
	fPosition( 0.0 ),
	fLast( 0 )
{
	if ( fChannel < 0 || 0 == rate ) { return; }
	CaptureShare& share = Share();
	std::lock_guard< std::mutex > guard( share.lock );
	// With the input already running, nothing is asked of the relay: this recording joins at the
	// share's rate and Add converts to its own.
	if ( ! share.devices.empty() )
	{
		share.devices.push_back( this );
		return;
	}
	SendCapture( fChannel, HostSoundRelay::kStart, rate );
	// The relay answers once it tried its input (opening a device takes tens of milliseconds,
	// as it would here); what it recorded before is not this recording's.
	bool open = false;
	// The deadline is fixed before the loop, so leftover packets that arrive meanwhile do not
	// extend the wait.
	for ( auto until = std::chrono::steady_clock::now() + std::chrono::seconds( 2 ); ; )
	{
		const long long left = std::chrono::duration_cast< std::chrono::milliseconds >( until - std::chrono::steady_clock::now() ).count();
		struct pollfd watched = { fChannel, POLLIN, 0 };
		// A negative timeout would make poll wait forever, hence the test of left first.
		if ( left < 0 || poll( &watched, 1, (int)left ) <= 0 || ! ( watched.revents & POLLIN ) ) { break; }
		bool ended = false;
		const HostSoundRelay::Message m = ReceiveCapture( share, fChannel, ended );
		if ( ended ) { break; }
		// The answer must name the requested rate; one for another rate is passed over and the
		// wait goes on.
		if ( HostSoundRelay::kRecording == m.kind && m.value == rate ) { open = true; break; }
		if ( HostSoundRelay::kNoInput == m.kind ) { break; }
	}
	if ( open )
	{
		share.rate = rate;
		share.devices.push_back( this );
		return;
	}
	// Sent after a timeout too, so that a relay answering late is not left recording for nobody.
	// The -1 then makes IsOpen false and turns Take and the destructor into no-ops.
	SendCapture( fChannel, HostSoundRelay::kStop, 0 );
	fChannel = -1;
}

HostCaptureDevice::~HostCaptureDevice()
{
	if ( fChannel < 0 ) { return; }
	CaptureShare& share = Share();
	std::lock_guard< std::mutex > guard( share.lock );
	// Removal happens under the lock, so a Take on another thread cannot hand samples to a
	// destroyed device.
	share.devices.erase( std::remove( share.devices.begin(), share.devices.end(), this ), share.devices.end() );
	if ( share.devices.empty() )
	{
		SendCapture( fChannel, HostSoundRelay::kStop, 0 );
		share.rate = 0;
	}
}

// Take calls this with the share's lock held; it takes no lock itself.
void
HostCaptureDevice::Add( const int16_t* samples, size_t count, unsigned rate )
{
	if ( 0 == count || 0 == rate ) { return; }
	if ( rate == fRate ) { fPending.insert( fPending.end(), samples, samples + count ); }
	else
	{
		// Linear between neighbours; position -1 is the last sample of the packet before.
		const double step = (double)rate / fRate;
		const double last = (double)count - 1.0;
		// From 8000 to 16000 the step is 0.5: a first packet of 4 samples yields positions 0 to 3,
		// and 3.5 is carried over as -0.5, halfway between fLast and the next packet's first
		// sample.
		for ( ; fPosition <= last; fPosition += step )
		{
			const double below = std::floor( fPosition );
			const double part = fPosition - below;
			const double a = below < 0.0 ? fLast : samples[(size_t)below];
			// At the last sample exactly, part is 0, so b carries no weight and only has to be a
			// valid read.
			const double b = below + 1.0 <= last ? samples[(size_t)below + 1] : samples[(size_t)last];
			fPending.push_back( (int16_t)std::lround( a + ( b - a ) * part ) );
		}
		fPosition -= (double)count;
	}
	fLast = samples[count - 1];
	if ( fPending.size() > fLimit ) { fPending.erase( fPending.begin(), fPending.begin() + (ptrdiff_t)( fPending.size() - fLimit ) ); }
}

size_t
HostCaptureDevice::Take( int16_t* out, size_t max )
{
	if ( fChannel < 0 || 0 == max ) { return 0; }
	CaptureShare& share = Share();
	std::lock_guard< std::mutex > guard( share.lock );
	// Whatever the channel holds goes to every recording.
	for ( ;; )
	{
		bool ended = false;
		const HostSoundRelay::Message m = ReceiveCapture( share, fChannel, ended );
		// An empty channel ends the pass, as does a malformed packet; whatever is still queued
		// waits for the next call.
		if ( ended || 0 == m.kind ) { break; }
		if ( HostSoundRelay::kSamples != m.kind ) { continue; }
		for ( HostCaptureDevice* device : share.devices ) { device->Add( share.samples.data(), m.value, share.rate ); }
	}
	// May be fewer than max, even 0, since Take never waits for sound.
	const size_t n = std::min( max, fPending.size() );
	std::copy( fPending.begin(), fPending.begin() + (ptrdiff_t)n, out );
	fPending.erase( fPending.begin(), fPending.begin() + (ptrdiff_t)n );
	return n;
}

HostMicrophone&
HostMicrophone::Shared()
{
	static HostMicrophone sMicrophone;
	return sMicrophone;
}

std::shared_ptr< const HostMicrophone::Feed >
HostMicrophone::ReadFeed( const std::string& path, std::string& error )
{
	// Feeds are read while the script is, before the audio library's loader is installed.
	std::string problem;
	const SoundCodecs* codecs = HostSoundCodecs::Load( problem );
	if ( ! codecs )
	{
		error = "cannot read \"" + path + "\": " + problem;
		return nullptr;
	}
	SF_INFO info = {};
	SNDFILE* file = codecs->sf_open( path.c_str(), SFM_READ, &info );
	if ( ! file )
	{
		// No handle exists after a failed open, so the null argument asks the library for that
		// open's error.
		error = "cannot read \"" + path + "\": " + codecs->sf_strerror( nullptr );
		return nullptr;
	}
	// At most ten minutes of sound.
	const sf_count_t kMaxFrames = (sf_count_t)info.samplerate * 600;
	// The frame limit also bounds the allocation below: at 44100 Hz it is 26,460,000 frames.
	if ( info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames > kMaxFrames )
	{
		codecs->sf_close( file );
		error = "\"" + path + "\" is not a usable sound";
		return nullptr;
	}
	std::vector< float > interleaved( (size_t)info.frames * (size_t)info.channels );
	sf_count_t got = codecs->sf_readf_float( file, interleaved.data(), info.frames );
	codecs->sf_close( file );

	auto feed = std::make_shared< Feed >();
	feed->rate = info.samplerate;
	// Sized by the frames actually decoded, which may be fewer than the header announced.
	feed->samples.resize( (size_t)std::max< sf_count_t >( 0, got ) );
	for ( size_t i = 0; i < feed->samples.size(); i++ )
	{
		float sum = 0.0f;
		// Channels lie side by side within a frame: a stereo frame of 0.5 and -0.1 becomes 0.2.
		for ( int c = 0; c < info.channels; c++ ) { sum += interleaved[i * (size_t)info.channels + (size_t)c]; }
		feed->samples[i] = sum / (float)info.channels;
	}
	return feed;
}

void
HostMicrophone::SetUsesDevice( bool on )
{
	std::lock_guard< std::mutex > guard( fLock );
	fUsesDevice = on;
}

bool
HostMicrophone::UsesDevice() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fUsesDevice;
}

void
HostMicrophone::SetAuthorization( Authorization answer )
{
	std::lock_guard< std::mutex > guard( fLock );
	fAuthorization = answer;
}

HostMicrophone::Authorization
HostMicrophone::GetAuthorization() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fAuthorization;
}

// A null feed is accepted and leaves Render writing silence.
void
HostMicrophone::Start( std::shared_ptr< const Feed > feed, uint64_t time )
{
	std::lock_guard< std::mutex > guard( fLock );
	fFeed = std::move( feed );
	fFeedStart = time;
}

void
HostMicrophone::Render( uint64_t time, int rate, int16_t* out, size_t frames ) const
{
	// Silence is written first, so every early return or skipped frame below leaves zeros.
	std::fill( out, out + frames, (int16_t)0 );
	std::lock_guard< std::mutex > guard( fLock );
	if ( ! fFeed || fFeed->samples.empty() || rate < 1 ) { return; }

	const std::vector< float >& s = fFeed->samples;
	// Seconds from the feed's start to the first frame (negative before it).
	double offset = ( time >= fFeedStart ) ? (double)( time - fFeedStart ) / 1e9 : -(double)( fFeedStart - time ) / 1e9;
	for ( size_t i = 0; i < frames; i++ )
	{
		// With offset 0.5, rate 16000 and a feed at 8000, frame 1 falls at 4000.5, midway between
		// samples 4000 and 4001.
		double position = ( offset + (double)i / rate ) * fFeed->rate;
		// Later frames of the same call may still reach the feed's start, so the loop goes on.
		if ( position < 0.0 ) { continue; }
		size_t k = (size_t)position;
		// The last sample has no right neighbour and is used as it is; past it, positions only
		// grow, so the loop can end.
		if ( k + 1 >= s.size() )
		{
			if ( k < s.size() ) { out[i] = (int16_t)std::lrint( std::max( -1.0f, std::min( 1.0f, s[k] ) ) * 32767.0f ); }
			else { break; }
			continue;
		}
		double f = position - (double)k;
		double v = s[k] * ( 1.0 - f ) + s[k + 1] * f;
		// Clamping before scaling keeps a feed louder than full scale from overflowing 16 bits.
		out[i] = (int16_t)std::lrint( std::max( -1.0, std::min( 1.0, v ) ) * 32767.0 );
	}
}

} // namespace Rtt
